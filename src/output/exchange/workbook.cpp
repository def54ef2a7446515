/*
 * Writes an estimate as an Excel workbook through libxlsxwriter: a cover sheet, then the summary,
 * breakdown and detail sheets. readEstimate reads every line in one transaction, sorts the lines
 * into blocks by key and lays out their rows. writeSheet writes each block with live formulas,
 * each carrying its computed value as the cached result. A parent row whose prices match the sums
 * of its block on the next sheet refers to that block's total cells. writeCover repeats the cover
 * page's money figures as formulas chained through the cells it has already written.
 * exportWorkbook writes into a temporary file, and that file replaces the target only after the
 * library reports a complete write.
 */
#include "workbook.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "sheet/calculation.h"
#include "sheet/cover.h"
#include "sheet/line.h"
#include "tools/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

namespace vela::output {

namespace {
using sheet::Line;

// The columns of the sheet grids, in their order.
enum Column {
    // The order must match columnLooks. cellName turns these indexes into letters, e.g. Amount (6)
    // is G, Budget (9) is J and Profit (11) is L.
    No,
    Name,
    Specification,
    Quantity,
    Unit,
    Price,
    Amount,
    BudgetQuantity,
    Cost,
    Budget,
    Remark,
    Profit,
    Rate,
    Account,
    SupplierCode,
    SupplierName,
    Confirmed,
    Changed,
    Tax,
    // Not a column: it sizes columnLooks and bounds the title loop.
    columnCount
};

struct ColumnLook
{
    const char *title;
    // The width in Excel's character units, as worksheet_set_column takes it.
    double width;
};
// One entry per Column, in the same order; the UTF-8 titles are converted when they are written.
constexpr ColumnLook columnLooks[columnCount] = {
        {"№", 5},           {"名　称", 32}, {"摘　要", 32},   {"数 量", 11}, {"単位", 6},
        {"単　価", 13},     {"金　額", 14}, {"実行数量", 11}, {"原価", 13},  {"実行予算", 14},
        {"備　考", 18},     {"粗利", 13},   {"利益率", 8},    {"科目", 6},   {"業者CD", 8},
        {"仕入業者名", 22}, {"確認日", 7},  {"変更日", 7},    {"税区分", 7},
};

// Negative amounts are shown with a leading ▲ instead of a minus sign.
const char *const amountFormat = "#,###;\"▲\"#,###";
// The empty third section makes a zero quantity show as blank.
const char *const quantityFormat = "#,##0.00;-#,##0.00;";
const char *const rateFormat = "0.00";

// Excel accepts at most 255 arguments to SUM and 8192 characters in a formula.
constexpr int sumArguments = 255;
// Kept below Excel's 8192-character limit. formula() writes the plain value instead of any longer
// formula.
constexpr int formulaLength = 8000;

// Converts a zero-based index to letters in base 26 without a zero digit. For example, column 27
// starts with c = 28, which gives B; then c = 1, which gives A; the result is "AB".
QString columnLetter(int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

// A cell in A1 notation; rows count from 0 as libxlsxwriter counts them.
QString cellName(int row, int column)
{
    return columnLetter(column) + QString::number(row + 1);
}

// SUM over the cells of a column in the given rows, consecutive rows as one range.
QString sumOf(int column, const std::vector<int> &rows)
{
    QStringList ranges;
    // Runs of consecutive rows become one range. For example, rows 3, 4, 5 and 8 of Amount give
    // G4:G6 and G9.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        ranges.append(i == j ? cellName(rows[i], column)
                             : cellName(rows[i], column) + u':' + cellName(rows[j], column));
        i = j + 1;
    }
    // No rows gives the literal 0, so an empty group or block still totals zero.
    if (ranges.isEmpty())
        return QStringLiteral("0");
    // Wraps the ranges in SUM, at most 255 per call, until a single SUM( term is left. The example
    // above becomes SUM(G4:G6,G9), and 300 ranges become SUM(SUM(…255…),SUM(…45…)). A lone range
    // is wrapped too, so the result always starts with SUM(.
    while (ranges.size() > 1 || !ranges.first().startsWith(QLatin1String("SUM("))) {
        QStringList nested;
        for (qsizetype i = 0; i < ranges.size(); i += sumArguments)
            nested.append(QStringLiteral("SUM(") + ranges.mid(i, sumArguments).join(u',') + u')');
        ranges = nested;
    }
    return ranges.first();
}

// Profit over amount in percent with two decimals, empty without an amount.
QString rateFormula(int row)
{
    // For example, row 4 gives IF(G5=0,"",ROUND(L5/G5*100,2)).
    return QStringLiteral("IF(%1=0,\"\",ROUND(%2/%1*100,2))")
            .arg(cellName(row, Amount), cellName(row, Profit));
}

QString quoted(const QString &sheetName)
{
    // Every cross-sheet reference quotes the sheet name, e.g. '内訳書'!G9.
    return u'\'' + sheetName + u'\'';
}

// One block of lines: the whole summary sheet, or the breakdown sheet of one work type, or the
// detail sheet of one breakdown line.
struct Block
{
    QString heading;
    // l and m are the key of the parent line that this block rolls up into: both are 0 for the
    // summary block, and m is 0 for a breakdown block.
    qint64 l = 0;
    qint64 m = 0;
    std::vector<Line> lines; // in CNT order
    int firstRow = 0;        // the row of its first line
    int totalRow = 0;        // the row of its total (計)
    // Sums of the ordinary rows' amounts, as the total's formulas give them.
    qint64 estimate = 0;
    qint64 budget = 0;
};

struct SheetLayout
{
    QString name;
    std::vector<Block> blocks;
};

bool isRolledUp(const Line &line)
{
    const qint64 account = line.kamoku.value_or(0);
    return account == sheet::summaryRollUp || account == sheet::breakdownRollUp
           || account == sheet::compositeAccount;
}

// Rows of the worksheet: titles on row 0; a block is its heading (when it has one), its lines
// and its total, followed by an empty row.
void placeBlocks(SheetLayout &layout)
{
    // Worked example: a headed block of 3 lines placed first has its heading on row 1, lines on
    // rows 2–4 and its total on row 5. Row 6 stays blank and the next block starts at row 7. A
    // block without a heading starts its lines one row earlier.
    int row = 1;
    for (Block &b : layout.blocks) {
        if (!b.heading.isEmpty())
            ++row;
        b.firstRow = row;
        row += int(b.lines.size());
        b.totalRow = row;
        row += 2;
        for (const Line &line : b.lines) {
            // Only ordinary lines add to the sums, matching the rows that the total's formulas add
            // up; no group sums are passed here.
            if (!line.isOrdinary())
                continue;
            const sheet::CalculatedFields f = sheet::calculatedFields(line, {});
            b.estimate += f.estimate;
            b.budget += f.budget;
        }
    }
}

class WorkbookWriter
{
public:
    // workbook_new returns null when the file cannot be made. No formats are created then, and
    // isOpen is false.
    explicit WorkbookWriter(const QString &path)
        : m_book(workbook_new(QFile::encodeName(path).constData()))
    {
        if (!m_book)
            return;
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_title = workbook_add_format(m_book);
        format_set_bold(m_title);
        format_set_bg_color(m_title, 0xE8E8E8);
        format_set_border(m_title, LXW_BORDER_THIN);
        m_amount = numberFormat(amountFormat);
        m_quantity = numberFormat(quantityFormat);
        m_rate = numberFormat(rateFormat);
        // A bold copy of the amount format, used for total rows.
        m_totalAmount = numberFormat(amountFormat);
        format_set_bold(m_totalAmount);
        m_shortDate = numberFormat("mm/dd");
        m_longDate = numberFormat("yyyy/mm/dd");
        m_plain = numberFormat("0");
    }
    // Closes a workbook that close() did not close, which makes the library write and free it.
    ~WorkbookWriter()
    {
        if (m_book)
            workbook_close(m_book);
    }
    WorkbookWriter(const WorkbookWriter &) = delete;
    WorkbookWriter &operator=(const WorkbookWriter &) = delete;

