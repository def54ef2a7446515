/*
 * Drives Session, closeWorkstation and the backup helpers against the test server, each case on a
 * throwaway workstation folder. A case writes settings files into that folder, loads them with
 * loadSettings, opens a Session and then checks the server, the databases, the BACK_UP folder or
 * the messages shown. Cases cover a first and a second start, bad connection settings, a missing
 * server program, a full disk, a remote Estimate database, the close question and its backups, and
 * backups left half done. Some cases need a SmallDisk and skip without root.
 */
#include "app/session.h"
#include "app/appsettings.h"
#include "app/backuparchive.h"
#include "app/closebackup.h"
#include "app/localserver.h"
#include "app/workstation.h"
#include "db/transaction.h"
#include "schema/tablelayouts.h"
#include "scriptedmessages.h"
#include "smalldisk.h"
#include "testdatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

using namespace vela;
using namespace vela::app;
using vela::test::ScriptedMessages;

namespace {

// A workstation folder on the test server: data root with program folder VELA.
struct Workstation
{
    // A QTemporaryDir on the test server's root is removed with everything in it when the
    // Workstation goes out of scope.
    QTemporaryDir root{vela::test::testServerRoot() + u"/ws-XXXXXX"_qs};
    QString program = root.filePath(u"VELA"_qs);

    explicit Workstation(const QStringList &extraFiles = {})
    {
        QDir().mkpath(program);
        // Points the workstation at the test server's port; a case that rewrites VELA.ini replaces
        // this whole file.
        file(u"VELA.ini"_qs, u"[server]\nport=%1\n"_qs.arg(vela::test::testServerPort()));
        file(u"PASS.inf"_qs, vela::test::testServerPassword());
        // Runs before the extra files are written, so an extra NET.inf in the list replaces
        // whatever this wrote.
        writeNetTxt(program, root.path());
        // Reads the list as name and text pairs; an odd last element has no text and is ignored.
        for (int i = 0; i + 1 < extraFiles.size(); i += 2)
            file(extraFiles[i], extraFiles[i + 1]);
    }
    void file(const QString &name, const QString &text) const
    {
        // Text is split on newlines and written line by line, so "a\nb" gives a file of two lines.
        writeTextLines(QDir(program).filePath(name), text.split(u'\n'));
    }
    QString path(const QString &name) const { return root.filePath(name); }
};

// Firebird reports 0 for a database in normal state and 1 once ALTER DATABASE BEGIN BACKUP has
// frozen it. The optional is dereferenced, so the query is expected to return a value.
qint64 backupState(db::Connection &c)
{
    db::Transaction tx(c);
    return *tx.queryOne(u"select MON$BACKUP_STATE as S from MON$DATABASE"_qs).int64(u"S"_qs);
}

// Counts only user tables (system flag 0), so Firebird's own relations never change the result.
int tableCount(db::Connection &c)
{
    db::Transaction tx(c);
    return int(*tx.queryOne(u"select count(*) as N from RDB$RELATIONS where RDB$SYSTEM_FLAG=0"_qs)
                        .int64(u"N"_qs));
}

// The entries of a ZIP archive; the first is extracted to a file.
QStringList extractFirst(const QString &zipPath, const QString &to)
{
    // Names come back in archive order; only the first entry is written to the target file.
    QStringList names;
    for (const ArchiveEntry &e : archiveEntries(zipPath))
        names << e.name;
    extractFirstEntry(zipPath, to);
    return names;
}

} // namespace

class SessionTest : public QObject
{
    Q_OBJECT
private slots:
    void aNewWorkstationGetsBothDatabasesAndASecondStartCreatesNothing();
    void badConnectionsEndInOneMessageAndCreateNothing_data();
    void badConnectionsEndInOneMessageAndCreateNothing();
    void aMissingServerProgramIsToldAndNothingStarts();
    void aFullDiskKeepsTheServerFromStarting();
    void aRemoteEstimateDatabaseIsNeverAltered();
    void answeringNoToTheCloseQuestionChangesNothing();
    void closingKeepsAHistoryCopyAndArchivesBothDatabases();
    void closingWithHp05AsksNothingAndKeepsNothing();
    void aFailedCloseBackupIsToldAtCloseAndAtTheNextStart_data();
    void aFailedCloseBackupIsToldAtCloseAndAtTheNextStart();
    void aBackupThatCannotCopyLeavesTheDatabaseUnfrozen();
    void aDatabaseLeftFrozenByABackupIsThawedAtTheNextStart();
};

