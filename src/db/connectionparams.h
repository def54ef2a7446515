#pragma once

#include <QString>

namespace vela::db {

// What a connection needs: the database as the server sees it, the server and port, the
// login and the character set. The password is never printed.
struct ConnectionParams
{
    QString database;
    QString server = QStringLiteral("127.0.0.1");
    int port = 3060;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString charset = QStringLiteral("UTF8");
    // Create the database (UTF8) when it does not exist yet.
    bool createDatabase = false;
    // How long a statement waits for a row that another transaction holds before it gives up
    // with a lock conflict; 0 gives up at once.
    int lockTimeoutSeconds = 10;
    // How long attaching waits for a server that does not answer; 0 leaves it to the client
    // (minutes for a machine that is switched off).
    int connectTimeoutSeconds = 10;
    // The database file is opened by the engine inside this process rather than through a
    // server: for a file no server may touch until it has been checked. Server, port and
    // password are not used.
    bool embedded = false;

    // "host/port:database" (the bare path when embedded), the form the client library takes.
    QString connectionString() const;
};

} // namespace vela::db