    bool isOpen() const { return m_book != nullptr; }

    // Writes the file; the library's reason when that failed.
    std::optional<QString> close()
    {
        // m_book is set to null so the destructor does not close the workbook a second time.
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error == LXW_NO_ERROR)
            return std::nullopt;
        return QString::fromUtf8(lxw_strerror(error));
    }

    lxw_worksheet *addSheet(const QString &name)
    {
        return workbook_add_worksheet(m_book, name.toUtf8().constData());
    }

    void text(lxw_worksheet *ws, int row, int column, const QString &text, lxw_format *f = nullptr)
    {
        // Empty text writes no cell, so the cell stays blank instead of holding an empty string.
        if (!text.isEmpty())
            worksheet_write_string(
                    ws, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), f);
    }
    void number(lxw_worksheet *ws, int row, int column, double value, lxw_format *f)
    {
        worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(column), value, f);
    }
    void formula(lxw_worksheet *ws,
                 int row,
                 int column,
                 const QString &formula,
                 lxw_format *f,
                 double result)
    {
        // A formula longer than formulaLength is replaced by its value. The cell shows the right
        // figure but no longer follows edits.
        if (formula.size() > formulaLength) {
            number(ws, row, column, result, f);
            return;
        }
        // The computed value is stored as the cached result, so the figures show even before Excel
        // recalculates.
        worksheet_write_formula_num(ws,
                                    lxw_row_t(row),
                                    lxw_col_t(column),
                                    (QStringLiteral("=") + formula).toUtf8().constData(),
                                    f,
                                    result);
    }
    // A formula whose result is a number, or the empty text when there is none.
    void optionalFormula(lxw_worksheet *ws,
                         int row,
                         int column,
                         const QString &formula,
                         lxw_format *f,
                         std::optional<double> result)
    {
        // With no result, the formula is stored with an empty-text cached result, which is what
        // its IF gives for a zero amount.
        if (result) {
            this->formula(ws, row, column, formula, f, *result);
            return;
        }
        worksheet_write_formula_str(ws,
                                    lxw_row_t(row),
                                    lxw_col_t(column),
                                    (QStringLiteral("=") + formula).toUtf8().constData(),
                                    f,
                                    "");
    }
    void date(lxw_worksheet *ws, int row, int column, const QDate &date, lxw_format *f)
    {
        // An invalid date, including the QDate() passed for a missing one, leaves the cell empty.
        if (!date.isValid())
            return;
        lxw_datetime dt = {date.year(), date.month(), date.day(), 0, 0, 0};
        worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(column), &dt, f);
    }

    lxw_format *bold() const { return m_bold; }
    lxw_format *title() const { return m_title; }
    lxw_format *amount() const { return m_amount; }
    lxw_format *totalAmount() const { return m_totalAmount; }
    lxw_format *quantity() const { return m_quantity; }
    lxw_format *rate() const { return m_rate; }
    lxw_format *shortDate() const { return m_shortDate; }
    lxw_format *longDate() const { return m_longDate; }
    lxw_format *plain() const { return m_plain; }

