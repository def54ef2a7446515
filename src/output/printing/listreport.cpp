/*
 * Paints the estimate list print on A4 landscape pages. Each page gets the title, the print date
 * and "page / pages" at the top right, a tinted header row of the ten columns, then up to 30
 * estimate rows from `m_rows` in order. The last page adds a bold total line and every page ends
 * in a frame around the table. `listTitle` builds the title from the search's from- and to-dates.
 */
#include "listreport.h"

#include "pagecanvas.h"

#include "tools/numberformat.h"

#include <QColor>
#include <QPainter>

#include <algorithm>

namespace vela::output {

namespace {

// Positions in millimetres, as `paperRect` takes them; raw `canvas.line` calls multiply by `mm`
// themselves.
constexpr double headerTop = 25;
constexpr double headerHeight = 7;
constexpr double rowsTop = headerTop + headerHeight;
constexpr double rowHeight = 5.5;
constexpr int rowsPerPage = 30;

struct Column
{
    const char *title;
    double width;
    bool figure;
};

// The widths add up to 273 mm, laid side by side from `leftEdge`; `figure` columns are
// right-aligned.
const Column columns[] = {{"見積番号", 16, true},
                          {"見積日付", 20, false},
                          {"発行日", 20, false},
                          {"得意先名", 44, false},
                          {"工事名称", 56, false},
                          {"税込見積金額", 27, true},
                          {"見積金額", 26, true},
                          {"実行予算", 26, true},
                          {"粗利益", 24, true},
                          {"区分", 14, false}};

QString date(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

// Any non-positive part drops that end of the range: a search with month 0 leaves the title
// without its from-date or to-date.
QString dateFrom(int year, int month, int day, const char *after)
{
    if (year <= 0 || month <= 0 || day <= 0)
        return {};
    return QStringLiteral("%1年%2月%3日").arg(year).arg(month).arg(day) + QString::fromUtf8(after);
}

} // namespace

QString listTitle(const reg::EstimateSearch &s)
{
    return QStringLiteral("見積一覧表") + dateFrom(s.fromYear, s.fromMonth, s.fromDay, "～")
           + dateFrom(s.toYear, s.toMonth, s.toDay, "迄");
}

EstimateListReport::EstimateListReport(QString title,
                                       std::vector<reg::EstimateListRow> rows,
                                       QDate printedOn)
    : m_title(std::move(title))
    , m_rows(std::move(rows))
    , m_printedOn(printedOn)
{}

// Adding one row's worth before dividing leaves room for the total line. With 29 rows: 59 / 30 = 1
// page, the total being its 30th row. With 30 rows: 60 / 30 = 2, the total alone on page 2. No
// rows still give one page.
int EstimateListReport::pageCount() const
{
    // The estimates and the total line.
    return std::max(1, int((m_rows.size() + rowsPerPage) / rowsPerPage));
}

void EstimateListReport::paintPage(QPainter &painter, int page, TextLayer *layer) const
{
    PageCanvas canvas(painter, layer, m_measures);
    const double width = rightEdge - leftEdge;
    canvas.text(paperRect(leftEdge, 8, width, 10), m_title, mincho(16, true), Qt::AlignCenter);
    canvas.text(paperRect(200, 8, rightEdge - 200, 6),
                QStringLiteral("印刷日　%1年%2月%3日")
                        .arg(m_printedOn.year())
                        .arg(m_printedOn.month())
                        .arg(m_printedOn.day()),
                gothic(9),
                Qt::AlignRight | Qt::AlignVCenter);
    canvas.text(paperRect(200, 15, rightEdge - 200, 6),
                QStringLiteral("%1 / %2 頁").arg(page + 1).arg(pageCount()),
                gothic(9),
                Qt::AlignRight | Qt::AlignVCenter);

    // Each column's left edge, the running sum of the widths before it.
    std::vector<double> lefts;
    double x = leftEdge;
    for (const Column &c : columns) {
        lefts.push_back(x);
        x += c.width;
    }
    canvas.fill(paperRect(leftEdge, headerTop, width, headerHeight), QColor(0xE4, 0xE4, 0xE4));
    for (size_t c = 0; c < std::size(columns); ++c)
        canvas.text(paperRect(lefts[c], headerTop, columns[c].width, headerHeight),
                    QString::fromUtf8(columns[c].title),
                    gothic(8.5, true),
                    Qt::AlignCenter);

    // On a last page holding only the total, `first` equals the row count and no estimate rows are
    // drawn.
    const size_t first = size_t(page) * rowsPerPage;
    const size_t end = std::min(m_rows.size(), first + rowsPerPage);
    double y = rowsTop;
    // `texts.value` gives an empty string past the list's end, so a short list leaves the
    // remaining cells blank. Each row is underlined and moves `y` down by one row height.
    const auto cells = [&](const QStringList &texts, bool bold) {
        for (size_t c = 0; c < std::size(columns); ++c)
            canvas.fittedText(paperRect(lefts[c], y, columns[c].width, rowHeight),
                              texts.value(qsizetype(c)),
                              gothic(8.5, bold),
                              columns[c].figure ? Qt::AlignRight | Qt::AlignVCenter
                                                : Qt::AlignLeft | Qt::AlignVCenter);
        canvas.line(leftEdge * mm, (y + rowHeight) * mm, rightEdge * mm, (y + rowHeight) * mm, 0.1);
        y += rowHeight;
    };
    for (size_t i = first; i < end; ++i) {
        const reg::EstimateListRow &r = m_rows[i];
        cells({QString::number(r.number),
               date(r.estimateDate),
               date(r.issueDate),
               r.customer,
               r.jobName,
               printedAmount(r.totalWithTax),
               printedAmount(r.estimate),
               printedAmount(r.budget),
               printedAmount(r.profit),
               r.status},
              false);
    }
    // The totals run over all rows, not just this page's.
    if (page == pageCount() - 1) {
        qint64 total = 0, estimate = 0, budget = 0, profit = 0;
        for (const reg::EstimateListRow &r : m_rows) {
            total += r.totalWithTax;
            estimate += r.estimate;
            budget += r.budget;
            profit += r.profit;
        }
        // A heavier rule separates the total from the last estimate row.
        canvas.line(leftEdge * mm, y * mm, rightEdge * mm, y * mm, 0.35);
        cells({QStringLiteral("合計"),
               QStringLiteral("%1 件").arg(m_rows.size()),
               QString(),
               QString(),
               QString(),
               printedAmount(total),
               printedAmount(estimate),
               printedAmount(budget),
               printedAmount(profit),
               QString()},
              true);
    }
    // The frame's height follows `y`, so it closes just below the last row drawn on this page.
    canvas.frame(paperRect(leftEdge, headerTop, width, y - headerTop), 0.3);
}

} // namespace vela::output
