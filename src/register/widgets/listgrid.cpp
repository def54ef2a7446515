/*
 * Builds, fills and sizes the read-only QTableWidget grids of the estimate list from one
 * ListColumn table. newListGrid sets the titles and behaviour, fillListGrid replaces every cell
 * and places the cursor, and fitListGrid sets each width from the column's sample text. All three
 * take the same columns vector, because column indices are matched by position.
 */
#include "listgrid.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace vela::reg {

namespace {
// Amount columns keep at least this width whatever the font.
constexpr int minimumAmountWidth = 124;
// Added to the sample's text width so that the text keeps clear of the cell border.
constexpr int cellPadding = 12;
} // namespace

const QString &amountSample()
{
    // One shared string: fitListGrid compares each column's sample with it by value to recognise
    // amount columns.
    static const QString sample = QStringLiteral("-999,999,999");
    return sample;
}

QTableWidget *newListGrid(const std::vector<ListColumn> &columns, QWidget *parent)
{
    auto *grid = new QTableWidget(0, int(columns.size()), parent);
    QStringList titles;
    for (const ListColumn &c : columns)
        titles.append(c.title);
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab moves focus out of the grid instead of stepping from cell to cell.
    grid->setTabKeyNavigation(false);
    return grid;
}

void fillListGrid(QTableWidget *grid,
                  const std::vector<ListColumn> &columns,
                  const std::vector<QStringList> &rows,
                  int current)
{
    grid->clearContents();
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(columns.size()); ++c) {
            // QStringList::value gives an empty string when a row holds fewer texts than there are
            // columns.
            auto *item = new QTableWidgetItem(rows[size_t(r)].value(c));
            if (columns[size_t(c)].number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    if (!rows.empty())
        grid->setCurrentCell(std::clamp(current, 0, int(rows.size()) - 1), 0);
}

void fitListGrid(QTableWidget *grid, const std::vector<ListColumn> &columns)
{
    const QFontMetrics metrics(grid->font());
    for (int c = 0; c < int(columns.size()); ++c) {
        const ListColumn &column = columns[size_t(c)];
        int width = metrics.horizontalAdvance(column.sample) + cellPadding;
        if (column.sample == amountSample())
            width = std::max(width, minimumAmountWidth);
        grid->setColumnWidth(c, width);
    }
}

} // namespace vela::reg
