#pragma once

#include "connectionparams.h"

#include <QString>

#include <chrono>
#include <functional>

namespace Firebird {
class IXpbBuilder;
}

namespace vela::db {

// The database server's service manager: backup, restore, validation, sweep, shutdown and
// bringing a database online again, each run by the server itself (or, for embedded params, by
// the engine inside this process). Every path is one on the server's machine, resolved by the
// server process. The output of an action reaches `output` line by line while it runs, trimmed
// and without blank lines; while the server says nothing, an empty line comes about once a
// second so that a window can repaint. A failed action throws DbError once its output has ended.
class ServiceManager
{
public:
    using Output = std::function<void(const QString &line)>;

    // The server, port, user and password of `params` are used; its database is not.
    explicit ServiceManager(ConnectionParams params);

    void backup(const QString &database, const QString &backupFile, const Output &output = {});

    // Restores into a new file, never over an existing one; the restore counts as done only
    // when the new database came online at its end. A verbose restore names every step; a quiet
    // one says only what went wrong, so that every line of its output is a warning.
    enum class Verbosity { Verbose, Quiet };
    void restore(const QString &backupFile,
                 const QString &database,
                 const Output &output = {},
                 Verbosity verbosity = Verbosity::Verbose);

    // Online validation: other attachments may stay while the pages are checked.
    void validate(const QString &database, const Output &output = {});
    // Full validation of a database no one else uses, changing nothing: every page, record and
    // index. Throws DbError with the summary of what it found when anything is amiss.
    void validateFully(const QString &database, const Output &output = {});
    void sweep(const QString &database);

    // Full shutdown: new attachments are refused at once, and the database closes once the
    // attachments present have ended; when some remain after `wait` the shutdown fails and the
    // database stays as it was.
    void shutDown(const QString &database, std::chrono::seconds wait);
    void bringOnline(const QString &database);

private:
    // Starts the action the builder describes (and disposes of it) and reads its output until
    // it ends.
    void run(Firebird::IXpbBuilder *request, const Output &output);

    ConnectionParams m_params;
};

} // namespace vela::db
