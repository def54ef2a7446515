#pragma once

#include "programhelp.h"

#include <QStringList>
#include <QTextStream>

namespace vela::tools {
class Clock;
}

namespace vela::app {

// Where vela-admin talks: its output, its messages and questions, and whether a person sits at
// the terminal (progress is drawn only then, and a question is asked only then).
struct AdminConsole
{
    QTextStream &out;
    QTextStream &err;
    QTextStream &in;
    bool progressShown = false;
    bool questionsAsked = false;
};

// Exit codes of vela-admin.
constexpr int adminSucceeded = 0;
constexpr int adminFailed = 1;
constexpr int adminUsageError = 2;

// vela-admin's command line and its commands, for --help and the manual page.
ProgramHelp adminHelp();

// vela-admin: the office administrator's commands on the shared Estimate database (backup,
// restore, verify, optimize, list), run in a program folder with the program's configuration
// files. `arguments` excludes the program name.
int runAdminCommand(const QStringList &arguments,
                    const QString &currentFolder,
                    AdminConsole &console,
                    const tools::Clock &clock);

} // namespace vela::app
