// vela-demo: run in a program folder; starts the local server when needed, creates the
// databases and loads the demo office into an Estimate database that has no work types yet.
#include "app/appsettings.h"
#include "app/session.h"
#include "schema/demodata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

using namespace vela;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString programFolder = QDir::currentPath();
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
            // the company the printed documents name
            if (!ini.contains(QStringLiteral("office/name")))
                ini.setValue(QStringLiteral("office/name"), QStringLiteral("株式会社ベラ建設"));
            out << "demo data loaded into " << session.settings().databasePath << '\n';
        } else {
            out << "the Estimate database already has data; nothing loaded\n";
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