private:
    // Every format is added to the workbook, which owns it; none is freed here.
    lxw_format *numberFormat(const char *pattern)
    {
        lxw_format *f = workbook_add_format(m_book);
        format_set_num_format(f, pattern);
        return f;
    }

    lxw_workbook *m_book = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_title = nullptr;
    lxw_format *m_amount = nullptr;
    lxw_format *m_totalAmount = nullptr;
    lxw_format *m_quantity = nullptr;
    lxw_format *m_rate = nullptr;
    lxw_format *m_shortDate = nullptr;
    lxw_format *m_longDate = nullptr;
    lxw_format *m_plain = nullptr;
};

// What the workbook is made of, read in one transaction.
struct EstimateData
{
    // Taken from the caller when given, otherwise read from the work database.
    sheet::CoverHeader cover;
    qint64 nonTaxable = 0;
    // These names are both the sheet names and the targets of cross-sheet references.
    SheetLayout summary{QStringLiteral("集計表"), {}};
    SheetLayout breakdown{QStringLiteral("内訳書"), {}};
    SheetLayout detail{QStringLiteral("明細書"), {}};
};

QString nameOr(const std::optional<QString> &name, const QString &blank)
{
    // Both a missing name and an empty name give the placeholder.
    return name && !name->isEmpty() ? *name : blank;
}

