#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace vela::app {

// One running program per program folder. The first process listens on a local socket; a
// later one finds it, asks it to come to the front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &programFolder, QObject *parent = nullptr);

    // False when another process already runs for this folder (it has been asked to show
    // itself).
    bool isPrimary() const { return m_primary; }

signals:
    void raiseRequested();

private:
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};

} // namespace vela::app
