#include "output/printing/estimatedocument.h"
#include "output/printing/listreport.h"
#include "output/printing/pagecanvas.h"
#include "output/printing/pdftext.h"
#include "output/printing/printdata.h"

#include "sheet/calculation.h"
#include "testlines.h"
#include "tools/numberformat.h"

#include <QTest>

using namespace vela;
using output::DocumentKind;
using output::EstimateDocument;
using RowKind = EstimateDocument::RowKind;
using test::pricedLine;

namespace {

QSet<char32_t> drawnOf(const QString &text)
{
    QSet<char32_t> set;
    for (char32_t c : text.toUcs4())
        set.insert(c);
    return set;
}

output::PrintEstimate estimateOf(std::vector<sheet::Line> lines)
{
    output::PrintEstimate e;
    e.header.estimateNo = 42;
    e.header.names[0] = u"青葉建設"_qs;
    e.header.names[1] = u"倉庫新築工事"_qs;
    e.header.rate = 10 * sheet::rateScale;
    e.summary = output::lineTree(std::move(lines));
    return e;
}

QString yen(qint64 amount)
{
    return tools::formatNumber(double(amount), u"#,##0");
}

// A row as "kind | cell | cell …" with the empty cells left out, so that a comparison shows
// what is printed where.
QString rowText(const EstimateDocument::Row &row)
{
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

    void textMapNamesTheCharactersDrawn_data()
    {
        QTest::addColumn<QString>("cmap");
        QTest::addColumn<QString>("repaired");
        const QString head = u"2 beginbfrange\n<0000> <0000> <0000>\n"_qs;
        QTest::newRow("radical in an array")
                << head + u"<0001> <0003> [<5FA1> <2F92> <7A4D>]\nendbfrange"_qs
                << head + u"<0001> <0003> [<5FA1> <898B> <7A4D>]\nendbfrange"_qs;
        QTest::newRow("single character") << u"1 beginbfchar\n<0004> <301C>\nendbfchar"_qs
                                          << u"1 beginbfchar\n<0004> <FF5E>\nendbfchar"_qs;
        QTest::newRow("a counting range written out when one of it changes")
                << u"1 beginbfrange\n<0005> <0006> <2F91>\nendbfrange"_qs
                << u"1 beginbfrange\n<0005> <0006> [<2F91> <898B>]\nendbfrange"_qs;
        QTest::newRow("a counting range that keeps its targets")
                << u"1 beginbfrange\n<0005> <0006> <0031>\nendbfrange"_qs
                << u"1 beginbfrange\n<0005> <0006> <0031>\nendbfrange"_qs;
    }
    void textMapNamesTheCharactersDrawn()
    {
        QFETCH(QString, cmap);
        QFETCH(QString, repaired);
        const QHash<char32_t, char32_t> twins = {{0x2F92, 0x898B}, {0x301C, 0xFF5E}};
        QCOMPARE(QString::fromLatin1(output::repairTextMap(cmap.toLatin1(), twins)), repaired);
    }

    void radicalsAndWaveDashFindTheCharactersDrawnWithTheirGlyph()
    {
        const auto twins = output::glyphTwins(drawnOf(u"見積 西区 青葉 長津田 1～2"_qs),
                                              output::documentFaces());
        QCOMPARE(twins.value(0x2F92), char32_t(0x898B)); // ⾒ → 見
        QCOMPARE(twins.value(0x2EC4), char32_t(0x897F)); // ⻄ → 西
        QCOMPARE(twins.value(0x2ED8), char32_t(0x9752)); // ⻘ → 青
        QCOMPARE(twins.value(0x2ED1), char32_t(0x9577)); // ⻑ → 長
        QCOMPARE(twins.value(0x301C), char32_t(0xFF5E)); // 〜 → ～
        // Characters drawn, and glyphs no drawn character has, keep their own names.
        QVERIFY(!twins.contains(0x898B));
        QVERIFY(!twins.contains(0x2F2F)); // ⼯ (工 was not drawn)
        // Drawn both ways: nothing to tell them apart.
        QVERIFY(!output::glyphTwins(drawnOf(u"〜～"_qs), output::documentFaces()).contains(0x301C));
    }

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
        sheet::Line percent = pricedLine({1, 4, 0, 4}, u"諸経費"_qs, u"5"_qs, 123456, 100000);
        percent.tan = u"%"_qs;
        percent.kin04 = sheet::lineAmount(percent.mKazu, percent.kin02, true);
        percent.kin03 = sheet::lineAmount(percent.jKazu, percent.kin01, true);
        sheet::Line grouped1 = pricedLine({1, 1, 0, 1}, u"床"_qs, u"2"_qs, 1500, 1000);
        sheet::Line grouped2 = pricedLine({1, 2, 0, 2}, u"壁"_qs, u"1"_qs, 700, 900);
        grouped1.gMode = grouped2.gMode = 1;
        sheet::Line composite
                = pricedLine({1, 5, 0, 6}, u"フローリング張り"_qs, u"10"_qs, 9850, 6720);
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
        QCOMPARE(document.pageCount(), 3);
        QStringList rows;
        for (const auto &row : document.pageRows(2))
            rows.append(rowText(row));
        const QString rule = sheet::subtotalRuleText();
        const QString label = sheet::subtotalLabelText();
        // The blank row between two lines stays; the trailing blank rows do not print.
        QCOMPARE(rows,
                 (QStringList{u"1 | 0:【内訳書】内装工事"_qs,
                              u"0 | 0:床 | 2:2.00 | 4:1,500 | 5:3,000"_qs,
                              u"0 | 0:壁 | 2:1.00 | 4:700 | 5:700"_qs,
                              u"0 | 0:"_qs + rule + u" | 1:"_qs + label
                                      + u" | 2:1.00 | 3:式 | 5:3,700"_qs,
                              u"0 | 0:諸経費 | 2:5.00 | 3:% | 4:123,456 | 5:6,172"_qs,
                              u"0"_qs,
                              u"0 | 0:フローリング張り | 2:10.00 | 4:9,850 | 5:98,500"_qs,
                              u"0 | 2:1.00 | 4:100 | 5:100"_qs,
                              u"4 | 0:合計 | 5:108,472"_qs}));
    }