// The first session creates both databases and the BACK_UP folder, then fills one row each in M_2W
// and M_2_PRI. On the second start M_2W still has its row while M_2_PRI is empty again, and the
// table count is unchanged, so opening creates no second schema.
void SessionTest::aNewWorkstationGetsBothDatabasesAndASecondStartCreatesNothing()
{
    Workstation ws;
    {
        Session session(loadSettings(ws.program));
        session.open();
        QCOMPARE(tableCount(session.local()), 13);
        QVERIFY(session.estimate().tableExists(u"DAT_MITUMORI_H"_qs));
        QVERIFY(QFileInfo::exists(ws.path(u"V_DEDEV.FDB"_qs)));
        QVERIFY(QDir(ws.path(u"BACK_UP"_qs)).exists());
        db::Transaction tx(session.local());
        tx.exec(u"insert into M_2W (CNT, L_KUBUN, M_KUBUN, S_KUBUN) values (1,1,0,0)"_qs);
        tx.exec(u"insert into M_2_PRI (CNT) values (1)"_qs);
        tx.commit();
        // Disconnects before the second Session opens the same database files.
        session.disconnect();
    }
    Session again(loadSettings(ws.program));
    again.open();
    QCOMPARE(tableCount(again.local()), 13);
    db::Transaction tx(again.local());
    QCOMPARE(tx.query(u"select * from M_2W"_qs).size(), size_t(1));
    QCOMPARE(tx.query(u"select * from M_2_PRI"_qs).size(), size_t(0));
}

// Each row holds settings files to write, as name and text pairs, and a text the error message
// must contain.
void SessionTest::badConnectionsEndInOneMessageAndCreateNothing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("wrong password")
            << QStringList{u"PASS.inf"_qs, u"not-the-password"_qs} << u"パスワード"_qs;
    QTest::newRow("unreachable host")
            << QStringList{u"NET.inf"_qs, u"127.0.0.2\n/data/V_DEDEV.FDB\n/opt/vela"_qs}
            << u"127.0.0.2"_qs;
    QTest::newRow("missing database on a remote server")
            << QStringList{u"NET.inf"_qs, u"127.0.0.1\n/no/such/folder/V.FDB\n/opt/vela"_qs}
            << u"/no/such/folder/V.FDB"_qs;
}

void SessionTest::badConnectionsEndInOneMessageAndCreateNothing()
{
    QFETCH(QStringList, files);
    QFETCH(QString, mentions);
    Workstation ws(files);
    // Rows other than the password row start from a workstation that already has its local
    // database, so the check below is about the Estimate database only.
    if (files.first() != u"PASS.inf"_qs) {
        // a workstation that already has its local database
        Session first(loadSettings(ws.program));
        // createNew is called directly instead of open, so the LOCAL folder is made here first.
        QDir().mkpath(ws.path(u"LOCAL"_qs));
        first.local().setParams(first.settings().localParams());
        first.local().createNew();
        first.disconnect();
    }
    Session session(loadSettings(ws.program));
    try {
        session.open();
        QFAIL("opened with a bad configuration");
    } catch (const StartupError &e) {
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
        // The error text must never echo the password that was typed.
        QVERIFY(!e.message().contains(u"not-the-password"_qs));
    }
    QVERIFY(!QFileInfo::exists(ws.path(u"V_DEDEV.FDB"_qs)));
    // Only a failed password leaves the workstation without a local database as well.
    if (files.first() == u"PASS.inf"_qs)
        QVERIFY(!QFileInfo::exists(ws.path(u"LOCAL/VELA_MITU64.FDB"_qs)));
}

void SessionTest::aMissingServerProgramIsToldAndNothingStarts()
{
    Workstation ws;
    // Overwrites the default VELA.ini so the server binary is a path that does not exist.
    ws.file(u"VELA.ini"_qs, u"[server]\nport=3069\nbinary=/no/such/firebird"_qs);
    Session session(loadSettings(ws.program));
    try {
        session.open();
        QFAIL("opened without a server");
    } catch (const StartupError &e) {
        QVERIFY2(e.message().contains(u"/no/such/firebird"_qs), qPrintable(e.message()));
    }
    // Nothing answers on the configured port, so no server was started by another route.
    QVERIFY(!LocalServer::isAnswering(3069));
    QVERIFY(!QFileInfo::exists(ws.path(u"LOCAL/VELA_MITU64.FDB"_qs)));
}

