/*
 * Runs a caller's change on a PDF held in memory through qpdf and returns the rewritten bytes. Any
 * qpdf failure becomes a user error worded by the caller.
 */
#include "pdfedit.h"

#include "base/usererror.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace vela::output {

QByteArray
editPdf(const QByteArray &pdf, const QString &failure, const std::function<void(QPDF &)> &change)
{
    try {
        QPDF document;
        document.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        change(document);
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()),
                          qsizetype(out->getSize()));
    } catch (const base::UserError &) {
        throw;
    } catch (const std::exception &e) {
        throw base::UserError(failure.arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace vela::output
