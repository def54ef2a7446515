/*
 * Each sheet operation here follows one path: find the line at a grid row, keep its LineKey, run a
 * sheet:: operation inside this class's write wrapper, then have m_navigation reload the sheet so
 * the grid shows what the work database now holds. Single-row edits share onRow, and operations
 * that leave a new current line share editSheet, which moves the cursor to the key the operation
 * returns. m_watch watches the same work connection for writes by other programs, and
 * reloadIfReplaced turns such a write into a restart of the sheets. Supplier and account names are
 * cached from the lookups and re-read only when a sheet shows a code the cache cannot answer.
 */
#include "workingsheets.h"

#include "lineediting.h"
#include "materialpicks.h"
#include "rebuild.h"
#include "rollup.h"
#include "rowediting.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "masters/lookups.h"

namespace vela::sheet {

// The navigation and the watch are built on the same work connection and message sink as this
// object, so their failures are told the same way.
WorkingSheets::WorkingSheets(db::Connection &work,
                             base::Messages &messages,
                             const tools::Clock &clock,
                             QObject *parent)
    : QObject(parent)
    , m_work(work)
    , m_messages(messages)
    , m_clock(clock)
    , m_navigation(work, messages)
    , m_watch(work, messages)
{
    connect(&m_navigation, &SheetNavigation::pageChanged, this, &WorkingSheets::pageChanged);
    // The names the sheet shows are read before the views hear of it.
    connect(&m_navigation, &SheetNavigation::sheetReloaded, this, [this](Level level) {
        refreshNames(sheet(level));
        emit sheetReloaded(level);
    });
}

// Names and unknown codes were resolved against the previous lookups, so all four caches are
// emptied; the next refreshNames reads the names afresh for the codes its sheet shows.
void WorkingSheets::setLookups(masters::Lookups *lookups)
{
    m_lookups = lookups;
    m_supplierNames.clear();
    m_accountNames.clear();
    m_unknownSuppliers.clear();
    m_unknownAccounts.clear();
}

void WorkingSheets::refreshNames(const SheetData &data)
{
    if (!m_lookups)
        return;
    // Only codes that are neither named nor already known to be missing are collected, so a sheet
    // whose codes are all settled causes no lookup read at all.
    QSet<qint64> suppliers;
    QSet<qint64> accounts;
    for (const Line &line : data.lines) {
        if (line.sCd && !m_supplierNames.contains(*line.sCd)
            && !m_unknownSuppliers.contains(*line.sCd))
            suppliers.insert(*line.sCd);
        // An account code of 0 or less is never looked up and never marked unknown.
        if (line.kamoku && *line.kamoku > 0 && !m_accountNames.contains(*line.kamoku)
            && !m_unknownAccounts.contains(*line.kamoku))
            accounts.insert(*line.kamoku);
    }
    // The name table is replaced by the fresh read, not merged into it; wanted codes the read
    // lacks are remembered as unknown so they are not asked for again. Example: wanted {5, 7},
    // read holds 5 and 9: names becomes {5, 9} and 7 joins unknown.
    const auto reread = [](QHash<qint64, QString> &names,
                           QSet<qint64> &unknown,
                           const QSet<qint64> &wanted,
                           const QHash<qint64, QString> &read) {
        names = read;
        for (const qint64 code : wanted) {
            if (!names.contains(code))
                unknown.insert(code);
        }
    };
    // Each lookup list is read only when its set holds at least one new code.
    if (!suppliers.isEmpty())
        reread(m_supplierNames, m_unknownSuppliers, suppliers, m_lookups->supplierNames());
    if (!accounts.isEmpty())
        reread(m_accountNames, m_unknownAccounts, accounts, m_lookups->accountNames());
}

// While m_writing is above zero no check is made. replacedSinceRead reports a given change only
// once, so after this returns true a later call stays false until another program writes again.
bool WorkingSheets::reloadIfReplaced()
{
    if (m_writing > 0 || !m_watch.replacedSinceRead())
        return false;
    // Nothing of what the sheets showed is written back: the positions they held are gone.
    m_navigation.restart();
    m_navigation.showCover();
    emit workingSetReplaced();
    m_messages.notice(replacedUnderWindowMessage());
    return true;
}

// Returns false without writing when the row has no line, or when the guard is RefuseReadOnlySheet
// and the sheet is read-only; with LeaveToOperation the operation itself decides what it refuses.
bool WorkingSheets::onRow(Level level,
                          int row,
                          RowGuard guard,
                          const std::function<bool(db::Transaction &, const LineKey &)> &operation)
{
    const Line *l = line(level, row);
    if (!l || (guard == RowGuard::RefuseReadOnlySheet && sheetReadOnly(level)))
        return false;
    // The key, not the row number, names the line inside the transaction.
    const LineKey key = l->key;
    const bool done = write([&](db::Transaction &tx) { return operation(tx, key); });
    // The sheet is reloaded whether the write succeeded or not, so the grid never keeps showing a
    // state the database did not take.
    m_navigation.reload(level);
    return done;
}

bool WorkingSheets::editCell(Level level, int row, const QString &field, const QString &text)
{
    // The edit itself tells a subtotal parent (with a message) from a composite one.
    return onRow(
            level, row, RowGuard::LeaveToOperation, [&](db::Transaction &tx, const LineKey &key) {
                return sheet::editCell(tx, position(level), key, field, text, m_messages);
            });
}

// Returns -1 on a read-only sheet or a failed write; otherwise the row that setCurrentKey reports
// for the new key.
int WorkingSheets::appendRow(Level level)
{
    if (sheetReadOnly(level))
        return -1;
    const std::optional<LineKey> key = write([&](db::Transaction &tx) {
        return std::optional(sheet::appendRow(tx, position(level)));
    });
    if (!key)
        return -1;
    // The reload has to come first so the appended key is present in the sheet when it becomes
    // current.
    m_navigation.reload(level);
    return m_navigation.setCurrentKey(level, *key);
}

bool WorkingSheets::toggleConfirmDate(Level level, int row)
{
    return onRow(level,
                 row,
                 RowGuard::RefuseReadOnlySheet,
                 [&](db::Transaction &tx, const LineKey &key) {
                     sheet::toggleConfirmDate(tx, key, m_clock.today());
                     return true;
                 });
}

bool WorkingSheets::setChangeDate(Level level, int row, std::optional<QDate> date)
{
    return onRow(level,
                 row,
                 RowGuard::RefuseReadOnlySheet,
                 [&](db::Transaction &tx, const LineKey &key) {
                     sheet::setChangeDate(tx, key, date);
                     return true;
                 });
}

bool WorkingSheets::clearCell(Level level, int row, const QString &field)
{
    // Clearing the supplier column goes through setSupplier with no code, so it takes the supplier
    // path and its messages rather than the plain clear.
    if (field == QLatin1String("S_CD"))
        return setSupplier(level, row, std::nullopt);
    return onRow(level,
                 row,
                 RowGuard::RefuseReadOnlySheet,
                 [&](db::Transaction &tx, const LineKey &key) {
                     sheet::clearCell(tx, key, field);
                     return true;
                 });
}

bool WorkingSheets::setSupplier(Level level, int row, std::optional<qint64> code)
{
    return onRow(level,
                 row,
                 RowGuard::RefuseReadOnlySheet,
                 [&](db::Transaction &tx, const LineKey &key) {
                     return sheet::setSupplier(tx, key, code, m_messages);
                 });
}

bool WorkingSheets::setUnit(Level level, int row, const QString &unit)
{
    return onRow(level,
                 row,
                 RowGuard::RefuseReadOnlySheet,
                 [&](db::Transaction &tx, const LineKey &key) {
                     sheet::setUnit(tx, position(level), key, unit);
                     return true;
                 });
}

bool WorkingSheets::setAccount(Level level, int row, std::optional<qint64> code)
{
    // The operation tells a subtotal parent (with a message) from a composite one.
    return onRow(
            level, row, RowGuard::LeaveToOperation, [&](db::Transaction &tx, const LineKey &key) {
                return sheet::setAccount(tx, position(level), key, code, m_messages);
            });
}

bool WorkingSheets::applyCalculator(
        Level level, int row, const QString &field, double value, const QString &formula)
{
    return onRow(
            level, row, RowGuard::LeaveToOperation, [&](db::Transaction &tx, const LineKey &key) {
                return sheet::applyCalculator(tx, position(level), key, field, value, formula);
            });
}

// The operation returns the key to make current, or nothing when it did not place anything; the
// sheet is reloaded in both cases, but the cursor moves only on success, and the result is whether
// a key came back.
bool WorkingSheets::editSheet(
        Level level, const std::function<std::optional<LineKey>(db::Transaction &)> &operation)
{
    const std::optional<LineKey> made = write(operation);
    m_navigation.reload(level);
    if (made)
        m_navigation.setCurrentKey(level, *made);
    return made.has_value();
}

bool WorkingSheets::editSheetAt(
        Level level,
        int row,
        const std::function<std::optional<LineKey>(db::Transaction &, const LineKey &)> &operation)
{
    const Line *at = line(level, row);
    if (!at)
        return false;
    const LineKey key = at->key;
    // The row is turned into its key before the write, in the same way as onRow.
    return editSheet(level, [&](db::Transaction &tx) { return operation(tx, key); });
}

bool WorkingSheets::insertRow(Level level, int row)
{
    return editSheetAt(level, row, [&](db::Transaction &tx, const LineKey &key) {
        return sheet::insertRow(tx, position(level), key, m_messages);
    });
}

bool WorkingSheets::copyPreviousRow(Level level, int row)
{
    return editSheetAt(level, row, [&](db::Transaction &tx, const LineKey &key) {
        return sheet::copyPreviousRow(tx, position(level), key, m_messages);
    });
}

// With no marked rows the key list stays empty and the operation works from the row's key alone;
// with marks, keysOf turns the marked rows into their keys.
bool WorkingSheets::deleteRows(Level level, int row, const std::vector<int> &marked)
{
    const Line *at = line(level, row);
    if (!at)
        return false;
    const LineKey key = at->key;
    const std::vector<LineKey> keys
            = marked.empty() ? std::vector<LineKey>() : m_navigation.keysOf(level, row, marked);
    const bool done = write([&](db::Transaction &tx) {
        return sheet::deleteRows(tx, position(level), key, keys, m_messages);
    });
    m_navigation.reload(level);
    return done;
}

int WorkingSheets::copyRows(Level level, int row, const std::vector<int> &marked)
{
    // No reload follows, and a failed write gives 0 rows.
    const std::vector<LineKey> keys = m_navigation.keysOf(level, row, marked);
    // The clipboard changes, the working lines do not.
    return base::write(m_work,
                       m_messages,
                       [&](db::Transaction &tx) {
                           return std::optional(sheet::copyRows(tx, position(level), keys));
                       })
            .value_or(0);
}

int WorkingSheets::cutRows(Level level, int row, const std::vector<int> &marked)
{
    const std::vector<LineKey> keys = m_navigation.keysOf(level, row, marked);
    const std::optional<int> taken = write([&](db::Transaction &tx) {
        return sheet::cutRows(tx, position(level), keys, m_messages);
    });
    m_navigation.reload(level);
    return taken.value_or(0);
}

// A row past the last line has no key, so the operation receives an empty position; a failed write
// gives 0 pasted rows.
int WorkingSheets::paste(
        Level level,
        int row,
        const std::function<std::optional<int>(db::Transaction &, const std::optional<LineKey> &)>
                &operation)
{
    std::optional<LineKey> at;
    if (const Line *l = line(level, row))
        at = l->key;
    const std::optional<int> pasted = write([&](db::Transaction &tx) { return operation(tx, at); });
    m_navigation.reload(level);
    return pasted.value_or(0);
}

int WorkingSheets::pasteRows(Level level, int row, PasteFrom from)
{
    return paste(level, row, [&](db::Transaction &tx, const std::optional<LineKey> &at) {
        return sheet::pasteRows(tx, position(level), at, m_messages, from);
    });
}

int WorkingSheets::pasteLines(Level level, int row, const std::vector<Line> &lines)
{
    return paste(level, row, [&](db::Transaction &tx, const std::optional<LineKey> &at) {
        return sheet::pasteLines(tx, position(level), at, lines, m_messages);
    });
}

bool WorkingSheets::insertSubtotal(Level level, int row)
{
    return editSheetAt(level, row, [&](db::Transaction &tx, const LineKey &key) {
        return sheet::insertSubtotal(tx, position(level), key, m_messages);
    });
}

bool WorkingSheets::insertComposites(Level level, int row, const masters::CompositePick &pick)
{
    // Nothing is tried without a line at the row, without lookups, or without any picked head.
    const Line *at = line(level, row);
    if (!at || !m_lookups || pick.heads.empty())
        return false;
    const LineKey key = at->key;
    const std::optional<std::vector<masters::Composite>> composites
            = base::read(m_lookups->connection(), m_messages, [&](db::Transaction &masters) {
                  std::vector<masters::Composite> found;
                  for (const masters::CompositeHead &head : pick.heads)
                      if (auto c = masters::selectComposite(masters, head.bui, head.bangou))
                          found.push_back(std::move(*c));
                  return found;
              });
    // False when the read failed or none of the heads was found.
    if (!composites || composites->empty())
        return false;
    return editSheet(level, [&](db::Transaction &tx) -> std::optional<LineKey> {
        const SheetPosition where = position(level);
        // A pick of several heads places them all with placeComposites; otherwise the first
        // composite found is inserted.
        const bool placed
                = pick.several()
                          ? sheet::placeComposites(tx, where, key, *composites, m_messages)
                          : sheet::insertComposite(tx, where, key, composites->front(), m_messages);
        // Returning the row's own key keeps the cursor on the row the composites were placed at.
        return placed ? std::optional(key) : std::nullopt;
    });
}

bool WorkingSheets::swapMaterial(Level level, int row, const masters::MaterialPick &pick)
{
    return onRow(
            level, row, RowGuard::LeaveToOperation, [&](db::Transaction &tx, const LineKey &key) {
                return swapPickedMaterial(tx, position(level), key, pick, m_messages);
            });
}

bool WorkingSheets::placePicks(Level level, int row, const masters::MaterialPick &pick)
{
    return onRow(
            level, row, RowGuard::LeaveToOperation, [&](db::Transaction &tx, const LineKey &key) {
                return sheet::placePicks(tx, position(level), key, pick, m_messages);
            });
}

bool WorkingSheets::placePastPrice(Level level, int row, const masters::PastPricePick &pick)
{
    return onRow(
            level, row, RowGuard::LeaveToOperation, [&](db::Transaction &tx, const LineKey &key) {
                return sheet::placePastPrice(tx, position(level), key, pick, m_messages);
            });
}

// A read only; the sheet is not reloaded.
std::optional<std::vector<masters::TransferRow>> WorkingSheets::transferRows(Level level)
{
    return read([&](db::Transaction &tx) { return transferRowsOfSheet(tx, position(level)); });
}

bool WorkingSheets::deleteZeroQuantityRows(Level level)
{
    const bool done = write([&](db::Transaction &tx) {
        return sheet::deleteZeroQuantityRows(tx, level, m_messages);
    });
    m_navigation.reload(level);
    return done;
}

// With no onlySheet the merge spans every sheet, which is why the shown sheet is reloaded instead
// of one given level.
bool WorkingSheets::mergeMaterials(MergeRemarks remarks, std::optional<Level> onlySheet)
{
    const bool done = write([&](db::Transaction &tx) {
        return sheet::mergeMaterials(tx,
                                     remarks,
                                     onlySheet ? std::optional(position(*onlySheet)) : std::nullopt,
                                     m_messages);
    });
    m_navigation.reloadShownSheet();
    return done;
}

bool WorkingSheets::mergeDuplicateKeys(Level level)
{
    const bool done = write([&](db::Transaction &tx) {
        sheet::mergeDuplicateKeys(tx, level);
        return true;
    });
    m_navigation.reload(level);
    return done;
}

// The progress callback is handed to rebuild unchanged.
bool WorkingSheets::rebuild(const std::function<void(int, int)> &progress)
{
    const bool done = write([&](db::Transaction &tx) {
        sheet::rebuild(tx, progress);
        return true;
    });
    // Every number changed: the lower sheets start again from the first work type.
    m_navigation.restart();
    return done;
}

// The dates are cleared across the sheets, so the shown sheet is reloaded whether or not the write
// succeeded.
bool WorkingSheets::clearConfirmDates()
{
    const bool done
            = write([&](db::Transaction &tx) { return sheet::clearConfirmDates(tx, m_messages); });
    m_navigation.reloadShownSheet();
    return done;
}

bool WorkingSheets::clearChangeDates()
{
    const bool done
            = write([&](db::Transaction &tx) { return sheet::clearChangeDates(tx, m_messages); });
    m_navigation.reloadShownSheet();
    return done;
}

} // namespace vela::sheet