EstimateData readEstimate(db::Transaction &tx, const std::optional<sheet::CoverHeader> &cover)
{
    EstimateData d;
    d.cover = cover ? *cover : sheet::readCover(tx);
    d.nonTaxable = sheet::nonTaxableAmount(tx);
    std::vector<Line> summary;
    std::map<qint64, std::vector<Line>> breakdowns;
    std::map<std::pair<qint64, qint64>, std::vector<Line>> details;
    // Reads only lines with L_KUBUN above zero. A line whose key has m and s both 0 is a summary
    // line. A line with only s 0 is a breakdown line of work l. Any other line is a detail line of
    // breakdown (l, m).
    tx.forEachRow(QStringLiteral("select * from M_2W where L_KUBUN>0"), {}, [&](const db::Row &r) {
        Line line = sheet::lineFromRow(r);
        if (line.key.m == 0 && line.key.s == 0)
            summary.push_back(std::move(line));
        else if (line.key.s == 0)
            breakdowns[line.key.l].push_back(std::move(line));
        else
            details[{line.key.l, line.key.m}].push_back(std::move(line));
    });
    // The sort is stable, so lines with equal CNT keep the order they were read in.
    const auto byOrder = [](std::vector<Line> &lines) {
        std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
            return a.key.cnt < b.key.cnt;
        });
    };
    byOrder(summary);
    // The summary sheet is one block with no heading and key 0, 0.
    d.summary.blocks.push_back({{}, 0, 0, summary, 0, 0, 0, 0});
    // Breakdown blocks follow the summary's line order, and detail blocks follow each breakdown's
    // line order. Lines whose parent line is not met in this walk get no block.
    for (const Line &work : summary) {
        auto b = breakdowns.find(work.key.l);
        if (b == breakdowns.end())
            continue;
        byOrder(b->second);
        const QString workName = nameOr(work.name01, QStringLiteral("集計未記入"));
        d.breakdown.blocks.push_back({workName, work.key.l, 0, b->second, 0, 0, 0, 0});
        for (const Line &part : b->second) {
            auto found = details.find({part.key.l, part.key.m});
            if (found == details.end())
                continue;
            byOrder(found->second);
            d.detail.blocks.push_back({workName + QStringLiteral("　／　")
                                               + nameOr(part.name01, QStringLiteral("内訳未記入")),
                                       part.key.l,
                                       part.key.m,
                                       found->second,
                                       0,
                                       0,
                                       0,
                                       0});
        }
    }
    // Rows and sums are fixed only after every block exists, since writeSheet and writeCover read
    // them.
    placeBlocks(d.summary);
    placeBlocks(d.breakdown);
    placeBlocks(d.detail);
    return d;
}

// The block of the lower sheet a parent row rolls up from.
const Block *lowerBlock(const SheetLayout &lower, qint64 l, qint64 m)
{
    // Linear search by key; returns nullptr when the parent line has no lower block.
    for (const Block &b : lower.blocks)
        if (b.l == l && b.m == m)
            return &b;
    return nullptr;
}

