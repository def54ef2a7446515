/*
 * Describes and converts the columns of the working lines M_2W for exchange files. columns()
 * builds once, from the schema, a map of each column's kind, integer range or text length, which
 * lineColumn looks up by name. lineValue turns a field's text into a db::Value of that kind
 * through parseDecimal and parseDate, and lineValueText writes a value back as text. keyFault
 * checks the key columns of one line, read through integerOf.
 */
#include "linetext.h"

#include "exchangefile.h"

#include "tools/columntext.h"

#include "schema/tablelayouts.h"

#include <QHash>

#include <vector>

namespace vela::output {

namespace {
// The largest value of eighteen decimal digits, the range of NUMERIC(18,0).
constexpr qint64 eighteenNines = 999'999'999'999'999'999;
constexpr int quantityDecimals = 4;

// Types are compared in upper case. SMALLINT and INTEGER take their 16- and 32-bit ranges and
// NUMERIC(18,0) eighteen digits. Any other NUMERIC is a quantity, DATE and TIMESTAMP are dates,
// and everything else is text.
LineColumn columnOf(const schema::ColumnDef &def, const schema::LineTableShape &shape)
{
    LineColumn c;
    c.name = def.name.toUpper();
    const QString type = def.type.toUpper();
    if (type == QLatin1String("SMALLINT")) {
        c.kind = LineColumn::Kind::Integer;
        c.minimum = -32768;
        c.maximum = 32767;
    } else if (type == QLatin1String("INTEGER")) {
        c.kind = LineColumn::Kind::Integer;
        c.minimum = -2147483648LL;
        c.maximum = 2147483647LL;
    } else if (type == QLatin1String("NUMERIC(18,0)")) {
        c.kind = LineColumn::Kind::Integer;
        c.minimum = -eighteenNines;
        c.maximum = eighteenNines;
    } else if (type.startsWith(QLatin1String("NUMERIC"))) {
        c.kind = LineColumn::Kind::Quantity;
    } else if (type == QLatin1String("DATE") || type == QLatin1String("TIMESTAMP")) {
        c.kind = LineColumn::Kind::Date;
    } else {
        c.kind = LineColumn::Kind::Text;
        // The length is the number in parentheses: "VARCHAR(40)" gives "40)", chopped to "40".
        // NAME01 and NAME02 take the widths of the M_2W shape instead.
        c.length = type.section(u'(', 1).chopped(1).toInt();
        if (c.name == QLatin1String("NAME01"))
            c.length = shape.name01Width;
        else if (c.name == QLatin1String("NAME02"))
            c.length = shape.name02Width;
    }
    return c;
}

const QHash<QString, LineColumn> &columns()
{
    // Built on the first call only, as a function-local static. Later calls return the same map,
    // so pointers into it stay valid. A later column with the same upper-case name replaces an
    // earlier one.
    static const QHash<QString, LineColumn> all = [] {
        QHash<QString, LineColumn> map;
        const schema::LineTableShape shape = schema::lineShapeOf(QStringLiteral("M_2W"));
        for (const schema::ColumnDef &def : schema::lineColumns()) {
            LineColumn c = columnOf(def, shape);
            map.insert(c.name, c);
        }
        return map;
    }();
    return all;
}

std::optional<QDate> parseDate(QStringView text)
{
    // The slash is the separator when the text has one, else the hyphen. A text mixing the two
    // fails the part count or the digit check.
    const QChar separator = text.contains(u'/') ? u'/' : u'-';
    const auto parts = text.split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QStringView part = parts[i];
        // The year takes one to four digits and the month and day one or two each. Only ASCII
        // digits pass, so signs and spaces are refused.
        if (part.isEmpty() || part.size() > (i == 0 ? 4 : 2))
            return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        numbers[i] = part.toInt();
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    // QDate rejects a month or day out of range. A year of fewer than four digits is refused as
    // well.
    if (!date.isValid() || numbers[0] < 1000)
        return std::nullopt;
    return date;
}
} // namespace

const LineColumn *lineColumn(QStringView name)
{
    const auto &all = columns();
    // The lookup is exact: the name must already be upper case, as the map keys are.
    const auto found = all.constFind(name.toString());
    return found == all.cend() ? nullptr : &found.value();
}

std::optional<qint64> parseDecimal(QStringView text, int decimals)
{
    // Example with decimals 4: "-1,234.5" gives whole "1,234" and fraction "5". The whole part
    // makes units 1234, the four fraction digits make 12345000, and -12345000 is returned.
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text = text.mid(1);
    }
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);
    // A point needs digits on both sides. A fraction longer than decimals is refused rather than
    // rounded.
    if (whole.isEmpty() || (point >= 0 && fraction.isEmpty()) || fraction.size() > decimals)
        return std::nullopt;
    qint64 units = 0;
    int digits = 0;
    // Thousands separators stand between digits only.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar c = whole[i];
        if (c == u',' && i > 0 && i + 1 < whole.size() && whole[i - 1] != u',')
            continue;
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Leading zeros are not counted. The digits of the whole part plus the decimals may not
        // pass 18, which keeps units within qint64.
        if ((units > 0 || c != u'0') && ++digits + decimals > 18)
            return std::nullopt;
        units = units * 10 + (c.unicode() - u'0');
    }
    for (int i = 0; i < decimals; ++i) {
        // A short fraction is padded with zeros to the scale.
        const QChar c = i < fraction.size() ? fraction[i] : QChar(u'0');
        if (c < u'0' || c > u'9')
            return std::nullopt;
        units = units * 10 + (c.unicode() - u'0');
    }
    return negative ? -units : units;
}

