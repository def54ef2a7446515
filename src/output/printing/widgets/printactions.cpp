/*
 * Carries out the print commands of the estimate window and the estimate list, all through the
 * references in the Setup given at construction. printEstimate prepares the estimate with a
 * progress callback and shows the issue date. It then finds the print program, copying it from the
 * shared folder first, starts it, and waits with the window disabled and minimised. The list
 * estimate and order printing start their programs detached and do not wait. printList paints an
 * EstimateListReport through printPages, either in a preview or after the printer dialog.
 * noteRegistered stores the working-lines digest that the next printEstimate passes on.
 */
#include "printactions.h"

#include "output/printing/listreport.h"
#include "output/printing/pagecanvas.h"
#include "output/printing/printcopy.h"
#include "output/printing/printprograms.h"
#include "printpages.h"

#include "base/usererror.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/workingsheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QWidget>

namespace vela::output {

// The QObject base is built before the members, so the window is read from setup before setup is
// moved into m_setup; the object is then parented to that window.
PrintActions::PrintActions(Setup setup)
    : QObject(&setup.window)
    , m_setup(std::move(setup))
{}

void PrintActions::noteRegistered()
{
    // The digest is passed in the context of the next printEstimate.
    m_registeredLines = workingLinesDigest(m_setup.sheets);
}

std::optional<QString> PrintActions::printProgram()
{
    // A failed copy only raises a notice; the program folder's own copy is still looked for.
    const QString name = estimatePrintProgram();
    if (!copyFromSharedFolder(m_setup.sharedFolder, m_setup.programFolder, name))
        m_setup.messages.notice(QStringLiteral("%1 を %2 からコピーできません。"
                                               "プログラムフォルダーの %1 で印刷します。")
                                        .arg(name, m_setup.sharedFolder));
    const std::optional<QString> program = findProgram(m_setup.programFolder, name);
    if (!program)
        m_setup.messages.notice(QStringLiteral("見積印刷のプログラム %1 が見つかりません。\n%2")
                                        .arg(name, m_setup.programFolder));
    return program;
}

void PrintActions::printEstimate()
{
    // When the cover gives no header, nothing is prepared or printed.
    const std::optional<sheet::CoverHeader> shown = m_setup.cover.header();
    if (!shown)
        return;
    closePrintWindows(m_setup.programFolder);
    EstimatePrintContext context{m_setup.sheets,
                                 m_setup.estimate,
                                 m_setup.programFolder,
                                 m_registeredLines,
                                 m_setup.registerFirst,
                                 [this](int done, int total) {
                                     // The range is set again on each call, so a total that
                                     // changes while work runs is followed.
                                     m_setup.progress.setRange(0, total);
                                     m_setup.progress.setValue(done);
                                     m_setup.progress.show();
                                     // One transaction is open meanwhile; the window only
                                     // repaints.
                                     QCoreApplication::processEvents(
                                             QEventLoop::ExcludeUserInputEvents);
                                 }};
    const std::optional<PrintHandOver> handedOver = prepareEstimatePrint(context, *shown);
    // The progress bar is hidden and the totals refreshed whether or not the hand-over succeeded.
    m_setup.progress.hide();
    m_setup.cover.refreshTotals();
    if (!handedOver)
        return;
    m_setup.cover.showIssueDate(handedOver->issuedOn);
    const std::optional<QString> program = printProgram();
    if (!program)
        return;
    std::unique_ptr<QProcess> process;
    try {
        process = startProgram(*program, m_setup.programFolder);
    } catch (const base::UserError &e) {
        m_setup.messages.notice(e.message());
        return;
    }
    // The estimate stays untouchable until the print program has ended, and then comes back
    // as it was: maximised, full screen or at its size.
    QWidget &window = m_setup.window;
    const QSize size = window.size();
    // The minimised bit is dropped from the saved state, and the state is taken before
    // showMinimized, so the restore below never brings the window back minimised.
    const Qt::WindowStates state = window.windowState() & ~Qt::WindowMinimized;
    window.setEnabled(false);
    window.showMinimized();
    waitForEnd(*process);
    // The window is enabled again only once waitForEnd returns.
    window.setEnabled(true);
    if (state & Qt::WindowFullScreen) {
        window.showFullScreen();
    } else if (state & Qt::WindowMaximized) {
        window.showMaximized();
    } else {
        window.showNormal();
        // The size is applied after showNormal so the window returns to the size it had, not to
        // its stored normal geometry.
        window.resize(size);
    }
    window.raise();
    window.activateWindow();
    // Each field that exists takes focus in turn, so E_NEN01 ends with focus when both are
    // present.
    for (const char *field : {"E_TUKI01", "E_NEN01"})
        if (QLineEdit *f = m_setup.cover.field(QLatin1String(field)))
            f->setFocus();
    // Only a crash raises a notice; a normal exit with any exit code is silent.
    if (process->exitStatus() == QProcess::CrashExit)
        m_setup.messages.notice(QStringLiteral("見積印刷のプログラムが異常終了しました。"));
}

void PrintActions::printListEstimate(qint64 number)
{
    // A number of 0 or less returns at once, and handOverListEstimate is never called for it.
    if (number <= 0
        || !handOverListEstimate(
                m_setup.work, m_setup.estimate, m_setup.messages, m_setup.programFolder, number))
        return;
    const std::optional<QString> program = printProgram();
    if (!program)
        return;
    try {
        startDetachedProgram(*program, m_setup.programFolder);
    } catch (const base::UserError &e) {
        m_setup.messages.notice(e.message());
    }
}

void PrintActions::printList(const QString &title,
                             const std::vector<reg::EstimateListRow> &rows,
                             bool preview,
                             QWidget *parent)
{
    // The report is dated with today's date from the sheets' clock.
    const EstimateListReport report(title, rows, m_setup.sheets.clock().today());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(landscapeA4());
    printer.setFullPage(true);
    printer.setDocName(title);
    // Errors are caught here because paint also runs from the preview's paintRequested signal,
    // where an exception must not escape.
    const auto paint = [this, &report](QPrinter *device) {
        try {
            printPages(*device, report.pageCount(), pagesOf(report));
        } catch (const base::UserError &e) {
            m_setup.messages.notice(e.message());
        }
    };
    if (preview) {
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setObjectName(QStringLiteral("LIST_PREVIEW"));
        dialog.setWindowTitle(title);
        // The dialog is the connection's context, so the connection ends when the dialog does.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
        dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("LIST_PRINT"));
    // Offers pages 1 to pageCount; printPages then reads the chosen range from the printer.
    dialog.setMinMax(1, report.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Set again after the dialog because the dialog may have changed them, while the report is
    // laid out for landscape full-page A4.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFullPage(true);
    paint(&printer);
}

void PrintActions::startOrderPrint()
{
    // Unlike printProgram, nothing is copied from the shared folder first.
    const QString name = orderPrintProgram();
    const std::optional<QString> program = findProgram(m_setup.programFolder, name);
    if (!program) {
        m_setup.messages.notice(
                QStringLiteral("発注印刷のプログラム %1 がインストールされていません。\n%2")
                        .arg(name, m_setup.programFolder));
        return;
    }
    try {
        startDetachedProgram(*program, m_setup.programFolder);
    } catch (const base::UserError &e) {
        m_setup.messages.notice(e.message());
    }
}

} // namespace vela::output
