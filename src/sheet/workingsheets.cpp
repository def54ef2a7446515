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

WorkingSheets::WorkingSheets(db::Connection &work,
                             base::Messages &messages,
                             const tools::Clock &clock,
                             QObject *parent)
    : QObject(parent)
    , m_work(work)
    , m_messages(messages)
    , m_clock(clock)
    , m_navigation(work, messages)
{
    connect(&m_navigation, &SheetNavigation::pageChanged, this, &WorkingSheets::pageChanged);
    // The names the sheet shows are read before the views hear of it.
    connect(&m_navigation, &SheetNavigation::sheetReloaded, this, [this](Level level) {
        refreshNames(sheet(level));
        emit sheetReloaded(level);
    });
}

bool WorkingSheets::read(const std::function<bool(db::Transaction &)> &operation)
{
    return base::runTransaction(m_work, m_messages, operation);
}

bool WorkingSheets::perform(const std::function<bool(db::Transaction &)> &operation)
{
    const bool done = read(operation);
    if (done)
        emit edited();
    return done;
}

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
    QSet<qint64> suppliers;
    QSet<qint64> accounts;
    for (const Line &line : data.lines) {
        if (line.sCd && !m_supplierNames.contains(*line.sCd)
            && !m_unknownSuppliers.contains(*line.sCd))
            suppliers.insert(*line.sCd);
        if (line.kamoku && *line.kamoku > 0 && !m_accountNames.contains(*line.kamoku)
            && !m_unknownAccounts.contains(*line.kamoku))
            accounts.insert(*line.kamoku);
    }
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
    if (!suppliers.isEmpty())
        reread(m_supplierNames, m_unknownSuppliers, suppliers, m_lookups->supplierNames());
    if (!accounts.isEmpty())
        reread(m_accountNames, m_unknownAccounts, accounts, m_lookups->accountNames());
}

