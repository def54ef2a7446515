#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace vela::app {

namespace {
QString socketName(const QString &programFolder)
{
    const QByteArray hash
            = QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha1)
                      .toHex()
                      .left(12);
    return QStringLiteral("VELA_DEDEV-") + QString::fromLatin1(hash);
}

void askToRaise(const QString &name)
{
    QLocalSocket peer;
    peer.connectToServer(name);
    if (!peer.waitForConnected(500))
        return; // the holder is still starting up; it shows itself anyway
    peer.write("raise\n");
    peer.waitForBytesWritten(500);
    peer.disconnectFromServer();
}
} // namespace

SingleInstance::SingleInstance(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_lock(std::make_unique<QLockFile>(
              QDir(programFolder).filePath(QStringLiteral(".vela.lock"))))
{
    const QString name = socketName(programFolder);
    // The lock decides, not the socket: two starts at the same moment cannot both take it.
    // Age never makes it stale; a lock whose process is gone is.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        askToRaise(name);
        return;
    }
    m_primary = true;
    listen(name);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::listen(const QString &name)
{
    // Only the lock holder gets here: a socket file left by a crashed run is its own.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().startsWith("raise"))
                    emit raiseRequested();
                peer->deleteLater();
            });
        }
    });
}

} // namespace vela::app
