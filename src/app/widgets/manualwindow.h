#pragma once

#include <QWidget>

class QPdfBookmarkModel;
class QPdfDocument;
class QPdfView;
class QTreeView;

namespace vela::app {

// The user manual beside the windows: its bookmarks (chapters and sections) on the left, its
// pages on the right, opened at the chapter of the window whose help button was pressed.
// 「PDFビューアーで開く」 hands the file to the desktop's own viewer (to search or print it).
class ManualWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ManualWindow(QWidget *parent = nullptr);

    // Shows the manual at `path` at the chapter titled `chapter` (the first page when it has no
    // such chapter). False when the file cannot be read as a PDF.
    bool showChapter(const QString &path, const QString &chapter);

    // The page shown (from 0), for the tests.
    int currentPage() const;

private:
    void openInViewer();

    QPdfDocument *m_document;
    QPdfBookmarkModel *m_bookmarks;
    QTreeView *m_contents;
    QPdfView *m_view;
    QString m_path;
};

} // namespace vela::app
