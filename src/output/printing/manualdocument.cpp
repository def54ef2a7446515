#include "manualdocument.h"

#include "pagecanvas.h"
#include "pdfoutline.h"
#include "pdftext.h"

#include "base/usererror.h"
#include "tools/wholefile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <cmath>

namespace vela::output {

namespace {

// The paper and the margins of the manual's pages, in millimetres.
constexpr double paperWidth = 210;
constexpr double paperHeight = 297;
constexpr double marginLeft = 22;
constexpr double marginTop = 20;
constexpr double textWidth = paperWidth - 2 * marginLeft;
constexpr double textHeight = 250;
// The page number's baseline.
constexpr double footerTop = 280;

// The layout's device counts hundredths of a millimetre, the unit of our pages and faces.
constexpr int dotsPerInch = 2540;
// What the text layout counts one pixel of a picture as (a pixel of a 96 dpi screen).
constexpr double pictureDot = dotsPerInch / 96.0;

const QColor headingColour(0x1d, 0x4e, 0x89);
const QColor codeBackground(0xee, 0xf1, 0xf5);

// The lengths of the text's formats (margins, padding, borders, pictures) count pixels of a
// 96 dpi screen, which the layout scales to its device; these are given in our units.
double px(double units)
{
    return units / pictureDot;
}

double points(double pt)
{
    return pt * 25.4 / 72.0 * mm;
}

QTextCharFormat faceFormat(const QFont &font, const QColor &colour = Qt::black)
{
    QTextCharFormat f;
    f.setFont(font, QTextCharFormat::FontPropertiesAll);
    f.setForeground(colour);
    return f;
}

void setBlockText(QTextBlock block, const QTextCharFormat &format)
{
    QTextCursor c(block);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.setCharFormat(format);
    c.setBlockCharFormat(format);
}

struct Outline
{
    int level;
    QString title;
};

// The chapters' and sections' headings as the Markdown names them (not those inside code).
std::vector<Outline> outlineOf(const QString &markdown)
{
    std::vector<Outline> found;
    bool inCode = false;
    static const QRegularExpression heading(QStringLiteral("^(#{1,2})\\s+(.*?)\\s*#*\\s*$"));
    for (const QString &line : markdown.split(u'\n')) {
        if (line.startsWith(QLatin1String("```")))
            inCode = !inCode;
        if (inCode)
            continue;
        const QRegularExpressionMatch m = heading.match(line);
        if (m.hasMatch())
            found.push_back({int(m.capturedLength(1)), m.captured(2)});
    }
    return found;
}

// Notes each character of `text` drawn in `font` as the glyph its face gives it.
void noteText(TextLayer &layer, const QFont &font, const QString &text)
{
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Japanese);
    if (!raw.isValid())
        return;
    const int face = textFace(raw);
    for (const char32_t c : text.toUcs4()) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        if (!glyphs.isEmpty() && glyphs.front() != 0)
            layer.note(face, raw, glyphs.front(), c);
    }
}

} // namespace

QPageLayout portraitA4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

