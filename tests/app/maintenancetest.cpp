#include "app/maintenance.h"
#include "app/backuparchive.h"
#include "app/closebackup.h"
#include "db/transaction.h"
#include "office.h"
#include "scriptedmessages.h"

#include <QDir>
#include <QTest>

#include <memory>

using namespace vela;
using namespace vela::app;
using namespace vela::test;

namespace {

const QDateTime restoredAt(QDate(2026, 5, 9), QTime(10, 15, 0));

QStringList keptFiles(const Office &o)
{
    return QDir(o.root.path()).entryList({u"V_DEDEV_*.fdb"_qs}, QDir::Files);
}

} // namespace

class MaintenanceTest : public QObject
{
    Q_OBJECT
    // For the cases that must leave the database as it was: one office serves them all.
    std::unique_ptr<Office> m_unchanged;

private slots:
    void initTestCase() { m_unchanged = std::make_unique<Office>(); }
    void cleanupTestCase() { m_unchanged.reset(); }
    void namesFollowTheDayAndTheTime_data();
    void namesFollowTheDayAndTheTime();
    void backupThenRestoreGivesBackEveryRowAndKeepsTheOldFile_data();
    void backupThenRestoreGivesBackEveryRowAndKeepsTheOldFile();
    void filesThatAreNoBackupOfThisDatabaseChangeNothing_data();
    void filesThatAreNoBackupOfThisDatabaseChangeNothing();
    void aRestoreIsRefusedWhileAnotherConnectionIsAttached_data();
    void aRestoreIsRefusedWhileAnotherConnectionIsAttached();
    void aDamagedBackupLeavesTheOldDatabaseWorking_data();
    void aDamagedBackupLeavesTheOldDatabaseWorking();
    void aFailedBackupKeepsThePreviousArchive_data();
    void aFailedBackupKeepsThePreviousArchive();
};

void MaintenanceTest::namesFollowTheDayAndTheTime_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("the 9th") << QDate(2026, 5, 9) << u"P_BACK9"_qs;
    QTest::newRow("the 31st") << QDate(2026, 12, 31) << u"P_BACK31"_qs;
}

void MaintenanceTest::namesFollowTheDayAndTheTime()
{
    QFETCH(QDate, day);
    QFETCH(QString, proposed);
    QCOMPARE(proposedBackupName(day), proposed);
    QCOMPARE(keptDatabasePath(u"/srv/office/V_DEDEV.FDB"_qs, QDateTime(day, QTime(7, 5, 3))),
             u"/srv/office/V_DEDEV_%1_070503.fdb"_qs.arg(day.toString(u"yyyyMMdd"_qs)));
}

void MaintenanceTest::backupThenRestoreGivesBackEveryRowAndKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("ZIP holding backup.fbk") << u"P_BACK9.zip"_qs;
    QTest::newRow("PAR holding backup.fbk") << u"P_BACK9.PAR"_qs;
    QTest::newRow("server backup file") << u"office.FBK"_qs;
    QTest::newRow("archive of the database file written on close") << u"P-土.ZIP"_qs;
}

