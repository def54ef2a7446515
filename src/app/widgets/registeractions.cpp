#include "registeractions.h"

#include "app/session.h"
#include "base/messages.h"
#include "output/printing/listreport.h"
#include "output/printing/widgets/printactions.h"
#include "register/widgets/estimatelistwindow.h"
#include "register/widgets/registerchoicedialog.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/workingsheets.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

namespace vela::app {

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
    m_desk.setProgress([this](int done, int total) { showProgress(done, total); });
    connect(&m_cover,
            &sheet::CoverPage::estimateNumberChanged,
            this,
            [this](std::optional<qint64> number) { m_desk.markEditing(number); });
    connect(&m_cover, &sheet::CoverPage::unlockRequested, this, [this](qint64 number) {
        if (!m_desk.unlock(number))
            m_cover.setLocked(true);
    });
    // Lines left from an earlier run may never have been registered.
    m_unregistered = m_desk.hasLines();
    const auto changed = [this] {
        m_unregistered = true;
    };
    connect(&m_sheets, &sheet::WorkingSheets::edited, this, changed);
    connect(&m_cover, &sheet::CoverPage::edited, this, changed);
}

bool RegisterActions::workProtected()
{
    if (!m_unregistered || !m_messages.ask(QStringLiteral("見積を登録しますか？")))
        return true;
    const reg::RegisterOutcome outcome = registerEstimate();
    return outcome.succeeded && outcome.choice != reg::RegisterChoice::Cancelled;
}

RegisterActions::~RegisterActions() = default;

void RegisterActions::showProgress(int done, int total)
{
    m_progress.setRange(0, total);
    m_progress.setValue(done);
    m_progress.show();
    // One transaction is open meanwhile; the window only repaints.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

reg::RegisterOutcome RegisterActions::registerEstimate(bool withoutQuestion)
{
    std::optional<sheet::CoverHeader> header = m_cover.header();
    if (!header)
        return {};
    const reg::RegisterOutcome outcome = m_desk.registerEstimate(*header, withoutQuestion);
    m_progress.hide();
    // Stopped before the numbering was chosen (refused, or the server gone), registering has
    // changed nothing the page shows; the page keeps its figures.
    if (outcome.choice != reg::RegisterChoice::None) {
        m_cover.showHeader(*header);
        m_cover.refreshTotals();
    }
    if (outcome.succeeded) {
        m_unregistered = false;
        emit registered();
    }
    return outcome;
}

void RegisterActions::loadFromList()
{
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
    if (list.exec() != QDialog::Accepted || list.choice().number <= 0)
        return;
    // Loading (or a template) replaces the working set: its unregistered changes are asked for.
    if (!workProtected())
        return;
    const sheet::CoverHeader shown = m_cover.header().value_or(sheet::CoverHeader());
    const std::optional<sheet::CoverHeader> loaded
            = m_desk.load(list.choice().number, list.choice().mode, shown);
    m_progress.hide();
    if (!loaded)
        return;
    m_cover.showHeader(*loaded);
    m_cover.refreshTotals();
    m_unregistered = false;
}

void RegisterActions::startNew()
{
    if (!m_sheets.leaveSheets())
        return;
    if (!workProtected())
        return;
    const qint64 rate = m_cover.header().value_or(sheet::CoverHeader()).rate;
    const std::optional<sheet::CoverHeader> fresh = m_desk.startNew(rate);
    if (!fresh)
        return;
    m_cover.showHeader(*fresh);
    m_cover.refreshTotals();
    m_unregistered = false;
}

void RegisterActions::registerAsNew()
{
    std::optional<sheet::CoverHeader> header = m_cover.header();
    if (!header || !m_desk.forgetNumber())
        return;
    header->estimateNo.reset();
    m_cover.showHeader(*header);
    registerEstimate();
}

void RegisterActions::restore()
{
    const std::optional<sheet::CoverHeader> header = m_cover.header();
    if (!header || !header->estimateNo)
        return;
    if (m_desk.restore(*header->estimateNo)) {
        m_cover.refreshTotals();
        m_unregistered = false;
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
    if (list.exec() != QDialog::Accepted || list.chosenLines().empty())
        return;
    m_sheets.pasteLines(level, row, list.chosenLines());
}

void RegisterActions::connectPrinting(reg::EstimateListWindow &list)
{
    if (!m_printing)
        return;
    connect(&list,
            &reg::EstimateListWindow::estimatePrintRequested,
            m_printing,
            &output::PrintActions::printListEstimate);
    connect(&list, &reg::EstimateListWindow::listPrintRequested, m_printing, [this, &list] {
        m_printing->printList(
                output::listTitle(list.searchShown()), list.rows(), list.previewWanted(), &list);
    });
}

void RegisterActions::adoptOpenEstimate()
{
    const std::optional<sheet::CoverHeader> header = m_cover.header();
    if (header && header->estimateNo)
        m_cover.setLocked(m_desk.locked(*header->estimateNo));
}

void RegisterActions::closeEstimate()
{
    m_desk.markEditing(std::nullopt);
}

} // namespace vela::app
