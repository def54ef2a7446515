/*
 * Fills a PickTable with entry names and returns the entry on the row taken, placing the list near
 * the right edge of a given window when one is passed.
 */
#include "referencelist.h"

namespace vela::masters {

ReferenceList::ReferenceList(QWidget *parent)
    : PickTable(QStringLiteral("TForm_kouzou_sel"),
                QStringLiteral("参照"),
                {QStringLiteral("名称")},
                parent)
{}

std::optional<ReferenceList::Entry> ReferenceList::pick(const std::vector<Entry> &entries,
                                                        const QWidget *beside)
{
    std::vector<QStringList> rows;
    for (const Entry &e : entries)
        rows.push_back({e.name});
    QPoint at;
    if (beside) {
        const QRect frame = beside->window()->frameGeometry();
        resize(width(), std::min(height(), frame.height() - 50));
        // For example, a frame with right edge 1000 and top 100 and a list 260 wide gives the
        // position (720, 150).
        at = QPoint(frame.right() - width() - 20, frame.top() + 50);
    }
    const int row = pickRow(rows, at);
    if (row < 0 || row >= int(entries.size()))
        return std::nullopt;
    return entries[size_t(row)];
}

} // namespace vela::masters
