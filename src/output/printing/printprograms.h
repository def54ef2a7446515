#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QProcess;

namespace vela::output {

// The separate programs the estimate window starts.
QString estimatePrintProgram(); // vela-print, the 見積印刷 window
QString orderPrintProgram();    // vela-order-print, the order printing (発注印刷)

// Where a program of the system is: its copy in the program folder when there is one, else
// beside the running program. None when neither exists.
std::optional<QString> findProgram(const QString &programFolder, const QString &name);

// When the folder of the other programs is set (NET.inf, EXE_PATH.inf), the program there
// replaces the copy in the program folder, so that every workstation prints with the office's
// version. Nothing happens when that folder has no such program; returns false only when a
// copy that should have been made failed.
bool copyFromSharedFolder(const QString &sharedFolder,
                          const QString &programFolder,
                          const QString &name);

// Starts `program` in the program folder. Throws base::UserError, saying what failed, when it
// cannot be started.
std::unique_ptr<QProcess> startProgram(const QString &program,
                                       const QString &programFolder,
                                       const QStringList &arguments = {});
// The same, for a program nobody waits for; it keeps running when this one ends.
void startDetachedProgram(const QString &program,
                          const QString &programFolder,
                          const QStringList &arguments = {});
// Keeps the event loop turning (input included; the caller disables what must not be used)
// until the program has ended.
void waitForEnd(QProcess &process);

// Each 見積印刷 window of a program folder listens on a local socket of its own, so that the
// estimate window can close the ones still open before it prints again.
class PrintWindowChannel : public QObject
{
    Q_OBJECT
public:
    explicit PrintWindowChannel(const QString &programFolder, QObject *parent = nullptr);
    ~PrintWindowChannel() override;

signals:
    void closeRequested();

private:
    QLocalServer *m_server;
};

// Asks every open 見積印刷 window of the program folder to close and waits (a few seconds at
// most) until each has gone. Returns how many were asked.
int closePrintWindows(const QString &programFolder);

} // namespace vela::output
