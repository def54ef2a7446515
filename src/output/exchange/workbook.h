#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "sheet/cover.h"

#include <QHash>
#include <QString>

namespace vela::output {

// Excel 出力: the working estimate as an .xlsx workbook. A cover sheet (表紙) holds the header's
// texts and the money block; the worksheets 集計表, 内訳書 and 明細書 hold the lines with the
// grids' columns, the breakdown and detail sheets one block each under the name of their parent
// row. Figures are numbers in the grids' display formats; line amounts, subtotals, block and
// sheet totals, parent rows rolled up from a lower block and the money block are formulas whose
// stored results are the figures the estimate shows.
struct WorkbookExport
{
    QString path;
    // Supplier names (仕入業者名) by code; without them the column stays empty.
    QHash<qint64, QString> supplierNames;
    // Account names (科目) by code; without one an account shows its code.
    QHash<qint64, QString> accountNames;
    // The cover as the window shows it; none: the working header M_1.
    std::optional<sheet::CoverHeader> cover;
};

// One transaction reads the working set; the file is replaced only when written whole. False
// (after a notice) when it could not be written.
bool exportWorkbook(db::Connection &work, base::Messages &messages, const WorkbookExport &request);

} // namespace vela::output
