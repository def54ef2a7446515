#include "registeractions.h"

#include "app/session.h"
#include "base/messages.h"
#include "db/dberror.h"
#include "register/loading.h"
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
{
    connect(&m_cover,
            &sheet::CoverPage::estimateNumberChanged,
            this,
            [this](std::optional<qint64> number) {
                reg::setEditingMark(m_session.estimate(), m_session.settings().staffCode, number);
            });
    connect(&m_cover, &sheet::CoverPage::unlockRequested, this, [this](qint64 number) {
        if (!reg::unlockEstimate(m_session.estimate(), m_messages, number))
            m_cover.setLocked(true);
    });
}

RegisterActions::~RegisterActions() = default;

QString RegisterActions::workstationName() const
{
    const QString name = m_session.workstationName();
    return name.isEmpty() ? QStringLiteral("PC_NAME") : name;
}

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
    reg::RegisterContext context{m_sheets,
                                 m_session.estimate(),
                                 *m_choice,
                                 workstationName(),
                                 m_session.settings().staffCode,
                                 withoutQuestion,
                                 [this](int done, int total) {
                                     showProgress(done, total);
                                 }};
    const reg::RegisterOutcome outcome = reg::registerEstimate(context, *header);
    m_progress.hide();
    m_cover.showHeader(*header);
    m_cover.refreshTotals();
    return outcome;
}

void RegisterActions::loadFromList()
{
    if (!m_sheets.leaveSheets())
        return;
    reg::EstimateListWindow list(
            m_session.estimate(), m_session.local(), m_messages, m_sheets.clock(), &m_window);
    list.setGridFont(m_gridFont);
    list.setReferenceMode(false);
    if (list.exec() != QDialog::Accepted || list.choice().number <= 0)
        return;
    const sheet::CoverHeader shown = m_cover.header().value_or(sheet::CoverHeader());
    std::optional<sheet::CoverHeader> loaded;
    try {
        loaded = reg::loadEstimate({.work = m_session.local(),
                                    .estimate = m_session.estimate(),
                                    .number = list.choice().number,
                                    .mode = list.choice().mode,
                                    .workstation = workstationName(),
                                    .current = shown,
                                    .clock = m_sheets.clock(),
                                    .progress = [this](int done, int total) {
                                        showProgress(done, total);
                                    }});
    } catch (const db::DbError &e) {
        m_progress.hide();
        m_messages.notice(QStringLiteral("エラー: ") + e.message()
                          + QStringLiteral("\n\r 再度 読込実行をしてください。"));
        return;
    }
    m_progress.hide();
    if (!loaded)
        return;
    m_cover.showHeader(*loaded);
    m_cover.refreshTotals();
}

void RegisterActions::startNew()
{
    if (!m_sheets.leaveSheets())
        return;
    bool hasLines = false;
    m_sheets.perform([&hasLines](db::Transaction &tx) {
        hasLines = tx.queryOptional(QStringLiteral("SELECT first 1 CNT FROM M_2W")).has_value();
        return true;
    });
    if (hasLines && m_messages.ask(QStringLiteral("見積を登録しますか？"))) {
        const reg::RegisterOutcome outcome = registerEstimate();
        if (!outcome.succeeded || outcome.choice == reg::RegisterChoice::Cancelled)
            return;
    }
    const qint64 rate = m_cover.header().value_or(sheet::CoverHeader()).rate;
    try {
        m_cover.showHeader(reg::startNewEstimate(
                m_session.local(), m_session.estimate(), m_sheets.clock(), rate));
    } catch (const db::DbError &e) {
        m_messages.notice(QStringLiteral("エラー: ") + e.message());
        return;
    }
    m_cover.refreshTotals();
}

void RegisterActions::registerAsNew()
{
    std::optional<sheet::CoverHeader> header = m_cover.header();
    if (!header)
        return;
    try {
        reg::forgetEstimateNumber(m_session.local());
    } catch (const db::DbError &e) {
        m_messages.notice(QStringLiteral("エラー: ") + e.message());
        return;
    }
    header->estimateNo.reset();
    m_cover.showHeader(*header);
    registerEstimate();
}

void RegisterActions::restore()
{
    const std::optional<sheet::CoverHeader> header = m_cover.header();
    if (!header || !header->estimateNo)
        return;
    try {
        if (reg::restoreFromLocalCopy(m_session.local(), *header->estimateNo))
            m_cover.refreshTotals();
    } catch (const db::DbError &e) {
        m_messages.notice(QStringLiteral("エラー: ") + e.message());
    }
}

void RegisterActions::pasteFromEstimate(sheet::Level level, int row)
{
    reg::EstimateListWindow list(
            m_session.estimate(), m_session.local(), m_messages, m_sheets.clock(), &m_window);
    list.setGridFont(m_gridFont);
    list.setReferenceMode(true);
    if (list.exec() != QDialog::Accepted || list.copiedLines() <= 0)
        return;
    m_sheets.pasteRows(level, row, sheet::PasteFrom::ChosenLines);
}

void RegisterActions::adoptOpenEstimate()
{
    const std::optional<sheet::CoverHeader> header = m_cover.header();
    if (!header || !header->estimateNo)
        return;
    try {
        m_session.estimate().ensureConnected();
        db::Transaction tx(m_session.estimate());
        m_cover.setLocked(reg::estimateLocked(tx, *header->estimateNo));
    } catch (const db::DbError &) {
        // without the shared database the box shows 編集中; registering checks the lock itself
    }
}

void RegisterActions::closeEstimate()
{
    reg::setEditingMark(m_session.estimate(), m_session.settings().staffCode, std::nullopt);
}

} // namespace vela::app
