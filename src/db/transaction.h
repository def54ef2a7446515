#pragma once

#include "row.h"
#include "statement.h"

#include <optional>
#include <vector>

namespace Firebird {
class ITransaction;
}

namespace vela::db {

class Connection;

// A transaction that waits on record locks for the connection's lock timeout at most. It rolls
// back on destruction unless commit() was called, so an operation that fails half way changes
// nothing.
class Transaction
{
public:
    enum class Isolation {
        // Each row is read as last committed, when the statement reaches it: what writing needs.
        ReadCommitted,
        // Every statement reads the database as it stood when the transaction started, and
        // nothing is written: a header and its lines read in several statements (or a long
        // cursor) belong to one registering even while another workstation overwrites it.
        ReadOnlySnapshot,
    };

    explicit Transaction(Connection &connection, Isolation isolation = Isolation::ReadCommitted);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_handle != nullptr; }

    Connection &connection() { return m_connection; }
    Firebird::ITransaction *handle();

    // One-off statements; the call says the shape of the result it expects.
    qint64 exec(const QString &sql, const Params &params = {});
    Row queryOne(const QString &sql, const Params &params = {});
    std::optional<Row> queryOptional(const QString &sql, const Params &params = {});
    std::vector<Row> query(const QString &sql, const Params &params = {});
    void forEachRow(const QString &sql,
                    const Params &params,
                    const std::function<void(const Row &)> &take);
    Row execReturning(const QString &sql, const Params &params = {});

    Statement prepare(const QString &sql) { return Statement(*this, sql); }

private:
    Connection &m_connection;
    Firebird::ITransaction *m_handle = nullptr;
};

} // namespace vela::db
