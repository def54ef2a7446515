#pragma once

#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// A work type (工種) of the two-level master: a large work type (大項目, MAS_KOUSYU_01) has
// bm 0, a middle one (中項目, MAS_KOUSYU_02) belongs to its large one.
struct WorkType
{
    qint64 bl = 0;
    qint64 bm = 0;
    QString name;
};

// Lists carry a work type as one number, KOUSYU = BL_KUBUN × 100 + BM_KUBUN, so BM_KUBUN stays
// below 100.
constexpr qint64 kousyuCode(qint64 bl, qint64 bm)
{
    return bl * 100 + bm;
}
constexpr qint64 largeOf(qint64 kousyu)
{
    return kousyu / 100;
}
constexpr qint64 middleOf(qint64 kousyu)
{
    return kousyu % 100;
}

// The active large work types in display order; the middle ones of one large work type
// (BM_KUBUN above 0) in display order.
std::vector<WorkType> selectLargeWorkTypes(db::Transaction &tx);
std::vector<WorkType> selectMiddleWorkTypes(db::Transaction &tx, qint64 bl);

// The names shown for a work type's codes; empty when the master has none.
QString largeWorkTypeName(db::Transaction &tx, qint64 bl);
QString middleWorkTypeName(db::Transaction &tx, qint64 bl, qint64 bm);

// One entry of the work-type chooser (工種選択): KOUSYU and its name (NAME_01).
struct KousyuEntry
{
    qint64 kousyu = 0;
    QString name;
};

// The lists the callers open the chooser on. Retired work types are left out of all of them.
enum class KousyuList {
    // every large work type in display order (KOUSYU = BL_KUBUN × 100)
    Large,
    // the middle work types of one large work type in display order
    MiddleOfLarge,
    // the same for the registration dialog, in code order
    MiddleOfLargeByCode,
    // every middle work type in code order (transfer dialog, supplier picker)
    AllMiddle,
};
std::vector<KousyuEntry> selectKousyuList(db::Transaction &tx, KousyuList list, qint64 bl = 0);

// What the chooser hands back: the row's codes, its name and its 1-based place in the list.
struct KousyuPick
{
    qint64 lKubun = 0;
    qint64 mKubun = 0;
    QString name;
    qint64 kousyu = 0;
    int recNo = 0;
};
KousyuPick kousyuPick(const KousyuEntry &entry, int recNo);

// The display code of the chooser that shows codes: the middle code, or for a large work type
// its large code.
qint64 displayCode(qint64 kousyu);

} // namespace vela::masters
