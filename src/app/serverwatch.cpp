#include "serverwatch.h"

#include "tools/wholefile.h"

namespace vela::app {

ServerWatch::ServerWatch(LocalServer::Options options, base::Messages &messages, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_messages(messages)
{
    connect(&m_timer, &QTimer::timeout, this, &ServerWatch::check);
}

void ServerWatch::start(std::chrono::milliseconds interval)
{
    check();
    m_timer.start(interval);
}

void ServerWatch::check()
{
    // A notice waits for the user in a loop of its own, where the timer fires again.
    if (m_checking)
        return;
    m_checking = true;
    look();
    m_checking = false;
}

void ServerWatch::look()
{
    if (LocalServer::runningPid(m_options.root) != 0) {
        m_watching = true;
        return;
    }
    // Another server answering on the port (started by another program of the workstation, or
    // not ours at all) is left alone.
    if (!m_watching || LocalServer::isAnswering(m_options.port))
        return;
    const std::optional<QString> tooFull
            = tools::checkFreeSpace(m_options.root, LocalServer::minimumRoom);
    if (!m_down) {
        m_down = true;
        m_messages.notice(
                QStringLiteral("データベースサーバーが停止しました。今の操作は行っていません。\n")
                + (tooFull ? QStringLiteral("原因: ディスクの空き容量が足りません。\n") + *tooFull
                                     + QStringLiteral("\n空き容量ができしだい、サーバーを"
                                                      "起動し直します。")
                           : QStringLiteral("原因は分かりません。サーバーを起動し直します。")));
    }
    if (tooFull)
        return;
    try {
        LocalServer(m_options).ensureRunning();
        m_down = false;
        m_toldRestartFailure = false;
        m_messages.notice(QStringLiteral("データベースサーバーを起動し直しました。"
                                         "もう一度操作してください。"));
    } catch (const ServerError &e) {
        // told once; the next look tries again
        if (!m_toldRestartFailure)
            m_messages.notice(e.message());
        m_toldRestartFailure = true;
    }
}

} // namespace vela::app
