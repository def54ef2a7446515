#include "transaction.h"

#include "connection.h"
#include "dberror.h"
#include "fbapi.h"

#include <ibase.h>

#include <algorithm>
#include <vector>

namespace vela::db {

using namespace Firebird;

namespace {

// The isolation, waiting `timeout` seconds at most for a row another transaction holds.
std::vector<unsigned char> transactionOptions(Transaction::Isolation isolation, int timeout)
{
    std::vector<unsigned char> tpb = isolation == Transaction::Isolation::ReadOnlySnapshot
                                             ? std::vector<unsigned char>{isc_tpb_version3,
                                                                          isc_tpb_read,
                                                                          isc_tpb_concurrency}
                                             : std::vector<unsigned char>{isc_tpb_version3,
                                                                          isc_tpb_write,
                                                                          isc_tpb_read_committed,
                                                                          isc_tpb_rec_version};
    if (timeout == 0) {
        tpb.push_back(isc_tpb_nowait);
        return tpb;
    }
    tpb.push_back(isc_tpb_wait);
    tpb.push_back(isc_tpb_lock_timeout);
    tpb.push_back(4);
    for (int shift = 0; shift < 32; shift += 8)
        tpb.push_back(static_cast<unsigned char>((timeout >> shift) & 0xff));
    return tpb;
}

} // namespace

Transaction::Transaction(Connection &connection, Isolation isolation)
    : m_connection(connection)
{
    // A row held by another workstation must not freeze this one for as long as it is held.
    const std::vector<unsigned char> tpb
            = transactionOptions(isolation, std::max(0, connection.params().lockTimeoutSeconds));
    const auto start = [&] {
        IAttachment *attachment = connection.attachment();
        fb::Status st;
        return fb::guardedOn(connection, {}, [&] {
            return attachment->startTransaction(&st, unsigned(tpb.size()), tpb.data());
        });
    };
    const bool attachedBefore = connection.isConnected() && !connection.lost();
    try {
        m_handle = start();
    } catch (const DbError &e) {
        // An attachment the server dropped while this workstation was idle (the server was
        // restarted) shows only here, before anything was done in it: one new attachment is
        // tried, so that the user never hears of a server that is back.
        if (!attachedBefore || !e.connectionLost())
            throw;
        m_handle = start();
    }
}

Transaction::~Transaction()
{
    if (!m_handle)
        return;
    if (m_connection.lost()) {
        m_handle = nullptr; // see Connection::markLost
        return;
    }
    fb::Status st;
    try {
        m_handle->rollback(&st);
    } catch (const FbException &) {
        // the connection is gone; the server rolls the work back by itself
        m_handle->release();
    }
    m_handle = nullptr;
}

ITransaction *Transaction::handle()
{
    if (!m_handle)
        throw DbError(QStringLiteral("The transaction has already ended"));
    return m_handle;
}

void Transaction::commit()
{
    ITransaction *t = handle();
    fb::Status st;
    fb::guardedOn(m_connection, {}, [&] { t->commit(&st); });
    m_handle = nullptr;
}

void Transaction::rollback()
{
    ITransaction *t = handle();
    fb::Status st;
    m_handle = nullptr;
    try {
        t->rollback(&st);
    } catch (const FbException &e) {
        t->release();
        fb::raise(e);
    }
}

qint64 Transaction::exec(const QString &sql, const Params &params)
{
    Statement s(*this, sql);
    s.bind(params);
    return s.execute();
}

std::vector<Row> Transaction::query(const QString &sql, const Params &params)
{
    Statement s(*this, sql);
    s.bind(params);
    return s.select();
}

void Transaction::forEachRow(const QString &sql,
                             const Params &params,
                             const std::function<void(const Row &)> &take)
{
    Statement s(*this, sql);
    s.bind(params);
    s.forEachRow(take);
}

std::optional<Row> Transaction::queryOptional(const QString &sql, const Params &params)
{
    std::vector<Row> rows = query(sql, params);
    if (rows.size() > 1)
        throw DbError(QStringLiteral("Expected at most one row, got %1").arg(rows.size()), sql);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

Row Transaction::queryOne(const QString &sql, const Params &params)
{
    std::vector<Row> rows = query(sql, params);
    if (rows.size() != 1)
        throw DbError(QStringLiteral("Expected exactly one row, got %1").arg(rows.size()), sql);
    return std::move(rows.front());
}

Row Transaction::execReturning(const QString &sql, const Params &params)
{
    Statement s(*this, sql);
    s.bind(params);
    return s.executeReturning();
}

} // namespace vela::db
