#include "printpages.h"

#include "output/printing/pagecanvas.h"

#include "base/usererror.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

namespace vela::output {

void printPages(QPrinter &printer, int pageCount, const PagePainter &paint)
{
    // Pages are numbered from 1 in the dialog; 0 means no range.
    const int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount) : pageCount;
    TextLayer layer;
    {
        QPainter painter(&printer);
        for (int page = first; page < last; ++page) {
            if (page > first)
                printer.newPage();
            paint(painter, page, &layer);
        }
    }
    const QString path = printer.outputFileName();
    if (printer.outputFormat() != QPrinter::PdfFormat || path.isEmpty())
        return;
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly))
        throw base::UserError(
                QStringLiteral("PDF を読めません: %1（%2）").arg(path, written.errorString()));
    const QByteArray repaired = repairPdfText(written.readAll(), layer);
    written.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(repaired) != repaired.size()
        || !file.commit())
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, file.errorString()));
}

} // namespace vela::output
