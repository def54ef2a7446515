/*
 * Reads and writes the transfer files MIZ (Full), MIT (Short) and MIS (Summary). Each file has 28
 * cover lines, one value per line; a Full file then has 24 memo lines. After these comes a
 * tab-separated title line carrying the line-table column names followed by header fields as
 * NAME=value, and then the line rows. The writing side builds the cover with transferCoverLines
 * and the title line with transferTitleLine. On the reading side, TransferReader::open() reads the
 * cover through CoverReader and then checks the title line, and only after that does next() give
 * one checked row per line; applyTransferCover then copies what the file carried into a header.
 */
#include "transferfile.h"

#include "linetext.h"

#include "tools/columntext.h"
#include "tools/numberformat.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace vela::output {

namespace {
// Cover lines are 0-based indexes 0 to 27; a Full file's memos take indexes 28 to 51.
constexpr int coverLines = 28;
constexpr int memoLines = 24;
// The cover texts of the working header hold 80 characters, the job number 20.
constexpr int coverTextLength = 80;
constexpr int jobNumberLength = 20;
constexpr qint64 integerMaximum = 2147483647; // M_NO, T_CD
constexpr qint64 smallintMaximum = 32767;     // TANTOU_CD1, TANTOU_CD2, CD_SITEN
const QString dateFormat = QStringLiteral("yyyy/MM/dd");

// "#,###" worked out on the integer itself: amounts have up to 18 digits, more than a double
// carries exactly. Empty for 0, as the cover page shows it.
QString amountText(qint64 amount)
{
    // Works on the unsigned magnitude, so the digits are right even for the most negative qint64.
    // For example 1234567 gives "1,234,567" (commas inserted at i = 4 and then at i = 1), and
    // -1000 gives "-1,000".
    if (amount == 0)
        return {};
    QString digits = QString::number(amount < 0 ? -quint64(amount) : quint64(amount));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return amount < 0 ? u'-' + digits : digits;
}

QString codeText(qint64 code)
{
    // 0 is written as an empty field, matching the reader, which takes an empty field as 0.
    return code == 0 ? QString() : QString::number(code);
}

// Reads the cover lines one field at a time; the first fault is the one reported.
class CoverReader
{
public:
    // Holds a reference, so the list of lines must outlive the reader; open() keeps both alive on
    // its stack.
    explicit CoverReader(const QStringList &lines)
        : m_lines(lines)
    {}

    const std::optional<FileError> &error() const { return m_error; }

    // The text is returned even when it is too long. The fault is only recorded, so readCover can
    // read every field without checking each one.
    QString text(int line, int length)
    {
        const QString &t = m_lines.at(line);
        if (const auto tooLong = tools::overLength(t, length))
            fail(line, *tooLong);
        return t;
    }

    // An integer as the field shows it; empty is 0.
    qint64 integer(int line, int decimals = 0)
    {
        const QString &t = m_lines.at(line);
        if (t.trimmed().isEmpty())
            return 0;
        // parseDecimal accepts up to `decimals` places; the rate is read this way with 4.
        const auto n = parseDecimal(t, decimals);
        if (!n) {
            fail(line,
                 decimals == 0
                         ? QStringLiteral("数値ではありません。")
                         : QStringLiteral("小数 %1 桁までの数値ではありません。").arg(decimals));
            return 0;
        }
        return *n;
    }

    // A code or number of the header: empty is 0; none beyond the column's range.
    qint64 code(int line, qint64 maximum)
    {
        // Any error from integer() is recorded first, and its 0 passes the range check, so only
        // one reason is kept.
        const qint64 n = integer(line);
        if (n < 0 || n > maximum)
            fail(line, QStringLiteral("0 から %1 までの数でなければなりません。").arg(maximum));
        return n;
    }

    std::optional<qint64> optionalCode(int line, qint64 maximum)
    {
        // Empty gives nullopt here rather than 0, so an empty estimate number stays distinct from
        // 0.
        if (m_lines.at(line).trimmed().isEmpty())
            return std::nullopt;
        return code(line, maximum);
    }

