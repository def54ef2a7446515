/*
 * Builds a dialog with a bar and a 中止 button, and hands the import a callback that moves the bar
 * and returns false once the user has cancelled. For the first 400 ms the callback leaves the
 * dialog hidden and handles only non-input events. After that it shows the dialog and processes
 * every event, so the button and closing the window can reach the flag.
 */
#include "progresswindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vela::tools {

namespace {
constexpr int steps = 1000;
// An import shorter than this shows no window.
constexpr qint64 showAfterMilliseconds = 400;
} // namespace

ProgressWindow::ProgressWindow(QWidget *parent, const QString &text)
    : m_dialog(std::make_unique<QDialog>(parent))
    , m_bar(new QProgressBar(m_dialog.get()))
{
    m_dialog->setObjectName(QStringLiteral("ProgressWindow"));
    m_dialog->setWindowTitle(QStringLiteral("取込"));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_bar->setRange(0, steps);
    auto *cancel = new QPushButton(QStringLiteral("中止"), m_dialog.get());
    cancel->setObjectName(QStringLiteral("SB_CANCEL"));
    auto *layout = new QVBoxLayout(m_dialog.get());
    layout->addWidget(new QLabel(text, m_dialog.get()));
    layout->addWidget(m_bar);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // Both paths only set m_cancelled; the import learns of it at its next progress call.
    QObject::connect(cancel, &QPushButton::clicked, m_dialog.get(), [this] { m_cancelled = true; });
    QObject::connect(
            m_dialog.get(), &QDialog::rejected, m_dialog.get(), [this] { m_cancelled = true; });
    m_started.start();
}

ProgressWindow::~ProgressWindow() = default;

Progress ProgressWindow::progress()
{
    // The lambda holds this, so it must not be called after the ProgressWindow is destroyed.
    return [this](qint64 done, qint64 total) {
        if (!m_dialog->isVisible()) {
            if (m_started.elapsed() < showAfterMilliseconds) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                return !m_cancelled;
            }
            m_dialog->show();
        }
        // Computed in 64 bits and capped at steps, so 3 of 4 gives 750; a total of zero or less
        // shows an empty bar.
        m_bar->setValue(total > 0 ? int(std::min<qint64>(done * steps / total, steps)) : 0);
        QCoreApplication::processEvents();
        return !m_cancelled;
    };
}

} // namespace vela::tools
