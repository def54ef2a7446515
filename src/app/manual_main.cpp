// vela-manual: lays out the user manual from its chapters (Markdown, in the order of their file
// names) and pictures, and writes it as the PDF the help button opens (used by the build).
#include "app/programarguments.h"
#include "app/programs.h"
#include "app/version.h"

#include "base/usererror.h"
#include "output/printing/manualdocument.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

using namespace vela;

int main(int argc, char **argv)
{
    const app::ProgramArguments arguments(app::manualHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    const QDir sources(arguments.plain().at(0));
    const QStringList names = sources.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        err << QStringLiteral("%1 に原稿（*.md）がありません。").arg(sources.path()) << '\n';
        return 1;
    }
    QStringList chapters;
    for (const QString &name : names) {
        QFile file(sources.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            err << QStringLiteral("%1 を読めません（%2）。")
                            .arg(file.fileName(), file.errorString())
                << '\n';
            return 1;
        }
        chapters << QString::fromUtf8(file.readAll());
    }
    try {
        const output::ManualDocument manual(app::productName() + QStringLiteral(" 操作マニュアル"),
                                            QStringLiteral("版 ") + app::productVersion(),
                                            chapters,
                                            sources.path());
        output::writeManualPdf(QDir::current().absoluteFilePath(arguments.plain().at(1)), manual);
    } catch (const base::UserError &e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}
