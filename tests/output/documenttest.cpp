/*
 * Checks the printing layer: the list title, customer addressing, the ToUnicode text maps of the
 * PDF writer, glyph naming, the line tree, the page layout of EstimateDocument, the summary's
 * closing rows and the printed size of seals. estimateOf wraps lines in a PrintEstimate with a
 * fixed header and builds their tree. shapedLines generates estimates of a chosen shape. rowText
 * flattens a row so that expected pages can be written as strings. Data-driven tests pair a _data
 * slot that adds rows with a slot that fetches them.
 */
#include "output/printing/estimatedocument.h"
#include "output/printing/listreport.h"
#include "output/printing/pagecanvas.h"
#include "output/printing/pdftext.h"
#include "output/printing/printdata.h"

#include "sheet/calculation.h"
#include "testlines.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using output::DocumentKind;
using output::EstimateDocument;
using RowKind = EstimateDocument::RowKind;
using Part = EstimateDocument::Part;
using test::pricedLine;

namespace {

output::PrintEstimate estimateOf(std::vector<sheet::Line> lines)
{
    // Header values are fixed, so every document shares the same cover data.
    output::PrintEstimate e;
    e.header.estimateNo = 42;
    e.header.names[0] = u"青葉建設"_qs;
    e.header.names[1] = u"倉庫新築工事"_qs;
    // The rate is 10 expressed in rateScale units, and the summary prints it as 消費税（10%）.
    e.header.rate = 10 * sheet::rateScale;
    e.summary = output::lineTree(std::move(lines));
    return e;
}

// An estimate whose work types hold shape[w].size() breakdown lines, the b-th of them with
// shape[w][b] detail lines.
std::vector<sheet::Line> shapedLines(const QList<QList<int>> &shape)
{
    std::vector<sheet::Line> lines;
    // CNT runs over the whole estimate, so no two lines share one.
    qint64 cnt = 0;
    for (qint64 l = 1; l <= shape.size(); ++l) {
        lines.push_back(pricedLine({l, 0, 0, ++cnt}, u"工種%1"_qs.arg(l), u"1"_qs, 1000, 800));
        const QList<int> &breakdowns = shape[l - 1];
        for (qint64 m = 1; m <= breakdowns.size(); ++m) {
            lines.push_back(
                    pricedLine({l, m, 0, ++cnt}, u"内訳%1-%2"_qs.arg(l).arg(m), u"1"_qs, 100, 80));
            for (qint64 s = 1; s <= breakdowns[m - 1]; ++s)
                lines.push_back(pricedLine({l, m, s, ++cnt}, u"明細%1"_qs.arg(s), u"1"_qs, 10, 8));
        }
    }
    return lines;
}

// A row as "kind | cell | cell …" with the empty cells left out, so that a comparison shows
// what is printed where.
QString rowText(const EstimateDocument::Row &row)
{
    // The row kind comes first as its integer, then each non-empty cell as index:text.
    QStringList parts = {QString::number(int(row.kind))};
    for (size_t c = 0; c < row.cells.size(); ++c)
        if (!row.cells[c].isEmpty())
            parts.append(QStringLiteral("%1:%2").arg(c).arg(row.cells[c]));
    return parts.join(u" | ");
}

} // namespace

class DocumentTest : public QObject
{
    Q_OBJECT
private slots:
    // The rows show that a date is named only when its year, month and day are all set. A missing
    // from-date drops the part before ～, and a missing to-date drops the part after it, along with
    // 迄.
    void listTitleNamesOnlyCompleteDates_data()
    {
        QTest::addColumn<QList<int>>("dates");
        QTest::addColumn<QString>("title");
        QTest::newRow("both dates") << QList<int>{2026, 4, 1, 2026, 9, 30}
                                    << u"見積一覧表2026年4月1日～2026年9月30日迄"_qs;
        QTest::newRow("from-date without its day")
                << QList<int>{2026, 4, 0, 2026, 9, 30} << u"見積一覧表2026年9月30日迄"_qs;
        QTest::newRow("to-date without its month")
                << QList<int>{2026, 4, 1, 2026, 0, 30} << u"見積一覧表2026年4月1日～"_qs;
        QTest::newRow("no dates") << QList<int>{0, 0, 0, 0, 0, 0} << u"見積一覧表"_qs;
    }
    void listTitleNamesOnlyCompleteDates()
    {
        QFETCH(QList<int>, dates);
        QFETCH(QString, title);
        reg::EstimateSearch s;
        s.fromYear = dates[0];
        s.fromMonth = dates[1];
        s.fromDay = dates[2];
        s.toYear = dates[3];
        s.toMonth = dates[4];
        s.toDay = dates[5];
        QCOMPARE(output::listTitle(s), title);
    }

