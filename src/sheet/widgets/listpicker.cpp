/*
 * Lets the user take one (id, text) entry from a modal list. pick refills the list from the
 * entries, keeps a copy, preselects the first row, runs the dialog and maps the current row back
 * to the copied entry by position. Activating an item accepts the dialog.
 */
#include "listpicker.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace vela::sheet {

ListPicker::ListPicker(const QString &objectName, const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_list(new QListWidget(this))
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);
    resize(260, 320);
}

std::optional<ListPicker::Entry> ListPicker::pick(const std::vector<Entry> &entries,
                                                  const QPoint &at)
{
    m_entries = entries;
    m_list->clear();
    for (const Entry &e : entries)
        m_list->addItem(e.second);
    if (!entries.empty())
        m_list->setCurrentRow(0);
    if (!at.isNull())
        move(at);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // Checked again because an accepted dialog can still have no current row, for example when the
    // list is empty.
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_entries.size()))
        return std::nullopt;
    return m_entries[size_t(row)];
}

} // namespace vela::sheet
