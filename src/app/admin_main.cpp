// vela-admin: backup, restore, verification and optimisation of the shared Estimate database,
// and the list of registered estimates, for the office's administrator and for cron.
#include "app/admincommands.h"
#include "app/japaneselocale.h"

#include "tools/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vela::app::useJapanese(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    vela::app::AdminConsole console{
            out, err, in, isatty(STDERR_FILENO) == 1, isatty(STDIN_FILENO) == 1};
    const int code = vela::app::runAdminCommand(
            app.arguments().mid(1), QDir::currentPath(), console, vela::tools::Clock::system());
    out.flush();
    err.flush();
    return code;
}
