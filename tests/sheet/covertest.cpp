/*
 * Confirms the cover header against a work database and checks what lands in the single M_1 row:
 * the money columns taken from the summary sheet and the tax code stored for each rounding
 * caption. It also reads a confirmed header back field by field and reads an empty working header.
 * Finally it checks when a job name is prefixed with the customer's name and an honorific. Each
 * database test seeds lines with seedEstimate and works inside one db::Transaction that it does
 * not commit.
 */
#include "sheet/cover.h"
#include "sheet/sheetdata.h"

#include "db/transaction.h"
#include "schema/schemaupgrade.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QTest>

using namespace vela;
using namespace vela::sheet;
using vela::test::pricedLine;
using vela::test::TestDatabase;
using WorkDatabase = vela::test::ReusedWorkDatabase;

namespace {

// A work type worth `amount` on the summary sheet (budget 60 %), and when nonTaxable > 0 a
// detail line of that amount under it flagged 非課税 (not taxable).
void seedEstimate(db::Transaction &tx, qint64 amount, qint64 nonTaxable)
{
    // The work type's budget is 60 % of its amount by integer division, which the confirmed row
    // carries as KIN_05: an amount of 1,000,000 gives 600,000.
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, amount, amount * 6 / 10));
    if (nonTaxable > 0) {
        // The detail line's amount and budget both equal the non-taxable sum, so the work type
        // total still includes it while nonTaxableAmount finds it by its kuTax flag.
        Line detail = pricedLine({1, 1, 1, 1}, u"申請手数料"_qs, u"1"_qs, nonTaxable, nonTaxable);
        detail.kuTax = 1;
        insertLine(tx, detail);
    }
}

// Fills every header field with a distinct value so the read-back can compare them one by one.
CoverHeader sampleHeader()
{
    CoverHeader h;
    h.customerCode = 12;
    h.branchCode = 2;
    h.names = {u"山田 太郎"_qs,
               u"山田 太郎 様 邸新築工事"_qs,
               u"横浜市西区"_qs,
               u"発行日より30日"_qs,
               u"備考一"_qs,
               u"備考二"_qs,
               u"営業 一郎"_qs,
               u"見積 二郎"_qs,
               u"確認 三郎"_qs};
    // Memos are addressed from 3 up to 26 here; the read-back compares the whole memos list, so
    // every slot set must survive the round trip.
    for (int n = 3; n <= 26; ++n)
        h.memo(n) = u"メモ%1"_qs.arg(n);
    h.staff1 = 1;
    h.staff2 = 2;
    // staff3 is set here, but the confirmed row leaves TANTOU_CD3 null and it reads back as 0.
    h.staff3 = 3;
    h.jobNumber = u"J-0042"_qs;
    h.status = u"受注"_qs;
    h.issueDate = QDate(2026, 4, 1);
    h.estimateDate = QDate(2026, 3, 25);
    h.pcName = u"WS01"_qs;
    return h;
}

} // namespace

class CoverTest : public QObject
{
    Q_OBJECT
private slots:
    void confirmingStoresTheFiguresOfTheSummarySheet_data();
    void confirmingStoresTheFiguresOfTheSummarySheet();
    void confirmedHeaderReadsBackAsConfirmed();
    void emptyWorkingHeaderReadsAsNewEstimate();
    void honorificAddressesPrivateClientsByName_data();
    void honorificAddressesPrivateClientsByName();
};