void MaintenanceTest::backupThenRestoreGivesBackEveryRowAndKeepsTheOldFile()
{
    QFETCH(QString, source);
    Office o;
    const Snapshot backedUp(o.settings.estimateParams());
    QCOMPARE(backedUp.counts.at(u"DAT_MITUMORI_M"_qs), 36);

    const QString chosen = o.path(u"BACK_UP/"_qs + source);
    std::vector<int> backupProgress;
    if (source.endsWith(u".FBK"_qs)) {
        QVERIFY(!o.backupFile(source).isEmpty());
    } else if (source.startsWith(u"P-"_qs)) {
        archiveDatabase(o.settings.estimateParams(), o.database(), chosen, u"V_DEDEV.FDB"_qs);
    } else {
        ScriptedMessages messages;
        const QString zip = o.path(u"BACK_UP/P_BACK9.zip"_qs);
        QVERIFY(backupEstimateDatabase(
                o.settings, zip, messages, [&](int percent, const QString &) {
                    backupProgress.push_back(percent);
                }));
        QCOMPARE(messages.shown, QStringList{u"バックアップしました。"_qs});
        QCOMPARE(firstEntryName(zip), u"backup.fbk"_qs);
        QVERIFY(!QFileInfo::exists(o.path(u"BACK_UP/backup.fbk"_qs)));
        QVERIFY(std::is_sorted(backupProgress.begin(), backupProgress.end()));
        QCOMPARE(backupProgress.back(), 100);
        QVERIFY(std::any_of(backupProgress.begin(), backupProgress.end(), [](int p) {
            return p > 0 && p < 100;
        }));
        if (zip != chosen)
            QVERIFY(QFile::rename(zip, chosen));
    }

    // work goes on after the backup
    {
        db::Connection c(o.settings.estimateParams());
        db::Transaction tx(c);
        tx.exec(u"delete from DAT_MITUMORI_M where M_NO = 2"_qs);
        tx.commit();
        Office::registerEstimates(c, {9});
    }
    const Snapshot changed(o.settings.estimateParams());
    QVERIFY(!(changed == backedUp));

    ScriptedMessages messages;
    std::vector<int> restoreProgress;
    const RestoreResult result = restoreEstimateDatabase(
            o.settings, chosen, messages, restoredAt, [&](int p, const QString &) {
                restoreProgress.push_back(p);
            });
    QCOMPARE(messages.shown, QStringList{u"リストアが完了しました。"_qs});
    QVERIFY(result.done);
    QCOMPARE(result.kept, o.path(u"V_DEDEV_20260509_101500.fdb"_qs));
    QVERIFY(Snapshot(o.settings.estimateParams()) == backedUp);
    // the replaced database is kept whole and opens on its own
    QVERIFY(Snapshot(o.paramsFor(result.kept)) == changed);
    QCOMPARE(keptFiles(o), QStringList{u"V_DEDEV_20260509_101500.fdb"_qs});
    QVERIFY(!QFileInfo::exists(o.database() + u".restore"_qs));
    QCOMPARE(QDir(o.path(u"BACK_UP"_qs)).entryList({u"restore-*"_qs}, QDir::Dirs), QStringList());
    QVERIFY(std::is_sorted(restoreProgress.begin(), restoreProgress.end()));
    QCOMPARE(restoreProgress.back(), 100);
}

void MaintenanceTest::filesThatAreNoBackupOfThisDatabaseChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("on a workstation that does not hold the database")
            << u"remote"_qs << u"レストアはサーバーで実行してください。"_qs;
    QTest::newRow("neither archive nor backup") << u"text"_qs << QString();
    QTest::newRow("entry climbing out of the data root")
            << u"../evil.fbk"_qs << u"バックアップファイルではありません!"_qs;
    QTest::newRow("entry with an absolute path")
            << u"/tmp/evil.fbk"_qs << u"バックアップファイルではありません!"_qs;
    QTest::newRow("entry that is no backup")
            << u"readme.txt"_qs << u"バックアップファイルではありません!"_qs;
    QTest::newRow("missing backup file")
            << u"missing"_qs << u"バックアップファイルが存在しません: "_qs;
    QTest::newRow("archive of the local work database")
            << u"local"_qs << u"見積データベースのバックアップではありません。"_qs;
}

void MaintenanceTest::filesThatAreNoBackupOfThisDatabaseChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    Office &o = *m_unchanged;
    const Snapshot before(o.settings.estimateParams());
    AppSettings settings = o.settings;
    QString chosen
            = o.path(u"BACK_UP/chosen-%1.zip"_qs.arg(QString::fromUtf8(QTest::currentDataTag())));
    if (kind == u"remote"_qs) {
        settings.server = u"192.0.2.7"_qs;
        settings.remote = 1;
        chosen = o.backupFile(u"office.fbk"_qs);
    } else if (kind == u"text"_qs) {
        chosen = o.path(u"BACK_UP/notes.txt"_qs);
        QFile::copy(o.backupFile(u"office.fbk"_qs), chosen);
    } else if (kind == u"missing"_qs) {
        chosen = o.path(u"BACK_UP/gone.fbk"_qs);
        told += chosen;
    } else if (kind == u"local"_qs) {
        archiveDatabase(o.settings.localParams(),
                        o.settings.localDatabasePath(),
                        chosen,
                        u"VELA_MITU64.FDB"_qs);
    } else {
        writeZipEntry(chosen, kind, fileBytes(o.backupFile(u"office.fbk"_qs)));
    }

    ScriptedMessages messages;
    const RestoreResult result = restoreEstimateDatabase(settings, chosen, messages, restoredAt);
    QVERIFY(!result.done);
    QCOMPARE(messages.shown, told.isEmpty() ? QStringList() : QStringList{told});
    QVERIFY(Snapshot(o.settings.estimateParams()) == before);
    QCOMPARE(keptFiles(o), QStringList());
    QVERIFY(!QFileInfo::exists(o.database() + u".restore"_qs));
    QVERIFY(!QFileInfo::exists(o.path(u"evil.fbk"_qs)));
    QVERIFY(!QFileInfo::exists(QFileInfo(o.root.path()).dir().filePath(u"evil.fbk"_qs)));
    QVERIFY(!QFileInfo::exists(u"/tmp/evil.fbk"_qs));
}

