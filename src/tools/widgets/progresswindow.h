#pragma once

#include "tools/csvreader.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QDialog;
class QProgressBar;
class QWidget;

namespace vela::tools {

// The progress bar with 中止 of a long import. It shows itself once the import has taken a
// moment and then keeps the other windows from input, since the import holds a transaction
// open; before that it only lets the windows repaint. 中止 (or closing it) makes the import stop
// and roll back.
class ProgressWindow
{
public:
    ProgressWindow(QWidget *parent, const QString &text);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // What the import reports to; false once 中止 was pressed.
    Progress progress();

private:
    std::unique_ptr<QDialog> m_dialog;
    QProgressBar *m_bar;
    QElapsedTimer m_started;
    bool m_cancelled = false;
};

} // namespace vela::tools
