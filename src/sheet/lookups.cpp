#include "lookups.h"

namespace vela::sheet {

QStringList selectUnits(db::Transaction &tx)
{
    QStringList units;
    for (const db::Row &row : tx.query(QStringLiteral("select * from LOOK_TANI order by CD"))) {
        const QString name = row.text(QStringLiteral("NAME")).value_or(QString());
        if (!name.isEmpty())
            units.append(name);
    }
    return units;
}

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
