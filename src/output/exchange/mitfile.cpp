/*
 * Reads MIT line files one line at a time: mitFields() maps fixed field positions to line columns,
 * looked up once by name, and next() turns each data line into a row of named, converted values in
 * that order. The reader keeps one piece of state of its own, m_titleSkipped, so the first line it
 * meets is passed over exactly once. After that, blank lines are skipped, and a line with too few
 * fields, a field that does not convert or a row whose keys do not hold stops the reader. The
 * first such fault is kept, placed as "N 列目（column）" with N counted from 1.
 */
#include "mitfile.h"

#include "linetext.h"

#include "tools/japanesetext.h"

#include <utility>
#include <vector>

namespace vela::output {

namespace {
// Field positions and the columns they feed; fields 18 to 20 are not read, and field 22 feeds
// two columns.
const std::vector<std::pair<int, const LineColumn *>> &mitFields()
{
    // Built on the first call only, as a function-local static. The order of this list is the
    // order of the row's columns, so position 22 gives S_KETA first and then G_MODE.
    static const std::vector<std::pair<int, const LineColumn *>> fields = [] {
        const std::vector<std::pair<int, QString>> names = {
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
        // Each name is resolved to its LineColumn here, once; the pointer is dereferenced for
        // every line read later.
        std::vector<std::pair<int, const LineColumn *>> columns;
        for (const auto &[position, name] : names)
            columns.emplace_back(position, lineColumn(name));
        return columns;
    }();
    return fields;
}

// A line needs at least this many fields, positions 0 to 22. Fields past position 22 are never
// read, so a longer line is accepted.
constexpr int mitFieldCount = 23;

// Takes a 0-based position and shows it 1-based; for example position 11 and TAN give "12
// 列目（TAN）".
QString placeOf(int position, const QString &column)
{
    return QStringLiteral("%1 列目（%2）").arg(position + 1).arg(column);
}
} // namespace

MitReader::MitReader(const QString &path)
    : LineFileReader(path)
{}

MitReader::MitReader(QIODevice &device)
    : LineFileReader(device)
{}

bool MitReader::next()
{
    // The row is emptied before anything else, so a false return never leaves the previous line's
    // values behind.
    m_row.clear();
    // Once a fault is recorded the reader stays stopped, and every later call returns false.
    if (m_error)
        return false;
    while (m_reader.next()) {
        // The title check comes before the blank-line check, so the first line is skipped whatever
        // it holds, even an empty one.
        if (!m_titleSkipped) {
            m_titleSkipped = true;
            continue;
        }
        const QStringList &fields = m_reader.fields();
        // An empty line arrives as a single empty field. It is skipped here instead of being
        // refused for having too few fields.
        if (fields.size() == 1 && fields.front().isEmpty())
            continue;
        if (fields.size() < mitFieldCount)
            return fail(FileError{line(),
                                  {},
                                  QStringLiteral("項目が %1 個しかありません（%2 個必要です）。")
                                          .arg(fields.size())
                                          .arg(mitFieldCount)});
        // Reserves one slot per entry of mitFields(), which counts G_MODE and S_KETA separately
        // even though both come from field 22.
        m_row.reserve(mitFields().size());
        for (const auto &[position, column] : mitFields()) {
            // Texts lose their line breaks and tabs, as the sheets take typed texts.
            const QString &field = fields.at(position);
            // Only text columns lose their line breaks and tabs; numbers, codes and dates are
            // converted from the field exactly as it stands.
            LineValue v = lineValue(*column,
                                    column->kind == LineColumn::Kind::Text
                                            ? tools::removeLineBreaksAndTabs(field)
                                            : field);
            // A conversion error stops the reader and reports the field's 1-based position
            // together with the column name.
            if (!v.error.isEmpty())
                return fail(FileError{line(), placeOf(position, column->name), v.error});
            m_row.emplace_back(column->name, std::move(v.value));
        }
        // keyFault checks the keys of the whole converted row. The failing column is looked up
        // again in mitFields() so the message can name its field position.
        if (const auto fault = keyFault(m_row)) {
            const auto at
                    = std::find_if(mitFields().cbegin(), mitFields().cend(), [&](const auto &f) {
                          return f.second->name == fault->column;
                      });
            return fail(FileError{line(), placeOf(at->first, fault->column), fault->reason});
        }
        return true;
    }
    // At end of input, a read fault from the underlying CSV reader becomes the file error;
    // otherwise the end is plain.
    if (m_reader.fault())
        return fail(fileError(*m_reader.fault()));
    return false;
}

} // namespace vela::output
