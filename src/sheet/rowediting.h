#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <optional>
#include <vector>

namespace vela::sheet {

// Rows inserted, copied, deleted and subtotal rows, at the cursor row of a sheet. Like the
// other structural edits (clipboard, composites, clean-ups, rebuild) each runs inside the
// caller's transaction; the caller commits once, so a failure half way leaves the working set
// as it was. Sheets under a subtotal row refuse with a message, sheets under a composite (777)
// row refuse silently.

// "変更・確認行は削除できません。"
QString lockedRowDeleteMessage();

// 行挿入: a blank row at the cursor row `at`, which moves down with every row below it. The new
// row joins the group of the row it displaced. Returns its key.
std::optional<LineKey> insertRow(db::Transaction &tx,
                                 const SheetPosition &position,
                                 const LineKey &at,
                                 base::Messages &messages);

// 前行ｺﾋﾟｰ: a copy of the row above the cursor row, with every column but its key, placed
// directly below its source. Nothing is copied from a subtotal row or on the first row.
// Returns the copy's key.
std::optional<LineKey> copyPreviousRow(db::Transaction &tx,
                                       const SheetPosition &position,
                                       const LineKey &at,
                                       base::Messages &messages);

// 行削除: the cursor row, or the marked rows when there are any, each with everything below
// it. Locked rows (確認日, 変更日) refuse the whole delete; the question answered いいえ
// changes nothing.
bool deleteRows(db::Transaction &tx,
                const SheetPosition &position,
                const LineKey &current,
                const std::vector<LineKey> &marked,
                base::Messages &messages);

// 小計: a subtotal row in front of the cursor row. Groups are assigned again over the sheet:
// each subtotal row sums the ordinary rows between the previous subtotal row and itself.
std::optional<LineKey> insertSubtotal(db::Transaction &tx,
                                      const SheetPosition &position,
                                      const LineKey &at,
                                      base::Messages &messages);

} // namespace vela::sheet
