/*
 * Tests backing up and restoring the estimate database: archives made by the program, plain server
 * backups and archives of the database file written on close are restored and must give back the
 * backed-up rows while keeping the replaced file. Files that are no backup of this database,
 * damaged backups and restores while another connection is attached must be refused with one
 * message and leave the database and its folder as they were. Two offices built in initTestCase
 * serve many cases: m_unchanged for cases that must change nothing, and m_reference with a
 * reference archive whose bytes are the same in every checkout, so a seed damages the same place.
 * Helpers damage bytes and rewrite an archive's first entry; each case checks leftovers
 * afterwards.
 */
#include "app/maintenance.h"
#include "app/backuparchive.h"
#include "app/backupmanifest.h"
#include "app/closebackup.h"
#include "app/restorecandidate.h"
#include "app/restoreswap.h"
#include "app/session.h"
#include "db/servicemanager.h"
#include "db/transaction.h"
#include "office.h"
#include "register/registration.h"
#include "registertestsupport.h"
#include "scriptedmessages.h"
#include "sheet/sheetdata.h"
#include "smalldisk.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace vela;
using namespace vela::app;
using namespace vela::test;

namespace {

// Every restore here uses this moment, so the kept copy is always named
// V_DEDEV_20260509_101500.fdb.
const QDateTime restoredAt(QDate(2026, 5, 9), QTime(10, 15, 0));

QStringList keptFiles(const Office &o)
{
    // Kept copies of a replaced database lie in the office root under V_DEDEV_<date>_<time>.fdb.
    return QDir(o.root.path()).entryList({u"V_DEDEV_*.fdb"_qs}, QDir::Files);
}

// What a refused restore must leave: no candidate, no journal, no kept copy.
QStringList leftovers(const Office &o)
{
    // *.restore* catches the candidate and the swap journal, V_DEDEV_* the kept copies; folders
    // are listed as well as files.
    return QDir(o.root.path())
            .entryList({u"*.restore*"_qs, u"V_DEDEV_*"_qs}, QDir::Files | QDir::Dirs);
}

void exec(const db::ConnectionParams &params, const QString &sql)
{
    // A connection of its own with a committed transaction, so the change is visible to every
    // connection opened afterwards.
    db::Connection c(params);
    db::Transaction tx(c);
    tx.exec(sql);
    tx.commit();
}

qint64 generator(const db::ConnectionParams &params, const QString &name)
{
    db::Connection c(params);
    db::Transaction tx(c);
    // gen_id with an increment of 0 reads the generator's current value without moving it.
    return *tx.queryOne(u"select gen_id(%1, 0) as V from RDB$DATABASE"_qs.arg(name)).int64(u"V"_qs);
}

// A server backup damaged as a disk or a transfer damages files: a few flipped bits, a run of
// random bytes, or a run of zeros, chosen by the seed.
QByteArray damaged(QByteArray bytes, quint32 seed)
{
    // The generator is seeded with the same seed that picks the kind of damage, so each seed gives
    // the same damage on every run.
    QRandomGenerator dice(seed);
    // The seed modulo 3 picks the kind: seed 105 gives 0 (flipped bits), 118 gives 1 (random
    // bytes), while 2 and 104 both give 2 (zeros).
    switch (seed % 3) {
    case 0:
        // bounded(1, 6) is half-open, so 1 to 5 bits are flipped, each in a byte chosen anew.
        for (int i = 0, n = int(dice.bounded(1, 6)); i < n; ++i)
            bytes[dice.bounded(int(bytes.size()))] ^= char(1 << dice.bounded(8));
        break;
    case 1: {
        const int at = int(dice.bounded(int(bytes.size())));
        // A run of 1 to 64 random bytes from a random start, cut short at the end of the data.
        for (int i = at, end = std::min<int>(int(bytes.size()), at + int(dice.bounded(1, 65)));
             i < end;
             ++i)
            bytes[i] = char(dice.bounded(256));
        break;
    }
    default: {
        const int at = int(dice.bounded(int(bytes.size())));
        // A run of 16 to 4096 zeros, also cut short at the end; for example a start of size - 10
        // zeroes only the last 10 bytes.
        const int end = std::min<int>(int(bytes.size()), at + int(dice.bounded(16, 4097)));
        std::fill(bytes.begin() + at, bytes.begin() + end, '\0');
        break;
    }
    }
    return bytes;
}

// An archive of the same kind with its first entry replaced: the ZIP's own checksums are
// right, the content is not.
void rewriteFirstEntry(const QString &zip, const QByteArray &content)
{
    const std::vector<ArchiveEntry> entries = archiveEntries(zip);
    // The other entries are read back and written again, so the new archive gets fresh ZIP
    // checksums and only a check of the content itself can find the damage.
    std::vector<ArchiveSource> sources = {{entries[0].name, {}, content}};
    for (size_t i = 1; i < entries.size(); ++i)
        sources.push_back({entries[i].name, {}, readEntry(zip, entries[i].name, 1 << 20)});
    writeArchive(zip, sources);
}

QByteArray firstEntry(const QString &zip)
{
    // The extracted copy lies beside the archive and is removed both before and after, so no copy
    // is left behind.
    const QString out = zip + u".first"_qs;
    QFile::remove(out);
    extractFirstEntry(zip, out);
    const QByteArray bytes = fileBytes(out);
    QFile::remove(out);
    return bytes;
}

// A database file (or server backup) with a damage that matters: the page holding the lines'
// names, or one character of a name, or the file's first page. Empty when the name is not
// found.
QByteArray damagedDatabase(QByteArray file, const QString &how)
{
    constexpr int pageSize = 16384;
    // indexOf works on the UTF-8 bytes, so name is a byte offset into the file.
    const int name = int(file.indexOf(u"単管足場 ㈱髙橋 2-5"_qs.toUtf8()));
    if (name < 0)
        return {};
    if (how == u"character"_qs) {
        // 単 takes three bytes in UTF-8; name + 1 is the second of them.
        file[name + 1] = char(file[name + 1] ^ 0x01); // 単 becomes another character
    } else if (how == u"page"_qs) {
        // Rounds down to the start of the page: a name at byte 40000 lies in the page starting at
        // 32768, so bytes 32768 to 49151 are zeroed.
        const int page = name / pageSize * pageSize;
        std::fill(file.begin() + page, file.begin() + page + pageSize, '\0');
    } else {
        for (int i = 0; i < pageSize; ++i)
            file[i] = char(QRandomGenerator(7).bounded(256));
    }
    return file;
}

// A small database of the Estimate database's shape, made the same way every time and backed
// up from a path of the same length, so that its server backup has the same bytes wherever the
// tests run (but for the date): a seed damages the same place of it in every checkout, however
// the full schema changes.
void writeReferenceArchive(const QString &database, const QString &zip)
{
    db::ConnectionParams p = testServerParams(database);
    {
        db::Connection c(p);
        // The reference database is created from nothing each time, so only the statements below
        // shape it.
        c.createNew();
        db::Transaction ddl(c);
        for (const QString &sql :
             {u"create table DAT_MITUMORI_H (M_NO integer not null primary key, NAME01 "
              u"varchar(60), "
              "NAME02 varchar(60), E_DATE03 date, KIN_01 numeric(18,0))"_qs,
              u"create table DAT_MITUMORI_M (M_NO integer not null, CNT integer not null, "
              "L_KUBUN integer, M_KUBUN integer, S_KUBUN integer, NAME01 varchar(80), "
              "M_KAZU numeric(18,4), KIN_02 numeric(18,0), KIN_03 numeric(18,0))"_qs,
              u"create generator MITUMORI_H_ID"_qs})
            ddl.exec(sql);
        ddl.commit();
        // Estimates 1 to 3 are registered, and the generator is then set to 3 to match the highest
        // number handed out.
        Office::registerEstimates(c, {1, 2, 3});
        db::Transaction tx(c);
        tx.exec(u"ALTER SEQUENCE MITUMORI_H_ID RESTART WITH 3"_qs);
        tx.commit();
    }
    const QString fbk = database + u".fbk"_qs;
    // The server backup is made through the service manager into a file beside the database, which
    // is removed once it is archived.
    db::ServiceManager(p).backup(database, fbk);
    db::Connection c(p);
    BackupManifest manifest = readManifest(c);
    c.disconnect();
    // The manifest is read from the database, then its size is set from the file on disk.
    manifest.databaseBytes = QFileInfo(database).size();
    // backup.fbk goes first, because the damage cases read and replace only the first entry.
    writeArchive(zip, {{u"backup.fbk"_qs, fbk, {}}, {manifestEntryName(), {}, manifest.toJson()}});
    QFile::remove(fbk);
}

} // namespace

