/*
 * Carries out the Estimate database's backup, restore, backup verification and optimisation, each
 * reporting to a Messages object and an optional Progress callback. A backup copies the live file
 * into a temporary folder under the data root's BACK_UP folder, records a manifest from the copy,
 * has the server back the copy up and zips that backup together with the manifest. Restore and
 * verification both size the chosen file with roomNeeded and build and check a candidate with
 * checkInChild; a restore then swaps a sound candidate in for the live file. share and
 * serviceProgress scale the percentages of sub-steps into a range of the whole.
 */
#include "maintenance.h"

#include "backuparchive.h"
#include "backupmanifest.h"
#include "closebackup.h"
#include "restoreswap.h"

#include "base/usererror.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/servicemanager.h"
#include "db/serviceprogress.h"
#include "db/transaction.h"
#include "tools/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vela::app {

namespace {

// roomNeeded uses this for both a wrong suffix and an archive whose first entry is not a backup.
const QString notABackup = QStringLiteral("バックアップファイルではありません!");

QString backupFolder(const AppSettings &s)
{
    return s.dataRoot + QStringLiteral("/BACK_UP");
}

// Progress may be empty, as the callers' default arguments allow, so every report goes through
// this check.
void reportTo(const Progress &progress, int percent, const QString &line)
{
    if (progress)
        progress(percent, line);
}

// Another step's progress as a share of this one's, between `from` and `to` percent.
Progress share(const Progress &progress, int from, int to)
{
    // Captures progress by value, so the returned callback stays valid after the caller's Progress
    // is gone. With share(p, 0, 90), a report of 50 becomes 0 + 90 * 50 / 100 = 45; integer
    // division rounds down.
    return [progress, from, to](int percent, const QString &line) {
        reportTo(progress, from + (to - from) * percent / 100, line);
    };
}

// The output of a backup as progress between `from` and `to` percent.
db::ServiceManager::Output
serviceProgress(const Progress &progress, db::ServiceProgress &reading, int from, int to)
{
    // Captures progress and reading by reference, so both must outlive the backup that calls this
    // Output; in backupEstimateDatabase they are locals of the same scope. An empty line repeats
    // the last percent instead of being passed to take. From 20 to 90, a reading of 50 gives 20 +
    // 70 * 50 / 100 = 55.
    return [&progress, &reading, from, to](const QString &line) {
        const int percent = line.isEmpty() ? reading.percent() : reading.take(line);
        reportTo(progress, from + (to - from) * percent / 100, line);
    };
}

// Keeps the Estimate connection's other settings but points them at another file, with
// createDatabase cleared.
db::ConnectionParams paramsFor(const AppSettings &s, const QString &database)
{
    db::ConnectionParams p = s.estimateParams();
    p.database = database;
    p.createDatabase = false;
    return p;
}

// What a look at the chosen file tells before anything else is done: the room a candidate
// built from it needs beside the live database. Throws base::UserError with what is wrong with
// the file.
qint64 roomNeeded(const QString &source)
{
    const QFileInfo file(source);
    if (!isRestoreSource(source))
        throw base::UserError(notABackup);
    // Only the suffix decides the kind, in any case. A 300 MB .fbk is taken to need 600 MB.
    if (file.suffix().compare(QLatin1String("fbk"), Qt::CaseInsensitive) == 0) {
        if (!file.isFile())
            throw base::UserError(QStringLiteral("バックアップファイルが存在しません: ") + source);
        // a restored database is about twice its server backup
        return 2 * file.size();
    }
    if (!file.isFile())
        throw base::UserError(QStringLiteral("バックアップファイルが存在しません: ") + source);
    try {
        const std::vector<ArchiveEntry> entries = archiveEntries(source);
        // An empty archive and one whose first entry is of no known kind are both refused; only
        // the first entry is ever looked at.
        if (entries.empty() || entryKind(entries.front().name) == EntryKind::NotABackup)
            throw base::UserError(notABackup);
        const qint64 entry = entries.front().size;
        // A database file inside the archive needs only its own size once unpacked.
        if (entryKind(entries.front().name) == EntryKind::DatabaseFile)
            return entry;
        // Otherwise the first entry is a server backup: the room is the entry plus the database
        // size the manifest recorded, or twice the entry when there is no manifest or it gives no
        // positive size. A 100 MB entry without a manifest needs 100 + 200 = 300 MB.
        std::optional<BackupManifest> manifest;
        try {
            // The manifest read is bounded at 64 << 20 bytes, 64 MiB. An unreadable manifest is
            // not an error here.
            manifest = BackupManifest::fromJson(readEntry(source, manifestEntryName(), 64 << 20));
        } catch (const ArchiveError &) {
            // the check tells it
        }
        return entry
               + (manifest && manifest->databaseBytes > 0 ? manifest->databaseBytes : 2 * entry);
    } catch (const ArchiveError &e) {
        // Archive errors leave as UserError, the one type restoreEstimateDatabase and the callers
        // of verifyBackup catch.
        throw base::UserError(e.message());
    }
}

QString refusalText(const CandidateReport &report)
{
    QString text = QStringLiteral("このバックアップは使えないため、レストアしませんでした。"
                                  "データベースは元のままです。\n\n")
                   + report.problems.join(u'\n');
    // The engine's report is cut to 2000 characters so that the notice stays readable.
    if (!report.detail.isEmpty())
        text += QStringLiteral("\n\n（データベースエンジンの報告: %1）")
                        .arg(report.detail.left(2000));
    return text;
}

QString withoutManifestNote()
{
    return QStringLiteral("このバックアップは内容の記録（manifest.json）がない古い形式です。"
                          "戻す途中の警告、データベースの検査とすべての行の読み出しは確かめました"
                          "が、中身がバックアップ時と同じかどうかは照合できません。");
}

} // namespace

