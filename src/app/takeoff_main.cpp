// vela-takeoff: the takeoff converter the cover page's hand-over (仕上積算表 / CAD取込) starts
// in the program folder. Its window 仕上積算表 turns finishing sets with their takeoff
// quantities into the working set of this workstation (M_1 and M_2W of its local work
// database) in one transaction, then starts the estimate program named in MITU_NAME.inf again
// and closes. For scripts:
//   vela-takeoff --csv FILE
// reads the quantities from a takeoff file (see output/takeoff.h) without a window; a faulty
// file is refused with its line and column and nothing is written.
#include "app/appsettings.h"
#include "app/japaneselocale.h"
#include "app/programarguments.h"
#include "app/programs.h"
#include "app/startuperrors.h"
#include "app/takeoffhandover.h"
#include "app/terminationrequests.h"
#include "app/widgets/endonrequest.h"
#include "app/widgets/messageform.h"
#include "base/usererror.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "output/exchange/takeoff.h"
#include "output/exchange/widgets/takeoffwindow.h"
#include "output/printing/printprograms.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace vela;

namespace {

// Questions have no one to answer them here; notices go to stderr.
class ConsoleMessages : public base::Messages
{
public:
    void notice(const QString &text) override { QTextStream(stderr) << text << '\n'; }
    bool ask(const QString &text) override
    {
        notice(text);
        return false;
    }
};

int fromFile(output::TakeoffDesk &desk, const QString &path)
{
    const auto imported = desk.importFile(
            path, QStringLiteral("仕上積算 ") + QFileInfo(path).completeBaseName());
    if (!imported)
        return 1;
    QTextStream(stdout)
            << QStringLiteral("仕上 %1 行を見積に書き込みました。見積金額 %2 円、実行予算 %3 円。")
                       .arg(imported->rows)
                       .arg(imported->header.estimate)
                       .arg(imported->header.budget)
            << '\n';
    return 0;
}

// The estimate program that handed over, as MITU_NAME.inf names it (vela when it names none).
void startCaller(const QString &programFolder, base::Messages &messages)
{
    const auto lines = app::readTextLines(QDir(programFolder).filePath(app::callerFileName()));
    const QString name = lines && !lines->isEmpty() && !lines->first().trimmed().isEmpty()
                                 ? lines->first().trimmed().toLower()
                                 : QStringLiteral("vela");
    const std::optional<QString> program = output::findProgram(programFolder, name);
    try {
        if (!program)
            throw base::UserError(QStringLiteral("見積プログラム %1 が見つかりません。").arg(name));
        output::startDetachedProgram(*program, programFolder);
    } catch (const base::UserError &e) {
        messages.notice(e.message());
    }
}

} // namespace

int main(int argc, char **argv)
{
    const app::ProgramArguments arguments(app::takeoffHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    const bool batch = arguments.isSet(QStringLiteral("csv"));
    if (batch && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    application.setApplicationName(output::TakeoffWindow::windowTitleText());
    app::useJapanese(application);
    const QString programFolder = QDir::currentPath();

    QTextStream err(stderr);
    ConsoleMessages console;
    app::MessageForm box;
    base::Messages &messages = batch ? static_cast<base::Messages &>(console) : box;
    try {
        const app::AppSettings settings = app::loadSettings(programFolder);
        db::Connection estimate(settings.estimateParams());
        db::Connection work(settings.localParams());
        estimate.connect();
        work.connect();
        output::TakeoffDesk desk(work, estimate, messages);
        if (batch)
            return fromFile(
                    desk,
                    QDir(programFolder).absoluteFilePath(arguments.value(QStringLiteral("csv"))));
        output::TakeoffWindow window(desk, messages);
        QObject::connect(&window, &output::TakeoffWindow::estimateCreated, &window, [&] {
            messages.notice(QStringLiteral("見積を作成しました。見積画面を開きます。"));
            startCaller(programFolder, messages);
            window.close();
        });
        // The converter writes in one transaction: a request to end closes the window, and
        // an import under way is rolled back with the attachment.
        app::TerminationRequests terminations;
        app::endOnRequest(terminations, window, [&window] { window.close(); });
        window.show();
        return application.exec();
    } catch (const base::UserError &e) {
        if (batch)
            err << e.message() << '\n';
        else
            messages.notice(e.message());
        return 1;
    } catch (const db::DbError &e) {
        const QString text = QStringLiteral("データベースに接続できません: ") + e.message();
        if (batch)
            err << text << '\n';
        else
            messages.notice(text);
        return 1;
    }
}