void CoverTest::confirmingStoresTheFiguresOfTheSummarySheet_data()
{
    QTest::addColumn<qint64>("estimate");
    QTest::addColumn<qint64>("nonTaxable");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("rounding");
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("taxCode");

    // KU_TAX_K per caption, as the row names show: truncation −1, rounding up 1, half up 0, tax in
    // prices 999, the same codes taxRoundingFromCode reads.
    QTest::newRow("10 % truncated")
            << qint64(1000000) << qint64(0) << qint64(0) << u"10"_qs << u"切り捨て"_qs
            << qint64(100000) << qint64(1100000) << qint64(-1);
    QTest::newRow("12,345.7 truncated")
            << qint64(123457) << qint64(0) << qint64(0) << u"10"_qs << u"切り捨て"_qs
            << qint64(12345) << qint64(135802) << qint64(-1);
    QTest::newRow("12,345.7 rounded up")
            << qint64(123457) << qint64(0) << qint64(0) << u"10"_qs << u"切り上げ"_qs
            << qint64(12346) << qint64(135803) << qint64(1);
    QTest::newRow("12,345.7 rounded half up")
            << qint64(123457) << qint64(0) << qint64(0) << u"10"_qs << u"四捨五入"_qs
            << qint64(12346) << qint64(135803) << qint64(0);
    // Tax in prices stores a tax of 0 and a total equal to the estimate of 1,000,000.
    QTest::newRow("tax included in prices")
            << qint64(1000000) << qint64(0) << qint64(0) << u"10"_qs << u"単価内税"_qs << qint64(0)
            << qint64(1000000) << qint64(999);
    // The non-taxable line is part of the work type's amount but not of the taxable base.
    QTest::newRow("non-taxable detail line")
            << qint64(1000000) << qint64(50000) << qint64(0) << u"10"_qs << u"切り捨て"_qs
            << qint64(95000) << qint64(1095000) << qint64(-1);
    // The discount worked back from a typed total of 1,000,000.
    QTest::newRow("discount from a typed total")
            << qint64(1100000) << qint64(0) << qint64(190909) << u"10"_qs << u"切り捨て"_qs
            << qint64(90909) << qint64(1000000) << qint64(-1);
}

void CoverTest::confirmingStoresTheFiguresOfTheSummarySheet()
{
    QFETCH(qint64, estimate);
    QFETCH(qint64, nonTaxable);
    QFETCH(qint64, discount);
    QFETCH(QString, rate);
    QFETCH(QString, rounding);
    QFETCH(qint64, tax);
    QFETCH(qint64, total);
    QFETCH(qint64, taxCode);

    WorkDatabase work;
    db::Transaction tx(work.connection());
    seedEstimate(tx, estimate, nonTaxable);
    // The seeded non-taxable line must be found before confirming; a nonTaxable of 0 seeds no
    // detail line and must read 0.
    QCOMPARE(nonTaxableAmount(tx), nonTaxable);

    CoverHeader h = sampleHeader();
    h.discount = discount;
    h.rate = parseRate(rate);
    // The optional is dereferenced directly, so every caption in the table has to be one
    // taxRoundingFromCaption knows.
    h.rounding = *taxRoundingFromCaption(rounding);
    // The estimate and budget are not set on the header; the stored KIN_01 and KIN_05 must come
    // from the seeded sheet.
    confirmCover(tx, h);

    const db::Row row = tx.queryOne(u"select * from M_1"_qs);
    QCOMPARE(row.int64(u"KIN_01"_qs), estimate);
    QCOMPARE(row.int64(u"KIN_02"_qs), discount);
    QCOMPARE(row.int64(u"KIN_03"_qs), tax);
    QCOMPARE(row.int64(u"KIN_04"_qs), total);
    QCOMPARE(row.int64(u"KIN_05"_qs), estimate * 6 / 10);
    // ZEI_RITU is numeric; comparing as doubles checks that a typed rate such as 10 or 6.5 is
    // stored as that value.
    QCOMPARE(row.numeric(u"ZEI_RITU"_qs)->toDouble(), rate.toDouble());
    QCOMPARE(row.int64(u"KU_TAX_K"_qs), taxCode);
}

