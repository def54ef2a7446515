#pragma once

#include "lineediting.h"
#include "sheetdata.h"

#include "base/messages.h"
#include "base/operation.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vela::sheet {

enum class Page { Cover = 0, Summary = 1, Breakdown = 2, Detail = 3 };

// Where the user is in the estimate: which page is up, which summary and breakdown rows the
// lower sheets belong to, the rows read for each shown sheet and the cursor row of each. Page
// changes confirm the sheet being left into its parent, each step in one transaction on the
// working connection; a refused move leaves the position as it was.
class SheetNavigation : public QObject
{
    Q_OBJECT
public:
    SheetNavigation(db::Connection &work, base::Messages &messages, QObject *parent = nullptr);

    Page page() const { return m_page; }
    const SheetData &sheet(Level level) const { return m_sheets[index(level)]; }
    // The cursor row of a sheet, -1 when it has none.
    int currentRow(Level level) const { return m_current[index(level)]; }
    void setCurrentRow(Level level, int row);
    // Puts the cursor on the row holding key; returns that row, -1 when the sheet has none.
    int setCurrentKey(Level level, const LineKey &key);
    const Line *line(Level level, int row) const;
    const Line *current(Level level) const;
    SheetPosition position(Level level) const;
    // The keys of the marked rows, or of the cursor row `row` when none are marked.
    std::vector<LineKey> keysOf(Level level, int row, const std::vector<int> &marked) const;

    // The parent rows above the breakdown and detail sheets; their names label the page strips
    // ("集計未記入" / "内訳未記入" when blank).
    const std::optional<Line> &summaryParent() const { return m_summaryParent; }
    const std::optional<Line> &breakdownParent() const { return m_breakdownParent; }
    QString workTypeCaption() const;
    QString breakdownCaption() const;
    // Parent row refuses edits of its lower sheet (subtotal or composite parent).
    bool sheetReadOnly(Level level) const;

    // Page changes. Going up confirms the sheet being left into its parent; the cover page
    // runs the full recalculation. Returns false when the move was refused.
    bool showCover();
    bool showSummary();
    bool goDown();
    bool goUp();
    // Up to the cover page, each sheet confirmed into its parent on the way; false when a sheet
    // refused to be left.
    bool leaveSheets();
    bool jumpToWorkType(qint64 l);
    bool jumpToBreakdown(qint64 m);
    // What the jump lists above the lower sheets offer: the work types, or the breakdown lines
    // of the work type shown; none when they could not be read.
    std::optional<std::vector<JumpEntry>> workTypeJumps();
    std::optional<std::vector<JumpEntry>> breakdownJumps();
    // 集計再計算 on demand, as the cover page does.
    bool recalculate();

    // Reads the sheet again, keeping the cursor on the same row number.
    void reload(Level level);
    void reloadShownSheet();
    // After every line was numbered again: the lower sheets start again from the first work
    // type.
    void restart();

signals:
    void pageChanged(vela::sheet::Page page);
    void sheetReloaded(vela::sheet::Level level);

private:
    static size_t index(Level level) { return size_t(level) - 1; }
    // The steps of a move on the working set (base::write, base::read).
    template<typename Operation>
    auto write(Operation &&operation)
    {
        return base::write(m_work, m_messages, std::forward<Operation>(operation));
    }
    template<typename Operation>
    auto read(Operation &&operation)
    {
        return base::read(m_work, m_messages, std::forward<Operation>(operation));
    }
    void reloadParents();
    void readParents(db::Transaction &tx);
    bool open(Level level, Page page);

    db::Connection &m_work;
    base::Messages &m_messages;
    Page m_page = Page::Cover;
    qint64 m_l = 0;
    qint64 m_m = 0;
    std::array<SheetData, 3> m_sheets;
    std::array<int, 3> m_current = {-1, -1, -1};
    std::optional<Line> m_summaryParent;
    std::optional<Line> m_breakdownParent;
};

} // namespace vela::sheet
