#pragma once

#include "benchcase.h"

#include <QString>

namespace vela::bench {

// 印刷 from the print-number file on: today stamped on the registered estimate as its issue
// date and the local print copy made of its registered lines with their print marks.
void copyRegisteredForPrint(const BenchData &data);

// The 見積書 PDF of the registered estimate from the local print copy, as vela-print --pdf
// writes it: the copy read, the pages laid out and painted, the text maps repaired.
void writeEstimatePdf(const BenchData &data);

// How many pages that PDF has, for the figure's line.
QString estimatePdfPages(const BenchData &data);

} // namespace vela::bench
