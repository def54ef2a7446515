// vela-manpages: writes the manual page of each program an office installs, from the same
// description that gives its --help (used by the build for the package).
#include "app/programarguments.h"
#include "app/programs.h"

#include "tools/wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

using namespace vela;

int main(int argc, char **argv)
{
    const app::ProgramArguments arguments(app::manualPagesHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    QCoreApplication application(argc, argv);
    const QDir out(arguments.plain().value(0));
    QTextStream err(stderr);
    if (!QDir().mkpath(out.path())) {
        err << QStringLiteral("フォルダー %1 を作成できません。").arg(out.path()) << '\n';
        return 1;
    }
    for (const app::ProgramHelp &program : app::installedPrograms()) {
        const QString path = out.filePath(program.name + QStringLiteral(".1"));
        if (const auto failure = tools::writeWholeFile(path, app::manualPage(program).toUtf8())) {
            err << *failure << '\n';
            return 1;
        }
    }
    return 0;
}
