#pragma once

#include "cover.h"
#include "coverfigures.h"

#include <QDate>
#include <QString>

#include <optional>

namespace vela::sheet {

class WorkingSheets;

// What the money block of the cover page works from: A and B of the summary sheet and N of
// the lines. Read when the page shows the working set anew, not on each keystroke.
struct CoverLines
{
    qint64 estimate = 0;   // A
    qint64 budget = 0;     // B
    qint64 nonTaxable = 0; // N
};

// The cover page's operations on the working header (and the shared lookups it names): each
// runs in a transaction of its own and tells its errors through the sheets' messages.
// Registering confirms the cover through the same confirm().
class CoverBook
{
public:
    explicit CoverBook(WorkingSheets &sheets);

    // The working header; a new estimate gets the day, 営業中 and the rate in force that day.
    std::optional<CoverHeader> open();
    std::optional<CoverLines> readLines();
    // 表紙確定: the figures worked from the lines and the header's discount, rate and rounding,
    // and M_1 replaced by the header with them. Returns the header as stored.
    std::optional<CoverHeader> confirm(const CoverHeader &shown);
    // The branch name beside 支店ＣＤ; empty without the shared database or such a branch.
    QString branchName(qint64 code);

private:
    WorkingSheets &m_sheets;
};

} // namespace vela::sheet
