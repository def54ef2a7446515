#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <vector>

namespace vela::sheet {

// The shared pieces of the row edits (rows, clipboard, composites, clean-ups): internal to the
// sheet library, not an interface of it.

// The parameters with `more` appended.
db::Params withParams(db::Params params, const db::Params &more);

// Whether the sheet takes structural edits: not under a subtotal row (said) nor under a
// composite row (silently).
bool sheetEditable(db::Transaction &tx, const SheetPosition &position, base::Messages &messages);

// Moves the rows of the sheet from CNT `from` on down by `by` places.
void makeRoom(db::Transaction &tx, const SheetPosition &position, qint64 from, qint64 by);

// Each row of the level deleted with everything below it.
void deleteRowsWithLowerRows(db::Transaction &tx, Level level, const std::vector<LineKey> &keys);

// The stored rows of the keys, in their order; keys without a row are passed over.
std::vector<Line> selectLines(db::Transaction &tx, const std::vector<LineKey> &keys);

} // namespace vela::sheet
