/*
 * Turns a PrintEstimate into the pages of either a customer estimate or an execution budget, and
 * paints them one at a time. The constructor does all the layout. It picks the table columns for
 * the document kind, then fills m_pages with a cover page followed by the summary, breakdown and
 * detail parts. Each part is built as Blocks of rows (an optional heading, the sheet's lines,
 * closing totals) that paginate cuts into pages. paintPage later reads only m_pages, m_columns and
 * the header, sending page 0 to paintCover and every other page to paintTablePage. Block totals
 * are summed from the sheet lines, while the cover's figures and the estimate summary's tax and
 * grand total come from the cover header.
 */
#include "estimatedocument.h"

#include "pagecanvas.h"

#include "sheet/calculation.h"
#include "sheet/cover.h"
#include "sheet/coverfigures.h"
#include "sheet/figuretext.h"
#include "tools/numberformat.h"

#include <QColor>
#include <QPainter>

#include <algorithm>

namespace vela::output {

namespace {

// Table pages, in millimetres on A4 landscape.
constexpr double pageWidth = 297;
constexpr double columnHeaderTop = 25;
constexpr double columnHeaderHeight = 7;
// Rows begin where the column title band ends, at 25 + 7 = 32 mm from the top of the paper, and
// each row takes 6.2 mm.
constexpr double rowsTop = columnHeaderTop + columnHeaderHeight;
constexpr double rowHeight = 6.2;

// The darker grey goes behind the column titles and the 備考 label; the lighter shade marks
// headings, subtotal lines and the cover's amount box.
const QColor titleShade(0xE4, 0xE4, 0xE4);
const QColor subtotalShade(0xF2, 0xF2, 0xF2);
// Pen colour for the thin column and row rules of the tables.
const QColor ruleGrey(0x90, 0x90, 0x90);

// The cover page's 工事概要 (overview) and その他 (other notes) lines, in their order.
const int overviewMemos[] = {5, 6, 7, 8, 17, 18, 19, 20, 21, 22};
// These are numbers passed to CoverHeader::memo; the cover's 工期 and 支払条件 use memos 3 and 4, which
// are in neither list.
const int otherMemos[] = {9, 10, 11, 12, 13, 14, 15, 16, 23, 24, 25, 26};

// Two decimals with a ▲ pattern for negatives and a trailing %; a missing rate gives an empty
// cell.
QString rateText(std::optional<double> percent)
{
    return percent ? tools::formatNumber(*percent, u"0.00;▲0.00") + u'%' : QString();
}

// Writes year, month and day as plain unpadded numbers with 年月日; an invalid date leaves the 発行日
// line with its label only.
QString dateText(const QDate &date)
{
    return date.isValid() ? QStringLiteral("%1年%2月%3日")
                                    .arg(date.year())
                                    .arg(date.month())
                                    .arg(date.day())
                          : QString();
}

// The amount as printed in the cover's total box: a full-width yen sign before printedAmount's
// text and a hyphen after it.
QString yen(qint64 value)
{
    return QStringLiteral("￥") + printedAmount(value) + u'-';
}

// Caption of a work type's breakdown block. A missing or blank name gives 集計未記入, so breakdown
// headings are never empty, and paginate prints a heading only when it is not empty.
QString workTypeCaption(const sheet::Line &line)
{
    const QString name = line.name01.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("集計未記入") : name;
}

// Second half of a detail block's caption, with 内訳未記入 standing in for a missing or blank breakdown
// name.
QString breakdownCaption(const sheet::Line &line)
{
    const QString name = line.name01.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("内訳未記入") : name;
}

// Legal forms and trades that name a company beyond the words the cover page knows.
const QStringList &moreCompanyWords()
{
    // Built once on first call and then shared; the words are matched as plain substrings, so one
    // anywhere in the name counts.
    static const QStringList words = {QStringLiteral("㈱"),
                                      QStringLiteral("㈲"),
                                      QStringLiteral("(株)"),
                                      QStringLiteral("（株）"),
                                      QStringLiteral("（有）"),
                                      QStringLiteral("組合"),
                                      QStringLiteral("事務所"),
                                      QStringLiteral("設計")};
    return words;
}

} // namespace

// The name is trimmed first. An empty name stays empty rather than becoming a lone 様, and a name
// already ending in 様, 御中 or 殿 is returned unchanged. A name that sheet::namesCompany accepts, or
// that contains one of moreCompanyWords, gets " 御中", so ○○設計 becomes "○○設計 御中". Anything else gets
// " 様".
QString addressedCustomer(const QString &name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return n;
    for (const char *honorific : {"様", "御中", "殿"})
        if (n.endsWith(QString::fromUtf8(honorific)))
            return n;
    if (sheet::namesCompany(n))
        return n + QStringLiteral(" 御中");
    for (const QString &word : moreCompanyWords())
        if (n.contains(word))
            return n + QStringLiteral(" 御中");
    return n + QStringLiteral(" 様");
}

EstimateDocument::EstimateDocument(PrintEstimate estimate, Office office, DocumentKind kind)
    : m_estimate(std::move(estimate))
    , m_office(std::move(office))
    , m_kind(kind)
{
    // One table column: its title, its width in millimetres, and whether it holds figures, which
    // paintTablePage aligns to the right.
    struct Spec
    {
        const char *title;
        double width;
        bool figure;
    };
    // Both column sets add up to 273 mm (70+62+22+13+28+32+46 and 54+42+20+11+24+27+27+25+15+28),
    // so both kinds of table are equally wide. The cell order built by lineRow and the indices 5
    // to 8 used by figuresRow follow these lists.
    static const Spec estimateColumns[] = {{"名称", 70, false},
                                           {"摘要", 62, false},
                                           {"数量", 22, true},
                                           {"単位", 13, false},
                                           {"単価", 28, true},
                                           {"金額", 32, true},
                                           {"備考", 46, false}};
    static const Spec budgetColumns[] = {{"名称", 54, false},
                                         {"摘要", 42, false},
                                         {"実行数量", 20, true},
                                         {"単位", 11, false},
                                         {"原価", 24, true},
                                         {"実行予算", 27, true},
                                         {"見積金額", 27, true},
                                         {"粗利益", 25, true},
                                         {"利益率", 15, true},
                                         {"備考", 28, false}};
    // left runs in millimetres, while each stored column's left and width are converted to paper
    // units with mm, the units paintTablePage draws in.
    double left = leftEdge;
    const auto add = [&](const Spec &s) {
        m_columns.push_back({QString::fromUtf8(s.title), left * mm, s.width * mm, s.figure});
        left += s.width;
    };
    if (m_kind == DocumentKind::Estimate)
        std::for_each(std::begin(estimateColumns), std::end(estimateColumns), add);
    else
        std::for_each(std::begin(budgetColumns), std::end(budgetColumns), add);

    // The cover is pushed first, so it is page 0; paintPage and the page numbering in
    // paintTablePage depend on that.
    m_pages.push_back({Part::Cover, {}});
    // The summary lists the work types themselves and has no heading. Its 計 row from sheetBlock is
    // replaced below by the closing rows that carry discount, tax and grand total.
    Block summary = sheetBlock(QString(), m_estimate.summary);
    // These sums of the summary rows equal the totals sheetBlock put into the 計 row it made.
    qint64 estimateSum = 0;
    qint64 budgetSum = 0;
    for (const Row &row : summary.lines) {
        estimateSum += row.estimate;
        budgetSum += row.budget;
    }
    summary.closing = summaryClosing(estimateSum, budgetSum);
    paginate(Part::Summary, {summary});

    std::vector<Block> breakdowns;
    std::vector<Block> details;
    for (const PrintNode &workType : m_estimate.summary) {
        const QString caption = workTypeCaption(workType.line);
        Block breakdown = sheetBlock(caption, workType.lower);
        // A work type whose lines are all blank or absent is skipped whole, so none of its details
        // are printed either.
        if (breakdown.lines.empty())
            continue;
        breakdowns.push_back(std::move(breakdown));
        for (const PrintNode &line : workType.lower) {
            // The detail caption names both levels, as "work type ＞ breakdown".
            Block detail = sheetBlock(
                    caption + QStringLiteral(" ＞ ") + breakdownCaption(line.line), line.lower);
            if (!detail.lines.empty())
                details.push_back(std::move(detail));
        }
    }
    // All breakdown blocks come before all detail blocks, and each part starts on a fresh page; a
    // part with no blocks adds no page.
    paginate(Part::Breakdowns, breakdowns);
    paginate(Part::Details, details);
}

QString EstimateDocument::title() const
{
    return m_kind == DocumentKind::Estimate ? QStringLiteral("見積書")
                                            : QStringLiteral("実行予算書");
}

// Only ordinary lines carry an estimate (kin04) and a budget (kin03) into the row, so other lines
// add nothing to block totals; subtotal lines are flagged for shading. The cells follow the column
// list of the document kind. An estimate shows the quantity from mKazu and the unit price kin02; a
// budget shows the quantity from jKazu and the cost kin01. Both show amounts that
// sheet::calculatedFields works out from the line and the block's group sums.
EstimateDocument::Row EstimateDocument::lineRow(const sheet::Line &line,
                                                const sheet::GroupSums &groups) const
{
    const sheet::CalculatedFields calc = sheet::calculatedFields(line, groups);
    // As the sheets show a line's figures (▲ for minus); the cover's formatter of a bare
    // amount writes a minus sign.
    const auto figure = [](qint64 amount) {
        return sheet::amountText(std::optional<qint64>(amount));
    };
    Row row;
    row.subtotal = line.isSubtotal();
    if (line.isOrdinary()) {
        row.estimate = line.kin04.value_or(0);
        row.budget = line.kin03.value_or(0);
    }
    const QString name = line.name01.value_or(QString());
    const QString spec = line.name02.value_or(QString());
    const QString unit = line.tan.value_or(QString());
    const QString remark = line.name03.value_or(QString());
    if (m_kind == DocumentKind::Estimate) {
        row.cells = {name,
                     spec,
                     sheet::quantityText(line.mKazu),
                     unit,
                     sheet::amountText(line.kin02),
                     figure(calc.estimate),
                     remark};
    } else {
        row.cells = {name,
                     spec,
                     sheet::quantityText(line.jKazu),
                     unit,
                     sheet::amountText(line.kin01),
                     figure(calc.budget),
                     figure(calc.estimate),
                     figure(calc.profit),
                     rateText(calc.profitRate),
                     remark};
    }
    return row;
}

// All cells stay empty except the label in column 0 and the amounts. In an estimate the amount
// goes to 金額 (column 5). In a budget, columns 5 to 8 get the budget, the estimate, their
// difference and the rate sheet::profitRate gives, so an estimate of 1,000,000 and a budget of
// 800,000 show a profit of 200,000.
EstimateDocument::Row EstimateDocument::figuresRow(RowKind kind,
                                                   const QString &label,
                                                   qint64 estimate,
                                                   qint64 budget) const
{
    Row row;
    row.kind = kind;
    row.cells.assign(m_columns.size(), QString());
    row.cells[0] = label;
    if (m_kind == DocumentKind::Estimate) {
        row.cells[5] = printedAmount(estimate);
    } else {
        row.cells[5] = printedAmount(budget);
        row.cells[6] = printedAmount(estimate);
        row.cells[7] = printedAmount(estimate - budget);
        row.cells[8] = rateText(sheet::profitRate(estimate - budget, estimate));
    }
    return row;
}

// Only trailing blank lines are dropped; blank lines between others stay as empty rows.
EstimateDocument::Block EstimateDocument::sheetBlock(const QString &heading,
                                                     const std::vector<PrintNode> &nodes) const
{
    Block block;
    block.heading = heading;
    // The empty rows an editor leaves at the end of a sheet are not part of the document.
    size_t end = nodes.size();
    while (end > 0 && nodes[end - 1].line.isBlank())
        --end;
    // Group sums are collected over all kept lines first, keyed by each ordinary line's gMode.
    // They are therefore complete before lineRow calculates any line, even a line that comes
    // before other members of its group.
    sheet::GroupSums groups;
    for (size_t i = 0; i < end; ++i) {
        const sheet::Line &line = nodes[i].line;
        if (line.isOrdinary() && line.gMode) {
            sheet::GroupSum &sum = groups[*line.gMode];
            sum.estimate += line.kin04.value_or(0);
            sum.budget += line.kin03.value_or(0);
        }
    }
    qint64 estimate = 0;
    qint64 budget = 0;
    for (size_t i = 0; i < end; ++i) {
        block.lines.push_back(lineRow(nodes[i].line, groups));
        estimate += block.lines.back().estimate;
        budget += block.lines.back().budget;
    }
    // The block's 計 adds up the rows' estimate and budget, which lineRow fills only from ordinary
    // lines.
    block.closing.push_back(figuresRow(RowKind::Total, QStringLiteral("計"), estimate, budget));
    return block;
}

// A budget without a discount gets a single 合計. Otherwise the rows start with a 小計. A discount
// then adds a 値引 row and a 値引後計 of estimate minus discount with the budget unchanged; in a budget
// that 値引後計 is the grand total. For example, estimate 1,000,000, discount 50,000 and budget
// 800,000 end on 950,000 with a profit of 150,000. An estimate then adds its tax row and a 合計
// taken from h.total rather than summed from the rows.
std::vector<EstimateDocument::Row> EstimateDocument::summaryClosing(qint64 estimate,
                                                                    qint64 budget) const
{
    const sheet::CoverHeader &h = m_estimate.header;
    std::vector<Row> rows;
    const bool discounted = h.discount != 0;
    if (m_kind == DocumentKind::Budget && !discounted) {
        rows.push_back(figuresRow(RowKind::GrandTotal, QStringLiteral("合計"), estimate, budget));
        return rows;
    }
    rows.push_back(figuresRow(RowKind::Total, QStringLiteral("小計"), estimate, budget));
    if (discounted) {
        // The discount goes in as a negative estimate with a zero budget. In a budget, figuresRow
        // would therefore also print a 0 budget and a negative profit and rate, so those cells are
        // cleared.
        Row discount = figuresRow(RowKind::Total, QStringLiteral("値引"), -h.discount, 0);
        if (m_kind == DocumentKind::Budget) {
            discount.cells[5].clear(); // no budget, profit or rate of its own
            discount.cells[7].clear();
            discount.cells[8].clear();
        }
        rows.push_back(discount);
        rows.push_back(
                figuresRow(m_kind == DocumentKind::Budget ? RowKind::GrandTotal : RowKind::Total,
                           QStringLiteral("値引後計（工事価格）"),
                           estimate - h.discount,
                           budget));
    }
    if (m_kind == DocumentKind::Budget)
        return rows;
    Row tax;
    // With tax included in unit prices, the 金額 cell is cleared and the note goes into column 6,
    // which is 備考 among an estimate's columns.
    if (h.rounding == sheet::TaxRounding::IncludedInPrices) {
        tax = figuresRow(RowKind::Total, QStringLiteral("消費税"), 0, 0);
        tax.cells[5].clear();
        tax.cells[6] = QStringLiteral("単価に含む");
    } else {
        // Otherwise the label carries the rate as sheet::rateText writes it, and the amount is the
        // header's tax.
        tax = figuresRow(RowKind::Total,
                         QStringLiteral("消費税（%1%）").arg(sheet::rateText(h.rate)),
                         h.tax,
                         0);
    }
    rows.push_back(tax);
    rows.push_back(figuresRow(RowKind::GrandTotal, QStringLiteral("合計"), h.total, 0));
    return rows;
}

// Title at the top of a table page for each part; the cover has none and gets an empty string.
QString EstimateDocument::partTitle(Part part) const
{
    const bool budget = m_kind == DocumentKind::Budget;
    switch (part) {
    case Part::Cover:
        break;
    case Part::Summary:
        return budget ? QStringLiteral("実行予算書（集計表）") : QStringLiteral("工事費内訳書");
    case Part::Breakdowns:
        return budget ? QStringLiteral("実行予算書（内訳書）") : QStringLiteral("内訳書");
    case Part::Details:
        return budget ? QStringLiteral("実行予算書（明細書）") : QStringLiteral("内訳明細書");
    }
    return {};
}

// Each call starts a new page, so parts never share a page. Blocks of one part follow each other
// on a page until it holds rowsPerPage rows. freeRows always counts the last page, which is the
// one being filled.
void EstimateDocument::paginate(Part part, const std::vector<Block> &blocks)
{
    if (blocks.empty())
        return;
    m_pages.push_back({part, {}});
    const auto freeRows = [this] {
        return rowsPerPage - int(m_pages.back().rows.size());
    };
    const auto heading = [this](const QString &caption) {
        Row row;
        row.kind = RowKind::Heading;
        row.cells.assign(m_columns.size(), QString());
        row.cells[0] = caption;
        return row;
    };
    for (const Block &block : blocks) {
        const bool headed = !block.heading.isEmpty();
        // A heading starts a page's last row only with its first line after it.
        if (headed && freeRows() < 2)
            m_pages.push_back({part, {}});
        if (headed)
            m_pages.back().rows.push_back(heading(block.heading));
        // Lines and closing rows flow alike, so a block's 計 can land alone on the next page under
        // a continuation heading.
        for (const std::vector<Row> *rows : {&block.lines, &block.closing}) {
            for (const Row &row : *rows) {
                // When a page is full, a new one is started, and a headed block repeats its
                // heading with （続き）. That heading takes one of the new page's rows. Blocks without
                // a heading, such as the summary, simply continue.
                if (freeRows() == 0) {
                    m_pages.push_back({part, {}});
                    if (headed)
                        m_pages.back().rows.push_back(
                                heading(block.heading + QStringLiteral("（続き）")));
                }
                m_pages.back().rows.push_back(row);
            }
        }
    }
}

// An index outside the pages draws nothing. Each call makes a fresh PageCanvas around the given
// painter, the text layer and the shared m_measures.
void EstimateDocument::paintPage(QPainter &painter, int page, TextLayer *layer) const
{
    if (page < 0 || page >= pageCount())
        return;
    PageCanvas canvas(painter, layer, m_measures);
    if (m_pages[size_t(page)].part == Part::Cover)
        paintCover(canvas);
    else
        paintTablePage(canvas, m_pages[size_t(page)], page);
}

// Draws a table page in this order: a header with job, addressee, part title, estimate number and
// page number; the shaded column titles; one 6.2 mm band per stored row; a frame round titles and
// rows; and the office name at the foot.
void EstimateDocument::paintTablePage(PageCanvas &canvas, const Page &page, int index) const
{
    const sheet::CoverHeader &h = m_estimate.header;
    const double width = rightEdge - leftEdge;
    // The page header: job, customer, document, number and page.
    canvas.text(paperRect(leftEdge, 8, 120, 7),
                QStringLiteral("工事名称　") + h.names[1],
                gothic(11),
                Qt::AlignLeft | Qt::AlignVCenter);
    canvas.text(paperRect(leftEdge, 15, 120, 6),
                QStringLiteral("得意先　") + addressedCustomer(h.names[0]),
                gothic(9),
                Qt::AlignLeft | Qt::AlignVCenter);
    canvas.text(paperRect(130, 8, 80, 9),
                partTitle(page.part),
                mincho(16, true),
                Qt::AlignHCenter | Qt::AlignVCenter);
    // A missing estimate number prints as 0. In the page number, index counts from the cover, so
    // with five pages in all the table pages read 1 / 4 to 4 / 4.
    canvas.text(paperRect(210, 8, rightEdge - 210, 7),
                QStringLiteral("見積番号　%1").arg(h.estimateNo.value_or(0)),
                gothic(9),
                Qt::AlignRight | Qt::AlignVCenter);
    // The cover page has no number.
    canvas.text(paperRect(210, 15, rightEdge - 210, 6),
                QStringLiteral("%1 / %2 頁").arg(index).arg(pageCount() - 1),
                gothic(9),
                Qt::AlignRight | Qt::AlignVCenter);
    // Rule under the page header at 22.5 mm, 2.5 mm above the column titles.
    canvas.line(leftEdge * mm, 22.5 * mm, rightEdge * mm, 22.5 * mm, 0.4);

    // Column titles.
    const QRectF header = paperRect(leftEdge, columnHeaderTop, width, columnHeaderHeight);
    canvas.fill(header, titleShade);
    for (const TableColumn &c : m_columns)
        canvas.text(QRectF(c.left, header.top(), c.width, header.height()),
                    c.title,
                    gothic(8.5, true),
                    Qt::AlignCenter);
    // Draws vertical rules at every column's left edge except the first; the outer edges come from
    // the frame drawn after the rows. The lambda sets the painter's pen directly rather than going
    // through the canvas.
    const auto columnRules = [&](const QRectF &band) {
        canvas.painter().setPen(QPen(ruleGrey, 0.1 * mm));
        for (size_t c = 1; c < m_columns.size(); ++c)
            canvas.painter().drawLine(QPointF(m_columns[c].left, band.top()),
                                      QPointF(m_columns[c].left, band.bottom()));
    };
    columnRules(header);
    canvas.line(header.left(), header.bottom(), header.right(), header.bottom(), 0.3);

    // Bottom of the last row, used for the frame. With 10 rows it is 32 + 10 × 6.2 = 94 mm, so the
    // frame runs from 25 to 94 mm.
    const double bottom = rowsTop + rowHeight * double(page.rows.size());
    for (size_t i = 0; i < page.rows.size(); ++i) {
        const Row &row = page.rows[i];
        const double top = rowsTop + rowHeight * double(i);
        const QRectF band = paperRect(leftEdge, top, width, rowHeight);
        // Headings are shaded and written across the whole band, with no column rules. Other rows
        // get rules, and subtotal lines are shaded. Total and GrandTotal rows also get a heavier
        // rule above and bold type, the grand total one point larger.
        switch (row.kind) {
        case RowKind::Heading:
            canvas.fill(band, subtotalShade);
            canvas.text(band.adjusted(2 * mm, 0, -2 * mm, 0),
                        row.cells[0],
                        gothic(9.5, true),
                        Qt::AlignLeft | Qt::AlignVCenter);
            break;
        case RowKind::Line:
        case RowKind::Total:
        case RowKind::GrandTotal: {
            if (row.subtotal)
                canvas.fill(band, subtotalShade);
            columnRules(band);
            const bool bold = row.kind == RowKind::Total || row.kind == RowKind::GrandTotal;
            if (bold)
                canvas.line(band.left(), band.top(), band.right(), band.top(), 0.35);
            const QFont font = gothic(row.kind == RowKind::GrandTotal ? 10 : 9, bold);
            // The loop is bounded by both sizes, so a row with fewer cells than columns leaves the
            // rest blank. In totals rows the label in column 0 is centred; figure columns are
            // right-aligned and the others left-aligned.
            for (size_t c = 0; c < m_columns.size() && c < row.cells.size(); ++c) {
                const TableColumn &column = m_columns[c];
                const bool label = row.kind != RowKind::Line && c == 0;
                canvas.fittedText(QRectF(column.left, band.top(), column.width, band.height()),
                                  row.cells[c],
                                  font,
                                  label           ? Qt::AlignCenter
                                  : column.figure ? Qt::AlignRight | Qt::AlignVCenter
                                                  : Qt::AlignLeft | Qt::AlignVCenter);
            }
            break;
        }
        }
        // Every row, heading or not, ends with a thin rule along its bottom.
        canvas.painter().setPen(QPen(ruleGrey, 0.1 * mm));
        canvas.painter().drawLine(QPointF(band.left(), band.bottom()),
                                  QPointF(band.right(), band.bottom()));
    }
    canvas.frame(paperRect(leftEdge, columnHeaderTop, width, bottom - columnHeaderTop), 0.3);

    // Footer at 201 mm with company and branch joined by a full-width space; trimming drops that
    // separator when either part is empty.
    canvas.text(paperRect(leftEdge, 201, 150, 5),
                QStringList{m_office.company, m_office.branch}.join(u'　').trimmed(),
                gothic(8),
                Qt::AlignLeft | Qt::AlignVCenter);
}

// Writes the office block on the cover from the top down, then the seal boxes and seals. lineOf
// skips empty text without advancing y, so missing office fields leave no gaps.
void EstimateDocument::paintOffice(PageCanvas &canvas, double left, double top, double right) const
{
    const sheet::CoverHeader &h = m_estimate.header;
    const double width = right - left;
    double y = top;
    const auto lineOf = [&](const QString &text, const QFont &font, double height) {
        if (text.isEmpty())
            return;
        canvas.text(
                paperRect(left, y, width, height), text, font, Qt::AlignLeft | Qt::AlignVCenter);
        y += height;
    };
    const QFont companyFont = mincho(15, true);
    lineOf(m_office.company, companyFont, 8);
    lineOf(m_office.branch, gothic(11), 6.5);
    // The 〒 and postcode precede the first address line only when a postcode is set.
    lineOf((m_office.zip.isEmpty() ? QString() : QStringLiteral("〒") + m_office.zip + u' ')
                   + m_office.address1,
           gothic(9),
           5);
    lineOf(m_office.address2, gothic(9), 5);
    QStringList phone;
    if (!m_office.tel.isEmpty())
        phone.append(QStringLiteral("TEL ") + m_office.tel);
    if (!m_office.fax.isEmpty())
        phone.append(QStringLiteral("FAX ") + m_office.fax);
    lineOf(phone.join(QStringLiteral("　")), gothic(9), 5);
    if (!m_office.registrationNumber.isEmpty())
        lineOf(QStringLiteral("登録番号 ") + m_office.registrationNumber, gothic(9), 5);
    // A 2 mm gap separates the office details from the staff names held in header names 6 and 7.
    y += 2;
    if (!h.names[6].isEmpty())
        lineOf(QStringLiteral("営業担当　") + h.names[6], gothic(9.5), 5.5);
    if (!h.names[7].isEmpty())
        lineOf(QStringLiteral("見積担当　") + h.names[7], gothic(9.5), 5.5);

    // Boxes for the seals of approval.
    const double box = 17;
    // The boxes sit 4 mm below the last line but never higher than 52 mm below top; with the
    // cover's top of 37 mm, that is 89 mm at least.
    const double boxesTop = std::max(y + 4, top + 52);
    const QStringList captions
            = {QStringLiteral("承認"), QStringLiteral("確認"), QStringLiteral("担当")};
    // Three boxes of 17 × 21 mm end at right. Their left edges are right − 51, − 34 and − 17 for
    // 承認, 確認 and 担当, and each has a 4 mm caption band at its top.
    for (int i = 0; i < 3; ++i) {
        const double x = right - box * double(3 - i);
        canvas.frame(paperRect(x, boxesTop, box, box + 4), 0.2);
        canvas.line(x * mm, (boxesTop + 4) * mm, (x + box) * mm, (boxesTop + 4) * mm, 0.2);
        canvas.text(paperRect(x, boxesTop, box, 4), captions[i], gothic(7), Qt::AlignCenter);
    }
    // Seals as stamped by hand: the person in charge's in the middle of the 担当 box, the
    // company's over the end of its name.
    const auto stamp = [&](const Seal &seal, double centreX, double centreY) {
        // A seal is drawn at its own size in millimetres, centred on the given point.
        const QSizeF size = seal.millimetres;
        canvas.image(paperRect(centreX - size.width() / 2,
                               centreY - size.height() / 2,
                               size.width(),
                               size.height()),
                     seal.image);
    };
    // The staff seal is centred at right − 8.5 mm and boxesTop + 12.5 mm, the middle of the 担当 box
    // below its caption.
    if (!m_office.staffSeal.isNull())
        stamp(m_office.staffSeal, right - box / 2, boxesTop + 4 + box / 2);
    // The company seal's centre sits 3 mm before the end of the company name, measured in
    // companyFont with the width capped at the column width. It is pulled left so the seal ends no
    // further right than right, and with no name it sits flush at the right. Its vertical centre,
    // top + 4, is the middle of the 8 mm company line.
    if (!m_office.companySeal.isNull()) {
        const double half = m_office.companySeal.millimetres.width() / 2;
        const double nameEnd
                = left + std::min(width, m_measures.width(companyFont, m_office.company) / mm);
        const double centreX
                = m_office.company.isEmpty() ? right - half : std::min(nameEnd - 3, right - half);
        stamp(m_office.companySeal, centreX, top + 4);
    }
}

// The left column holds header names 4 and 5, then 【工事概要】 and the overview memos. The right column
// holds 【その他】 and the other memos. Each title appears only when something follows it. Blank
// entries are left out, but the entries kept are printed untrimmed.
void EstimateDocument::paintRemarks(PageCanvas &canvas, double top, double bottom) const
{
    const sheet::CoverHeader &h = m_estimate.header;
    QStringList left;
    for (const QString &remark : {h.names[4], h.names[5]})
        if (!remark.trimmed().isEmpty())
            left.append(remark);
    QStringList overview;
    for (int n : overviewMemos)
        if (!h.memo(n).trimmed().isEmpty())
            overview.append(h.memo(n));
    if (!overview.isEmpty()) {
        left.append(QStringLiteral("【工事概要】"));
        left.append(overview);
    }
    QStringList right;
    for (int n : otherMemos)
        if (!h.memo(n).trimmed().isEmpty())
            right.append(h.memo(n));
    if (!right.isEmpty())
        right.prepend(QStringLiteral("【その他】"));

    const double width = rightEdge - 15;
    canvas.frame(paperRect(15, top, width, bottom - top), 0.3);
    // The 14 mm label cell is shaded with a 0.15 mm inset at top, bottom and left, keeping the
    // shade off the frame's line.
    canvas.fill(paperRect(15, top, 14, bottom - top).adjusted(0.15 * mm, 0.15 * mm, 0, -0.15 * mm),
                titleShade);
    canvas.line(29 * mm, top * mm, 29 * mm, bottom * mm, 0.2);
    canvas.text(paperRect(15, top, 14, bottom - top),
                QStringLiteral("備考"),
                gothic(10, true),
                Qt::AlignCenter);
    // The box and its label are drawn even when there are no remarks.
    const int lines = int(std::max(left.size(), right.size()));
    if (lines == 0)
        return;
    // Lines share the box height less 1.5 mm margins above and below, at most 4.6 mm each, and the
    // type shrinks with them from 9 pt. For a box from 153 to 200 mm with 12 lines, each line gets
    // 44 / 12 ≈ 3.67 mm at about 7.2 pt. With 8 lines, 5.5 mm is capped to 4.6 mm at 9 pt.
    const double inner = bottom - top - 3;
    const double lineHeight = std::min(4.6, inner / lines);
    const double points = std::min(9.0, lineHeight / 4.6 * 9.0);
    // The two columns split the space to the right of the label cell, starting 2 mm past its rule
    // at 29 mm, with a 4 mm gap between them.
    const double columnWidth = (rightEdge - 31) / 2 - 2;
    const auto column = [&](const QStringList &texts, double x) {
        for (int i = 0; i < texts.size(); ++i)
            canvas.fittedText(paperRect(x, top + 1.5 + lineHeight * i, columnWidth, lineHeight),
                              texts[i],
                              gothic(points));
    };
    column(left, 31);
    column(right, 31 + columnWidth + 4);
}

// An estimate addresses the customer in large type with a fixed sentence, then shows the
// tax-included total in a shaded box followed by its breakdown. A budget puts the job name first
// and lists contract price, budget, gross profit and rate. The figures come from the header, not
// from the sheet rows. Facts about the job follow, then the office block on the right, and last
// the remarks box, whose top depends on how far the left column reached.
void EstimateDocument::paintCover(PageCanvas &canvas) const
{
    const sheet::CoverHeader &h = m_estimate.header;
    const bool budget = m_kind == DocumentKind::Budget;
    canvas.text(paperRect(0, 11, pageWidth, 15),
                budget ? QStringLiteral("実行予算書") : QStringLiteral("御見積書"),
                mincho(30, true),
                Qt::AlignCenter);
    // Two rules, heavy over light, under the centred title.
    canvas.line(113 * mm, 27.5 * mm, 184 * mm, 27.5 * mm, 0.45);
    canvas.line(113 * mm, 28.5 * mm, 184 * mm, 28.5 * mm, 0.2);
    canvas.text(paperRect(205, 11, rightEdge - 205, 6),
                QStringLiteral("見積番号　%1").arg(h.estimateNo.value_or(0)),
                gothic(10),
                Qt::AlignRight | Qt::AlignVCenter);
    canvas.text(paperRect(205, 17.5, rightEdge - 205, 6),
                QStringLiteral("発行日　") + dateText(h.issueDate),
                gothic(10),
                Qt::AlignRight | Qt::AlignVCenter);

    const double left = 15;
    const double right = 150;
    const double width = right - left;
    // Who it is for.
    if (budget) {
        canvas.text(paperRect(left, 37, width, 12),
                    h.names[1],
                    mincho(18, true),
                    Qt::AlignLeft | Qt::AlignBottom);
        canvas.line(left * mm, 50 * mm, right * mm, 50 * mm, 0.4);
        canvas.text(paperRect(left, 52, width, 6),
                    QStringLiteral("得意先　") + addressedCustomer(h.names[0]),
                    gothic(10.5),
                    Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        canvas.text(paperRect(left, 37, width, 12),
                    addressedCustomer(h.names[0]),
                    mincho(18, true),
                    Qt::AlignLeft | Qt::AlignBottom);
        canvas.line(left * mm, 50 * mm, right * mm, 50 * mm, 0.4);
        canvas.text(paperRect(left, 52, width, 6),
                    QStringLiteral("下記の通り御見積申し上げます。"),
                    gothic(10.5),
                    Qt::AlignLeft | Qt::AlignVCenter);
    }

    // The figures.
    const qint64 revised = h.estimate - h.discount;
    // revised is the price after discount, used for the contract price, the profit and the rate.
    // Each figure row is 7 mm high with a rule under it, starting at 61 mm.
    double y = 61;
    const auto figure = [&](const QString &label, const QString &value, bool strong) {
        canvas.text(paperRect(left + 4, y, 60, 7),
                    label,
                    gothic(10.5, strong),
                    Qt::AlignLeft | Qt::AlignVCenter);
        canvas.text(paperRect(left + 64, y, width - 68, 7),
                    value,
                    gothic(11, strong),
                    Qt::AlignRight | Qt::AlignVCenter);
        canvas.line(left * mm, (y + 7) * mm, right * mm, (y + 7) * mm, 0.15);
        y += 7;
    };
    // In both kinds, the 見積金額 and 値引 rows appear only when there is a discount.
    if (budget) {
        if (h.discount != 0) {
            figure(QStringLiteral("見積金額"), printedAmount(h.estimate), false);
            figure(QStringLiteral("値引"), printedAmount(-h.discount), false);
        }
        figure(QStringLiteral("契約金額（税抜）"), printedAmount(revised), false);
        figure(QStringLiteral("実行予算"), printedAmount(h.budget), false);
        figure(QStringLiteral("粗利益"), printedAmount(revised - h.budget), true);
        figure(QStringLiteral("利益率"),
               rateText(sheet::profitRate(revised - h.budget, revised)),
               true);
    } else {
        // The 17 mm amount box is followed by a 4 mm gap. Without a discount, the three figure
        // rows then end at 82 + 21 = 103 mm; with one, the five rows end at 117 mm.
        const QRectF box = paperRect(left, y, width, 17);
        canvas.fill(box, subtotalShade);
        canvas.frame(box, 0.45);
        canvas.text(paperRect(left + 4, y + 2, 50, 8),
                    QStringLiteral("御見積金額"),
                    mincho(14, true),
                    Qt::AlignLeft | Qt::AlignVCenter);
        canvas.text(paperRect(left + 4, y + 10, 50, 5),
                    QStringLiteral("（消費税込）"),
                    gothic(8.5),
                    Qt::AlignLeft | Qt::AlignVCenter);
        canvas.text(paperRect(left + 50, y, width - 54, 17),
                    yen(h.total),
                    gothic(24, true),
                    Qt::AlignRight | Qt::AlignVCenter);
        y += 21;
        if (h.discount != 0) {
            figure(QStringLiteral("見積金額"), printedAmount(h.estimate), false);
            figure(QStringLiteral("値引"), printedAmount(-h.discount), false);
        }
        figure(QStringLiteral("工事価格"), printedAmount(revised), false);
        if (h.rounding == sheet::TaxRounding::IncludedInPrices)
            figure(QStringLiteral("消費税"), QStringLiteral("単価に含む"), false);
        else
            figure(QStringLiteral("消費税額（税率 %1%）").arg(sheet::rateText(h.rate)),
                   printedAmount(h.tax),
                   false);
        figure(QStringLiteral("合計金額"), printedAmount(h.total), true);
    }

    // The job.
    y += 4;
    // A budget leaves out 工事名称, since its job name already heads the cover.
    std::vector<std::pair<QString, QString>> facts;
    if (!budget)
        facts.emplace_back(QStringLiteral("工事名称"), h.names[1]);
    facts.emplace_back(QStringLiteral("工事場所"), h.names[2]);
    facts.emplace_back(QStringLiteral("工期"), h.memo(3));
    facts.emplace_back(QStringLiteral("支払条件"), h.memo(4));
    facts.emplace_back(QStringLiteral("有効期限"), h.names[3]);
    // Each fact takes 7.5 mm; an estimate without a discount starts its five facts at 107 mm and
    // ends them at 144.5 mm.
    for (const auto &[label, value] : facts) {
        canvas.text(paperRect(left, y, 24, 7), label, gothic(10), Qt::AlignLeft | Qt::AlignVCenter);
        canvas.fittedText(paperRect(left + 25, y, width - 25, 7), value, gothic(10.5));
        canvas.line(left * mm, (y + 7) * mm, right * mm, (y + 7) * mm, 0.15);
        y += 7.5;
    }

    // The office block runs from 175 mm to the right edge, level with the addressee at 37 mm.
    paintOffice(canvas, 175, 37, rightEdge);
    // Remarks start 3 mm below the facts but never above 153 mm, and end at 200 mm. Facts ending
    // at 144.5 mm give a top of 153 mm, while an estimate with a discount, whose facts end at
    // 158.5 mm, gives 161.5 mm.
    paintRemarks(canvas, std::max(y + 3, 153.0), 200);
}

} // namespace vela::output
