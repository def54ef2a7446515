#pragma once

// Private to the data layer: the Firebird client's interfaces and error conversion.

#include "connection.h"
#include "dberror.h"

#include <firebird/Interface.h>

#include <QString>

namespace vela::db::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();
Firebird::IProvider *provider();

// A status vector that throws on error and returns itself to the client on scope exit.
class Status : public Firebird::ThrowStatusWrapper
{
public:
    Status()
        : Firebird::ThrowStatusWrapper(master()->getStatus())
    {}
    ~Status() { dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
};

// Turns a client error into our DbError, carrying the statement text.
[[noreturn]] void raise(const Firebird::FbException &e, const QString &sql = {});

// Runs f and converts client errors.
template<typename F>
auto guarded(const QString &sql, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        raise(e, sql);
    }
}

// The same, and a lost connection is marked on `connection`. Only the client's own errors
// count: a DbError thrown from inside f (another connection's) passes through untouched.
template<typename F>
auto guardedOn(Connection &connection, const QString &sql, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        try {
            raise(e, sql);
        } catch (const DbError &error) {
            if (error.connectionLost())
                connection.markLost();
            throw;
        }
    }
}

} // namespace vela::db::fb
