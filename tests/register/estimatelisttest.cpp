#include "register/estimatelist.h"

#include "db/transaction.h"
#include "schema/estimatedatabase.h"
#include "testdatabase.h"

#include <QTest>

using namespace vela;
using vela::reg::EstimateSearch;
using vela::reg::Sorting;

namespace {

// A database with the registered headers' table and five estimates, one of each status:
// № (status, customer, job, date, KIN_01 / KIN_02 / KIN_05).
struct RegisteredEstimates
{
    test::TestDatabase place{u"estimatelist"_qs};

    RegisteredEstimates()
    {
        db::Transaction tx(place.connection());
        for (const QString &ddl : schema::estimateDatabaseDdl())
            if (ddl.contains(u"TABLE DAT_MITUMORI_H ("_qs))
                tx.exec(ddl);
        tx.commit();
        db::Transaction fill(place.connection());
        db::Statement insert = fill.prepare(
                u"insert into DAT_MITUMORI_H (M_NO,MITU_KU,NAME01,NAME02,NAME03,CD_SITEN,"
                "E_DATE03,KIN_01,KIN_02,KIN_05) values (:M_NO,:MITU_KU,:NAME01,:NAME02,"
                ":NAME03,:CD_SITEN,:E_DATE03,:KIN_01,:KIN_02,:KIN_05)"_qs);
        struct Header
        {
            qint64 number;
            std::optional<qint64> status;
            QString customer, job;
            QDate date;
            qint64 estimate, discount, budget;
        };
        const std::vector<Header> headers = {
                {1, std::nullopt, u"山田 太郎"_qs, u"邸新築工事"_qs, {2026, 1, 10}, 900, 0, 100},
                {2, 0, u"青葉建設"_qs, u"倉庫改修工事"_qs, {2026, 2, 10}, 500, 0, 450},
                {3, 1, u"O'Brien"_qs, u"店舗内装工事"_qs, {2026, 3, 10}, 700, 100, 100},
                {4, -1, u"青葉建設"_qs, u"外構工事"_qs, {2026, 4, 10}, 300, 0, 0},
                {5, -2, u"緑町商会"_qs, u"事務所改修工事"_qs, {2026, 5, 10}, 800, 0, 790},
        };
        for (const Header &h : headers) {
            insert.bind({{u"M_NO"_qs, h.number},
                         {u"MITU_KU"_qs, h.status},
                         {u"NAME01"_qs, h.customer},
                         {u"NAME02"_qs, h.job},
                         {u"NAME03"_qs, u"横浜市"_qs},
                         {u"CD_SITEN"_qs, h.number % 2 + 1},
                         {u"E_DATE03"_qs, h.date},
                         {u"KIN_01"_qs, h.estimate},
                         {u"KIN_02"_qs, h.discount},
                         {u"KIN_05"_qs, h.budget}});
            insert.execute();
        }
        fill.commit();
    }
};

QList<qint64> numbers(db::Connection &c,
                      const EstimateSearch &search,
                      const std::optional<Sorting> &sorting = std::nullopt)
{
    db::Transaction tx(c);
    QList<qint64> found;
    for (const reg::EstimateListRow &row : reg::searchEstimates(tx, search, sorting))
        found.append(row.number);
    return found;
}

EstimateSearch withStatus(const QString &status)
{
    EstimateSearch s;
    s.status = status;
    return s;
}

} // namespace

class EstimateListTest : public QObject
{
    Q_OBJECT

private slots:
    void searchesFindWhatTheirFieldsSay_data();
    void searchesFindWhatTheirFieldsSay();
    void sortingByAColumnTitleUsesItsKeyAndReversesOnTheSecondClick();
    void aDeletedEstimateIsListedUnderNoFilter();
    void theListShowsCalculatedColumnsAndTheStatusChange();
};

