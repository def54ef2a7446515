#include "sheetdata.h"

namespace vela::sheet {

namespace {
std::optional<Line> optionalLine(const std::optional<db::Row> &row)
{
    if (!row)
        return std::nullopt;
    return lineFromRow(*row);
}
} // namespace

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
    if (estimate == 0)
        return std::nullopt;
    return double(profit()) / double(estimate);
}

std::vector<Line> selectSheet(db::Transaction &tx, const SheetPosition &position)
{
    const QString sql = QStringLiteral("select * from M_2W where ") + sheetCondition(position.level)
                        + QStringLiteral(" order by CNT");
    std::vector<Line> lines;
    for (const db::Row &row : tx.query(sql, sheetParams(position)))
        lines.push_back(lineFromRow(row));
    return lines;
}

GroupSums selectGroupSums(db::Transaction &tx, const SheetPosition &position)
{
    const QString sql = QStringLiteral("select G_MODE,"
                                       "CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
                                       "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03"
                                       " from m_2w where ")
                        + sheetCondition(position.level)
                        + QStringLiteral(" and COALESCE(KU_S_KETA,0)=0 group by G_MODE");
    GroupSums sums;
    for (const db::Row &row : tx.query(sql, sheetParams(position))) {
        if (const auto g = row.int64(QStringLiteral("G_MODE")))
            sums[*g] = {row.int64(QStringLiteral("KIN_03")).value_or(0),
                        row.int64(QStringLiteral("KIN_04")).value_or(0)};
    }
    return sums;
}

Totals selectTotals(db::Transaction &tx, const SheetPosition &position)
{
    const QString sql = QStringLiteral("select CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
                                       "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03"
                                       " from M_2W where ")
                        + sheetCondition(position.level)
                        + QStringLiteral(" and COALESCE(KU_S_KETA,0)=0");
    const db::Row row = tx.queryOne(sql, sheetParams(position));
    return {row.int64(QStringLiteral("KIN_04")).value_or(0),
            row.int64(QStringLiteral("KIN_03")).value_or(0)};
}

SheetData loadSheet(db::Transaction &tx, const SheetPosition &position)
{
    SheetData data;
    data.position = position;
    data.lines = selectSheet(tx, position);
    data.groups = selectGroupSums(tx, position);
    data.totals = selectTotals(tx, position);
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
    if (lines.empty())
        return;
    QStringList columns;
    QStringList values;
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
