/*
 * Builds a shared estimate database from the schema DDL and the demo data, loads its
 * lowest-numbered estimate into a work database, and reads back the cover, the summary and the
 * first line's breakdown block. It then exports that estimate as an xlsx file and reads the file
 * through an outside Python script, whose JSON lists the sheet names and, for each sheet, cells
 * keyed by reference with a type "t", a value "v" and a formula "f". The checks tie the workbook's
 * numbers and formulas to the figures the sheet code itself computed.
 */
#include "output/exchange/workbook.h"

#include "db/transaction.h"
#include "register/loading.h"
#include "schema/demodata.h"
#include "schema/estimatedatabase.h"
#include "sheet/cover.h"
#include "sheet/sheetdata.h"

#include "scriptedmessages.h"
#include "testlines.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace vela;

class WorkbookTest : public QObject
{
    Q_OBJECT
private slots:
    void demoEstimateReadsBackAsNumbersAndFormulas();
};

namespace {
// The workbook as an independent reader sees it.
QJsonObject readWorkbook(const QString &path)
{
    // Runs the reader script from the VELA_OUTPUT_TESTS folder with the xlsx path. A run longer
    // than 30 seconds or a nonzero exit stops the whole test run with the script's stderr. Output
    // that is not a JSON object gives an empty object, so later lookups find nothing.
    QProcess python;
    python.start(u"python3"_qs, {QStringLiteral(VELA_OUTPUT_TESTS) + u"/readxlsx.py"_qs, path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        qFatal("readxlsx.py failed: %s", python.readAllStandardError().constData());
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
} // namespace

void WorkbookTest::demoEstimateReadsBackAsNumbersAndFormulas()
{
    test::TestDatabase shared(u"shared"_qs);
    {
        // The tables must exist and be committed before the demo data is loaded into them.
        db::Transaction tx(shared.connection());
        for (const QString &ddl : schema::estimateDatabaseDdl())
            tx.exec(ddl);
        tx.commit();
    }
    QVERIFY(schema::loadDemoData(shared.connection(), u"tester"_qs));
    qint64 number = 0;
    {
        db::Transaction tx(shared.connection());
        // The lowest estimate number the demo data registered; this needs at least one header row.
        number = *tx.queryOne(u"select min(M_NO) as N from DAT_MITUMORI_H"_qs).int64(u"N"_qs);
    }
    test::WorkDatabase work;
    QVERIFY(reg::loadEstimate({.work = work.connection(),
                               .estimate = shared.connection(),
                               .number = number,
                               .workstation = u"PC-TEST"_qs,
                               .current = {}}));

    std::vector<sheet::Line> summary;
    std::vector<sheet::Line> breakdown;
    sheet::CoverHeader cover;
    {
        db::Transaction tx(work.connection());
        cover = sheet::readCover(tx);
        summary = sheet::selectSheet(tx, sheet::SheetPosition::summary());
        breakdown = sheet::selectSheet(tx, sheet::SheetPosition::breakdown(summary.front().key.l));
    }
    QVERIFY(summary.size() >= 2);

    QTemporaryDir folder;
    const QString path = folder.filePath(u"demo.xlsx"_qs);
    test::ScriptedMessages messages;
    // The export must finish without showing any message, so the test needs no scripted answers.
    QVERIFY(output::exportWorkbook(
            work.connection(), messages, {path, {{1, u"仕入先"_qs}}, {}, {}}));
    QVERIFY(messages.shown.isEmpty());

    const QJsonObject book = readWorkbook(path);
    QCOMPARE(book[u"sheets"_qs].toVariant().toStringList(),
             QStringList({u"表紙"_qs, u"集計表"_qs, u"内訳書"_qs, u"明細書"_qs}));
    const QJsonObject cells = book[u"cells"_qs].toObject();
    const QJsonObject sums = cells[u"集計表"_qs].toObject();
    const auto cell = [](const QJsonObject &sheet, const QString &ref) {
        return sheet[ref].toObject();
    };

    // Row 1 holds the column captions and the lines start at row 2.
    QCOMPARE(cell(sums, u"B1"_qs)[u"v"_qs].toString(), u"名　称"_qs);
    QCOMPARE(cell(sums, u"B2"_qs)[u"v"_qs].toString(), *summary.front().name01);
    // Quantities and prices are numbers; amounts are formulas whose results are the figures.
    QCOMPARE(cell(sums, u"D2"_qs)[u"t"_qs].toString(), u"n"_qs);
    QCOMPARE(cell(sums, u"D2"_qs)[u"v"_qs].toDouble(), 1.0);
    // Line i sits at row i + 2, so the first line is row 2. Its amount in G is
    // TRUNC(ROUND(D*F,4)), the quantity times the price, and its value must equal the line's
    // kin04. Column J must equal kin03.
    for (size_t i = 0; i < summary.size(); ++i) {
        const QString row = QString::number(i + 2);
        const QJsonObject amount = cell(sums, u"G"_qs + row);
        QCOMPARE(amount[u"t"_qs].toString(), u"n"_qs);
        QCOMPARE(amount[u"f"_qs].toString(), u"TRUNC(ROUND(D%1*F%1,4))"_qs.arg(row));
        QCOMPARE(qint64(amount[u"v"_qs].toDouble()), *summary[i].kin04);
        QCOMPARE(qint64(cell(sums, u"J"_qs + row)[u"v"_qs].toDouble()), *summary[i].kin03);
    }
    // A work type's price is its breakdown block's total.
    const QString priceFormula = cell(sums, u"F2"_qs)[u"f"_qs].toString();
    QVERIFY2(priceFormula.startsWith(u"'内訳書'!G"_qs), qPrintable(priceFormula));
    // mid(6) drops the six characters of the sheet prefix "'内訳書'!", which leaves a reference such
    // as "G7" to look up in the breakdown sheet.
    const QJsonObject blockTotal = cell(cells[u"内訳書"_qs].toObject(), priceFormula.mid(6));
    QCOMPARE(qint64(blockTotal[u"v"_qs].toDouble()), *summary.front().kin02);
    QVERIFY(blockTotal[u"f"_qs].toString().startsWith(u"SUM("_qs));
    // The breakdown sheet's first line name is expected at B3.
    const QJsonObject firstPart = cell(cells[u"内訳書"_qs].toObject(), u"B3"_qs);
    QCOMPARE(firstPart[u"v"_qs].toString(), *breakdown.front().name01);

    // With three lines in rows 2 to 4, the total is in row 5 and sums G2:G4. Its value must match
    // the cover's estimate.
    const QString total = QString::number(summary.size() + 2);
    QCOMPARE(cell(sums, u"G"_qs + total)[u"f"_qs].toString(),
             u"SUM(G2:G%1)"_qs.arg(summary.size() + 1));
    QCOMPARE(qint64(cell(sums, u"G"_qs + total)[u"v"_qs].toDouble()), cover.estimate);

    // The cover's money block refers to the summary sheet and works the tax out as the cover
    // page does.
    const QJsonObject front = cells[u"表紙"_qs].toObject();
    QJsonObject estimate;
    QJsonObject tax;
    QJsonObject grandTotal;
    QJsonObject rate;
    // Finds each caption anywhere on the cover and reads the cell in column B of the same row.
    // mid(1) drops a one-letter column. A caption that is not found leaves its object empty, and
    // its checks fail.
    for (auto it = front.begin(); it != front.end(); ++it) {
        const QString caption = it.value().toObject()[u"v"_qs].toString();
        const QString beside = u"B"_qs + it.key().mid(1);
        if (caption == u"見積金額"_qs)
            estimate = cell(front, beside);
        else if (caption == u"消費税額"_qs)
            tax = cell(front, beside);
        else if (caption == u"合計金額"_qs)
            grandTotal = cell(front, beside);
        else if (caption == u"利益率 (％)"_qs)
            rate = cell(front, beside);
    }
    QCOMPARE(estimate[u"f"_qs].toString(), u"'集計表'!G"_qs + total);
    QCOMPARE(qint64(estimate[u"v"_qs].toDouble()), cover.estimate);
    QVERIFY(tax[u"f"_qs].toString().startsWith(u"ROUNDDOWN(ROUND("_qs));
    QCOMPARE(qint64(tax[u"v"_qs].toDouble()), cover.tax);
    QCOMPARE(qint64(grandTotal[u"v"_qs].toDouble()), cover.total);
    // For example, an estimate of 1000, no discount and a budget of 800 give 200 / 1000 × 10000 =
    // 2000, rounded and divided by 100, which is 20.0 per cent.
    const double profit = double(cover.estimate - cover.discount - cover.budget);
    QCOMPARE(rate[u"v"_qs].toDouble(),
             std::round(profit / double(cover.estimate - cover.discount) * 10000) / 100);
}

QTEST_GUILESS_MAIN(WorkbookTest)
#include "workbooktest.moc"
