/*
 * Checks the operation runners in base: write commits only when its body reports success, and read
 * refuses to write. A row held by another connection's open transaction must end a write with one
 * message and leave the database unchanged. writeReturning covers the three body shapes write
 * accepts (no return value, bool, optional) behind one Returned switch. Each case is then judged
 * by whether its inserted row survives.
 */
#include "base/operation.h"

#include "db/transaction.h"
#include "scriptedmessages.h"
#include "testdatabase.h"

#include <QTest>

#include <optional>

using namespace vela;
using vela::test::ScriptedMessages;
using vela::test::TestDatabase;

namespace {

// What an operation returns to the runner after it has written its row.
enum class Returned { Nothing, True, False, Value, NoValue };

// done means the runner committed. value is filled only for the optional-returning body.
struct Ran
{
    bool done = false;
    std::optional<int> value;
};

// Each body inserts its row before reporting, so a refused body has written something that must
// then be rolled back.
Ran writeReturning(db::Connection &c, base::Messages &messages, Returned returned)
{
    const auto insert = [](db::Transaction &tx) {
        tx.exec(u"INSERT INTO T (N) VALUES (1)"_qs);
    };
    switch (returned) {
    case Returned::Nothing:
        // A body with no return value counts as done whenever it finishes.
        return {base::write(c, messages, insert), std::nullopt};
    case Returned::True:
    case Returned::False:
        // The lambda returns bool, so write is expected to return whether it committed.
        return {base::write(c,
                            messages,
                            [&](db::Transaction &tx) {
                                insert(tx);
                                return returned == Returned::True;
                            }),
                std::nullopt};
    case Returned::Value:
    case Returned::NoValue:
        break;
    }
    const std::optional<int> value = base::write(c, messages, [&](db::Transaction &tx) {
        insert(tx);
        return returned == Returned::Value ? std::optional(7) : std::nullopt;
    });
    // For the optional shape, done is judged by whether a value came back: NoValue gives nullopt,
    // so the operation counts as refused.
    return {value.has_value(), value};
}

int rowsOf(db::Connection &c)
{
    db::Transaction tx(c);
    // The count is dereferenced directly, since COUNT(*) always yields a value.
    return int(*tx.queryOne(u"SELECT COUNT(*) AS N FROM T"_qs).int64(u"N"_qs));
}

void createTable(db::Connection &c)
{
    db::Transaction tx(c);
    tx.exec(u"CREATE TABLE T (N INTEGER)"_qs);
    tx.commit();
}

} // namespace

Q_DECLARE_METATYPE(Returned)
Q_DECLARE_METATYPE(std::optional<int>)

class OperationTest : public QObject
{
    Q_OBJECT

private slots:
    void anOperationIsCommittedOnlyWhenDone_data()
    {
        QTest::addColumn<Returned>("returned");
        QTest::addColumn<bool>("done");
        QTest::addColumn<std::optional<int>>("value");

        QTest::newRow("nothing: always done") << Returned::Nothing << true << std::optional<int>();
        QTest::newRow("true: done") << Returned::True << true << std::optional<int>();
        QTest::newRow("false: refused") << Returned::False << false << std::optional<int>();
        QTest::newRow("a value: done, handed back")
                << Returned::Value << true << std::optional<int>(7);
        QTest::newRow("no value: refused") << Returned::NoValue << false << std::optional<int>();
    }

    void anOperationIsCommittedOnlyWhenDone()
    {
        QFETCH(Returned, returned);
        QFETCH(bool, done);
        TestDatabase d(u"runner"_qs);
        createTable(d.connection());
        ScriptedMessages messages;

        const Ran ran = writeReturning(d.connection(), messages, returned);

        QCOMPARE(ran.done, done);
        // QTEST compares the value against the data column of the same name. For every shape
        // except Value it expects nullopt.
        QTEST(ran.value, "value");
        // What a refused operation wrote before it refused is gone with it.
        QCOMPARE(rowsOf(d.connection()), done ? 1 : 0);
        QCOMPARE(messages.shown, QStringList());
    }

    void aReadCannotWrite()
    {
        TestDatabase d(u"runner"_qs);
        createTable(d.connection());
        ScriptedMessages messages;

        const std::optional<int> got
                = base::read(d.connection(), messages, [](db::Transaction &tx) {
                      tx.exec(u"INSERT INTO T (N) VALUES (1)"_qs);
                      return 1;
                  });

        // The write inside read is expected to fail the read with one message and no row, rather
        // than letting the insert through.
        QVERIFY(!got);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(rowsOf(d.connection()), 0);
    }

    void aRowHeldOnAnotherWorkstationEndsTheOperationWithAMessageAndChangesNothing()
    {
        TestDatabase shared(u"operation"_qs);
        {
            db::Transaction tx(shared.connection());
            tx.exec(u"CREATE TABLE MAS_SYAIN (CD INTEGER, NAME VARCHAR(20), IN_00 VARCHAR(10))"_qs);
            tx.commit();
        }
        {
            db::Transaction tx(shared.connection());
            tx.exec(u"INSERT INTO MAS_SYAIN (CD, NAME) VALUES (1, '佐藤')"_qs);
            tx.exec(u"INSERT INTO MAS_SYAIN (CD, NAME) VALUES (2, '鈴木')"_qs);
            tx.commit();
        }
        // Another workstation holds 佐藤's row in a transaction it has not ended.
        db::Transaction otherWorkstation(shared.connection());
        otherWorkstation.exec(u"UPDATE MAS_SYAIN SET IN_00='7' WHERE CD=1"_qs);

        db::ConnectionParams p = shared.params();
        // A one-second lock wait keeps the test short. The blocked update gives up instead of
        // waiting for the other transaction.
        p.lockTimeoutSeconds = 1;
        db::Connection here(p);
        here.connect();
        ScriptedMessages messages;
        // The update on CD = 2 runs first and succeeds, so the later failure must also undo it.
        const bool done = base::write(here, messages, [](db::Transaction &tx) {
            tx.exec(u"UPDATE MAS_SYAIN SET NAME='鈴木 一郎' WHERE CD=2"_qs);
            tx.exec(u"UPDATE MAS_SYAIN SET IN_00='9' WHERE CD=1"_qs);
        });

        QVERIFY(!done);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown.first().startsWith(u"他の端末が「社員マスター」を使用中のため"_qs),
                 qPrintable(messages.shown.first()));
        // The holding transaction is rolled back before reading, so the read is not blocked.
        otherWorkstation.rollback();
        db::Transaction tx(here);
        // Still 鈴木 and not 鈴木 一郎: the first update was rolled back with the failed operation.
        QCOMPARE(tx.queryOne(u"SELECT NAME FROM MAS_SYAIN WHERE CD=2"_qs).text(u"NAME"_qs),
                 u"鈴木"_qs);
    }
};

QTEST_GUILESS_MAIN(OperationTest)
#include "operationtest.moc"
