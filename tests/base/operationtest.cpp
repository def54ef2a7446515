#include "base/operation.h"

#include "db/transaction.h"
#include "scriptedmessages.h"
#include "testdatabase.h"

#include <QTest>

using namespace vela;
using vela::test::ScriptedMessages;
using vela::test::TestDatabase;

class OperationTest : public QObject
{
    Q_OBJECT

private slots:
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
        p.lockTimeoutSeconds = 1;
        db::Connection here(p);
        here.connect();
        ScriptedMessages messages;
        const bool done = base::perform(here, messages, [](db::Transaction &tx) {
            tx.exec(u"UPDATE MAS_SYAIN SET NAME='鈴木 一郎' WHERE CD=2"_qs);
            tx.exec(u"UPDATE MAS_SYAIN SET IN_00='9' WHERE CD=1"_qs);
        });

        QVERIFY(!done);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown.first().startsWith(u"他の端末が「社員マスター」を使用中のため"_qs),
                 qPrintable(messages.shown.first()));
        otherWorkstation.rollback();
        db::Transaction tx(here);
        QCOMPARE(tx.queryOne(u"SELECT NAME FROM MAS_SYAIN WHERE CD=2"_qs).text(u"NAME"_qs),
                 u"鈴木"_qs);
    }
};

QTEST_GUILESS_MAIN(OperationTest)
#include "operationtest.moc"