// Cases share fixtures through the members below; the cases that build their own Office start from
// a fresh database.
class MaintenanceTest : public QObject
{
    Q_OBJECT
    // For the cases that must leave the database as it was: one office serves them all.
    std::unique_ptr<Office> m_unchanged;
    QString m_goodArchive;     // a backup of m_unchanged with its manifest
    QString m_goodCloseBackup; // a close backup of m_unchanged with its manifest
    // An office whose database is the reference database, and the reference's backup.
    std::unique_ptr<Office> m_reference;
    QString m_referenceArchive;

private slots:
    void initTestCase();
    // Both shared offices are released once every case has run.
    void cleanupTestCase()
    {
        m_unchanged.reset();
        m_reference.reset();
    }
    void namesFollowTheDayAndTheTime_data();
    void namesFollowTheDayAndTheTime();
    void backupThenRestoreGivesBackEveryRowAndKeepsTheOldFile_data();
    void backupThenRestoreGivesBackEveryRowAndKeepsTheOldFile();
    void filesThatAreNoBackupOfThisDatabaseChangeNothing_data();
    void filesThatAreNoBackupOfThisDatabaseChangeNothing();
    void aRestoreIsRefusedWhileAnotherConnectionIsAttached_data();
    void aRestoreIsRefusedWhileAnotherConnectionIsAttached();
    void aDamagedBackupIsRefusedAndTheServerStaysUp_data();
    void aDamagedBackupIsRefusedAndTheServerStaysUp();
    void anOldBackupWithoutManifestStillRestores();
    void numberingNeverGoesBackAndEditingMarksAreCleared_data();
    void numberingNeverGoesBackAndEditingMarksAreCleared();
    void aSwapCutOffByACrashIsFinishedOrUndoneAtTheNextStart_data();
    void aSwapCutOffByACrashIsFinishedOrUndoneAtTheNextStart();
    void aFailedBackupKeepsThePreviousArchive_data();
    void aFailedBackupKeepsThePreviousArchive();
};

