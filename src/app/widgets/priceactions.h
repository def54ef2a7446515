#pragma once

#include "base/messages.h"
#include "sheet/pricerefresh.h"
#include "sheet/sheetdata.h"

#include <QObject>

class QWidget;

namespace vela::masters {
class PastPriceDialog;
}

namespace vela::sheet {
class CoverPage;
class MarkupDialog;
class WorkingSheets;
} // namespace vela::sheet

namespace vela::app {

class Session;

// Prices in bulk as the main window offers them: 掛率変更 (the markup dialog) from the cover
// page, the summary sheet or the breakdown sheet, 最新単価 and 過去単価 on the cover page, and
// 過去単価参照 for the cursor row of a sheet. Afterwards the sheets and the cover totals show
// the new figures. The dialogs are made once and keep their entries for the run.
class PriceActions : public QObject
{
    Q_OBJECT
public:
    PriceActions(Session &session,
                 base::Messages &messages,
                 sheet::WorkingSheets &sheets,
                 sheet::CoverPage &cover,
                 QWidget &window);

    void changeMarkup();
    void refreshFromMaster();
    void refreshFromEstimate();
    void referPastPrices(sheet::Level level, int row);

    sheet::MarkupDialog &markupDialog() { return *m_markup; }
    masters::PastPriceDialog &pastPriceDialog() { return *m_pastPrices; }
    // Where 過去単価 chooses its estimate: the estimate list by default.
    void setEstimateChooser(sheet::EstimateChooser choose) { m_choose = std::move(choose); }

private:
    std::optional<qint64> chooseFromList();
    void showNewFigures();

    Session &m_session;
    base::Messages &m_messages;
    sheet::WorkingSheets &m_sheets;
    sheet::CoverPage &m_cover;
    QWidget &m_window;
    sheet::MarkupDialog *m_markup;
    masters::PastPriceDialog *m_pastPrices;
    sheet::EstimateChooser m_choose;
};

} // namespace vela::app
