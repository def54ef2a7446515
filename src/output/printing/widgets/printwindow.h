#pragma once

#include "base/messages.h"
#include "output/printing/estimatedocument.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace vela::output {

// The 見積印刷 window of the print program: the pages of the chosen document (見積書 or
// 実行予算書) in a preview, and 印刷 (through the printer dialog), PDF保存 and 閉じる.
class PrintWindow : public QMainWindow
{
    Q_OBJECT
public:
    PrintWindow(PrintEstimate estimate,
                Office office,
                base::Messages &messages,
                QWidget *parent = nullptr);
    ~PrintWindow() override;

    static QString windowTitleText();

    const EstimateDocument &document() const { return *m_document; }
    void chooseDocument(DocumentKind kind);
    // What the documents leave out and why (a seal file that cannot be read …), shown once
    // above the pages; nothing when there is nothing to say.
    void showNotices(const QStringList &notices);
    // PDF保存 to that file, without the file dialog.
    bool savePdf(const QString &path);

    QComboBox *documentChoice() const { return m_choice; }
    QPrintPreviewWidget *preview() const { return m_preview; }

private:
    void print();
    void askAndSavePdf();
    void paint(QPrinter *printer);

    PrintEstimate m_estimate;
    Office m_office;
    base::Messages &m_messages;
    std::unique_ptr<EstimateDocument> m_document;
    std::unique_ptr<QPrinter> m_printer;
    QComboBox *m_choice;
    QLabel *m_notices;
    QPrintPreviewWidget *m_preview;
};

} // namespace vela::output
