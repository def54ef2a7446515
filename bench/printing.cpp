/*
 * Runs the print path of the registered estimate as bench steps: stamping it and making its local
 * print copy, writing its PDF, and counting that PDF's pages. The last two read the print copy
 * through readDocument, which commits its read before the document is built from it.
 */
#include "printing.h"

#include "db/dberror.h"
#include "db/transaction.h"
#include "output/printing/estimatedocument.h"
#include "output/printing/pdftext.h"
#include "output/printing/printcopy.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace vela::bench {

namespace {

output::EstimateDocument readDocument(const BenchData &d)
{
    db::Transaction tx(*d.work);
    output::PrintEstimate estimate = output::readPrintCopy(tx, d.registeredNumber);
    tx.commit();
    return output::EstimateDocument(std::move(estimate), {}, output::DocumentKind::Estimate);
}

} // namespace

void copyRegisteredForPrint(const BenchData &d)
{
    // The issue date is stamped before the copy is made; a false result from makePrintCopy is
    // turned into a DbError, which stops the whole bench run.
    output::stampIssueDate(*d.estimate, d.registeredNumber, QDate::currentDate());
    if (!output::makePrintCopy(
                *d.work, *d.estimate, d.registeredNumber, output::PrintLines::Registered))
        throw db::DbError(
                u"The benchmark's estimate № %1 is not registered"_qs.arg(d.registeredNumber));
}

void writeEstimatePdf(const BenchData &d)
{
    const output::EstimateDocument document = readDocument(d);
    const QString path = QDir::temp().filePath(u"vela-bench-estimate.pdf"_qs);
    output::writePdf(path, document.title(), document.pageCount(), output::pagesOf(document));
    // The file goes to the temp directory under a fixed name and is removed straight away, so
    // repeated runs leave nothing behind.
    QFile::remove(path);
}

QString estimatePdfPages(const BenchData &d)
{
    // The copy is made here first, so the page count does not depend on an earlier case having
    // made it.
    copyRegisteredForPrint(d);
    return u"%1 pages"_qs.arg(readDocument(d).pageCount());
}

} // namespace vela::bench
