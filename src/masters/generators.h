#pragma once

#include "db/transaction.h"

#include <QString>

namespace vela::masters {

// Master codes handed out by a generator of the Estimate database. A generator takes no part in
// a transaction, so it is only ever moved on by an increment, never set back: codes handed out
// meanwhile on another workstation stay unique.

// Moves `generator` on by `step` (0 reads it) and returns its new value.
qint64 stepGenerator(db::Transaction &tx, const QString &generator, qint64 step);

// Moves `generator` on to at least `target`, as past codes typed by hand or stored by an older
// program, so that it never hands them out.
void advanceGenerator(db::Transaction &tx, const QString &generator, qint64 target);

} // namespace vela::masters