void EstimateListTest::searchesFindWhatTheirFieldsSay_data()
{
    QTest::addColumn<EstimateSearch>("search");
    QTest::addColumn<QList<qint64>>("found");

    QTest::newRow("no filter: everything, newest number first")
            << EstimateSearch{} << QList<qint64>{5, 4, 3, 2, 1};
    QTest::newRow("有効 hides the void one, keeps invoiced and unset")
            << withStatus(u"有効"_qs) << QList<qint64>{5, 3, 2, 1};
    QTest::newRow("営業中 includes an unset status")
            << withStatus(u"営業中"_qs) << QList<qint64>{2, 1};
    QTest::newRow("受注") << withStatus(u"受注"_qs) << QList<qint64>{3};
    QTest::newRow("無効") << withStatus(u"無効"_qs) << QList<qint64>{4};
    QTest::newRow("請求書") << withStatus(u"請求書"_qs) << QList<qint64>{5};

    EstimateSearch quote;
    quote.customer = u"O'B"_qs;
    QTest::newRow("a name with a single quote") << quote << QList<qint64>{3};
    EstimateSearch job;
    job.jobName = u"改修"_qs;
    job.customer = u"建設"_qs;
    QTest::newRow("two texts must both match") << job << QList<qint64>{2};
    EstimateSearch range;
    range.fromYear = 2026, range.fromMonth = 2, range.fromDay = 10;
    range.toYear = 2026, range.toMonth = 4, range.toDay = 9;
    QTest::newRow("a date range") << range << QList<qint64>{3, 2};
    EstimateSearch noDay;
    noDay.fromYear = 2026, noDay.fromMonth = 4;
    QTest::newRow("a from-date without its day adds no bound")
            << noDay << QList<qint64>{5, 4, 3, 2, 1};
    EstimateSearch numbersAndBranch;
    numbersAndBranch.numberFrom = u"2"_qs;
    numbersAndBranch.numberTo = u"4"_qs;
    numbersAndBranch.branch = u"1"_qs;
    QTest::newRow("a number range and a branch") << numbersAndBranch << QList<qint64>{4, 2};
}

void EstimateListTest::searchesFindWhatTheirFieldsSay()
{
    QFETCH(EstimateSearch, search);
    RegisteredEstimates db;

    QTEST(numbers(db.place.connection(), search), "found");
}

void EstimateListTest::sortingByAColumnTitleUsesItsKeyAndReversesOnTheSecondClick()
{
    RegisteredEstimates db;
    // Profit shown: 800, 50, 500, 300, 10; KIN_01: 900, 500, 700, 300, 800.
    QCOMPARE(numbers(db.place.connection(), {}, Sorting{u"KIN_ARARI"_qs, false}),
             (QList<qint64>{4, 2, 3, 5, 1}));
    QCOMPARE(numbers(db.place.connection(), {}, Sorting{u"KIN_ARARI"_qs, true}),
             (QList<qint64>{1, 5, 3, 2, 4}));
    // The status sorts by its code (an unset one first), not by its caption.
    QCOMPARE(numbers(db.place.connection(), {}, Sorting{u"KU_NAME"_qs, false}),
             (QList<qint64>{1, 5, 4, 2, 3}));
    // A field that is no column of the list cannot reach the statement.
    QCOMPARE(numbers(db.place.connection(), {}, Sorting{u"1; drop table X"_qs, false}),
             (QList<qint64>{5, 4, 3, 2, 1}));
}

void EstimateListTest::aDeletedEstimateIsListedUnderNoFilter()
{
    RegisteredEstimates db;
    {
        db::Transaction tx(db.place.connection());
        reg::markEstimateDeleted(tx, 2, QDate(2026, 12, 13));
        tx.commit();
    }

    for (const QString &status : QStringList{QString()} + reg::statusFilters())
        QVERIFY2(!numbers(db.place.connection(), withStatus(status)).contains(2),
                 qPrintable(status));
    EstimateSearch byNumber;
    byNumber.numberFrom = byNumber.numberTo = u"2"_qs;
    QCOMPARE(numbers(db.place.connection(), byNumber), QList<qint64>{});
}

void EstimateListTest::theListShowsCalculatedColumnsAndTheStatusChange()
{
    RegisteredEstimates db;
    db::Transaction tx(db.place.connection());
    QVERIFY(reg::changeEstimateStatus(tx, 3, u"無効"_qs));
    QVERIFY(!reg::changeEstimateStatus(tx, 3, u"不明"_qs));

    EstimateSearch byNumber;
    byNumber.numberFrom = byNumber.numberTo = u"3"_qs;
    const auto rows = reg::searchEstimates(tx, byNumber);

    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].estimate, qint64(600));
    QCOMPARE(rows[0].profit, qint64(500));
    QCOMPARE(rows[0].status, u"無効"_qs);
    QCOMPARE(rows[0].estimateDate, QDate(2026, 3, 10));
}

QTEST_GUILESS_MAIN(EstimateListTest)
#include "estimatelisttest.moc"
