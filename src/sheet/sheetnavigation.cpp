/*
 * Keeps the state of moving through the estimate: the page shown, the selected work type and
 * breakdown codes, a cursor row per level, the cached sheet of each level and the parent rows of
 * the shown sheets. Moving down, up or sideways confirms the sheet being left through write, then
 * opens the target through open, which ensures a first row and reloads it; when opening fails the
 * previous codes and parent rows are restored. Listeners follow through the pageChanged and
 * sheetReloaded signals.
 */
#include "sheetnavigation.h"

#include "lineediting.h"
#include "rollup.h"

#include "base/operation.h"

#include <algorithm>

namespace vela::sheet {

SheetNavigation::SheetNavigation(db::Connection &work, base::Messages &messages, QObject *parent)
    : QObject(parent)
    , m_work(work)
    , m_messages(messages)
{}

// Out-of-range rows are ignored; moving the summary cursor also selects the work type and moving
// the breakdown cursor selects the breakdown code, which later decide the position of the lower
// sheets.
void SheetNavigation::setCurrentRow(Level level, int row)
{
    const SheetData &data = sheet(level);
    if (row < 0 || row >= int(data.lines.size()))
        return;
    m_current[index(level)] = row;
    if (level == Level::Summary)
        m_l = data.lines[size_t(row)].key.l;
    else if (level == Level::Breakdown)
        m_m = data.lines[size_t(row)].key.m;
}

const Line *SheetNavigation::line(Level level, int row) const
{
    const SheetData &data = sheet(level);
    if (row < 0 || row >= int(data.lines.size()))
        return nullptr;
    return &data.lines[size_t(row)];
}

const Line *SheetNavigation::current(Level level) const
{
    return line(level, currentRow(level));
}

SheetPosition SheetNavigation::position(Level level) const
{
    switch (level) {
    case Level::Summary:
        return SheetPosition::summary();
    case Level::Breakdown:
        return SheetPosition::breakdown(m_l);
    case Level::Detail:
        break;
    }
    return SheetPosition::detail(m_l, m_m);
}

QString SheetNavigation::workTypeCaption() const
{
    // Falls back to the placeholder caption both when no parent row was read and when its name is
    // empty.
    const QString name = m_summaryParent ? m_summaryParent->name01.value_or(QString()) : QString();
    return name.isEmpty() ? QStringLiteral("集計未記入") : name;
}

QString SheetNavigation::breakdownCaption() const
{
    const QString name
            = m_breakdownParent ? m_breakdownParent->name01.value_or(QString()) : QString();
    return name.isEmpty() ? QStringLiteral("内訳未記入") : name;
}

// The summary sheet has no parent row, so it is never read-only here.
bool SheetNavigation::sheetReadOnly(Level level) const
{
    const std::optional<Line> &parent = level == Level::Breakdown ? m_summaryParent
                                        : level == Level::Detail  ? m_breakdownParent
                                                                  : std::optional<Line>();
    return parent && (parent->isSubtotal() || parent->isComposite());
}

void SheetNavigation::reload(Level level)
{
    const int row = currentRow(level);
    // The sheet and the parent rows its strip shows are read in one transaction. Without the
    // server the sheet keeps the lines last read, which is what the working set still holds.
    base::read(
            m_work,
            m_messages,
            [&](db::Transaction &tx) {
                m_sheets[index(level)] = loadSheet(tx, position(level));
                readParents(tx);
            },
            base::Step::FollowUp);
    const int count = int(sheet(level).lines.size());
    // The old cursor is clamped into the new sheet: row 7 of a sheet now holding 5 lines becomes
    // row 4, and an empty sheet gives -1.
    m_current[index(level)] = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    emit sheetReloaded(level);
}

void SheetNavigation::reloadShownSheet()
{
    // The page is turned into a level by its enumerator value; the cover has no sheet and is
    // skipped.
    if (m_page != Page::Cover)
        reload(Level(int(m_page)));
}

void SheetNavigation::readParents(db::Transaction &tx)
{
    // A code of 0 means nothing is selected, so no query is made and the parent stays empty.
    m_summaryParent = m_l > 0 ? selectSummaryRow(tx, m_l) : std::nullopt;
    m_breakdownParent = m_l > 0 && m_m > 0 ? selectBreakdownRow(tx, m_l, m_m) : std::nullopt;
}

void SheetNavigation::reloadParents()
{
    base::read(
            m_work,
            m_messages,
            [&](db::Transaction &tx) { readParents(tx); },
            base::Step::FollowUp);
}

bool SheetNavigation::open(Level level, Page page)
{
    // The first row is ensured in its own write; when it is refused the page, cursor and cached
    // sheet stay unchanged.
    const bool opened = write(
            [&](db::Transaction &tx) { return ensureFirstRow(tx, position(level), m_messages); });
    if (!opened)
        return false;
    // The cursor is put on row 0 before reloading, so the opened sheet starts at its top, or at -1
    // when it is empty.
    m_current[index(level)] = 0;
    reload(level);
    m_page = page;
    emit pageChanged(page);
    return true;
}

bool SheetNavigation::showCover()
{
    // The cover is only shown once the recalculation of the whole estimate has been written.
    if (!recalculate())
        return false;
    m_page = Page::Cover;
    emit pageChanged(m_page);
    return true;
}

bool SheetNavigation::recalculate()
{
    return write([](db::Transaction &tx) { recalculateAll(tx); });
}

bool SheetNavigation::showSummary()
{
    // The detail sheet is confirmed before the breakdown sheet, so the breakdown confirmation
    // works on the detail results; the outcome of either write does not stop the move.
    if (m_page == Page::Detail)
        write([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    if (m_page == Page::Breakdown || m_page == Page::Detail)
        write([&](db::Transaction &tx) { return confirmBreakdown(tx, m_l, m_messages); });
    const int keep = currentRow(Level::Summary);
    if (!open(Level::Summary, Page::Summary))
        return false;
    // Coming back up leaves the cursor on the work type that was open.
    const auto &lines = sheet(Level::Summary).lines;
    // Index 0 of m_current is the summary cursor; when the open work type is no longer listed, the
    // earlier summary row is kept instead.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].key.l == m_l) {
            m_current[0] = int(i);
            return true;
        }
    }
    setCurrentRow(Level::Summary, std::max(keep, 0));
    return true;
}

bool SheetNavigation::goDown()
{
    if (m_page != Page::Summary && m_page != Page::Breakdown)
        return false;
    const Level from = m_page == Page::Summary ? Level::Summary : Level::Breakdown;
    const Line *row = current(from);
    // A row whose second name contains the subtotal caption has no sheet below and cannot be
    // entered.
    if (!row || row->name02.value_or(QString()).contains(subtotalCaption()))
        return false;
    const qint64 oldL = m_l;
    const qint64 oldM = m_m;
    if (from == Level::Summary) {
        m_l = row->key.l;
        m_m = 0;
    } else {
        m_m = row->key.m;
    }
    // The parent rows are read for the new codes before opening, and read again after the old
    // codes are restored on failure, so the strip never shows parents of a sheet that is not open.
    reloadParents();
    const Level to = from == Level::Summary ? Level::Breakdown : Level::Detail;
    if (!open(to, from == Level::Summary ? Page::Breakdown : Page::Detail)) {
        m_l = oldL;
        m_m = oldM;
        reloadParents();
        return false;
    }
    return true;
}

bool SheetNavigation::leaveSheets()
{
    // Steps up one page at a time until the cover is reached or a step fails; the result says
    // whether the cover was reached.
    while (m_page != Page::Cover && goUp()) {
    }
    return m_page == Page::Cover;
}

bool SheetNavigation::goUp()
{
    switch (m_page) {
    case Page::Cover:
        return false;
    case Page::Summary:
        return showCover();
    case Page::Breakdown:
        return showSummary();
    case Page::Detail:
        break;
    }
    write([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    reload(Level::Breakdown);
    m_page = Page::Breakdown;
    emit pageChanged(m_page);
    return true;
}

bool SheetNavigation::jumpToWorkType(qint64 l)
{
    if (m_page == Page::Breakdown) {
        write([&](db::Transaction &tx) { return confirmBreakdown(tx, m_l, m_messages); });
        const qint64 oldL = m_l;
        m_l = l;
        reloadParents();
        if (open(Level::Breakdown, Page::Breakdown))
            return true;
        m_l = oldL;
        reloadParents();
        return false;
    }
    if (m_page != Page::Detail)
        return false;
    write([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    // The first breakdown line of the target work type; a failed read or an empty list both give
    // 0.
    const qint64 firstM = read([&](db::Transaction &tx) {
                              const auto entries = breakdownJumpList(tx, l);
                              return entries.empty() ? 0 : entries.front().code;
                          }).value_or(0);
    const qint64 oldL = m_l;
    const qint64 oldM = m_m;
    m_l = l;
    m_m = firstM;
    reloadParents();
    if (firstM == 0) {
        // A work type without breakdown lines opens on its breakdown sheet.
        if (open(Level::Breakdown, Page::Breakdown))
            return true;
        m_l = oldL;
        m_m = oldM;
        reloadParents();
        return false;
    }
    return jumpToBreakdown(firstM);
}

std::optional<std::vector<JumpEntry>> SheetNavigation::workTypeJumps()
{
    return read([](db::Transaction &tx) { return workTypeJumpList(tx); });
}

std::optional<std::vector<JumpEntry>> SheetNavigation::breakdownJumps()
{
    return read([&](db::Transaction &tx) { return breakdownJumpList(tx, m_l); });
}

bool SheetNavigation::jumpToBreakdown(qint64 m)
{
    if (m_page != Page::Detail)
        return false;
    // The detail sheet is confirmed only when switching to another breakdown line; the target
    // detail sheet is renumbered and the breakdown sheet reloaded before the detail sheet is
    // opened.
    if (m != m_m)
        write([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    m_m = m;
    reloadParents();
    write([&](db::Transaction &tx) { renumberDetailSheet(tx, m_l, m_m); });
    reload(Level::Breakdown);
    return open(Level::Detail, Page::Detail);
}

int SheetNavigation::setCurrentKey(Level level, const LineKey &key)
{
    const auto &lines = sheet(level).lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].key == key) {
            m_current[index(level)] = int(i);
            return int(i);
        }
    }
    return -1;
}

// Marked rows take precedence over the cursor row; rows outside the sheet are skipped, so when
// every marked row is invalid the result is empty rather than the cursor row.
std::vector<LineKey>
SheetNavigation::keysOf(Level level, int row, const std::vector<int> &marked) const
{
    std::vector<LineKey> keys;
    for (const int r : marked)
        if (const Line *l = line(level, r))
            keys.push_back(l->key);
    if (marked.empty())
        if (const Line *l = line(level, row))
            keys.push_back(l->key);
    return keys;
}

void SheetNavigation::restart()
{
    m_l = 0;
    m_m = 0;
    // All three cursors return to -1 and the codes to 0, so the parent rows read afterwards are
    // cleared.
    m_current = {-1, -1, -1};
    reloadParents();
}

} // namespace vela::sheet
