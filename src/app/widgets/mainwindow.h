#pragma once

#include <QMainWindow>

class QTabWidget;

namespace vela::app {

class Messages;
class Session;

// TForm1: one estimate on four pages — the cover page (表題) and the summary (集計表),
// breakdown (内訳書) and detail (明細書) sheets. The extra pages exist with their tabs hidden;
// pages change through buttons.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(Session &session, Messages &messages, QWidget *parent = nullptr);

    static QString applicationTitle();

    int sheetFontSize() const { return m_sheetFontSize; }
    bool faceToFace() const { return m_faceToFace; }
    // Set by operations that end the program themselves (after a restore, when handing over to
    // another program); closing then asks nothing.
    void setClosingItself(bool closing) { m_closingItself = closing; }

public slots:
    void bringToFront();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applyStartSettings();

    Session &m_session;
    Messages &m_messages;
    QTabWidget *m_pages;
    int m_sheetFontSize = 0;
    bool m_faceToFace = false;
    bool m_explanationDisabled = false;
    bool m_closingItself = false;
};

} // namespace vela::app