ManualDocument::ManualDocument(const QString &title,
                               const QString &subtitle,
                               const QStringList &chapters,
                               const QString &folder)
    : m_title(title)
    , m_sink(std::make_unique<QBuffer>())
    , m_measure(std::make_unique<QPdfWriter>(m_sink.get()))
    , m_document(std::make_unique<QTextDocument>())
{
    m_measure->setResolution(dotsPerInch);
    m_measure->setPageLayout(portraitA4());
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(gothic(10));
    // The faces' own advances, as the estimate documents measure them: the same on every
    // device, and read from the font's tables rather than from each glyph drawn.
    m_document->setUseDesignMetrics(true);

    const QString markdown = chapters.join(QStringLiteral("\n\n"));
    const std::vector<Outline> outline = outlineOf(markdown);

    // The title page and the table of contents, with room for the pages of each entry.
    QTextCursor c(m_document.get());
    QTextBlockFormat titleBlock;
    titleBlock.setAlignment(Qt::AlignHCenter);
    titleBlock.setTopMargin(px(80 * mm));
    c.setBlockFormat(titleBlock);
    c.setBlockCharFormat(faceFormat(gothic(28, true), headingColour));
    c.insertText(title);
    QTextBlockFormat subtitleBlock;
    subtitleBlock.setAlignment(Qt::AlignHCenter);
    subtitleBlock.setTopMargin(px(8 * mm));
    c.insertBlock(subtitleBlock, faceFormat(gothic(14)));
    c.insertText(subtitle);
    QTextBlockFormat contentsBlock;
    contentsBlock.setHeadingLevel(1);
    contentsBlock.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(contentsBlock);
    c.insertText(QStringLiteral("目次"));
    QTextTableFormat table;
    table.setBorder(0);
    table.setCellPadding(px(0.6 * mm));
    table.setCellSpacing(0);
    table.setTopMargin(px(4 * mm));
    table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 88),
                                     QTextLength(QTextLength::PercentageLength, 12)});
    m_contentsRows = int(outline.size());
    QTextTable *contents = c.insertTable(std::max(1, m_contentsRows), 2, table);
    for (int row = 0; row < m_contentsRows; ++row) {
        const Outline &entry = outline[size_t(row)];
        QTextCursor cell = contents->cellAt(row, 0).firstCursorPosition();
        QTextBlockFormat indent;
        indent.setLeftMargin(entry.level == 1 ? 0 : px(6 * mm));
        indent.setTopMargin(entry.level == 1 ? px(2 * mm) : 0);
        cell.setBlockFormat(indent);
        cell.insertText(entry.title,
                        faceFormat(gothic(entry.level == 1 ? 11 : 10, entry.level == 1)));
        QTextCursor page = contents->cellAt(row, 1).firstCursorPosition();
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        right.setTopMargin(indent.topMargin());
        page.setBlockFormat(right);
        page.insertText(QStringLiteral("0"), faceFormat(gothic(entry.level == 1 ? 11 : 10)));
    }

    // The chapters, each from a new page.
    c.movePosition(QTextCursor::End);
    c.insertBlock(QTextBlockFormat(), faceFormat(gothic(10)));
    const int chaptersStart = c.position();
    c.insertMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // The first chapter's heading is inserted into the empty block above and keeps that block's
    // plain format: it is made the heading it was written as.
    if (QTextBlock first = m_document->findBlock(chaptersStart);
        !outline.empty() && first.text() == outline.front().title) {
        QTextBlockFormat heading = first.blockFormat();
        heading.setHeadingLevel(outline.front().level);
        QTextCursor(first).setBlockFormat(heading);
    }

    // The pictures, read here so that a missing one is named, as wide as they are on the
    // screen but no wider than the text.
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QString name = image.name();
            const QImage picture(QDir(folder).filePath(name));
            if (picture.isNull())
                throw base::UserError(QStringLiteral("写真 %1 を読めません（%2）。")
                                              .arg(name, QDir(folder).absolutePath()));
            m_document->addResource(QTextDocument::ImageResource, QUrl(name), picture);
            const double width = std::min(double(picture.width()), textWidth * mm / pictureDot);
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            QTextCursor at(m_document.get());
            at.setPosition(fragment.position());
            at.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            at.setCharFormat(image);
            QTextBlockFormat centred = b.blockFormat();
            centred.setAlignment(Qt::AlignHCenter);
            at.setBlockFormat(centred);
        }
    }
    style();
    // Laid out once, on the paper, when the whole text is there.
    m_document->documentLayout()->setPaintDevice(m_measure.get());
    m_document->setPageSize(QSizeF(textWidth * mm, textHeight * mm));
    fillPageNumbers();
}

ManualDocument::~ManualDocument() = default;

void ManualDocument::style()
{
    const double line = 150; // per cent of the font's height
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat format = b.blockFormat();
        const int level = format.headingLevel();
        if (level > 0) {
            static const double sizes[] = {18, 14, 12, 11, 10, 10};
            setBlockText(b,
                         faceFormat(gothic(sizes[std::min(level, 6) - 1], true),
                                    level <= 2 ? headingColour : QColor(Qt::black)));
            format.setTopMargin(level == 1 ? 0 : px((level == 2 ? 7 : 5) * mm));
            format.setBottomMargin(px((level == 1 ? 6 : 2.5) * mm));
            // every chapter starts a page; a section heading stays with its first lines
            format.setPageBreakPolicy(level == 1 ? QTextFormat::PageBreak_AlwaysBefore
                                                 : QTextFormat::PageBreak_Auto);
            QTextCursor(b).setBlockFormat(format);
            continue;
        }
        if (format.hasProperty(QTextFormat::BlockCodeFence)) {
            format.setBackground(codeBackground);
            format.setLeftMargin(format.leftMargin() + px(3 * mm));
            QTextCursor(b).setBlockFormat(format);
            setBlockText(b, faceFormat(gothic(9)));
            continue;
        }
        if (b.text() != QString(QChar::ObjectReplacementCharacter)) {
            format.setLineHeight(line, QTextBlockFormat::ProportionalHeight);
            if (!b.textList() && !format.hasProperty(QTextFormat::BlockQuoteLevel))
                format.setBottomMargin(px(2 * mm));
            QTextCursor(b).setBlockFormat(format);
        }
        // Code spans in the body face on a tint: our faces carry every character a PDF needs.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat chars = fragment.charFormat();
            if (chars.isImageFormat() || !chars.fontFixedPitch())
                continue;
            chars.setFont(gothic(9.5), QTextCharFormat::FontPropertiesAll);
            chars.setBackground(codeBackground);
            QTextCursor at(m_document.get());
            at.setPosition(fragment.position());
            at.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            at.setCharFormat(chars);
        }
    }
    for (QTextFrame *frame : m_document->rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table || table->format().border() == 0)
            continue;
        QTextTableFormat format = table->format();
        format.setBorder(px(points(0.5)));
        format.setBorderBrush(QColor(0x99, 0x99, 0x99));
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(px(1.2 * mm));
        format.setCellSpacing(0);
        format.setTopMargin(px(1 * mm));
        format.setBottomMargin(px(3 * mm));
        table->setFormat(format);
    }
}

