/*
 * Runs maintenance actions on a database through the Firebird service manager. Each public action
 * builds its request with the local Request helper, which owns a service-start builder until
 * release() hands it to run(). run() attaches to the service manager, starts the request and then
 * polls for output lines. It hands each line to the caller's callback, and an empty line on every
 * timeout, until an answer with neither comes back. restore also opens the new database afterwards
 * and fails when it is still shut down.
 */
#include "servicemanager.h"

#include "connection.h"
#include "dberror.h"
#include "fbapi.h"
#include "transaction.h"

#include <ibase.h>

namespace vela::db {

using namespace Firebird;

namespace {

// The request of a service action, built by the client's own builder: the action's tag, then
// its parameters. The builder knows the form each parameter takes for that action.
class Request
{
public:
    // The action tag goes in first, so every parameter the chained calls add follows it in the
    // buffer.
    explicit Request(unsigned char action)
    {
        fb::guarded({}, [&] {
            m_builder = fb::util()->getXpbBuilder(&m_status, IXpbBuilder::SPB_START, nullptr, 0);
            m_builder->insertTag(&m_status, action);
        });
    }
    // Disposes of the builder only when release() has not handed it on, for instance when an
    // insert threw before run() was reached.
    ~Request()
    {
        if (m_builder)
            m_builder->dispose();
    }
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // The UTF-8 form is kept in a local so its bytes stay valid for the whole insertString call.
    Request &text(unsigned char tag, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        fb::guarded({}, [&] { m_builder->insertString(&m_status, tag, utf8.constData()); });
        return *this;
    }
    Request &number(unsigned char tag, int value)
    {
        fb::guarded({}, [&] { m_builder->insertInt(&m_status, tag, value); });
        return *this;
    }
    Request &byte(unsigned char tag, unsigned char value)
    {
        fb::guarded({}, [&] { m_builder->insertBytes(&m_status, tag, &value, 1); });
        return *this;
    }
    Request &flag(unsigned char tag)
    {
        fb::guarded({}, [&] { m_builder->insertTag(&m_status, tag); });
        return *this;
    }
    // Shorthand for the database path parameter; restore passes the same tag through text()
    // directly.
    Request &database(const QString &path) { return text(isc_spb_dbname, path); }