void MaintenanceTest::aRestoreIsRefusedWhileAnotherConnectionIsAttached_data()
{
    QTest::addColumn<bool>("duringTheRestore");
    QTest::newRow("attached before") << false;
    QTest::newRow("attached while the backup is being restored") << true;
}

void MaintenanceTest::aRestoreIsRefusedWhileAnotherConnectionIsAttached()
{
    QFETCH(bool, duringTheRestore);
    Office &o = *m_unchanged;
    const QString fbk = o.backupFile(u"office.fbk"_qs);
    const Snapshot before(o.settings.estimateParams());

    db::Connection other(o.settings.estimateParams());
    if (!duringTheRestore)
        other.connect();
    ScriptedMessages messages;
    const RestoreResult result = restoreEstimateDatabase(
            o.settings, fbk, messages, restoredAt, [&](int, const QString &) {
                if (duringTheRestore)
                    other.ensureConnected();
            });
    QVERIFY(!result.done);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].startsWith(u"ほかに 1 台のワークステーション"_qs),
             qPrintable(messages.shown[0]));
    QCOMPARE(keptFiles(o), QStringList());
    QVERIFY(!QFileInfo::exists(o.database() + u".restore"_qs));
    // the attached workstation goes on working, and others can attach again
    db::Transaction tx(other);
    QCOMPARE(*tx.queryOne(u"select count(*) as N from DAT_MITUMORI_H"_qs).int64(u"N"_qs), 3);
    tx.commit();
    QVERIFY(Snapshot(o.settings.estimateParams()) == before);
}

void MaintenanceTest::aDamagedBackupLeavesTheOldDatabaseWorking_data()
{
    // The share of the file left. A backup garbled in place is not among the rows: restoring one
    // through the server's own service brought the whole server down (every attachment lost).
    QTest::addColumn<int>("percentLeft");
    QTest::newRow("cut off half way") << 60;
    QTest::newRow("cut off after its header") << 10;
}

void MaintenanceTest::aDamagedBackupLeavesTheOldDatabaseWorking()
{
    QFETCH(int, percentLeft);
    Office &o = *m_unchanged;
    const QString fbk = o.backupFile(u"damaged.fbk"_qs);
    QByteArray bytes = fileBytes(fbk);
    bytes.truncate(bytes.size() * percentLeft / 100);
    writeBytes(fbk, bytes);
    const Snapshot before(o.settings.estimateParams());

    ScriptedMessages messages;
    const RestoreResult result = restoreEstimateDatabase(o.settings, fbk, messages, restoredAt);
    QVERIFY(!result.done);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].startsWith(u"エラー: "_qs), qPrintable(messages.shown[0]));
    QVERIFY(Snapshot(o.settings.estimateParams()) == before);
    QCOMPARE(keptFiles(o), QStringList());
    QVERIFY(!QFileInfo::exists(o.database() + u".restore"_qs));
}

void MaintenanceTest::aFailedBackupKeepsThePreviousArchive_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("told");
    QTest::newRow("the server cannot back the database up")
            << u"MISSING.FDB"_qs << u"BACK_UP/P_BACK9.zip"_qs << u"バックアップエラー: "_qs;
    QTest::newRow("the archive cannot be written")
            << u"V_DEDEV.FDB"_qs << u"BACK_UP/notes.txt/P_BACK9.zip"_qs << u"ZIP作成エラー: "_qs;
}

void MaintenanceTest::aFailedBackupKeepsThePreviousArchive()
{
    QFETCH(QString, database);
    QFETCH(QString, archive);
    QFETCH(QString, told);
    Office &o = *m_unchanged;
    const QByteArray previous = "the archive of yesterday";
    writeZipEntry(o.path(u"BACK_UP/P_BACK9.zip"_qs), u"backup.fbk"_qs, previous);
    const QByteArray previousArchive = fileBytes(o.path(u"BACK_UP/P_BACK9.zip"_qs));
    writeBytes(o.path(u"BACK_UP/notes.txt"_qs), {});

    AppSettings settings = o.settings;
    settings.databasePath = o.path(database);
    ScriptedMessages messages;
    QVERIFY(!backupEstimateDatabase(settings, o.path(archive), messages));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].startsWith(told), qPrintable(messages.shown[0]));
    QCOMPARE(fileBytes(o.path(u"BACK_UP/P_BACK9.zip"_qs)), previousArchive);
    QCOMPARE(QDir(o.path(u"BACK_UP"_qs)).entryList({u"backup.fbk"_qs, u"*.part"_qs}),
             QStringList());
}

QTEST_MAIN(MaintenanceTest)
#include "maintenancetest.moc"
