/*
 * Starts and stops a private Firebird server whose configuration, lock and temp folders, and
 * security database lie under one root folder. ensureRunning does nothing when the port already
 * answers. Otherwise it checks the binary and the free space, and prepareRoot copies the
 * character-set and message files, rewrites firebird.conf and, the first time, creates
 * security3.fdb. startDetached then launches the server in a session of its own, records its pid
 * and polls the port. stop finds the server through the pid file, checks it against the process's
 * FIREBIRD variable, sends SIGTERM and waits up to 15 s.
 */
#include "localserver.h"

#include "tools/wholefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace vela::app {

namespace {

// Doubles single quotes for an SQL string literal, so O'Neil becomes 'O''Neil'. It quotes the path
// and the password that go to isql.
QString sqlQuoted(const QString &text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

bool processAlive(qint64 pid)
{
    // Signal 0 only tests whether the process can be signalled. It fails for a process of another
    // user, so such a process counts as not alive. The pid > 0 test keeps 0 and negatives, which
    // address process groups, out.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Whether the process is the server of that folder: a pid file outlives its server, and the
// number may since belong to another process (another checkout's server among them).
bool serverOfRoot(qint64 pid, const QString &root)
{
    // The process's environment is read from /proc. A process that is gone or not readable is not
    // the server.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return false;
    // Both sides are cleaned, so a FIREBIRD value with a trailing slash still matches the root.
    const QByteArray expected = "FIREBIRD=" + QFile::encodeName(QDir::cleanPath(root));
    const QList<QByteArray> variables = environ.readAll().split('\0');
    return std::any_of(variables.begin(), variables.end(), [&](const QByteArray &v) {
        return QDir::cleanPath(QFile::decodeName(v)) == QFile::decodeName(expected);
    });
}

void copyFile(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite an existing target, so that target is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw ServerError(QStringLiteral("Firebird のファイル %1 を %2 にコピーできません。"
                                         "firebird3.0-server が入っているか確認してください。")
                                  .arg(from, to));
}

} // namespace

LocalServer::LocalServer(Options options)
    : m_options(std::move(options))
{}

QString LocalServer::pidFile() const
{
    return m_options.root + QStringLiteral("/firebird.pid");
}

// Any listener on that loopback port counts, not only this root's server.
bool LocalServer::isAnswering(int port, std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    return socket.waitForConnected(int(timeout.count()));
}

bool LocalServer::ensureRunning()
{
    // False means nothing was started here; true means this call started the server.
    if (isAnswering(m_options.port))
        return false;
    if (!QFileInfo(m_options.serverBinary).isExecutable())
        throw ServerError(QStringLiteral("データベースサーバー %1 が見つかりません。"
                                         "firebird3.0-server をインストールしてください。")
                                  .arg(m_options.serverBinary));
    QDir().mkpath(m_options.root);
    if (const auto tooFull = tools::checkFreeSpace(m_options.root, minimumRoom))
        throw ServerError(QStringLiteral("データベースサーバーを起動できません。\n") + *tooFull);
    prepareRoot();
    startDetached();
    return true;
}

qint64 LocalServer::runningPid(const QString &root)
{
    QFile in(root + QStringLiteral("/firebird.pid"));
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    // Contents that are not a number give 0, which processAlive rejects.
    const qint64 pid = in.readAll().trimmed().toLongLong();
    return processAlive(pid) && serverOfRoot(pid, root) ? pid : 0;
}

void LocalServer::prepareRoot()
{
    QDir root(m_options.root);
    // lock and tmp are the FIREBIRD_LOCK and FIREBIRD_TMP folders both processes are given; intl
    // holds the copied character-set module.
    for (const char *sub : {"intl", "lock", "tmp"}) {
        if (!root.mkpath(QLatin1String(sub)))
            throw ServerError(QStringLiteral("フォルダー %1 を作成できません。")
                                      .arg(root.filePath(QLatin1String(sub))));
    }
    // The character-set module must be a real copy: a link loads but then fails for
    // non-UTF8 character sets.
    for (const char *name : {"libfbintl.so", "fbintl.conf"}) {
        const QString target = root.filePath(QStringLiteral("intl/") + QLatin1String(name));
        // Copies already there are kept, while firebird.conf is rewritten on every start.
        if (!QFileInfo::exists(target))
            copyFile(m_options.installRoot + QStringLiteral("/intl/") + QLatin1String(name),
                     target);
    }
    const QString msg = root.filePath(QStringLiteral("firebird.msg"));
    if (!QFileInfo::exists(msg))
        copyFile(m_options.installRoot + QStringLiteral("/firebird.msg"), msg);

    // Written on every start so that a changed port takes effect. The server binds loopback
    // only; the port option of the server binary would bind every interface.
    const QString text = QStringLiteral("RemoteServicePort = %1\n"
                                        "RemoteBindAddress = 127.0.0.1\n"
                                        "SecurityDatabase = %2\n"
                                        "UdfAccess = None\n")
                                 .arg(m_options.port)
                                 .arg(root.filePath(QStringLiteral("security3.fdb")));
    if (const auto failed
        = tools::writeWholeFile(root.filePath(QStringLiteral("firebird.conf")), text.toUtf8()))
        throw ServerError(*failed);

    // Created only when missing, so a password changed later in the options does not reach an
    // existing security database.
    if (!QFileInfo::exists(root.filePath(QStringLiteral("security3.fdb"))))
        createSecurityDatabase();
}

void LocalServer::createSecurityDatabase()
{
    const QString security = QDir(m_options.root).filePath(QStringLiteral("security3.fdb"));
    // The same environment the server gets, so isql uses the root's configuration, lock and temp
    // folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_options.root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_options.root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), m_options.root + QStringLiteral("/tmp"));

    // The password travels on standard input, never on a command line.
    auto runIsql = [&](const QStringList &args, const QString &input) {
        QProcess isql;
        isql.setProcessEnvironment(env);
        isql.start(m_options.isqlBinary, args);
        if (!isql.waitForStarted())
            throw ServerError(QStringLiteral("%1 を起動できません。firebird3.0-utils を"
                                             "インストールしてください。")
                                      .arg(m_options.isqlBinary));
        isql.write(input.toUtf8());
        isql.closeWriteChannel();
        isql.waitForFinished(60000);
        const QString errors = QString::fromUtf8(isql.readAllStandardError()).trimmed();
        // A failed statement is also caught by its text on standard error. Removing the partial
        // file makes the next prepareRoot create it again from the start.
        if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0
            || errors.contains(QLatin1String("Statement failed"))) {
            QFile::remove(security);
            throw ServerError(
                    QStringLiteral("サーバーの認証データベースを作成できません。\n%1").arg(errors));
        }
    };
    // The order is needed: the empty database is created first, the security script then fills it,
    // and only then can SYSDBA's password be set with the Srp plugin.
    runIsql({QStringLiteral("-q")},
            QStringLiteral("create database %1;\n").arg(sqlQuoted(security)));
    runIsql({QStringLiteral("-q"), QStringLiteral("-i"), m_options.securityScript, security}, {});
    runIsql({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), security},
            QStringLiteral("create or alter user SYSDBA password %1 using plugin Srp;\ncommit;\n")
                    .arg(sqlQuoted(m_options.password)));
}

