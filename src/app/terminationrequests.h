#pragma once

#include <QObject>

class QSocketNotifier;

namespace vela::app {

// A request from outside to end the program (SIGTERM, as a shutdown or `kill` sends it),
// delivered on the event loop: the program then ends as its user would end it, instead of
// dying in the middle of a write. One object per process, made once the database client has
// been used (it sets a handler of its own on first use, which swallows the signal); a request
// that comes before anyone listens is kept.
class TerminationRequests : public QObject
{
    Q_OBJECT
public:
    explicit TerminationRequests(QObject *parent = nullptr);
    ~TerminationRequests() override;

    // Whether a request has come already.
    bool pending() const { return m_pending; }

signals:
    void requested();

private:
    QSocketNotifier *m_notifier = nullptr;
    bool m_pending = false;
};

} // namespace vela::app