    // Rows cover a personal name, company names by word and by mark, names already carrying 様 or
    // 御中, and no name at all.
    void addressesTheCustomerAsStoredOrByKind_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("addressed");
        QTest::newRow("private client") << u"山田 太郎"_qs << u"山田 太郎 様"_qs;
        QTest::newRow("company") << u"青葉建設"_qs << u"青葉建設 御中"_qs;
        QTest::newRow("company mark") << u"㈱ベラ"_qs << u"㈱ベラ 御中"_qs;
        QTest::newRow("様 stored") << u"山田 太郎 様"_qs << u"山田 太郎 様"_qs;
        QTest::newRow("御中 stored") << u"緑町商会 御中"_qs << u"緑町商会 御中"_qs;
        QTest::newRow("no name") << QString() << QString();
    }
    void addressesTheCustomerAsStoredOrByKind()
    {
        QFETCH(QString, stored);
        QFETCH(QString, addressed);
        QCOMPARE(output::addressedCustomer(stored), addressed);
    }

    // Case one gives each code in a range its own target, including a target of U+0000 for code 0.
    // Case two counts up from one target: <0105> is 261, read as '0', and 262 as '1'. Case three
    // reads the surrogate pair D842 DFB7 as one character.
    void readsTheTextMapsThePdfWriterWrites_data()
    {
        QTest::addColumn<QString>("cmap");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("a range with one target each")
                << u"2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0003> [<898B> <2F92> <0031>]\n"
                   "endbfrange"_qs
                << QStringList{u"0:\u0000"_qs, u"1:見"_qs, u"2:⾒"_qs, u"3:1"_qs};
        QTest::newRow("a range counting up")
                << u"1 beginbfrange\n<0105> <0107> <0030>\nendbfrange"_qs
                << QStringList{u"261:0"_qs, u"262:1"_qs, u"263:2"_qs};
        QTest::newRow("single glyphs, one beyond U+FFFF")
                << u"2 beginbfchar\n<0004> <FF5E>\n<0005> <D842DFB7>\nendbfchar"_qs
                << QStringList{u"4:～"_qs, u"5:𠮷"_qs};
    }
    void readsTheTextMapsThePdfWriterWrites()
    {
        QFETCH(QString, cmap);
        QFETCH(QStringList, texts);
        QStringList read;
        // Codes come back as numbers in ascending order, printed in decimal here.
        for (const auto &[number, text] : output::readTextMap(cmap.toLatin1()))
            read.append(QStringLiteral("%1:%2").arg(number).arg(text));
        QCOMPARE(read, texts);
    }

    void writesATextMapItReadsBack()
    {
        // More than a block of a hundred entries, and text beyond U+FFFF.
        std::map<uint, QString> texts;
        // Targets start at U+4E01, so each entry is a single distinct ideograph.
        for (uint n = 1; n <= 250; ++n)
            texts[n] = QString(QChar(char16_t(0x4E00 + n)));
        texts[251] = u"𠮷"_qs;
        // Writing and then reading must give back the same map.
        QCOMPARE(output::readTextMap(output::writeTextMap(texts)), texts);
    }

    void aGlyphIsNamedByTheCharacterItWasDrawnFor()
    {
        // In the Japanese faces ⾒ (a radical) and 見 share a glyph; the writer names it by the
        // lower code point.
        const QRawFont font = QRawFont::fromFont(output::gothic(10));
        const QList<quint32> glyphs = font.glyphIndexesForString(u"見⾒積"_qs);
        QCOMPARE(glyphs[0], glyphs[1]);
        const int face = output::textFace(font);
        output::TextLayer layer;
        // Each note records which character a glyph of this face was drawn for.
        layer.note(face, font, glyphs[2], U'積');
        layer.note(face, font, glyphs[0], U'見');
        // The writer's names for glyph numbers 1 and 2, with 2 named by the radical.
        const std::map<uint, QString> written = {{1, u"積"_qs}, {2, u"⾒"_qs}};
        // With the count 3, the notes replace the writer's ⾒ by 見, the character actually drawn.
        QCOMPARE(output::readTextMap(layer.textMapFor(3, written)),
                 (std::map<uint, QString>{{1, u"積"_qs}, {2, u"見"_qs}}));
        // A font of another count of glyphs, or whose names disagree with the glyphs drawn,
        // is not this face's.
        QVERIFY(layer.textMapFor(4, written).isEmpty());
        QVERIFY(layer.textMapFor(3, {{1, u"見"_qs}, {2, u"積"_qs}}).isEmpty());
        // Such a font keeps the writer's names, its radicals read as the ideographs they share
        // a glyph with; other characters stay as they are.
        QCOMPARE(
                output::ideographsForRadicals(
                        {{1, u"⾒"_qs}, {2, u"⽬"_qs}, {3, u"⻑"_qs}, {4, u"〜"_qs}, {5, u"積"_qs}},
                        font),
                (std::map<uint, QString>{{1, u"見"_qs},
                                         {2, u"目"_qs},
                                         {3, u"長"_qs},
                                         {4, u"〜"_qs},
                                         {5, u"積"_qs}}));
    }

    // Summary lines order by CNT, and breakdown lines under a work type order by CNT as well. A
    // breakdown whose work type is missing is dropped, and so is a line with work type 0.
    void linesHangUnderTheirParentsInSheetOrder()
    {
        const auto tree = output::lineTree({pricedLine({2, 0, 0, 1}, u"土工事"_qs),
                                            pricedLine({1, 1, 0, 2}, u"養生"_qs),
                                            pricedLine({1, 0, 0, 2}, u"仮設工事"_qs),
                                            pricedLine({1, 1, 1, 1}, u"単管"_qs),
                                            pricedLine({1, 2, 0, 1}, u"足場"_qs),
                                            pricedLine({1, 0, 0, 3}, u"仮設工事（重複）"_qs),
                                            pricedLine({3, 1, 0, 1}, u"親のない内訳"_qs),
                                            pricedLine({0, 0, 0, 1}, u"工種なし"_qs)});
        QStringList shown;
        // Prints each node prefixed by one '>' per level of depth, so the expected list shows the
        // nesting.
        const std::function<void(const std::vector<output::PrintNode> &, int)> walk
                = [&](const std::vector<output::PrintNode> &nodes, int depth) {
                      for (const output::PrintNode &n : nodes) {
                          shown.append(QString(depth, u'>') + n.line.name01.value_or(QString()));
                          walk(n.lower, depth + 1);
                      }
                  };
        walk(tree, 0);
        // (1, 1) is CNT 2 and (1, 2) CNT 1: the breakdown sheet shows 足場 first. A second
        // summary row of work type 1 shows no lower sheet of its own.
        QCOMPARE(shown,
                 (QStringList{u"土工事"_qs,
                              u"仮設工事"_qs,
                              u">足場"_qs,
                              u">養生"_qs,
                              u">>単管"_qs,
                              u"仮設工事（重複）"_qs}));
    }

    void linesPrintAsTheSheetsShowThem()
    {
        // A line whose unit is %: 5 % of 123,456 prints as 6,172, with the fraction dropped.
        sheet::Line percent = pricedLine({1, 4, 0, 4}, u"諸経費"_qs, u"5"_qs, 123456, 100000);
        percent.tan = u"%"_qs;
        percent.kin04 = sheet::lineAmount(percent.mKazu, percent.kin02, true);
        percent.kin03 = sheet::lineAmount(percent.jKazu, percent.kin01, true);
        sheet::Line grouped1 = pricedLine({1, 1, 0, 1}, u"床"_qs, u"2"_qs, 1500, 1000);
        sheet::Line grouped2 = pricedLine({1, 2, 0, 2}, u"壁"_qs, u"1"_qs, 700, 900);
        // Both lines carry gMode 1 and are summed by the subtotal line at breakdown 3: 3,000 + 700
        // = 3,700.
        grouped1.gMode = grouped2.gMode = 1;
        sheet::Line composite
                = pricedLine({1, 5, 0, 6}, u"フローリング張り"_qs, u"10"_qs, 9850, 6720);
        // A composite line prints like any other: 10 × 9,850 = 98,500.
        composite.kamoku = sheet::compositeAccount;
        sheet::Line unnamed = pricedLine({1, 7, 0, 7}, QString(), u"1"_qs, 100, 80);
        unnamed.name01.reset();
        const EstimateDocument document(
                estimateOf({pricedLine({1, 0, 0, 1}, u"内装工事"_qs, u"1"_qs, 0),
                            grouped1,
                            grouped2,
                            test::subtotalLine({1, 3, 0, 3}, 1),
                            percent,
                            composite,
                            test::blankLine({1, 6, 0, 5}),
                            unnamed,
                            test::blankLine({1, 8, 0, 8}),
                            test::blankLine({1, 9, 0, 9})}),
                {},
                DocumentKind::Estimate);
        // Three pages: the cover, the summary and one page of breakdown lines.
        QCOMPARE(document.pageCount(), 3);
        QStringList rows;
        for (const auto &row : document.pageRows(2))
            rows.append(rowText(row));
        const QString rule = sheet::subtotalRuleText();
        const QString label = sheet::subtotalLabelText();
        // The blank row between two lines stays; the trailing blank rows do not print.
        QCOMPARE(rows,
                 (QStringList{u"1 | 0:内装工事"_qs,
                              u"0 | 0:床 | 2:2.00 | 4:1,500 | 5:3,000"_qs,
                              u"0 | 0:壁 | 2:1.00 | 4:700 | 5:700"_qs,
                              u"0 | 0:"_qs + rule + u" | 1:"_qs + label
                                      + u" | 2:1.00 | 3:式 | 5:3,700"_qs,
                              u"0 | 0:諸経費 | 2:5.00 | 3:% | 4:123,456 | 5:6,172"_qs,
                              u"0"_qs,
                              u"0 | 0:フローリング張り | 2:10.00 | 4:9,850 | 5:98,500"_qs,
                              u"0 | 2:1.00 | 4:100 | 5:100"_qs,
                              u"2 | 0:計 | 5:108,472"_qs}));
    }

    void pagesAreTheFewestThatHoldTheSheets_data()
    {
        QTest::addColumn<QList<QList<int>>>("shape");
        QTest::addColumn<int>("pages");
        // One line per part still gives four pages: cover, summary, breakdowns and details.
        QTest::newRow("1 work type, 1 line") << QList<QList<int>>{{1}} << 4;
        // Cover, 工事費内訳書, the breakdown sheets of the four work types on one page and the
        // seven detail lines under their four headings on another.
        QTest::newRow("4 work types, 7 lines") << QList<QList<int>>{{2, 1}, {2}, {0}, {2}} << 4;
        // 20 work types of 10 breakdown lines of 50 detail lines: 10,400 rows of 明細書 with
        // their headings and totals on 416 pages, 内訳書 on 10, 工事費内訳書 on 1.
        QTest::newRow("10,000 lines") << QList<QList<int>>(20, QList<int>(10, 50)) << 428;
    }
    void pagesAreTheFewestThatHoldTheSheets()
    {
        QFETCH(QList<QList<int>>, shape);
        QFETCH(int, pages);
        // Counts the breakdown and detail lines the shape produces, to match against what the
        // pages print.
        int breakdownLines = 0;
        int detailLines = 0;
        for (const QList<int> &workType : shape) {
            breakdownLines += int(workType.size());
            for (int details : workType)
                detailLines += details;
        }
        // Estimate and budget documents must lay out to the same page count.
        for (DocumentKind kind : {DocumentKind::Estimate, DocumentKind::Budget}) {
            const EstimateDocument document(estimateOf(shapedLines(shape)), {}, kind);
            QCOMPARE(document.pageCount(), pages);
            QCOMPARE(document.pagePart(0), Part::Cover);
            std::map<Part, int> lines;
            for (int page = 1; page < document.pageCount(); ++page) {
                const auto &rows = document.pageRows(page);
                const Part part = document.pagePart(page);
                // Parts never go back from one page to the next, so each part's pages are
                // contiguous.
                QVERIFY(part >= document.pagePart(page - 1));
                QVERIFY(!rows.empty());
                QVERIFY(int(rows.size()) <= EstimateDocument::rowsPerPage);
                QVERIFY2(rows.back().kind != RowKind::Heading, "a heading ends the page");
                for (const auto &row : rows)
                    lines[part] += row.kind == RowKind::Line ? 1 : 0;
                // Page-break rules are checked only between two pages of the same part.
                if (page + 1 == document.pageCount() || document.pagePart(page + 1) != part)
                    continue;
                const auto &next = document.pageRows(page + 1);
                // The page ends early only when the next sheet's heading and first line
                // would not have fitted.
                if (int(rows.size()) < EstimateDocument::rowsPerPage) {
                    // One row short is the only allowed gap: a heading and its first line need two
                    // rows.
                    QCOMPARE(int(rows.size()), EstimateDocument::rowsPerPage - 1);
                    QCOMPARE(next.front().kind, RowKind::Heading);
                    QVERIFY(!next.front().cells[0].endsWith(u"（続き）"_qs));
                }
                // A sheet cut by the break goes on under its heading with （続き）.
                if (part != Part::Summary && rows.back().kind == RowKind::Line) {
                    QString heading;
                    for (const auto &row : rows)
                        if (row.kind == RowKind::Heading)
                            heading = row.cells[0];
                    // Strips any （続き） already present, so a sheet continued over several pages
                    // expects the suffix once.
                    heading.remove(u"（続き）"_qs);
                    QCOMPARE(next.front().kind, RowKind::Heading);
                    QCOMPARE(next.front().cells[0], heading + u"（続き）"_qs);
                }
            }
            QCOMPARE(lines[Part::Summary], int(shape.size()));
            QCOMPARE(lines[Part::Breakdowns], breakdownLines);
            QCOMPARE(lines[Part::Details], detailLines);
        }
    }

    void detailSheetsAreHeadedByTheirWorkTypeAndBreakdown()
    {
        // One work type whose first breakdown has no details and whose second has two. Only the
        // second gets a detail sheet, the first page after cover, summary and breakdowns.
        const EstimateDocument document(
                estimateOf(shapedLines({{0, 2}})), {}, DocumentKind::Estimate);
        QCOMPARE(document.pagePart(3), Part::Details);
        QCOMPARE(rowText(document.pageRows(3).front()), u"1 | 0:工種1 ＞ 内訳1-2"_qs);
        QCOMPARE(document.partTitle(Part::Summary), u"工事費内訳書"_qs);
        QCOMPARE(document.partTitle(Part::Details), u"内訳明細書"_qs);
    }

    void theSummaryClosesWithSubtotalDiscountTaxAndTotal_data()
    {
        // Estimate rows close with kind 2 for subtotal, discount and tax, and kind 3 for the
        // total. Discounts print with ▲.
        QTest::addColumn<DocumentKind>("kind");
        QTest::addColumn<qint64>("discount");
        QTest::addColumn<QStringList>("closing");
        // Work types of 100,000 and 50,000 (budget 80,000 and 40,000), 10 % tax.
        QTest::newRow("estimate with a discount")
                << DocumentKind::Estimate << qint64(10000)
                << QStringList{u"2 | 0:小計 | 5:150,000"_qs,
                               u"2 | 0:値引 | 5:▲10,000"_qs,
                               u"2 | 0:値引後計（工事価格） | 5:140,000"_qs,
                               u"2 | 0:消費税（10%） | 5:14,000"_qs,
                               u"3 | 0:合計 | 5:154,000"_qs};
        QTest::newRow("estimate without a discount")
                << DocumentKind::Estimate << qint64(0)
                << QStringList{u"2 | 0:小計 | 5:150,000"_qs,
                               u"2 | 0:消費税（10%） | 5:15,000"_qs,
                               u"3 | 0:合計 | 5:165,000"_qs};
        // Budget cells 5 to 8 hold budget, estimate, difference and ratio: 30,000 / 150,000 =
        // 20.00 % before the discount and 20,000 / 140,000 = 14.29 % after it. No tax rows are
        // printed.
        QTest::newRow("budget with a discount")
                << DocumentKind::Budget << qint64(10000)
                << QStringList{
                           u"2 | 0:小計 | 5:120,000 | 6:150,000 | 7:30,000 | 8:20.00%"_qs,
                           u"2 | 0:値引 | 6:▲10,000"_qs,
                           u"3 | 0:値引後計（工事価格） | 5:120,000 | 6:140,000 | 7:20,000 | 8:14.29%"_qs};
        QTest::newRow("budget without a discount")
                << DocumentKind::Budget << qint64(0)
                << QStringList{u"3 | 0:合計 | 5:120,000 | 6:150,000 | 7:30,000 | 8:20.00%"_qs};
    }
    void theSummaryClosesWithSubtotalDiscountTaxAndTotal()
    {
        QFETCH(DocumentKind, kind);
        QFETCH(qint64, discount);
        QFETCH(QStringList, closing);
        output::PrintEstimate estimate
                = estimateOf({pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 100000, 80000),
                              pricedLine({2, 0, 0, 2}, u"土工事"_qs, u"1"_qs, 50000, 40000)});
        estimate.header.estimate = 150000;
        estimate.header.discount = discount;
        // 10 % tax on the discounted price: (150,000 − 10,000) / 10 = 14,000.
        estimate.header.tax = (150000 - discount) / 10;
        estimate.header.total = 150000 - discount + estimate.header.tax;
        const EstimateDocument document(std::move(estimate), {}, kind);
        // Without lower lines, only the cover and the summary are printed.
        QCOMPARE(document.pageCount(), 2);
        const auto &rows = document.pageRows(1);
        QStringList shown;
        // Skips the two work-type rows, leaving only the closing rows.
        for (size_t i = 2; i < rows.size(); ++i)
            shown.append(rowText(rows[i]));
        QCOMPARE(shown, closing);
    }

    void sealsPrintAtTheSizeTheirFileDeclares_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("across"); // millimetres; 0: no seal
        QTest::addColumn<QString>("problem");
        // 496 dots square, read with 18 mm as the customary size and 30 mm at most.
        QTest::newRow("600 dpi declared") << u"600dpi.png"_qs << 21.0 << QString();
        QTest::newRow("96 dpi declared, too large for a seal")
                << u"96dpi.png"_qs << 18.0 << QString();
        QTest::newRow("no resolution") << u"plain.png"_qs << 18.0 << QString();
        QTest::newRow("not an image")
                << u"seal.txt"_qs << 0.0 << u"社印: 画像ファイルを読めません"_qs;
        QTest::newRow("missing") << u"gone.png"_qs << 0.0 << u"社印: 画像ファイルがありません"_qs;
        QTest::newRow("none named") << QString() << 0.0 << QString();
    }
    void sealsPrintAtTheSizeTheirFileDeclares()
    {
        QFETCH(QString, file);
        QFETCH(double, across);
        QFETCH(QString, problem);
        QTemporaryDir folder;
        QImage image(496, 496, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Writes the square image as PNG with the given resolution: 23,622 dots per metre is about
        // 600 dpi, and 3,780 about 96 dpi.
        const auto save = [&](const QString &name, int dotsPerMetre) {
            image.setDotsPerMeterX(dotsPerMetre);
            image.setDotsPerMeterY(dotsPerMetre);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(image.save(&buffer, "PNG"));
            if (name == u"plain.png"_qs) {
                // Qt always declares a resolution: the chunk is taken out.
                const qsizetype at = png.indexOf("pHYs") - 4;
                QVERIFY(at > 0);
                png.remove(at, 4 + 4 + 9 + 4);
                // With the chunk gone, no resolution can be read.
                QVERIFY(!output::declaredDotsPerMillimetre(png));
            }
            QFile out(folder.filePath(name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(png);
        };
        save(u"600dpi.png"_qs, 23622);
        save(u"96dpi.png"_qs, 3780);
        save(u"plain.png"_qs, 3780);
        QFile text(folder.filePath(u"seal.txt"_qs));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();

        // The label 社印 begins each problem text; 18 is the customary size and 30 the limit, in
        // millimetres.
        const output::SealFile read = output::readSeal(file, folder.path(), u"社印"_qs, 18, 30);
        // An empty expected problem prefixes any text, so the next line checks emptiness
        // separately.
        QVERIFY2(read.problem.startsWith(problem), qPrintable(read.problem));
        QCOMPARE(read.problem.isEmpty(), problem.isEmpty());
        QCOMPARE(read.seal.isNull(), across == 0);
        if (across > 0) {
            QVERIFY(qAbs(read.seal.millimetres.width() - across) < 0.05);
            QVERIFY(qAbs(read.seal.millimetres.height() - across) < 0.05);
        }
    }
};

QTEST_MAIN(DocumentTest)
#include "documenttest.moc"
