#pragma once

#include "db/transaction.h"

#include <QStringList>

namespace vela::test {

// What must hold of the line tree in M_2W after every completed operation: unique keys per
// level, every breakdown and detail row under an existing parent, subtotal rows of quantity 1
// 式 with nothing below them. One text per violation; empty when the tree is sound.
QStringList invariantViolations(db::Transaction &tx);

// The violations above as one text, "; " between them; empty when the tree is sound.
QString lineTreeProblems(db::Transaction &tx);

// Every parent marked as rolled up (9998 on a breakdown row, 9999 on a summary row) carries the
// totals of its lower sheet as unit price and cost, and amounts of quantity × those. Holds after
// a confirm or a full recalculation, not while a lower sheet is being edited.
QStringList rollUpViolations(db::Transaction &tx);

} // namespace vela::test
