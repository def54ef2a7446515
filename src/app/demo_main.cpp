// vela-demo: run in a program folder; starts the local server when needed, creates the
// databases and loads the demo office into an Estimate database that has no work types yet.
// It writes only into a data root that is empty (but for the program folder) or a data root
// already, and says where it wrote.
#include "app/appsettings.h"
#include "app/demoseals.h"
#include "app/japaneselocale.h"
#include "app/officesetup.h"
#include "app/programarguments.h"
#include "app/programs.h"
#include "app/session.h"
#include "schema/demodata.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QTextStream>

using namespace vela;

int main(int argc, char **argv)
{
    const app::ProgramArguments arguments(app::demoHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    // The seals are drawn with the office's fonts, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    app::useJapanese(application);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString programFolder = QDir::currentPath();
    if (const QString refusal = app::dataRootRefusal(programFolder); !refusal.isEmpty()) {
        err << refusal << '\n';
        return 2;
    }
    try {
        const QString dataRoot = QFileInfo(programFolder).dir().absolutePath();
        app::writeNetTxt(programFolder, dataRoot);
        app::Session session(app::loadSettings(programFolder));
        session.open();
        const QString user = qEnvironmentVariable("USER", QStringLiteral("担当者"));
        if (schema::loadDemoData(session.estimate(), user)) {
            // the demo's first staff member is this workstation's user
            QSettings ini(QDir(programFolder).filePath(QStringLiteral("VELA.ini")),
                          QSettings::IniFormat);
            if (!ini.contains(QStringLiteral("user/staffCode")))
                ini.setValue(QStringLiteral("user/staffCode"), 1);
            // the company the printed documents name, its seal and its registration number
            if (!ini.contains(QStringLiteral("office/name")))
                ini.setValue(QStringLiteral("office/name"), QStringLiteral("株式会社ベラ建設"));
            if (const auto failed = app::installDemoSeals(programFolder, session.estimate()))
                err << *failed << '\n';
            else if (!ini.contains(QStringLiteral("office/seal")))
                ini.setValue(QStringLiteral("office/seal"), app::demoCompanySeal());
            // made up, with a check digit that holds
            if (!ini.contains(QStringLiteral("office/registrationNumber")))
                ini.setValue(QStringLiteral("office/registrationNumber"),
                             QStringLiteral("T8999900000001"));
            out << QStringLiteral("デモの事務所を作りました。\n"
                                  "  データルート:         %1\n"
                                  "  プログラムフォルダー: %2\n"
                                  "  見積データベース:     %3\n")
                            .arg(dataRoot, programFolder, session.settings().databasePath);
        } else {
            out << QStringLiteral("見積データベース %1 にはすでにデータがあります。"
                                  "デモのデータは入れませんでした。\n")
                            .arg(session.settings().databasePath);
        }
        session.disconnect();
    } catch (const app::ConfigError &e) {
        err << e.message() << '\n';
        return 2;
    } catch (const app::StartupError &e) {
        err << e.message() << '\n';
        return 2;
    } catch (const db::DbError &e) {
        err << e.message() << '\n';
        return 2;
    }
    return 0;
}