void MaintenanceTest::initTestCase()
{
    m_unchanged = std::make_unique<Office>();
    Office &o = *m_unchanged;
    ScriptedMessages messages;
    m_goodArchive = o.path(u"BACK_UP/good.zip"_qs);
    // The archive made by the program, with its manifest, that the refusal cases corrupt or
    // restore against.
    QVERIFY(backupEstimateDatabase(o.settings, m_goodArchive, messages));
    m_goodCloseBackup = o.path(u"BACK_UP/P-土.ZIP"_qs);
    archiveDatabase(o.settings.estimateParams(),
                    o.database(),
                    m_goodCloseBackup,
                    u"V_DEDEV.FDB"_qs,
                    Manifest::With);

    m_reference = std::make_unique<Office>();
    // A fixed folder pattern under /tmp keeps the path the reference is backed up from at the same
    // length on every machine.
    QTemporaryDir reference(u"/tmp/vela-ref-XXXXXX"_qs);
    const QString database = reference.filePath(u"V_DEDEV.FDB"_qs);
    m_referenceArchive = m_reference->path(u"BACK_UP/reference.zip"_qs);
    writeReferenceArchive(database, m_referenceArchive);
    // The reference office's own database is dropped and the reference file is copied into its
    // place, so m_reference holds exactly what m_referenceArchive backs up. The temporary folder
    // goes when this method returns, but the copy stays.
    db::Connection(m_reference->settings.estimateParams()).dropDatabase();
    QVERIFY(QFile::copy(database, m_reference->database()));
}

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
    // The day of the month is appended without padding: the 9th gives P_BACK9, the 31st P_BACK31.
    QCOMPARE(proposedBackupName(day), proposed);
    // The kept name takes the date as yyyyMMdd and the time as hhmmss: 07:05:03 on 9 May 2026
    // gives V_DEDEV_20260509_070503.fdb.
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
    // The .FBK case uses the office's plain server backup, P- names get a close archive with its
    // manifest, and the rest are made by backupEstimateDatabase.
    if (source.endsWith(u".FBK"_qs)) {
        QVERIFY(!o.backupFile(source).isEmpty());
    } else if (source.startsWith(u"P-"_qs)) {
        archiveDatabase(o.settings.estimateParams(),
                        o.database(),
                        chosen,
                        u"V_DEDEV.FDB"_qs,
                        Manifest::With);
    } else {
        ScriptedMessages messages;
        const QString zip = o.path(u"BACK_UP/P_BACK9.zip"_qs);
        QVERIFY(backupEstimateDatabase(
                o.settings, zip, messages, [&](int percent, const QString &) {
                    backupProgress.push_back(percent);
                }));
        QCOMPARE(messages.shown, QStringList{u"バックアップしました。"_qs});
        QCOMPARE(firstEntryName(zip), u"backup.fbk"_qs);
        QVERIFY(BackupManifest::fromJson(readEntry(zip, manifestEntryName(), 1 << 20)));
        // Only the finished archive is left in BACK_UP, no work file.
        QCOMPARE(QDir(o.path(u"BACK_UP"_qs)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{u"P_BACK9.zip"_qs});
        // Progress must never go back, must end at 100 and must report at least one value between
        // 0 and 100.
        QVERIFY(std::is_sorted(backupProgress.begin(), backupProgress.end()));
        QCOMPARE(backupProgress.back(), 100);
        QVERIFY(std::any_of(backupProgress.begin(), backupProgress.end(), [](int p) {
            return p > 0 && p < 100;
        }));
        // The PAR case is the same ZIP under another name.
        if (zip != chosen)
            QVERIFY(QFile::rename(zip, chosen));
    }

    // work goes on after the backup
    {
        db::Connection c(o.settings.estimateParams());
        db::Transaction tx(c);
        // Work after the backup: the lines of estimate 2 are deleted and estimate 9 is registered.
        tx.exec(u"delete from DAT_MITUMORI_M where M_NO = 2"_qs);
        tx.commit();
        Office::registerEstimates(c, {9});
    }
    const Snapshot changed(o.settings.estimateParams());
    // The changed database must differ, or the equality after the restore would prove nothing.
    QVERIFY(!(changed == backedUp));

    ScriptedMessages messages;
    std::vector<int> restoreProgress;
    const RestoreResult result = restoreEstimateDatabase(
            o.settings, chosen, messages, restoredAt, [&](int p, const QString &) {
                restoreProgress.push_back(p);
            });
    // a plain server backup carries no manifest: it says what it could check
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].startsWith(u"リストアが完了しました。"_qs),
             qPrintable(messages.shown[0]));
    // Only the plain server backup's message mentions manifest.json.
    QCOMPARE(messages.shown[0].contains(u"manifest.json"_qs), source.endsWith(u".FBK"_qs));
    QVERIFY(result.done);
    QCOMPARE(result.kept, o.path(u"V_DEDEV_20260509_101500.fdb"_qs));
    QVERIFY(Snapshot(o.settings.estimateParams()) == backedUp);
    // the replaced database is kept whole and opens on its own
    QVERIFY(Snapshot(o.paramsFor(result.kept)) == changed);
    QCOMPARE(keptFiles(o), QStringList{u"V_DEDEV_20260509_101500.fdb"_qs});
    // Leftovers equal the kept copies: no candidate and no journal remain.
    QCOMPARE(leftovers(o), keptFiles(o));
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
    QTest::newRow("archive cut off half way")
            << u"truncated"_qs << u"ZIP ファイルとして読めません"_qs;
    QTest::newRow("archive of the local work database")
            << u"local"_qs << u"見積データベースのバックアップではありません。"_qs;
}