void SessionTest::aFullDiskKeepsTheServerFromStarting()
{
    Workstation ws;
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP("a small disk can be mounted only by root");
    // The server's folder, where its lock table lives, is on the full disk.
    ws.file(u"VELA.ini"_qs, u"[server]\nport=3069"_qs);
    // FIREBIRD becomes a link to the small disk; the message must name this link path, not the
    // disk's mount point.
    QVERIFY(QFile::link(disk.path(), ws.path(u"FIREBIRD"_qs)));
    disk.fill();
    Session session(loadSettings(ws.program));
    try {
        session.open();
        QFAIL("opened without room for the server");
    } catch (const StartupError &e) {
        QVERIFY2(e.message().contains(u"空き容量が足りません"_qs), qPrintable(e.message()));
        QVERIFY2(e.message().contains(ws.path(u"FIREBIRD"_qs)), qPrintable(e.message()));
    }
    QVERIFY(!LocalServer::isAnswering(3069));
    // Frees the space again so later cases are not left with a full disk.
    disk.release();
}

// The shared database starts with NAME01 as VARCHAR(60), no NAME09 column and no MAS_BUZAI table.
// Opening it as a remote Estimate database must add none of these and must not widen the column.
void SessionTest::aRemoteEstimateDatabaseIsNeverAltered()
{
    // an older shared database, reached through NET.inf as another workstation would
    vela::test::TestDatabase shared(u"oldshared"_qs);
    {
        db::Transaction tx(shared.connection());
        tx.exec(u"create table DAT_MITUMORI_H (M_NO INTEGER, NAME01 VARCHAR(60))"_qs);
        tx.commit();
    }
    Workstation ws({u"NET.inf"_qs, u"127.0.0.1\n%1\n/opt/vela"_qs.arg(shared.path())});
    Session session(loadSettings(ws.program));
    // A NET.inf naming a host and a database path makes the settings remote.
    QCOMPARE(session.settings().remote, 1);
    session.open();
    QVERIFY(!session.estimate().tableExists(u"MAS_BUZAI"_qs));
    db::Transaction tx(session.estimate());
    const auto width = tx.queryOne(
            u"select F.RDB$CHARACTER_LENGTH as W from RDB$FIELDS F join RDB$RELATION_FIELDS RF "
            "on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE where RF.RDB$RELATION_NAME = "
            "'DAT_MITUMORI_H' and RF.RDB$FIELD_NAME = 'NAME01'"_qs);
    QCOMPARE(width.int64(u"W"_qs), 60);
    QVERIFY(!tx.queryOptional(u"select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
                              "'DAT_MITUMORI_H' and RDB$FIELD_NAME = 'NAME09'"_qs));
    tx.commit();
    session.disconnect();
}

// The scripted answer is no to the only question, so the session stays connected, no history row
// is written and BACK_UP stays empty.
void SessionTest::answeringNoToTheCloseQuestionChangesNothing()
{
    Workstation ws;
    Session session(loadSettings(ws.program));
    session.open();
    ScriptedMessages messages({false});
    // The third argument is the font size that a completed close saves; here the close is refused,
    // so nothing is saved.
    QCOMPARE(closeWorkstation(session, messages, 12, false, QDateTime::currentDateTime()),
             CloseOutcome::Stayed);
    QCOMPARE(messages.shown, QStringList{u"終了しますか？"_qs});
    QVERIFY(session.local().isConnected());
    db::Transaction tx(session.local());
    QCOMPARE(tx.query(u"select * from DAT_M_M"_qs).size(), size_t(0));
    QVERIFY(QDir(ws.path(u"BACK_UP"_qs)).isEmpty());
}

