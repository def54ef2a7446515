// vela-masters: the master program. The estimate window starts it in the program folder on the
// page of the master it was started for:
//   vela-masters --page work-types|materials|units|customers|suppliers|staff|branches|composites
#include "app/appsettings.h"
#include "app/japaneselocale.h"
#include "app/programarguments.h"
#include "app/programs.h"
#include "app/session.h"
#include "app/terminationrequests.h"
#include "app/widgets/endonrequest.h"
#include "app/widgets/messageform.h"
#include "db/dberror.h"
#include "masters/mastereditor.h"
#include "masters/widgets/masterswindow.h"
#include "output/exchange/widgets/masterfiledialogs.h"
#include "tools/clock.h"

#include <QApplication>
#include <QDir>
#include <QSysInfo>
#include <QTextStream>

using namespace vela;

int main(int argc, char **argv)
{
    const app::ProgramArguments arguments(app::mastersHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    QTextStream err(stderr);
    const QString pageName = arguments.value(QStringLiteral("page"));
    const auto shown = masters::masterPageNamed(pageName);
    if (!shown) {
        err << "--page は " << masters::masterPageNames().join(QStringLiteral("、"))
            << " のどれかです: " << pageName << '\n';
        return app::ProgramArguments::usageMistake;
    }
    QApplication application(argc, argv);
    application.setApplicationName(masters::MastersWindow::windowTitleText());
    app::useJapanese(application);

    app::MessageForm messages;
    const auto fail = [&](const QString &message) {
        err << message << '\n';
        messages.notice(message);
        return 1;
    };
    app::AppSettings settings;
    try {
        settings = app::loadSettings(QDir::currentPath());
    } catch (const app::ConfigError &e) {
        return fail(e.message());
    }
    db::Connection estimate(settings.estimateParams());
    try {
        estimate.connect();
    } catch (const db::DbError &e) {
        return fail(app::explainConnectionError(e, settings));
    }

    masters::MasterEditor editor(
            estimate, messages, tools::Clock::system(), QSysInfo::machineHostName().left(15));
    output::MasterFileDialogs files(messages);
    masters::MastersWindow window(editor);
    window.setFiles(&files);
    app::TerminationRequests terminations;
    app::endOnRequest(terminations, window, [&window] { window.close(); });
    window.show();
    window.showPage(*shown);
    return application.exec();
}
