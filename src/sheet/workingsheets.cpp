#include "workingsheets.h"

#include "lineediting.h"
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
{}

bool WorkingSheets::perform(const std::function<bool(db::Transaction &)> &operation)
{
    return base::runTransaction(m_work, m_messages, operation);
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

void WorkingSheets::setCurrentRow(Level level, int row)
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

const Line *WorkingSheets::line(Level level, int row) const
{
    const SheetData &data = sheet(level);
    if (row < 0 || row >= int(data.lines.size()))
        return nullptr;
    return &data.lines[size_t(row)];
}

const Line *WorkingSheets::current(Level level) const
{
    return line(level, currentRow(level));
}

SheetPosition WorkingSheets::position(Level level) const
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

QString WorkingSheets::workTypeCaption() const
{
    const QString name = m_summaryParent ? m_summaryParent->name01.value_or(QString()) : QString();
    return name.isEmpty() ? QStringLiteral("集計未記入") : name;
}

QString WorkingSheets::breakdownCaption() const
{
    const QString name
            = m_breakdownParent ? m_breakdownParent->name01.value_or(QString()) : QString();
    return name.isEmpty() ? QStringLiteral("内訳未記入") : name;
}

bool WorkingSheets::sheetReadOnly(Level level) const
{
    const std::optional<Line> &parent = level == Level::Breakdown ? m_summaryParent
                                        : level == Level::Detail  ? m_breakdownParent
                                                                  : std::optional<Line>();
    return parent && (parent->isSubtotal() || parent->isComposite());
}

void WorkingSheets::reload(Level level)
{
    const int row = currentRow(level);
    // The sheet and the parent rows its strip shows are read in one transaction.
    perform([&](db::Transaction &tx) {
        m_sheets[index(level)] = loadSheet(tx, position(level));
        readParents(tx);
        return true;
    });
    const int count = int(sheet(level).lines.size());
    m_current[index(level)] = count == 0 ? -1 : std::clamp(row, 0, count - 1);
    refreshNames(sheet(level));
    emit sheetReloaded(level);
}

void WorkingSheets::reloadShownSheet()
{
    if (m_page != Page::Cover)
        reload(Level(int(m_page)));
}

void WorkingSheets::readParents(db::Transaction &tx)
{
    m_summaryParent = m_l > 0 ? selectSummaryRow(tx, m_l) : std::nullopt;
    m_breakdownParent = m_l > 0 && m_m > 0 ? selectBreakdownRow(tx, m_l, m_m) : std::nullopt;
}

void WorkingSheets::reloadParents()
{
    perform([&](db::Transaction &tx) {
        readParents(tx);
        return true;
    });
}

bool WorkingSheets::open(Level level, Page page)
{
    const bool opened = perform(
            [&](db::Transaction &tx) { return ensureFirstRow(tx, position(level), m_messages); });
    if (!opened)
        return false;
    m_current[index(level)] = 0;
    reload(level);
    m_page = page;
    emit pageChanged(page);
    return true;
}

bool WorkingSheets::showCover()
{
    if (!recalculate())
        return false;
    m_page = Page::Cover;
    emit pageChanged(m_page);
    return true;
}

bool WorkingSheets::recalculate()
{
    return perform([](db::Transaction &tx) {
        recalculateAll(tx);
        return true;
    });
}

bool WorkingSheets::showSummary()
{
    if (m_page == Page::Detail)
        perform([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    if (m_page == Page::Breakdown || m_page == Page::Detail)
        perform([&](db::Transaction &tx) { return confirmBreakdown(tx, m_l, m_messages); });
    const int keep = currentRow(Level::Summary);
    if (!open(Level::Summary, Page::Summary))
        return false;
    // Coming back up leaves the cursor on the work type that was open.
    const auto &lines = sheet(Level::Summary).lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].key.l == m_l) {
            m_current[0] = int(i);
            return true;
        }
    }
    setCurrentRow(Level::Summary, std::max(keep, 0));
    return true;
}

