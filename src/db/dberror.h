#pragma once

#include <QString>

#include <stdexcept>

namespace vela::db {

// The one exception type of the data layer: Firebird's error code and message, and the
// statement that failed (never the connection's password).
class DbError : public std::runtime_error
{
public:
    DbError(const QString &message, const QString &sql = {}, long code = 0, int sqlCode = 0);

    const QString &message() const { return m_message; }
    const QString &sql() const { return m_sql; }
    long code() const { return m_code; }
    int sqlCode() const { return m_sqlCode; }
    // The server ended the attachment or the network dropped it: nothing more can be sent on
    // that connection, not even a rollback.
    bool connectionLost() const;
    // Another transaction holds the row (or the table) and did not let go within the lock
    // timeout, or changed or deleted it meanwhile; nothing of the statement was done.
    bool lockConflict() const;

private:
    QString m_message;
    QString m_sql;
    long m_code;
    int m_sqlCode;
};

} // namespace vela::db