void writeSheet(WorkbookWriter &w,
                const SheetLayout &layout,
                const SheetLayout *lower,
                const WorkbookExport &names)
{
    // Every sheet gets the same columns, widths and titles.
    lxw_worksheet *ws = w.addSheet(layout.name);
    for (int c = 0; c < columnCount; ++c) {
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columnLooks[c].width, nullptr);
        w.text(ws, 0, c, QString::fromUtf8(columnLooks[c].title), w.title());
    }
    // Freezes the title row.
    worksheet_freeze_panes(ws, 1, 0);

    for (const Block &block : layout.blocks) {
        if (!block.heading.isEmpty())
            w.text(ws, block.firstRow - 1, Name, block.heading, w.bold());
        // First pass: collects the rows of ordinary lines for the total, and for each gMode group
        // the rows and sums a subtotal line needs.
        std::vector<int> ordinaryRows;
        std::map<qint64, std::vector<int>> groupRows;
        sheet::GroupSums groupSums;
        for (size_t i = 0; i < block.lines.size(); ++i) {
            const Line &line = block.lines[i];
            const int row = block.firstRow + int(i);
            if (!line.isOrdinary())
                continue;
            ordinaryRows.push_back(row);
            if (line.gMode) {
                // groupSums lets calculatedFields give subtotal lines their cached values in the
                // second pass.
                groupRows[*line.gMode].push_back(row);
                const sheet::CalculatedFields f = sheet::calculatedFields(line, {});
                groupSums[*line.gMode].estimate += f.estimate;
                groupSums[*line.gMode].budget += f.budget;
            }
        }

        for (size_t i = 0; i < block.lines.size(); ++i) {
            const Line &line = block.lines[i];
            const int row = block.firstRow + int(i);
            // Second pass: every line, ordinary or not, is written at firstRow + index, with No
            // counting from 1 within the block.
            const sheet::CalculatedFields f = sheet::calculatedFields(line, groupSums);
            w.number(ws, row, No, double(i + 1), w.plain());
            w.text(ws, row, Name, line.name01.value_or(QString()));
            w.text(ws, row, Specification, line.name02.value_or(QString()));
            w.text(ws, row, Unit, line.tan.value_or(QString()));
            w.text(ws, row, Remark, line.name03.value_or(QString()));
            // Quantities are stored scaled, and dividing by quantityScale gives the number shown.
            if (line.mKazu)
                w.number(ws,
                         row,
                         Quantity,
                         double(*line.mKazu) / sheet::quantityScale,
                         w.quantity());
            if (line.jKazu)
                w.number(ws,
                         row,
                         BudgetQuantity,
                         double(*line.jKazu) / sheet::quantityScale,
                         w.quantity());

            // A parent row whose unit values are its lower block's totals refers to them.
            const Block *rolledFrom = nullptr;
            // A roll-up line refers to its lower block only when a lower sheet exists and the
            // stored price and cost equal that block's sums. Otherwise its own numbers are
            // written.
            if (lower && isRolledUp(line)) {
                const Block *b = lowerBlock(*lower, line.key.l, line.key.m);
                if (b && line.kin02.value_or(0) == b->estimate
                    && line.kin01.value_or(0) == b->budget)
                    rolledFrom = b;
            }
            if (rolledFrom) {
                // Price refers to the lower total's Amount cell and cost to its Budget cell, e.g.
                // '内訳書'!G9 and '内訳書'!J9 for a total on row 8.
                const QString total = quoted(lower->name) + u'!';
                w.formula(ws,
                          row,
                          Price,
                          total + cellName(rolledFrom->totalRow, Amount),
                          w.amount(),
                          double(rolledFrom->estimate));
                w.formula(ws,
                          row,
                          Cost,
                          total + cellName(rolledFrom->totalRow, Budget),
                          w.amount(),
                          double(rolledFrom->budget));
            } else {
                if (line.kin02)
                    w.number(ws, row, Price, double(*line.kin02), w.amount());
                if (line.kin01)
                    w.number(ws, row, Cost, double(*line.kin01), w.amount());
            }

            // A subtotal line sums Amount and Budget over the ordinary rows of its group in this
            // block. Without a gMode, or with no rows in its group, the formula is 0.
            if (line.kuSKeta.value_or(0) == sheet::subtotalRowKind) {
                const auto rows = line.gMode ? groupRows[*line.gMode] : std::vector<int>();
                w.formula(ws, row, Amount, sumOf(Amount, rows), w.amount(), double(f.estimate));
                w.formula(ws, row, Budget, sumOf(Budget, rows), w.amount(), double(f.budget));
            } else {
                // quantity × unit price to whole yen, truncated toward zero; a percentage unit
                // takes a hundredth. The product is rounded to its exact decimals first, so
                // that no binary fraction falls below a whole yen.
                const bool percent = line.isPercentage();
                // For example, quantity 2.5 at price 1234 on row 4 gives TRUNC(ROUND(D5*F5,4)) =
                // 3085. With a percentage unit, 15 at 20000 gives TRUNC(ROUND(D5*F5/100,6)) =
                // 3000.
                const auto product = [&](Column q, Column p) {
                    return QStringLiteral("TRUNC(ROUND(%1*%2%3,%4))")
                            .arg(cellName(row, q),
                                 cellName(row, p),
                                 percent ? QStringLiteral("/100") : QString(),
                                 percent ? QStringLiteral("6") : QStringLiteral("4"));
                };
                w.formula(
                        ws, row, Amount, product(Quantity, Price), w.amount(), double(f.estimate));
                w.formula(ws,
                          row,
                          Budget,
                          product(BudgetQuantity, Cost),
                          w.amount(),
                          double(f.budget));
            }
            // Profit is amount minus budget on the same row, for every kind of line.
            w.formula(ws,
                      row,
                      Profit,
                      cellName(row, Amount) + u'-' + cellName(row, Budget),
                      w.amount(),
                      double(f.profit));
            // When profitRate has no value, the formula is cached as empty text.
            w.optionalFormula(ws, row, Rate, rateFormula(row), w.rate(), f.profitRate);
            // As the grid: the account's name, else its code; roll-ups and composites by kind.
            const qint64 account = line.kamoku.value_or(0);
            // Codes from 1 up to below breakdownRollUp, other than the composite account, are
            // plain accounts shown by name or code. All other codes take the name from
            // calculatedFields.
            const bool plainCode = account > 0 && account != sheet::compositeAccount
                                   && account < sheet::breakdownRollUp;
            if (plainCode && !names.accountNames.value(account).isEmpty())
                w.text(ws, row, Account, names.accountNames.value(account));
            else if (plainCode)
                w.number(ws, row, Account, double(account), w.plain());
            else
                w.text(ws, row, Account, f.accountName);
            // The supplier name is looked up by code. For an unknown code only the code is
            // written, because empty text writes no cell.
            if (line.sCd) {
                w.number(ws, row, SupplierCode, double(*line.sCd), w.plain());
                w.text(ws, row, SupplierName, names.supplierNames.value(*line.sCd));
            }
            w.date(ws, row, Confirmed, line.eDate02.value_or(QDate()), w.shortDate());
            w.date(ws, row, Changed, line.eDate03.value_or(QDate()), w.shortDate());
            // Any tax kind above 0 is shown as 非課税.
            if (line.kuTax.value_or(0) > 0)
                w.text(ws, row, Tax, QStringLiteral("非課税"));
        }

        // The block total sums only the ordinary rows collected in the first pass.
        const int t = block.totalRow;
        w.text(ws,
               t,
               Name,
               block.heading.isEmpty() ? QStringLiteral("合　計") : QStringLiteral("計"),
               w.bold());
        w.formula(ws,
                  t,
                  Amount,
                  sumOf(Amount, ordinaryRows),
                  w.totalAmount(),
                  double(block.estimate));
        w.formula(
                ws, t, Budget, sumOf(Budget, ordinaryRows), w.totalAmount(), double(block.budget));
        w.formula(ws,
                  t,
                  Profit,
                  cellName(t, Amount) + u'-' + cellName(t, Budget),
                  w.totalAmount(),
                  double(block.estimate - block.budget));
        w.optionalFormula(ws,
                          t,
                          Rate,
                          rateFormula(t),
                          w.rate(),
                          sheet::profitRate(block.estimate - block.budget, block.estimate));
    }
}

