#pragma once

#include <QString>

#include <optional>

namespace vela::app {

// A folder the program has run in or an administrator has configured: it holds NET.txt (written
// at every start), NET.inf or VELA.ini.
bool isProgramFolder(const QString &folder);
// A folder that holds an office's data: the Estimate database or the folders the program keeps
// beside the program folder (LOCAL, BACK_UP, FIREBIRD).
bool isDataRoot(const QString &folder);

// Why the parent of `programFolder` may not be made a data root: it is neither a data root nor
// empty but for the program folder. Empty when it may.
QString dataRootRefusal(const QString &programFolder);

// Where this user's choice of program folder is kept (~/.config/VELA/vela.ini).
QString userSettingsPath();
void rememberProgramFolder(const QString &userSettings, const QString &programFolder);

// The program folder to start in when none is named on the command line: the current folder
// when it is a program folder, else the one this user chose at the first start, while it still
// is one. None: the user is asked.
std::optional<QString> findProgramFolder(const QString &current, const QString &userSettings);

// The answer to the first start's question: where the office's data is.
struct OfficeSetup
{
    enum Kind {
        NewOffice,   // an empty folder becomes the data root of a new office
        ThisMachine, // the data root of an office on this machine
        OtherServer, // the Estimate database on another machine's server (NET.inf)
    };
    Kind kind = NewOffice;
    // The data root; for OtherServer the one of this workstation (its local work database).
    QString dataRoot;
    QString companyName; // NewOffice: VELA.ini [office] name, when given
    // OtherServer: NET.inf's three lines, and PASS.inf when the office's servers use their own
    // password.
    QString server;
    QString databasePath;
    QString programsFolder;
    QString password;
};

// Writes the configuration files the setup needs into the program folder (<data root>/VELA)
// and returns that folder. Throws ConfigError when the answer cannot be used (nothing is
// written then) or a file cannot be written.
QString setUpOffice(const OfficeSetup &setup);

} // namespace vela::app
