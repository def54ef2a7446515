/*
 * Exercises the database layer against a real test database: values bound to named parameters and
 * read back, NULL handling, prepared statements reused across many rows, committed and abandoned
 * transactions, the number of rows each query call expects, the contents of errors, and lock waits
 * between two connections. One TestDatabase serves the whole run, and its table T and generator
 * T_ID are created once. init empties T before every test function, so each one starts with no
 * rows while the generator keeps counting. The lock tests open further connections from the same
 * parameters, one of them on a second thread, to hold the same row and contend for it.
 */
#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "testdatabase.h"

#include <QElapsedTimer>
#include <QTest>

#include <QThread>

#include <limits>
#include <optional>
#include <thread>

using namespace vela::db;
using vela::test::TestDatabase;

class DataAccessTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void exactValuesRoundTrip_data();
    void exactValuesRoundTrip();
    void japaneseTextFillsTheColumnWidthAndNoMore();
    void nullsAreEmptyOptionalsBothWays();
    void bindingANameTheStatementLacksFails();
    void aPreparedStatementServesABatchInOneTransaction();
    void anUncommittedTransactionLeavesNothing();
    void insertReturningGivesTheGeneratedNumber();
    void queriesSayTheShapeTheyExpect();
    void errorsCarryCodeMessageAndStatement();
    void reportsWhetherATableExists();
    void wrongPasswordIsRefused();
    void aRowHeldElsewhereIsAwaitedForTheLockTimeoutOnly();
    void aRowChangedElsewhereWhileAwaitedIsALockConflict_data();
    void aRowChangedElsewhereWhileAwaitedIsALockConflict();

private:
    // Created in initTestCase and deleted in cleanupTestCase, so every test function shares this
    // one database and its connection.
    TestDatabase *m_db = nullptr;
};

void DataAccessTest::initTestCase()
{
    m_db = new TestDatabase(QStringLiteral("dataaccess"));
    Transaction tx(m_db->connection());
    // T has one column per value kind the round-trip rows check, so each data row can name a
    // single column and leave the rest NULL.
    tx.exec(u"CREATE TABLE T (ID INTEGER, S SMALLINT, B BIGINT, AMOUNT NUMERIC(18,0), "
            "QTY NUMERIC(18,4), RATE NUMERIC(18,2), F DOUBLE PRECISION, NAME VARCHAR(80), "
            "D DATE, TS TIMESTAMP, C CHAR(4))"_qs);
    // Used only by insertReturningGivesTheGeneratedNumber; it is never reset, so that test
    // compares two numbers rather than expecting fixed ones.
    tx.exec(u"CREATE GENERATOR T_ID"_qs);
    tx.commit();
}

void DataAccessTest::cleanupTestCase()
{
    delete m_db;
}

void DataAccessTest::init()
{
    Transaction tx(m_db->connection());
    // Committed before the test body runs, so a test's own transaction never sees rows an earlier
    // test left in T.
    tx.exec(u"DELETE FROM T"_qs);
    tx.commit();
}

