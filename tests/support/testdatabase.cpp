/*
 * Settings for the test server and a throwaway database. Server root, port and password are
 * build-time definitions. testWorkstation writes a program folder whose settings point at that
 * server. TestDatabase picks a file path unique to the process and the instance, creates the
 * database when it connects, and drops it when destroyed, deleting the file directly when the drop
 * fails.
 */
#include "testdatabase.h"

#include "app/appsettings.h"

#include "db/dberror.h"
#include "db/transaction.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <unistd.h>

namespace vela::test {

QString testServerRoot()
{
    return QStringLiteral(VELA_TEST_ROOT);
}

int testServerPort()
{
    return VELA_TEST_PORT;
}

QString testServerPassword()
{
    return QStringLiteral(VELA_TEST_PASSWORD);
}

QString testWorkstation(const QString &root)
{
    // Writes VELA/VELA.ini with the test port and VELA/PASS.inf with the password, creating the
    // folder first.
    const QString program = QDir(root).filePath(QStringLiteral("VELA"));
    QDir().mkpath(program);
    app::writeTextLines(
            QDir(program).filePath(QStringLiteral("VELA.ini")),
            {QStringLiteral("[server]"), QStringLiteral("port=%1").arg(testServerPort())});
    app::writeTextLines(QDir(program).filePath(QStringLiteral("PASS.inf")), {testServerPassword()});
    return program;
}

db::ConnectionParams testServerParams(const QString &database)
{
    db::ConnectionParams p;
    p.database = database;
    p.port = testServerPort();
    p.password = testServerPassword();
    return p;
}

void exec(db::Connection &c, const QString &sql, const db::Params &params)
{
    // Each call commits on its own, so rows it sets up are visible to any later transaction.
    db::Transaction tx(c);
    tx.exec(sql, params);
    tx.commit();
}

namespace {
QString uniquePath(const QString &label)
{
    // Process id plus a counter keeps paths apart across test programs and within one. The third
    // database labelled "work" in process 4711 becomes …/databases/work-4711-3.fdb.
    static std::atomic<int> counter{0};
    const QString dir = testServerRoot() + QStringLiteral("/databases");
    QDir().mkpath(dir);
    return QStringLiteral("%1/%2-%3-%4.fdb").arg(dir, label).arg(getpid()).arg(++counter);
}

db::ConnectionParams creating(db::ConnectionParams p)
{
    p.createDatabase = true;
    return p;
}
} // namespace

TestDatabase::TestDatabase(const QString &label)
    : m_path(uniquePath(label))
    , m_connection(creating(testServerParams(m_path)))
{
    // A file left at this path by an earlier run is removed before connecting, so the database can
    // be created there.
    QFile::remove(m_path);
    m_connection.connect();
}

TestDatabase::~TestDatabase()
{
    try {
        // The destructor catches DbError so it never throws; a database the server could not drop
        // is removed as a file.
        m_connection.dropDatabase();
    } catch (const db::DbError &) {
        QFile::remove(m_path);
    }
}

} // namespace vela::test
