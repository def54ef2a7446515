#pragma once

#include "sheet/workingsheets.h"

#include <QAbstractTableModel>

namespace vela::sheet {

// One grid column: the field it shows, its title, its width on the summary sheet and whether
// the user types into it.
struct SheetColumn
{
    QString field;
    QString title;
    int width = 0;
    bool editable = false;
};

// The 19 columns of every sheet, in grid order. Handlers find a column by its field.
const std::vector<SheetColumn> &sheetColumns();
int columnOf(const QString &field);
// The face of a row's cells (subtotal rows stand out), at the application's size.
QFont rowFont(bool subtotal);

// One sheet of the working set as a table: stored, calculated and lookup fields, formatted as
// the grids show them, with the cell colours of locked, subtotal and loss-making rows.
class SheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    SheetModel(WorkingSheets &sheets, Level level, QObject *parent = nullptr);

    Level level() const { return m_level; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Whether the cell takes typing now (locked rows, roll-up parents and read-only sheets
    // refuse some or all of it).
    bool cellEditable(int row, const QString &field) const;

private:
    void refresh(Level level);
    QVariant display(const Line &line, const QString &field) const;
    QString editText(const Line &line, const QString &field) const;

    WorkingSheets &m_sheets;
    Level m_level;
    int m_rows = 0;
};

} // namespace vela::sheet