void CoverTest::confirmedHeaderReadsBackAsConfirmed()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    seedEstimate(tx, 1000000, 0);
    CoverHeader h = sampleHeader();
    h.rate = parseRate(u"8"_qs);
    h.rounding = TaxRounding::HalfUp;
    // confirmCover returns the header as stored; the second confirmation and the later read-back
    // comparisons both start from it.
    const CoverHeader stored = confirmCover(tx, h);
    confirmCover(tx, stored); // a second confirmation replaces the row

    QCOMPARE(tx.queryOne(u"select count(*) as N from M_1"_qs).int64(u"N"_qs), 1);
    const db::Row row = tx.queryOne(u"select * from M_1"_qs);
    // After confirmation no estimate number is stored (M_NO null) and MITU_KU is 1; names[4], the
    // first remark, appears in both MEMO01 and NAME05.
    QVERIFY(row.isNull(u"TANTOU_CD3"_qs));
    QVERIFY(row.isNull(u"M_NO"_qs));
    QCOMPARE(row.int64(u"MITU_KU"_qs), 1);
    QCOMPARE(row.text(u"MEMO01"_qs), u"備考一"_qs);
    QCOMPARE(row.text(u"NAME05"_qs), u"備考一"_qs);

    const CoverHeader back = readCover(tx);
    QCOMPARE(back.names, stored.names);
    QCOMPARE(back.memos, stored.memos);
    QCOMPARE(back.customerCode, 12);
    QCOMPARE(back.branchCode, 2);
    QCOMPARE(back.staff1, 1);
    QCOMPARE(back.staff2, 2);
    QCOMPARE(back.staff3, 0);
    QCOMPARE(back.jobNumber, u"J-0042"_qs);
    // 8 % of 1,000,000 is exactly 80,000, so half up has no fraction to round: the total is
    // 1,080,000 and the budget 60 % = 600,000.
    QCOMPARE(back.estimate, 1000000);
    QCOMPARE(back.tax, 80000);
    QCOMPARE(back.total, 1080000);
    QCOMPARE(back.budget, 600000);
    QCOMPARE(back.rate, parseRate(u"8"_qs));
    QCOMPARE(back.rounding, TaxRounding::HalfUp);
    QCOMPARE(back.status, u"受注"_qs);
    QCOMPARE(back.issueDate, QDate(2026, 4, 1));
    QCOMPARE(back.estimateDate, QDate(2026, 3, 25));
    QCOMPARE(back.pcName, u"WS01"_qs);
}

void CoverTest::emptyWorkingHeaderReadsAsNewEstimate()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // With nothing confirmed, readCover gives defaults: no estimate number, empty names,
    // truncation and a null estimate date.
    const CoverHeader h = readCover(tx);
    QVERIFY(!h.estimateNo);
    QVERIFY(h.names[1].isEmpty());
    QCOMPARE(h.rounding, TaxRounding::Truncate);
    QVERIFY(h.estimateDate.isNull());
}

void CoverTest::honorificAddressesPrivateClientsByName_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("jobName");

    // Only the private client's name is put before the phrase, with 様 between; the builder,
    // limited-company and branch names, and an absent customer, give the phrase alone.
    QTest::newRow("private client")
            << u"山田 太郎"_qs << u"邸新築工事"_qs << u"山田 太郎 様 邸新築工事"_qs;
    QTest::newRow("builder") << u"青葉建設"_qs << u"邸新築工事"_qs << u"邸新築工事"_qs;
    QTest::newRow("limited company") << u"(有)青葉"_qs << u"改修工事"_qs << u"改修工事"_qs;
    QTest::newRow("branch office") << u"緑町支店"_qs << u"改修工事"_qs << u"改修工事"_qs;
    QTest::newRow("no customer") << QString() << u"改修工事"_qs << u"改修工事"_qs;
    // An empty phrase leaves the previous job name passed as the third argument unchanged.
    QTest::newRow("nothing taken") << u"山田 太郎"_qs << QString() << u"前の名称"_qs;
}

void CoverTest::honorificAddressesPrivateClientsByName()
{
    QFETCH(QString, customer);
    QFETCH(QString, phrase);
    QFETCH(QString, jobName);
    QCOMPARE(jobNameWithHonorific(customer, phrase, u"前の名称"_qs), jobName);
}

QTEST_GUILESS_MAIN(CoverTest)
#include "covertest.moc"