void DataAccessTest::exactValuesRoundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("stored");
    QTest::addColumn<Value>("expected");

    // The qint64 extremes show that NUMERIC(18,0) and BIGINT keep every bit, with no detour
    // through double.
    const qint64 largest = std::numeric_limits<qint64>::max();
    const qint64 smallest = std::numeric_limits<qint64>::min();
    QTest::newRow("largest amount") << u"AMOUNT"_qs << Value(largest) << Value(largest);
    QTest::newRow("most negative amount") << u"AMOUNT"_qs << Value(smallest) << Value(smallest);
    QTest::newRow("negative yen") << u"AMOUNT"_qs << Value(qint64(-1498)) << Value(qint64(-1498));
    QTest::newRow("quantity keeps four decimals")
            << u"QTY"_qs << Value(Numeric{-123456789012345678, 4})
            << Value(Numeric{-123456789012345678, 4});
    // An integer bound to a four-decimal column comes back at that scale: 7 becomes 70000 units of
    // 0.0001.
    QTest::newRow("integer into a quantity")
            << u"QTY"_qs << Value(qint64(7)) << Value(Numeric{70000, 4});
    // Numeric{-5, 3} is -0.005, which the column widens without loss to -50 units at scale 4.
    QTest::newRow("two-decimal value into a quantity")
            << u"QTY"_qs << Value(Numeric{-5, 3}) << Value(Numeric{-50, 4});
    QTest::newRow("tax rate") << u"RATE"_qs << Value(Numeric{1000, 2}) << Value(Numeric{1000, 2});
    // An int bound to SMALLINT is read back as qint64, so stored and expected differ in type on
    // purpose.
    QTest::newRow("smallint") << u"S"_qs << Value(-32768) << Value(qint64(-32768));
    QTest::newRow("bigint") << u"B"_qs << Value(largest) << Value(largest);
    // 0.1 has no exact binary form, so the row only passes if the double goes through unchanged,
    // not printed and parsed again.
    QTest::newRow("double") << u"F"_qs << Value(0.1) << Value(0.1);
    QTest::newRow("date") << u"D"_qs << Value(QDate(1899, 12, 30)) << Value(QDate(1899, 12, 30));
    QTest::newRow("leap day") << u"D"_qs << Value(QDate(2024, 2, 29)) << Value(QDate(2024, 2, 29));
    const QDateTime ts(QDate(2026, 12, 12), QTime(23, 59, 58, 123));
    QTest::newRow("timestamp") << u"TS"_qs << Value(ts) << Value(ts);
    // CHAR(4) pads "ab" with spaces on the server; the expected value shows that reading strips
    // them again.
    QTest::newRow("char is trimmed") << u"C"_qs << Value(u"ab"_qs) << Value(u"ab"_qs);
    QTest::newRow("text with quote")
            << u"NAME"_qs << Value(u"O'Brien ㈱髙①"_qs) << Value(u"O'Brien ㈱髙①"_qs);
}

void DataAccessTest::exactValuesRoundTrip()
{
    QFETCH(QString, column);
    QFETCH(Value, stored);
    QFETCH(Value, expected);
    Transaction tx(m_db->connection());
    // The column name is pasted into the SQL, but the value always travels as the bound parameter
    // :V, which is why a quote in the text needs no escaping.
    tx.exec(u"INSERT INTO T (ID, %1) VALUES (1, :V)"_qs.arg(column), {{u"V"_qs, stored}});
    tx.commit();

    Transaction read(m_db->connection());
    const Row row
            = read.queryOne(u"SELECT %1 FROM T WHERE ID = :ID"_qs.arg(column), {{u"ID"_qs, 1}});
    // Comparing debug strings first makes a failure print both values and their kinds; the ==
    // check after it also catches equal text with different kinds.
    QCOMPARE(row.value(column).toDebugString(), expected.toDebugString());
    QVERIFY(row.value(column) == expected);
}

void DataAccessTest::japaneseTextFillsTheColumnWidthAndNoMore()
{
    // Eighty characters of one CJK ideograph: the column's width of 80 counts characters, not
    // bytes.
    const QString eighty = QString(80, QChar(u'工'));
    Transaction tx(m_db->connection());
    tx.exec(u"INSERT INTO T (ID, NAME) VALUES (1, :NAME)"_qs, {{u"NAME"_qs, eighty}});
    QCOMPARE(tx.queryOne(u"SELECT NAME FROM T"_qs).text(u"NAME"_qs), eighty);
    // One character more must be rejected with DbError rather than cut off silently.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             tx.exec(u"INSERT INTO T (ID, NAME) VALUES (2, :NAME)"_qs,
                                     {{u"NAME"_qs, QString(eighty + u'事')}}));
}

