#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

namespace vela::test {

// Runs `use` on the modal dialog of type T that opens next; one that is left open is closed,
// so that the test fails instead of hanging.
template<typename T>
void whenOpen(const std::function<void(T *)> &use)
{
    QTimer::singleShot(0, [use] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "the expected window did not open");
        use(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace vela::test
