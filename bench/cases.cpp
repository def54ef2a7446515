#include "cases.h"

#include "db/transaction.h"

namespace vela::bench {

namespace {

// The three sheets as the window reads them, each with the group sums its subtotal column
// looks up.
const QString summaryRows
        = u"select * from M_2W where L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0 order by CNT"_qs;
const QString summaryGroupSums
        = u"select G_MODE, CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04, "
          "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from m_2w "
          "where L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0 and COALESCE(KU_S_KETA,0)=0 "
          "group by G_MODE"_qs;
const QString breakdownRows = u"select * from M_2W "
                              "where L_KUBUN=:L_KUBUN and M_KUBUN>0 and S_KUBUN=0 order by CNT"_qs;
const QString breakdownGroupSums
        = u"select G_MODE, CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04, "
          "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from m_2w "
          "where L_KUBUN=:L_KUBUN and M_KUBUN>0 and S_KUBUN=0 and COALESCE(KU_S_KETA,0)=0 "
          "group by G_MODE"_qs;
const QString detailRows
        = u"select * from M_2W "
          "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0 order by CNT"_qs;
const QString detailGroupSums = u"select G_MODE, CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04, "
                                "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from m_2w "
                                "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0 "
                                "and COALESCE(KU_S_KETA,0)=0 group by G_MODE"_qs;

void openSheet(db::Connection &connection,
               const QString &rows,
               const QString &groupSums,
               const db::Params &key)
{
    db::Transaction tx(connection);
    tx.query(rows, key);
    tx.query(groupSums, key);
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
    openSheet(c, summaryRows, summaryGroupSums, {});
}

void openExampleBreakdown(db::Connection &c, const WorkingSet &w)
{
    openSheet(c, breakdownRows, breakdownGroupSums, {{u"L_KUBUN"_qs, w.exampleL}});
}

void openExampleDetail(db::Connection &c, const WorkingSet &w)
{
    openSheet(c,
              detailRows,
              detailGroupSums,
              {{u"L_KUBUN"_qs, w.exampleL}, {u"M_KUBUN"_qs, w.exampleM}});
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
    };
    return cases;
}

} // namespace vela::bench
