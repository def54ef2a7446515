#include "priceactions.h"

#include "app/session.h"
#include "masters/widgets/pastpricedialog.h"
#include "register/widgets/estimatelistwindow.h"
#include "sheet/cover.h"
#include "sheet/lineediting.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/markupdialog.h"
#include "sheet/workingsheets.h"

#include <QWidget>

namespace vela::app {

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
    using sheet::Level;
    using sheet::Page;
    sheet::MarkupScope scope = sheet::MarkupScope::everyLine();
    QString scopeText = sheet::MarkupDialog::everyLineText();
    const Page page = m_sheets.page();
    if (page == Page::Summary || page == Page::Breakdown) {
        const Level level = Level(int(page));
        const sheet::Line *line = m_sheets.line(level, m_sheets.currentRow(level));
        if (!line)
            return;
        scope = page == Page::Summary ? sheet::MarkupScope::workType(line->key.l)
                                      : sheet::MarkupScope::breakdownLine(line->key.l, line->key.m);
        scopeText = sheet::MarkupDialog::lineText(line->name01.value_or(QString()));
    } else if (page != Page::Cover) {
        return;
    }
    sheet::SummaryTotals totals;
    if (!m_sheets.read([&](db::Transaction &tx) {
            totals = sheet::summaryTotals(tx);
            return true;
        }))
        return;
    m_markup->setRunner([this, scope](const sheet::MarkupDialog::Request &request) {
        return m_sheets.perform([&](db::Transaction &tx) {
            return sheet::applyMarkup(
                    tx, request.action, request.rate, request.rounding, scope, m_messages);
        });
    });
    if (m_markup->openWith(totals.estimate, totals.budget, scopeText) == QDialog::Accepted)
        showNewFigures();
}

void PriceActions::refreshFromMaster()
{
    if (sheet::refreshFromMaster(m_sheets, m_session.estimate()))
        showNewFigures();
}

void PriceActions::refreshFromEstimate()
{
    if (sheet::refreshFromEstimate(m_sheets, m_session.estimate(), m_choose))
        showNewFigures();
}

std::optional<qint64> PriceActions::chooseFromList()
{
    reg::EstimateListWindow list(
            m_session.estimate(), m_session.local(), m_messages, m_sheets.clock(), &m_window);
    list.setReferenceMode(false);
    if (list.exec() != QDialog::Accepted || list.choice().number <= 0)
        return std::nullopt;
    return list.choice().number;
}

void PriceActions::referPastPrices(sheet::Level level, int row)
{
    const sheet::Line *line = m_sheets.line(level, row);
    if (!line)
        return;
    switch (sheet::pastPriceTarget(*line)) {
    case sheet::PastPriceTarget::None:
        return;
    case sheet::PastPriceTarget::WorkTypeLine:
        m_messages.notice(masters::workTypeLineMessage());
        return;
    case sheet::PastPriceTarget::Line:
        break;
    }
    const sheet::LineKey key = line->key;
    const auto pick = m_pastPrices->pick(line->name01.value_or(QString()),
                                         line->name02.value_or(QString()));
    if (!pick)
        return;
    m_sheets.perform([&](db::Transaction &tx) {
        return sheet::placePastPrice(tx, m_sheets.position(level), key, *pick, m_messages);
    });
    m_sheets.navigation().reload(level);
}

void PriceActions::showNewFigures()
{
    if (m_sheets.page() == sheet::Page::Cover) {
        m_cover.refreshTotals();
        return;
    }
    m_sheets.navigation().reload(sheet::Level::Summary);
    m_sheets.navigation().reloadShownSheet();
}

} // namespace vela::app
