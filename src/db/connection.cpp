/*
 * Manages one Firebird attachment: opening it, creating the database when asked, detaching,
 * dropping the database, and replacing the attachment after a lost connection. The attachment
 * pointer is the shared state: null means not attached, and connect, ensureConnected and
 * attachment() open it lazily. Client errors arrive as FbException and leave as DbError through
 * fb::raise. m_lost, set by markLost, makes disconnect forget the handle instead of talking to the
 * server.
 */
#include "connection.h"

#include "dberror.h"
#include "fbapi.h"
#include "transaction.h"

#include <ibase.h>

namespace vela::db {

using namespace Firebird;

Connection::Connection(ConnectionParams params)
    : m_params(std::move(params))
{}

Connection::~Connection()
{
    // A destructor must not throw, so any DbError from detaching is swallowed here.
    if (!m_attachment)
        return;
    try {
        disconnect();
    } catch (const DbError &) {
        // the server may already be gone; nothing is left to keep
    }
}

void Connection::setParams(const ConnectionParams &params)
{
    // If detaching throws, the exception leaves before the assignment, so the old parameters stay.
    disconnect();
    m_params = params;
}

void Connection::attach(bool create)
{
    fb::Status st;
    IXpbBuilder *dpb = nullptr;
    const QString target = m_params.connectionString();
    try {
        // st throws on any client error, so a failed insert jumps straight to the catch, which
        // disposes the builder.
        dpb = fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, m_params.user.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_password, m_params.password.toUtf8().constData());
        dpb->insertString(&st, isc_dpb_lc_ctype, m_params.charset.toUtf8().constData());
        // A zero or negative timeout adds nothing to the DPB, which leaves the wait to the client.
        if (m_params.connectTimeoutSeconds > 0)
            dpb->insertInt(&st, isc_dpb_connect_timeout, m_params.connectTimeoutSeconds);
        // Only a new database gets the character set, SQL dialect 3 and a 16384-byte page size;
        // attaching to an existing file uses what the file already has.
        if (create) {
            dpb->insertString(&st, isc_dpb_set_db_charset, m_params.charset.toUtf8().constData());
            dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
            dpb->insertInt(&st, isc_dpb_page_size, 16384);
        }
        const QByteArray name = target.toUtf8();
        if (create)
            m_attachment = fb::provider()->createDatabase(
                    &st, name.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        else
            m_attachment = fb::provider()->attachDatabase(
                    &st, name.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
    } catch (const FbException &e) {
        if (dpb)
            dpb->dispose();
        // raise never returns: it throws DbError carrying the client's formatted text and error
        // code.
        fb::raise(e);
    }
}

void Connection::connect()
{
    if (m_attachment)
        return;
    if (!m_params.createDatabase) {
        attach(false);
        return;
    }
    try {
        // For example, with createDatabase set and no file, this attach fails with isc_io_error
        // and the second attach creates the database. A wrong login gives another code and is
        // rethrown.
        attach(false);
    } catch (const DbError &e) {
        // only a missing file is a reason to create; a wrong password is not
        if (e.code() != isc_io_error)
            throw;
        attach(true);
    }
}

void Connection::createNew()
{
    // Unlike connect, which returns quietly when already attached, createNew refuses.
    if (m_attachment)
        throw DbError(QStringLiteral("The connection is already attached"));
    attach(true);
}

void Connection::ensureConnected()
{
    if (!m_attachment)
        connect();
}

void Connection::disconnect()
{
    if (!m_attachment)
        return;
    IAttachment *a = m_attachment;
    // The member is cleared before detach, so the connection counts as detached even when detach
    // throws; the handle is then released on the client side only.
    m_attachment = nullptr;
    if (m_lost) {
        m_lost = false; // the handle is left behind, see markLost
        return;
    }
    fb::Status st;
    try {
        a->detach(&st);
    } catch (const FbException &e) {
        a->release();
        fb::raise(e);
    }
}

void Connection::dropDatabase()
{
    // dropDatabase needs an attachment, so it attaches first; with createDatabase set, that may
    // create the database it is about to drop.
    ensureConnected();
    IAttachment *a = m_attachment;
    m_attachment = nullptr;
    fb::Status st;
    try {
        a->dropDatabase(&st);
    } catch (const FbException &e) {
        a->release();
        fb::raise(e);
    }
}

bool Connection::tableExists(const QString &table)
{
    // The check runs in a transaction of its own on this connection. RDB$SYSTEM_FLAG = 0 leaves
    // out the server's system tables.
    Transaction tx(*this);
    const bool exists = tx.queryOptional(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE "
                                                        "RDB$RELATION_NAME = :TBL AND "
                                                        "RDB$SYSTEM_FLAG = 0"),
                                         {{QStringLiteral("TBL"), table.toUpper()}})
                                .has_value();
    tx.commit();
    return exists;
}

IAttachment *Connection::attachment()
{
    // A stale handle is forgotten without contacting the server, and ensureConnected then attaches
    // afresh. Callers therefore get either an attached handle or an exception.
    if (m_lost)
        disconnect(); // a lost attachment is replaced by a new one on the next use
    ensureConnected();
    return m_attachment;
}

} // namespace vela::db
