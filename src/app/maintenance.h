#pragma once

#include "appsettings.h"
#include "restorecandidate.h"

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

// バックアップ: a consistent copy of the Estimate database is taken (others may go on working),
// the server backs the copy up, and the ZIP archive zipPath receives "backup.fbk" and the
// manifest of the copy — what every table holds and where every generator stands. The work is
// done in a folder of its own (two backups at once do not meet), after a check of the free
// space, and an existing archive of that name is replaced only by a complete one. Tells
// "バックアップしました。" or what failed, and returns whether the archive was written.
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
// .fdb (a database file) name, or from an .fbk file; any other file does nothing. The file is
// looked at first; then a candidate database is built beside the live one and checked in a
// process of its own (checkInChild), so that a damaged backup cannot touch the office's server
// nor disturb the workstations at work; only a sound candidate takes the live database's place
// (swapIn), refused while other workstations are attached, the old one kept under
// keptDatabasePath(). A failure at any step leaves the live database in place and usable.
// Tells the outcome.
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

// Builds a candidate from an archive or .fbk as a restore would, in a temporary folder, checks
// it against the manifest written with the backup (never against the live database) and removes
// it again. Throws base::UserError when the file cannot be looked at.
CandidateReport
verifyBackup(const AppSettings &s, const QString &file, const Progress &progress = {});

// データー最適化: a sweep, fresh statistics for every index and an online validation of the
// Estimate database, each step announced as "[n/3] …" and followed by what the validation says,
// in Japanese with the engine's own words where they help. Returns false when the validation
// found errors. Throws db::DbError.
bool optimizeEstimateDatabase(const AppSettings &s,
                              const std::function<void(const QString &line)> &output);

// One line of the server's validation output in the user's words; empty for a line not worth
// showing.
QString validationLine(const QString &line);

} // namespace vela::app