std::vector<ManualHeading> ManualDocument::findHeadings() const
{
    std::vector<ManualHeading> found;
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    const double pageHeight = m_document->pageSize().height();
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level < 1 || level > 2)
            continue;
        const double top = layout->blockBoundingRect(b).top();
        const int page = int(std::floor(top / pageHeight));
        found.push_back({level, b.text(), page, marginTop + (top - page * pageHeight) / mm});
    }
    return found;
}

void ManualDocument::fillPageNumbers()
{
    m_headings = findHeadings();
    QTextTable *contents = nullptr;
    for (QTextFrame *frame : m_document->rootFrame()->childFrames())
        if ((contents = qobject_cast<QTextTable *>(frame)))
            break;
    // The table of contents lists the headings after its own.
    for (int row = 0; contents && row < m_contentsRows && row + 1 < int(m_headings.size()); ++row) {
        QTextTableCell cell = contents->cellAt(row, 1);
        QTextCursor c = cell.firstCursorPosition();
        c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        c.insertText(QString::number(m_headings[size_t(row) + 1].page + 1));
    }
    // The numbers are as wide as their place; the pages stay as they were laid out.
    m_headings = findHeadings();
}

int ManualDocument::pageCount() const
{
    return m_document->pageCount();
}

void ManualDocument::paintPage(QPainter &painter, int page, TextLayer *layer) const
{
    painter.save();
    const double scale = painter.device()->logicalDpiX() / double(dotsPerInch);
    painter.scale(scale, scale);
    const QString number = QString::number(page + 1);
    painter.setFont(gothic(9));
    painter.setPen(Qt::darkGray);
    if (page > 0) {
        if (layer)
            noteText(*layer, painter.font(), number);
        painter.drawText(
                paperRect(0, footerTop, paperWidth, 8), Qt::AlignHCenter | Qt::AlignTop, number);
    }

    const double pageHeight = m_document->pageSize().height();
    if (layer)
        noteLines(*layer, page * pageHeight, (page + 1) * pageHeight);
    painter.translate(marginLeft * mm, marginTop * mm - page * pageHeight);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, page * pageHeight, m_document->pageSize().width(), pageHeight);
    painter.setClipRect(context.clip);
    m_document->documentLayout()->draw(&painter, context);
    painter.restore();
}

void ManualDocument::noteLines(TextLayer &layer, double top, double bottom) const
{
    // The layout draws block after block (a table cell after cell) and each block line by line.
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
        const QRectF box = layout->blockBoundingRect(b);
        if (box.bottom() < top || box.top() >= bottom)
            continue;
        const QTextLayout *lines = b.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const double y = box.top() + line.y();
            if (y < top || y >= bottom)
                continue;
            const int from = b.position() + line.textStart();
            const int to = from + line.textLength();
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const int start = std::max(from, f.position());
                const int end = std::min(to, f.position() + f.length());
                if (start < end && !f.charFormat().isImageFormat())
                    noteText(layer,
                             f.charFormat().font(),
                             f.text().mid(start - f.position(), end - start));
            }
        }
    }
}

void writeManualPdf(const QString &path, const ManualDocument &manual)
{
    // The pages with their text maps repaired, in a file of their own beside the target; the
    // bookmarks are added to what it holds.
    QTemporaryFile pages(path + QStringLiteral(".XXXXXX"));
    if (!pages.open())
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, pages.errorString()));
    pages.close();
    writePdf(pages.fileName(), manual.title(), manual.pageCount(), pagesOf(manual), portraitA4());
    // The writer replaced the file by name: it is read by name.
    QFile written(pages.fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, written.errorString()));
    std::vector<OutlineEntry> outline;
    for (const ManualHeading &h : manual.headings())
        outline.push_back({h.level, h.title, h.page, h.top / 25.4 * 72});
    const QByteArray pdf = withOutline(written.readAll(), outline);
    if (const auto failure = tools::writeWholeFile(path, pdf))
        throw base::UserError(*failure);
}

} // namespace vela::output
