#pragma once

#include "connectionparams.h"

#include <QString>

namespace Firebird {
class IAttachment;
}

namespace vela::db {

// One attachment to a Firebird database over TCP. Statements run inside a Transaction.
class Connection
{
public:
    explicit Connection(ConnectionParams params = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const ConnectionParams &params() const { return m_params; }
    void setParams(const ConnectionParams &params);

    // Attaches; with createDatabase set, a database that does not exist is created first.
    void connect();
    // Creates the database (UTF8); fails when the file already exists.
    void createNew();
    void disconnect();
    bool isConnected() const { return m_attachment != nullptr; }
    // Connects when not connected yet.
    void ensureConnected();

    // Removes the database file through the server; the connection ends.
    void dropDatabase();

    // Whether a user table of that name exists (the name is upper-cased).
    bool tableExists(const QString &table);

    Firebird::IAttachment *attachment();

    // After a lost connection its transactions, statements and the attachment itself are
    // dropped without a word to the server: the server has ended them already, and the client
    // would wait for an answer that never comes (even to a release). The few handles are left
    // behind on purpose; the next connect() starts afresh.
    void markLost() { m_lost = true; }
    bool lost() const { return m_lost; }

private:
    void attach(bool create);

    ConnectionParams m_params;
    Firebird::IAttachment *m_attachment = nullptr;
    bool m_lost = false;
};

} // namespace vela::db
