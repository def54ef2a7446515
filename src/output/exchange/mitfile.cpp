#include "mitfile.h"

#include "gridtext.h"
#include "linetext.h"

#include <utility>

namespace vela::output {

namespace {
// Field positions and the columns they feed; fields 18 to 20 are not read, and field 22 feeds
// two columns.
const std::vector<std::pair<int, QString>> &mitFields()
{
    static const std::vector<std::pair<int, QString>> fields = {
            {0, QStringLiteral("M_NO")},     {1, QStringLiteral("L_KUBUN")},
            {2, QStringLiteral("M_KUBUN")},  {3, QStringLiteral("S_KUBUN")},
            {4, QStringLiteral("BL_KUBUN")}, {5, QStringLiteral("BM_KUBUN")},
            {6, QStringLiteral("BS_KUBUN")}, {7, QStringLiteral("NAME01")},
            {8, QStringLiteral("NAME02")},   {9, QStringLiteral("NAME03")},
            {10, QStringLiteral("B_CD")},    {11, QStringLiteral("TAN")},
            {12, QStringLiteral("J_KAZU")},  {13, QStringLiteral("M_KAZU")},
            {14, QStringLiteral("KIN_01")},  {15, QStringLiteral("KIN_02")},
            {16, QStringLiteral("KIN_03")},  {17, QStringLiteral("KIN_04")},
            {21, QStringLiteral("CNT")},     {22, QStringLiteral("S_KETA")},
            {22, QStringLiteral("G_MODE")},
    };
    return fields;
}

constexpr int mitFieldCount = 23;
} // namespace

MitParse parseMitFile(const QStringList &lines)
{
    MitParse parse;
    std::vector<std::pair<int, const LineColumn *>> columns;
    for (const auto &[position, name] : mitFields())
        columns.emplace_back(position, lineColumn(name));
    parse.lines.reserve(size_t(std::max<qsizetype>(lines.size() - 1, 0)));
    for (qsizetype n = 1; n < lines.size(); ++n) {
        if (lines[n].isEmpty())
            continue;
        const auto fields = splitDelimitedLine(lines[n], u',');
        if (!fields) {
            parse.lines.clear();
            parse.error = FileError{n + 1, {}, QStringLiteral("引用符（\"）が閉じていません。")};
            return parse;
        }
        if (fields->size() < mitFieldCount) {
            parse.lines.clear();
            parse.error = FileError{n + 1,
                                    {},
                                    QStringLiteral("項目が %1 個しかありません（%2 個必要です）。")
                                            .arg(fields->size())
                                            .arg(mitFieldCount)};
            return parse;
        }
        db::Params row;
        row.reserve(columns.size());
        for (const auto &[position, column] : columns) {
            LineValue v = lineValue(*column, fields->at(position));
            if (!v.error.isEmpty()) {
                parse.lines.clear();
                parse.error = FileError{
                        n + 1,
                        QStringLiteral("%1 列目（%2）").arg(position + 1).arg(column->name),
                        v.error};
                return parse;
            }
            row.emplace_back(column->name, std::move(v.value));
        }
        parse.lines.push_back(std::move(row));
    }
    return parse;
}

} // namespace vela::output