    void aSheetOverAPageBreakCarriesItsRunningTotal()
    {
        std::vector<sheet::Line> lines = {pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 0)};
        for (int m = 1; m <= 60; ++m)
            lines.push_back(pricedLine({1, m, 0, m}, u"足場%1"_qs.arg(m), u"1"_qs, 100, 60));
        for (DocumentKind kind : {DocumentKind::Estimate, DocumentKind::Budget}) {
            const EstimateDocument document(estimateOf(lines), {}, kind);
            const int estimateColumn = kind == DocumentKind::Estimate ? 5 : 6;
            // Cover, summary sheet, and the breakdown sheet on three pages.
            QCOMPARE(document.pageCount(), 5);
            qint64 seen = 0;
            for (int page = 2; page < document.pageCount(); ++page) {
                const auto &rows = document.pageRows(page);
                qint64 onPage = 0;
                for (const auto &row : rows) {
                    if (row.kind == RowKind::Line)
                        onPage += row.estimate;
                }
                if (page > 2) {
                    QCOMPARE(rows[1].kind, RowKind::CarriedIn);
                    QCOMPARE(rows[1].cells[size_t(estimateColumn)], yen(seen));
                }
                seen += onPage;
                if (page + 1 < document.pageCount()) {
                    QCOMPARE(rows.back().kind, RowKind::CarriedOut);
                    QCOMPARE(rows.back().cells[size_t(estimateColumn)], yen(seen));
                }
            }
            QCOMPARE(seen, qint64(6000));
            QCOMPARE(document.pageRows(document.pageCount() - 1)
                             .back()
                             .cells[size_t(estimateColumn)],
                     u"6,000"_qs);
        }
    }
};

QTEST_MAIN(DocumentTest)
#include "documenttest.moc"
