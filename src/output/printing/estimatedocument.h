#pragma once

#include "pagecanvas.h"
#include "printdata.h"

#include "sheet/calculation.h"

#include <QString>

#include <vector>

class QPainter;

namespace vela::output {

// 見積書 (the estimate the customer receives) or 実行予算書 (the execution budget, for the
// office).
enum class DocumentKind { Estimate, Budget };

// A column of the documents' tables, on the paper in hundredths of a millimetre.
struct TableColumn
{
    QString title;
    double left = 0;
    double width = 0;
    bool figure = false; // right-aligned
};

// An estimate laid out on A4 landscape pages as offices send it: the cover page, then the
// summary sheet (集計表) as 工事費内訳書 with its subtotal, discount, tax and total, then the
// breakdown sheets (内訳書) of all work types one after the other, then the detail sheets
// (明細書) of all breakdown lines one after the other as 内訳明細書. Each of the three parts
// starts on a page of its own; within a part a sheet follows the one before it on the same
// page, under its heading and closed by its 計, so that a page ends only when it is full. A
// heading never ends a page, and a sheet that goes on over a page break repeats its heading
// with "（続き）". Lines print as the sheets show them; trailing blank rows of a sheet are left
// out, and a sheet of blank rows only is not printed.
class EstimateDocument
{
public:
    // Table rows on a page.
    static constexpr int rowsPerPage = 26;

    EstimateDocument(PrintEstimate estimate, Office office, DocumentKind kind);

    DocumentKind kind() const { return m_kind; }
    const PrintEstimate &estimate() const { return m_estimate; }
    // "見積書" or "実行予算書"
    QString title() const;
    int pageCount() const { return int(m_pages.size()); }
    const std::vector<TableColumn> &columns() const { return m_columns; }

    // Paints page `page` (from 0) on a device set up with landscapeA4(), noting its glyphs in
    // `layer` when given.
    void paintPage(QPainter &painter, int page, TextLayer *layer = nullptr) const;

    enum class Part { Cover, Summary, Breakdowns, Details };
    // The part a page belongs to, and the title its header shows (none on the cover).
    Part pagePart(int page) const { return m_pages.at(size_t(page)).part; }
    QString partTitle(Part part) const;

    enum class RowKind { Line, Heading, Total, GrandTotal };
    struct Row
    {
        RowKind kind = RowKind::Line;
        std::vector<QString> cells; // one per column; a heading's caption in the first
        qint64 estimate = 0;        // what the row adds to its sheet's total
        qint64 budget = 0;
        bool subtotal = false;
    };
    // The table rows of a page; none on the cover page.
    const std::vector<Row> &pageRows(int page) const { return m_pages.at(size_t(page)).rows; }

private:
    // One sheet: its heading (none for the summary sheet), its lines and its closing rows.
    struct Block
    {
        QString heading;
        std::vector<Row> lines;
        std::vector<Row> closing;
    };
    struct Page
    {
        Part part = Part::Cover;
        std::vector<Row> rows;
    };

    Block sheetBlock(const QString &heading, const std::vector<PrintNode> &nodes) const;
    std::vector<Row> summaryClosing(qint64 estimate, qint64 budget) const;
    Row lineRow(const sheet::Line &line, const sheet::GroupSums &groups) const;
    Row figuresRow(RowKind kind, const QString &label, qint64 estimate, qint64 budget) const;
    void paginate(Part part, const std::vector<Block> &blocks);

    void paintCover(PageCanvas &canvas) const;
    void paintTablePage(PageCanvas &canvas, const Page &page, int index) const;
    void paintRemarks(PageCanvas &canvas, double top, double bottom) const;
    void paintOffice(PageCanvas &canvas, double left, double top, double right) const;

    PrintEstimate m_estimate;
    Office m_office;
    DocumentKind m_kind;
    std::vector<TableColumn> m_columns;
    std::vector<Page> m_pages;
    mutable TextMeasures m_measures;
};

// The customer as a document addresses them: the name as stored when it ends in 様, 御中 or
// 殿, else with 御中 for a company and 様 for a private client.
QString addressedCustomer(const QString &name);

} // namespace vela::output
