#include "mainwindow.h"

#include "app/appsettings.h"
#include "app/messages.h"
#include "app/session.h"
#include "app/workstation.h"

#include "db/dberror.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>

namespace vela::app {

QString MainWindow::applicationTitle()
{
    return QStringLiteral("VELA 見積 ") + QStringLiteral(VELA_VERSION);
}

MainWindow::MainWindow(Session &session, Messages &messages, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_messages(messages)
    , m_pages(new QTabWidget(this))
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(applicationTitle());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    const QStringList captions = {QStringLiteral("表題"),
                                  QStringLiteral("集計表"),
                                  QStringLiteral("内訳書"),
                                  QStringLiteral("明細書")};
    for (int i = 1; i <= 10; ++i) {
        auto *page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(i));
        m_pages->addTab(page, captions.value(i - 1));
        m_pages->setTabVisible(i - 1, i <= 4);
    }
    setCentralWidget(m_pages);
    m_pages->setCurrentIndex(0);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    applyStartSettings();
}

void MainWindow::applyStartSettings()
{
    const QString folder = m_session.settings().programFolder;
    if (const auto size = readFontSize(folder)) {
        m_sheetFontSize = *size;
    } else {
        m_sheetFontSize = font().pointSize();
        try {
            writeFontSize(folder, m_sheetFontSize);
        } catch (const ConfigError &) {
            // a read-only program folder keeps the default size
        }
    }
    m_faceToFace = faceToFaceMode(folder);
    try {
        m_explanationDisabled = explanationWindowDisabled(m_session);
    } catch (const db::DbError &e) {
        m_messages.notice(e.message());
    }
}

void MainWindow::bringToFront()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QPoint at = pos();
        if (frameGeometry().right() > area.right())
            at.setX(std::max(0, area.right() - frameGeometry().width()));
        if (at.x() < 0)
            at.setX(0);
        move(at);
    }
    const CloseOutcome outcome = closeWorkstation(
            m_session, m_messages, m_sheetFontSize, m_closingItself, QDateTime::currentDateTime());
    if (outcome == CloseOutcome::Stayed) {
        m_pages->setCurrentIndex(0);
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace vela::app
