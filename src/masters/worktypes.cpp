/*
 * Reads the two-level work-type master: large work types from MAS_KOUSYU_01 and middle ones from
 * MAS_KOUSYU_02, leaving out rows with E_DATE04 set and ordering by CNT or by code. The chooser
 * lists fold the two codes into one KOUSYU number computed in SQL as BL_KUBUN*100+BM_KUBUN, which
 * kousyuPick() and displayCode() split back with largeOf() and middleOf(). Every query runs in a
 * transaction the caller supplies.
 */
#include "worktypes.h"

namespace vela::masters {

namespace {

// Shared by both tables: a result without a BM_KUBUN column gives bm 0, and null codes or names
// read as 0 or an empty string.
std::vector<WorkType> workTypesOf(db::Transaction &tx, const QString &sql, const db::Params &params)
{
    std::vector<WorkType> types;
    tx.forEachRow(sql, params, [&](const db::Row &row) {
        types.push_back({row.int64(QStringLiteral("BL_KUBUN")).value_or(0),
                         row.hasColumn(QStringLiteral("BM_KUBUN"))
                                 ? row.int64(QStringLiteral("BM_KUBUN")).value_or(0)
                                 : 0,
                         row.text(QStringLiteral("NAME01")).value_or(QString())});
    });
    return types;
}

} // namespace

std::vector<WorkType> selectLargeWorkTypes(db::Transaction &tx)
{
    return workTypesOf(tx,
                       QStringLiteral("select * from MAS_KOUSYU_01 "
                                      "where E_DATE04 is null "
                                      "order by CNT "),
                       {});
}

// Unlike MiddleOfLarge in selectKousyuList(), this keeps only rows with BM_KUBUN above 0.
std::vector<WorkType> selectMiddleWorkTypes(db::Transaction &tx, qint64 bl)
{
    return workTypesOf(tx,
                       QStringLiteral("select * from MAS_KOUSYU_02 "
                                      "where E_DATE04 is null "
                                      "and BL_KUBUN=:BL_KUBUN "
                                      "and BM_KUBUN>0 "
                                      "order by CNT "),
                       {{QStringLiteral("BL_KUBUN"), bl}});
}

QString largeWorkTypeName(db::Transaction &tx, qint64 bl)
{
    // first 1 takes a single row even if the code appears more than once; retired rows are not
    // filtered here, so a retired work type still gets its name.
    const auto row = tx.queryOptional(QStringLiteral("select first 1 BL_KUBUN, NAME01 "
                                                     "from MAS_KOUSYU_01 where BL_KUBUN=:BL"),
                                      {{QStringLiteral("BL"), bl}});
    return row ? row->text(QStringLiteral("NAME01")).value_or(QString()) : QString();
}

QString middleWorkTypeName(db::Transaction &tx, qint64 bl, qint64 bm)
{
    const auto row = tx.queryOptional(QStringLiteral("select first 1 BL_KUBUN,BM_KUBUN,NAME01 "
                                                     "from MAS_KOUSYU_02 "
                                                     "where BL_KUBUN=:BL and BM_KUBUN=:BM"),
                                      {{QStringLiteral("BL"), bl}, {QStringLiteral("BM"), bm}});
    return row ? row->text(QStringLiteral("NAME01")).value_or(QString()) : QString();
}

std::vector<KousyuEntry> selectKousyuList(db::Transaction &tx, KousyuList list, qint64 bl)
{
    QString sql;
    db::Params params;
    switch (list) {
    case KousyuList::Large:
        // A large work type has middle code 0: e.g. BL_KUBUN 3 gives KOUSYU 300.
        sql = QStringLiteral("select BL_KUBUN*100 as KOUSYU,NAME01 as NAME_01,'1' as ARI "
                             "from MAS_KOUSYU_01 where E_DATE04 is null order by CNT");
        break;
    case KousyuList::MiddleOfLarge:
        // e.g. BL_KUBUN 3 with BM_KUBUN 12 gives KOUSYU 312.
        sql = QStringLiteral("select BL_KUBUN*100+BM_KUBUN as KOUSYU,NAME01 as NAME_01,'1' as ARI "
                             "from MAS_KOUSYU_02 where BL_KUBUN=:BL_KUBUN and E_DATE04 is null "
                             "order by CNT");
        params = {{QStringLiteral("BL_KUBUN"), bl}};
        break;
    case KousyuList::MiddleOfLargeByCode:
        // The same rows as MiddleOfLarge, ordered by code before CNT.
        sql = QStringLiteral("select CNT,BL_KUBUN as L_KUBUN,BM_KUBUN as M_KUBUN,"
                             "BL_KUBUN*100+BM_KUBUN as KOUSYU,NAME01 as NAME_01 "
                             "from MAS_KOUSYU_02 where BL_KUBUN=:BL_KUBUN and E_DATE04 is null "
                             "order by BL_KUBUN,BM_KUBUN,CNT");
        params = {{QStringLiteral("BL_KUBUN"), bl}};
        break;
    case KousyuList::AllMiddle:
        sql = QStringLiteral("select BL_KUBUN*100+BM_KUBUN as KOUSYU,NAME01 as NAME_01 "
                             "from MAS_KOUSYU_02 where E_DATE04 is null "
                             "order by BL_KUBUN,BM_KUBUN");
        break;
    }
    std::vector<KousyuEntry> entries;
    // Only KOUSYU and NAME_01 are read, whichever list was chosen.
    tx.forEachRow(sql, params, [&](const db::Row &row) {
        entries.push_back({row.int64(QStringLiteral("KOUSYU")).value_or(0),
                           row.text(QStringLiteral("NAME_01")).value_or(QString())});
    });
    return entries;
}

KousyuPick kousyuPick(const KousyuEntry &entry, int recNo)
{
    // e.g. KOUSYU 312 gives lKubun 3 and mKubun 12.
    return {largeOf(entry.kousyu), middleOf(entry.kousyu), entry.name, entry.kousyu, recNo};
}

qint64 displayCode(qint64 kousyu)
{
    // e.g. 312 shows 12, while 300, a large work type, shows 3.
    return middleOf(kousyu) != 0 ? middleOf(kousyu) : largeOf(kousyu);
}

} // namespace vela::masters
