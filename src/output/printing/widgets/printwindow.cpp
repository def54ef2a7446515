/*
 * A main window that previews an estimate and prints it or saves it as PDF. One QPrinter owned by
 * the window feeds both the preview widget and the print dialog. The preview's paintRequested
 * calls paint, which lays out the current EstimateDocument through printPages. Choosing another
 * document in the combo box replaces m_document and asks the preview to repaint. Printing clears
 * the page range afterward so the preview shows every page again, and saving goes through
 * writePdf. Failures appear as notices through messages.
 */
#include "printwindow.h"

#include "output/printing/pagecanvas.h"
#include "output/printing/pdftext.h"
#include "printpages.h"

#include "base/usererror.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace vela::output {

PrintWindow::PrintWindow(PrintEstimate estimate,
                         Office office,
                         base::Messages &messages,
                         QWidget *parent)
    : QMainWindow(parent)
    , m_estimate(std::move(estimate))
    , m_office(std::move(office))
    , m_messages(messages)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("TForm_MITU_PRINT"));
    setWindowTitle(windowTitleText());
    m_printer->setPageLayout(landscapeA4());
    m_printer->setFullPage(true);
    m_printer->setDocName(windowTitleText());

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    m_choice = new QComboBox(central);
    m_choice->setObjectName(QStringLiteral("CB_DOCUMENT"));
    // Index 0 is the estimate and index 1 the budget; the handler at 878 and chooseDocument both
    // rely on this order.
    m_choice->addItems({QStringLiteral("見積書"), QStringLiteral("実行予算書")});
    const auto button = [central](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, central);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        return b;
    };
    QPushButton *print = button(
            "BT_PRINT", QStringLiteral("印刷"), QStringLiteral("プリンターに印刷します。"));
    QPushButton *pdf = button(
            "BT_PDF", QStringLiteral("PDF保存"), QStringLiteral("PDFファイルに保存します。"));
    QPushButton *larger = button("BT_ZOOMIN", QStringLiteral("拡大"), QString());
    QPushButton *smaller = button("BT_ZOOMOUT", QStringLiteral("縮小"), QString());
    QPushButton *close = button(
            "BT_CLOSE", QStringLiteral("閉じる"), QStringLiteral("見積印刷を閉じます。（Esc）"));
    bar->addWidget(new QLabel(QStringLiteral("帳票"), central));
    bar->addWidget(m_choice);
    bar->addSpacing(16);
    bar->addWidget(print);
    bar->addWidget(pdf);
    bar->addSpacing(16);
    bar->addWidget(larger);
    bar->addWidget(smaller);
    bar->addStretch();
    bar->addWidget(close);
    layout->addLayout(bar);
    // Stays hidden until showNotices is given a non-empty list.
    m_notices = new QLabel(central);
    m_notices->setObjectName(QStringLiteral("LB_NOTICE"));
    m_notices->setStyleSheet(QStringLiteral("color: #a00000;"));
    m_notices->setWordWrap(true);
    m_notices->hide();
    layout->addWidget(m_notices);

    // The document must exist before the preview is created and connected, since its paint uses
    // *m_document.
    m_document = std::make_unique<EstimateDocument>(m_estimate, m_office, DocumentKind::Estimate);
    m_preview = new QPrintPreviewWidget(m_printer.get(), central);
    m_preview->setObjectName(QStringLiteral("PREVIEW"));
    m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_preview->fitToWidth();
    layout->addWidget(m_preview, 1);
    setCentralWidget(central);

    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &PrintWindow::paint);
    // Any index other than 1 selects the estimate.
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        chooseDocument(index == 1 ? DocumentKind::Budget : DocumentKind::Estimate);
    });
    connect(print, &QPushButton::clicked, this, &PrintWindow::print);
    connect(pdf, &QPushButton::clicked, this, &PrintWindow::askAndSavePdf);
    connect(larger, &QPushButton::clicked, m_preview, [this] { m_preview->zoomIn(); });
    connect(smaller, &QPushButton::clicked, m_preview, [this] { m_preview->zoomOut(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The keys of a document window: Ctrl+P prints, Esc and Ctrl+W close.
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // The shortcut is added to the tooltip so the button advertises its key.
    print->setToolTip(print->toolTip() + QStringLiteral("（Ctrl+P）"));
    auto *closeKeys = new QAction(this);
    closeKeys->setObjectName(QStringLiteral("AC_CLOSE"));
    closeKeys->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    addAction(closeKeys);
    connect(closeKeys, &QAction::triggered, this, &QWidget::close);
    resize(1280, 900);
}

PrintWindow::~PrintWindow() = default;

QString PrintWindow::windowTitleText()
{
    return QStringLiteral("見積印刷");
}

void PrintWindow::chooseDocument(DocumentKind kind)
{
    // Returning on the same kind also ends the loop when setCurrentIndex below emits
    // currentIndexChanged and the handler calls back here.
    if (kind == m_document->kind())
        return;
    m_document = std::make_unique<EstimateDocument>(m_estimate, m_office, kind);
    m_choice->setCurrentIndex(kind == DocumentKind::Budget ? 1 : 0);
    m_preview->updatePreview();
}

void PrintWindow::showNotices(const QStringList &notices)
{
    m_notices->setText(notices.join(u'\n'));
    m_notices->setVisible(!notices.isEmpty());
}

// Errors are caught here because paint runs from the preview's signal as well as from print.
void PrintWindow::paint(QPrinter *printer)
{
    const EstimateDocument &document = *m_document;
    try {
        printPages(*printer, document.pageCount(), pagesOf(document));
    } catch (const base::UserError &e) {
        m_messages.notice(e.message());
    }
}

void PrintWindow::print()
{
    QPrintDialog dialog(m_printer.get(), this);
    // Offers pages 1 to pageCount; printPages reads the chosen range back from the printer.
    dialog.setMinMax(1, m_document->pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The pages are laid out for A4 landscape whatever the dialog was set to.
    m_printer->setPageOrientation(QPageLayout::Landscape);
    // Set again after the dialog because the dialog may have changed it, while the pages are drawn
    // full-page.
    m_printer->setFullPage(true);
    paint(m_printer.get());
    // The preview shows every page again.
    m_printer->setFromTo(0, 0);
}

bool PrintWindow::savePdf(const QString &path)
{
    try {
        const EstimateDocument &document = *m_document;
        writePdf(path, document.title(), document.pageCount(), pagesOf(document));
        return true;
    } catch (const base::UserError &e) {
        m_messages.notice(e.message());
        return false;
    }
}

void PrintWindow::askAndSavePdf()
{
    // Falls back to the home folder when there is no Documents folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    // A title T and estimate number 123 give T_123.pdf; an estimate without a number gives
    // T_0.pdf.
    const QString name = QStringLiteral("%1_%2.pdf")
                                 .arg(m_document->title())
                                 .arg(m_estimate.header.estimateNo.value_or(0));
    const QString path = QFileDialog::getSaveFileName(this,
                                                      QStringLiteral("PDF保存"),
                                                      QDir(folder).filePath(name),
                                                      QStringLiteral("PDF (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // Success is reported only when savePdf did not already raise a failure notice.
    if (savePdf(path))
        m_messages.notice(QStringLiteral("PDFを保存しました。\n") + path);
}

} // namespace vela::output
