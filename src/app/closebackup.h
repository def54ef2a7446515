#pragma once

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

// Writes a ZIP holding one consistent copy of the database file, named entryName. The server
// keeps the file frozen while it is copied (other workstations may still be writing), and the
// copy is marked whole again so that it opens on its own. The archive replaces an existing one
// only once it is complete. Throws BackupError.
void archiveDatabase(const db::ConnectionParams &params,
                     const QString &databaseFile,
                     const QString &zipPath,
                     const QString &entryName);

// A database left frozen for copying by a backup that never ended (a crash, a power cut) is
// thawed again. Returns whether it was frozen.
bool endLeftoverBackupMode(db::Connection &connection);

// Writes a ZIP archive holding `file` as its one entry entryName, deflate-compressed. It is
// written under a temporary name and replaces an existing archive only once complete. Throws
// BackupError.
void writeZip(const QString &file, const QString &zipPath, const QString &entryName);

// The close backups that failed, a line each, kept in BACK_UP/BACKUP_ERROR.TXT under the data
// root until the next start tells them.
void recordBackupFailures(const QString &dataRoot, const QStringList &failures);
// The message telling the recorded failures, which are forgotten once taken; nullopt when
// every backup since the last start was written.
std::optional<QString> takeBackupFailures(const QString &dataRoot);

class BackupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace vela::app
