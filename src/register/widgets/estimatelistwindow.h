#pragma once

#include "register/estimatelist.h"
#include "register/estimateregister.h"

#include "base/messages.h"
#include "db/connection.h"
#include "tools/clock.h"

#include <QDialog>

#include <array>
#include <optional>
#include <vector>

class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace vela::reg {

class EstimateSearchPanel;
class EstimateStatusDialog;
class RegisteredLinesTab;

// TFORM_MITU_SEL (見積検索): searches the registered estimates and hands one back to the cover
// page's 読込, or, in reference mode (見積参照), hands back chosen lines of one for the sheets to
// paste. Created once and shown again for every use: each showing
// starts on the 見積書 (estimates) tab, a year back, and searches afresh.
class EstimateListWindow : public QDialog
{
    Q_OBJECT
public:
    enum Tab { Estimates = 0, Summary = 1, Breakdown = 2, Detail = 3 };

    EstimateListWindow(db::Connection &estimate,
                       base::Messages &messages,
                       const tools::Clock &clock,
                       QWidget *parent = nullptr);

    // Kept between showings, like the sort direction.
    void setReferenceMode(bool on);
    bool referenceMode() const { return m_reference; }

    // The estimate taken (number 0 when none) and how to load it.
    const EstimateChoice &choice() const { return m_choice; }
    // In reference mode: the lines the last 読込 took, as the paste takes them.
    const std::vector<sheet::Line> &chosenLines() const { return m_chosenLines; }

    // The grids take the main sheet's font; the columns are fitted to it.
    void setGridFont(const QFont &font);

    QTabWidget *tabs() const { return m_tabs; }
    QTableWidget *estimateTable() const { return m_estimates; }
    QTableWidget *lineTable(Tab tab) const;
    EstimateStatusDialog *statusDialog() const { return m_statusDialog; }

    // 検索絞込: the list read again from the search panel in the default order.
    void search();

    // The estimates shown on the 見積書 tab and the search panel they were found with.
    const std::vector<EstimateListRow> &rows() const { return m_rows; }
    const EstimateSearch &searchShown() const { return m_search; }
    // The check box プレビュー: the list prints to the preview.
    bool previewWanted() const;

signals:
    // 見積印刷 of the current estimate.
    void estimatePrintRequested(qint64 number);
    // 一覧表印刷 of the estimates shown.
    void listPrintRequested();
    // ファイル出力: the grid of the tab shown, to be saved under the name proposed.
    void fileOutputRequested(const QTableView &grid, const QString &proposedName);
    // ヘルプ: the manual at the chapter of this window.
    void helpRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads the list with the panel and sorting last used; the row at `row` is made current.
    bool reread(int row = 0);
    void sortBy(int column);
    const EstimateListRow *currentRow() const;
    RegisteredLinesTab *linesTab(Tab tab) const { return m_lineTabs[size_t(tab - 1)]; }

    void tabShown(int index);
    void readLines(Tab tab);
    void showLineCaption(Tab tab);

    void take(LoadMode mode);
    void takeAll();
    void takeLines(Tab tab);
    void rowChosen(QTableWidget *table);
    void deleteEstimate();
    void changeStatus();
    void reset();
    void setDeleteShown(bool shown);
    void fitColumns();
    void requestFileOutput();

    EstimateRegister m_register;
    base::Messages &m_messages;
    const tools::Clock &m_clock;

    EstimateSearchPanel *m_panel;
    QTabWidget *m_tabs;
    QTableWidget *m_estimates;
    std::array<RegisteredLinesTab *, 3> m_lineTabs;
    QPushButton *m_load;
    QPushButton *m_delete;
    QPushButton *m_template;
    QPushButton *m_takeAll;
    EstimateStatusDialog *m_statusDialog;

    EstimateSearch m_search;
    std::optional<Sorting> m_sorting;
    bool m_descending = false;
    bool m_reference = false;
    std::vector<EstimateListRow> m_rows;
    EstimateChoice m_choice;
    std::vector<sheet::Line> m_chosenLines;
};

} // namespace vela::reg