void MaintenanceTest::filesThatAreNoBackupOfThisDatabaseChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    // The shared office serves here because every row must leave the database as it was.
    Office &o = *m_unchanged;
    const Snapshot before(o.settings.estimateParams());
    AppSettings settings = o.settings;
    QString chosen
            = o.path(u"BACK_UP/chosen-%1.zip"_qs.arg(QString::fromUtf8(QTest::currentDataTag())));
    if (kind == u"remote"_qs) {
        // The settings are marked remote with a server other than this one, and the restore must
        // be refused with the message to run it on the server.
        settings.server = u"192.0.2.7"_qs;
        settings.remote = 1;
        chosen = o.backupFile(u"office.fbk"_qs);
    } else if (kind == u"text"_qs) {
        chosen = o.path(u"BACK_UP/notes.txt"_qs);
        // A real server backup under a .txt name: it is refused without any message.
        QFile::copy(o.backupFile(u"office.fbk"_qs), chosen);
    } else if (kind == u"missing"_qs) {
        chosen = o.path(u"BACK_UP/gone.fbk"_qs);
        // The message ends with the path of the missing file.
        told += chosen;
    } else if (kind == u"truncated"_qs) {
        const QByteArray archive = fileBytes(m_goodArchive);
        // Half of a good archive: the ZIP can no longer be read.
        writeBytes(chosen, archive.left(archive.size() / 2));
    } else if (kind == u"local"_qs) {
        // An archive of the local work database, whose entry is named VELA_MITU64.FDB instead of
        // the estimate database.
        archiveDatabase(o.settings.localParams(),
                        o.settings.localDatabasePath(),
                        chosen,
                        u"VELA_MITU64.FDB"_qs);
    } else {
        // The remaining kinds are entry names: a ZIP whose one entry, named kind, holds a real
        // server backup.
        writeZipEntry(chosen, kind, fileBytes(o.backupFile(u"office.fbk"_qs)));
    }

    ScriptedMessages messages;
    const RestoreResult result = restoreEstimateDatabase(settings, chosen, messages, restoredAt);
    QVERIFY(!result.done);
    if (told.isEmpty())
        QCOMPARE(messages.shown, QStringList());
    else
        QVERIFY2(messages.shown.size() == 1 && messages.shown[0].contains(told),
                 qPrintable(messages.shown.join(u'|')));
    QVERIFY(Snapshot(o.settings.estimateParams()) == before);
    QCOMPARE(leftovers(o), QStringList());
    // None of the entries may have been written anywhere: not in the office, not beside it and not
    // at the absolute path.
    QVERIFY(!QFileInfo::exists(o.path(u"evil.fbk"_qs)));
    QVERIFY(!QFileInfo::exists(QFileInfo(o.root.path()).dir().filePath(u"evil.fbk"_qs)));
    QVERIFY(!QFileInfo::exists(u"/tmp/evil.fbk"_qs));
}

