// vela-takeoff: the takeoff converter the cover page's hand-over (仕上積算表 / CAD取込) starts
// in the program folder. It turns finishing sets with their takeoff quantities into the working
// set of this workstation (M_1 and M_2W of its local work database) in one transaction. For
// scripts:
//   vela-takeoff --csv FILE
// reads the quantities from a takeoff file (see output/takeoff.h) without a window; a faulty
// file is refused with its line and column and nothing is written.
#include "app/appsettings.h"
#include "app/startuperrors.h"
#include "base/usererror.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "output/takeoff.h"
#include "sheet/cover.h"
#include "tools/clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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

// The header of the new estimate: today, the tax rate in force, 切り捨て, 営業中.
sheet::CoverHeader newHeader(db::Transaction &estimate, const QString &jobName)
{
    sheet::CoverHeader h;
    h.estimateDate = tools::Clock::system().today();
    h.rate = sheet::rateInForce(estimate, h.estimateDate).value_or(0);
    h.rounding = sheet::TaxRounding::Truncate;
    h.status = sheet::statusCaptions().front();
    h.names[1] = jobName;
    return h;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("vela-takeoff"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("仕上積算表: 仕上と拾い出し数量から見積を作ります。"));
    parser.addHelpOption();
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("拾い出し数量のCSVファイルから見積を作ります。"),
                                 QStringLiteral("FILE"));
    parser.addOption(csv);
    parser.process(application);
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (!parser.isSet(csv)) {
        err << "--csv FILE で拾い出し数量のファイルを指定してください。\n";
        return 2;
    }
    const QString programFolder = QDir::currentPath();
    const QString path = QDir(programFolder).absoluteFilePath(parser.value(csv));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << path << ": " << file.errorString() << '\n';
        return 1;
    }
    const output::TakeoffRead read = output::readTakeoffFile(file.readAll());
    if (read.error) {
        err << output::readRefusal(path, *read.error) << '\n';
        return 1;
    }
    ConsoleMessages messages;
    try {
        const app::AppSettings settings = app::loadSettings(programFolder);
        db::Connection estimate(settings.estimateParams());
        estimate.connect();
        output::TakeoffResolved resolved;
        sheet::CoverHeader header;
        {
            db::Transaction tx(estimate);
            resolved = output::resolveTakeoff(tx, read.rows);
            header = newHeader(tx,
                               QStringLiteral("仕上積算 ") + QFileInfo(path).completeBaseName());
        }
        if (resolved.error) {
            err << output::readRefusal(path, *resolved.error) << '\n';
            return 1;
        }
        db::Connection work(settings.localParams());
        work.connect();
        db::Transaction tx(work);
        const sheet::CoverHeader stored
                = output::writeTakeoff(tx, resolved.entries, header, messages);
        tx.commit();
        out << QStringLiteral("仕上 %1 行を見積に書き込みました。見積金額 %2 円、実行予算 %3 円。")
                        .arg(resolved.entries.size())
                        .arg(stored.estimate)
                        .arg(stored.budget)
            << '\n';
    } catch (const app::ConfigError &e) {
        err << e.message() << '\n';
        return 1;
    } catch (const base::UserError &e) {
        err << e.message() << '\n';
        return 1;
    } catch (const db::DbError &e) {
        err << QStringLiteral("見積を書き込めません: ") << e.message() << '\n';
        return 1;
    }
    return 0;
}
