/*
 * Shows one sheet's registered lines in a grid built from a fixed ten-column table. The shown
 * sheet::Line values are kept in m_lines row for row with the grid, so currentLine and chosenLines
 * can hand back the lines behind the cursor or the selection. showLines remembers which parent the
 * lines were shown for and keeps the cursor row when that same parent is shown again.
 */
#include "registeredlinestab.h"

#include "listgrid.h"

#include "sheet/figuretext.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vela::reg {

namespace {

const std::vector<ListColumn> &lineColumns()
{
    // Each sample is a text as wide as the widest value its column is meant to show; fitListGrid
    // sizes the columns from them.
    static const QString name = QStringLiteral("あいうえおあいうえおaa");
    static const QString quantity = QStringLiteral("実行数量9");
    static const QString amount = QStringLiteral("9,999,99,999");
    static const std::vector<ListColumn> columns = {
            {"NAME01", QStringLiteral("名称"), name, false},
            {"NAME02", QStringLiteral("摘要"), name, false},
            {"M_KAZU", QStringLiteral("数量"), quantity, true},
            {"TAN", QStringLiteral("単位"), QStringLiteral("あい"), false},
            {"KIN_02", QStringLiteral("単価"), amount, true},
            {"KIN_04", QStringLiteral("金額"), amount, true},
            {"J_KAZU", QStringLiteral("実行数量"), quantity, true},
            {"KIN_01", QStringLiteral("原価"), amount, true},
            {"KIN_03", QStringLiteral("実行予算"), amount, true},
            {"NAME03", QStringLiteral("備考"), QStringLiteral("あいうえおあ"), false},
    };
    return columns;
}

} // namespace

RegisteredLinesTab::RegisteredLinesTab(QWidget *parent)
    : QWidget(parent)
    , m_caption(new QLabel(this))
    , m_table(newListGrid(lineColumns(), this))
{
    // Extended selection lets Ctrl and Shift mark several rows, which chosenLines then returns.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_caption);
    layout->addWidget(m_table);
    // The columns are fitted once here to the current font. fitColumns can be called again to
    // refit them.
    fitColumns();
}

void RegisteredLinesTab::fitColumns()
{
    fitListGrid(m_table, lineColumns());
}

void RegisteredLinesTab::showLines(std::vector<sheet::Line> lines, const QString &shownFor)
{
    // This is read before the grid is refilled. A different shownFor starts on row 0, while the
    // same one keeps the cursor row; fillListGrid clamps that row if the new list is shorter, and
    // turns -1 (no current row) into 0.
    const int keep = shownFor == m_shownFor ? m_table->currentRow() : 0;
    m_lines = std::move(lines);
    m_shownFor = shownFor;
    std::vector<QStringList> texts;
    // The texts are built in lineColumns order. A null name shows as empty text, and quantities
    // and amounts go through the sheet's text formatters.
    for (const sheet::Line &l : m_lines)
        texts.push_back({l.name01.value_or(QString()),
                         l.name02.value_or(QString()),
                         sheet::quantityText(l.mKazu),
                         l.tan.value_or(QString()),
                         sheet::amountText(l.kin02),
                         sheet::amountText(l.kin04),
                         sheet::quantityText(l.jKazu),
                         sheet::amountText(l.kin01),
                         sheet::amountText(l.kin03),
                         l.name03.value_or(QString())});
    fillListGrid(m_table, lineColumns(), texts, keep);
}

void RegisteredLinesTab::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

void RegisteredLinesTab::clear()
{
    m_lines.clear();
    // m_shownFor is left as it is, so showing the same parent after a clear keeps the current row,
    // which is -1 by then and is clamped to 0.
    m_table->setRowCount(0);
}

const sheet::Line *RegisteredLinesTab::currentLine() const
{
    const int row = m_table->currentRow();
    // Covers having no current row (-1) and a grid row that has no stored line behind it.
    if (row < 0 || row >= int(m_lines.size()))
        return nullptr;
    return &m_lines[size_t(row)];
}

std::vector<sheet::Line> RegisteredLinesTab::chosenLines() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // When no row is marked, the cursor row stands in; with neither, the result is empty.
    if (rows.isEmpty() && m_table->currentRow() >= 0)
        rows.append(m_table->currentRow());
    // selectedRows does not come back in grid order; sorting returns the lines top to bottom.
    std::sort(rows.begin(), rows.end());
    std::vector<sheet::Line> chosen;
    for (const int row : std::as_const(rows))
        if (row < int(m_lines.size()))
            chosen.push_back(m_lines[size_t(row)]);
    return chosen;
}

} // namespace vela::reg
