/*
 * Carries out the register commands through an EstimateDesk built over the working sheets, the
 * session's estimate and the choice dialog. Each command checks the sheets and the cover header,
 * calls the desk, hides the progress bar the desk drove, and shows the returned header and totals
 * on the cover page. On success it clears the unregistered mark. The constructor ties the cover's
 * number and unlock signals to the desk, marks cover edits and working-set replacements as
 * unregistered, and starts a timer that checks for a replaced working set. workProtected guards
 * the commands that replace the working set.
 */
#include "registeractions.h"

#include "app/session.h"
#include "base/messages.h"
#include "output/printing/listreport.h"
#include "output/printing/widgets/printactions.h"
#include "register/widgets/estimatelistwindow.h"
#include "register/widgets/registerchoicedialog.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/workingsheets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

namespace vela::app {

// m_desk takes *m_choice, so m_choice must stay declared before m_desk in the class.
RegisterActions::RegisterActions(Session &session,
                                 base::Messages &messages,
                                 sheet::WorkingSheets &sheets,
                                 sheet::CoverPage &cover,
                                 QProgressBar &progress,
                                 QWidget &window)
    : QObject(&window)
    , m_session(session)
    , m_messages(messages)
    , m_sheets(sheets)
    , m_cover(cover)
    , m_progress(progress)
    , m_window(window)
    , m_choice(new reg::RegisterChoiceDialog(&window))
    , m_desk(sheets,
             session.estimate(),
             *m_choice,
             session.workstationName(),
             session.settings().staffCode)
{
    // The desk reports progress through showProgress, which also keeps the window repainting.
    m_desk.setProgress([this](int done, int total) { showProgress(done, total); });
    // Each number the cover page shows, including none, becomes the desk's editing mark.
    connect(&m_cover,
            &sheet::CoverPage::estimateNumberChanged,
            this,
            [this](std::optional<qint64> number) { m_desk.markEditing(number); });
    connect(&m_cover, &sheet::CoverPage::unlockRequested, this, [this](qint64 number) {
        // A refused unlock puts the cover page's lock back on.
        if (!m_desk.unlock(number))
            m_cover.setLocked(true);
    });
    // The window holds the working set; lines left from an earlier run may never have been
    // registered. The sheets mark their own edits.
    m_sheets.watch().open(m_desk.hasLines());
    // Any edit on the cover page marks the working set as unregistered.
    connect(&m_cover, &sheet::CoverPage::edited, this, [this] {
        m_sheets.watch().setUnregistered(true);
    });
    // Another program (the takeoff converter) replaced the working set: the cover page shows
    // the new header, and its lines count as unregistered as at a start.
    connect(&m_sheets, &sheet::WorkingSheets::workingSetReplaced, this, [this] {
        m_cover.load();
        m_cover.refreshTotals();
        // The lock follows the header that was just loaded, so adoptOpenEstimate must run after
        // load.
        adoptOpenEstimate();
        m_sheets.watch().setUnregistered(m_desk.hasLines());
    });
    // Looked for every two seconds while the window is not in the middle of a dialog or a
    // long operation (either may hold a transaction open).
    auto *watchTimer = new QTimer(this);
    connect(watchTimer, &QTimer::timeout, this, [this] {
        // A modal dialog, a popup or a visible progress bar skips this tick; the next tick tries
        // again.
        if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget()
            && !m_progress.isVisible())
            m_sheets.reloadIfReplaced();
    });
    watchTimer->start(2000);
}

bool RegisterActions::workProtected()
{
    // True lets the caller go on: nothing is unregistered, or the user answered いいえ and the
    // changes are dropped.
    if (!m_sheets.watch().unregistered() || !m_messages.ask(QStringLiteral("見積を登録しますか？")))
        return true;
    const reg::RegisterOutcome outcome = registerEstimate();
    // After はい, the caller goes on only when registering succeeded and the choice was not
    // Cancelled.
    return outcome.succeeded && outcome.choice != reg::RegisterChoice::Cancelled;
}

RegisterActions::~RegisterActions() = default;