    QDate date(int yearLine)
    {
        const QString y = m_lines.at(yearLine).trimmed();
        const QString m = m_lines.at(yearLine + 1).trimmed();
        const QString d = m_lines.at(yearLine + 2).trimmed();
        // Three empty lines give an invalid QDate, meaning no date. A partly filled date, a month
        // of 13 or a year below 1000 is a fault placed on the year line.
        if (y.isEmpty() && m.isEmpty() && d.isEmpty())
            return {};
        bool yearOk = false, monthOk = false, dayOk = false;
        const QDate date(y.toInt(&yearOk), m.toInt(&monthOk), d.toInt(&dayOk));
        if (!yearOk || !monthOk || !dayOk || !date.isValid() || date.year() < 1000) {
            fail(yearLine, QStringLiteral("見積日付（年・月・日の 3 行）が日付ではありません。"));
            return {};
        }
        return date;
    }

    QString oneOf(int line, const QStringList &allowed)
    {
        // An empty value is allowed and returned empty, so the caller can keep the header's
        // current setting.
        const QString t = m_lines.at(line).trimmed();
        if (!t.isEmpty() && !allowed.contains(t))
            fail(line,
                 QStringLiteral("「%1」は %2 のどれでもありません。")
                         .arg(tools::excerpt(t), allowed.join(QStringLiteral("・"))));
        return t;
    }

    void fail(int line, const QString &reason)
    {
        // Converts the 0-based index to a 1-based line and keeps only the first fault.
        if (!m_error)
            m_error = FileError{line + 1, {}, reason};
    }

private:
    const QStringList &m_lines;
    std::optional<FileError> m_error;
};

TransferCover readCover(CoverReader &r, TransferKind kind)
{
    TransferCover c;
    // The indexes follow transferCoverLines line for line; an out-of-order change on either side
    // would shift every later field.
    c.estimateNo = r.optionalCode(0, integerMaximum);
    c.jobNumber = r.text(1, jobNumberLength);
    c.estimateDate = r.date(2);
    c.names[0] = r.text(5, coverTextLength);
    c.customerCode = r.code(6, integerMaximum);
    for (int i = 1; i <= 5; ++i)
        c.names[size_t(i)] = r.text(6 + i, coverTextLength);
    c.names[6] = r.text(12, coverTextLength);
    c.staff1 = r.code(13, smallintMaximum);
    c.names[7] = r.text(14, coverTextLength);
    c.staff2 = r.code(15, smallintMaximum);
    c.rate = r.integer(21, 4);
    c.status = r.text(25, coverTextLength).trimmed();
    // The rounding is set only when given; otherwise it stays nullopt and the header keeps its
    // own.
    const QString rounding = r.oneOf(26, sheet::taxRoundingCaptions());
    if (!rounding.isEmpty())
        c.rounding = sheet::taxRoundingFromCaption(rounding);
    c.viewCaption = r.oneOf(27, viewCaptions());
    // Lines 16, 23 and 24 (revised total, profit, rate) follow from the others and are worked
    // out again on the cover page.
    if (kind == TransferKind::Full) {
        c.estimate = r.integer(17);
        c.discount = r.integer(18);
        c.tax = r.integer(19);
        c.total = r.integer(20);
        c.budget = r.integer(22);
        std::array<QString, memoLines> memos;
        for (int i = 0; i < memoLines; ++i)
            memos[size_t(i)] = r.text(coverLines + i, coverTextLength);
        c.memos = memos;
    } else if (kind == TransferKind::Summary) {
        c.estimate = r.integer(17);
    }
    return c;
}

// The fields of the working header that the title line carries after the column names.
enum class Extra { BranchCode, Name09, IssueDate, ChangedDate };
// The header fields carried on the title line after the column names, in the order they are
// written and looked up.
const std::vector<std::pair<Extra, QString>> &extras()
{
    static const std::vector<std::pair<Extra, QString>> names = {
            {Extra::BranchCode, QStringLiteral("CD_SITEN")},
            {Extra::Name09, QStringLiteral("NAME09")},
            {Extra::IssueDate, QStringLiteral("E_DATE01")},
            {Extra::ChangedDate, QStringLiteral("E_DATE02")},
    };
    return names;
}

QString dateText(const QDate &date)
{
    // An invalid date is written as an empty value.
    return date.isValid() ? date.toString(dateFormat) : QString();
}
} // namespace

