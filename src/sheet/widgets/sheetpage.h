#pragma once

#include "sheetview.h"

#include "tools/widgets/fieldwidths.h"

#include <QKeySequence>
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vela::sheet {

// The keys of the page buttons: Ctrl+↓ down to the sheet under the cursor row, Ctrl+↑ back up.
QKeySequence pageDownKey();
QKeySequence pageUpKey();

// One sheet page: the strip with the page buttons, the parent rows (work type, breakdown line)
// and the estimate's totals, the grid, and the sheet's own totals under it.
class SheetPage : public QWidget
{
    Q_OBJECT
public:
    SheetPage(WorkingSheets &sheets,
              Level level,
              tools::CalculatorWindow &calculator,
              QWidget *parent = nullptr);

    SheetView *view() const { return m_view; }
    QPushButton *upButton() const { return m_up; }
    QPushButton *downButton() const { return m_down; }
    QLineEdit *workTypeField() const { return m_workType; }
    QLineEdit *breakdownField() const { return m_breakdown; }

    // Strip and totals from the loaded sheet.
    void showTotals();
    // The estimate's A and B as the cover page last worked them out, with their profit and rate.
    void showEstimateTotals(qint64 estimate, qint64 budget);
    // The face-to-face view hides every budget, cost and profit figure of the strip.
    void setCostsShown(bool shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLineEdit *addField(const QString &objectName, const QString &caption, QWidget *strip);
    void jump(bool workType);

    WorkingSheets &m_sheets;
    Level m_level;
    SheetView *m_view;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QLineEdit *m_workType = nullptr;
    QLineEdit *m_breakdown = nullptr;
    QLabel *m_totals = nullptr;
    tools::FieldWidths m_widths;
    // The budget, profit and rate of the strip, hidden in the face-to-face view.
    std::vector<QWidget *> m_costWidgets;
    bool m_costsShown = true;
    QLineEdit *m_estimate = nullptr; // E_KIN_01_n
    QLineEdit *m_budget = nullptr;   // E_KIN_05_n
    QLineEdit *m_profit = nullptr;   // E_KIN_ARARIn
    QLineEdit *m_rate = nullptr;     // E_KIN_RITUn
};

} // namespace vela::sheet
