/*
 * Maps supplier codes to names from MAS_SIIRE. Rows with E_DATE04 set or a null T_CD are skipped,
 * and a null name maps to an empty string.
 */
#include "lookups.h"

namespace vela::sheet {

QHash<qint64, QString> selectSupplierNames(db::Transaction &tx)
{
    QHash<qint64, QString> names;
    for (const db::Row &row : tx.query(QStringLiteral("select T_CD,T_NAME03 from MAS_SIIRE "
                                                      "where E_DATE04 is null"))) {
        if (const auto code = row.int64(QStringLiteral("T_CD")))
            names.insert(*code, row.text(QStringLiteral("T_NAME03")).value_or(QString()));
    }
    return names;
}

} // namespace vela::sheet
