// The private server dying under a full disk: told with the reason, started again once the disk
// has room. The test runs a server of its own on a small disk, on the server-loss port.
#include "app/serverwatch.h"
#include "app/localserver.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "scriptedmessages.h"
#include "smalldisk.h"

#include <QDir>
#include <QTest>

#include <csignal>

using namespace vela;
using namespace vela::app;

class ServerWatchTest : public QObject
{
    Q_OBJECT
private slots:
    void aServerStoppedByAFullDiskIsToldAndStartedAgainWhenThereIsRoom();
};

void ServerWatchTest::aServerStoppedByAFullDiskIsToldAndStartedAgainWhenThereIsRoom()
{
    SmallDisk disk(96LL * 1024 * 1024);
    if (!disk.mounted())
        QSKIP("a small disk can be mounted only by root");
    LocalServer::Options options;
    options.root = disk.filePath(u"FIREBIRD"_qs);
    options.port = VELA_SERVERWATCH_PORT;
    options.password = u"watch"_qs;
    QVERIFY(!LocalServer::isAnswering(options.port));
    QVERIFY(LocalServer(options).ensureRunning());
    const qint64 started = LocalServer::runningPid(options.root);
    QVERIFY(started != 0);

    test::AnsweringMessages messages(true);
    ServerWatch watch(options, messages);
    watch.check();
    QCOMPARE(messages.shown, QStringList());

    // The disk fills up; the server's next attachment needs room for its lock table.
    disk.fill();
    db::ConnectionParams p;
    p.port = options.port;
    p.password = options.password;
    p.database = QDir::temp().filePath(u"vela-watch.fdb"_qs);
    p.createDatabase = true;
    try {
        db::Connection c(p);
        c.connect();
        c.dropDatabase();
    } catch (const db::DbError &) {
        // it may die on this attachment already
    }
    // Where it has not died of it yet, it dies now, as it would at a later attachment.
    if (LocalServer::runningPid(options.root) != 0)
        ::kill(pid_t(started), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(!LocalServer::isAnswering(options.port), 10000);

    watch.check();
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].startsWith(u"データベースサーバーが停止しました。"_qs),
             qPrintable(messages.shown[0]));
    QVERIFY(messages.shown[0].contains(u"空き容量が足りません"_qs));
    QVERIFY(messages.shown[0].contains(QDir::toNativeSeparators(options.root)));
    // told once; nothing is started while the disk is full
    watch.check();
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(!LocalServer::isAnswering(options.port));

    disk.release();
    watch.check();
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1],
             u"データベースサーバーを起動し直しました。もう一度操作してください。"_qs);
    QVERIFY(LocalServer::isAnswering(options.port));
    QVERIFY(LocalServer::runningPid(options.root) != started);
    QVERIFY(LocalServer::stop(options.root, options.port));
}

QTEST_GUILESS_MAIN(ServerWatchTest)
#include "serverwatchtest.moc"
