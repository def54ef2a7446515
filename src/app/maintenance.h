#pragma once

#include "appsettings.h"

#include "base/messages.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vela::app {

// Data maintenance (メンテナンス) of the shared Estimate database: backup into a ZIP archive,
// restore from an archive or a server backup, verification of an archive, and optimisation.
// The backup and the restore work on files and so only on the workstation that holds the
// database.

// Whether this workstation holds the Estimate database it uses: a file inside its data root,
// served by the server of this workstation.
bool holdsEstimateDatabase(const AppSettings &s);

// The archive name a backup proposes: "P_BACK" and the day of the month, P_BACK9 on the 9th.
QString proposedBackupName(const QDate &day);

// Where a restore keeps the database it replaces: beside it, under its name followed by "_",
// the time as yyyymmdd_hhnnss and ".fdb" (V_DEDEV.FDB → V_DEDEV_20240509_101500.fdb).
QString keptDatabasePath(const QString &database, const QDateTime &at);

// Progress of a long step in percent, with the server's line that moved it; the line is empty
// when nothing new came and the caller may just repaint.
using Progress = std::function<void(int percent, const QString &line)>;

// バックアップ: the server backs the Estimate database up into BACK_UP/backup.fbk, which then
// becomes the one entry "backup.fbk" of the ZIP archive zipPath. An existing archive of that
// name is replaced only by a complete one. Tells "バックアップしました。" or what failed, and
// returns whether the archive was written.
bool backupEstimateDatabase(const AppSettings &s,
                            const QString &zipPath,
                            base::Messages &messages,
                            const Progress &progress = {});

// Whether a restore takes the file at all: a ZIP or PAR archive or a server backup (.fbk), by
// the name's ending in any case.
bool isRestoreSource(const QString &file);

// The check and the question before a restore: refused with a notice on a workstation that does
// not hold the database; otherwise true when the user answers はい.
bool confirmRestore(const AppSettings &s, base::Messages &messages);

// レストア from a ZIP or PAR archive whose first entry is a plain .fbk (a server backup) or
// .fdb (a database file) name, or from an .fbk file; any other file does nothing. The new
// database is made in a file of its own beside the live one; only when it is complete and
// holds the estimate tables is the live database shut down — refused while other workstations
// are attached — and the files swapped, the old one kept under keptDatabasePath(). A failure at
// any step leaves the live database in place and usable. Tells the outcome.
struct RestoreResult
{
    bool done = false; // the restored database is the live one now
    QString kept;      // where the replaced database lies; empty when there was none
};
RestoreResult restoreEstimateDatabase(const AppSettings &s,
                                      const QString &chosenFile,
                                      base::Messages &messages,
                                      const QDateTime &now,
                                      const Progress &progress = {});

// The rows of one table in a backup and in the live database (none when the live database
// lacks the table, and the reverse).
struct TableRows
{
    QString table;
    std::optional<qint64> inBackup;
    std::optional<qint64> live;

    bool matches() const { return inBackup == live; }
};

// Restores an archive or .fbk as a restore would, but into a temporary database, and counts
// the rows of every table there and in the live database, in the order of the table names.
// Throws base::UserError when the file is no usable backup.
std::vector<TableRows>
verifyBackup(const AppSettings &s, const QString &file, const Progress &progress = {});

// データー最適化: a sweep, fresh statistics for every index and an online validation of the
// Estimate database, each step announced as "[n/3] …" and followed by the server's lines.
// Returns false when the validation found errors. Throws db::DbError.
bool optimizeEstimateDatabase(const AppSettings &s,
                              const std::function<void(const QString &line)> &output);

} // namespace vela::app
