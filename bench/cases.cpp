#include "cases.h"

#include "db/transaction.h"
#include "sheet/lineediting.h"
#include "sheet/rollup.h"
#include "sheet/sheetdata.h"

#include "scriptedmessages.h"

namespace vela::bench {

namespace {

// Opening a sheet reads its rows, its group sums and its page totals, as the window does.
void openSheet(db::Connection &connection, const sheet::SheetPosition &position)
{
    db::Transaction tx(connection);
    sheet::loadSheet(tx, position);
    tx.commit();
}

// What opening a sheet moves: its rows and its group sums.
RowCounts readsSummary(const WorkingSet &w)
{
    return {w.summarySheet.rows + w.summarySheet.groupSumRows, 0};
}

RowCounts readsExampleBreakdown(const WorkingSet &w)
{
    return {w.exampleBreakdownSheet.rows + w.exampleBreakdownSheet.groupSumRows, 0};
}

RowCounts readsExampleDetail(const WorkingSet &w)
{
    return {w.exampleDetailSheet.rows + w.exampleDetailSheet.groupSumRows, 0};
}

void openSummary(db::Connection &c, const WorkingSet &)
{
    openSheet(c, sheet::SheetPosition::summary());
}

void openExampleBreakdown(db::Connection &c, const WorkingSet &w)
{
    openSheet(c, sheet::SheetPosition::breakdown(w.exampleL));
}

void openExampleDetail(db::Connection &c, const WorkingSet &w)
{
    openSheet(c, sheet::SheetPosition::detail(w.exampleL, w.exampleM));
}

// A quantity typed into the example detail line: the row calculation with its group, then
// the detail sheet read again for display.
void calculateExampleRow(db::Connection &c, const WorkingSet &w)
{
    test::ScriptedMessages messages;
    const auto position = sheet::SheetPosition::detail(w.exampleL, w.exampleM);
    db::Transaction tx(c);
    const auto line
            = tx.queryOne(u"select CNT from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                          "and S_KUBUN=:S"_qs,
                          {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}, {u"S"_qs, w.exampleS}});
    const sheet::LineKey key{w.exampleL, w.exampleM, w.exampleS, line.int64(u"CNT"_qs).value_or(0)};
    sheet::editCell(tx, position, key, u"M_KAZU"_qs, u"12.75"_qs, messages);
    sheet::loadSheet(tx, position);
    tx.commit();
}

void recalculateEstimate(db::Connection &c, const WorkingSet &)
{
    db::Transaction tx(c);
    sheet::recalculateAll(tx);
    tx.commit();
}

void confirmExampleDetail(db::Connection &c, const WorkingSet &w)
{
    test::ScriptedMessages messages;
    db::Transaction tx(c);
    sheet::confirmDetail(tx, w.exampleL, w.exampleM, messages);
    sheet::loadSheet(tx, sheet::SheetPosition::breakdown(w.exampleL));
    tx.commit();
}

RowCounts movesRowCalculation(const WorkingSet &w)
{
    return {w.exampleDetailSheet.rows + w.exampleDetailSheet.groupSumRows + 1, 1};
}

// The full recalculation reads every line and writes every parent row.
RowCounts movesFullRecalculation(const WorkingSet &w)
{
    return {w.totalRows(), w.summaryRows + w.breakdownRows};
}

RowCounts movesDetailConfirm(const WorkingSet &w)
{
    return {w.exampleDetailSheet.rows + w.exampleBreakdownSheet.rows
                    + w.exampleBreakdownSheet.groupSumRows,
            2};
}

} // namespace

const std::vector<BenchCase> &benchCases()
{
    static const std::vector<BenchCase> cases = {
            {.name = u"open-summary"_qs, .rows = readsSummary, .run = openSummary},
            {.name = u"open-breakdown"_qs,
             .rows = readsExampleBreakdown,
             .run = openExampleBreakdown},
            {.name = u"open-detail"_qs, .rows = readsExampleDetail, .run = openExampleDetail},
            {.name = u"row-calculation"_qs,
             .rows = movesRowCalculation,
             .changesData = true,
             .run = calculateExampleRow},
            {.name = u"full-recalculation"_qs,
             .rows = movesFullRecalculation,
             .changesData = true,
             .run = recalculateEstimate},
            {.name = u"detail-confirm"_qs,
             .rows = movesDetailConfirm,
             .changesData = true,
             .run = confirmExampleDetail},
    };
    return cases;
}

} // namespace vela::bench
