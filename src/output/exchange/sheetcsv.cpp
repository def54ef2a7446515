/*
 * Names the CSV files proposed for the sheets and writes a grid as CSV. The text lines come from
 * gridTextLines in its CSV format and are written through writeExchangeFile; a grid without rows
 * is not written at all.
 */
#include "sheetcsv.h"

namespace vela::output {

QString sheetCsvName(sheet::Level level, std::optional<qint64> number, qint64 l, qint64 m)
{
    // When there is no number the prefix is "見積" followed by two spaces. With number 12, a
    // Breakdown at L 3 gives "見積 12 3 内訳書".
    const QString estimate
            = QStringLiteral("見積 ") + (number ? QString::number(*number) : QString()) + u' ';
    switch (level) {
    case sheet::Level::Summary:
        return estimate + QStringLiteral("集計表");
    case sheet::Level::Breakdown:
        return estimate + QString::number(l) + QStringLiteral(" 内訳書");
    case sheet::Level::Detail:
        return estimate + QString::number(l) + u'-' + QString::number(m)
               + QStringLiteral(" 明細書");
    }
    // Reached only for a level outside the three listed above; it returns the prefix alone.
    return estimate;
}

WriteOutcome writeGridCsv(const QString &path, const GridTable &table, base::Messages &messages)
{
    // An empty grid returns Cancelled and no file is created or overwritten.
    if (table.rows.empty())
        return WriteOutcome::Cancelled;
    return writeExchangeFile(path, gridTextLines(table, GridTextFormat::csv()), messages);
}

} // namespace vela::output
