#pragma once

#include "startuperrors.h"

#include <QString>

#include <chrono>

namespace vela::app {

// The Firebird server this workstation's databases are reached through. When nothing answers
// on the port, a private instance is started from the installed server binary with a folder of
// its own (configuration, security database, lock and temp folders); it is detached so that it
// outlives the program and other programs of the workstation share it.
class LocalServer
{
public:
    struct Options
    {
        QString root; // the instance's own folder
        int port = 3060;
        QString password; // SYSDBA's password in a new security database
        QString serverBinary = QStringLiteral("/usr/sbin/firebird");
        QString isqlBinary = QStringLiteral("/usr/bin/isql-fb");
        QString installRoot = QStringLiteral(VELA_FIREBIRD_INSTALL_ROOT);
        QString securityScript = QStringLiteral("/usr/share/firebird/3.0/security.sql");
        std::chrono::milliseconds startTimeout{20000};
    };

    explicit LocalServer(Options options);

    // True when something accepts connections on 127.0.0.1:port.
    static bool isAnswering(int port,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(300));

    // Makes sure a server answers; returns true when this call started one. A server is started
    // only where its folder has room to run (minimumRoom): its lock table lives there, and a
    // full disk ends it at the next attachment.
    bool ensureRunning();

    // Free bytes the instance's folder needs for the server to start and keep running.
    static constexpr qint64 minimumRoom = 32LL * 1024 * 1024;

    // The process id of this folder's server when it runs; 0 otherwise.
    static qint64 runningPid(const QString &root);

    // Stops the instance this folder's pid file names, if it runs and is that folder's server;
    // waits until the port is free.
    static bool stop(const QString &root, int port);

    QString pidFile() const;

private:
    void prepareRoot();
    void createSecurityDatabase();
    void startDetached();
    void waitUntilAnswering(qint64 pid);

    Options m_options;
};

} // namespace vela::app
