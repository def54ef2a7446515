#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <optional>

namespace vela::sheet {

// The blank-row delete (empty texts, zero numbers) on M_2W, aliased W; callers may append
// " and …" conditions to restrict it.
QString blankRowDeleteSql();

// Removes blank rows from the whole working set.
void deleteBlankRows(db::Transaction &tx);

// The row aliased W has no rows below it: no breakdown lines under a summary row, no details
// under a breakdown row. Structural edits keep a parent whose lower rows would be orphaned.
QString noLowerRowsCondition();

// Subtotal rows (小計行) of every sheet of a level take the sums of their groups, with
// quantity 1 of unit 式.
void refreshSubtotals(db::Transaction &tx, Level level);
// The same for the groups of one sheet.
void refreshSubtotals(db::Transaction &tx, const SheetPosition &position);
// The same for one group of one sheet, after one of its rows changed.
void refreshGroup(db::Transaction &tx, const SheetPosition &position, qint64 group);

// 確定 (confirm): the summary sheet's subtotals when groups exist.
void confirmSummary(db::Transaction &tx);

// Rolls the breakdown sheet of work type l up into its summary row (account 9999; a composite
// summary row takes only the unit values), then confirms the summary sheet. Refused with a
// message when the summary row is a subtotal row. Returns false when refused.
bool confirmBreakdown(db::Transaction &tx, qint64 l, base::Messages &messages);

// Rolls the detail sheet (l, m) up into its breakdown row (account 9998), then confirms the
// breakdown sheet of l. A lower sheet left empty turns a rolled-up parent back into an
// ordinary line with empty prices. Composite (777) parents keep their amounts.
bool confirmDetail(db::Transaction &tx, qint64 l, qint64 m, base::Messages &messages);

// 集計再計算 (full recalculation): blank rows removed, every breakdown row with details and
// every summary row with breakdown lines rolled up; a parent keeps its own quantities and
// takes the lower total as its unit price and cost.
void recalculateAll(db::Transaction &tx);

// The roll-up part of 集計再計算 alone: every breakdown row with details and every summary row
// with breakdown lines takes the lower total as its unit price and cost. Blank rows stay.
void rollUpParents(db::Transaction &tx);

// Every subtotal group and every rolled-up parent of the estimate follows its lower rows, level
// by level from the details up, after prices of lines anywhere in the estimate changed.
void rollUpEstimate(db::Transaction &tx);

} // namespace vela::sheet
