#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QTableWidget;
class QWidget;

namespace vela::reg {

// A column of the estimate list's grids: field, title, the sample text its width is fitted to,
// and whether it holds a number (right-aligned).
struct ListColumn
{
    const char *field;
    QString title;
    QString sample;
    bool number;
};

// A read-only grid with these column titles, rows selected whole.
QTableWidget *newListGrid(const std::vector<ListColumn> &columns, QWidget *parent);
// The grid's rows replaced by these texts; the cursor on row `current` (kept inside the rows).
void fillListGrid(QTableWidget *grid,
                  const std::vector<ListColumn> &columns,
                  const std::vector<QStringList> &rows,
                  int current);
// Each column as wide as its sample in the grid's font.
void fitListGrid(QTableWidget *grid, const std::vector<ListColumn> &columns);

// Amount columns of the list: a sample wide enough for any amount.
const QString &amountSample();

} // namespace vela::reg
