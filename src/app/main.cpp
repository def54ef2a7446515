// The program: one main window per workstation and program folder.
#include "app/appsettings.h"
#include "app/closebackup.h"
#include "app/serverwatch.h"
#include "app/session.h"
#include "app/singleinstance.h"
#include "app/terminationrequests.h"
#include "app/widgets/endonrequest.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/messageform.h"
#include "app/workstation.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

using namespace vela::app;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(MainWindow::applicationTitle());
    // The program speaks Japanese only: dates, numbers and the standard dialogs follow it.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));

    const QString programFolder = QDir::currentPath();
    const QString dataRoot = QFileInfo(programFolder).dir().absolutePath();
    MessageForm messages;
    try {
        writeNetTxt(programFolder, dataRoot);
    } catch (const ConfigError &e) {
        messages.notice(e.message());
        return 2;
    }

    SingleInstance instance(programFolder);
    if (!instance.isPrimary())
        return 1;

    AppSettings settings;
    try {
        settings = loadSettings(programFolder);
    } catch (const ConfigError &e) {
        messages.notice(e.message());
        return 2;
    }
    for (const QString &notice : settings.notices)
        messages.notice(notice);

    Session session(settings);
    try {
        session.open();
    } catch (const StartupError &e) {
        messages.notice(e.message());
        return 2;
    }
    // From here on a request to end is kept until the window can close.
    TerminationRequests terminations;
    afterStart(session, QSysInfo::machineHostName());
    for (const QString &notice : session.startNotices())
        messages.notice(notice);
    if (const auto failures = takeBackupFailures(settings.dataRoot))
        messages.notice(*failures);

    MainWindow window(session, messages);
    QObject::connect(
            &instance, &SingleInstance::raiseRequested, &window, &MainWindow::bringToFront);
    endOnRequest(terminations, window, [&window] { window.closeOnRequest(); });
    ServerWatch watch(localServerOptions(settings), messages);
    watch.start();
    window.show();
    return application.exec();
}
