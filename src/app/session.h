#pragma once

#include "startuperrors.h"

#include "appsettings.h"
#include "localserver.h"

#include "db/connection.h"
#include "db/dberror.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vela::app {

// One workstation's process-wide state: its settings and its connections to the Estimate
// database and to the local work database.
class Session
{
public:
    explicit Session(AppSettings settings);

    AppSettings &settings() { return m_settings; }
    const AppSettings &settings() const { return m_settings; }
    db::Connection &estimate() { return m_estimate; }
    db::Connection &local() { return m_local; }

    // The computer name, at most 15 characters.
    const QString &workstationName() const { return m_workstationName; }
    void setWorkstationName(const QString &name) { m_workstationName = name.left(15); }

    // Starts the local server when none answers, finishes or undoes a restore that a crash
    // interrupted, creates the local work database on a new workstation and the Estimate
    // database when it is served here and missing, connects both and brings their tables up to
    // date. Throws StartupError.
    void open();
    // What the start found worth telling the user (an interrupted restore dealt with).
    const QStringList &startNotices() const { return m_startNotices; }

    // Appends the working lines to the local history, stamped with the time of the copy.
    void appendHistoryCopy(const QDateTime &now);

    // Writes the rotating archives of both database files when they live on this workstation.
    // Closing never fails over a backup: a failure is returned, a line each, to be told now,
    // and written to BACK_UP/BACKUP_ERROR.TXT to be told again at the next start.
    QStringList backupOnClose(const QDateTime &now);

    void disconnect();

private:
    void connectAll();

    AppSettings m_settings;
    db::Connection m_estimate;
    db::Connection m_local;
    QString m_workstationName;
    QStringList m_startNotices;
};

// The workstation's own database server, as its settings describe it.
LocalServer::Options localServerOptions(const AppSettings &settings);

// A database error turned into a message that says what to do.
QString explainConnectionError(const db::DbError &error, const AppSettings &settings);

} // namespace vela::app
