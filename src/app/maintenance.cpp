#include "maintenance.h"

#include "backuparchive.h"
#include "closebackup.h"

#include "base/usererror.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/servicemanager.h"
#include "db/serviceprogress.h"
#include "db/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <map>

namespace vela::app {

namespace {

const QString notABackup = QStringLiteral("バックアップファイルではありません!");

// How long a restore waits for the attachments present to end once it has shut the database
// for new ones.
constexpr std::chrono::seconds shutdownWait{5};

QString backupFolder(const AppSettings &s)
{
    return s.dataRoot + QStringLiteral("/BACK_UP");
}

void reportTo(const Progress &progress, int percent, const QString &line)
{
    if (progress)
        progress(percent, line);
}

// The output of a backup or restore as progress between `from` and `to` percent.
db::ServiceManager::Output
serviceProgress(const Progress &progress, db::ServiceProgress &reading, int from = 0, int to = 100)
{
    return [&progress, &reading, from, to](const QString &line) {
        const int percent = line.isEmpty() ? reading.percent() : reading.take(line);
        reportTo(progress, from + (to - from) * percent / 100, line);
    };
}

// What the chosen file gives a restore: a server backup to restore from, or a database file
// that takes the live database's place as it is.
struct Prepared
{
    EntryKind kind = EntryKind::NotABackup;
    QString path;
};

// An archive's first entry is written to backupTarget or databaseTarget by its kind; an .fbk
// file is used where it lies. Nothing for a file of any other kind. Throws UserError with the
// text the user reads.
std::optional<Prepared> prepare(const QString &chosen,
                                const QString &backupTarget,
                                const QString &databaseTarget,
                                const Progress &progress,
                                int extractedAt)
{
    if (!isRestoreSource(chosen))
        return std::nullopt;
    if (QFileInfo(chosen).suffix().compare(QLatin1String("fbk"), Qt::CaseInsensitive) == 0) {
        if (!QFileInfo(chosen).isFile())
            throw base::UserError(QStringLiteral("バックアップファイルが存在しません: ") + chosen);
        return Prepared{EntryKind::BackupFile, chosen};
    }
    try {
        const EntryKind kind = entryKind(firstEntryName(chosen));
        if (kind == EntryKind::NotABackup)
            throw base::UserError(notABackup);
        const QString target = kind == EntryKind::BackupFile ? backupTarget : databaseTarget;
        reportTo(progress, 0, QStringLiteral("展開しています: ") + QFileInfo(chosen).fileName());
        extractFirstEntry(chosen, target, [&](int percent) {
            reportTo(progress, extractedAt * percent / 100, QString());
        });
        return Prepared{kind, target};
    } catch (const ArchiveError &e) {
        throw base::UserError(QStringLiteral("エラー: ") + QString::fromStdString(e.what()));
    }
}

db::ConnectionParams paramsFor(const AppSettings &s, const QString &database)
{
    db::ConnectionParams p = s.estimateParams();
    p.database = database;
    return p;
}

// A restored database must be an Estimate database: the registered estimates and the generator
// of their numbers (a local work database has the former as well).
void checkEstimateDatabase(const AppSettings &s, const QString &database)
{
    db::Connection c(paramsFor(s, database));
    db::Transaction tx(c);
    const bool numbered
            = tx.queryOptional(QStringLiteral("select 1 from RDB$GENERATORS "
                                              "where RDB$GENERATOR_NAME = 'MITUMORI_H_ID'"))
                      .has_value();
    tx.commit();
    if (!numbered || !c.tableExists(QStringLiteral("DAT_MITUMORI_H")))
        throw base::UserError(QStringLiteral("見積データベースのバックアップではありません。"));
}

// The workstations attached to the live database, besides the asking connection, by host name
// (or address).
QStringList otherWorkstations(const AppSettings &s)
{
    db::Connection c(s.estimateParams());
    db::Transaction tx(c);
    QStringList hosts;
    for (const db::Row &row : tx.query(
                 QStringLiteral("select distinct coalesce(MON$REMOTE_HOST, MON$REMOTE_ADDRESS, '') "
                                "as HOST from MON$ATTACHMENTS "
                                "where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "and MON$SYSTEM_FLAG = 0")))
        hosts << row.text(QStringLiteral("HOST")).value_or(QString()).trimmed();
    tx.commit();
    return hosts;
}

QString attachedMessage(const QStringList &hosts)
{
    QStringList names;
    for (const QString &host : hosts)
        names << (host.isEmpty() ? QStringLiteral("サーバー上のプログラム") : host);
    return QStringLiteral("ほかに %1 台のワークステーション（%2）がデータベースに接続しています。\n"
                          "すべてのワークステーションで見積を終了してから、"
                          "もう一度レストアしてください。")
            .arg(hosts.size())
            .arg(names.join(QStringLiteral("、")));
}

void refuseWhileAttached(const AppSettings &s)
{
    const QStringList hosts = otherWorkstations(s);
    if (!hosts.isEmpty())
        throw base::UserError(attachedMessage(hosts));
}

// Puts the complete new database in the live one's place. The live database is shut down
// first, so that no attachment keeps writing into the file once it has been renamed; from
// then on every failure brings it back online under its own name.
// Returns where the replaced database is kept.
QString
swapIn(const AppSettings &s, const QString &candidate, const QString &live, const QDateTime &now)
{
    if (!QFileInfo::exists(live)) {
        if (!QFile::rename(candidate, live))
            throw base::UserError(QStringLiteral("データベースを %1 に置けません。").arg(live));
        return {};
    }
    db::ServiceManager services(s.estimateParams());
    try {
        services.shutDown(live, shutdownWait);
    } catch (const db::DbError &) {
        refuseWhileAttached(s);
        throw;
    }
    const QString kept = keptDatabasePath(live, now);
    if (!QFile::rename(live, kept)) {
        services.bringOnline(live);
        throw base::UserError(QStringLiteral("既存DBのリネームに失敗しました"));
    }
    if (!QFile::rename(candidate, live)) {
        QFile::rename(kept, live);
        services.bringOnline(live);
        throw base::UserError(QStringLiteral("データベースを %1 に置けません。").arg(live));
    }
    try {
        services.bringOnline(kept);
    } catch (const db::DbError &) {
        // the kept file holds every row all the same; it merely stays shut down
    }
    return kept;
}

QString quotedName(const QString &name)
{
    QString doubled = name;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

std::map<QString, qint64> rowCounts(db::Connection &c)
{
    db::Transaction tx(c);
    std::map<QString, qint64> counts;
    for (const db::Row &row : tx.query(QStringLiteral(
                 "select trim(RDB$RELATION_NAME) as NAME from RDB$RELATIONS "
                 "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"))) {
        const QString table = row.text(QStringLiteral("NAME")).value_or(QString());
        counts[table]
                = tx.queryOne(QStringLiteral("select count(*) as N from ") + quotedName(table))
                          .int64(QStringLiteral("N"))
                          .value_or(0);
    }
    tx.commit();
    return counts;
}

} // namespace

bool holdsEstimateDatabase(const AppSettings &s)
{
    if (!s.estimateDatabaseIsLocal() || s.dataRoot.isEmpty())
        return false;
    return QDir::cleanPath(s.databasePath).startsWith(QDir::cleanPath(s.dataRoot) + u'/');
}

QString proposedBackupName(const QDate &day)
{
    return QStringLiteral("P_BACK") + QString::number(day.day());
}

QString keptDatabasePath(const QString &database, const QDateTime &at)
{
    const QFileInfo file(database);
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
    const QString backupFile = backupFolder(s) + QStringLiteral("/backup.fbk");
    QFile::remove(backupFile);
    try {
        db::ServiceProgress reading;
        db::ServiceManager(s.estimateParams())
                .backup(s.databasePath, backupFile, serviceProgress(progress, reading, 0, 95));
    } catch (const db::DbError &e) {
        QFile::remove(backupFile);
        messages.notice(QStringLiteral("バックアップエラー: ") + e.message());
        return false;
    }
    try {
        writeZip(backupFile, zipPath, QStringLiteral("backup.fbk"));
    } catch (const BackupError &e) {
        QFile::remove(backupFile);
        messages.notice(QStringLiteral("ZIP作成エラー: ") + QString::fromStdString(e.what()));
        return false;
    }
    QFile::remove(backupFile);
    reportTo(progress, 100, QString());
    messages.notice(QStringLiteral("バックアップしました。"));
    return true;
}

bool isRestoreSource(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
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
    if (!isRestoreSource(chosenFile))
        return {};
    const QString live = QDir::cleanPath(s.databasePath);
    // Beside the live file, so that the swap is a rename within one file system.
    const QString candidate = live + QStringLiteral(".restore");
    QFile::remove(candidate);
    QDir().mkpath(backupFolder(s));
    QTemporaryDir work(backupFolder(s) + QStringLiteral("/restore-XXXXXX"));
    RestoreResult result;
    try {
        // Refused before the long part when others are attached; the shutdown checks again.
        if (QFileInfo::exists(live))
            refuseWhileAttached(s);
        const auto prepared = prepare(
                chosenFile, work.filePath(QStringLiteral("backup.fbk")), candidate, progress, 10);
        if (!prepared)
            return {};
        if (prepared->kind == EntryKind::BackupFile) {
            db::ServiceProgress reading;
            db::ServiceManager(s.estimateParams())
                    .restore(prepared->path, candidate, serviceProgress(progress, reading, 10, 99));
        }
        checkEstimateDatabase(s, candidate);
        result.kept = swapIn(s, candidate, live, now);
    } catch (const base::UserError &e) {
        QFile::remove(candidate);
        messages.notice(e.message());
        return {};
    } catch (const db::DbError &e) {
        QFile::remove(candidate);
        messages.notice(QStringLiteral("エラー: ") + e.message());
        return {};
    }
    result.done = true;
    reportTo(progress, 100, QString());
    messages.notice(QStringLiteral("リストアが完了しました。"));
    return result;
}

std::vector<TableRows>
verifyBackup(const AppSettings &s, const QString &file, const Progress &progress)
{
    if (!holdsEstimateDatabase(s))
        throw base::UserError(QStringLiteral("データーメンテナンスはサーバーで実行してください。"));
    QDir().mkpath(backupFolder(s));
    QTemporaryDir work(backupFolder(s) + QStringLiteral("/verify-XXXXXX"));
    const QString copy = work.filePath(QStringLiteral("verify.fdb"));
    const auto prepared
            = prepare(file, work.filePath(QStringLiteral("backup.fbk")), copy, progress, 10);
    if (!prepared)
        throw base::UserError(notABackup);
    std::map<QString, qint64> inBackup;
    std::map<QString, qint64> live;
    try {
        if (prepared->kind == EntryKind::BackupFile) {
            db::ServiceProgress reading;
            db::ServiceManager(s.estimateParams())
                    .restore(prepared->path, copy, serviceProgress(progress, reading, 10, 90));
        }
        db::Connection restored(paramsFor(s, copy));
        inBackup = rowCounts(restored);
        restored.dropDatabase();
        db::Connection liveConnection(s.estimateParams());
        live = rowCounts(liveConnection);
    } catch (const db::DbError &e) {
        throw base::UserError(QStringLiteral("エラー: ") + e.message());
    }
    std::map<QString, TableRows> tables;
    for (const auto &[table, n] : inBackup)
        tables[table].inBackup = n;
    for (const auto &[table, n] : live)
        tables[table].live = n;
    std::vector<TableRows> rows;
    for (auto &[table, counts] : tables) {
        counts.table = table;
        rows.push_back(counts);
    }
    reportTo(progress, 100, QString());
    return rows;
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
        for (const db::Row &row : tx.query(QStringLiteral(
                     "select trim(RDB$INDEX_NAME) as NAME from RDB$INDICES "
                     "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                     "and coalesce(RDB$INDEX_INACTIVE, 0) = 0 order by RDB$INDEX_NAME"))) {
            const QString index = row.text(QStringLiteral("NAME")).value_or(QString());
            tx.exec(QStringLiteral("SET STATISTICS INDEX ") + quotedName(index));
            output(QStringLiteral("    ") + index);
        }
        tx.commit();
    }

    output(QStringLiteral("[3/3] データベースを検査しています"));
    int damaged = 0;
    services.validate(s.databasePath, [&](const QString &line) {
        if (line.isEmpty())
            return;
        if (line.contains(QLatin1String("ERRORS found")))
            ++damaged;
        output(line);
    });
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
