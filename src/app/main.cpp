// The program: one main window per workstation and program folder.
#include "app/appsettings.h"
#include "app/closebackup.h"
#include "app/japaneselocale.h"
#include "app/officesetup.h"
#include "app/programarguments.h"
#include "app/programs.h"
#include "app/serverwatch.h"
#include "app/session.h"
#include "app/singleinstance.h"
#include "app/terminationrequests.h"
#include "app/widgets/endonrequest.h"
#include "app/widgets/firststartdialog.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/messageform.h"
#include "app/workstation.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

using namespace vela::app;

int main(int argc, char **argv)
{
    const ProgramArguments arguments(velaHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    QApplication application(argc, argv);
    application.setApplicationName(MainWindow::applicationTitle());
    useJapanese(application);
    MessageForm messages;

    // The program folder: named, the current one, or the one this user chose at the first
    // start; the first start asks where the office's data is.
    std::optional<QString> programFolder;
    bool asked = false;
    if (arguments.isSet(QStringLiteral("folder"))) {
        programFolder = QDir(QDir::currentPath())
                                .absoluteFilePath(arguments.value(QStringLiteral("folder")));
        if (!QFileInfo(*programFolder).isDir()) {
            messages.notice(
                    QStringLiteral("プログラムフォルダー %1 がありません。").arg(*programFolder));
            return 2;
        }
    } else {
        programFolder = findProgramFolder(QDir::currentPath(), userSettingsPath());
    }
    if (!programFolder) {
        FirstStartDialog question(messages);
        if (question.exec() != QDialog::Accepted)
            return 0;
        programFolder = question.programFolder();
        asked = true;
    }
    // Files of the program folder are named relative to it, and the other programs start in it.
    QDir::setCurrent(*programFolder);
    const QString dataRoot = QFileInfo(*programFolder).dir().absolutePath();
    try {
        writeNetTxt(*programFolder, dataRoot);
    } catch (const ConfigError &e) {
        messages.notice(e.message());
        return 2;
    }

    SingleInstance instance(*programFolder);
    if (!instance.isPrimary())
        return 1;

    AppSettings settings;
    try {
        settings = loadSettings(*programFolder);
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
    // Remembered once the office's data answered, so that a wrong answer is asked again.
    if (asked)
        rememberProgramFolder(userSettingsPath(), *programFolder);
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
