/*
 * A work-type pick list in one of two layouts fixed at construction, names only or the display
 * code beside the name, which also chooses the object name. pick() builds the rows from the
 * caller's entries, stretches the dialog to the screen height and hands back a KousyuPick for the
 * chosen row with its 1-based place in the list.
 */
#include "worktypelist.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>

namespace vela::masters {

WorkTypeList::WorkTypeList(Columns columns, QWidget *parent)
    : PickTable(columns == Columns::NameOnly ? QStringLiteral("TKOUSYU_SEL")
                                             : QStringLiteral("TKOUSYU_MAS"),
                QStringLiteral("工種選択"),
                columns == Columns::NameOnly
                        ? QStringList{QStringLiteral("工種名")}
                        : QStringList{QStringLiteral("CD"), QStringLiteral("工種名")},
                parent)
    , m_columns(columns)
{
    if (columns == Columns::CodeAndName)
        table()->setColumnWidth(0, 48);
}

std::optional<KousyuPick> WorkTypeList::pick(const std::vector<KousyuEntry> &entries,
                                             qint64 current)
{
    std::vector<QStringList> rows;
    int start = -1;
    for (const KousyuEntry &e : entries) {
        // The first entry with the current code gets the cursor; when none has it, start stays -1.
        if (e.kousyu == current && start < 0)
            start = int(rows.size());
        if (m_columns == Columns::NameOnly)
            rows.push_back({e.name});
        else
            rows.push_back({QString::number(displayCode(e.kousyu)), e.name});
    }
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(width(), std::max(200, screen->availableGeometry().height() - 100));
    const int row = pickRow(rows, {}, start);
    if (row < 0 || row >= int(entries.size()))
        return std::nullopt;
    return kousyuPick(entries[size_t(row)], row + 1);
}

} // namespace vela::masters
