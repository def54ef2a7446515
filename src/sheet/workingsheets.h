#pragma once

#include "cleanups.h"
#include "clipboard.h"
#include "composites.h"
#include "lineediting.h"
#include "sheetdata.h"
#include "sheetnavigation.h"
#include "workingsetwatch.h"

#include "base/messages.h"
#include "base/operation.h"
#include "db/connection.h"
#include "tools/clock.h"

#include <QHash>
#include <QObject>
#include <QScopedValueRollback>
#include <QSet>
#include <QStringList>

#include <functional>

namespace vela::masters {
class Lookups;
struct MaterialPick;
struct PastPricePick;
struct TransferRow;
} // namespace vela::masters

namespace vela::sheet {

// The estimate being edited, as the three sheets show it. Where the user is (page, parents,
// cursor rows) is its navigation; the edits are forwarded here to the sheet operations at the
// navigation's position, and the edited sheet is read again. Every operation runs in one
// transaction on the working connection and commits once; a database error rolls it back, is
// shown, and leaves the sheets as they were.
class WorkingSheets : public QObject
{
    Q_OBJECT
public:
    WorkingSheets(db::Connection &work,
                  base::Messages &messages,
                  const tools::Clock &clock = tools::Clock::system(),
                  QObject *parent = nullptr);

    SheetNavigation &navigation() { return m_navigation; }
    const SheetNavigation &navigation() const { return m_navigation; }
    Page page() const { return m_navigation.page(); }
    const SheetData &sheet(Level level) const { return m_navigation.sheet(level); }
    int currentRow(Level level) const { return m_navigation.currentRow(level); }
    void setCurrentRow(Level level, int row) { m_navigation.setCurrentRow(level, row); }
    const Line *line(Level level, int row) const { return m_navigation.line(level, row); }
    SheetPosition position(Level level) const { return m_navigation.position(level); }
    const std::optional<Line> &summaryParent() const { return m_navigation.summaryParent(); }
    const std::optional<Line> &breakdownParent() const { return m_navigation.breakdownParent(); }
    QString workTypeCaption() const { return m_navigation.workTypeCaption(); }
    QString breakdownCaption() const { return m_navigation.breakdownCaption(); }
    bool sheetReadOnly(Level level) const { return m_navigation.sheetReadOnly(level); }

    bool showCover() { return m_navigation.showCover(); }
    bool showSummary() { return m_navigation.showSummary(); }
    bool goDown() { return m_navigation.goDown(); }
    bool goUp() { return m_navigation.goUp(); }
    bool leaveSheets() { return m_navigation.leaveSheets(); }
    bool jumpToWorkType(qint64 l) { return m_navigation.jumpToWorkType(l); }
    bool jumpToBreakdown(qint64 m) { return m_navigation.jumpToBreakdown(m); }
    std::optional<std::vector<JumpEntry>> workTypeJumps() { return m_navigation.workTypeJumps(); }
    std::optional<std::vector<JumpEntry>> breakdownJumps() { return m_navigation.breakdownJumps(); }
    bool recalculate() { return m_navigation.recalculate(); }

    bool editCell(Level level, int row, const QString &field, const QString &text);
    // A new row after the last one; returns its row number.
    int appendRow(Level level);
    bool toggleConfirmDate(Level level, int row);
    bool setChangeDate(Level level, int row, std::optional<QDate> date);
    bool clearCell(Level level, int row, const QString &field);
    bool setSupplier(Level level, int row, std::optional<qint64> code);
    bool setUnit(Level level, int row, const QString &unit);
    // The account code chosen in the account list; refused for rows that keep their account.
    bool setAccount(Level level, int row, std::optional<qint64> code);
    bool applyCalculator(
            Level level, int row, const QString &field, double value, const QString &formula);

    // Structural edits at the cursor row `row` of a sheet; `marked` are the rows marked in the
    // grid (none: the cursor row alone). Each reads the sheet again and puts the cursor on the
    // row the edit made.
    bool insertRow(Level level, int row);
    bool copyPreviousRow(Level level, int row);
    bool deleteRows(Level level, int row, const std::vector<int> &marked);
    int copyRows(Level level, int row, const std::vector<int> &marked);
    int cutRows(Level level, int row, const std::vector<int> &marked);
    int pasteRows(Level level, int row, PasteFrom from = PasteFrom::Clipboard);
    // Lines chosen elsewhere (見積参照) pasted at the cursor row and calculated.
    int pasteLines(Level level, int row, const std::vector<Line> &lines);
    bool insertSubtotal(Level level, int row);
    // The composites taken in the composite picker placed at the summary or breakdown row:
    // one fills the row; several fill it and follow it in the picker's order.
    bool insertComposites(Level level, int row, const masters::CompositePick &pick);
    // 部材入替 with what the material picker took.
    bool swapMaterial(Level level, int row, const masters::MaterialPick &pick);
    // The material picker's pick placed at the cursor row: the first row fills it, the others
    // follow it.
    bool placePicks(Level level, int row, const masters::MaterialPick &pick);
    // 過去単価参照 with what the past-price dialog took.
    bool placePastPrice(Level level, int row, const masters::PastPricePick &pick);
    // 部材ALL: the shown sheet's lines as the transfer files them; none after a database error.
    std::optional<std::vector<masters::TransferRow>> transferRows(Level level);
    bool deleteZeroQuantityRows(Level level);
    // onlySheet: the shown sheet of that level; none: every sheet of the estimate.
    bool mergeMaterials(MergeRemarks remarks, std::optional<Level> onlySheet);
    bool mergeDuplicateKeys(Level level);
    bool rebuild(const std::function<void(int, int)> &progress);
    bool clearConfirmDates();
    bool clearChangeDates();

