// vela-print: the 見積印刷 window. The estimate window starts it in the program folder after
// writing 見積印刷番号.TXT and the local print copy; it shows that estimate as 見積書 or
// 実行予算書 to print or to save as PDF. For scripts:
//   vela-print --pdf FILE [--document estimate|budget]
// writes the PDF without a window (a seal or registration number left out is said on stderr).
#include "app/appsettings.h"
#include "app/japaneselocale.h"
#include "app/programarguments.h"
#include "app/programs.h"
#include "app/startuperrors.h"
#include "app/widgets/messageform.h"
#include "base/usererror.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "output/printing/estimatedocument.h"
#include "output/printing/pdftext.h"
#include "output/printing/printcopy.h"
#include "output/printing/printdata.h"
#include "output/printing/printprograms.h"
#include "output/printing/widgets/printwindow.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <optional>

using namespace vela;

namespace {

struct Loaded
{
    output::PrintEstimate estimate;
    output::Office office;
    // What the print window says once: a seal or a registration number it leaves out.
    QStringList notices;
};

// The estimate named by the print-number file, from the local print copy; the office block
// and the seal of the person in charge from the Estimate database when it answers (the
// documents do without them).
Loaded load(const QString &programFolder)
{
    const app::AppSettings settings = app::loadSettings(programFolder);
    const std::optional<qint64> number = output::readPrintNumber(programFolder);
    if (!number)
        throw base::UserError(QStringLiteral("%1 がありません（%2）。見積画面の印刷から起動して"
                                             "ください。")
                                      .arg(output::printNumberFileName(), programFolder));
    Loaded loaded;
    loaded.notices = settings.notices;
    db::Connection work(settings.localParams());
    work.connect();
    {
        db::Transaction tx(work);
        loaded.estimate = output::readPrintCopy(tx, *number);
    }
    loaded.office.company = settings.companyName;
    QString staffSeal;
    const output::StaffMember staff = output::personInCharge(loaded.estimate.header);
    try {
        db::Connection estimate(settings.estimateParams());
        estimate.connect();
        db::Transaction tx(estimate);
        loaded.office
                = output::readOffice(tx, loaded.estimate.header.branchCode, settings.companyName);
        staffSeal = output::staffSealFile(tx, staff.code);
    } catch (const db::DbError &) {
        // printed without the branch's address and the personal seal
    }
    loaded.office.registrationNumber = settings.registrationNumber;
    const auto seal
            = [&](const QString &path, const QString &what, double customary, double largest) {
                  output::SealFile read
                          = output::readSeal(path, programFolder, what, customary, largest);
                  if (!read.problem.isEmpty())
                      loaded.notices.append(read.problem);
                  return read.seal;
              };
    // A company's seal is about 21 mm across, a personal one 12 mm; the 担当 box holds 16 mm.
    loaded.office.companySeal = seal(settings.companySeal, QStringLiteral("社印"), 21, 30);
    loaded.office.staffSeal
            = seal(staffSeal, QStringLiteral("担当者 %1 の印").arg(staff.name), 12, 16);
    return loaded;
}

} // namespace

int main(int argc, char **argv)
{
    const app::ProgramArguments arguments(app::printHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    QTextStream err(stderr);
    const QString which = arguments.value(QStringLiteral("document"));
    if (which != QLatin1String("estimate") && which != QLatin1String("budget")) {
        err << "--document は estimate か budget です: " << which << '\n';
        return app::ProgramArguments::usageMistake;
    }
    const bool toPdf = arguments.isSet(QStringLiteral("pdf"));
    // A PDF needs no screen.
    if (toPdf && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    application.setApplicationName(output::PrintWindow::windowTitleText());
    // Japanese like the estimate window: the printer and file dialogs follow it.
    app::useJapanese(application);

    const auto kind = which == QLatin1String("budget") ? output::DocumentKind::Budget
                                                       : output::DocumentKind::Estimate;
    const QString programFolder = QDir::currentPath();

    app::MessageForm messages;
    const auto fail = [&](const QString &message) {
        if (toPdf)
            err << message << '\n';
        else
            messages.notice(message);
        return 1;
    };
    Loaded loaded;
    try {
        loaded = load(programFolder);
    } catch (const app::ConfigError &e) {
        return fail(e.message());
    } catch (const base::UserError &e) {
        return fail(e.message());
    } catch (const db::DbError &e) {
        return fail(QStringLiteral("印刷データを読めません: ") + e.message());
    }

    if (toPdf) {
        // Written all the same; what the document leaves out is said.
        for (const QString &notice : loaded.notices)
            err << notice << '\n';
        const output::EstimateDocument printed(
                std::move(loaded.estimate), std::move(loaded.office), kind);
        try {
            output::writePdf(
                    QDir(programFolder).absoluteFilePath(arguments.value(QStringLiteral("pdf"))),
                    printed.title(),
                    printed.pageCount(),
                    output::pagesOf(printed));
        } catch (const base::UserError &e) {
            return fail(e.message());
        }
        return 0;
    }

    output::PrintWindow window(std::move(loaded.estimate), std::move(loaded.office), messages);
    window.chooseDocument(kind);
    window.showNotices(loaded.notices);
    output::PrintWindowChannel channel(programFolder);
    QObject::connect(
            &channel, &output::PrintWindowChannel::closeRequested, &window, &QWidget::close);
    window.show();
    return application.exec();
}