void RegisterActions::showProgress(int done, int total)
{
    // The range is set on every call because the total can change between calls.
    m_progress.setRange(0, total);
    m_progress.setValue(done);
    m_progress.show();
    // One transaction is open meanwhile; the window only repaints.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

reg::RegisterOutcome RegisterActions::registerEstimate(bool withoutQuestion)
{
    std::optional<sheet::CoverHeader> header = m_cover.header();
    // Without a header on the cover page, a value-initialised outcome is returned and the desk is
    // not called.
    if (!header)
        return {};
    const reg::RegisterOutcome outcome = m_desk.registerEstimate(*header, withoutQuestion);
    // The bar is hidden whatever the outcome, since the desk may have shown it through
    // showProgress.
    m_progress.hide();
    // Stopped before the numbering was chosen (refused, or the server gone), registering has
    // changed nothing the page shows; the page keeps its figures.
    if (outcome.choice != reg::RegisterChoice::None) {
        m_cover.showHeader(*header);
        m_cover.refreshTotals();
    }
    // Only success clears the mark and emits registered.
    if (outcome.succeeded) {
        m_sheets.watch().setUnregistered(false);
        emit registered();
    }
    return outcome;
}

void RegisterActions::loadFromList()
{
    // When the sheets cannot be left, the list never opens.
    if (!m_sheets.leaveSheets())
        return;
    reg::EstimateListWindow list(m_session.estimate(), m_messages, m_sheets.clock(), &m_window);
    list.setGridFont(m_gridFont);
    list.setReferenceMode(false);
    connectPrinting(list);
    if (m_fileOutput)
        connect(&list, &reg::EstimateListWindow::fileOutputRequested, this, m_fileOutput);
    if (m_help)
        connect(&list, &reg::EstimateListWindow::helpRequested, this, [this, &list] {
            m_help(list);
        });
    // A number of zero or less counts as no choice.
    if (list.exec() != QDialog::Accepted || list.choice().number <= 0)
        return;
    // Loading (or a template) replaces the working set: its unregistered changes are asked for.
    if (!workProtected())
        return;
    // When the cover page has no header, a default header is passed on.
    const sheet::CoverHeader shown = m_cover.header().value_or(sheet::CoverHeader());
    const std::optional<sheet::CoverHeader> loaded
            = m_desk.load(list.choice().number, list.choice().mode, shown);
    m_progress.hide();
    // Nothing loaded leaves the cover page and the unregistered mark untouched.
    if (!loaded)
        return;
    m_cover.showHeader(*loaded);
    m_cover.refreshTotals();
    m_sheets.watch().setUnregistered(false);
}

void RegisterActions::startNew()
{
    if (!m_sheets.leaveSheets())
        return;
    if (!workProtected())
        return;
    // The new estimate keeps the current rate, or the default header's rate when there is no
    // header.
    const qint64 rate = m_cover.header().value_or(sheet::CoverHeader()).rate;
    const std::optional<sheet::CoverHeader> fresh = m_desk.startNew(rate);
    if (!fresh)
        return;
    m_cover.showHeader(*fresh);
    m_cover.refreshTotals();
    m_sheets.watch().setUnregistered(false);
}

void RegisterActions::registerAsNew()
{
    std::optional<sheet::CoverHeader> header = m_cover.header();
    // The number is cleared only after the desk has forgotten it.
    if (!header || !m_desk.forgetNumber())
        return;
    // With no number, the following registerEstimate registers the estimate as a new one.
    header->estimateNo.reset();
    m_cover.showHeader(*header);
    registerEstimate();
}

void RegisterActions::restore()
{
    const std::optional<sheet::CoverHeader> header = m_cover.header();
    // Restoring needs a registered number; without one nothing happens.
    if (!header || !header->estimateNo)
        return;
    if (m_desk.restore(*header->estimateNo)) {
        m_cover.refreshTotals();
        m_sheets.watch().setUnregistered(false);
    }
}

void RegisterActions::pasteFromEstimate(sheet::Level level, int row)
{
    reg::EstimateListWindow list(m_session.estimate(), m_messages, m_sheets.clock(), &m_window);
    list.setGridFont(m_gridFont);
    list.setReferenceMode(true);
    connectPrinting(list);
    if (m_fileOutput)
        connect(&list, &reg::EstimateListWindow::fileOutputRequested, this, m_fileOutput);
    if (m_help)
        connect(&list, &reg::EstimateListWindow::helpRequested, this, [this, &list] {
            m_help(list);
        });
    // An empty selection pastes nothing.
    if (list.exec() != QDialog::Accepted || list.chosenLines().empty())
        return;
    m_sheets.pasteLines(level, row, list.chosenLines());
}

void RegisterActions::connectPrinting(reg::EstimateListWindow &list)
{
    // Without a PrintActions, the list's print buttons stay unconnected.
    if (!m_printing)
        return;
    connect(&list,
            &reg::EstimateListWindow::estimatePrintRequested,
            m_printing,
            &output::PrintActions::printListEstimate);
    // The title and rows are read at click time, so they follow the search the list shows then.
    connect(&list, &reg::EstimateListWindow::listPrintRequested, m_printing, [this, &list] {
        m_printing->printList(
                output::listTitle(list.searchShown()), list.rows(), list.previewWanted(), &list);
    });
}

void RegisterActions::adoptOpenEstimate()
{
    const std::optional<sheet::CoverHeader> header = m_cover.header();
    // The lock box changes only when the header has a number.
    if (header && header->estimateNo)
        m_cover.setLocked(m_desk.locked(*header->estimateNo));
}

void RegisterActions::closeEstimate()
{
    // Clearing the editing mark comes before the watch is closed.
    m_desk.markEditing(std::nullopt);
    m_sheets.watch().close();
}

} // namespace vela::app
