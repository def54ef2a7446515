#include "pdftext.h"

#include "pagecanvas.h"

#include "base/usererror.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace vela::output {

void writePdf(const QString &path,
              const QString &title,
              int pages,
              const PagePainter &paint,
              const QPageLayout &layout)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, file.errorString()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TextLayer layer;
    {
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
    if (file.write(repaired) != repaired.size() || !file.commit())
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, file.errorString()));
}

} // namespace vela::output