void DataAccessTest::nullsAreEmptyOptionalsBothWays()
{
    Transaction tx(m_db->connection());
    Statement insert = tx.prepare(u"INSERT INTO T (ID, NAME, AMOUNT, D) VALUES (:ID, :NAME, "
                                  ":AMOUNT, :D)"_qs);
    // Both an empty optional and an invalid QDate() are bound as NULL.
    insert.bind(u"ID"_qs, 1).bind(u"NAME"_qs, std::optional<QString>()).bind(u"D"_qs, QDate());
    insert.execute(); // AMOUNT left unbound
    const Row row = tx.queryOne(u"SELECT * FROM T"_qs);
    QVERIFY(!row.text(u"NAME"_qs));
    QVERIFY(!row.int64(u"AMOUNT"_qs));
    QVERIFY(!row.date(u"D"_qs));
    // QTY is not in the INSERT column list at all, so it is NULL without being bound.
    QVERIFY(!row.numeric(u"QTY"_qs));
    // Asked for in lower case, the column is still found although the server reports it as ID.
    QCOMPARE(row.int64(u"id"_qs), 1);
}

void DataAccessTest::bindingANameTheStatementLacksFails()
{
    Transaction tx(m_db->connection());
    Statement s = tx.prepare(u"INSERT INTO T (ID) VALUES (:ID)"_qs);
    // Binding a name the prepared SQL does not contain throws at once, not when the statement
    // runs.
    QVERIFY_THROWS_EXCEPTION(DbError, s.bind(u"NAME"_qs, u"x"_qs));
    // exec with a misspelt parameter name (NAM instead of NAME) fails the same way.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             tx.exec(u"UPDATE T SET NAME = :NAME"_qs, {{u"NAM"_qs, u"x"_qs}}));
}

void DataAccessTest::aPreparedStatementServesABatchInOneTransaction()
{
    Transaction tx(m_db->connection());
    Statement insert = tx.prepare(u"INSERT INTO T (ID, NAME, QTY) VALUES (:ID, :NAME, :QTY)"_qs);
    // The same prepared statement runs 500 times in one transaction, rebinding every parameter per
    // row.
    for (int i = 1; i <= 500; ++i) {
        insert.bind(u"ID"_qs, i);
        // the kinds of bound values change between rows: text, then NULL, then text again
        insert.bind(u"NAME"_qs, i % 3 == 0 ? Value() : Value(u"行%1"_qs.arg(i)));
        // QTY for row i is i × 0.25, at scale 2.
        insert.bind(u"QTY"_qs, Numeric{i * 25, 2});
        QCOMPARE(insert.execute(), 1);
    }
    tx.commit();
    Transaction read(m_db->connection());
    const Row sums = read.queryOne(u"SELECT COUNT(*) AS N, SUM(QTY) AS Q, COUNT(NAME) AS NAMED "
                                   "FROM T"_qs);
    QCOMPARE(sums.int64(u"N"_qs), 500);
    // SUM may come back at another scale, so it is rescaled to 2 first; 25 × (1 + … + 500) = 25 ×
    // 500 × 501 / 2 = 3131250 units.
    QCOMPARE(sums.numeric(u"Q"_qs)->rescaled(2).units, qint64(25) * 500 * 501 / 2);
    // NAME is NULL for every multiple of 3 up to 500, of which there are 166, so COUNT(NAME) is
    // 334.
    QCOMPARE(sums.int64(u"NAMED"_qs), 500 - 166);
    // Row 500 is not a multiple of 3, so after the NULLs in between its NAME is text again.
    QCOMPARE(read.queryOne(u"SELECT NAME FROM T WHERE ID = 500"_qs).text(u"NAME"_qs), u"行500"_qs);
}

void DataAccessTest::anUncommittedTransactionLeavesNothing()
{
    {
        // Leaving this scope destroys tx without commit; the read below proves that this undoes
        // the insert.
        Transaction tx(m_db->connection());
        tx.exec(u"INSERT INTO T (ID) VALUES (1)"_qs);
    }
    Transaction read(m_db->connection());
    QCOMPARE(read.query(u"SELECT * FROM T"_qs).size(), size_t(0));
}

