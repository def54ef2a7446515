/*
 * Reads a column's type and lengths from the Firebird system tables, and runs single DDL
 * statements. Each runs in its own short transaction on the given connection.
 */
#include "catalog.h"

#include "db/connection.h"
#include "db/transaction.h"

namespace vela::schema {

std::optional<ColumnInfo>
columnInfo(db::Connection &connection, const QString &table, const QString &column)
{
    db::Transaction tx(connection);
    // The names are upper-cased because the catalog stores unquoted identifiers in upper case. A
    // table or column it does not know gives no row.
    const auto row = tx.queryOptional(
            QStringLiteral("SELECT F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH, F.RDB$CHARACTER_LENGTH "
                           "FROM RDB$FIELDS F JOIN RDB$RELATION_FIELDS RF "
                           "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                           "WHERE RF.RDB$RELATION_NAME = :TBL AND RF.RDB$FIELD_NAME = :COL"),
            {{QStringLiteral("TBL"), table.toUpper()}, {QStringLiteral("COL"), column.toUpper()}});
    tx.commit();
    if (!row)
        return std::nullopt;
    ColumnInfo info;
    // A null type or length reads as 0.
    info.typeCode = int(row->int64(QStringLiteral("RDB$FIELD_TYPE")).value_or(0));
    info.byteLength = int(row->int64(QStringLiteral("RDB$FIELD_LENGTH")).value_or(0));
    info.characterLength
            = int(row->int64(QStringLiteral("RDB$CHARACTER_LENGTH")).value_or(info.byteLength));
    return info;
}

void runDdl(db::Connection &connection, const QString &sql)
{
    db::Transaction tx(connection);
    tx.exec(sql);
    tx.commit();
}

} // namespace vela::schema
