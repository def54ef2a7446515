/*
 * Paints every page through Qt's PDF writer into memory while a text layer records each glyph
 * drawn. The PDF's text is then repaired with that layer, and the file is written in one go.
 */
#include "pdftext.h"

#include "pagecanvas.h"

#include "base/usererror.h"
#include "tools/wholefile.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace vela::output {

void writePdf(const QString &path,
              const QString &title,
              int pages,
              const PagePainter &paint,
              const QPageLayout &layout)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TextLayer layer;
    {
        // The inner scope destroys the painter and the writer before the buffer is read; the
        // painter's destruction ends painting and finishes the PDF.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("VELA 見積"));
        writer.setPageLayout(layout);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            paint(painter, page, &layer);
        }
    }
    const QByteArray repaired = repairPdfText(buffer.data(), layer);
    if (const auto failure = tools::writeWholeFile(path, repaired))
        throw base::UserError(*failure);
}

} // namespace vela::output
