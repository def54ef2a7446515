// vela-masters: the master program. The estimate window starts it in the program folder on the
// page of the master it was started for:
//   vela-masters --page work-types|materials|units|customers|suppliers|staff|branches|composites
#include "app/appsettings.h"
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
#include <QCommandLineParser>
#include <QDir>
#include <QLocale>
#include <QSysInfo>
#include <QTextStream>

using namespace vela;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(masters::MastersWindow::windowTitleText());
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("マスター登録"));
    parser.addHelpOption();
    const QCommandLineOption page(
            QStringLiteral("page"),
            QStringLiteral("開くページ: %1").arg(masters::masterPageNames().join(u'|')),
            QStringLiteral("NAME"),
            masters::masterPageName(masters::MasterPage::Materials));
    parser.addOption(page);
    parser.process(application);

    QTextStream err(stderr);
    const auto shown = masters::masterPageNamed(parser.value(page));
    if (!shown) {
        err << "--page は " << masters::masterPageNames().join(QStringLiteral("、"))
            << " のどれかです: " << parser.value(page) << '\n';
        return 2;
    }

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
