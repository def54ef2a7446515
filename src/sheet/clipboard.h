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
// their lower sheets, which the clipboard cannot carry. Returns the rows taken.
int copyRows(db::Transaction &tx, const SheetPosition &position, std::vector<LineKey> rows);
int cutRows(db::Transaction &tx,
            const SheetPosition &position,
            std::vector<LineKey> rows,
            base::Messages &messages);

// 貼り付け: the clipboard's rows in front of the cursor row (after the last row when there is
// none), in their order, with new keys of the sheet and the cursor row's group; the clipboard
// is emptied. Returns the rows pasted.
// Where pasted rows come from: the clipboard M_2X2, the lines chosen in another estimate
// (見積参照), which wait in M_2X, or the lines a file import (ファイル読込) left in M_2X2. Chosen
// and imported lines come with quantities and prices only and are calculated as they land.
enum class PasteFrom { Clipboard, ChosenLines, ImportedLines };
int pasteRows(db::Transaction &tx,
              const SheetPosition &position,
              const std::optional<LineKey> &at,
              base::Messages &messages,
              PasteFrom from = PasteFrom::Clipboard);

} // namespace vela::sheet
