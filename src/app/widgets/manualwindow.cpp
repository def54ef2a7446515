/*
 * Shows a PDF manual in its own top-level window, with the document's bookmark tree on the left
 * and its pages on the right. The bookmark model and the page view share one QPdfDocument, so a
 * single load fills both. showChapter loads the file only when it changes or is not ready, then
 * jumps to the first top-level bookmark whose title matches. The loaded path is kept for
 * openInViewer, which hands the same file to the desktop's viewer.
 */
#include "manualwindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeySequence>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace vela::app {

ManualWindow::ManualWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_document(new QPdfDocument(this))
    , m_bookmarks(new QPdfBookmarkModel(this))
    , m_contents(new QTreeView(this))
    , m_view(new QPdfView(this))
{
    setObjectName(QStringLiteral("ManualWindow"));
    setWindowTitle(QStringLiteral("VELA 見積 操作マニュアル"));
    m_bookmarks->setDocument(m_document);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_contents->setModel(m_bookmarks);
    m_contents->setHeaderHidden(true);
    m_contents->header()->setStretchLastSection(true);
    m_view->setObjectName(QStringLiteral("pages"));
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    auto *bar = new QToolBar(this);
    QAction *fit = bar->addAction(QStringLiteral("幅に合わせる"));
    connect(fit, &QAction::triggered, this, [this] {
        m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    });
    QAction *whole = bar->addAction(QStringLiteral("ページ全体"));
    connect(whole, &QAction::triggered, this, [this] {
        m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
    });
    QAction *viewer = bar->addAction(QStringLiteral("PDFビューアーで開く"));
    viewer->setToolTip(QStringLiteral("検索や印刷のために、マニュアルをPDFビューアーで開きます。"));
    connect(viewer, &QAction::triggered, this, &ManualWindow::openInViewer);
    bar->addSeparator();
    QAction *close = bar->addAction(QStringLiteral("閉じる"));
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence::Close});
    connect(close, &QAction::triggered, this, &QWidget::close);

    auto *split = new QSplitter(this);
    split->addWidget(m_contents);
    split->addWidget(m_view);
    // The pages take all extra width when the window grows; the contents column stays near its 260
    // pixels.
    split->setStretchFactor(1, 1);
    split->setSizes({260, 900});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);

    connect(m_contents, &QTreeView::activated, this, [this](const QModelIndex &index) {
        m_view->pageNavigator()->jump(
                index.data(int(QPdfBookmarkModel::Role::Page)).toInt(),
                index.data(int(QPdfBookmarkModel::Role::Location)).toPointF());
    });
    // A single click is forwarded to activated, so it jumps just as Enter or a double click does.
    connect(m_contents, &QTreeView::clicked, m_contents, &QTreeView::activated);
    resize(1200, 900);
}

bool ManualWindow::showChapter(const QString &path, const QString &chapter)
{
    // Reloads when the path differs or the last load failed, so a file that could not be read is
    // tried again on the next call.
    if (path != m_path || m_document->status() != QPdfDocument::Status::Ready) {
        // Cleared before loading so a failed load leaves no path, and openInViewer then does
        // nothing.
        m_path.clear();
        if (m_document->load(path) != QPdfDocument::Error::None)
            return false;
        m_path = path;
        // Runs after the load because the bookmark rows exist only then.
        m_contents->expandAll();
    }
    QModelIndex found;
    // Only top-level bookmarks are compared, by exact title; sections below a chapter never match,
    // and the first of equal titles wins.
    for (int row = 0; row < m_bookmarks->rowCount(); ++row) {
        const QModelIndex index = m_bookmarks->index(row, 0);
        if (index.data(int(QPdfBookmarkModel::Role::Title)).toString() == chapter) {
            found = index;
            break;
        }
    }
    show();
    raise();
    activateWindow();
    if (found.isValid()) {
        m_contents->setCurrentIndex(found);
        m_view->pageNavigator()->jump(
                found.data(int(QPdfBookmarkModel::Role::Page)).toInt(),
                found.data(int(QPdfBookmarkModel::Role::Location)).toPointF());
    } else {
        // No matching chapter: the first page, at its top.
        m_view->pageNavigator()->jump(0, QPointF());
    }
    return true;
}

int ManualWindow::currentPage() const
{
    return m_view->pageNavigator()->currentPage();
}

void ManualWindow::openInViewer()
{
    if (!m_path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_path));
}

} // namespace vela::app