// The cover sheet: the header's texts, then the money block worked out as the cover page does.
void writeCover(WorkbookWriter &w, const EstimateData &d)
{
    const sheet::CoverHeader &h = d.cover;
    lxw_worksheet *ws = w.addSheet(QStringLiteral("表紙"));
    worksheet_set_column(ws, 0, 0, 16, nullptr);
    worksheet_set_column(ws, 1, 1, 60, nullptr);
    // row moves down as entries are written; label writes on the current row without moving it.
    int row = 0;
    const auto label = [&](const QString &text) {
        w.text(ws, row, 0, text, w.bold());
    };
    const auto textRow = [&](const QString &caption, const QString &text) {
        label(caption);
        w.text(ws, row++, 1, text);
    };
    label(QStringLiteral("見積番号"));
    // A missing estimate number leaves the value cell empty, but the row is still used.
    if (h.estimateNo)
        w.number(ws, row, 1, double(*h.estimateNo), w.plain());
    ++row;
    label(QStringLiteral("見積日付"));
    w.date(ws, row++, 1, h.estimateDate, w.longDate());
    textRow(QStringLiteral("得意先名"), h.names[0]);
    textRow(QStringLiteral("工事名称"), h.names[1]);
    textRow(QStringLiteral("工事場所"), h.names[2]);
    textRow(QStringLiteral("有効期限"), h.names[3]);
    textRow(QStringLiteral("工　　期"), h.memo(3));
    textRow(QStringLiteral("支払条件"), h.memo(4));
    textRow(QStringLiteral("備　　考"), h.names[4]);
    // The caption is empty, so only the text cell is written on this row.
    textRow(QString(), h.names[5]);
    textRow(QStringLiteral("営業担当"), h.names[6]);
    textRow(QStringLiteral("見積担当"), h.names[7]);
    textRow(QStringLiteral("工事番号"), h.jobNumber);
    textRow(QStringLiteral("状　　態"), h.status);
    ++row;

    // The single summary block holds the estimate and budget sums that the cover figures start
    // from.
    const Block &all = d.summary.blocks.front();
    sheet::CoverInputs in;
    in.estimate = all.estimate;
    in.budget = all.budget;
    in.discount = h.discount;
    in.nonTaxable = d.nonTaxable;
    in.rate = h.rate;
    in.rounding = h.rounding;
    // forwardFigures supplies the cached values, so each cell shows what the cover page shows.
    const sheet::CoverFigures f = sheet::forwardFigures(in);
    // Each money cell's address is stored under its caption for later formulas. A caption has to
    // be written before it is used, because at[] of an unwritten caption gives an empty address.
    std::map<QString, QString> at; // caption → its cell
    const auto money =
            [&](const QString &caption, const QString &formula, double value, lxw_format *format) {
                label(caption);
                if (formula.isEmpty())
                    w.number(ws, row, 1, value, format);
                else
                    w.formula(ws, row, 1, formula, format, value);
                at[caption] = cellName(row, 1);
                ++row;
            };
    const QString summary = quoted(d.summary.name) + u'!';
    // The estimate and the budget refer to the Amount and Budget cells of the summary sheet's
    // total row.
    money(QStringLiteral("見積金額"),
          summary + cellName(all.totalRow, Amount),
          double(in.estimate),
          w.amount());
    money(QStringLiteral("実行予算"),
          summary + cellName(all.totalRow, Budget),
          double(in.budget),
          w.amount());
    money(QStringLiteral("値引金額"), {}, double(in.discount), w.amount());
    money(QStringLiteral("改め計"),
          at[QStringLiteral("見積金額")] + u'-' + at[QStringLiteral("値引金額")],
          double(f.revised),
          w.amount());
    money(QStringLiteral("粗利益"),
          at[QStringLiteral("改め計")] + u'-' + at[QStringLiteral("実行予算")],
          double(f.profit),
          w.amount());
    // The rate's cell is not recorded in at, and no later formula refers to it.
    label(QStringLiteral("利益率 (％)"));
    // Stays empty unless the revised total is above zero, in both the formula and the cached
    // result.
    w.optionalFormula(ws,
                      row,
                      1,
                      QStringLiteral("IF(%1>0,ROUND(%2/%1*100,2),\"\")")
                              .arg(at[QStringLiteral("改め計")], at[QStringLiteral("粗利益")]),
                      w.rate(),
                      f.revised > 0 ? sheet::profitRate(f.profit, f.revised) : std::nullopt);
    ++row;
    money(QStringLiteral("非課税額"), {}, double(in.nonTaxable), w.amount());
    money(QStringLiteral("課税対象"),
          at[QStringLiteral("改め計")] + u'-' + at[QStringLiteral("非課税額")],
          double(f.taxable),
          w.amount());
    // The stored rate is scaled; dividing it by rateScale gives the percent that the tax formula
    // divides by 100.
    money(QStringLiteral("消費税率 (％)"), {}, double(in.rate) / sheet::rateScale, w.rate());
    textRow(QStringLiteral("税 計 算"), sheet::taxRoundingCaption(h.rounding));
    // The rounding of the cover page: toward zero, away from zero, half away from zero.
    const QString base
            = QStringLiteral("ROUND(%1*%2/100,6)")
                      .arg(at[QStringLiteral("課税対象")], at[QStringLiteral("消費税率 (％)")]);
    QString tax;
    switch (h.rounding) {
    case sheet::TaxRounding::Truncate:
        tax = QStringLiteral("ROUNDDOWN(%1,0)").arg(base);
        break;
    case sheet::TaxRounding::Up:
        tax = QStringLiteral("ROUNDUP(%1,0)").arg(base);
        break;
    case sheet::TaxRounding::HalfUp:
        tax = QStringLiteral("ROUND(%1,0)").arg(base);
        break;
    // With tax included in the prices, the cover adds no tax.
    case sheet::TaxRounding::IncludedInPrices:
        tax = QStringLiteral("0");
        break;
    }
    money(QStringLiteral("消費税額"), tax, double(f.tax), w.amount());
    // The grand total uses the bold total format.
    money(QStringLiteral("合計金額"),
          at[QStringLiteral("改め計")] + u'+' + at[QStringLiteral("消費税額")],
          double(f.total),
          w.totalAmount());
    ++row;

    // Writes the caption row, then one row per memo in the order given, numbered from 1 in column
    // A.
    const auto memoBlock = [&](const QString &caption, std::initializer_list<int> memos) {
        label(caption);
        ++row;
        int n = 1;
        for (const int memo : memos) {
            w.number(ws, row, 0, n++, w.plain());
            w.text(ws, row++, 1, h.memo(memo));
        }
    };
    memoBlock(QStringLiteral("工事概要"), {5, 6, 7, 8, 17, 18, 19, 20, 21, 22});
    ++row;
    memoBlock(QStringLiteral("その他"), {9, 10, 11, 12, 13, 14, 15, 16, 23, 24, 25, 26});
}
} // namespace