    // The builder goes to the caller, who disposes of it.
    IXpbBuilder *release() { return std::exchange(m_builder, nullptr); }

private:
    fb::Status m_status;
    IXpbBuilder *m_builder = nullptr;
};

// Reads a two-byte little-endian length: bytes 0x05 0x01 give 5 + 256 = 261.
int readLength(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

// One answer of the service to a request for its next output line.
struct Answer
{
    QString line;
    bool timedOut = false; // nothing came within the wait; the action still runs
};

// Walks the items until isc_info_end or the buffer's end. A line item carries a two-byte length
// and its UTF-8 text, clipped to the bytes left. A timeout or not-ready item only sets timedOut. A
// truncated or unknown item stops the walk with what was read so far. An answer with neither a
// line nor a timeout comes back empty, and run() takes that as the end of output.
Answer parseAnswer(const unsigned char *buffer, size_t size)
{
    Answer answer;
    const unsigned char *p = buffer;
    const unsigned char *end = buffer + size;
    while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        switch (item) {
        case isc_info_svc_line: {
            if (end - p < 2)
                return answer;
            const int length = readLength(p);
            p += 2;
            answer.line = QString::fromUtf8(reinterpret_cast<const char *>(p),
                                            std::min<qsizetype>(length, end - p));
            p += length;
            break;
        }
        case isc_info_svc_timeout:
        case isc_info_data_not_ready:
            answer.timedOut = true;
            break;
        case isc_info_truncated:
            // the line did not fit; what came is kept and the rest is asked for again
            return answer;
        default:
            return answer;
        }
    }
    return answer;
}

} // namespace

ServiceManager::ServiceManager(ConnectionParams params)
    : m_params(std::move(params))
{}

void ServiceManager::run(IXpbBuilder *request, const Output &output)
{
    const QString target
            = m_params.embedded
                      ? QStringLiteral("service_mgr")
                      : (m_params.server.isEmpty() ? QStringLiteral("127.0.0.1") : m_params.server)
                                + u'/' + QString::number(m_params.port)
                                + QStringLiteral(":service_mgr");
    fb::Status st;
    IXpbBuilder *spb = nullptr;
    IService *service = nullptr;
    try {
        spb = fb::util()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        spb->insertString(&st, isc_spb_user_name, m_params.user.toUtf8().constData());
        // Only a remote server gets the password; the embedded engine gets the user name alone.
        if (!m_params.embedded)
            spb->insertString(&st, isc_spb_password, m_params.password.toUtf8().constData());
        service = fb::provider()->attachServiceManager(
                &st, target.toUtf8().constData(), spb->getBufferLength(&st), spb->getBuffer(&st));
        // Each builder is disposed of as soon as its buffer has been used, and its pointer is
        // cleared so the catch block never disposes of it a second time.
        spb->dispose();
        spb = nullptr;
        service->start(&st, request->getBufferLength(&st), request->getBuffer(&st));
        request->dispose();
        request = nullptr;

        // Each query waits up to a second for the next line, so that a caller showing
        // progress is called back at least that often.
        const unsigned char wait[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
        const unsigned char wanted[] = {isc_info_svc_line};
        unsigned char buffer[16384];
        for (;;) {
            service->query(&st, sizeof wait, wait, sizeof wanted, wanted, sizeof buffer, buffer);
            const Answer answer = parseAnswer(buffer, sizeof buffer);
            // A timeout is not the end, since the action still runs: the caller gets an empty line
            // and the loop asks again.
            if (answer.timedOut) {
                if (output)
                    output(QString());
                continue;
            }
            // An answer without a line and without a timeout ends the action's output.
            if (answer.line.isEmpty())
                break;
            // A line of spaces is not empty before trimming, so it does not end the loop; it is
            // only kept from the caller.
            const QString line = answer.line.trimmed();
            if (output && !line.isEmpty())
                output(line);
        }
        service->detach(&st);
        service = nullptr;
    } catch (const FbException &e) {
        if (request)
            request->dispose();
        if (spb)
            spb->dispose();
        if (service)
            service->release();
        fb::raise(e);
    }
}

void ServiceManager::backup(const QString &database,
                            const QString &backupFile,
                            const Output &output)
{
    Request r(isc_action_svc_backup);
    // Verbose output is always asked for, so the caller gets one line per step, as ServiceProgress
    // expects.
    r.database(database).text(isc_spb_bkp_file, backupFile).flag(isc_spb_verbose);
    run(r.release(), output);
}

void ServiceManager::restore(const QString &backupFile,
                             const QString &database,
                             const Output &output,
                             Verbosity verbosity)
{
    Request r(isc_action_svc_restore);
    // isc_spb_res_create makes the restore create the database file rather than replace one.
    r.text(isc_spb_bkp_file, backupFile)
            .text(isc_spb_dbname, database)
            .number(isc_spb_options, isc_spb_res_create);
    if (verbosity == Verbosity::Verbose)
        r.flag(isc_spb_verbose);
    run(r.release(), output);

    // A backup file that ends early ends the service without an error, its output simply
    // stopping; the new database then stays shut down as the restore left it. Only a restore
    // that got to its end brings the database online.
    ConnectionParams params = m_params;
    params.database = database;
    params.createDatabase = false;
    Connection restored(params);
    Transaction tx(restored);
    // MON$SHUTDOWN_MODE is 0 for an online database; a NULL also counts as online through
    // value_or(0).
    const auto shutdownMode
            = tx.queryOne(QStringLiteral("select MON$SHUTDOWN_MODE as MODE from MON$DATABASE"))
                      .int64(QStringLiteral("MODE"));
    tx.commit();
    if (shutdownMode.value_or(0) != 0)
        throw DbError(QStringLiteral("The restore of %1 stopped before the end of the backup: "
                                     "the backup file is incomplete or damaged")
                              .arg(backupFile));
}

void ServiceManager::validate(const QString &database, const Output &output)
{
    Request r(isc_action_svc_validate);
    r.database(database);
    run(r.release(), output);
}

void ServiceManager::validateFully(const QString &database, const Output &output)
{
    // Full validation runs as a repair action whose options only validate and check, with full
    // record checking.
    Request r(isc_action_svc_repair);
    r.database(database).number(isc_spb_options,
                                isc_spb_rpr_validate_db | isc_spb_rpr_full | isc_spb_rpr_check_db);
    run(r.release(), output);
}

void ServiceManager::sweep(const QString &database)
{
    // A sweep is also a repair action. No callback is passed, so its output lines are read and
    // dropped.
    Request r(isc_action_svc_repair);
    r.database(database).number(isc_spb_options, isc_spb_rpr_sweep_db);
    run(r.release(), {});
}

void ServiceManager::shutDown(const QString &database, std::chrono::seconds wait)
{
    // Shutdown is a property change: full mode, with the wait passed as whole seconds for the
    // present attachments to end.
    Request r(isc_action_svc_properties);
    r.database(database)
            .byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full)
            .number(isc_spb_prp_attachments_shutdown, int(wait.count()));
    run(r.release(), {});
}

void ServiceManager::bringOnline(const QString &database)
{
    Request r(isc_action_svc_properties);
    r.database(database).byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
    run(r.release(), {});
}

} // namespace vela::db