QString lineValueText(const db::Value &value)
{
    // Integers go out as digits and Numeric through its short form. Dates and timestamps go out as
    // yyyy/MM/dd, so a timestamp loses its time. Doubles get 15 significant digits; null and any
    // other kind give the empty text.
    const auto &v = value.variant();
    if (const auto *i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto *n = std::get_if<db::Numeric>(&v))
        return n->toShortString();
    if (const auto *t = std::get_if<QString>(&v))
        return *t;
    if (const auto *d = std::get_if<QDate>(&v))
        return d->toString(QStringLiteral("yyyy/MM/dd"));
    if (const auto *t = std::get_if<QDateTime>(&v))
        return t->date().toString(QStringLiteral("yyyy/MM/dd"));
    if (const auto *r = std::get_if<double>(&v))
        return QString::number(*r, 'g', 15);
    return {};
}

LineValue lineValue(const LineColumn &column, QStringView text)
{
    // Text is kept untrimmed. The empty text is null, and a text over the column's length is
    // refused with the message overLength gives.
    if (column.kind == LineColumn::Kind::Text) {
        if (text.isEmpty())
            return {};
        if (const auto tooLong = tools::overLength(text, column.length))
            return {{}, *tooLong};
        return {text.toString(), {}};
    }
    // For the other kinds, a text of only spaces is null as well.
    if (text.trimmed().isEmpty())
        return {};
    switch (column.kind) {
    case LineColumn::Kind::Integer: {
        const auto n = parseDecimal(text, 0);
        if (!n)
            return {{}, QStringLiteral("整数ではありません。")};
        // Example: for a SMALLINT column, "40000" parses but lies above 32767, so it is refused
        // with the range.
        if (*n < column.minimum || *n > column.maximum)
            return {{},
                    QStringLiteral("%1 から %2 までの数でなければなりません。")
                            .arg(column.minimum)
                            .arg(column.maximum)};
        return {*n, {}};
    }
    case LineColumn::Kind::Quantity: {
        const auto n = parseDecimal(text, quantityDecimals);
        if (!n)
            return {{}, QStringLiteral("小数 4 桁までの数ではありません。")};
        // The quantity keeps its scale: "2.5" becomes the Numeric 25000 at 4 decimals.
        return {db::Numeric{*n, quantityDecimals}, {}};
    }
    case LineColumn::Kind::Date: {
        const auto d = parseDate(text.trimmed());
        if (!d)
            return {{}, QStringLiteral("日付（年/月/日）ではありません。")};
        return {*d, {}};
    }
    case LineColumn::Kind::Text:
        break;
    }
    return {};
}

std::optional<qint64> integerOf(const db::Params &row, QLatin1StringView column)
{
    // The first value of that name decides. One that holds no qint64, null included, gives none.
    for (const auto &[name, value] : row)
        if (name == column) {
            const auto *n = std::get_if<qint64>(&value.variant());
            return n ? std::optional<qint64>(*n) : std::nullopt;
        }
    return std::nullopt;
}

std::optional<KeyFault> keyFault(const db::Params &row)
{
    const auto l = integerOf(row, QLatin1StringView("L_KUBUN"));
    const auto m = integerOf(row, QLatin1StringView("M_KUBUN"));
    const auto s = integerOf(row, QLatin1StringView("S_KUBUN"));
    const auto cnt = integerOf(row, QLatin1StringView("CNT"));
    const auto missing = [](const char *column) {
        return KeyFault{QLatin1String(column), QStringLiteral("行の区分がありません。")};
    };
    // Missing keys are reported before ranges, in the order L, M, S, CNT, so a line with several
    // faults names the first of them.
    if (!l)
        return missing("L_KUBUN");
    if (!m)
        return missing("M_KUBUN");
    if (!s)
        return missing("S_KUBUN");
    if (!cnt)
        return KeyFault{QStringLiteral("CNT"), QStringLiteral("行の並び順がありません。")};
    if (*l <= 0)
        return KeyFault{QStringLiteral("L_KUBUN"), QStringLiteral("1 以上でなければなりません。")};
    if (*m < 0)
        return KeyFault{QStringLiteral("M_KUBUN"), QStringLiteral("0 以上でなければなりません。")};
    if (*s < 0)
        return KeyFault{QStringLiteral("S_KUBUN"), QStringLiteral("0 以上でなければなりません。")};
    // A detail line with M_KUBUN 0 would have no breakdown line to sit under.
    if (*s > 0 && *m == 0)
        return KeyFault{QStringLiteral("M_KUBUN"),
                        QStringLiteral("明細書の行（S_KUBUN %1）は内訳書の行の下にしか置けません"
                                       "（M_KUBUN が 0 です）。")
                                .arg(*s)};
    return std::nullopt;
}

} // namespace vela::output