bool WorkingSheets::goDown()
{
    if (m_page != Page::Summary && m_page != Page::Breakdown)
        return false;
    const Level from = m_page == Page::Summary ? Level::Summary : Level::Breakdown;
    const Line *row = current(from);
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

bool WorkingSheets::leaveSheets()
{
    while (m_page != Page::Cover && goUp()) {
    }
    return m_page == Page::Cover;
}

bool WorkingSheets::goUp()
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
    perform([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    reload(Level::Breakdown);
    m_page = Page::Breakdown;
    emit pageChanged(m_page);
    return true;
}

bool WorkingSheets::jumpToWorkType(qint64 l)
{
    if (m_page == Page::Breakdown) {
        perform([&](db::Transaction &tx) { return confirmBreakdown(tx, m_l, m_messages); });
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
    perform([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    qint64 firstM = 0;
    perform([&](db::Transaction &tx) {
        const auto entries = breakdownJumpList(tx, l);
        firstM = entries.empty() ? 0 : entries.front().code;
        return true;
    });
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

std::optional<std::vector<JumpEntry>> WorkingSheets::workTypeJumps()
{
    std::vector<JumpEntry> entries;
    if (!perform([&](db::Transaction &tx) {
            entries = workTypeJumpList(tx);
            return true;
        }))
        return std::nullopt;
    return entries;
}

std::optional<std::vector<JumpEntry>> WorkingSheets::breakdownJumps()
{
    std::vector<JumpEntry> entries;
    if (!perform([&](db::Transaction &tx) {
            entries = breakdownJumpList(tx, m_l);
            return true;
        }))
        return std::nullopt;
    return entries;
}

bool WorkingSheets::jumpToBreakdown(qint64 m)
{
    if (m_page != Page::Detail)
        return false;
    if (m != m_m)
        perform([&](db::Transaction &tx) { return confirmDetail(tx, m_l, m_m, m_messages); });
    m_m = m;
    reloadParents();
    perform([&](db::Transaction &tx) {
        renumberDetailSheet(tx, m_l, m_m);
        return true;
    });
    reload(Level::Breakdown);
    return open(Level::Detail, Page::Detail);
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
    reload(level);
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
    reload(level);
    const auto &lines = sheet(level).lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].key == key) {
            m_current[index(level)] = int(i);
            return int(i);
        }
    }
    return -1;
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
    reloadShownSheet();
    return done;
}

std::vector<LineKey>
WorkingSheets::keysOf(Level level, int row, const std::vector<int> &marked) const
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

bool WorkingSheets::editSheet(
        Level level, const std::function<std::optional<LineKey>(db::Transaction &)> &operation)
{
    std::optional<LineKey> made;
    const bool done = perform([&](db::Transaction &tx) {
        made = operation(tx);
        return made.has_value();
    });
    reload(level);
    if (made) {
        const auto &lines = sheet(level).lines;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].key == *made)
                m_current[index(level)] = int(i);
    }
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
            = marked.empty() ? std::vector<LineKey>() : keysOf(level, row, marked);
    const bool done = perform([&](db::Transaction &tx) {
        return sheet::deleteRows(tx, position(level), key, keys, m_messages);
    });
    reload(level);
    return done;
}

int WorkingSheets::copyRows(Level level, int row, const std::vector<int> &marked)
{
    int taken = 0;
    const std::vector<LineKey> keys = keysOf(level, row, marked);
    perform([&](db::Transaction &tx) {
        taken = sheet::copyRows(tx, position(level), keys);
        return true;
    });
    return taken;
}

int WorkingSheets::cutRows(Level level, int row, const std::vector<int> &marked)
{
    int taken = 0;
    const std::vector<LineKey> keys = keysOf(level, row, marked);
    perform([&](db::Transaction &tx) {
        taken = sheet::cutRows(tx, position(level), keys, m_messages);
        return true;
    });
    reload(level);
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
    reload(level);
    return pasted;
}

bool WorkingSheets::insertSubtotal(Level level, int row)
{
    return editSheetAt(level, row, [&](db::Transaction &tx, const LineKey &key) {
        return sheet::insertSubtotal(tx, position(level), key, m_messages);
    });
}

bool WorkingSheets::insertComposite(Level level, int row, qint64 bui, qint64 bangou)
{
    const Line *at = line(level, row);
    if (!at || !m_lookups)
        return false;
    const LineKey key = at->key;
    std::optional<Composite> composite;
    if (!base::perform(m_lookups->connection(), m_messages, [&](db::Transaction &masters) {
            composite = selectComposite(masters, bui, bangou);
        }))
        return false;
    if (!composite)
        return false;
    return editSheet(level, [&](db::Transaction &tx) -> std::optional<LineKey> {
        if (!sheet::insertComposite(tx, position(level), key, *composite, m_messages))
            return std::nullopt;
        return key;
    });
}

bool WorkingSheets::swapMaterial(Level level, int row, SwapMode mode)
{
    return onRow(
            level, row, RowGuard::LeaveToOperation, [&](db::Transaction &tx, const LineKey &key) {
                return sheet::swapMaterial(tx, position(level), key, mode, m_messages);
            });
}

bool WorkingSheets::deleteZeroQuantityRows(Level level)
{
    const bool done = perform([&](db::Transaction &tx) {
        return sheet::deleteZeroQuantityRows(tx, level, m_messages);
    });
    reload(level);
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
    reloadShownSheet();
    return done;
}

bool WorkingSheets::mergeDuplicateKeys(Level level)
{
    const bool done = perform([&](db::Transaction &tx) {
        sheet::mergeDuplicateKeys(tx, level);
        return true;
    });
    reload(level);
    return done;
}

bool WorkingSheets::rebuild(const std::function<void(int, int)> &progress)
{
    const bool done = perform([&](db::Transaction &tx) {
        sheet::rebuild(tx, progress);
        return true;
    });
    // Every number changed: the lower sheets start again from the first work type.
    m_l = 0;
    m_m = 0;
    m_current = {-1, -1, -1};
    reloadParents();
    return done;
}

bool WorkingSheets::clearConfirmDates()
{
    const bool done = perform(
            [&](db::Transaction &tx) { return sheet::clearConfirmDates(tx, m_messages); });
    reloadShownSheet();
    return done;
}

bool WorkingSheets::clearChangeDates()
{
    const bool done
            = perform([&](db::Transaction &tx) { return sheet::clearChangeDates(tx, m_messages); });
    reloadShownSheet();
    return done;
}

} // namespace vela::sheet
