#pragma once

#include <QString>

#include <optional>

namespace vela::db {
class Connection;
}

namespace vela::schema {

// What the database catalog says about a column.
struct ColumnInfo
{
    int typeCode = 0;        // RDB$FIELD_TYPE (12 = DATE, 35 = TIMESTAMP, 37 = VARCHAR)
    int byteLength = 0;      // RDB$FIELD_LENGTH
    int characterLength = 0; // declared characters of a text column, else the byte length
};

std::optional<ColumnInfo>
columnInfo(db::Connection &connection, const QString &table, const QString &column);

// Runs one DDL statement in a transaction of its own.
void runDdl(db::Connection &connection, const QString &sql);

} // namespace vela::schema
