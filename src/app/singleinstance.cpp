#include "singleinstance.h"

#include <QCryptographicHash>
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
} // namespace

SingleInstance::SingleInstance(const QString &programFolder, QObject *parent)
    : QObject(parent)
{
    const QString name = socketName(programFolder);
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
        probe.write("raise\n");
        probe.waitForBytesWritten(500);
        probe.disconnectFromServer();
        return;
    }
    // nobody answers: a socket file left by a crashed run is removed
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_primary = m_server->listen(name);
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
