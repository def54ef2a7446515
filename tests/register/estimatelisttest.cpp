/*
 * Checks the registered estimate list: searching and sorting with searchEstimates, deleting and
 * changing status, and reading a registered sheet's lines. Each test builds a fresh
 * RegisteredEstimates fixture and compares the estimate numbers or line names it returns, in
 * order. The expected lists follow the fixture's contents, so changing the fixture means changing
 * these rows.
 */
#include "register/estimatelist.h"

#include "db/transaction.h"
#include "registeredestimates.h"

#include <QTest>

using namespace vela;
using vela::reg::EstimateSearch;
using vela::reg::Sorting;
using vela::test::RegisteredEstimates;

namespace {

// Collects the numbers in the order searchEstimates returns them, because the checks compare order
// too. The transaction is only read and never committed.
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
    void theLineTabsReadTheirSheetInOrderWithoutDeletedLines_data();
    void theLineTabsReadTheirSheetInOrderWithoutDeletedLines();
};

void EstimateListTest::searchesFindWhatTheirFieldsSay_data()
{
    QTest::addColumn<EstimateSearch>("search");
    QTest::addColumn<QList<qint64>>("found");

    // With no filter, every estimate comes back in descending number order.
    QTest::newRow("no filter: everything, newest number first")
            << EstimateSearch{} << QList<qint64>{5, 4, 3, 2, 1};
    // Estimate 4 is the void one and 5 the invoiced one, so 有効 drops only 4.
    QTest::newRow("有効 hides the void one, keeps invoiced and unset")
            << withStatus(u"有効"_qs) << QList<qint64>{5, 3, 2, 1};
    QTest::newRow("営業中 includes an unset status")
            << withStatus(u"営業中"_qs) << QList<qint64>{2, 1};
    QTest::newRow("受注") << withStatus(u"受注"_qs) << QList<qint64>{3};
    QTest::newRow("無効") << withStatus(u"無効"_qs) << QList<qint64>{4};
    QTest::newRow("請求書") << withStatus(u"請求書"_qs) << QList<qint64>{5};

    // A quote in the text must reach the query as data: it matches estimate 3's customer and must
    // not break the statement.
    EstimateSearch quote;
    quote.customer = u"O'B"_qs;
    QTest::newRow("a name with a single quote") << quote << QList<qint64>{3};
    EstimateSearch percent;
    percent.jobName = u"%"_qs;
    // % and _ are LIKE wildcards. They must match only themselves, so a job name or place without
    // them finds nothing.
    QTest::newRow("a typed % is a percent sign, not any text") << percent << QList<qint64>{};
    EstimateSearch underscore;
    underscore.place = u"横浜市_"_qs;
    QTest::newRow("a typed _ is an underscore, not any character") << underscore << QList<qint64>{};
    EstimateSearch backslash;
    backslash.place = u"\\市1"_qs;
    QTest::newRow("a typed backslash escapes nothing") << backslash << QList<qint64>{};
    EstimateSearch place;
    place.place = u"市1"_qs;
    QTest::newRow("a part of the place") << place << QList<qint64>{1};
    EstimateSearch job;
    job.jobName = u"改修"_qs;
    job.customer = u"建設"_qs;
    QTest::newRow("two texts must both match") << job << QList<qint64>{2};
    EstimateSearch range;
    range.fromYear = 2026, range.fromMonth = 2, range.fromDay = 10;
    range.toYear = 2026, range.toMonth = 4, range.toDay = 9;
    // Of the five estimates, only 3 and 2 fall between the two dates.
    QTest::newRow("a date range") << range << QList<qint64>{3, 2};
    EstimateSearch noDay;
    noDay.fromYear = 2026, noDay.fromMonth = 4;
    // A date counts only with year, month and day all set. A partial one is ignored, so every
    // estimate is found.
    QTest::newRow("a from-date without its day adds no bound")
            << noDay << QList<qint64>{5, 4, 3, 2, 1};
    EstimateSearch numbersAndBranch;
    numbersAndBranch.numberFrom = u"2"_qs;
    numbersAndBranch.numberTo = u"4"_qs;
    numbersAndBranch.branch = u"1"_qs;
    // Numbers 2 to 4 and branch 1 give 4 and 2, so estimate 3 is left out by its branch.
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
    // The KIN_ARARI title sorts by KIN_01 and not by the shown profit. False is ascending: KIN_01
    // of 300, 500, 700, 800 and 900 gives 4, 2, 3, 5, 1, whereas the profit would give 5, 2, 4, 3,
    // 1.
    RegisteredEstimates db;
    // Profit shown: 800, 50, 500, 300, 10; KIN_01: 900, 500, 700, 300, 800.
    QCOMPARE(numbers(db.place.connection(), {}, Sorting{u"KIN_ARARI"_qs, false}),
             (QList<qint64>{4, 2, 3, 5, 1}));
    // True is the second click and reverses the same order.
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
        // Estimate 2 is marked deleted and committed before the searches run.
        reg::markEstimateDeleted(tx, 2, QDate(2026, 12, 13));
        tx.commit();
    }

    // An empty status and every status filter must leave estimate 2 out.
    for (const QString &status : QStringList{QString()} + reg::statusFilters())
        QVERIFY2(!numbers(db.place.connection(), withStatus(status)).contains(2),
                 qPrintable(status));
    EstimateSearch byNumber;
    byNumber.numberFrom = byNumber.numberTo = u"2"_qs;
    // Even a search for exactly number 2 returns nothing.
    QCOMPARE(numbers(db.place.connection(), byNumber), QList<qint64>{});
}

