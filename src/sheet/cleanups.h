#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <QString>

#include <optional>

namespace vela::sheet {

// Merges and clean-ups over a sheet or the whole estimate, each inside the caller's
// transaction.

// 数量０削除: after a yes, every row of the level with both quantities below 0.01 in size, a
// unit, no amounts and no roll-up, across the whole estimate.
bool deleteZeroQuantityRows(db::Transaction &tx, Level level, base::Messages &messages);

// 部材合算: rows of one sheet with the same name, description, unit, price, cost, row kind,
// supplier, group and tax flag (and remark, with RemarksAsKey) become one row at the place of
// the first, with the quantities summed and the amounts calculated again from them. The merged
// row loses its formulas, account, master material, remark (RemarksCollected) and dates. Rows
// with lower rows, locked rows and the lower sheets of composite rows are left as they are.
// onlySheet limits it to one sheet; otherwise every sheet of the estimate is merged.
enum class MergeRemarks { Collected, AsKey };
QString mergeMaterialsQuestion(MergeRemarks remarks);
bool mergeMaterials(db::Transaction &tx,
                    MergeRemarks remarks,
                    const std::optional<SheetPosition> &onlySheet,
                    base::Messages &messages);

// 最適化: summary or breakdown rows of the whole estimate that share a key collapse into one:
// the first of them in sheet order, whole, with its amounts calculated again.
void mergeDuplicateKeys(db::Transaction &tx, Level level);

// 確認解除 / 変更解除 over the whole estimate, after a yes.
bool clearConfirmDates(db::Transaction &tx, base::Messages &messages);
bool clearChangeDates(db::Transaction &tx, base::Messages &messages);

} // namespace vela::sheet