bool exportWorkbook(db::Connection &work, base::Messages &messages, const WorkbookExport &request)
{
    EstimateData data;
    // All reading happens in one transaction before any file is touched; a failed read returns
    // false.
    if (!base::read(work, messages, [&](db::Transaction &tx) {
            data = readEstimate(tx, request.cover);
        }))
        return false;

    // The library writes the workbook by its path: into the temporary file of a WholeFile,
    // which then replaces an older file only when the workbook was written whole.
    tools::WholeFile file(request.path);
    // WholeFile's own reason is shown when its temporary file cannot be made.
    if (!file.open()) {
        messages.notice(file.errorText());
        return false;
    }
    std::optional<QString> failure;
    {
        WorkbookWriter w(file.temporaryPath());
        if (!w.isOpen()) {
            failure = QStringLiteral("Excel ファイルを作れません。");
        } else {
            // The sheets are added as cover, summary, breakdown, detail. Each parent sheet is
            // given its lower sheet so that its roll-up rows can refer to that sheet's totals.
            writeCover(w, data);
            writeSheet(w, data.summary, &data.breakdown, request);
            writeSheet(w, data.breakdown, &data.detail, request);
            writeSheet(w, data.detail, nullptr, request);
            // The library writes the file in close(), and a failure's text comes from
            // lxw_strerror.
            failure = w.close();
        }
    }
    if (failure) {
        // The library does not say why a write failed; a folder without room is the usual
        // reason.
        const QString folder = QFileInfo(request.path).absolutePath();
        // When the folder has less than 64 KiB free, or its free space cannot be told, the reason
        // shown becomes the one for ENOSPC.
        if (tools::freeBytes(folder).value_or(1) < 64 * 1024)
            failure = tools::fileErrorReason(ENOSPC);
        messages.notice(QStringLiteral("ファイルに書き込めませんでした。\n%1: %2")
                                .arg(QFileInfo(request.path).fileName(), *failure));
        return false;
    }
    // Only now does the finished workbook replace the target path; a failing commit is reported
    // and false is returned.
    if (!file.commit()) {
        messages.notice(file.errorText());
        return false;
    }
    return true;
}

} // namespace vela::output