bool holdsEstimateDatabase(const AppSettings &s)
{
    // An empty data root is refused first: its cleaned form plus '/' would be "/", a prefix of
    // every absolute path. The trailing slash keeps a sibling such as /data2 from matching /data.
    if (!s.estimateDatabaseIsLocal() || s.dataRoot.isEmpty())
        return false;
    return QDir::cleanPath(s.databasePath).startsWith(QDir::cleanPath(s.dataRoot) + u'/');
}

QString proposedBackupName(const QDate &day)
{
    // day() is 1 to 31 and unpadded, so the names repeat each month and a backup on the same day
    // next month proposes the same archive.
    return QStringLiteral("P_BACK") + QString::number(day.day());
}

QString keptDatabasePath(const QString &database, const QDateTime &at)
{
    const QFileInfo file(database);
    // completeBaseName drops only the last suffix, and the new name always ends in lowercase
    // ".fdb", whatever the old ending was.
    return file.dir().filePath(file.completeBaseName() + u'_'
                               + at.toString(QStringLiteral("yyyyMMdd_HHmmss"))
                               + QStringLiteral(".fdb"));
}

bool backupEstimateDatabase(const AppSettings &s,
                            const QString &zipPath,
                            base::Messages &messages,
                            const Progress &progress)
{
    if (!holdsEstimateDatabase(s)) {
        messages.notice(QStringLiteral("データーメンテナンスはサーバーで実行してください。"));
        return false;
    }
    QDir().mkpath(backupFolder(s));
    // The copy and the server backup lie side by side in the work folder; the archive needs
    // about as much again where it is written.
    const qint64 size = QFileInfo(s.databasePath).size();
    // Each folder is checked on its own: a 500 MB database needs 1000 MB in BACK_UP and 500 MB
    // where the archive goes.
    for (const auto &[folder, needed] : {std::pair{backupFolder(s), 2 * size},
                                         std::pair{QFileInfo(zipPath).absolutePath(), size}}) {
        if (const auto tooFull = tools::checkFreeSpace(folder, needed)) {
            messages.notice(QStringLiteral("バックアップエラー: ") + *tooFull);
            return false;
        }
    }
    // QTemporaryDir removes the folder and its contents when work goes out of scope, so backup.fbk
    // is gone after every return, successful or not.
    QTemporaryDir work(backupFolder(s) + QStringLiteral("/backup-XXXXXX"));
    const QString copy = work.filePath(QFileInfo(s.databasePath).fileName());
    const QString backupFile = work.filePath(QStringLiteral("backup.fbk"));
    BackupManifest manifest;
    try {
        reportTo(progress, 0, QStringLiteral("データベースをコピーしています"));
        // The manifest and the server backup are both taken from this copy, so they describe the
        // same state.
        copyDatabaseFile(s.estimateParams(), s.databasePath, copy);
        reportTo(progress, 10, QStringLiteral("すべての行を読んで記録しています"));
        {
            db::Connection c(paramsFor(s, copy));
            manifest = readManifest(c);
        }
        // A later restore reads databaseBytes back in roomNeeded to size the candidate.
        manifest.databaseBytes = QFileInfo(copy).size();
        manifest.taken = QDateTime::currentDateTime();
        db::ServiceProgress reading;
        db::ServiceManager(s.estimateParams())
                .backup(copy, backupFile, serviceProgress(progress, reading, 20, 90));
        // Removing the copy frees its room before the archive is written.
        QFile::remove(copy);
    } catch (const BackupError &e) {
        messages.notice(QStringLiteral("バックアップエラー: ") + e.message());
        return false;
    } catch (const db::DbError &e) {
        messages.notice(QStringLiteral("バックアップエラー: ") + e.message());
        return false;
    }
    try {
        reportTo(progress, 90, QStringLiteral("ZIP ファイルを書いています"));
        // backup.fbk is listed first because roomNeeded looks only at the first entry. The backup
        // is given as a file path, the manifest as content in memory.
        writeArchive(zipPath,
                     {{QStringLiteral("backup.fbk"), backupFile, {}},
                      {manifestEntryName(), {}, manifest.toJson()}});
    } catch (const ArchiveError &e) {
        messages.notice(QStringLiteral("ZIP作成エラー: ") + e.message());
        return false;
    }
    reportTo(progress, 100, QString());
    messages.notice(QStringLiteral("バックアップしました。"));
    return true;
}

