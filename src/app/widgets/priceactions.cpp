/*
 * Carries out price commands. Each command runs a sheet operation on the working sheets and, when
 * that operation reports a change, showNewFigures refreshes either the cover totals or the summary
 * and the shown sheet. The markup and past-price dialogs are made once as children of the window.
 * The markup dialog gets a new runner at each opening, bound to the scope found when it opened.
 * 過去単価 chooses its estimate through m_choose, which is the estimate list unless setEstimateChooser
 * replaces it.
 */
#include "priceactions.h"

#include "app/session.h"
#include "masters/widgets/pastpricedialog.h"
#include "register/widgets/estimatelistwindow.h"
#include "sheet/lineediting.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/markupdialog.h"
#include "sheet/workingsheets.h"

#include <QWidget>

namespace vela::app {

// The default chooser captures this, so it is only valid while this object lives.
PriceActions::PriceActions(Session &session,
                           base::Messages &messages,
                           sheet::WorkingSheets &sheets,
                           sheet::CoverPage &cover,
                           QWidget &window)
    : QObject(&window)
    , m_session(session)
    , m_messages(messages)
    , m_sheets(sheets)
    , m_cover(cover)
    , m_window(window)
    , m_markup(new sheet::MarkupDialog(&window))
    , m_pastPrices(new masters::PastPriceDialog(session.estimate(), messages, &window))
    , m_choose([this] { return chooseFromList(); })
{}

void PriceActions::changeMarkup()
{
    // When startMarkup gives nothing, no dialog opens.
    const std::optional<sheet::MarkupStart> start = sheet::startMarkup(m_sheets);
    if (!start)
        return;
    // The scope is copied into the runner, so the dialog applies each request to the scope of this
    // opening; the next opening replaces the runner.
    m_markup->setRunner([this, scope = start->scope](const sheet::MarkupDialog::Request &request) {
        return sheet::changeMarkup(m_sheets, request.action, request.rate, request.rounding, scope);
    });
    const QString scopeText = start->lineName ? sheet::MarkupDialog::lineText(*start->lineName)
                                              : sheet::MarkupDialog::everyLineText();
    // Only an accepted dialog refreshes the figures; a rejected one leaves the views as they were,
    // whatever the runner changed.
    if (m_markup->openWith(start->estimateTotal, start->budgetTotal, scopeText)
        == QDialog::Accepted)
        showNewFigures();
}

void PriceActions::refreshFromMaster()
{
    if (sheet::refreshFromMaster(m_sheets, m_session.estimate()))
        showNewFigures();
}

void PriceActions::refreshFromEstimate()
{
    // The chooser is passed on so that refreshFromEstimate can ask which estimate to take its
    // prices from.
    if (sheet::refreshFromEstimate(m_sheets, m_session.estimate(), m_choose))
        showNewFigures();
}

std::optional<qint64> PriceActions::chooseFromList()
{
    // The list window is local and is destroyed when this method returns.
    reg::EstimateListWindow list(m_session.estimate(), m_messages, m_sheets.clock(), &m_window);
    list.setReferenceMode(false);
    // A number of zero or less counts as no choice, even when the list was accepted.
    if (list.exec() != QDialog::Accepted || list.choice().number <= 0)
        return std::nullopt;
    return list.choice().number;
}

void PriceActions::referPastPrices(sheet::Level level, int row)
{
    const sheet::Line *line = m_sheets.line(level, row);
    if (!line)
        return;
    // A work-type line only gets a notice, the None target ends silently, and only a plain line
    // opens the past-price dialog.
    switch (sheet::pastPriceTarget(*line)) {
    case sheet::PastPriceTarget::None:
        return;
    case sheet::PastPriceTarget::WorkTypeLine:
        m_messages.notice(masters::workTypeLineMessage());
        return;
    case sheet::PastPriceTarget::Line:
        break;
    }
    // Missing names reach the dialog as empty strings.
    const auto pick = m_pastPrices->pick(line->name01.value_or(QString()),
                                         line->name02.value_or(QString()));
    if (pick)
        m_sheets.placePastPrice(level, row, *pick);
}

void PriceActions::showNewFigures()
{
    // On the cover page only the totals are refreshed; on any other page the summary is reloaded
    // first and then the sheet being shown.
    if (m_sheets.page() == sheet::Page::Cover) {
        m_cover.refreshTotals();
        return;
    }
    m_sheets.navigation().reload(sheet::Level::Summary);
    m_sheets.navigation().reloadShownSheet();
}

} // namespace vela::app
