#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <optional>
#include <vector>

namespace vela::sheet {

// Rows moved through the clipboard, inside the caller's transaction like the other row edits.
// The clipboard is a table of its own in the local work database (M_CLIP), which no other
// operation touches: what was cut stays there through file imports, 再構築 (rebuild), loading
// and new estimates until it is pasted or replaced by the next cut or copy.

// コピー / 切り取り into the clipboard: the rows themselves, without dates and subtotal rows;
// rows taken from part of a subtotal group lose the group. A copy takes the rows alone (their
// lower sheets stay with the originals); a cut takes each row with its lower sheets whole and
// removes them from the estimate. A cut asks first and leaves locked rows where they are.
// Returns the rows taken; a cut refused (its sheet under a subtotal row, or answered no) none.
int copyRows(db::Transaction &tx, const SheetPosition &position, std::vector<LineKey> rows);
std::optional<int> cutRows(db::Transaction &tx,
                           const SheetPosition &position,
                           std::vector<LineKey> rows,
                           base::Messages &messages);

// 貼り付け: the clipboard's rows in front of the cursor row (after the last row when there is
// none), in their order, with new keys of the sheet and the cursor row's group, each with the
// lower sheets it was cut with; the clipboard is emptied. Returns the rows pasted; none when
// refused (a sheet under a subtotal row, or rows whose lower sheets would reach below the
// detail sheet). PasteFrom::ImportedLines pastes instead the lines a file import (ファイル取込)
// left in M_2X2, which come with quantities and prices only and are calculated as they land.
enum class PasteFrom { Clipboard, ImportedLines };
std::optional<int> pasteRows(db::Transaction &tx,
                             const SheetPosition &position,
                             const std::optional<LineKey> &at,
                             base::Messages &messages,
                             PasteFrom from = PasteFrom::Clipboard);

// The same for lines chosen elsewhere (見積参照, the material picker), in their order and
// calculated as they land.
std::optional<int> pasteLines(db::Transaction &tx,
                              const SheetPosition &position,
                              const std::optional<LineKey> &at,
                              const std::vector<Line> &lines,
                              base::Messages &messages);

} // namespace vela::sheet