void MaintenanceTest::aRestoreIsRefusedWhileAnotherConnectionIsAttached_data()
{
    QTest::addColumn<bool>("duringTheRestore");
    QTest::newRow("attached before") << false;
    QTest::newRow("attached while the backup is being checked") << true;
}

void MaintenanceTest::aRestoreIsRefusedWhileAnotherConnectionIsAttached()
{
    QFETCH(bool, duringTheRestore);
    Office &o = *m_unchanged;
    const Snapshot before(o.settings.estimateParams());

    db::Connection other(o.settings.estimateParams());
    // Either attached now, or attached on the first progress call, while the backup is being
    // checked.
    if (!duringTheRestore)
        other.connect();
    ScriptedMessages messages;
    const RestoreResult result = restoreEstimateDatabase(
            o.settings, m_goodArchive, messages, restoredAt, [&](int, const QString &) {
                if (duringTheRestore)
                    other.ensureConnected();
            });
    QVERIFY(!result.done);
    QCOMPARE(messages.shown.size(), 1);
    // The message counts the other connections: exactly one here.
    QVERIFY2(messages.shown[0].startsWith(u"ほかに 1 台のワークステーション"_qs),
             qPrintable(messages.shown[0]));
    QCOMPARE(leftovers(o), QStringList());
    // the attached workstation goes on working, and others can attach again
    db::Transaction tx(other);
    // The attached connection still works, and the three estimates of the fixture are all there.
    QCOMPARE(*tx.queryOne(u"select count(*) as N from DAT_MITUMORI_H"_qs).int64(u"N"_qs), 3);
    tx.commit();
    QVERIFY(Snapshot(o.settings.estimateParams()) == before);
}

void MaintenanceTest::aDamagedBackupIsRefusedAndTheServerStaysUp_data()
{
    // Each damage restores with a warning, restores with changed rows, fails to restore, leaves
    // a database the validation finds broken, or brings the engine down; a restore in the
    // server's own process brought the whole server down for some of them.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("told");
    const QString differs = u"バックアップ時と違います"_qs;
    QTest::newRow("database file: one character of a name") << u"character"_qs << 0u << differs;
    QTest::newRow("database file: the page of the lines zeroed") << u"page"_qs << 0u << u"検査"_qs;
    QTest::newRow("database file: first page garbled") << u"header"_qs << 0u << u"検査"_qs;
    QTest::newRow("server backup: one character of a name, restored without a word")
            << u"fbk character"_qs << 0u << differs;
    QTest::newRow("server backup: cut off half way") << u"cut"_qs << 0u << u"戻せませんでした"_qs;
    // Seeded damage of the reference backup, chosen for what it does to a restore.
    QTest::newRow("server backup, seed 105: restores with warnings")
            << u"seed"_qs << 105u << u"警告"_qs;
    QTest::newRow("server backup, seed 118: restores with warnings")
            << u"seed"_qs << 118u << u"警告"_qs;
    QTest::newRow("server backup, seed 2: restore fails")
            << u"seed"_qs << 2u << u"戻せませんでした"_qs;
    // The engine fails on this one and, now and then, dies while it ends.
    QTest::newRow("server backup, seed 104: the engine may die in the check")
            << u"seed"_qs << 104u << u"異常終了|戻せませんでした"_qs;
    // Longer runs, outside the suite: VELA_CORRUPTION_RUNS=40 adds forty more seeds.
    const int runs = qEnvironmentVariableIntValue("VELA_CORRUPTION_RUNS");
    for (int seed = 1000; seed < 1000 + runs; ++seed)
        QTest::addRow("server backup, seed %d", seed) << u"seed"_qs << quint32(seed) << QString();
}

