#pragma once

#include <QDialog>
#include <QStringList>

#include <vector>

class QTableWidget;

namespace vela::masters {

// A small modal list of a lookup to take one row from: Enter or a double-click on the list, or
// OK, take the current row; Esc or Cancel take nothing.
class PickTable : public QDialog
{
    Q_OBJECT
public:
    QTableWidget *table() const { return m_table; }

protected:
    PickTable(const QString &objectName,
              const QString &caption,
              const QStringList &headers,
              QWidget *parent);

    // Shows the rows (one text per column) at the point given, or centred, with the cursor on
    // row `start` (the first row when it is no row), and returns the position of the row taken;
    // -1 when nothing was taken.
    int pickRow(const std::vector<QStringList> &rows, const QPoint &at, int start = 0);

    void keyPressEvent(QKeyEvent *event) override;

private:
    QTableWidget *m_table;
};

} // namespace vela::masters
