/*
 * Loads LOOK_TANI as Unit values in code order. KETA is read only when the table has that column,
 * so older tables leave keta empty.
 */
#include "units.h"

namespace vela::masters {

std::vector<Unit> selectUnits(db::Transaction &tx)
{
    std::vector<Unit> units;
    for (const db::Row &row : tx.query(QStringLiteral("select * from LOOK_TANI order by CD"))) {
        Unit unit;
        // A null name becomes empty, while a null code stays unset.
        unit.name = row.text(QStringLiteral("NAME")).value_or(QString());
        unit.code = row.int64(QStringLiteral("CD"));
        if (row.hasColumn(QStringLiteral("KETA")))
            unit.keta = row.int64(QStringLiteral("KETA"));
        units.push_back(unit);
    }
    return units;
}

} // namespace vela::masters