std::optional<TransferKind> transferKindOf(const QString &path)
{
    // The suffix is compared in upper case, so "x.miz" counts as Full; any other suffix gives
    // nullopt.
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix == QLatin1String("MIZ"))
        return TransferKind::Full;
    if (suffix == QLatin1String("MIT"))
        return TransferKind::Short;
    if (suffix == QLatin1String("MIS"))
        return TransferKind::Summary;
    return std::nullopt;
}

int lineTableStart(TransferKind kind)
{
    // Returns the 0-based index of the title line: 28 for MIT and MIS, 52 for MIZ.
    return kind == TransferKind::Full ? coverLines + memoLines : coverLines;
}

const QStringList &transferTableColumns()
{
    // 34 names in the order both of the title line and of every row's fields; next() demands
    // exactly this many fields.
    static const QStringList columns = {
            QStringLiteral("CNT"),      QStringLiteral("M_NO"),     QStringLiteral("L_KUBUN"),
            QStringLiteral("M_KUBUN"),  QStringLiteral("S_KUBUN"),  QStringLiteral("BL_KUBUN"),
            QStringLiteral("BM_KUBUN"), QStringLiteral("BS_KUBUN"), QStringLiteral("NAME01"),
            QStringLiteral("NAME02"),   QStringLiteral("NAME03"),   QStringLiteral("B_CD"),
            QStringLiteral("TAN"),      QStringLiteral("J_KAZU"),   QStringLiteral("M_KAZU"),
            QStringLiteral("KIN_01"),   QStringLiteral("KIN_02"),   QStringLiteral("KIN_03"),
            QStringLiteral("KIN_04"),   QStringLiteral("KIN_05"),   QStringLiteral("KIN_06"),
            QStringLiteral("G_MODE"),   QStringLiteral("KAMOKU"),   QStringLiteral("S_CD"),
            QStringLiteral("KEISAN_1"), QStringLiteral("KEISAN_2"), QStringLiteral("KU_S_KETA"),
            QStringLiteral("KU_TAX"),   QStringLiteral("KU_TAX_K"), QStringLiteral("S_NAME"),
            QStringLiteral("E_DATE01"), QStringLiteral("E_DATE02"), QStringLiteral("E_DATE03"),
            QStringLiteral("S_KETA"),
    };
    return columns;
}

const QStringList &viewCaptions()
{
    static const QStringList captions
            = {QStringLiteral("→見積"), QStringLiteral("→実行"), QStringLiteral("→見実")};
    return captions;
}

QStringList
transferCoverLines(const sheet::CoverHeader &h, const QString &viewCaption, TransferKind kind)
{
    // Revised total, profit and rate as the money block works them out from the stored figures.
    sheet::CoverInputs in;
    in.estimate = h.estimate;
    in.budget = h.budget;
    in.discount = h.discount;
    in.rate = h.rate;
    in.rounding = h.rounding;
    // The revised total, profit and profit rate are not stored in the header and are worked out
    // here from the stored figures.
    const sheet::CoverFigures f = sheet::forwardFigures(in);
    const bool included = h.rounding == sheet::TaxRounding::IncludedInPrices;
    QStringList lines = {
            h.estimateNo ? QString::number(*h.estimateNo) : QString(),
            h.jobNumber,
            h.estimateDate.isValid() ? QString::number(h.estimateDate.year()) : QString(),
            h.estimateDate.isValid() ? QString::number(h.estimateDate.month()) : QString(),
            h.estimateDate.isValid() ? QString::number(h.estimateDate.day()) : QString(),
            h.names[0],
            codeText(h.customerCode),
            h.names[1],
            h.names[2],
            h.names[3],
            h.names[4],
            h.names[5],
            h.names[6],
            codeText(h.staff1),
            h.names[7],
            codeText(h.staff2),
            amountText(f.revised),
            amountText(h.estimate),
            amountText(h.discount),
            included ? QStringLiteral("0") : amountText(h.tax),
            amountText(h.total),
            sheet::rateText(h.rate),
            amountText(h.budget),
            amountText(f.profit),
            f.profitRate ? tools::formatNumber(*f.profitRate, u"#,##0.00") : QString(),
            h.status,
            sheet::taxRoundingCaption(h.rounding),
            viewCaption,
    };
    // Memos 3 to 26 give the 24 extra lines of a Full file, in the order readCover expects them.
    if (kind == TransferKind::Full)
        for (int n = 3; n <= 26; ++n)
            lines.append(h.memo(n));
    // One value a line: a line break inside a text would shift every later field.
    for (QString &line : lines)
        line.remove(u'\r').remove(u'\n');
    return lines;
}

