/*
 * A result list whose rows 0 to m_entries-1 are entries and, while m_more is set, one extra
 * spanned row after them asks for more. showRows and appendRows both go through addRows and
 * setMore, which keep that layout. currentEntry, markedEntries and take check row numbers against
 * m_entries, so the "more" row is never treated as an entry.
 */
#include "searchtable.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <set>

namespace vela::masters {

SearchTable::SearchTable(const QStringList &headers,
                         const QList<int> &rightAligned,
                         QWidget *parent)
    : QTableWidget(0, int(headers.size()), parent)
    , m_rightAligned(rightAligned)
{
    setHorizontalHeaderLabels(headers);
    verticalHeader()->hide();
    // Rows stay one line high, at font height plus 6 pixels, with word wrap off.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false);
    setWordWrap(false);
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { take(row); });
}

QString SearchTable::moreText()
{
    return QStringLiteral("▼ さらに表示（Enter またはダブルクリック）");
}

void SearchTable::showRows(const std::vector<QStringList> &rows, bool more)
{
    clearContents();
    setRowCount(0);
    m_entries = 0;
    // Clearing m_more first makes the following setMore(true) add a fresh "more" row.
    m_more = false;
    addRows(rows);
    setMore(more);
    if (rowCount() > 0)
        setCurrentCell(0, 0);
}

void SearchTable::appendRows(const std::vector<QStringList> &rows, bool more)
{
    const int current = currentRow();
    // The "more" row is removed first so that the new rows follow the last entry directly.
    setMore(false);
    addRows(rows);
    setMore(more);
    if (current >= 0 && current < rowCount())
        setCurrentCell(current, 0);
}

void SearchTable::addRows(const std::vector<QStringList> &rows)
{
    // Repainting is off while the items are added.
    setUpdatesEnabled(false);
    setRowCount(m_entries + int(rows.size()));
    for (const QStringList &texts : rows) {
        for (int c = 0; c < columnCount() && c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (m_rightAligned.contains(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            setItem(m_entries, c, item);
        }
        ++m_entries;
    }
    setUpdatesEnabled(true);
}

void SearchTable::setMore(bool more)
{
    if (m_more == more)
        return;
    m_more = more;
    if (more) {
        // For example, with 3 entries the list grows to 4 rows, and row 3, spanning all columns,
        // becomes the "more" row.
        setRowCount(m_entries + 1);
        auto *item = new QTableWidgetItem(moreText());
        item->setForeground(palette().color(QPalette::Link));
        setItem(m_entries, 0, item);
        setSpan(m_entries, 0, 1, columnCount());
    } else {
        // The span is undone before the row is dropped.
        setSpan(m_entries, 0, 1, 1);
        setRowCount(m_entries);
    }
}

std::vector<int> SearchTable::markedEntries() const
{
    // A set sorts the rows and drops repeats, and the "more" row is left out.
    std::set<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        if (index.row() < m_entries)
            rows.insert(index.row());
    if (rows.size() <= 1)
        return {};
    return {rows.begin(), rows.end()};
}

int SearchTable::currentEntry() const
{
    const int row = currentRow();
    return row >= 0 && row < m_entries ? row : -1;
}

void SearchTable::setCurrentEntry(int row)
{
    if (row >= 0 && row < m_entries) {
        setCurrentCell(row, 0);
        scrollToItem(item(row, 0));
    }
}

void SearchTable::take(int row)
{
    if (row < 0)
        return;
    // A row past the entries can only be the "more" row, which asks for more only while it is
    // shown.
    if (row >= m_entries) {
        if (m_more)
            emit moreRequested();
        return;
    }
    emit entryTaken(row);
}

void SearchTable::takeEnterFrom(QWidget *keyBox)
{
    keyBox->installEventFilter(this);
}

bool SearchTable::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is consumed here, so it neither reaches the key box nor presses a dialog
            // button.
            setFocus();
            return true;
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void SearchTable::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A currentRow() of -1 does nothing in take.
        take(currentRow());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

} // namespace vela::masters