void MaintenanceTest::aDamagedBackupIsRefusedAndTheServerStaysUp()
{
    QFETCH(QString, damage);
    QFETCH(quint32, seed);
    QFETCH(QString, told);
    const bool seeded = damage == u"seed"_qs;
    // Seeded damage works on the reference office, since its archive has the same bytes
    // everywhere; the other damage works on the unchanged office.
    Office &o = seeded ? *m_reference : *m_unchanged;
    const Snapshot before(o.settings.estimateParams());
    const bool databaseFile
            = damage == u"character"_qs || damage == u"page"_qs || damage == u"header"_qs;
    const QString chosen = o.path(u"BACK_UP/damaged.zip"_qs);
    QFile::remove(chosen);
    // The source is the reference archive for seeds, the close archive for damage to the database
    // file, and the program's archive for damage to a server backup.
    QVERIFY(QFile::copy(seeded         ? m_referenceArchive
                        : databaseFile ? m_goodCloseBackup
                                       : m_goodArchive,
                        chosen));
    const QByteArray good = firstEntry(chosen);
    QByteArray bad;
    if (seeded)
        bad = damaged(good, seed);
    else if (damage == u"cut"_qs)
        bad = good.left(good.size() / 2);
    else
        bad = damagedDatabase(good, damage.section(u' ', -1));
    // An empty result means the name was not found, which would leave nothing damaged to test.
    QVERIFY(!bad.isEmpty());
    rewriteFirstEntry(chosen, bad);

    ScriptedMessages messages;
    const RestoreResult result = restoreEstimateDatabase(o.settings, chosen, messages, restoredAt);
    // The server answers throughout, and the database is the one backed up either way.
    QVERIFY(Snapshot(o.settings.estimateParams()) == before);
    QCOMPARE(messages.shown.size(), 1);
    if (result.done) {
        // A seed may land where it changes no row and no table (a privilege, a date): what is
        // restored is then what was backed up.
        QVERIFY2(told.isEmpty(), qPrintable(messages.shown[0]));
        qInfo("seed %u: restored, every row and the layout as backed up", seed);
        // A restore that went through leaves a kept copy; removing it keeps the shared office
        // clean for the leftovers check here and in later rows.
        for (const QString &kept : keptFiles(o))
            QVERIFY(QFile::remove(o.path(kept)));
    } else {
        QVERIFY2(messages.shown[0].startsWith(
                         u"このバックアップは使えないため、レストアしません"_qs),
                 qPrintable(messages.shown[0]));
        // told can list alternatives split by '|': for seed 104 either 異常終了 or 戻せませんでした will do.
        const QStringList reasons = told.split(u'|');
        QVERIFY2(std::any_of(
                         reasons.begin(),
                         reasons.end(),
                         [&](const QString &reason) { return messages.shown[0].contains(reason); }),
                 qPrintable(messages.shown[0]));
        if (seeded)
            qInfo("seed %u: refused: %s", seed, qPrintable(messages.shown[0].section(u'\n', 2, 2)));
    }
    QCOMPARE(leftovers(o), QStringList());
}

void MaintenanceTest::anOldBackupWithoutManifestStillRestores()
{
    Office o;
    const Snapshot backedUp(o.settings.estimateParams());
    const QString old = o.path(u"BACK_UP/P_BACK1.zip"_qs);
    // An archive holding only backup.fbk, with no manifest entry.
    writeZipEntry(old, u"backup.fbk"_qs, fileBytes(o.backupFile(u"office.fbk"_qs)));
    {
        db::Connection c(o.settings.estimateParams());
        Office::registerEstimates(c, {9});
    }
    const CandidateReport verified = verifyBackup(o.settings, old);
    // The check finds it sound although it has no manifest to compare with.
    QVERIFY(verified.sound);
    QVERIFY(!verified.hadManifest);
    ScriptedMessages messages;
    QVERIFY(restoreEstimateDatabase(o.settings, old, messages, restoredAt).done);
    // The message says the restore could not be compared with a manifest.
    QVERIFY2(messages.shown.value(0).contains(u"照合できません"_qs),
             qPrintable(messages.shown.value(0)));
    QVERIFY(Snapshot(o.settings.estimateParams()) == backedUp);
}

void MaintenanceTest::numberingNeverGoesBackAndEditingMarksAreCleared_data()
{
    QTest::addColumn<int>("atBackup");
    QTest::addColumn<int>("afterwards");
    QTest::newRow("the replaced database handed out more numbers") << 3 << 9;
    QTest::newRow("the backup knew more numbers than the database it replaces") << 5 << 2;
}

