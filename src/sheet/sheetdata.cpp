/*
 * Reads and writes the rows of M_2W for the sheet layer: builds the condition and parameters that
 * pick one sheet's rows, loads a sheet with its page totals and group sums, fetches single rows by
 * key or by parent codes, and inserts lines. sheetCondition and sheetParams must stay in step,
 * since the placeholders one writes are the names the other binds; loadSheet builds on
 * selectSheet, and insertLine is insertLines for one line.
 */
#include "sheetdata.h"

#include <algorithm>

namespace vela::sheet {

namespace {
// Turns a query that may find nothing into an optional Line, keeping nullopt when no row came
// back.
std::optional<Line> optionalLine(const std::optional<db::Row> &row)
{
    if (!row)
        return std::nullopt;
    return lineFromRow(*row);
}
} // namespace

// Summary rows need no parameter, breakdown rows bind L_KUBUN and detail rows bind L_KUBUN and
// M_KUBUN, exactly the names sheetParams returns for each level.
QString sheetCondition(Level level)
{
    switch (level) {
    case Level::Summary:
        return QStringLiteral("L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0");
    case Level::Breakdown:
        return QStringLiteral("L_KUBUN=:L_KUBUN and M_KUBUN>0 and S_KUBUN=0");
    case Level::Detail:
        break;
    }
    return QStringLiteral("L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0");
}

db::Params sheetParams(const SheetPosition &position)
{
    switch (position.level) {
    case Level::Summary:
        return {};
    case Level::Breakdown:
        return {{QStringLiteral("L_KUBUN"), position.l}};
    case Level::Detail:
        break;
    }
    return {{QStringLiteral("L_KUBUN"), position.l}, {QStringLiteral("M_KUBUN"), position.m}};
}

std::optional<double> Totals::rate() const
{
    // With an estimate of 1000 and a budget of 800 the profit is 200 and the rate 0.2; a zero
    // estimate yields nullopt rather than a division by zero.
    if (estimate == 0)
        return std::nullopt;
    return double(profit()) / double(estimate);
}

std::vector<Line> selectSheet(db::Transaction &tx, const SheetPosition &position)
{
    // Sorted here rather than by the server, which would sort whole rows.
    const QString sql
            = QStringLiteral("select * from M_2W where ") + sheetCondition(position.level);
    std::vector<Line> lines;
    tx.forEachRow(sql, sheetParams(position), [&lines](const db::Row &row) {
        lines.push_back(lineFromRow(row));
    });
    // Rows are ordered by CNT only; the sort runs only when the rows did not arrive in order, and
    // being stable it keeps query order among rows with the same CNT.
    const auto byOrder = [](const Line &a, const Line &b) {
        return a.key.cnt < b.key.cnt;
    };
    if (!std::is_sorted(lines.begin(), lines.end(), byOrder))
        std::stable_sort(lines.begin(), lines.end(), byOrder);
    return lines;
}

SheetData loadSheet(db::Transaction &tx, const SheetPosition &position)
{
    SheetData data;
    data.position = position;
    data.lines = selectSheet(tx, position);
    // The group sums and page totals of the rows just read, as their queries would give them.
    for (const Line &line : data.lines) {
        // Subtotal and other non-ordinary rows are left out of both the page totals and the group
        // sums; a missing amount counts as 0.
        if (!line.isOrdinary())
            continue;
        data.totals.estimate += line.kin04.value_or(0);
        data.totals.budget += line.kin03.value_or(0);
        // A row without G_MODE still adds to the page totals but to no group.
        if (line.gMode) {
            GroupSum &sum = data.groups[*line.gMode];
            sum.estimate += line.kin04.value_or(0);
            sum.budget += line.kin03.value_or(0);
        }
    }
    return data;
}

std::optional<Line> selectLine(db::Transaction &tx, const LineKey &key)
{
    return optionalLine(tx.queryOptional(QStringLiteral("select * from M_2W where ")
                                                 + QLatin1String(lineKeyCondition),
                                         keyParams(key)));
}

std::optional<Line> selectSummaryRow(db::Transaction &tx, qint64 l)
{
    return optionalLine(tx.queryOptional(QStringLiteral("select * from M_2W where L_KUBUN=:L_KUBUN "
                                                        "and M_KUBUN=0 and S_KUBUN=0"),
                                         {{QStringLiteral("L_KUBUN"), l}}));
}

std::optional<Line> selectBreakdownRow(db::Transaction &tx, qint64 l, qint64 m)
{
    return optionalLine(
            tx.queryOptional(QStringLiteral("select * from M_2W where L_KUBUN=:L_KUBUN "
                                            "and M_KUBUN=:M_KUBUN and S_KUBUN=0"),
                             {{QStringLiteral("L_KUBUN"), l}, {QStringLiteral("M_KUBUN"), m}}));
}

void insertLines(db::Transaction &tx, const std::vector<Line> &lines)
{
    // An empty list prepares no statement at all.
    if (lines.empty())
        return;
    QStringList columns;
    QStringList values;
    // The column list comes from the parameters of a default Line, so every line must produce the
    // same parameter names for the one prepared statement to bind them.
    for (const auto &column : lineParams(Line{})) {
        columns.append(column.first);
        values.append(u':' + column.first);
    }
    db::Statement insert = tx.prepare(QStringLiteral("Insert into M_2W (") + columns.join(u',')
                                      + QStringLiteral(") Values (") + values.join(u',') + u')');
    for (const Line &line : lines) {
        insert.bind(lineParams(line));
        insert.execute();
    }
}

void insertLine(db::Transaction &tx, const Line &line)
{
    insertLines(tx, {line});
}

} // namespace vela::sheet
