#pragma once

#include "startuperrors.h"

#include "db/connectionparams.h"
#include "tools/csvreader.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vela::app {

// Process-wide values set at start from the files beside the program.
struct AppSettings
{
    static constexpr const char *builtInPassword = "qzvmkrtal";

    QString programFolder;
    QString dataRoot;
    QString password = QLatin1String(builtInPassword);
    QString databasePath;
    QString server;
    int remote = 0;
    QString programPath;

    // From VELA.ini: [server] port, binary, lockTimeout (seconds); [user] staffCode; [office]
    // name, seal, registrationNumber.
    int port = 3060;
    int lockTimeoutSeconds = 10;
    QString serverBinary = QStringLiteral("/usr/sbin/firebird");
    int staffCode = 0;
    QString companyName; // our company as the printed documents name it
    // [office] seal: the image file of the company's seal (relative paths from the program
    // folder); registrationNumber: 登録番号, "T" and the corporate number, kept only when its
    // check digit holds.
    QString companySeal;
    QString registrationNumber;
    // What start-up tells the user about the settings without refusing them.
    QStringList notices;
    // [cad] folders: where the CAD program is installed (separated by commas); the cover page's
    // takeoff button is named after it when one exists.
    QStringList cadFolders = {QStringLiteral("C:\\HAUS-CAD"), QStringLiteral("C:\\HAUS-CAD-NEW")};
    // [files] maxImportMegabytes: files larger than this are refused by every reader before
    // anything is read; loadSettings() sets it for the whole process.
    qint64 maxImportMegabytes = tools::defaultReadLimitMegabytes;

    QString localDatabasePath() const;
    QString serverRoot() const;
    db::ConnectionParams estimateParams() const;
    db::ConnectionParams localParams() const;
    // The Estimate database is a file on this workstation, served by the local server.
    bool estimateDatabaseIsLocal() const;
};

// Lines of a UTF-8 text file without line ends; nullopt when the file does not exist.
std::optional<QStringList> readTextLines(const QString &path);
void writeTextLines(const QString &path, const QStringList &lines);

// Rewrites NET.txt with the default Estimate database of this data root.
void writeNetTxt(const QString &programFolder, const QString &dataRoot);

// Reads PASS.inf, NET.inf or NET.txt, EXE_PATH.inf and VELA.ini of the program folder (data
// root = its parent). Throws ConfigError for a file that is present but unusable.
AppSettings loadSettings(const QString &programFolder);

// Connection values from NET.inf / NET.txt / EXE_PATH.inf into s (again on reconnect).
void applyConnectionFiles(AppSettings &s);

} // namespace vela::app
