#pragma once

#include "exchangefile.h"
#include "gridtext.h"

#include "sheet/line.h"

#include <optional>

namespace vela::output {

// ファイル出力 of the sheets and the estimate list: the grid as it is shown, every field quoted,
// the titles on the first line.

// The name proposed for a sheet: "見積 <number> 集計表", "見積 <number> <L> 内訳書",
// "見積 <number> <L>-<M> 明細書" with the keys of the parent rows shown.
QString sheetCsvName(sheet::Level level, std::optional<qint64> number, qint64 l, qint64 m);

// The grid written as CSV; nothing at all for a grid without rows.
WriteOutcome writeGridCsv(const QString &path, const GridTable &table, base::Messages &messages);

} // namespace vela::output
