#pragma once

#include "db/connection.h"
#include "db/statement.h"

#include <QString>

namespace vela::test {

// Where the test server runs and how to log in to it.
db::ConnectionParams testServerParams(const QString &database = {});
QString testServerRoot();
int testServerPort();
QString testServerPassword();

// A program folder VELA under root whose settings reach the test server; returns its path.
QString testWorkstation(const QString &root);

// One statement in a transaction of its own, committed: how a test sets up its rows.
void exec(db::Connection &c, const QString &sql, const db::Params &params = {});

// A fresh, empty UTF8 database on the test server, dropped again at the end of the test.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &label = QStringLiteral("t"));
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const QString &path() const { return m_path; }
    db::ConnectionParams params() const { return testServerParams(m_path); }
    db::Connection &connection() { return m_connection; }

private:
    QString m_path;
    db::Connection m_connection;
};

} // namespace vela::test
