#pragma once

#include <QtGlobal>

namespace vela::db {
class Transaction;
}

namespace vela::bench {

// What the benchmark cases need to know about a generated estimate: how many rows each level
// has, and one example position with the sizes of the sheets on its way down.
struct WorkingSet
{
    struct Sheet
    {
        int rows = 0;
        // Rows of the sheet's group-sum query: one per subtotal group plus one for the rows
        // outside every group.
        int groupSumRows = 0;
    };

    int summaryRows = 0;
    int breakdownRows = 0;
    int detailRows = 0;
    int subtotalRows = 0; // already counted in the levels above
    int groups = 0;

    // The example is the largest detail sheet of the work type with the largest breakdown
    // sheet, so that opening its sheets shows the worst the estimate holds; exampleS is an
    // ordinary, non-percentage detail row near the middle of that sheet.
    int exampleL = 0;
    int exampleM = 0;
    int exampleS = 0;

    Sheet summarySheet;
    Sheet exampleBreakdownSheet;
    Sheet exampleDetailSheet;

    int totalRows() const { return summaryRows + breakdownRows + detailRows; }
};

// Fills the empty line table M_2W with an estimate of about `lines` rows (exactly `lines` from
// 60 on): 20 work types, each with a breakdown sheet and detail sheets under most breakdown
// rows, Japanese names and units, formula quantities, percentage lines, negative credits and
// subtotal groups. Every stored amount is what the sheet's own calculation gives: line amounts
// truncated toward zero, subtotal rows carrying their group sums, and every parent with a lower
// sheet rolled up from it (breakdown rows 9998, summary rows 9999). The same seed gives the
// same rows. Inserts through one prepared statement in the given transaction, which the
// caller commits.
WorkingSet generateWorkingSet(db::Transaction &transaction, int lines, quint32 seed);

} // namespace vela::bench