void EstimateListTest::theListShowsCalculatedColumnsAndTheStatusChange()
{
    RegisteredEstimates db;
    db::Transaction tx(db.place.connection());
    // A known caption changes the status, and an unknown one returns false. The search below runs
    // in the same uncommitted transaction, so it sees the change.
    QVERIFY(reg::changeEstimateStatus(tx, 3, u"無効"_qs));
    QVERIFY(!reg::changeEstimateStatus(tx, 3, u"不明"_qs));

    EstimateSearch byNumber;
    byNumber.numberFrom = byNumber.numberTo = u"3"_qs;
    const auto rows = reg::searchEstimates(tx, byNumber);

    QCOMPARE(rows.size(), size_t(1));
    // The estimate and profit columns are calculated for the list. Estimate 3's KIN_01 of 700
    // still gives a profit of 500 here.
    QCOMPARE(rows[0].estimate, qint64(600));
    QCOMPARE(rows[0].profit, qint64(500));
    QCOMPARE(rows[0].status, u"無効"_qs);
    QCOMPARE(rows[0].estimateDate, QDate(2026, 3, 10));
}

void EstimateListTest::theLineTabsReadTheirSheetInOrderWithoutDeletedLines_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<qint64>("l");
    QTest::addColumn<qint64>("m");
    QTest::addColumn<QStringList>("names");

    // The summary needs no l or m. A breakdown takes its summary line's l, and a detail takes both
    // l and m. 諸経費 has no breakdown lines, so the expected list is empty.
    QTest::newRow("集計表") << int(sheet::Level::Summary) << qint64(0) << qint64(0)
                            << QStringList{u"仮設工事"_qs, u"諸経費"_qs};
    QTest::newRow("内訳書 under 仮設工事") << int(sheet::Level::Breakdown) << qint64(1) << qint64(0)
                                           << QStringList{u"足場"_qs, u"養生"_qs};
    QTest::newRow("内訳書 under 諸経費")
            << int(sheet::Level::Breakdown) << qint64(2) << qint64(0) << QStringList{};
    QTest::newRow("明細書 under 足場")
            << int(sheet::Level::Detail) << qint64(1) << qint64(1) << QStringList{u"単管"_qs};
}

void EstimateListTest::theLineTabsReadTheirSheetInOrderWithoutDeletedLines()
{
    QFETCH(int, level);
    QFETCH(qint64, l);
    QFETCH(qint64, m);
    RegisteredEstimates db;
    db::Transaction tx(db.connection());

    QStringList names;
    // Reads registered estimate 1. A line with no name01 gives an empty string, so it keeps its
    // place in the list.
    for (const sheet::Line &line : reg::registeredLines(tx, 1, sheet::Level(level), l, m))
        names.append(line.name01.value_or(QString()));

    QTEST(names, "names");
}

QTEST_GUILESS_MAIN(EstimateListTest)
#include "estimatelisttest.moc"