bool isRestoreSource(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    // The suffix is lowercased first, so "B.ZIP" counts too.
    return suffix == QLatin1String("zip") || suffix == QLatin1String("par")
           || suffix == QLatin1String("fbk");
}

bool confirmRestore(const AppSettings &s, base::Messages &messages)
{
    if (!holdsEstimateDatabase(s)) {
        messages.notice(QStringLiteral("レストアはサーバーで実行してください。"));
        return false;
    }
    return messages.ask(QStringLiteral("レストアの実行はメニュー以外のプログラムをすべて終了させて"
                                       "実行してください。\nレストアを実行しますか？"));
}

RestoreResult restoreEstimateDatabase(const AppSettings &s,
                                      const QString &chosenFile,
                                      base::Messages &messages,
                                      const QDateTime &now,
                                      const Progress &progress)
{
    if (!holdsEstimateDatabase(s)) {
        messages.notice(QStringLiteral("レストアはサーバーで実行してください。"));
        return {};
    }
    // A file of another kind ends the restore without any notice.
    if (!isRestoreSource(chosenFile))
        return {};
    const QString live = QDir::cleanPath(s.databasePath);
    // Beside the live file, so that the swap is a rename within one file system.
    const QString candidate = live + QStringLiteral(".restore");
    RestoreResult result;
    try {
        // The file is looked at before anything else, so that a wrong choice is told as such.
        const qint64 needed = roomNeeded(chosenFile);
        // The lock is held until the function returns, across the check and the swap.
        RestoreLock lock(live);
        if (!lock.acquired())
            throw base::UserError(QStringLiteral("ほかでデータベースのレストアを実行中です。"));
        // The room is checked in the live file's folder because the candidate is built there.
        if (const auto tooFull = tools::checkFreeSpace(QFileInfo(live).absolutePath(), needed))
            throw base::UserError(*tooFull);
        // The check touches nothing the other workstations use: a damaged backup is told as
        // such before anyone has to close the program.
        removeCandidate(candidate);
        const CandidateReport report
                = checkInChild(checkerProgram(), chosenFile, candidate, share(progress, 0, 90));
        if (!report.sound) {
            removeCandidate(candidate);
            messages.notice(refusalText(report));
            return {};
        }
        // Refused while others are attached; the shutdown of the swap checks again.
        if (QFileInfo::exists(live))
            refuseWhileAttached(s);
        removeCandidateWorkFiles(candidate);
        reportTo(progress, 92, QStringLiteral("データベースを入れ替えています"));
        SwapPlan plan{live,
                      candidate,
                      QFileInfo::exists(live) ? keptDatabasePath(live, now) : QString(),
                      report.manifestGenerators};
        swapIn(s, plan);
        result.kept = plan.kept;
        result.done = true;
        reportTo(progress, 100, QString());
        // A backup without a manifest could not be compared with its contents, and the notice says
        // so.
        messages.notice(report.hadManifest ? QStringLiteral("リストアが完了しました。")
                                           : QStringLiteral("リストアが完了しました。\n\n")
                                                     + withoutManifestNote());
    } catch (const base::UserError &e) {
        removeCandidate(candidate);
        messages.notice(e.message());
        return {};
    } catch (const db::DbError &e) {
        removeCandidate(candidate);
        messages.notice(QStringLiteral("エラー: ") + e.message());
        return {};
    }
    return result;
}

