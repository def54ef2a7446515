#include "endonrequest.h"

#include "app/terminationrequests.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace vela::app {

namespace {

// A dialog's own loop has to unwind before the window behind it can close: one dialog is
// closed per turn of the event loop until none is left.
void closeDialogsThen(QPointer<QWidget> window, std::function<void()> close, int turnsLeft)
{
    if (!window)
        return;
    if (QWidget *dialog = QApplication::activeModalWidget(); dialog && turnsLeft > 0) {
        dialog->close();
        QTimer::singleShot(0, window, [window, close, turnsLeft] {
            closeDialogsThen(window, close, turnsLeft - 1);
        });
        return;
    }
    close();
}

} // namespace

void endOnRequest(TerminationRequests &requests, QWidget &window, std::function<void()> close)
{
    const auto end = [target = QPointer<QWidget>(&window), close] {
        closeDialogsThen(target, close, 20);
    };
    QObject::connect(&requests, &TerminationRequests::requested, &window, end);
    if (requests.pending())
        QTimer::singleShot(0, &window, end);
}

} // namespace vela::app
