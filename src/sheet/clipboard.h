#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <optional>
#include <vector>

namespace vela::sheet {

// Rows moved through the clipboard (M_2X2), inside the caller's transaction like the other
// row edits.

// コピー / 切り取り into the clipboard M_2X2: the rows themselves (never their lower sheets),
// without dates and subtotal rows; rows taken from part of a subtotal group lose the group.
// A cut asks first, leaves locked rows where they are and removes the rows it took, with
// their lower sheets, which the clipboard cannot carry. Returns the rows taken; a cut refused
// (its sheet under a subtotal row, or answered no) none.
int copyRows(db::Transaction &tx, const SheetPosition &position, std::vector<LineKey> rows);
std::optional<int> cutRows(db::Transaction &tx,
                           const SheetPosition &position,
                           std::vector<LineKey> rows,
                           base::Messages &messages);

// 貼り付け: the clipboard's rows in front of the cursor row (after the last row when there is
// none), in their order, with new keys of the sheet and the cursor row's group; the clipboard
// is emptied. Returns the rows pasted; none when refused (a sheet under a subtotal row).
// What M_2X2 holds: the rows cut or copied, or the lines a file import (ファイル読込) left there,
// which come with quantities and prices only and are calculated as they land.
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