void MaintenanceTest::numberingNeverGoesBackAndEditingMarksAreCleared()
{
    QFETCH(int, atBackup);
    QFETCH(int, afterwards);
    Office o;
    const db::ConnectionParams live = o.settings.estimateParams();
    // The generator is set before the backup, so the backup holds atBackup.
    exec(live, u"ALTER SEQUENCE MITUMORI_H_ID RESTART WITH %1"_qs.arg(atBackup));
    // A staff row with IN_00 set, which the restore must clear.
    exec(live, u"insert into MAS_SYAIN (CD, NAME, IN_00) values (1, '佐藤', '3')"_qs);
    ScriptedMessages messages;
    const QString zip = o.path(u"BACK_UP/P_BACK9.zip"_qs);
    QVERIFY(backupEstimateDatabase(o.settings, zip, messages));
    // after the backup: estimate 4 registered, the numbering moved on (or was set back)
    {
        db::Connection c(live);
        Office::registerEstimates(c, {4});
    }
    // After the backup the numbering moves to afterwards, forward in the first row and back in the
    // second.
    exec(live, u"ALTER SEQUENCE MITUMORI_H_ID RESTART WITH %1"_qs.arg(afterwards));

    messages.script({});
    QVERIFY(restoreEstimateDatabase(o.settings, zip, messages, restoredAt).done);
    // The restored generator is the larger of the two: 9 for (3, 9) and 5 for (5, 2).
    QCOMPARE(generator(live, u"MITUMORI_H_ID"_qs), std::max(atBackup, afterwards));
    {
        db::Connection c(live);
        db::Transaction tx(c);
        QVERIFY(tx.queryOne(u"select IN_00 from MAS_SYAIN where CD=1"_qs).isNull(u"IN_00"_qs));
        tx.commit();
    }

    // A workstation whose cover page still shows 4, which the restored database lacks: the
    // overwrite becomes a new registering with the next number, never a second 4 nor a number
    // handed out before.
    db::Connection work(o.settings.localParams());
    {
        db::Transaction tx(work);
        sheet::insertLines(tx, {pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 1000)});
        tx.commit();
    }
    // The user answers yes to both questions the registering asks.
    ScriptedMessages user({true, true});
    FixedClock clock(QDateTime(QDate(2026, 5, 9), QTime(11, 0)));
    sheet::WorkingSheets sheets(work, user, clock);
    db::Connection estimate(live);
    ScriptedChooser chooser;
    // The workstation asks to overwrite estimate 4, which the restore removed.
    chooser.answers = {reg::RegisterChoice::Overwrite};
    reg::RegisterContext context{sheets, estimate, chooser, u"PC-A"_qs, 1};
    sheet::CoverHeader cover = coverWith(u"倉庫改修工事 4"_qs, QDate(2026, 5, 10));
    cover.estimateNo = 4;
    // The second message shown must say that №4 is not in the estimate database.
    QVERIFY2(reg::registerEstimate(context, cover).succeeded, qPrintable(user.shown.join(u'|')));
    QVERIFY(user.shown.value(1).startsWith(u"見積№4 は見積データベースにありません"_qs));
    // The new number follows the larger generator value: 10 for (3, 9) and 6 for (5, 2).
    QCOMPARE(cover.estimateNo, std::max(atBackup, afterwards) + 1);
    db::Connection check(live);
    db::Transaction tx(check);
    // No row numbered 4 may have come back.
    QCOMPARE(
            tx.queryOne(u"select count(*) as N from DAT_MITUMORI_H where M_NO=4"_qs).int64(u"N"_qs),
            0);
    tx.commit();
}

void MaintenanceTest::aSwapCutOffByACrashIsFinishedOrUndoneAtTheNextStart_data()
{
    QTest::addColumn<QString>("stoppedAt");
    QTest::addColumn<bool>("adminStarts");
    QTest::addColumn<QString>("told");
    QTest::newRow("between the renames, then a workstation starts")
            << u"between"_qs << false << u"最後まで行いました"_qs;
    QTest::newRow("between the renames, then vela-admin starts")
            << u"between"_qs << true << u"最後まで行いました"_qs;
    QTest::newRow("before the live database was set aside")
            << u"before"_qs << false << u"元のままです"_qs;
    QTest::newRow("after the second rename") << u"after"_qs << true << u"完了していました"_qs;
}

void MaintenanceTest::aSwapCutOffByACrashIsFinishedOrUndoneAtTheNextStart()
{
    QFETCH(QString, stoppedAt);
    QFETCH(bool, adminStarts);
    QFETCH(QString, told);
    Office o;
    const Snapshot backedUp(o.settings.estimateParams());
    ScriptedMessages messages;
    const QString zip = o.path(u"BACK_UP/P_BACK9.zip"_qs);
    QVERIFY(backupEstimateDatabase(o.settings, zip, messages));
    {
        db::Connection c(o.settings.estimateParams());
        Office::registerEstimates(c, {9});
    }
    exec(o.settings.estimateParams(), u"ALTER SEQUENCE MITUMORI_H_ID RESTART WITH 9"_qs);
    const Snapshot changed(o.settings.estimateParams());

    // The state the swap leaves on disk where the crash stopped it.
    const QString live = o.database();
    // The plan names the live file, the candidate beside it, the kept path for restoredAt, and the
    // generator to carry over.
    const SwapPlan plan{live,
                        live + u".restore"_qs,
                        keptDatabasePath(live, restoredAt),
                        {{u"MITUMORI_H_ID"_qs, 0}}};
    // The checker runs as a child process and leaves a checked candidate at the plan's path.
    QVERIFY(checkInChild(checkerProgram(), zip, plan.candidate).sound);
    removeCandidateWorkFiles(plan.candidate);
    // After: the swap has finished, and the journal written afterwards stands for a crash before
    // it was removed.
    if (stoppedAt == u"after"_qs) {
        swapIn(o.settings, plan);
        writeSwapJournal(plan);
    } else {
        writeSwapJournal(plan);
        // The server lets go of the live file so it can be renamed.
        db::ServiceManager(o.settings.estimateParams()).shutDown(live, std::chrono::seconds(5));
        // Between: the live file has been set aside as the kept copy, but the candidate is not yet
        // in place.
        if (stoppedAt == u"between"_qs)
            QVERIFY(QFile::rename(live, plan.kept));
    }

    QString notice;
    if (adminStarts) {
        QProcess admin;
        admin.setWorkingDirectory(o.program);
        // vela-admin runs its list command from the program folder, and that start must also
        // finish or undo the swap.
        admin.start(QStringLiteral(VELA_ADMIN), {u"list"_qs});
        QVERIFY(admin.waitForFinished(60000));
        QCOMPARE(admin.exitCode(), 0);
        // The admin tool reports the notice on standard error.
        notice = QString::fromUtf8(admin.readAllStandardError());
    } else {
        Session session(o.settings);
        session.open();
        notice = session.startNotices().join(u'\n');
        session.disconnect();
    }
    QVERIFY2(notice.contains(told), qPrintable(notice));
    // Both the journal and the candidate must be gone afterwards.
    QVERIFY(!QFileInfo::exists(swapJournalPath(live)));
    QVERIFY(!QFileInfo::exists(plan.candidate));
    // A swap stopped before anything was renamed is undone: the changed database stays and no copy
    // is kept.
    if (stoppedAt == u"before"_qs) {
        QVERIFY(Snapshot(o.settings.estimateParams()) == changed);
        QCOMPARE(keptFiles(o), QStringList());
    } else {
        QVERIFY(Snapshot(o.settings.estimateParams()) == backedUp);
        QVERIFY(Snapshot(o.paramsFor(plan.kept)) == changed);
        // The finished swap keeps the numbering at 9, which the replaced database had reached,
        // instead of the backup's value.
        QCOMPARE(generator(o.settings.estimateParams(), u"MITUMORI_H_ID"_qs), 9);
    }
}

