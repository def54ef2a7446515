/*
 * Builds a candidate database from a backup source and checks it, either inside this process or by
 * running a child vela-admin. buildCandidate runs the steps in order: openSource locates or
 * extracts the file, restoreFrom restores a .fbk, validate checks the result, and readCandidate
 * reads every row; the tables are then compared with the manifest. Any step gives up by throwing
 * Refusal, which buildCandidate turns into a problem line plus detail. Progress moves through
 * fixed bands: 0–10 extraction, 10–59 restore, 60 validation, 75–99 reading, 100 at the end.
 * checkInChild parses the child's "@progress", "@step" and "@report" lines and rebuilds the report
 * from the JSON that toJson writes.
 */
#include "restorecandidate.h"

#include "backuparchive.h"
#include "backupmanifest.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/servicemanager.h"
#include "db/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstring>

namespace vela::app {

namespace {

// Shared by an empty archive and an archive whose first entry is neither a backup nor a database.
const QString notABackup = QStringLiteral("バックアップファイルではありません!");

// An archived .fbk is extracted here, beside the target, before the restore; for target "c.fdb"
// this is "c.fdb.fbk".
QString workBackupFile(const QString &target)
{
    return target + QStringLiteral(".fbk");
}

QString engineFolder(const QString &target)
{
    return target + QStringLiteral(".engine");
}

// Opens the engine inside this process as SYSDBA; no password is set here. Service calls pass an
// empty database.
db::ConnectionParams embedded(const QString &database)
{
    db::ConnectionParams p;
    p.embedded = true;
    p.database = database;
    p.user = QStringLiteral("SYSDBA");
    return p;
}

// The default empty line tells the caller nothing new came, so it may just repaint.
void report(const Progress &progress, int percent, const QString &line = {})
{
    if (progress)
        progress(percent, line);
}

// What the source gives: where the server backup or the database file is, and the manifest
// written with it.
struct Source
{
    EntryKind kind = EntryKind::NotABackup;
    // For a bare .fbk this is the source file itself. For an archive it is where the first entry
    // went: the target for a database file, or the work file for a backup.
    QString path;
    std::optional<BackupManifest> manifest;
};

// Refusal is thrown by every step and caught only in buildCandidate. Its problem becomes a line of
// problems and its detail the report's detail.
class Refusal
{
public:
    QString problem;
    QString detail;
};

Source openSource(const QString &source, const QString &target, const Progress &progress)
{
    // The suffix test ignores case, so "OLD.FBK" is also restored directly, with no manifest.
    if (QFileInfo(source).suffix().compare(QLatin1String("fbk"), Qt::CaseInsensitive) == 0) {
        if (!QFileInfo(source).isFile())
            throw Refusal{QStringLiteral("バックアップファイルが存在しません: ") + source, {}};
        return {EntryKind::BackupFile, source, std::nullopt};
    }
    try {
        const std::vector<ArchiveEntry> entries = archiveEntries(source);
        const EntryKind kind
                = entries.empty() ? EntryKind::NotABackup : entryKind(entries.front().name);
        if (kind == EntryKind::NotABackup)
            throw Refusal{notABackup, {}};
        Source s{kind, kind == EntryKind::BackupFile ? workBackupFile(target) : target, {}};
        // Skipping the first entry is valid because entries cannot be empty here: an empty list
        // gave NotABackup and threw above.
        const bool withManifest
                = std::any_of(entries.begin() + 1, entries.end(), [](const ArchiveEntry &e) {
                      return e.name == manifestEntryName();
                  });
        if (withManifest) {
            // 64 << 20 is 67,108,864 bytes (64 MiB), the bound passed to readEntry. A manifest
            // that is present but does not parse refuses the whole source rather than being
            // ignored.
            s.manifest = BackupManifest::fromJson(readEntry(source, manifestEntryName(), 64 << 20));
            if (!s.manifest)
                throw Refusal{QStringLiteral("バックアップの内容の記録（%1）が壊れています。")
                                      .arg(manifestEntryName()),
                              {}};
        }
        report(progress, 0, QStringLiteral("展開しています: ") + QFileInfo(source).fileName());
        extractFirstEntry(
                source, s.path, [&](int percent) { report(progress, 10 * percent / 100); });
        return s;
    } catch (const ArchiveError &e) {
        throw Refusal{e.message(), {}};
    }
}

// Restore holds the 10–59 band and refuses on any engine error or warning. It deletes the work
// file only after a clean restore; when the source was a bare .fbk, s.path is that source and it
// is never removed.
void restoreFrom(const Source &s, const QString &target, const Progress &progress)
{
    report(progress, 10, QStringLiteral("バックアップからデータベースを戻しています"));
    // The quiet restore says only what is wrong: every line it gives is a warning, and a backup
    // that restores with warnings has come back other than it was taken.
    QStringList warnings;
    // The expected size is the manifest's databaseBytes when positive, otherwise twice the backup
    // file's size.
    const qint64 expected = s.manifest && s.manifest->databaseBytes > 0
                                    ? s.manifest->databaseBytes
                                    : 2 * QFileInfo(s.path).size();
    // While the engine says nothing, the new file's growth shows how far it has come.
    const auto onLine = [&](const QString &line) {
        if (!line.isEmpty()) {
            warnings << line;
            return;
        }
        const qint64 done = QFileInfo(target).size();
        // Maps growth onto 10–59: with 200 MB expected and 100 MB written, this gives 10 + 25 =
        // 35. A file that grows past the estimate stays at 59, and max(...,1) avoids dividing by
        // zero.
        report(progress, 10 + int(std::min<qint64>(49, 50 * done / std::max<qint64>(expected, 1))));
    };
    try {
        db::ServiceManager(embedded({}))
                .restore(s.path, target, onLine, db::ServiceManager::Verbosity::Quiet);
    } catch (const db::DbError &e) {
        // Warnings already collected come first in the detail, followed by the engine's error.
        throw Refusal{QStringLiteral("バックアップからデータベースを戻せませんでした。"
                                     "バックアップファイルが壊れているか、完全ではありません。"),
                      (warnings + QStringList{e.message()}).join(u'\n')};
    }
    // A restore that completes but printed any line still refuses.
    if (!warnings.isEmpty())
        throw Refusal{QStringLiteral("戻す途中でデータベースエンジンが警告を出しました。"
                                     "バックアップファイルが壊れています。"),
                      warnings.join(u'\n')};
    QFile::remove(workBackupFile(target));
}

// Stays at 60 for the whole validation. Lines from the engine only trigger a repaint and are
// otherwise ignored.
void validate(const QString &target, const Progress &progress)
{
    report(progress, 60, QStringLiteral("データベースを検査しています"));
    try {
        db::ServiceManager(embedded({})).validateFully(target, [&](const QString &) {
            report(progress, 60);
        });
    } catch (const db::DbError &e) {
        throw Refusal{QStringLiteral("データベースの検査で誤りが見つかりました。"), e.message()};
    }
}

// Accepts the database only when both the generator MITUMORI_H_ID and the table DAT_MITUMORI_H
// exist. It then reads every table, raising progress by one per table from 75 and capping at 99
// (the 10th table reports 85).
BackupManifest readCandidate(const QString &target, const Progress &progress)
{
    report(progress, 75, QStringLiteral("すべての行を読んで照合しています"));
    try {
        db::Connection c(embedded(target));
        {
            db::Transaction tx(c);
            const bool numbered
                    = tx.queryOptional(QStringLiteral("select 1 from RDB$GENERATORS where "
                                                      "RDB$GENERATOR_NAME = 'MITUMORI_H_ID'"))
                              .has_value();
            tx.commit();
            if (!numbered || !c.tableExists(QStringLiteral("DAT_MITUMORI_H")))
                throw Refusal{QStringLiteral("見積データベースのバックアップではありません。"), {}};
        }
        int tables = 0;
        BackupManifest found = readManifest(c, [&](const QString &) {
            ++tables;
            report(progress, std::min(99, 75 + tables));
        });
        c.disconnect();
        return found;
    } catch (const db::DbError &e) {
        throw Refusal{QStringLiteral("戻したデータベースの行を読めません。"
                                     "バックアップファイルが壊れています。"),
                      e.message()};
    }
}

} // namespace

// Compact output puts the whole report on one line. checkInChild depends on this, because it reads
// the report from a single line after "@report ".
QByteArray CandidateReport::toJson() const
{
    QJsonArray tableList;
    for (const TableCheck &t : tables) {
        QJsonObject o{{QStringLiteral("table"), t.table},
                      {QStringLiteral("rows"), t.rows},
                      {QStringLiteral("matches"), t.matches}};
        // expectedRows is written only when present; fromJson tests for the key, so an absent
        // value comes back as nullopt.
        if (t.expectedRows)
            o.insert(QStringLiteral("expectedRows"), *t.expectedRows);
        tableList.append(o);
    }
    QJsonObject generators;
    for (const auto &[name, value] : manifestGenerators)
        generators.insert(name, value);
    const QJsonObject root{{QStringLiteral("sound"), sound},
                           {QStringLiteral("hadManifest"), hadManifest},
                           {QStringLiteral("problems"), QJsonArray::fromStringList(problems)},
                           {QStringLiteral("detail"), detail},
                           {QStringLiteral("tables"), tableList},
                           {QStringLiteral("generators"), generators}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Missing or mistyped fields fall back to false, 0 or empty. Text that is not a JSON object yields
// a report with sound false and no problems.
CandidateReport CandidateReport::fromJson(const QByteArray &json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    CandidateReport r;
    r.sound = root.value(QStringLiteral("sound")).toBool();
    r.hadManifest = root.value(QStringLiteral("hadManifest")).toBool();
    for (const QJsonValue &p : root.value(QStringLiteral("problems")).toArray())
        r.problems << p.toString();
    r.detail = root.value(QStringLiteral("detail")).toString();
    for (const QJsonValue &v : root.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject o = v.toObject();
        TableCheck t;
        t.table = o.value(QStringLiteral("table")).toString();
        t.rows = o.value(QStringLiteral("rows")).toInteger();
        t.matches = o.value(QStringLiteral("matches")).toBool();
        if (o.contains(QStringLiteral("expectedRows")))
            t.expectedRows = o.value(QStringLiteral("expectedRows")).toInteger();
        r.tables.push_back(t);
    }
    const QJsonObject generators = root.value(QStringLiteral("generators")).toObject();
    for (auto it = generators.begin(); it != generators.end(); ++it)
        r.manifestGenerators[it.key()] = it.value().toInteger();
    return r;
}

CandidateReport
buildCandidate(const QString &source, const QString &target, const Progress &progress)
{
    CandidateReport r;
    try {
        // Refusing an existing target before openSource means the extraction never writes over a
        // file that is already there.
        if (QFileInfo::exists(target))
            throw Refusal{QStringLiteral("%1 はすでにあります。").arg(target), {}};
        const Source s = openSource(source, target, progress);
        // A .fdb entry skips the restore, because the extracted file already is the database.
        if (s.kind == EntryKind::BackupFile)
            restoreFrom(s, target, progress);
        validate(target, progress);
        const BackupManifest found = readCandidate(target, progress);
        r.hadManifest = s.manifest.has_value();
        for (const auto &[name, table] : found.tables) {
            // matches starts true, so without a manifest every table counts as matching and
            // expectedRows stays empty.
            TableCheck check{name, table.rows, std::nullopt, true};
            if (s.manifest) {
                const auto expected = s.manifest->tables.find(name);
                // A table the manifest lacks does not match and has no expectedRows. Otherwise the
                // whole manifest entry must be equal, not just the row count.
                check.matches = expected != s.manifest->tables.end() && expected->second == table;
                if (expected != s.manifest->tables.end())
                    check.expectedRows = expected->second.rows;
            }
            r.tables.push_back(check);
        }
        if (s.manifest) {
            r.manifestGenerators = s.manifest->generators;
            r.problems = manifestDifferences(*s.manifest, found);
        }
    } catch (const Refusal &refusal) {
        r.problems << refusal.problem;
        r.detail = refusal.detail;
    }
    r.sound = r.problems.isEmpty();
    // 100 is reported on success and refusal alike.
    report(progress, 100);
    return r;
}

// The checker is the vela-admin in the same folder as the running executable.
QString checkerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vela-admin");
}

// Leaves the candidate itself in place. Removing the work file or the folder when either is
// missing has no effect.
void removeCandidateWorkFiles(const QString &target)
{
    QFile::remove(workBackupFile(target));
    QDir(engineFolder(target)).removeRecursively();
}

void removeCandidate(const QString &target)
{
    QFile::remove(target);
    removeCandidateWorkFiles(target);
}

CandidateReport checkInChild(const QString &program,
                             const QString &source,
                             const QString &target,
                             const Progress &progress)
{
    QProcess child;
    // The engine's restore asks at the terminal for the next volume of a backup that ends
    // early: here it reads the end of its input and gives up.
    child.setStandardInputFile(QProcess::nullDevice());
    // The child runs "prepare source target", which is the buildCandidate path in its own process.
    child.start(program, {QStringLiteral("prepare"), source, target});
    CandidateReport result;
    // A child that does not start yields a report with one problem and sound left false.
    if (!child.waitForStarted()) {
        result.problems << QStringLiteral("検査のプログラム %1 を起動できません。").arg(program);
        return result;
    }
    bool reported = false;
    int percent = 0;
    // Markers are searched anywhere in the line because engine text may precede them. Progress
    // only rises: "@progress 40" after 45 keeps 45. If several reports appear, the last one wins.
    const auto takeLines = [&] {
        while (child.canReadLine()) {
            // The engine writes to the same output: a line of ours may follow its text.
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            const auto after = [&line](const char *marker) {
                const qsizetype at = line.indexOf(QLatin1String(marker));
                return at < 0 ? std::optional<QString>()
                              : line.mid(at + qsizetype(std::strlen(marker)));
            };
            if (const auto p = after("@progress ")) {
                percent = std::max(percent, p->toInt());
                report(progress, percent);
            } else if (const auto step = after("@step ")) {
                report(progress, percent, *step);
            } else if (const auto json = after("@report ")) {
                result = CandidateReport::fromJson(json->toUtf8());
                reported = true;
            }
        }
    };
    // Waits up to one second for output; during a quiet second it repaints at the current percent.
    // The loop ends only once a wait brought nothing and the child has stopped.
    for (;;) {
        const bool more = child.waitForReadyRead(1000);
        takeLines();
        if (!more && child.state() == QProcess::NotRunning)
            break;
        if (!more)
            report(progress, percent);
    }
    // Drains lines still buffered after the process ends, so a report written just before exit is
    // not lost.
    child.waitForFinished();
    takeLines();
    const bool ended = child.exitStatus() == QProcess::NormalExit;
    // A crash, or a normal exit without any "@report" line, discards any partial result. The
    // detail then holds the child's stderr, or "signal" with its exit code after a crash.
    if (!ended || !reported) {
        result = CandidateReport();
        result.problems << QStringLiteral("バックアップの検査の途中で、検査のプロセスが異常終了"
                                          "しました。バックアップファイルが壊れています。");
        result.detail = ended ? QString::fromLocal8Bit(child.readAllStandardError()).trimmed()
                              : QStringLiteral("signal %1").arg(child.exitCode());
    } else if (result.sound && child.exitCode() != 0) {
        result.sound = false;
    }
    return result;
}

} // namespace vela::app