    // An operation on the working set in a transaction of its own (base::write: committed when
    // done, rolled back when refused); a done one tells edited(). While the window holds the
    // working set, the same transaction marks its work unregistered.
    template<typename Operation>
    auto write(Operation &&operation)
    {
        const QScopedValueRollback<int> writing(m_writing, m_writing + 1);
        auto result = base::write(m_work, m_messages, [&](db::Transaction &tx) {
            m_watch.markEdited(tx);
            return operation(tx);
        });
        if (result) {
            m_watch.setUnregistered(true);
            emit edited();
        }
        return result;
    }
    // A read of the working set (base::read).
    template<typename Operation>
    auto read(Operation &&operation)
    {
        return base::read(m_work, m_messages, std::forward<Operation>(operation));
    }

    // The shared database holds the lookups (units, accounts) and the suppliers; without it the
    // lookups are not offered and the sheets show codes without names.
    void setLookups(masters::Lookups *lookups);
    masters::Lookups *lookups() const { return m_lookups; }
    // The names the sheets show for a supplier code (仕入業者名) and an account code (科目);
    // empty when the master has none. They follow the master: a code the names do not know
    // yet, as after a supplier was picked or a line pasted, reads them again.
    QString supplierName(qint64 code) const { return m_supplierNames.value(code); }
    QString accountName(qint64 code) const { return m_accountNames.value(code); }
    // Every account name read so far; the account list as a whole once a line has an account.
    QStringList accountNames() const { return m_accountNames.values(); }

    // Whether the window holds the working set, its work unregistered, and whether another
    // program replaced it meanwhile.
    WorkingSetWatch &watch() { return m_watch; }
    // When another program replaced the working set since the window read it: the sheets start
    // again from the cover page, workingSetReplaced() has the window read the rest again, and
    // the user is told. Returns whether it was replaced; never in the middle of an edit (a long
    // one lets the window repaint meanwhile).
    bool reloadIfReplaced();

    db::Connection &workConnection() { return m_work; }
    base::Messages &messages() { return m_messages; }
    const tools::Clock &clock() const { return m_clock; }

signals:
    // An operation of write() changed the working lines.
    void edited();
    void pageChanged(vela::sheet::Page page);
    void sheetReloaded(vela::sheet::Level level);
    // Another program replaced the working set; the sheets show it already.
    void workingSetReplaced();

private:
    // Whether a row operation is refused up front on a sheet under a subtotal or composite
    // parent, or left to the operation, which checks the parent itself.
    enum class RowGuard { RefuseReadOnlySheet, LeaveToOperation };
    // Runs operation on the row's key in one transaction, then reads the sheet again.
    bool onRow(Level level,
               int row,
               RowGuard guard,
               const std::function<bool(db::Transaction &, const LineKey &)> &operation);
    // A paste in front of the cursor row `row` (after the last row without one); reads the
    // sheet again and returns the rows pasted.
    int paste(Level level,
              int row,
              const std::function<std::optional<int>(db::Transaction &,
                                                     const std::optional<LineKey> &)> &operation);
    // Runs an edit that may make a row, reads the sheet again and puts the cursor on that row.
    bool editSheet(Level level,
                   const std::function<std::optional<LineKey>(db::Transaction &)> &operation);
    // The same at the key of the cursor row `row`; false when there is no such row.
    bool editSheetAt(Level level,
                     int row,
                     const std::function<std::optional<LineKey>(db::Transaction &, const LineKey &)>
                             &operation);

    db::Connection &m_work;
    // Reads the names again when the sheet shows a code they do not know.
    void refreshNames(const SheetData &data);

    masters::Lookups *m_lookups = nullptr;
    QHash<qint64, QString> m_supplierNames;
    QHash<qint64, QString> m_accountNames;
    // Codes the masters did not know when the names were last read, so that a missing code
    // does not read them on every reload.
    QSet<qint64> m_unknownSuppliers;
    QSet<qint64> m_unknownAccounts;
    base::Messages &m_messages;
    const tools::Clock &m_clock;
    SheetNavigation m_navigation;
    WorkingSetWatch m_watch;
    // Edits under way (write() is running).
    int m_writing = 0;
};

} // namespace vela::sheet