void SessionTest::closingKeepsAHistoryCopyAndArchivesBothDatabases()
{
    Workstation ws;
    Session session(loadSettings(ws.program));
    session.open();
    {
        db::Transaction tx(session.local());
        tx.exec(u"insert into M_1 (M_NO, NAME02) values (42, '工事')"_qs);
        tx.exec(u"insert into M_2W (CNT, L_KUBUN, M_KUBUN, S_KUBUN, NAME01, M_KAZU, KIN_04) "
                "values (1, 1, 0, 0, '仮設工事', 1, 123456)"_qs);
        tx.exec(u"insert into M_2W (CNT, L_KUBUN, M_KUBUN, S_KUBUN, NAME01, M_KAZU, KIN_04) "
                "values (2, 2, 0, 0, '基礎工事', 2.5, -1498)"_qs);
        tx.commit();
    }
    // The closing time names the archives: its weekday gives P-日.ZIP and its day of month, 13,
    // gives VELA-13.ZIP.
    const QDateTime closedAt(QDate(2026, 12, 13), QTime(18, 30, 5)); // a Sunday
    ScriptedMessages messages({true});
    // The archive names hold the weekday in kanji: a locale the system has not generated must
    // not keep them from being written.
    const QByteArray lang = qgetenv("LANG");
    // Forces a Japanese locale only around the close and puts the earlier LANG value back
    // afterwards.
    qputenv("LANG", "ja_JP.UTF-8");
    QCOMPARE(closeWorkstation(session, messages, 14, false, closedAt), CloseOutcome::Closed);
    qputenv("LANG", lang);
    QVERIFY(!session.local().isConnected());
    // A completed close writes the font size passed to closeWorkstation, here 14.
    QCOMPARE(readFontSize(ws.program), 14);

    const QString weekly = ws.path(u"BACK_UP/P-日.ZIP"_qs);
    const QString daily = ws.path(u"BACK_UP/VELA-13.ZIP"_qs);
    QVERIFY(QFileInfo::exists(weekly));
    QVERIFY(QFileInfo::exists(daily));

    // each archive holds one database file that opens on its own
    QTemporaryDir out(vela::test::testServerRoot() + u"/unzip-XXXXXX"_qs);
    // the Estimate database's archive also says what it holds, for a restore to check
    QCOMPARE(extractFirst(weekly, out.filePath(u"shared.fdb"_qs)),
             (QStringList{u"V_DEDEV.FDB"_qs, u"manifest.json"_qs}));
    QCOMPARE(extractFirst(daily, out.filePath(u"local.fdb"_qs)),
             QStringList{u"VELA_MITU64.FDB"_qs});
    // The extracted copies are opened through the test server to prove each archive holds a usable
    // database on its own.
    db::Connection shared(vela::test::testServerParams(out.filePath(u"shared.fdb"_qs)));
    QVERIFY(shared.tableExists(u"DAT_MITUMORI_H"_qs));
    shared.disconnect();
    db::Connection local(vela::test::testServerParams(out.filePath(u"local.fdb"_qs)));
    db::Transaction tx(local);
    // The two M_2W rows inserted above come back as history rows, carrying M_NO from M_1 and the
    // close time in E_DATE04.
    const auto history = tx.query(u"select * from DAT_M_M order by CNT"_qs);
    QCOMPARE(history.size(), size_t(2));
    QCOMPARE(history[0].int64(u"M_NO"_qs), 42);
    QCOMPARE(history[0].timestamp(u"E_DATE04"_qs), closedAt);
    QCOMPARE(history[1].text(u"NAME01"_qs), u"基礎工事"_qs);
    QCOMPARE(history[1].int64(u"KIN_04"_qs), -1498);
    tx.commit();
    local.disconnect();
}

// With HP_05.inf present, closing shows no question, writes no archive and adds no history row.
void SessionTest::closingWithHp05AsksNothingAndKeepsNothing()
{
    Workstation ws;
    ws.file(u"HP_05.inf"_qs, u"1"_qs);
    Session session(loadSettings(ws.program));
    session.open();
    {
        db::Transaction tx(session.local());
        tx.exec(u"insert into M_2W (CNT, L_KUBUN, M_KUBUN, S_KUBUN) values (1,1,0,0)"_qs);
        tx.commit();
    }
    ScriptedMessages messages;
    QCOMPARE(closeWorkstation(session, messages, 12, false, QDateTime::currentDateTime()),
             CloseOutcome::Closed);
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(QDir(ws.path(u"BACK_UP"_qs)).isEmpty());
    // The close disconnected the local database, so it is reconnected to read DAT_M_M.
    session.local().connect();
    db::Transaction tx(session.local());
    QCOMPARE(tx.query(u"select * from DAT_M_M"_qs).size(), size_t(0));
    tx.commit();

    // the next start removes the file
    afterStart(session, u"a-very-long-workstation-name"_qs);
    QVERIFY(!QFileInfo::exists(QDir(ws.program).filePath(u"HP_05.inf"_qs)));
    QCOMPARE(session.workstationName(), u"a-very-long-wor"_qs);
}

// In the first row a folder blocks only the weekly archive, and the record names the close time
// and that archive. In the second row the full disk also stops the failure record from being
// written.
void SessionTest::aFailedCloseBackupIsToldAtCloseAndAtTheNextStart_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<QString>("toldNextTime");
    QTest::newRow("the archive's name is taken by a folder")
            << false << u"2026/12/13 18:30 P-日.ZIP"_qs;
    // The failure cannot be written down either: the next start still knows of it.
    QTest::newRow("the backup folder's disk is full") << true << u"記録できませんでした"_qs;
}