bool WorkingSheets::onRow(Level level,
                          int row,
                          RowGuard guard,
                          const std::function<bool(db::Transaction &, const LineKey &)> &operation)
{
    const Line *l = line(level, row);
    if (!l || (guard == RowGuard::RefuseReadOnlySheet && sheetReadOnly(level)))
        return false;
    const LineKey key = l->key;
    const bool done = perform([&](db::Transaction &tx) { return operation(tx, key); });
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

int WorkingSheets::appendRow(Level level)
{
    if (sheetReadOnly(level))
        return -1;
    LineKey key;
    if (!perform([&](db::Transaction &tx) {
            key = sheet::appendRow(tx, position(level));
            return true;
        }))
        return -1;
    m_navigation.reload(level);
    return m_navigation.setCurrentKey(level, key);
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

bool WorkingSheets::recalculateAllWorkTypes(const std::function<void(const QString &)> &progress)
{
    m_messages.notice(QStringLiteral("全工種を再計算します。"));
    const bool done = perform([&](db::Transaction &tx) {
        for (const Line &workType : selectSheet(tx, SheetPosition::summary())) {
            if (workType.isSubtotal())
                continue;
            progress(workType.name01.value_or(QString()) + QStringLiteral("を再計算します。"));
            recalculateWorkType(tx, workType.key.l, m_messages);
        }
        confirmSummary(tx);
        return true;
    });
    m_navigation.reloadShownSheet();
    return done;
}

bool WorkingSheets::editSheet(
        Level level, const std::function<std::optional<LineKey>(db::Transaction &)> &operation)
{
    std::optional<LineKey> made;
    const bool done = perform([&](db::Transaction &tx) {
        made = operation(tx);
        return made.has_value();
    });
    m_navigation.reload(level);
    if (made)
        m_navigation.setCurrentKey(level, *made);
    return done;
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

bool WorkingSheets::deleteRows(Level level, int row, const std::vector<int> &marked)
{
    const Line *at = line(level, row);
    if (!at)
        return false;
    const LineKey key = at->key;
    const std::vector<LineKey> keys
            = marked.empty() ? std::vector<LineKey>() : m_navigation.keysOf(level, row, marked);
    const bool done = perform([&](db::Transaction &tx) {
        return sheet::deleteRows(tx, position(level), key, keys, m_messages);
    });
    m_navigation.reload(level);
    return done;
}

int WorkingSheets::copyRows(Level level, int row, const std::vector<int> &marked)
{
    int taken = 0;
    const std::vector<LineKey> keys = m_navigation.keysOf(level, row, marked);
    read([&](db::Transaction &tx) {
        taken = sheet::copyRows(tx, position(level), keys);
        return true;
    });
    return taken;
}

int WorkingSheets::cutRows(Level level, int row, const std::vector<int> &marked)
{
    int taken = 0;
    const std::vector<LineKey> keys = m_navigation.keysOf(level, row, marked);
    perform([&](db::Transaction &tx) {
        taken = sheet::cutRows(tx, position(level), keys, m_messages);
        return true;
    });
    m_navigation.reload(level);
    return taken;
}

int WorkingSheets::pasteRows(Level level, int row, PasteFrom from)
{
    std::optional<LineKey> at;
    if (const Line *l = line(level, row))
        at = l->key;
    int pasted = 0;
    perform([&](db::Transaction &tx) {
        pasted = sheet::pasteRows(tx, position(level), at, m_messages, from);
        return true;
    });
    m_navigation.reload(level);
    return pasted;
}

bool WorkingSheets::insertSubtotal(Level level, int row)
{
    return editSheetAt(level, row, [&](db::Transaction &tx, const LineKey &key) {
        return sheet::insertSubtotal(tx, position(level), key, m_messages);
    });
}

bool WorkingSheets::insertComposites(Level level, int row, const masters::CompositePick &pick)
{
    const Line *at = line(level, row);
    if (!at || !m_lookups || pick.heads.empty())
        return false;
    const LineKey key = at->key;
    std::vector<masters::Composite> composites;
    if (!base::perform(m_lookups->connection(), m_messages, [&](db::Transaction &masters) {
            for (const masters::CompositeHead &head : pick.heads)
                if (auto c = masters::selectComposite(masters, head.bui, head.bangou))
                    composites.push_back(std::move(*c));
        }))
        return false;
    if (composites.empty())
        return false;
    return editSheet(level, [&](db::Transaction &tx) -> std::optional<LineKey> {
        if (!pick.several())
            return sheet::insertComposite(tx, position(level), key, composites.front(), m_messages)
                           ? std::optional(key)
                           : std::nullopt;
        masters::handBackComposites(tx, pick.heads);
        if (!sheet::placeComposites(tx, position(level), key, composites, m_messages))
            return std::nullopt;
        return key;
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

std::optional<std::vector<masters::TransferRow>> WorkingSheets::transferRows(Level level)
{
    std::vector<masters::TransferRow> rows;
    if (!perform([&](db::Transaction &tx) {
            rows = transferRowsOfSheet(tx, position(level));
            return true;
        }))
        return std::nullopt;
    return rows;
}

bool WorkingSheets::deleteZeroQuantityRows(Level level)
{
    const bool done = perform([&](db::Transaction &tx) {
        return sheet::deleteZeroQuantityRows(tx, level, m_messages);
    });
    m_navigation.reload(level);
    return done;
}

bool WorkingSheets::mergeMaterials(MergeRemarks remarks, std::optional<Level> onlySheet)
{
    const bool done = perform([&](db::Transaction &tx) {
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
    const bool done = perform([&](db::Transaction &tx) {
        sheet::mergeDuplicateKeys(tx, level);
        return true;
    });
    m_navigation.reload(level);
    return done;
}

bool WorkingSheets::rebuild(const std::function<void(int, int)> &progress)
{
    const bool done = perform([&](db::Transaction &tx) {
        sheet::rebuild(tx, progress);
        return true;
    });
    // Every number changed: the lower sheets start again from the first work type.
    m_navigation.restart();
    return done;
}

bool WorkingSheets::clearConfirmDates()
{
    const bool done = perform(
            [&](db::Transaction &tx) { return sheet::clearConfirmDates(tx, m_messages); });
    m_navigation.reloadShownSheet();
    return done;
}

bool WorkingSheets::clearChangeDates()
{
    const bool done
            = perform([&](db::Transaction &tx) { return sheet::clearChangeDates(tx, m_messages); });
    m_navigation.reloadShownSheet();
    return done;
}

} // namespace vela::sheet