QString transferTitleLine(const sheet::CoverHeader &h)
{
    QStringList cells = transferTableColumns();
    for (const auto &[extra, name] : extras()) {
        QString value;
        switch (extra) {
        case Extra::BranchCode:
            value = codeText(h.branchCode);
            break;
        case Extra::Name09:
            value = h.names[8];
            break;
        case Extra::IssueDate:
            value = dateText(h.issueDate);
            break;
        case Extra::ChangedDate:
            value = dateText(h.changedDate);
            break;
        }
        // Tabs are removed as well as line breaks, since a tab would split the value into another
        // cell.
        value.remove(u'\t').remove(u'\r').remove(u'\n');
        cells.append(name + u'=' + value);
    }
    return cells.join(u'\t');
}

void applyTransferCover(const TransferCover &c, sheet::CoverHeader &h)
{
    h.estimateNo = c.estimateNo;
    h.jobNumber = c.jobNumber;
    h.estimateDate = c.estimateDate;
    // Every cover name is copied, including empty ones, so an empty line clears that name in the
    // header.
    for (size_t i = 0; i < c.names.size(); ++i)
        h.names[i] = c.names[i];
    h.customerCode = c.customerCode;
    h.staff1 = c.staff1;
    h.staff2 = c.staff2;
    h.rate = c.rate;
    // The status and rounding replace the header's only when the file gave them.
    if (!c.status.isEmpty())
        h.status = c.status;
    if (c.rounding)
        h.rounding = *c.rounding;
    // Optional fields are copied only when present, so a field the file did not carry leaves the
    // header's value as it was.
    const auto take = [](const auto &from, auto &to) {
        if (from)
            to = *from;
    };
    take(c.estimate, h.estimate);
    take(c.discount, h.discount);
    take(c.tax, h.tax);
    take(c.total, h.total);
    take(c.budget, h.budget);
    take(c.branchCode, h.branchCode);
    take(c.name09, h.names[8]);
    take(c.issueDate, h.issueDate);
    take(c.changedDate, h.changedDate);
    // Memos arrive only from a Full file; they fill memo numbers 3 to 26.
    if (c.memos)
        for (int n = 3; n <= 26; ++n)
            h.memo(n) = (*c.memos)[size_t(n - 3)];
}

// Fields are separated by tabs.
TransferReader::TransferReader(const QString &path, TransferKind kind)
    : LineFileReader(path, {u'\t', false, false, {}})
    , m_kind(kind)
{}

TransferReader::TransferReader(QIODevice &device, TransferKind kind)
    : LineFileReader(device, {u'\t', false, false, {}})
    , m_kind(kind)
{}

bool TransferReader::open()
{
    const int start = lineTableStart(m_kind);
    // The cover lines and the title line of the table.
    QStringList lines;
    while (lines.size() <= start) {
        const std::optional<QString> line = m_reader.nextLine();
        if (!line) {
            if (m_reader.fault())
                return fail(fileError(*m_reader.fault()));
            return fail(FileError{lines.size() + 1,
                                  {},
                                  QStringLiteral("ファイルが途中で終わっています（%1 行目に明細の"
                                                 "見出し行がありません）。")
                                          .arg(start + 1)});
        }
        lines.append(*line);
    }
    CoverReader reader(lines);
    m_cover = readCover(reader, m_kind);
    // Every cover field is read before the fault check, but only the first fault is reported.
    if (reader.error())
        return fail(*reader.error());
    return readTitleLine(lines.at(start));
}