void SessionTest::aFailedCloseBackupIsToldAtCloseAndAtTheNextStart()
{
    QFETCH(bool, diskFull);
    QFETCH(QString, toldNextTime);
    Workstation ws;
    SmallDisk disk;
    if (diskFull) {
        if (!disk.mounted())
            QSKIP("a small disk can be mounted only by root");
        // Whatever BACK_UP folder exists is replaced by a link to the small disk, so every archive
        // and the failure record land on it.
        QVERIFY(QDir(ws.path(u"BACK_UP"_qs)).removeRecursively());
        QVERIFY(QFile::link(disk.path(), ws.path(u"BACK_UP"_qs)));
    }
    Session session(loadSettings(ws.program));
    session.open();
    const QString weekly = ws.path(u"BACK_UP/P-日.ZIP"_qs);
    if (diskFull) {
        disk.fill();
    } else {
        // A folder made at the weekly archive's path makes writing that archive fail while the
        // daily archive can still be written.
        QDir().mkpath(weekly);
    }
    ScriptedMessages messages({true});
    const QDateTime closedAt(QDate(2026, 12, 13), QTime(18, 30, 5)); // a Sunday
    QCOMPARE(closeWorkstation(session, messages, 12, false, closedAt), CloseOutcome::Closed);
    // The two messages are the close question and the failure report.
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY2(messages.shown[1].startsWith(u"終了時のバックアップを作成できませんでした。"_qs),
             qPrintable(messages.shown[1]));
    QVERIFY(messages.shown[1].contains(u"P-日.ZIP"_qs));
    QCOMPARE(messages.shown[1].contains(u"空き容量が足りません"_qs), diskFull);
    QCOMPARE(QFileInfo(weekly).isDir(), !diskFull);
    // A single blocked archive leaves the daily archive written; a full disk leaves neither
    // archive written.
    QCOMPARE(QFileInfo::exists(ws.path(u"BACK_UP/VELA-13.ZIP"_qs)), !diskFull);

    if (diskFull)
        disk.release();
    // The first call takes the stored failures and the second returns nullopt, so each failure is
    // reported at one start only.
    const auto told = takeBackupFailures(session.settings().dataRoot);
    QVERIFY(told);
    QVERIFY2(told->startsWith(u"前回終了時のバックアップを作成できませんでした。"_qs),
             qPrintable(*told));
    QVERIFY2(told->contains(toldNextTime), qPrintable(*told));
    // The daily archive is named only when it also failed, which happens only with a full disk.
    QVERIFY(!told->contains(u"VELA-13.ZIP"_qs) || diskFull);
    QCOMPARE(takeBackupFailures(session.settings().dataRoot), std::nullopt);
}

// archiveDatabase is given a folder as its copy source, so it fails after the database has been
// frozen. The database must come back to state 0 and no partial archive may remain.
void SessionTest::aBackupThatCannotCopyLeavesTheDatabaseUnfrozen()
{
    Workstation ws;
    Session session(loadSettings(ws.program));
    session.open();
    // a folder where the database file should be: the copy fails half way through the backup
    const QString notAFile = ws.path(u"BACK_UP"_qs);
    QVERIFY_THROWS_EXCEPTION(BackupError,
                             archiveDatabase(session.settings().localParams(),
                                             notAFile,
                                             ws.path(u"BACK_UP/VELA-1.ZIP"_qs),
                                             u"VELA_MITU64.FDB"_qs));
    QCOMPARE(backupState(session.local()), 0);
    QVERIFY(!QFileInfo::exists(ws.path(u"BACK_UP/VELA-1.ZIP"_qs)));
}

// Both databases are frozen with BEGIN BACKUP and left without END BACKUP. The next open must
// return both to state 0.
void SessionTest::aDatabaseLeftFrozenByABackupIsThawedAtTheNextStart()
{
    Workstation ws;
    {
        Session session(loadSettings(ws.program));
        session.open();
        for (db::Connection *c : {&session.local(), &session.estimate()}) {
            db::Transaction tx(*c);
            tx.exec(u"ALTER DATABASE BEGIN BACKUP"_qs);
            tx.commit();
            QCOMPARE(backupState(*c), 1);
        }
        session.disconnect(); // as a crash between freezing and thawing leaves it
    }
    Session again(loadSettings(ws.program));
    again.open();
    QCOMPARE(backupState(again.local()), 0);
    QCOMPARE(backupState(again.estimate()), 0);
}

QTEST_GUILESS_MAIN(SessionTest)
#include "sessiontest.moc"
