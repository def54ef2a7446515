/*
 * Runs the clean-ups of the working line table M_2W inside the caller's transaction. Each
 * operation the user starts asks through Messages first and returns false, changing nothing, when
 * the answer is no. Rows are changed either by SQL or by reading them into Line values, grouping
 * them in memory, deleting the originals and inserting replacements. Every operation that changes
 * rows or amounts then refreshes subtotals, bottom level first when several levels are touched.
 * The two date clearings act on every row of M_2W.
 */
#include "cleanups.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace vela::sheet {

namespace {

// The row aliased W does not lie on the lower sheet of a composite (777) row.
const char *const notUnderCompositeCondition
        = "(W.M_KUBUN=0 or not exists (select 1 from M_2W P where P.L_KUBUN=W.L_KUBUN and "
          "P.M_KUBUN=(case when W.S_KUBUN>0 then W.M_KUBUN else 0 end) and P.S_KUBUN=0 and "
          "P.KAMOKU=777))";

// Null counts as absent, not as smallest: the minimum of null and 3 is 3, and two nulls stay null.
template<typename T>
std::optional<T> minimumOf(const std::optional<T> &a, const std::optional<T> &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// The same holds for sums: null and 2.5 give 2.5, so a row without a quantity does not empty the
// merged total.
std::optional<qint64> sumOf(const std::optional<qint64> &a, const std::optional<qint64> &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *a + *b;
}

// What makes two rows the same material for the merge: their sheet, then the columns
// compared. Values were normalised before (empty texts and zero numbers are null).
using MaterialKey = std::tuple<int,
                               qint64,
                               qint64,
                               std::optional<QString>,
                               std::optional<QString>,
                               std::optional<QString>,
                               std::optional<QString>,
                               std::optional<qint64>,
                               std::optional<qint64>,
                               std::optional<qint64>,
                               std::optional<qint64>,
                               std::optional<QString>,
                               std::optional<qint64>,
                               bool>;

// The sheet part of the key is the level plus the numbers that name the sheet. Summary rows share
// one sheet (L taken as 0), breakdown rows are grouped per L and detail rows per L and M, so rows
// never merge across sheets. The remark counts only with AsKey, and the tax column only as whether
// it is above 0.
MaterialKey materialKey(const Line &line, MergeRemarks remarks)
{
    const Level level = line.key.level();
    return {int(level),
            level == Level::Summary ? 0 : line.key.l,
            level == Level::Detail ? line.key.m : 0,
            line.name01,
            line.name02,
            remarks == MergeRemarks::AsKey ? line.name03 : std::nullopt,
            line.tan,
            line.kin01,
            line.kin02,
            line.kuSKeta,
            line.sCd,
            line.sName,
            line.gMode,
            line.kuTax.value_or(0) > 0};
}

// One row standing for a group of the same material: the first row's place and key, summed
// quantities, amounts calculated again from them.
Line mergedLine(const std::vector<Line> &group, MergeRemarks remarks)
{
    const Line &first = group.front();
    // The row is built fresh rather than copied, so only the columns set here come from the group;
    // KAMOKU and BS_KUBUN are set to 0.
    Line merged;
    merged.key = first.key;
    merged.name01 = first.name01;
    merged.name02 = first.name02;
    merged.tan = first.tan;
    merged.kin01 = first.kin01;
    merged.kin02 = first.kin02;
    merged.kuSKeta = first.kuSKeta;
    merged.sCd = first.sCd;
    merged.sName = first.sName;
    merged.gMode = first.gMode;
    merged.kuTax = first.kuTax;
    merged.kamoku = 0;
    merged.bsKubun = 0;
    if (remarks == MergeRemarks::AsKey)
        merged.name03 = first.name03;
    for (const Line &line : group) {
        // The merged row takes the smallest M, S and CNT in the group, and so sits at the earliest
        // of their places: for rows at CNT 7, 2 and 9 it takes CNT 2.
        merged.key.m = std::min(merged.key.m, line.key.m);
        merged.key.s = std::min(merged.key.s, line.key.s);
        merged.key.cnt = std::min(merged.key.cnt, line.key.cnt);
        merged.blKubun = minimumOf(merged.blKubun, line.blKubun);
        merged.bmKubun = minimumOf(merged.bmKubun, line.bmKubun);
        merged.sKeta = minimumOf(merged.sKeta, line.sKeta);
        merged.jKazu = sumOf(merged.jKazu, line.jKazu);
        merged.mKazu = sumOf(merged.mKazu, line.mKazu);
    }
    // Amounts come from the summed quantities, not from summed amounts: 1.50 and 2.50 at a price
    // of 1000 give 4.00 × 1000 = 4000 yen.
    merged.kin03 = lineAmount(merged.jKazu, merged.kin01, merged.isPercentage());
    merged.kin04 = lineAmount(merged.mKazu, merged.kin02, merged.isPercentage());
    return merged;
}

bool askAndClearDates(db::Transaction &tx, base::Messages &messages, const QString &column)
{
    if (!messages.ask(QStringLiteral("全ての確認日付を空にしてよろしいですか？")))
        return false;
    // There is no WHERE clause: the chosen date column is emptied on every row of M_2W.
    tx.exec(QStringLiteral("UPDATE M_2W set ") + column + QStringLiteral("=null"));
    return true;
}

} // namespace

bool deleteZeroQuantityRows(db::Transaction &tx, Level level, base::Messages &messages)
{
    if (!messages.ask(QStringLiteral("数量０又は空白の行を削除しますか？")))
        return false;
    const QString onLevel = level == Level::Summary ? QStringLiteral("and L_KUBUN>0 and M_KUBUN=0")
                            : level == Level::Breakdown
                                    ? QStringLiteral("and L_KUBUN>0 and M_KUBUN>0 and S_KUBUN=0")
                                    : QStringLiteral("and L_KUBUN>0 and M_KUBUN>0 and S_KUBUN>0");
    // A quantity counts as zero when it is under 0.01 in size or null. Rows with no unit (TAN
    // null), a non-zero amount or a KAMOKU of 9998 or more are kept, and noLowerRowsCondition must
    // also hold.
    tx.exec(QStringLiteral(
                    "DELETE FROM M_2W W WHERE ((J_KAZU<0.01 AND J_KAZU>-0.01) or J_KAZU is null) "
                    "AND ((M_KAZU<0.01 AND M_KAZU>-0.01) or M_KAZU is null) AND (TAN IS not NULL) "
                    "AND (KIN_03=0 or KIN_03 IS NULL) AND (KIN_04=0 or KIN_04 IS NULL)"
                    "and (KAMOKU<9998 or KAMOKU is null) ")
            + onLevel + QStringLiteral(" and ") + noLowerRowsCondition());
    // The subtotals of the level are worked out again after the deletion.
    refreshSubtotals(tx, level);
    return true;
}

QString mergeMaterialsQuestion(MergeRemarks remarks)
{
    if (remarks == MergeRemarks::Collected)
        return QStringLiteral(
                "全明細の同一部材を合算しますか？\n\r名称・摘要・単位・単価が同じ部材を"
                "合算します。\n\r備考は集約して合算します。\n\r金額は合計数量×単価"
                "で再計算されます。");
    return QStringLiteral(
            "全明細の同一部材を合算しますか？\n\r名称・摘要・単位・単価・備考が同じ部材"
            "を合算します。\n\r金額は合計数量×単価で再計算されます。");
}

bool mergeMaterials(db::Transaction &tx,
                    MergeRemarks remarks,
                    const std::optional<SheetPosition> &onlySheet,
                    base::Messages &messages)
{
    if (onlySheet && !sheetEditable(tx, *onlySheet, messages))
        return false;
    if (!messages.ask(mergeMaterialsQuestion(remarks)))
        return false;
    // Empty texts and zero numbers become null first, so that '' and null, or 0 and null, give
    // equal material keys. Rows with KAMOKU 9998 or more are not touched.
    for (const char *normalise : {"UPDATE M_2W set NAME01=null where NAME01=''",
                                  "UPDATE M_2W set NAME02=null where NAME02=''",
                                  "UPDATE M_2W set NAME03=null where NAME03=''",
                                  "UPDATE M_2W set TAN=null where TAN=''",
                                  "UPDATE M_2W set S_NAME=null where S_NAME=''",
                                  "UPDATE M_2W set KIN_01=null where KIN_01=0",
                                  "UPDATE M_2W set KIN_02=null where KIN_02=0",
                                  "UPDATE M_2W set G_MODE=null where G_MODE=0",
                                  "UPDATE M_2W set KU_S_KETA=null where KU_S_KETA=0"})
        tx.exec(QLatin1String(normalise) + QStringLiteral(" and COALESCE(KAMOKU,0)<9998"));

    // Rows with E_DATE02 or E_DATE03 set, rows failing noLowerRowsCondition and rows under a
    // composite row are never read, so they are never merged.
    QString where = QStringLiteral("COALESCE(KAMOKU,0)<9998 and E_DATE02 is null and E_DATE03 is "
                                   "null and ")
                    + noLowerRowsCondition() + QStringLiteral(" and ")
                    + QLatin1String(notUnderCompositeCondition);
    db::Params params;
    if (onlySheet) {
        where += QStringLiteral(" and ") + sheetCondition(onlySheet->level);
        params = sheetParams(*onlySheet);
    } else {
        where += QStringLiteral(" and L_KUBUN>0");
    }
    std::map<MaterialKey, std::vector<Line>> groups;
    // order records each key at its first appearance, so merged rows are built in sheet order
    // rather than in the map's key order.
    std::vector<MaterialKey> order;
    for (const db::Row &row :
         tx.query(QStringLiteral("select * from M_2W W where ") + where
                          + QStringLiteral(" order by L_KUBUN,M_KUBUN,CNT,S_KUBUN"),
                  params)) {
        const Line line = lineFromRow(row);
        const MaterialKey key = materialKey(line, remarks);
        std::vector<Line> &group = groups[key];
        if (group.empty())
            order.push_back(key);
        group.push_back(line);
    }
    std::vector<LineKey> removed;
    std::vector<Line> merged;
    for (const MaterialKey &key : order) {
        const std::vector<Line> &group = groups[key];
        // A material seen only once has nothing to merge and keeps its row untouched.
        if (group.size() < 2)
            continue;
        for (const Line &line : group)
            removed.push_back(line.key);
        merged.push_back(mergedLine(group, remarks));
    }
    // All the originals are deleted before the merged rows go in, since each merged row takes its
    // key from its own group.
    deleteRowsWithLowerRows(tx, Level::Detail, removed);
    insertLines(tx, merged);

    // One sheet needs only its own subtotals. Across the estimate, detail subtotals come first,
    // then recalculateAll, then breakdown and summary subtotals, so each level sums figures
    // already updated below it.
    if (onlySheet) {
        refreshSubtotals(tx, *onlySheet);
    } else {
        refreshSubtotals(tx, Level::Detail);
        recalculateAll(tx);
        refreshSubtotals(tx, Level::Breakdown);
        refreshSubtotals(tx, Level::Summary);
    }
    return true;
}

void mergeDuplicateKeys(db::Transaction &tx, Level level)
{
    // At breakdown level the rows are taken across every L of the estimate.
    const QString where = level == Level::Summary ? QStringLiteral("L_KUBUN>0 and M_KUBUN=0")
                                                  : QStringLiteral("M_KUBUN>0 and S_KUBUN=0");
    // Of the rows that share a key the first in sheet order stays, whole: a row made of the
    // columns of different rows would carry a quantity of one and a price of another. Its
    // amounts are worked out again from its own quantities and prices.
    std::map<std::pair<qint64, qint64>, Line> first;
    std::set<std::pair<qint64, qint64>> shared;
    for (const db::Row &row : tx.query(QStringLiteral("select * from M_2W where ") + where
                                       + QStringLiteral(" order by L_KUBUN,M_KUBUN,CNT"))) {
        const Line line = lineFromRow(row);
        const std::pair key(line.key.l, line.key.m);
        // try_emplace keeps the first row read for each key; any later row with that key only
        // marks the key as shared.
        if (!first.try_emplace(key, line).second)
            shared.insert(key);
    }
    db::Statement remove = tx.prepare(QStringLiteral("delete from M_2W where L_KUBUN=:L_KUBUN "
                                                     "and M_KUBUN=:M_KUBUN and S_KUBUN=0"));
    for (const auto &key : shared) {
        // Every row with a shared key is deleted and only the kept row is inserted again, with its
        // eDate04 and pcName cleared. Keys held by a single row are never touched.
        Line kept = first.at(key);
        kept.eDate04.reset();
        kept.pcName.reset();
        remove.bind(
                {{QStringLiteral("L_KUBUN"), key.first}, {QStringLiteral("M_KUBUN"), key.second}});
        remove.execute();
        insertLine(tx, kept);
        // The row is recalculated on the sheet it lies on: the summary sheet, or the breakdown
        // sheet of its L.
        recalculateRow(tx,
                       level == Level::Summary ? SheetPosition::summary()
                                               : SheetPosition::breakdown(key.first),
                       kept.key);
    }
    // Subtotals are refreshed once, after all shared keys have been collapsed.
    refreshSubtotals(tx, level);
}

bool clearConfirmDates(db::Transaction &tx, base::Messages &messages)
{
    // E_DATE02 is the column cleared for confirmation dates; clearChangeDates clears E_DATE03 the
    // same way.
    return askAndClearDates(tx, messages, QStringLiteral("E_DATE02"));
}

bool clearChangeDates(db::Transaction &tx, base::Messages &messages)
{
    return askAndClearDates(tx, messages, QStringLiteral("E_DATE03"));
}

} // namespace vela::sheet
