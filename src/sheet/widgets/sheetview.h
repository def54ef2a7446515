#pragma once

#include "sheet/workingsheets.h"

#include <QTableView>

namespace vela::tools {
class CalculatorWindow;
}

namespace vela::masters {
class MaterialPicker;
class SupplierPicker;
} // namespace vela::masters

namespace vela::sheet {

class SheetModel;

// Which money columns the grids show: 見積 (estimate), 実行 (execution budget) or both.
enum class ColumnView { Estimate, Budget, Both };

// The status-bar hint of a column, empty when it has none.
QString columnHint(const QString &field);

// One sheet's grid (DBGrid1..3): typing edits a cell and runs the row calculation, Enter
// walks the row and appends at the end, Space or a double-click on a quantity or price opens
// the calculator, Enter on a blank name, unit, account or supplier or a double-click there opens
// the material picker, the unit or account list or the supplier picker, Delete clears the
// columns that allow it, and the date columns toggle.
class SheetView : public QTableView
{
    Q_OBJECT
public:
    SheetView(WorkingSheets &sheets,
              Level level,
              tools::CalculatorWindow &calculator,
              QWidget *parent = nullptr);

    SheetModel *sheetModel() const { return m_model; }
    Level level() const { return m_level; }
    QString currentField() const;
    void focusCell(int row, const QString &field);
    void setColumnView(ColumnView view);
    void setSheetFont(int pointSize);
    // Marks every row (全選択); multi-row operations act on the marks.
    void markAllRows();
    // The marked rows in sheet order; none outside the marking mode.
    std::vector<int> markedRows() const;
    // Leaves the marking mode: the grid selects single cells again.
    void clearMarks();
    void reset() override;
    // The pickers the name and supplier columns open; made once by the window and shared by
    // the three sheets. Without them those columns open nothing.
    void setPickers(masters::MaterialPicker *materials, masters::SupplierPicker *suppliers);

signals:
    void hintChanged(const QString &hint);
    void fontSizeWheeled(int steps);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void enterKey();
    void openCalculator(int row, const QString &field);
    void cellAction(int row, const QString &field);
    // The lookup lists open under the current cell.
    QPoint underCurrentCell() const;
    void pickUnit(int row);
    void pickAccount(int row);
    void pickMaterial(int row);
    void pickSupplier(int row);
    // Under a subtotal or composite parent the sheet takes no edits; the subtotal case says so.
    bool refusedUnderParent();
    void pickChangeDate(int row);
    void moveToNextColumn();
    // Posts the text of an open cell editor and closes it, before the sheet is read again.
    void postOpenEditor();
    void fitAccountColumn();

    WorkingSheets &m_sheets;
    Level m_level;
    tools::CalculatorWindow &m_calculator;
    SheetModel *m_model;
    // Enter was pressed in a cell editor: the walk follows its close.
    bool m_walkAfterEdit = false;
    masters::MaterialPicker *m_materials = nullptr;
    masters::SupplierPicker *m_suppliers = nullptr;
    int m_accountWidth = 0; // as last fitted to the account names
};

} // namespace vela::sheet
