#include "printpages.h"

#include "output/printing/pagecanvas.h"

#include "base/usererror.h"
#include "tools/wholefile.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>

namespace vela::output {

void printPages(QPrinter &printer, int pageCount, const PagePainter &paint)
{
    // Pages are numbered from 1 in the dialog; 0 means no range.
    const int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount) : pageCount;
    // A PDF file is painted into a scratch file and written whole once its text is repaired,
    // so that a failure leaves an older file of that name as it was.
    const QString path
            = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    QTemporaryFile scratch;
    if (!path.isEmpty()) {
        if (!scratch.open())
            throw base::UserError(QStringLiteral("PDF を書き込めません: %1（%2）")
                                          .arg(scratch.fileName(), scratch.errorString()));
        scratch.close();
        printer.setOutputFileName(scratch.fileName());
    }
    TextLayer layer;
    {
        QPainter painter(&printer);
        for (int page = first; page < last; ++page) {
            if (page > first)
                printer.newPage();
            paint(painter, page, &layer);
        }
    }
    if (path.isEmpty())
        return;
    printer.setOutputFileName(path);
    QFile written(scratch.fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw base::UserError(QStringLiteral("PDF を読めません: %1（%2）")
                                      .arg(scratch.fileName(), written.errorString()));
    const QByteArray repaired = repairPdfText(written.readAll(), layer);
    if (const auto failure = tools::writeWholeFile(path, repaired))
        throw base::UserError(*failure);
}

} // namespace vela::output
