/*
 * Keeps the rolled-up amounts of the M_2W working set in line across three levels: summary rows
 * (M_KUBUN=0, S_KUBUN=0), breakdown rows (M_KUBUN>0, S_KUBUN=0) and detail rows (S_KUBUN>0).
 * Subtotal rows (KU_S_KETA<0) take the sums of the ordinary rows (KU_S_KETA=0) that share their
 * G_MODE. A parent with lower rows is marked with account 9999 (summary) or 9998 (breakdown) and
 * takes their totals, while account 777 marks a composite row that only takes unit values or is
 * left alone. The confirm functions work on one sheet after an edit, and rollUpEstimate redoes
 * every level from the details up so that each parent sees fresh lower totals. All SQL runs in the
 * caller's transaction.
 */
#include "rollup.h"

#include <map>

namespace vela::sheet {

namespace {
// Summed KIN_04 is the estimate and summed KIN_03 the budget; the updates write the estimate into
// KIN_04/KIN_02 and the budget into KIN_03/KIN_01.
const QString kinEstimate = QStringLiteral("KIN_04");
const QString kinBudget = QStringLiteral("KIN_03");

// SQL SUM over no rows gives null, which is read here as 0, so an empty lower sheet writes zero
// amounts rather than nulls.
qint64 sumOf(const db::Row &row, const QString &column)
{
    return row.int64(column).value_or(0);
}

// The content test of a lower sheet: any text or any non-zero number.
const char *const contentCondition = "(NAME01 is not null"
                                     " or NAME02 is not null"
                                     " or NAME03 is not null"
                                     " or TAN is not null"
                                     " or COALESCE(M_KAZU,0)!=0"
                                     " or COALESCE(J_KAZU,0)!=0"
                                     " or COALESCE(KIN_01,0)!=0"
                                     " or COALESCE(KIN_02,0)!=0)";

// Only existence matters, so "first 1" stops the scan at the first row that passes the content
// test.
bool hasContent(db::Transaction &tx, const SheetPosition &lower)
{
    const QString sql = QStringLiteral("select first 1 CNT from M_2W where ")
                        + sheetCondition(lower.level) + QStringLiteral(" and ")
                        + QLatin1String(contentCondition);
    return tx.queryOptional(sql, sheetParams(lower)).has_value();
}

// The summary-row half of a confirm: the summary row of l takes the totals of its breakdown
// sheet, or, with an empty breakdown sheet, goes back to an ordinary line.
void rollUpIntoSummaryRow(db::Transaction &tx, qint64 l, const Line &summaryRow)
{
    const db::Params key = {{QStringLiteral("L_KUBUN"), l}};
    // With nothing below, a summary row carrying an account above 900 (such as the 9999 marker)
    // loses its account and all four amounts and becomes an ordinary line again; a row at 900 or
    // below is left untouched.
    if (!hasContent(tx, SheetPosition::breakdown(l))) {
        if (summaryRow.kamoku.value_or(0) > 900)
            tx.exec(QStringLiteral(
                            "UPDATE M_2W set KAMOKU=null,KIN_01=null,KIN_02=null,KIN_03=null,"
                            "KIN_04=null where L_KUBUN>0 and L_KUBUN=:L_KUBUN and M_KUBUN=0 "
                            "and S_KUBUN=0 and COALESCE(KAMOKU,0)!=777"),
                    key);
        // Nothing to sum, so neither of the updates below runs.
        return;
    }
    // Only ordinary breakdown lines are summed, so subtotal rows do not count twice: lines of 100
    // and 200 plus their subtotal row of 300 give 300, not 600.
    const db::Row t = tx.queryOne(QStringLiteral("select CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS "
                                                 "KIN_04,CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS "
                                                 "KIN_03 from M_2W where L_KUBUN=:L_KUBUN and "
                                                 "M_KUBUN>0 and S_KUBUN=0 and "
                                                 "COALESCE(KU_S_KETA,0)=0"),
                                  key);
    const db::Params values = {{QStringLiteral("L_KUBUN"), l},
                               {QStringLiteral("KIN_03"), sumOf(t, kinBudget)},
                               {QStringLiteral("KIN_04"), sumOf(t, kinEstimate)}};
    // A non-composite summary row becomes one 式 whose unit values equal its amounts: breakdown
    // totals of 300 (estimate) and 250 (budget) give KIN_02=KIN_04=300 and KIN_01=KIN_03=250.
    tx.exec(QStringLiteral("UPDATE M_2W set KAMOKU=9999,M_KAZU=1,J_KAZU=1,TAN='式',"
                           "KIN_01=:KIN_03,KIN_03=:KIN_03,KIN_02=:KIN_04,KIN_04=:KIN_04 "
                           "where L_KUBUN=:L_KUBUN and M_KUBUN=0 and S_KUBUN=0 "
                           "and COALESCE(KAMOKU,0)!=777"),
            values);
    // A composite work type keeps its quantity and unit; the breakdown totals become its
    // unit values, so its amounts follow as quantity × unit value.
    tx.exec(QStringLiteral("UPDATE M_2W set KAMOKU=777,KIN_01=:KIN_03,KIN_02=:KIN_04 "
                           "where L_KUBUN=:L_KUBUN and M_KUBUN=0 and S_KUBUN=0 "
                           "and COALESCE(KAMOKU,0)=777"),
            values);
}

// The subtotal rows of one sheet take the sums of their groups. The subtotal rows are read
// once and only those whose figures differ are written, by key.
void refreshSheetGroups(db::Transaction &tx,
                        const SheetPosition &position,
                        std::optional<qint64> onlyGroup)
{
    // With onlyGroup set, both the sum query and the scan of subtotal rows are narrowed to that
    // one G_MODE.
    QString where = sheetCondition(position.level);
    db::Params params = sheetParams(position);
    if (onlyGroup) {
        where += QStringLiteral(" and G_MODE=:G_MODE");
        params.emplace_back(QStringLiteral("G_MODE"), *onlyGroup);
    }
    // One entry per G_MODE of the sheet that has ordinary rows; a group without any gets no entry.
    std::map<qint64, GroupSum> sums;
    for (const db::Row &s : tx.query(QStringLiteral("select G_MODE,CAST(SUM(KIN_04) AS NUMERIC(18, "
                                                    "0)) AS KIN_04,CAST(SUM(KIN_03) AS "
                                                    "NUMERIC(18, 0)) AS KIN_03 from M_2W where ")
                                             + where
                                             + QStringLiteral(" and COALESCE(KU_S_KETA,0)=0 and "
                                                              "G_MODE<>0 group by G_MODE"),
                                     params))
        sums[s.int64(QStringLiteral("G_MODE")).value_or(0)]
                = {sumOf(s, kinBudget), sumOf(s, kinEstimate)};
    // No ordinary grouped rows: the subtotal rows keep whatever figures they already hold.
    if (sums.empty())
        return;
    // Prepared lazily, so a sheet whose subtotals already match prepares no statement.
    std::optional<db::Statement> update;
    for (const db::Row &row :
         tx.query(QStringLiteral("select * from M_2W where ") + where
                          + QStringLiteral(" and COALESCE(KU_S_KETA,0)<0 and G_MODE<>0"),
                  params)) {
        const Line subtotal = lineFromRow(row);
        const auto sum = sums.find(subtotal.gMode.value_or(0));
        // A subtotal row whose group has no ordinary rows is skipped and keeps its old figures.
        if (sum == sums.end())
            continue;
        // Skipped only when amounts, both quantities (compared in Line's units against
        // quantityScale) and the unit all match.
        if (subtotal.kin04 == sum->second.estimate && subtotal.kin03 == sum->second.budget
            && subtotal.mKazu == quantityScale && subtotal.jKazu == quantityScale
            && subtotal.tan == QStringLiteral("式"))
            continue;
        if (!update)
            update.emplace(tx.prepare(QStringLiteral("UPDATE M_2W set KIN_04=:KIN_04,"
                                                     "KIN_03=:KIN_03,M_KAZU=1,J_KAZU=1,"
                                                     "TAN='式' where ")
                                      + QLatin1String(lineKeyCondition)));
        // The subtotal row is addressed by its own full key, so only that row is written.
        update->bind(keyParams(subtotal.key));
        update->bind(QStringLiteral("KIN_04"), sum->second.estimate);
        update->bind(QStringLiteral("KIN_03"), sum->second.budget);
        update->execute();
    }
}

// The same for every sheet of a level at once.
void refreshLevelGroups(db::Transaction &tx, Level level)
{
    // Grouped per sheet: the summary sheet is one sheet, breakdown sheets are told apart by
    // L_KUBUN and detail sheets by (L_KUBUN, M_KUBUN).
    QString keys;
    QString where;
    QString target;
    // where selects every row of the level across the estimate, while target names one sheet's
    // subtotal rows through parameters bound from each result row.
    switch (level) {
    case Level::Summary:
        where = QStringLiteral("L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0");
        target = QStringLiteral("L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0");
        break;
    case Level::Breakdown:
        keys = QStringLiteral("L_KUBUN,");
        where = QStringLiteral("L_KUBUN>0 and M_KUBUN>0 and S_KUBUN=0");
        target = QStringLiteral("L_KUBUN=:L_KUBUN and M_KUBUN>0 and S_KUBUN=0");
        break;
    case Level::Detail:
        keys = QStringLiteral("L_KUBUN,M_KUBUN,");
        where = QStringLiteral("L_KUBUN>0 and M_KUBUN>0 and S_KUBUN>0");
        target = QStringLiteral("L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0");
        break;
    }
    // At the detail level this becomes "select L_KUBUN,M_KUBUN,G_MODE,sums … group by
    // L_KUBUN,M_KUBUN,G_MODE", giving one result row per group of each detail sheet.
    const QString select = QStringLiteral("select ") + keys
                           + QStringLiteral("G_MODE,CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
                                            "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from "
                                            "M_2W where ")
                           + where
                           + QStringLiteral(" and COALESCE(KU_S_KETA,0)=0 and G_MODE<>0 group by ")
                           + keys + QStringLiteral("G_MODE");
    const std::vector<db::Row> sums = tx.query(select);
    if (sums.empty())
        return;
    // One execution per result row; unlike refreshSheetGroups it writes even when the figures
    // already match, and it never touches subtotal rows of groups without ordinary rows.
    db::Statement update = tx.prepare(
            QStringLiteral("UPDATE M_2W set KIN_04=:KIN_04,KIN_03=:KIN_03,M_KAZU=1,J_KAZU=1,"
                           "TAN='式' where ")
            + target + QStringLiteral(" and COALESCE(KU_S_KETA,0)<0 and G_MODE=:G_MODE"));
    for (const db::Row &s : sums) {
        update.bind(QStringLiteral("KIN_04"), sumOf(s, kinEstimate));
        update.bind(QStringLiteral("KIN_03"), sumOf(s, kinBudget));
        update.bind(QStringLiteral("G_MODE"), s.int64(QStringLiteral("G_MODE")));
        // The summary target has no L_KUBUN or M_KUBUN parameter, so these are bound only at the
        // levels whose target uses them.
        if (level != Level::Summary)
            update.bind(QStringLiteral("L_KUBUN"), s.int64(QStringLiteral("L_KUBUN")));
        if (level == Level::Detail)
            update.bind(QStringLiteral("M_KUBUN"), s.int64(QStringLiteral("M_KUBUN")));
        update.execute();
    }
}
} // namespace

QString blankRowDeleteSql()
{
    // A row is blank only when all three names and TAN are null or empty and M_KAZU, J_KAZU,
    // KIN_01 and KIN_02 are null or zero; KIN_03, KIN_04 and KAMOKU play no part in the test.
    return QStringLiteral("Delete from M_2W W where (NAME01 is null or NAME01='')"
                          "and (NAME02 is null or NAME02='')"
                          "and (NAME03 is null or NAME03='')"
                          "and (TAN is null or TAN='')"
                          "and COALESCE(M_KAZU,0)=0"
                          "and COALESCE(J_KAZU,0)=0"
                          "and COALESCE(KIN_01,0)=0"
                          "and COALESCE(KIN_02,0)=0");
}

void deleteBlankRows(db::Transaction &tx)
{
    tx.exec(blankRowDeleteSql());
}

// Detail rows always pass; a summary row passes when no breakdown row shares its L_KUBUN, and a
// breakdown row when no detail row shares its L_KUBUN and M_KUBUN.
QString noLowerRowsCondition()
{
    // One test per level, so that each can use the key index.
    return QStringLiteral("(W.S_KUBUN>0 or (W.M_KUBUN=0 and not exists (select 1 from M_2W B "
                          "where B.L_KUBUN=W.L_KUBUN and B.M_KUBUN>0)) or (W.M_KUBUN>0 and "
                          "W.S_KUBUN=0 and not exists (select 1 from M_2W B where "
                          "B.L_KUBUN=W.L_KUBUN and B.M_KUBUN=W.M_KUBUN and B.S_KUBUN>0)))");
}

// The level form refreshes every sheet of the level with one grouped query; the position forms
// read and compare one sheet's subtotal rows.
void refreshSubtotals(db::Transaction &tx, Level level)
{
    refreshLevelGroups(tx, level);
}

void refreshSubtotals(db::Transaction &tx, const SheetPosition &position)
{
    refreshSheetGroups(tx, position, std::nullopt);
}

void refreshGroup(db::Transaction &tx, const SheetPosition &position, qint64 group)
{
    refreshSheetGroups(tx, position, group);
}

void confirmSummary(db::Transaction &tx)
{
    refreshSubtotals(tx, Level::Summary);
}

bool confirmBreakdown(db::Transaction &tx, qint64 l, base::Messages &messages)
{
    const std::optional<Line> summaryRow = selectSummaryRow(tx, l);
    // Without a summary row for l there is nothing to roll up into, so the call is refused with no
    // message.
    if (!summaryRow)
        return false;
    if (summaryRow->isSubtotal()) {
        messages.notice(QStringLiteral("集計表が小計行です。"));
        return false;
    }
    // The roll-up comes first so that the summary sheet's subtotals are summed over the summary
    // row's new amounts.
    rollUpIntoSummaryRow(tx, l, *summaryRow);
    confirmSummary(tx);
    return true;
}

bool confirmDetail(db::Transaction &tx, qint64 l, qint64 m, base::Messages &messages)
{
    const std::optional<Line> summaryRow = selectSummaryRow(tx, l);
    // Unlike confirmBreakdown, a missing summary row does not refuse; only the summary step at the
    // end is skipped.
    if (summaryRow && summaryRow->isSubtotal()) {
        messages.notice(QStringLiteral("集計表が小計行です。"));
        return false;
    }
    const std::optional<Line> breakdownRow = selectBreakdownRow(tx, l, m);
    if (!breakdownRow) {
        messages.notice(QStringLiteral("内訳書のデーターが有りません。"));
        return false;
    }
    if (breakdownRow->isSubtotal()) {
        messages.notice(QStringLiteral("内訳書が小計行です。"));
        return false;
    }
    const db::Params key = {{QStringLiteral("L_KUBUN"), l}, {QStringLiteral("M_KUBUN"), m}};
    // A composite line's lower sheet holds its components, which are no roll-up.
    if (!breakdownRow->isComposite()) {
        if (!hasContent(tx, SheetPosition::detail(l, m))) {
            // The same revert as for a summary row: a breakdown row with an account above 900 and
            // an empty detail sheet loses its account and amounts.
            if (breakdownRow->kamoku.value_or(0) > 900)
                tx.exec(QStringLiteral("UPDATE M_2W set KAMOKU=null,KIN_01=null,KIN_02=null,"
                                       "KIN_03=null,KIN_04=null where L_KUBUN>0 and "
                                       "L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN=0 "
                                       "and COALESCE(KAMOKU,0)!=777"),
                        key);
        } else {
            // Only ordinary detail rows are summed; the breakdown row then becomes one 式 marked
            // 9998, its unit values equal to the totals.
            const db::Row s = tx.queryOne(
                    QStringLiteral("select CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
                                   "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from M_2W "
                                   "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0 "
                                   "and COALESCE(KU_S_KETA,0)=0"),
                    key);
            tx.exec(QStringLiteral("UPDATE M_2W set KAMOKU=9998,M_KAZU=1,J_KAZU=1,TAN='式',"
                                   "KIN_01=:KIN_03,KIN_03=:KIN_03,KIN_02=:KIN_04,KIN_04=:KIN_04 "
                                   "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN=0 "
                                   "and COALESCE(KAMOKU,0)!=777"),
                    {{QStringLiteral("L_KUBUN"), l},
                     {QStringLiteral("M_KUBUN"), m},
                     {QStringLiteral("KIN_03"), sumOf(s, kinBudget)},
                     {QStringLiteral("KIN_04"), sumOf(s, kinEstimate)}});
        }
        // Only the breakdown row's own group is refreshed, as no other row of the breakdown sheet
        // changed.
        if (breakdownRow->gMode.value_or(0) > 0)
            refreshGroup(tx, SheetPosition::breakdown(l), *breakdownRow->gMode);
    }
    if (summaryRow) {
        // The summary row is read again after the breakdown writes, so the revert test sees its
        // current account.
        if (const std::optional<Line> current = selectSummaryRow(tx, l))
            rollUpIntoSummaryRow(tx, l, *current);
        confirmSummary(tx);
    }
    return true;
}

// Only blank-row removal and parent roll-up; no subtotal row is refreshed here.
void recalculateAll(db::Transaction &tx)
{
    deleteBlankRows(tx);
    rollUpParents(tx);
}

void rollUpEstimate(db::Transaction &tx)
{
    // Breakdown and summary subtotals are refreshed after rollUpParents because their group sums
    // include the parent amounts it has just written.
    refreshSubtotals(tx, Level::Detail);
    rollUpParents(tx);
    refreshSubtotals(tx, Level::Breakdown);
    refreshSubtotals(tx, Level::Summary);
}

void rollUpParents(db::Transaction &tx)
{
    // Detail totals are read before any marker is cleared; one row per breakdown row that has
    // ordinary details.
    const std::vector<db::Row> details = tx.query(QStringLiteral(
            "select L_KUBUN,M_KUBUN,CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
            "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from M_2W "
            "where L_KUBUN>0 and M_KUBUN>0 and S_KUBUN>0 and COALESCE(KU_S_KETA,0)=0 "
            "group by L_KUBUN,M_KUBUN"));
    // Every account of 998 or above on an ordinary breakdown row is cleared; rows that still have
    // details get 9998 back below, while a row whose details are gone keeps its amounts but no
    // account.
    tx.exec(QStringLiteral("UPDATE M_2W set KAMOKU=null where L_KUBUN>0 and M_KUBUN>0 "
                           "and S_KUBUN=0 and COALESCE(KU_S_KETA,0)=0 and KAMOKU>=998 "
                           "and COALESCE(KAMOKU,0)!=777"));
    // Detail rows are never parents here, so any marker of 998 or above left on one is cleared.
    tx.exec(QStringLiteral("UPDATE M_2W set KAMOKU=null where L_KUBUN>0 and M_KUBUN>0 "
                           "and S_KUBUN>0 and KAMOKU>=998 and COALESCE(KAMOKU,0)!=777"));
    {
        // The server cannot type a bare parameter inside a product, hence the casts.
        db::Statement update = tx.prepare(
                QStringLiteral("UPDATE M_2W set KAMOKU=9998,KIN_02=:KIN_04,KIN_01=:KIN_03,"
                               "KIN_04=FLOOR(M_KAZU*CAST(:KIN_04 AS NUMERIC(18,0))),"
                               "KIN_03=FLOOR(J_KAZU*CAST(:KIN_03 AS NUMERIC(18,0))) "
                               "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN=0 "
                               "and COALESCE(KU_S_KETA,0)=0 and COALESCE(KAMOKU,0)!=777"));
        // A parent keeps its quantities and the totals become its unit values: M_KAZU 2.5 with an
        // estimate total of 1000 gives KIN_04=2500; J_KAZU 3 with a budget total of 400 gives
        // KIN_03=1200. FLOOR drops any fraction, and composite 777 rows are not written.
        for (const db::Row &s : details) {
            update.bind(QStringLiteral("L_KUBUN"), s.int64(QStringLiteral("L_KUBUN")));
            update.bind(QStringLiteral("M_KUBUN"), s.int64(QStringLiteral("M_KUBUN")));
            update.bind(QStringLiteral("KIN_04"), sumOf(s, kinEstimate));
            update.bind(QStringLiteral("KIN_03"), sumOf(s, kinBudget));
            update.execute();
        }
    }

    // Read only after the breakdown rows were rewritten, so each summary total includes their new
    // amounts; rows with a negative account are left out of the sums.
    const std::vector<db::Row> breakdowns = tx.query(
            QStringLiteral("select L_KUBUN,CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
                           "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from M_2W "
                           "where L_KUBUN>0 and M_KUBUN>0 and S_KUBUN=0 and COALESCE( KAMOKU,0)>=0 "
                           "and COALESCE(KU_S_KETA,0)=0 group by L_KUBUN"));
    // Only roll-up markers are cleared: an account chosen for a summary row stays.
    tx.exec(QStringLiteral("UPDATE M_2W set KAMOKU=null where L_KUBUN>0 and M_KUBUN=0 "
                           "and S_KUBUN=0 and COALESCE(KU_S_KETA,0)=0 and KAMOKU>=998 "
                           "and COALESCE(KAMOKU,0)!=777"));
    // Summary rows follow the same quantity-times-total formula, marked 9999.
    db::Statement update
            = tx.prepare(QStringLiteral("UPDATE M_2W set KAMOKU=9999,KIN_02=:KIN_04,KIN_01=:KIN_03,"
                                        "KIN_04=FLOOR(M_KAZU*CAST(:KIN_04 AS NUMERIC(18,0))),"
                                        "KIN_03=FLOOR(J_KAZU*CAST(:KIN_03 AS NUMERIC(18,0))) "
                                        "where L_KUBUN=:L_KUBUN and M_KUBUN=0 and S_KUBUN=0 "
                                        "and COALESCE(KU_S_KETA,0)=0 and COALESCE(KAMOKU,0)!=777"));
    for (const db::Row &s : breakdowns) {
        update.bind(QStringLiteral("L_KUBUN"), s.int64(QStringLiteral("L_KUBUN")));
        update.bind(QStringLiteral("KIN_04"), sumOf(s, kinEstimate));
        update.bind(QStringLiteral("KIN_03"), sumOf(s, kinBudget));
        update.execute();
    }
}

} // namespace vela::sheet
