#pragma once

#include "base/usererror.h"
#include "db/connection.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace vela::app {

// The rotating archives written on close: one a weekday (P-月.ZIP … P-日.ZIP) for the
// Estimate database and one a day of the month (VELA-1.ZIP … VELA-31.ZIP) for the local work
// database.
QString weeklyArchiveName(const QDate &day);
QString dailyArchiveName(const QDate &day);

// A backup that could not be written; the text says why in the user's words.
class BackupError : public base::UserError
{
public:
    using UserError::UserError;
};

// Whether an archive carries the manifest of what it holds (the Estimate database's does, so
// that a restore can prove it).
enum class Manifest { Without, With };

// Writes a ZIP holding one consistent copy of the database file, named entryName (and, when
// asked, the manifest of the copy). The server keeps the file frozen while it is copied (other
// workstations may still be writing), and the copy is marked whole again so that it opens on
// its own. The work is done in a folder of its own beside the archive, after a check of the
// free space there; the archive replaces an existing one only once it is complete. Throws
// BackupError.
void archiveDatabase(const db::ConnectionParams &params,
                     const QString &databaseFile,
                     const QString &zipPath,
                     const QString &entryName,
                     Manifest manifest = Manifest::Without);

// Makes a consistent copy of a database that others may be writing: frozen while the file is
// copied, then marked whole. The copy must not exist yet. Throws BackupError.
void copyDatabaseFile(const db::ConnectionParams &params,
                      const QString &databaseFile,
                      const QString &copy);

// A database left frozen for copying by a backup that never ended (a crash, a power cut) is
// thawed again. Returns whether it was frozen.
bool endLeftoverBackupMode(db::Connection &connection);

// The close backups that failed, a line each, kept in BACK_UP/BACKUP_ERROR.TXT under the data
// root until the next start tells them. When the lines cannot be written (a full disk), an
// empty file of that name still tells the next start that a backup failed. Returns whether the
// lines were written.
bool recordBackupFailures(const QString &dataRoot, const QStringList &failures);
// The message telling the recorded failures, which are forgotten once taken; nullopt when
// every backup since the last start was written.
std::optional<QString> takeBackupFailures(const QString &dataRoot);

} // namespace vela::app
