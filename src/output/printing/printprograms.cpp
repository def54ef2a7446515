/*
 * Finds, refreshes, starts and waits for the separate print programs, and lets an open print
 * window be closed from another process. channelPrefix derives socket names from the absolute
 * program folder. That way PrintWindowChannel, run inside a print window, and closePrintWindows,
 * run by the estimate window, agree on names without shared state; each window appends its own
 * process id. closePrintWindows finds the windows by listing socket files in the temporary folder,
 * sends "close", and waits for each link to drop. startProgram leaves the QProcess with the caller
 * for use with waitForEnd; startDetachedProgram lets the child outlive this program.
 */
#include "printprograms.h"

#include "base/usererror.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

namespace vela::output {

namespace {

// Upper bound on the wait for each window in closePrintWindows.
constexpr int closeWaitMs = 5000;

// The sockets of one program folder's print windows: "vela-print-<folder key>-<process id>".
QString channelPrefix(const QString &programFolder)
{
    // Hashing the absolute path gives the same key for a relative and an absolute spelling of one
    // folder. The first 12 hex digits of the SHA-1 make names like "vela-print-<12 hex>-" followed
    // by the pid.
    const QByteArray key = QCryptographicHash::hash(QDir(programFolder).absolutePath().toUtf8(),
                                                    QCryptographicHash::Sha1)
                                   .toHex()
                                   .left(12);
    return QStringLiteral("vela-print-") + QString::fromLatin1(key) + u'-';
}

QString cannotStart(const QString &program, const QString &reason)
{
    // Only the program's file name is shown, followed by Qt's error text on the next line.
    return QStringLiteral("%1 を起動できません。\n%2").arg(QFileInfo(program).fileName(), reason);
}

} // namespace

QString estimatePrintProgram()
{
    return QStringLiteral("vela-print");
}

QString orderPrintProgram()
{
    return QStringLiteral("vela-order-print");
}

std::optional<QString> findProgram(const QString &programFolder, const QString &name)
{
    // The program folder is tried before the running program's folder. A match must be a regular,
    // executable file.
    for (const QString &folder : {programFolder, QCoreApplication::applicationDirPath()}) {
        const QFileInfo file(QDir(folder).filePath(name));
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

bool copyFromSharedFolder(const QString &sharedFolder,
                          const QString &programFolder,
                          const QString &name)
{
    // With no shared folder set, there is nothing to copy, and this counts as success.
    if (sharedFolder.trimmed().isEmpty())
        return true;
    // Backslashes become slashes so that a Windows-style path from the settings works with QDir.
    const QString source = QDir(QString(sharedFolder).replace(u'\\', u'/')).filePath(name);
    const QString target = QDir(programFolder).filePath(name);
    // A missing source, or a source that is the target itself, counts as success. A target that
    // does not exist has an empty canonical path, which never equals the path of an existing
    // source.
    if (!QFileInfo(source).isFile()
        || QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    // Copied beside the old one first, so that a failed copy leaves the old one usable.
    const QString fresh = target + QStringLiteral(".new");
    QFile::remove(fresh);
    if (!QFile::copy(source, fresh))
        return false;
    // QFile::rename does not overwrite, so the old file must go first. If it cannot be removed,
    // the rename fails and the ".new" copy stays behind.
    QFile::remove(target);
    return QFile::rename(fresh, target);
}

std::unique_ptr<QProcess>
startProgram(const QString &program, const QString &programFolder, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(programFolder);
    // The child's output goes straight to this process's own stdout and stderr.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted())
        throw base::UserError(cannotStart(program, process->errorString()));
    return process;
}

void startDetachedProgram(const QString &program,
                          const QString &programFolder,
                          const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(programFolder);
    if (!process.startDetached())
        throw base::UserError(cannotStart(program, process.errorString()));
}

void waitForEnd(QProcess &process)
{
    // A process that has already ended has already emitted finished, so the loop would never quit.
    if (process.state() == QProcess::NotRunning)
        return;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // errorOccurred can also fire while the process runs, so the loop quits only once the process
    // is no longer running.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop, &process] {
        if (process.state() == QProcess::NotRunning)
            loop.quit();
    });
    loop.exec();
}

PrintWindowChannel::PrintWindowChannel(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    const QString name
            = channelPrefix(programFolder) + QString::number(QCoreApplication::applicationPid());
    // This clears a socket file left by an earlier process with the same name, so that listen can
    // succeed.
    QLocalServer::removeServer(name);
    // Only the same user can connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Without the socket the window still works; it just cannot be closed from outside.
    m_server->listen(name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Any read that contains "close" emits closeRequested, and the window reacts to
                // that signal.
                if (socket->readAll().contains("close"))
                    emit closeRequested();
            });
            // Each client socket is deleted once its client disconnects.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

PrintWindowChannel::~PrintWindowChannel()
{
    m_server->close();
}

int closePrintWindows(const QString &programFolder)
{
    const QString prefix = channelPrefix(programFolder);
    // Local sockets of plain names live in the temporary folder.
    const QStringList names
            = QDir(QDir::tempPath()).entryList({prefix + u'*'}, QDir::System | QDir::Files);
    int asked = 0;
    for (const QString &name : names) {
        QLocalSocket socket;
        socket.connectToServer(name);
        // A socket that no one answers within a second is treated as stale. It is removed and not
        // counted.
        if (!socket.waitForConnected(1000)) {
            // A window that ended without closing its socket leaves the file behind.
            QLocalServer::removeServer(name);
            continue;
        }
        ++asked;
        socket.write("close\n");
        socket.flush();
        // The window's process ends once the window has closed, and its end drops the link.
        const QDeadlineTimer deadline(closeWaitMs);
        while (socket.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired())
            socket.waitForDisconnected(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    // The count is of windows that accepted the request, not of windows that actually closed.
    return asked;
}

} // namespace vela::output