void MaintenanceTest::aFailedBackupKeepsThePreviousArchive_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("told");
    QTest::newRow("the database file is missing")
            << u"MISSING.FDB"_qs << u"backups"_qs << u"バックアップエラー: "_qs;
    QTest::newRow("the archive cannot be written")
            << u"V_DEDEV.FDB"_qs << u"under a file"_qs
            << u"ZIP作成エラー: ファイルに書き込めませんでした。"_qs;
    QTest::newRow("the archive's disk is full")
            << u"V_DEDEV.FDB"_qs << u"archive disk full"_qs << u"空き容量が足りません"_qs;
    QTest::newRow("the backup folder's disk is full")
            << u"V_DEDEV.FDB"_qs << u"work disk full"_qs << u"空き容量が足りません"_qs;
}

void MaintenanceTest::aFailedBackupKeepsThePreviousArchive()
{
    QFETCH(QString, database);
    QFETCH(QString, where);
    QFETCH(QString, told);
    Office o;
    SmallDisk disk;
    const bool full = where.endsWith(u"full"_qs);
    // The full-disk rows need a small disk mounted, which only root can do.
    if (full && !disk.mounted())
        QSKIP("a small disk can be mounted only by root");
    QString folder = o.path(u"BACK_UP"_qs);
    if (where == u"archive disk full"_qs) {
        // The archive folder is a link to the small disk.
        folder = o.path(u"full"_qs);
        QVERIFY(QFile::link(disk.path(), folder));
    } else if (where == u"work disk full"_qs) {
        // BACK_UP itself is replaced by a link to the small disk, so the backup's work files land
        // there.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(disk.path(), folder));
    }
    const QString previous = folder + u"/P_BACK9.zip"_qs;
    // Yesterday's archive is written before the disk is filled; it must survive unchanged.
    writeZipEntry(previous, u"backup.fbk"_qs, "the archive of yesterday");
    const QByteArray previousArchive = fileBytes(previous);
    // notes.txt is a plain file, so in the "under a file" row the archive path lies beneath a file
    // and cannot be created.
    writeBytes(o.path(u"BACK_UP/notes.txt"_qs), {});
    const QString zip
            = where == u"under a file"_qs ? o.path(u"BACK_UP/notes.txt/P_BACK9.zip"_qs) : previous;
    if (full)
        disk.fill();

    AppSettings settings = o.settings;
    // MISSING.FDB gives a database path with no file behind it.
    settings.databasePath = o.path(database);
    ScriptedMessages messages;
    QVERIFY(!backupEstimateDatabase(settings, zip, messages));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].contains(told), qPrintable(messages.shown[0]));
    // The previous archive is the same byte for byte.
    QCOMPARE(fileBytes(previous), previousArchive);
    // nothing half written is left beside the archives
    QStringList folders = {o.path(u"BACK_UP"_qs)};
    if (folder != folders[0])
        folders << folder;
    QStringList left;
    for (const QString &f : std::as_const(folders))
        left << QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The .filler entry on the small disk is not counted as left by the backup.
    left.removeAll(u".filler"_qs);
    left.sort();
    QCOMPARE(left, (QStringList{u"P_BACK9.zip"_qs, u"notes.txt"_qs}));
    // The filled space is given back only after the checks.
    if (full)
        disk.release();
}

QTEST_MAIN(MaintenanceTest)
#include "maintenancetest.moc"
