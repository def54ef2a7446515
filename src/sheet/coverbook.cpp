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
    CoverHeader h;
    if (!m_sheets.read([&](db::Transaction &tx) {
            h = readCover(tx);
            return true;
        }))
        return std::nullopt;
    const QDate today = m_sheets.clock().now().date();
    if (!h.stored) {
        h.estimateDate = today;
        h.status = statusCaptions().first();
        if (masters::Lookups *lookups = m_sheets.lookups())
            base::perform(lookups->connection(), m_sheets.messages(), [&](db::Transaction &tx) {
                h.rate = rateInForce(tx, h.estimateDate).value_or(0);
            });
    }
    if (h.estimateDate.isNull())
        h.estimateDate = today;
    return h;
}

std::optional<CoverLines> CoverBook::readLines()
{
    // The totals are read again after the operation that changed them, which has told the
    // user already if the server went away.
    CoverLines lines;
    if (!base::followUp(m_sheets.workConnection(), m_sheets.messages(), [&](db::Transaction &tx) {
            const SummaryTotals totals = summaryTotals(tx);
            lines.estimate = totals.estimate;
            lines.budget = totals.budget;
            lines.nonTaxable = nonTaxableAmount(tx);
            return true;
        }))
        return std::nullopt;
    return lines;
}

std::optional<CoverHeader> CoverBook::confirm(const CoverHeader &shown)
{
    CoverHeader stored;
    if (!m_sheets.perform([&](db::Transaction &tx) {
            stored = confirmCover(tx, shown);
            return true;
        }))
        return std::nullopt;
    return stored;
}

QString CoverBook::branchName(qint64 code)
{
    masters::Lookups *lookups = m_sheets.lookups();
    return lookups && code > 0 ? lookups->branchName(code) : QString();
}

} // namespace vela::sheet