bool TransferReader::readTitleLine(const QString &line)
{
    const QStringList &columns = transferTableColumns();
    // The title line's 1-based line number, used for every fault on it.
    const qsizetype titleLine = lineTableStart(m_kind) + 1;
    const QStringList cells = line.split(u'\t');
    // Each column name must appear trimmed, ignoring case, in its own position; additional cells
    // after them are allowed.
    bool titlesMatch = cells.size() >= columns.size();
    for (qsizetype i = 0; titlesMatch && i < columns.size(); ++i)
        titlesMatch = cells[i].trimmed().compare(columns[i], Qt::CaseInsensitive) == 0;
    if (!titlesMatch)
        return fail(FileError{titleLine,
                              {},
                              QStringLiteral("明細の見出し行ではありません（%1 の %2 項目が"
                                             "TAB 区切りで並ぶはずです）。")
                                      .arg(columns.first())
                                      .arg(columns.size())});
    // Fields of the header after the column names; a name this version does not know is left.
    for (qsizetype i = columns.size(); i < cells.size(); ++i) {
        // The name is taken before the first '=' and the value after it, so "NAME09=a=b" gives
        // NAME09 and the value "a=b".
        const QString name = cells[i].section(u'=', 0, 0).trimmed().toUpper();
        const QString value = cells[i].section(u'=', 1);
        const auto known = std::find_if(extras().cbegin(), extras().cend(), [&](const auto &e) {
            return e.second == name;
        });
        // An unknown name is passed over without error.
        if (known == extras().cend())
            continue;
        const auto refuse = [&](const QString &reason) {
            return fail(FileError{
                    titleLine, QStringLiteral("%1 列目（%2）").arg(i + 1).arg(name), reason});
        };
        switch (known->first) {
        case Extra::BranchCode: {
            // An empty branch code means 0; anything else must be an integer from 0 to 32767.
            const auto code
                    = value.trimmed().isEmpty() ? std::optional<qint64>(0) : parseDecimal(value, 0);
            if (!code || *code < 0 || *code > smallintMaximum)
                return refuse(QStringLiteral("0 から %1 までの数でなければなりません。")
                                      .arg(smallintMaximum));
            m_cover.branchCode = *code;
            break;
        }
        case Extra::Name09:
            if (const auto tooLong = tools::overLength(value, coverTextLength))
                return refuse(*tooLong);
            m_cover.name09 = value;
            break;
        case Extra::IssueDate:
        case Extra::ChangedDate: {
            QDate date;
            if (!value.trimmed().isEmpty()) {
                // Dates are converted the way the E_DATE01 line column converts them, so both
                // issue and change dates follow that format. An empty value clears the date.
                const LineValue v = lineValue(*lineColumn(QStringLiteral("E_DATE01")), value);
                if (!v.error.isEmpty())
                    return refuse(v.error);
                date = std::get<QDate>(v.value.variant());
            }
            (known->first == Extra::IssueDate ? m_cover.issueDate : m_cover.changedDate) = date;
            break;
        }
        }
    }
    return true;
}

bool TransferReader::next()
{
    m_row.clear();
    if (m_error)
        return false;
    const QStringList &columns = transferTableColumns();
    // Built once, in the order of transferTableColumns(), so kinds[i] converts field i.
    static const std::vector<const LineColumn *> kinds = [] {
        std::vector<const LineColumn *> all;
        for (const QString &name : transferTableColumns())
            all.push_back(lineColumn(name));
        return all;
    }();
    while (m_reader.next()) {
        const QStringList &fields = m_reader.fields();
        // An empty line, seen as one empty field, is skipped rather than refused for its field
        // count.
        if (fields.size() == 1 && fields.front().isEmpty())
            continue;
        // The field count must match the columns exactly; too many fields are refused just like
        // too few.
        if (fields.size() != columns.size())
            return fail(FileError{line(),
                                  {},
                                  QStringLiteral("項目が %1 個あります（%2 個のはずです）。")
                                          .arg(fields.size())
                                          .arg(columns.size())});
        m_row.reserve(size_t(columns.size()));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            LineValue v = lineValue(*kinds[size_t(i)], fields[i]);
            if (!v.error.isEmpty())
                return fail(FileError{line(),
                                      QStringLiteral("%1 列目（%2）").arg(i + 1).arg(columns[i]),
                                      v.error});
            m_row.emplace_back(columns[i], std::move(v.value));
        }
        // keyFault's column is placed by its index among the title columns, shown 1-based.
        if (const auto fault = keyFault(m_row))
            return fail(FileError{line(),
                                  QStringLiteral("%1 列目（%2）")
                                          .arg(columns.indexOf(fault->column) + 1)
                                          .arg(fault->column),
                                  fault->reason});
        return true;
    }
    // The end of the file, or a read fault from the underlying reader turned into the file error.
    if (m_reader.fault())
        return fail(fileError(*m_reader.fault()));
    return false;
}

} // namespace vela::output