void DataAccessTest::insertReturningGivesTheGeneratedNumber()
{
    Transaction tx(m_db->connection());
    const qint64 first = *tx.execReturning(u"INSERT INTO T (ID, NAME) VALUES "
                                           "(GEN_ID(T_ID,1), :NAME) RETURNING ID"_qs,
                                           {{u"NAME"_qs, u"見積"_qs}})
                                  .int64(u"ID"_qs);
    const qint64 second = *tx.execReturning(u"INSERT INTO T (ID) VALUES (GEN_ID(T_ID,1)) "
                                            "RETURNING ID"_qs)
                                   .int64(u"ID"_qs);
    QCOMPARE(second, first + 1);
}

void DataAccessTest::queriesSayTheShapeTheyExpect()
{
    Transaction tx(m_db->connection());
    // queryOne demands exactly one row and throws on an empty result, while queryOptional returns
    // an empty optional for it.
    QVERIFY_THROWS_EXCEPTION(DbError, tx.queryOne(u"SELECT * FROM T"_qs));
    QVERIFY(!tx.queryOptional(u"SELECT * FROM T"_qs));
    tx.exec(u"INSERT INTO T (ID) VALUES (1)"_qs);
    tx.exec(u"INSERT INTO T (ID) VALUES (2)"_qs);
    // With two rows, queryOptional throws instead of picking one.
    QVERIFY_THROWS_EXCEPTION(DbError, tx.queryOptional(u"SELECT * FROM T"_qs));
    // exec is for statements without a result set and throws when given a SELECT that returns
    // rows.
    QVERIFY_THROWS_EXCEPTION(DbError, tx.exec(u"SELECT * FROM T"_qs));
    const Row row = tx.queryOne(u"SELECT ID, QTY FROM T WHERE ID = 1"_qs);
    // A column the row does not have throws, and so does asking for text from the integer column
    // ID.
    QVERIFY_THROWS_EXCEPTION(DbError, row.value(u"MISSING"_qs));
    QVERIFY_THROWS_EXCEPTION(DbError, row.text(u"ID"_qs));
}

void DataAccessTest::errorsCarryCodeMessageAndStatement()
{
    Transaction tx(m_db->connection());
    const QString sql = u"SELECT * FROM NO_SUCH_TABLE WHERE X = :X"_qs;
    try {
        // The query must fail because the table is missing; reaching QFAIL means no error was
        // raised.
        tx.query(sql, {{u"X"_qs, 1}});
        QFAIL("no error");
    } catch (const DbError &e) {
        // The error keeps the SQL exactly as passed, with its :X name, next to the server's code
        // and message.
        QCOMPARE(e.sql(), sql);
        QVERIFY(e.code() != 0);
        QVERIFY(e.message().contains(u"NO_SUCH_TABLE"_qs));
    }
}

void DataAccessTest::reportsWhetherATableExists()
{
    // The lookup ignores case, since "t" finds T.
    QVERIFY(m_db->connection().tableExists(u"t"_qs));
    QVERIFY(!m_db->connection().tableExists(u"M_2W"_qs));
    // A system table of the server is reported as not existing, just like the unknown M_2W.
    QVERIFY(!m_db->connection().tableExists(u"RDB$RELATIONS"_qs));
}

void DataAccessTest::wrongPasswordIsRefused()
{
    ConnectionParams p = m_db->params();
    p.password = u"wrong"_qs;
    Connection c(p);
    try {
        c.connect();
        QFAIL("connected with a wrong password");
    } catch (const DbError &e) {
        // The refusal's message must not echo the password text that was used.
        QVERIFY(!e.message().contains(u"wrong"_qs));
    }
}

