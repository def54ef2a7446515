/*
 * Builds the address string the Firebird client takes from the parameters.
 */
#include "connectionparams.h"

namespace vela::db {

QString ConnectionParams::connectionString() const
{
    if (embedded)
        return database;
    const QString host = server.isEmpty() ? QStringLiteral("127.0.0.1") : server;
    // Example: server "db1", port 3060 and database "m.fdb" give "db1/3060:m.fdb".
    return host + u'/' + QString::number(port) + u':' + database;
}

} // namespace vela::db
