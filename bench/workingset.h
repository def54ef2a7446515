#pragma once

#include <QtGlobal>

namespace vela::db {
class Transaction;
}

namespace vela::bench {

// What an estimate is generated for.
enum class WorkingSetShape {
    // An estimate of `lines` lines, every sheet numbered 1, 2, 3… in its order.
    Estimate,
    // The example detail sheet holds `lines` rows, in an estimate of about `lines` lines more:
    // a few subtotal groups, some materials entered more than once, a few confirmed rows.
    LargeDetailSheet,
    // The estimate of `lines` lines numbered as editing leaves it: numbers skipped where rows
    // were deleted, and rows added later carrying the highest numbers of their sheet.
    EditedNumbering,
};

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
        int subtotalRows = 0;
    };

    WorkingSetShape shape = WorkingSetShape::Estimate;
    int summaryRows = 0;
    int breakdownRows = 0;
    int detailRows = 0;
    int subtotalRows = 0; // already counted in the levels above
    int groups = 0;

    // The example is the largest detail sheet of the work type with the largest breakdown
    // sheet (with a large detail sheet: that sheet), so that opening its sheets shows the
    // worst the estimate holds; exampleS is an ordinary, non-percentage, unconfirmed detail
    // row near the middle of that sheet, with CNT exampleCnt.
    int exampleL = 0;
    int exampleM = 0;
    int exampleS = 0;
    int exampleCnt = 0;

    Sheet summarySheet;
    Sheet exampleBreakdownSheet;
    Sheet exampleDetailSheet;

    // Of the example detail sheet: the rows from the example row to the end (what a row
    // inserted or deleted there moves), the rows between the subtotal row above the example
    // row (or the top) and it (what a subtotal row inserted there gathers), and the rows the
    // material merge takes together: unconfirmed rows whose material another such row shares,
    // and the materials they share.
    int exampleRowsFrom = 0;
    int exampleRowsSinceSubtotal = 0;
    int duplicateRows = 0;
    int duplicateMaterials = 0;

    int totalRows() const { return summaryRows + breakdownRows + detailRows; }
    // What the requested size counts: the lines of the estimate, or the rows of the large
    // detail sheet.
    int size() const
    {
        return shape == WorkingSetShape::LargeDetailSheet ? exampleDetailSheet.rows : totalRows();
    }
};

// Fills the empty line table M_2W with an estimate of about `lines` rows (exactly `lines` from
// 60 on): 20 work types, each with a breakdown sheet and detail sheets under most breakdown
// rows, Japanese names and units, formula quantities, percentage lines, negative credits and
// subtotal groups. Every stored amount is what the sheet's own calculation gives: line amounts
// truncated toward zero, subtotal rows carrying their group sums, and every parent with a lower
// sheet rolled up from it (breakdown rows 9998, summary rows 9999). The shape adds a large
// detail sheet or the numbering of an edited estimate (see WorkingSetShape). The same seed and
// shape give the same rows; EditedNumbering gives the rows of Estimate, numbered otherwise.
// Inserts through one prepared statement in the given transaction, which the caller commits.
WorkingSet generateWorkingSet(db::Transaction &transaction,
                              int lines,
                              quint32 seed,
                              WorkingSetShape shape = WorkingSetShape::Estimate);

} // namespace vela::bench