void DataAccessTest::aRowHeldElsewhereIsAwaitedForTheLockTimeoutOnly()
{
    {
        Transaction tx(m_db->connection());
        tx.exec(u"INSERT INTO T (ID, NAME) VALUES (1, 'before')"_qs);
        tx.commit();
    }
    Transaction holder(m_db->connection());
    holder.exec(u"UPDATE T SET NAME='held' WHERE ID=1"_qs);

    ConnectionParams p = m_db->params();
    p.lockTimeoutSeconds = 2; // whole seconds: the server gives up between 1 and 2 s
    Connection other(p);
    other.connect();
    // Started before the transaction opens, so the measured wait covers the whole blocked UPDATE.
    QElapsedTimer waited;
    waited.start();
    try {
        Transaction tx(other);
        tx.exec(u"UPDATE T SET NAME='other' WHERE ID=1"_qs);
        QFAIL("the held row was updated");
    } catch (const DbError &e) {
        // The error must be classed as a lock conflict; code and message are printed when it is
        // not.
        QVERIFY2(e.lockConflict(), qPrintable(u"%1 %2"_qs.arg(e.code()).arg(e.message())));
    }
    // At least 900 ms shows that the statement really waited instead of failing at once, and less
    // than 5000 ms shows that it gave up at the timeout.
    QVERIFY2(waited.elapsed() >= 900, qPrintable(QString::number(waited.elapsed())));
    QVERIFY(waited.elapsed() < 5000);
    // Undoing holder's update lets the read on the other connection see the committed 'before'.
    holder.rollback();
    Transaction tx(other);
    QCOMPARE(tx.queryOne(u"SELECT NAME FROM T WHERE ID=1"_qs).text(u"NAME"_qs), u"before"_qs);
}

void DataAccessTest::aRowChangedElsewhereWhileAwaitedIsALockConflict_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("updated") << u"UPDATE T SET NAME='held' WHERE ID=1"_qs;
    // what an overwrite does to the rows it replaces
    QTest::newRow("deleted") << u"DELETE FROM T WHERE ID=1"_qs;
}

// The waiting statement learns, once the other transaction commits, that the row it waited for
// has changed: nothing of it is done, and the error says so as a lock conflict, whatever the
// other did to the row.
void DataAccessTest::aRowChangedElsewhereWhileAwaitedIsALockConflict()
{
    QFETCH(QString, change);
    {
        Transaction tx(m_db->connection());
        tx.exec(u"INSERT INTO T (ID, NAME) VALUES (1, 'before')"_qs);
        tx.commit();
    }
    Transaction holder(m_db->connection());
    holder.exec(change);

    // Written only by the waiting thread and read only after join, which orders the two accesses.
    std::optional<DbError> error;
    std::thread waiting([&] {
        // A connection of its own, so its UPDATE blocks behind holder's uncommitted change instead
        // of sharing holder's transaction.
        Connection other(m_db->params());
        try {
            Transaction tx(other);
            tx.exec(u"UPDATE T SET NAME='waiting' WHERE ID=1"_qs);
            tx.commit();
        } catch (const DbError &e) {
            error = e;
        }
    });
    Connection monitor(m_db->params());
    // The timer is started inside the loop on its first pass; it allows 5 s for the waiting UPDATE
    // to show up as running in the server's monitoring tables.
    for (QElapsedTimer waited; !waited.isValid() || waited.elapsed() < 5000;) {
        if (!waited.isValid())
            waited.start();
        Transaction tx(monitor);
        // Counts active statements whose text contains 'waiting' on any attachment but the
        // monitor's own; the monitor's query contains 'waiting' too, so that condition is needed.
        if (*tx.queryOne(u"SELECT count(*) AS N FROM MON$STATEMENTS WHERE MON$STATE=1 AND "
                         "MON$SQL_TEXT CONTAINING 'waiting' AND "
                         "MON$ATTACHMENT_ID<>CURRENT_CONNECTION"_qs)
                     .int64(u"N"_qs))
            break;
        // Each pass opens a new transaction, so the next query sees fresh monitoring data; 20 ms
        // keeps the polling light.
        QThread::msleep(20);
    }
    // Committing only after the UPDATE is seen waiting makes it meet the changed row, not run
    // after the commit.
    holder.commit();
    // Joined before error is read, so the thread's write is complete and visible.
    waiting.join();
    QVERIFY2(error, "the row changed meanwhile was updated");
    QVERIFY2(error->lockConflict(),
             qPrintable(u"%1 %2"_qs.arg(error->code()).arg(error->message())));
}

QTEST_GUILESS_MAIN(DataAccessTest)
#include "dataaccesstest.moc"
