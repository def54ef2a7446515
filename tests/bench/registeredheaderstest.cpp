/*
 * Generates 3000 estimate headers once, with a fixed seed and a fixed today, into a recreated
 * Estimate database, and commits them. It then checks the table against the returned description:
 * the count, unique numbering in date order, the number sequence continuing after them, an even
 * spread over the ten years before today, row-for-row agreement, and the mix of statuses, deleted
 * rows and job-name matches. initTestCase must run first, because every test reads the shared
 * m_database and m_generated.
 */
#include "registeredheaders.h"

#include "db/transaction.h"
#include "schema/estimatedatabase.h"
#include "testdatabase.h"

#include <QTest>

#include <map>

using namespace vela;
using vela::bench::RegisteredHeader;
using vela::test::TestDatabase;

namespace {

constexpr int headerCount = 3000;
constexpr quint32 seed = 7;
// A fixed date rather than the current one keeps the ten-year window and the per-year counts
// reproducible.
const QDate today(2026, 6, 15);

// Runs sql in its own transaction and reads its column N. A null N gives -1, which none of the
// expected counts equals.
qint64 number(db::Connection &c, const QString &sql)
{
    db::Transaction tx(c);
    return tx.queryOne(sql).int64(u"N"_qs).value_or(-1);
}

} // namespace

class RegisteredHeadersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void theEstimatesSpreadEvenlyOverTenYearsNumberedInDateOrder();
    void theDescriptionMatchesTheTableRowForRow();
    void statusesAreMixedAndAFewEstimatesAreDeleted();

private:
    std::unique_ptr<TestDatabase> m_database;
    bench::RegisteredHeaders m_generated;
};

void RegisteredHeadersTest::initTestCase()
{
    // A new Estimate database in place of the empty one the fixture made: the generator
    // continues the number sequence of the shared schema.
    m_database = std::make_unique<TestDatabase>(u"headers"_qs);
    const db::ConnectionParams params = m_database->params();
    m_database->connection().dropDatabase();
    schema::createEstimateDatabase(params);
    m_database->connection().setParams(params);
    db::Transaction tx(m_database->connection());
    m_generated = bench::generateRegisteredHeaders(tx, headerCount, seed, today);
    // The commit is needed so that number() and the other tests, each opening a new transaction,
    // see the generated rows.
    tx.commit();
}

void RegisteredHeadersTest::cleanupTestCase()
{
    m_database.reset();
}

void RegisteredHeadersTest::theEstimatesSpreadEvenlyOverTenYearsNumberedInDateOrder()
{
    db::Connection &c = m_database->connection();
    QCOMPARE(number(c, u"select count(*) as N from DAT_MITUMORI_H"_qs), headerCount);
    QCOMPARE(number(c, u"select count(distinct M_NO) as N from DAT_MITUMORI_H"_qs), headerCount);
    // Each estimate is paired with the one numbered right after it. Any pair whose later number
    // carries an earlier E_DATE03 breaks date order, so the count must be 0.
    QCOMPARE(number(c,
                    u"select count(*) as N from DAT_MITUMORI_H a join DAT_MITUMORI_H b "
                    "on b.M_NO=a.M_NO+1 where b.E_DATE03<a.E_DATE03"_qs),
             0);
    // Registering a new estimate takes the number after the last one.
    QCOMPARE(number(c, u"select gen_id(MITUMORI_H_ID, 1) as N from RDB$DATABASE"_qs),
             headerCount + 1);

    std::map<int, int> byYearBack;
    for (const RegisteredHeader &h : m_generated.headers) {
        QVERIFY2(h.estimateDate > today.addYears(-10) && h.estimateDate <= today,
                 qPrintable(h.estimateDate.toString(Qt::ISODate)));
        // Years back is whole days before today divided by 365.25 and truncated. For example, 400
        // days gives 1, and the oldest possible date, 3651 days back, gives 9, so the buckets run
        // from 0 to 9.
        ++byYearBack[int(h.estimateDate.daysTo(today) / 365.25)];
    }
    // About a tenth in each year, so that the list as it opens shows about a tenth of them.
    QCOMPARE(int(byYearBack.size()), 10);
    for (const auto &[yearBack, n] : byYearBack)
        QVERIFY2(n > headerCount / 10 * 8 / 10 && n < headerCount / 10 * 12 / 10,
                 qPrintable(u"%1 years back: %2"_qs.arg(yearBack).arg(n)));
}

void RegisteredHeadersTest::theDescriptionMatchesTheTableRowForRow()
{
    db::Transaction tx(m_database->connection());
    const std::vector<db::Row> rows
            = tx.query(u"select M_NO, E_DATE03, MITU_KU, E_DATE04, NAME02 from DAT_MITUMORI_H "
                       "order by M_NO"_qs);
    // Rows sorted by M_NO are matched to headers by index, so the description must list headers in
    // number order.
    QCOMPARE(rows.size(), m_generated.headers.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const db::Row &r = rows[i];
        const RegisteredHeader &h = m_generated.headers[i];
        QCOMPARE(*r.int64(u"M_NO"_qs), h.number);
        QCOMPARE(*r.date(u"E_DATE03"_qs), h.estimateDate);
        // MITU_KU is compared as an optional, so a null column must match an empty status.
        QCOMPARE(r.int64(u"MITU_KU"_qs), h.status);
        QCOMPARE(!r.isNull(u"E_DATE04"_qs), h.deleted);
        QCOMPARE(*r.text(u"NAME02"_qs), h.jobName);
    }
}

void RegisteredHeadersTest::statusesAreMixedAndAFewEstimatesAreDeleted()
{
    // The share is a whole percentage of all headers, truncated. For example, 89 of 3000 gives
    // 8900/3000 = 2.
    const auto share = [this](const std::function<bool(const RegisteredHeader &)> &which) {
        return m_generated.count(which) * 100 / headerCount;
    };
    using H = const RegisteredHeader &;
    // A null status and status 0 both count as the ordinary case.
    QVERIFY(share([](H h) { return !h.status || *h.status == 0; }) >= 60);
    for (const qint64 status : {1, -1, -2})
        QVERIFY2(share([status](H h) { return h.status == status; }) >= 2,
                 qPrintable(QString::number(status)));
    const int deleted = m_generated.count([](H h) { return h.deleted; });
    // headerCount/50 caps the deleted estimates at 60.
    QVERIFY2(deleted > 0 && deleted <= headerCount / 50, qPrintable(QString::number(deleted)));
    // The name search finds a few in a hundred: enough rows to time, few enough to read.
    const QString fragment = bench::jobNameFragment();
    const int named = share([&fragment](H h) { return h.jobName.contains(fragment); });
    // The bounds are whole percentages, so with 3000 headers between 30 and 179 names may contain
    // the fragment.
    QVERIFY2(named >= 1 && named <= 5, qPrintable(QString::number(named)));
}

QTEST_GUILESS_MAIN(RegisteredHeadersTest)
#include "registeredheaderstest.moc"
