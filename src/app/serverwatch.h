#pragma once

#include "localserver.h"

#include "base/messages.h"

#include <QObject>
#include <QTimer>

namespace vela::app {

// Watches the private database server of this workstation while the program runs. When it
// stops, the user is told once, with the reason when it can be told (a full disk where the
// server keeps its lock table), and the server is started again once the reason is gone.
class ServerWatch : public QObject
{
    Q_OBJECT
public:
    ServerWatch(LocalServer::Options options, base::Messages &messages, QObject *parent = nullptr);

    // Looks every `interval` from now on.
    void start(std::chrono::milliseconds interval = std::chrono::seconds(3));

    // One look: the server of the folder runs, has stopped (told once), or is started again.
    void check();

private:
    void look();

    LocalServer::Options m_options;
    base::Messages &m_messages;
    QTimer m_timer;
    bool m_watching = false; // a server of this folder has been seen running
    bool m_down = false;     // and has stopped since; the user has been told
    bool m_toldRestartFailure = false;
    bool m_checking = false;
};

} // namespace vela::app