void LocalServer::startDetached()
{
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), m_options.root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_options.root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), m_options.root + QStringLiteral("/tmp"));
    server.setProcessEnvironment(env);
    server.setWorkingDirectory(m_options.root);
    // A session of its own, so that closing the terminal or the program leaves it running.
    server.setProgram(QStringLiteral("/usr/bin/setsid"));
    server.setArguments({m_options.serverBinary});
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!server.startDetached(&pid))
        throw ServerError(QStringLiteral("データベースサーバー %1 を起動できません。")
                                  .arg(m_options.serverBinary));
    // Without it the server still runs; only stopping it by its folder does not find it.
    tools::writeWholeFile(pidFile(), QByteArray(QByteArray::number(pid) + '\n'));
    waitUntilAnswering(pid);
}

void LocalServer::waitUntilAnswering(qint64 pid)
{
    QElapsedTimer timer;
    timer.start();
    // Each round tries a connect for up to 100 ms, then sleeps 20 ms, until startTimeout. A server
    // process that has died ends the wait early, with the same error.
    while (timer.elapsed() < m_options.startTimeout.count()) {
        if (isAnswering(m_options.port, std::chrono::milliseconds(100)))
            return;
        if (!processAlive(pid))
            break;
        QThread::msleep(20);
    }
    throw ServerError(QStringLiteral("データベースサーバーがポート %1 で応答しません。"
                                     "/var/log/firebird/ のログを確認してください。")
                              .arg(m_options.port));
}

bool LocalServer::stop(const QString &root, int port)
{
    const qint64 pid = runningPid(root);
    // No live server of this root was found through its pid file.
    if (pid == 0)
        return false;
    ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    // Waits up to 15 s for the process to end and the port to close. True is returned even if they
    // have not done so by then.
    while (timer.elapsed() < 15000 && (processAlive(pid) || isAnswering(port))) {
        QThread::msleep(50);
    }
    return true;
}

} // namespace vela::app