CandidateReport verifyBackup(const AppSettings &s, const QString &file, const Progress &progress)
{
    // Unlike a restore, the UserError from roomNeeded and the space check reaches the caller.
    const qint64 needed = roomNeeded(file);
    QDir().mkpath(backupFolder(s));
    if (const auto tooFull = tools::checkFreeSpace(backupFolder(s), needed))
        throw base::UserError(*tooFull);
    // The candidate is built in its own temporary folder under BACK_UP, never beside the live
    // database.
    QTemporaryDir work(backupFolder(s) + QStringLiteral("/verify-XXXXXX"));
    const QString target = work.filePath(QStringLiteral("verify.fdb"));
    const CandidateReport report = checkInChild(checkerProgram(), file, target, progress);
    removeCandidate(target);
    return report;
}

QString validationLine(const QString &line)
{
    // Strips a leading time such as "10:15:00.123 " from each line.
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d+\\s+"));
    // Group 1 is the table, 2 the outcome and 3 the error count. "Relation 128 (ITEMS) is ok"
    // gives "    表 ITEMS: 正常", "Relation 128 (ITEMS) : 3 ERRORS found" reports 3 errors, and a
    // bare "Relation 128 (ITEMS)" shows nothing.
    static const QRegularExpression relation(
            QStringLiteral("^Relation \\d+ \\((.+)\\)( is ok| : (\\d+) ERRORS found)?$"));
    QString text = line.trimmed();
    text.remove(time);
    if (text.isEmpty())
        return {};
    if (text == QLatin1String("Validation started"))
        return QStringLiteral("検査を始めました。");
    if (text == QLatin1String("Validation finished"))
        return QStringLiteral("検査が終わりました。");
    if (text.startsWith(QLatin1String("process pointer page"))
        || text.startsWith(QLatin1String("Index ")))
        return {};
    if (const auto m = relation.match(text); m.hasMatch()) {
        if (m.captured(2).isEmpty())
            return {};
        if (m.captured(3).isEmpty())
            return QStringLiteral("    表 %1: 正常").arg(m.captured(1));
        return QStringLiteral("    表 %1: 誤りが %2 件見つかりました")
                .arg(m.captured(1), m.captured(3));
    }
    if (text.startsWith(QLatin1String("Error: ")))
        return QStringLiteral("        誤り（エンジンの報告）: ") + text.mid(7);
    if (text.startsWith(QLatin1String("Warning: ")))
        return QStringLiteral("        注意（エンジンの報告）: ") + text.mid(9);
    // Lines the patterns above do not match are shown indented and untranslated.
    return QStringLiteral("    ") + text;
}

bool optimizeEstimateDatabase(const AppSettings &s,
                              const std::function<void(const QString &line)> &output)
{
    db::ServiceManager services(s.estimateParams());
    output(QStringLiteral("[1/3] 不要になった古い版のレコードを片付けています（スイープ）"));
    services.sweep(s.databasePath);

    output(QStringLiteral("[2/3] 索引の統計を更新しています"));
    {
        db::Connection c(s.estimateParams());
        db::Transaction tx(c);
        // Only user indexes that are active get statistics, all in one transaction committed after
        // the last one.
        for (const db::Row &row : tx.query(QStringLiteral(
                     "select trim(RDB$INDEX_NAME) as NAME from RDB$INDICES "
                     "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                     "and coalesce(RDB$INDEX_INACTIVE, 0) = 0 order by RDB$INDEX_NAME"))) {
            const QString index = row.text(QStringLiteral("NAME")).value_or(QString());
            QString doubled = index;
            // The name is quoted with inner quotes doubled, so names with quotes or in mixed case
            // reach the statement unchanged.
            doubled.replace(u'"', QStringLiteral("\"\""));
            tx.exec(QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(doubled));
            output(QStringLiteral("    ") + index);
        }
        tx.commit();
    }

    output(QStringLiteral("[3/3] データベースを検査しています"));
    // Counts the raw lines that contain "ERRORS found", one per damaged table, before any
    // translation.
    int damaged = 0;
    services.validate(s.databasePath, [&](const QString &line) {
        if (line.isEmpty())
            return;
        if (line.contains(QLatin1String("ERRORS found")))
            ++damaged;
        if (const QString shown = validationLine(line); !shown.isEmpty())
            output(shown);
    });
    // Damage only makes the result false; the sweep and the new statistics stay done.
    if (damaged > 0) {
        output(QStringLiteral("検査で %1 件の表に誤りが見つかりました。バックアップから"
                              "レストアしてください。")
                       .arg(damaged));
        return false;
    }
    output(QStringLiteral("データー最適化が完了しました。"));
    return true;
}

} // namespace vela::app
