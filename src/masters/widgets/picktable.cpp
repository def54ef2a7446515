/*
 * Base dialog for lookup lists. The constructor builds a read-only table with one column per
 * header, single-row selection and OK/Cancel buttons. pickRow refills the table, runs it modally
 * and returns the current row index. Subclasses map that index back to their own items, checking
 * it against their vector size.
 */
#include "picktable.h"

#include "dialogbuttons.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::masters {

PickTable::PickTable(const QString &objectName,
                     const QString &caption,
                     const QStringList &headers,
                     QWidget *parent)
    : QDialog(parent)
    , m_table(new QTableWidget(0, int(headers.size()), this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the buttons instead of moving between cells.
    m_table->setTabKeyNavigation(false);
    auto *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    resize(260, 320);
}

int PickTable::pickRow(const std::vector<QStringList> &rows, const QPoint &at, int start)
{
    // Old items are dropped before the new row count is set.
    m_table->clearContents();
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < m_table->columnCount() && c < rows[size_t(r)].size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(rows[size_t(r)][c]));
    if (!rows.empty())
        m_table->setCurrentCell(start >= 0 && start < int(rows.size()) ? start : 0, 0);
    m_table->setFocus();
    if (!at.isNull())
        move(at);
    if (exec() != QDialog::Accepted)
        return -1;
    return m_table->currentRow();
}

void PickTable::keyPressEvent(QKeyEvent *event)
{
    // On the list Enter takes the row; on a button it presses that button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_table->hasFocus()) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vela::masters
