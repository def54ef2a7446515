/*
 * Runs the cover page's reads and writes against the working sheets. open() reads the working
 * header and gives a header not yet stored today's date, the first status caption and the rate in
 * force. readLines() reads A, B and N in one transaction, and confirm() stores the header through
 * the sheets' write. The shared lookups connection is optional: without it the rate of a new
 * header is left as read, and branch names come back empty.
 */
#include "coverbook.h"

#include "workingsheets.h"

#include "base/operation.h"
#include "masters/lookups.h"

namespace vela::sheet {

CoverBook::CoverBook(WorkingSheets &sheets)
    : m_sheets(sheets)
{}

std::optional<CoverHeader> CoverBook::open()
{
    std::optional<CoverHeader> read = m_sheets.read(readCover);
    if (!read)
        return std::nullopt;
    CoverHeader &h = *read;
    const QDate today = m_sheets.clock().now().date();
    if (!h.stored) {
        h.estimateDate = today;
        h.status = statusCaptions().first();
        if (masters::Lookups *lookups = m_sheets.lookups())
            base::read(lookups->connection(), m_sheets.messages(), [&](db::Transaction &tx) {
                // A date before the tax table's first start date gives no rate, which counts as 0.
                h.rate = rateInForce(tx, h.estimateDate).value_or(0);
            });
    }
    // A stored header without an estimate date also gets today, so the page never works from a
    // null date.
    if (h.estimateDate.isNull())
        h.estimateDate = today;
    return read;
}

std::optional<CoverLines> CoverBook::readLines()
{
    // The totals are read again after the operation that changed them, which has told the
    // user already if the server went away.
    return base::read(
            m_sheets.workConnection(),
            m_sheets.messages(),
            [](db::Transaction &tx) {
                const SummaryTotals totals = summaryTotals(tx);
                return CoverLines{totals.estimate, totals.budget, nonTaxableAmount(tx)};
            },
            base::Step::FollowUp);
}

std::optional<CoverHeader> CoverBook::confirm(const CoverHeader &shown)
{
    return m_sheets.write(
            [&](db::Transaction &tx) { return std::optional(confirmCover(tx, shown)); });
}

QString CoverBook::branchName(qint64 code)
{
    masters::Lookups *lookups = m_sheets.lookups();
    return lookups && code > 0 ? lookups->branchName(code) : QString();
}

} // namespace vela::sheet
