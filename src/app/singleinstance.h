#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace vela::app {

// One running program per program folder. The first process holds the folder's lock file for
// its lifetime; a later one fails to take it, asks the holder over a local socket to come to
// the front, and ends. A lock left by a run that crashed is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &programFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // False when another process already runs for this folder (it has been asked to show
    // itself).
    bool isPrimary() const { return m_primary; }

signals:
    void raiseRequested();

private:
    void listen(const QString &name);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};

} // namespace vela::app
