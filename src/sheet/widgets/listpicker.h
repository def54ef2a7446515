#pragma once

#include <QDialog>

#include <optional>
#include <utility>
#include <vector>

class QListWidget;

namespace vela::sheet {

// A small modal list to pick one entry from (this estimate's work types or breakdown
// lines): double-click or Enter takes the entry, Esc cancels.
class ListPicker : public QDialog
{
    Q_OBJECT
public:
    using Entry = std::pair<qint64, QString>;

    ListPicker(const QString &objectName, const QString &caption, QWidget *parent = nullptr);

    // Shows the entries under anchor (or centred) and returns the chosen one.
    std::optional<Entry> pick(const std::vector<Entry> &entries, const QPoint &at = {});

    QListWidget *list() const { return m_list; }

private:
    QListWidget *m_list;
    std::vector<Entry> m_entries;
};

} // namespace vela::sheet
