#include "rowediting.h"

#include "lineediting.h"
#include "rollup.h"

#include "schema/tablelayouts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace vela::sheet {

namespace {

const QString keyColumns[]
        = {QStringLiteral("L_KUBUN"), QStringLiteral("M_KUBUN"), QStringLiteral("S_KUBUN")};

// The key column that grows on a sheet: L_KUBUN, M_KUBUN or S_KUBUN.
const QString &growingKey(Level level)
{
    return keyColumns[int(level) - 1];
}

// The key of a row of the sheet whose growing key is `key`.
LineKey keyOnSheet(const SheetPosition &position, qint64 key, qint64 cnt)
{
    switch (position.level) {
    case Level::Summary:
        return {key, 0, 0, cnt};
    case Level::Breakdown:
        return {position.l, key, 0, cnt};
    case Level::Detail:
        break;
    }
    return {position.l, position.m, key, cnt};
}

db::Params withParams(db::Params params, const db::Params &more)
{
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

// Whether the sheet takes structural edits: not under a subtotal row (said) nor under a
// composite row (silently).
bool sheetEditable(db::Transaction &tx, const SheetPosition &position, base::Messages &messages)
{
    switch (parentState(tx, position)) {
    case ParentState::Open:
        return true;
    case ParentState::Subtotal:
        messages.notice(noSheetUnderSubtotalMessage());
        return false;
    case ParentState::Composite:
    case ParentState::Missing:
        break;
    }
    return false;
}

// Blank rows of the sheet without an account, as structural edits remove them first.
void deleteBlankRowsOfSheet(db::Transaction &tx, const SheetPosition &position)
{
    tx.exec(blankRowDeleteSql() + QStringLiteral(" and ") + sheetCondition(position.level)
                    + QStringLiteral(" and COALESCE(KAMOKU,0)=0 and ") + noLowerRowsCondition(),
            sheetParams(position));
}

// Moves the rows of the sheet from CNT `from` on down by `by` places.
void makeRoom(db::Transaction &tx, const SheetPosition &position, qint64 from, qint64 by)
{
    tx.exec(QStringLiteral("UPDATE M_2W set CNT=CNT+:N where CNT>=:CNT and ")
                    + sheetCondition(position.level),
            withParams(sheetParams(position),
                       {{QStringLiteral("N"), by}, {QStringLiteral("CNT"), from}}));
}

// The statement that deletes one row of the level with everything below it.
QString deleteWithLowerRowsSql(Level level)
{
    switch (level) {
    case Level::Summary:
        return QStringLiteral("Delete from M_2W where L_KUBUN>0 and L_KUBUN=:L_KUBUN");
    case Level::Breakdown:
        return QStringLiteral("Delete from M_2W where L_KUBUN>0 and L_KUBUN=:L_KUBUN "
                              "and M_KUBUN=:M_KUBUN");
    case Level::Detail:
        break;
    }
    return QStringLiteral("Delete from M_2W where ") + QLatin1String(lineKeyCondition);
}

void deleteRowsWithLowerRows(db::Transaction &tx, Level level, const std::vector<LineKey> &keys)
{
    db::Statement remove = tx.prepare(deleteWithLowerRowsSql(level));
    for (const LineKey &key : keys) {
        db::Params params = keyParams(key);
        if (level != Level::Detail)
            params.resize(level == Level::Summary ? 1 : 2);
        remove.bind(params);
        remove.execute();
    }
}

std::vector<Line> selectLines(db::Transaction &tx, const std::vector<LineKey> &keys)
{
    db::Statement select = tx.prepare(QStringLiteral("select * from M_2W where ")
                                      + QLatin1String(lineKeyCondition));
    std::vector<Line> lines;
    for (const LineKey &key : keys) {
        select.bind(keyParams(key));
        for (const db::Row &row : select.select())
            lines.push_back(lineFromRow(row));
    }
    return lines;
}

// Replaces the stored row of the line's key with every column of the line.
void rewriteLine(db::Transaction &tx, const Line &line)
{
    tx.exec(QStringLiteral("Delete from M_2W where ") + QLatin1String(lineKeyCondition),
            keyParams(line.key));
    insertLine(tx, line);
}

// Rows taken into the clipboard are only part of a subtotal group when the sheet holds more
// rows of one of their groups than were taken.
bool partOfGroupTaken(db::Transaction &tx,
                      const SheetPosition &position,
                      const std::vector<Line> &taken)
{
    std::map<qint64, qint64> counts;
    for (const Line &line : taken)
        if (line.gMode.value_or(0) > 0)
            ++counts[*line.gMode];
    for (const auto &[group, count] : counts) {
        const db::Row row = tx.queryOne(
                QStringLiteral("select count(*) as N from M_2W where ")
                        + sheetCondition(position.level) + QStringLiteral(" and G_MODE=:G_MODE"),
                withParams(sheetParams(position), {{QStringLiteral("G_MODE"), group}}));
        if (row.int64(QStringLiteral("N")).value_or(0) > count)
            return true;
    }
    return false;
}

int fillClipboard(db::Transaction &tx,
                  const SheetPosition &position,
                  std::vector<LineKey> rows,
                  bool cut)
{
    tx.exec(QStringLiteral("delete from M_2X"));
    tx.exec(QStringLiteral("delete from M_2X2"));
    std::sort(rows.begin(), rows.end(), [](const LineKey &a, const LineKey &b) {
        return a.cnt < b.cnt;
    });
    std::vector<Line> taken;
    for (const Line &line : selectLines(tx, rows))
        if (!cut || !line.isLocked())
            taken.push_back(line);
    {
        db::Statement take
                = tx.prepare(QStringLiteral("Insert into M_2X2 select * from M_2W where ")
                             + QLatin1String(lineKeyCondition));
        for (const Line &line : taken) {
            take.bind(keyParams(line.key));
            take.execute();
        }
    }
    tx.exec(QStringLiteral("UPDATE M_2X2 Set E_DATE02=null,E_DATE03=null"));
    if (partOfGroupTaken(tx, position, taken))
        tx.exec(QStringLiteral("UPDATE M_2X2 Set G_MODE=null,E_DATE02=null,E_DATE03=null"));
    tx.exec(QStringLiteral("delete from M_2X2 where KU_S_KETA<0"));
    if (cut) {
        std::vector<LineKey> keys;
        for (const Line &line : taken)
            keys.push_back(line.key);
        deleteRowsWithLowerRows(tx, position.level, keys);
        refreshSubtotals(tx, position);
    }
    return int(std::count_if(
            taken.begin(), taken.end(), [](const Line &line) { return !line.isSubtotal(); }));
}

// The groups of a sheet assigned again from its subtotal rows, walking from the last row to
// the first: each row takes the group of the nearest subtotal row at or below it. Ordinary
// rows below the last subtotal row belong to no group; other rows keep theirs there.
void reassignGroups(db::Transaction &tx, const SheetPosition &position)
{
    const std::vector<db::Row> rows = tx.query(
            QStringLiteral("select L_KUBUN,M_KUBUN,S_KUBUN,CNT,KU_S_KETA,G_MODE from M_2W where ")
                    + sheetCondition(position.level) + QStringLiteral(" order by CNT"),
            sheetParams(position));
    db::Statement update = tx.prepare(QStringLiteral("UPDATE M_2W Set G_MODE=:G_MODE where ")
                                      + QLatin1String(lineKeyCondition));
    qint64 group = 0;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const qint64 kind = row->int64(QStringLiteral("KU_S_KETA")).value_or(0);
        const std::optional<qint64> old = row->int64(QStringLiteral("G_MODE"));
        if (kind < 0)
            group = old.value_or(0);
        // Under a subtotal row the row takes its group; below the last one an ordinary row
        // loses its group and any other row keeps it.
        const bool unchanged = group > 0 ? old == group : (kind != 0 || !old);
        if (unchanged)
            continue;
        update.bind(keyParams({row->int64(QStringLiteral("L_KUBUN")).value_or(0),
                               row->int64(QStringLiteral("M_KUBUN")).value_or(0),
                               row->int64(QStringLiteral("S_KUBUN")).value_or(0),
                               row->int64(QStringLiteral("CNT")).value_or(0)}));
        update.bind(QStringLiteral("G_MODE"), group > 0 ? db::Value(group) : db::Value());
        update.execute();
    }
}

std::optional<qint64> wholeYen(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    return qint64(std::llround(*value));
}

std::optional<qint64> quantityUnits(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    return qint64(std::llround(*value * double(quantityScale)));
}

// The row aliased W does not lie on the lower sheet of a composite (777) row.
const char *const notUnderCompositeCondition
        = "(W.M_KUBUN=0 or not exists (select 1 from M_2W P where P.L_KUBUN=W.L_KUBUN and "
          "P.M_KUBUN=(case when W.S_KUBUN>0 then W.M_KUBUN else 0 end) and P.S_KUBUN=0 and "
          "P.KAMOKU=777))";

template<typename T>
std::optional<T> minimumOf(const std::optional<T> &a, const std::optional<T> &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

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
        merged.key.m = std::min(merged.key.m, line.key.m);
        merged.key.s = std::min(merged.key.s, line.key.s);
        merged.key.cnt = std::min(merged.key.cnt, line.key.cnt);
        merged.blKubun = minimumOf(merged.blKubun, line.blKubun);
        merged.bmKubun = minimumOf(merged.bmKubun, line.bmKubun);
        merged.sKeta = minimumOf(merged.sKeta, line.sKeta);
        merged.jKazu = sumOf(merged.jKazu, line.jKazu);
        merged.mKazu = sumOf(merged.mKazu, line.mKazu);
    }
    merged.kin03 = lineAmount(merged.jKazu, merged.kin01, merged.isPercentage());
    merged.kin04 = lineAmount(merged.mKazu, merged.kin02, merged.isPercentage());
    return merged;
}

// The select list that copies a row of M_2W aliased D with the given columns replaced.
QString lineColumns(const std::map<QString, QString> &replaced)
{
    return schema::lineColumnsSelected(replaced, QStringLiteral("D."));
}

bool askAndClearDates(db::Transaction &tx, base::Messages &messages, const QString &column)
{
    if (!messages.ask(QStringLiteral("全ての確認日付を空にしてよろしいですか？")))
        return false;
    tx.exec(QStringLiteral("UPDATE M_2W set ") + column + QStringLiteral("=null"));
    return true;
}

} // namespace

QString lockedRowDeleteMessage()
{
    return QStringLiteral("変更・確認行は削除できません。");
}

std::optional<LineKey> insertRow(db::Transaction &tx,
                                 const SheetPosition &position,
                                 const LineKey &at,
                                 base::Messages &messages)
{
    if (!sheetEditable(tx, position, messages))
        return std::nullopt;
    const std::optional<Line> current = selectLine(tx, at);
    if (!current)
        return std::nullopt;
    const qint64 newKey = position.level == Level::Detail ? at.s : maxKeys(tx, position).key + 1;
    deleteBlankRowsOfSheet(tx, position);
    if (position.level == Level::Detail) {
        // Detail numbers rise with the order: the new row takes the cursor row's number and
        // every number from there on moves up by one with its row, so none is taken twice.
        tx.exec(QStringLiteral("UPDATE M_2W set CNT=CNT+(case when CNT>=:CNT then 1 else 0 end),"
                               "S_KUBUN=S_KUBUN+(case when S_KUBUN>=:S then 1 else 0 end) "
                               "where (CNT>=:CNT or S_KUBUN>=:S) and ")
                        + sheetCondition(position.level),
                withParams(sheetParams(position),
                           {{QStringLiteral("CNT"), at.cnt}, {QStringLiteral("S"), at.s}}));
    } else {
        makeRoom(tx, position, at.cnt, 1);
    }
    const LineKey key = keyOnSheet(position, newKey, at.cnt);
    const std::optional<qint64> group
            = current->gMode.value_or(0) > 0 ? current->gMode : std::nullopt;
    tx.exec(QStringLiteral("Insert into M_2W (CNT,L_KUBUN,M_KUBUN,S_KUBUN,G_MODE) "
                           "Values (:CNT,:L_KUBUN,:M_KUBUN,:S_KUBUN,:G_MODE)"),
            withParams(keyParams(key), {{QStringLiteral("G_MODE"), group}}));
    return key;
}

std::optional<LineKey> copyPreviousRow(db::Transaction &tx,
                                       const SheetPosition &position,
                                       const LineKey &at,
                                       base::Messages &messages)
{
    const QString previousRow = QStringLiteral("select first 1 * from M_2W where ")
                                + sheetCondition(position.level)
                                + QStringLiteral(" and CNT=(select max(CNT) from M_2W where ")
                                + sheetCondition(position.level) + QStringLiteral(" and CNT<:CNT)");
    const auto previousOf = [&](qint64 cnt) {
        return tx.queryOptional(previousRow,
                                withParams(sheetParams(position), {{QStringLiteral("CNT"), cnt}}));
    };
    const std::optional<db::Row> above = previousOf(at.cnt);
    if (!above)
        return std::nullopt;
    const std::optional<LineKey> blank = insertRow(tx, position, at, messages);
    if (!blank)
        return std::nullopt;

    tx.exec(QStringLiteral("Delete from M_2X"));
    std::optional<LineKey> copy;
    // The row above stays where it was unless the insertion removed it as a blank row.
    std::optional<Line> source = selectLine(tx, lineFromRow(*above).key);
    if (!source) {
        if (const auto row = previousOf(blank->cnt))
            source = lineFromRow(*row);
    }
    if (source && !source->isSubtotal()) {
        const LineKey from = source->key;
        tx.exec(QStringLiteral("Insert into M_2X select * from M_2W where ")
                        + QLatin1String(lineKeyCondition),
                keyParams(from));
        // A new number above every number of its level in the estimate.
        const QString column = growingKey(position.level);
        const qint64 next = tx.queryOne(QStringLiteral("select max(%1) as K from M_2W").arg(column))
                                    .int64(QStringLiteral("K"))
                                    .value_or(0)
                            + 1;
        copy = keyOnSheet(position, next, from.cnt + 1);
        tx.exec(QStringLiteral("UPDATE M_2X set CNT=CNT+1,%1=:K").arg(column),
                {{QStringLiteral("K"), next}});
    }
    // The blank row made room for the copy.
    tx.exec(blankRowDeleteSql() + QStringLiteral(" and ") + noLowerRowsCondition());
    if (!copy)
        return std::nullopt;
    tx.exec(QStringLiteral("Insert into M_2W select * from M_2X"));
    tx.exec(QStringLiteral("Delete from M_2X"));
    recalculateRow(tx, position, *copy);
    return copy;
}

bool deleteRows(db::Transaction &tx,
                const SheetPosition &position,
                const LineKey &current,
                const std::vector<LineKey> &marked,
                base::Messages &messages)
{
    if (!sheetEditable(tx, position, messages))
        return false;
    const std::optional<Line> line = selectLine(tx, current);
    if (!line)
        return false;
    if (line->isLocked()) {
        messages.notice(lockedRowDeleteMessage());
        return false;
    }
    if (marked.empty()) {
        if (!messages.ask(
                    line->name01.value_or(QString())
                    + QStringLiteral(
                            " 指定の行を削除しますか？\n\r指定の行の下位層もすべて削除されます。")))
            return false;
        deleteRowsWithLowerRows(tx, position.level, {current});
        // The rows below close the gap.
        tx.exec(QStringLiteral("UPDATE M_2W set CNT=CNT-1 where CNT>=:CNT and ")
                        + sheetCondition(position.level),
                withParams(sheetParams(position), {{QStringLiteral("CNT"), current.cnt}}));
    } else {
        if (!messages.ask(QStringLiteral("選択された指定の行を削除しますか？")))
            return false;
        const std::vector<Line> lines = selectLines(tx, marked);
        if (std::any_of(lines.begin(), lines.end(), [](const Line &l) { return l.isLocked(); })) {
            messages.notice(lockedRowDeleteMessage());
            return false;
        }
        std::vector<LineKey> keys;
        for (const Line &l : lines)
            keys.push_back(l.key);
        deleteRowsWithLowerRows(tx, position.level, keys);
    }
    refreshSubtotals(tx, position);
    return true;
}

int copyRows(db::Transaction &tx, const SheetPosition &position, std::vector<LineKey> rows)
{
    return fillClipboard(tx, position, std::move(rows), false);
}

int cutRows(db::Transaction &tx,
            const SheetPosition &position,
            std::vector<LineKey> rows,
            base::Messages &messages)
{
    if (!sheetEditable(tx, position, messages))
        return 0;
    if (!messages.ask(QStringLiteral("選択された指定の行を切り取りますか？")))
        return 0;
    return fillClipboard(tx, position, std::move(rows), true);
}

int pasteRows(db::Transaction &tx,
              const SheetPosition &position,
              const std::optional<LineKey> &at,
              base::Messages &messages,
              PasteFrom from)
{
    if (!sheetEditable(tx, position, messages))
        return 0;
    if (from == PasteFrom::Clipboard) {
        tx.exec(QStringLiteral("delete from M_2X"));
        tx.exec(QStringLiteral("Insert into M_2X select * from M_2X2 order by CNT"));
        tx.exec(QStringLiteral("Delete from M_2X2"));
    }
    const qint64 count = tx.queryOne(QStringLiteral("Select count(*) as N from M_2X "
                                                    "where COALESCE(KU_S_KETA,0)>=0"))
                                 .int64(QStringLiteral("N"))
                                 .value_or(0);
    if (count > 0) {
        const std::optional<Line> current = at ? selectLine(tx, *at) : std::nullopt;
        const qint64 c = current ? current->key.cnt : maxKeys(tx, position).cnt + 1;
        // Pasted rows belong to the group of the place they are pasted into.
        const qint64 group = current ? current->gMode.value_or(0) : 0;
        makeRoom(tx, position, c, count);
        const qint64 base = position.level == Level::Summary
                                    ? tx.queryOne(QStringLiteral("Select max(L_KUBUN) as K "
                                                                 "from M_2W"))
                                              .int64(QStringLiteral("K"))
                                              .value_or(0)
                                    : maxKeys(tx, position).key;
        // The i-th clipboard row in CNT order takes CNT c+i-1 and the key base+i of the sheet.
        const QString next = QStringLiteral("CAST(:BASE AS BIGINT)+X.N");
        const QString l = position.level == Level::Summary ? next : QStringLiteral(":L_KUBUN");
        const QString m = position.level == Level::Breakdown ? next
                          : position.level == Level::Detail  ? QStringLiteral(":M_KUBUN")
                                                             : QStringLiteral("0");
        const QString sKey = position.level == Level::Detail ? next : QStringLiteral("0");
        tx.exec(QStringLiteral(
                        "INSERT INTO M_2W"
                        "(CNT,L_kubun,M_kubun,S_kubun,BL_kubun,BM_kubun,BS_kubun,NAME01,NAME02,"
                        "NAME03,B_CD,TAN,J_KAZU,M_KAZU,KIN_01,KIN_02,KIN_03,KIN_04,KAMOKU,S_CD,"
                        "S_NAME,G_MODE,KU_S_KETA,KEISAN_1,KEISAN_2,KU_TAX,E_DATE02,E_DATE03) "
                        "select CAST(:CNT AS BIGINT)+X.N-1,")
                        + l + u',' + m + u',' + sKey
                        + QStringLiteral(
                                ",X.BL_kubun,X.BM_kubun,X.BS_kubun,X.NAME01,X.NAME02,X.NAME03,"
                                "X.B_CD,X.TAN,X.J_KAZU,X.M_KAZU,X.KIN_01,X.KIN_02,X.KIN_03,"
                                "X.KIN_04,X.KAMOKU,X.S_CD,X.S_NAME,"
                                "CAST(:G_MODE AS NUMERIC(18,0)),X.KU_S_KETA,X.KEISAN_1,"
                                "X.KEISAN_2,X.KU_TAX,X.E_DATE02,X.E_DATE03 from (select "
                                "M_2X.*,row_number() over (order by CNT) as N from M_2X where "
                                "COALESCE(KU_S_KETA,0)>=0) X"),
                withParams(
                        sheetParams(position),
                        {{QStringLiteral("CNT"), c},
                         {QStringLiteral("BASE"), base},
                         {QStringLiteral("G_MODE"), group > 0 ? db::Value(group) : db::Value()}}));
        // Lines chosen in another estimate come with quantities and prices only.
        if (from == PasteFrom::ChosenLines) {
            const auto pasted = tx.query(
                    QStringLiteral("select L_KUBUN,M_KUBUN,S_KUBUN,CNT from M_2W where ")
                            + sheetCondition(position.level)
                            + QStringLiteral(" and CNT>=:FIRST and CNT<:FIRST+:N"),
                    withParams(sheetParams(position),
                               {{QStringLiteral("FIRST"), c}, {QStringLiteral("N"), count}}));
            for (const db::Row &r : pasted)
                recalculateRow(tx,
                               position,
                               {r.int64(QStringLiteral("L_KUBUN")).value_or(0),
                                r.int64(QStringLiteral("M_KUBUN")).value_or(0),
                                r.int64(QStringLiteral("S_KUBUN")).value_or(0),
                                r.int64(QStringLiteral("CNT")).value_or(0)});
        }
        refreshSubtotals(tx, position);
    }
    tx.exec(QStringLiteral("delete from M_2X"));
    return int(count);
}

std::optional<LineKey> insertSubtotal(db::Transaction &tx,
                                      const SheetPosition &position,
                                      const LineKey &at,
                                      base::Messages &messages)
{
    if (!sheetEditable(tx, position, messages) || !selectLine(tx, at))
        return std::nullopt;
    const qint64 group = tx.queryOne(QStringLiteral("select max(G_MODE) as G_MODE from M_2W "
                                                    "where G_MODE<>0"))
                                 .int64(QStringLiteral("G_MODE"))
                                 .value_or(0)
                         + 1;
    const LineKey key = keyOnSheet(position, maxKeys(tx, position).key + 1, at.cnt);
    makeRoom(tx, position, at.cnt, 1);
    tx.exec(QStringLiteral("Insert into M_2W"
                           "(L_KUBUN,M_KUBUN,S_KUBUN,CNT,NAME01,NAME02,TAN,KU_S_KETA,G_MODE,"
                           "M_KAZU,J_KAZU)"
                           "Values"
                           "(:L_KUBUN,:M_KUBUN,:S_KUBUN,:CNT,:NAME01,:NAME02,:TAN,:KU_S_KETA,"
                           ":G_MODE,:M_KAZU,:J_KAZU)"),
            withParams(keyParams(key),
                       {{QStringLiteral("NAME01"), subtotalRuleText()},
                        {QStringLiteral("NAME02"), subtotalLabelText()},
                        {QStringLiteral("TAN"), QStringLiteral("式")},
                        {QStringLiteral("KU_S_KETA"), subtotalRowKind},
                        {QStringLiteral("G_MODE"), group},
                        {QStringLiteral("M_KAZU"), quantityValue(quantityScale)},
                        {QStringLiteral("J_KAZU"), quantityValue(quantityScale)}}));
    reassignGroups(tx, position);
    deleteBlankRowsOfSheet(tx, position);
    refreshSubtotals(tx, position);
    return key;
}

std::optional<Composite> selectComposite(db::Transaction &masters, qint64 bui, qint64 bangou)
{
    const db::Params key = {{QStringLiteral("BUI"), bui}, {QStringLiteral("BANGOU"), bangou}};
    const std::optional<db::Row> head = masters.queryOptional(
            QStringLiteral("select * from MAS_SIAGE01 where BUI=:BUI and BANGOU=:BANGOU"), key);
    if (!head)
        return std::nullopt;
    Composite composite{bui,
                        bangou,
                        head->text(QStringLiteral("NAME_01")),
                        head->text(QStringLiteral("NAME_02")),
                        head->text(QStringLiteral("TAN")),
                        head->real(QStringLiteral("KIN_01")),
                        head->real(QStringLiteral("KIN_02")),
                        {}};
    for (const db::Row &row : masters.query(QStringLiteral("select * from MAS_SIAGE02 where "
                                                           "BUI=:BUI and BANGOU=:BANGOU "
                                                           "order by CNT"),
                                            key))
        composite.components.push_back({row.int64(QStringLiteral("KAMOKU")),
                                        row.text(QStringLiteral("NAME_01")),
                                        row.text(QStringLiteral("NAME_02")),
                                        row.text(QStringLiteral("TAN")),
                                        row.real(QStringLiteral("TAN_SUU")),
                                        row.real(QStringLiteral("KIN_01")),
                                        row.real(QStringLiteral("KIN_02")),
                                        row.real(QStringLiteral("KIN_03")),
                                        row.real(QStringLiteral("KIN_04"))});
    return composite;
}

bool insertComposite(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &at,
                     const Composite &composite,
                     base::Messages &messages)
{
    if (position.level == Level::Detail || !sheetEditable(tx, position, messages))
        return false;
    std::optional<Line> line = selectLine(tx, at);
    if (!line)
        return false;
    if (line->isSubtotal()) {
        messages.notice(noSheetUnderSubtotalMessage());
        return false;
    }
    if (line->isLocked())
        return false;

    if (position.level == Level::Summary)
        tx.exec(QStringLiteral("delete from M_2W where L_KUBUN=:L_KUBUN and M_KUBUN>0"),
                {{QStringLiteral("L_KUBUN"), at.l}});
    else
        tx.exec(QStringLiteral("delete from M_2W where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN "
                               "and S_KUBUN>0"),
                {{QStringLiteral("L_KUBUN"), at.l}, {QStringLiteral("M_KUBUN"), at.m}});
    db::Statement insert = tx.prepare(QStringLiteral(
            "Insert into M_2W"
            "(L_kubun,M_kubun,S_kubun,NAME01,NAME02,TAN,J_KAZU,M_KAZU,KIN_01,KIN_02,KIN_03,KIN_04,"
            "KU_S_KETA,KAMOKU,CNT)"
            "Values"
            "(:L_kubun,:M_kubun,:S_kubun,:NAME01,:NAME02,:TAN,:J_KAZU,:M_KAZU,:KIN_01,:KIN_02,"
            ":KIN_03,:KIN_04,:KU_S_KETA,:KAMOKU,:CNT)"));
    qint64 i = 0;
    for (const CompositeComponent &c : composite.components) {
        ++i;
        const LineKey key = position.level == Level::Summary ? LineKey{at.l, i, 0, i}
                                                             : LineKey{at.l, at.m, i, i};
        const db::Value quantity = quantityValue(quantityUnits(c.quantityPerUnit));
        insert.bind(withParams(keyParams(key),
                               {{QStringLiteral("NAME01"), c.name01},
                                {QStringLiteral("NAME02"), c.name02},
                                {QStringLiteral("TAN"), c.tan},
                                {QStringLiteral("J_KAZU"), quantity},
                                {QStringLiteral("M_KAZU"), quantity},
                                {QStringLiteral("KIN_01"), wholeYen(c.kin01)},
                                {QStringLiteral("KIN_02"), wholeYen(c.kin02)},
                                {QStringLiteral("KIN_03"), wholeYen(c.kin03)},
                                {QStringLiteral("KIN_04"), wholeYen(c.kin04)},
                                {QStringLiteral("KU_S_KETA"), qint64(4)},
                                {QStringLiteral("KAMOKU"), c.kamoku}}));
        insert.execute();
    }

    // The row becomes the composite line; its own quantity stays (1 when it had none).
    Line &head = *line;
    head.kamoku = compositeAccount;
    head.blKubun = 999;
    head.bmKubun = composite.bui;
    head.bsKubun = composite.bangou;
    head.name01 = composite.name01;
    head.name02 = composite.name02;
    head.tan = composite.tan;
    head.kin01 = wholeYen(composite.kin01);
    head.kin02 = wholeYen(composite.kin02);
    if (head.mKazu.value_or(0) == 0) {
        head.mKazu = quantityScale;
        head.keisan1.reset();
    }
    if (head.jKazu.value_or(0) == 0) {
        head.jKazu = head.mKazu;
        head.keisan2.reset();
    }
    calculateLine(head, EditedColumn::None);
    rewriteLine(tx, head);
    if (head.gMode.value_or(0) > 0)
        refreshGroup(tx, position, *head.gMode);
    return true;
}

bool swapMaterial(db::Transaction &tx,
                  const SheetPosition &position,
                  const LineKey &at,
                  SwapMode mode,
                  base::Messages &messages)
{
    if (!cellEditsAllowed(tx, position, messages))
        return false;
    std::optional<Line> line = selectLine(tx, at);
    if (!line || line->isSubtotal() || line->isLocked())
        return false;
    const std::optional<db::Row> picked
            = tx.queryOptional(QStringLiteral("select first 1 * from M_2X order by CNT"));
    if (!picked)
        return false;
    const Line material = lineFromRow(*picked);
    line->name01 = material.name01;
    if (mode == SwapMode::WholeMaterial) {
        line->name02 = material.name02;
        line->name03 = material.name03;
        line->tan = material.tan;
        line->kin01 = material.kin01;
        line->kin02 = material.kin02;
    }
    line->blKubun = material.blKubun;
    line->bmKubun = material.bmKubun;
    line->bsKubun = material.bsKubun;
    calculateLine(*line, EditedColumn::None);
    rewriteLine(tx, *line);
    tx.exec(QStringLiteral("delete from M_2X"));
    if (line->gMode.value_or(0) > 0)
        refreshGroup(tx, position, *line->gMode);
    return true;
}

bool deleteZeroQuantityRows(db::Transaction &tx, Level level, base::Messages &messages)
{
    if (!messages.ask(QStringLiteral("数量０又は空白の行を削除しますか？")))
        return false;
    const QString onLevel = level == Level::Summary ? QStringLiteral("and L_KUBUN>0 and M_KUBUN=0")
                            : level == Level::Breakdown
                                    ? QStringLiteral("and L_KUBUN>0 and M_KUBUN>0 and S_KUBUN=0")
                                    : QStringLiteral("and L_KUBUN>0 and M_KUBUN>0 and S_KUBUN>0");
    tx.exec(QStringLiteral(
                    "DELETE FROM M_2W W WHERE ((J_KAZU<0.01 AND J_KAZU>-0.01) or J_KAZU is null) "
                    "AND ((M_KAZU<0.01 AND M_KAZU>-0.01) or M_KAZU is null) AND (TAN IS not NULL) "
                    "AND (KIN_03=0 or KIN_03 IS NULL) AND (KIN_04=0 or KIN_04 IS NULL)"
                    "and (KAMOKU<9998 or KAMOKU is null) ")
            + onLevel + QStringLiteral(" and ") + noLowerRowsCondition());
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
        if (group.size() < 2)
            continue;
        for (const Line &line : group)
            removed.push_back(line.key);
        merged.push_back(mergedLine(group, remarks));
    }
    deleteRowsWithLowerRows(tx, Level::Detail, removed);
    insertLines(tx, merged);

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
    const QString where = level == Level::Summary ? QStringLiteral("L_KUBUN>0 and M_KUBUN=0")
                                                  : QStringLiteral("M_KUBUN>0 and S_KUBUN=0");
    tx.exec(QStringLiteral("delete from M_2X"));
    tx.exec(QStringLiteral(
                    "Insert into M_2X "
                    "SELECT min(CNT) as CNT, M_NO, L_KUBUN, M_KUBUN, S_KUBUN,min(BL_KUBUN),"
                    "min(BM_KUBUN),min(BS_KUBUN),min(S_KETA), min(NAME01) as NAME01,"
                    "min(NAME02) as NAME02,min(NAME03),min(B_CD),min(TAN),min(J_KAZU),min(M_KAZU),"
                    "min(KIN_01),min(KIN_02),min(KIN_03),min(KIN_04),min(KIN_05),min(KIN_06),"
                    "min(G_MODE),min(KAMOKU),min(S_CD),min(KEISAN_1),min(KEISAN_2),min(KU_S_KETA),"
                    "min(KU_TAX),min(KU_TAX_K),min(S_NAME),min(E_DATE01),min(E_DATE02),"
                    "min(E_DATE03),null, null "
                    "FROM M_2W where ")
            + where + QStringLiteral(" group by M_NO, L_KUBUN, M_KUBUN,S_KUBUN"));
    tx.exec(QStringLiteral("delete from M_2W where ") + where);
    tx.exec(QStringLiteral("Insert into M_2W select * from M_2X"));
    tx.exec(QStringLiteral("delete from M_2X"));
    refreshSubtotals(tx, level);
}

void rebuild(db::Transaction &tx, const std::function<void(int, int)> &progress)
{
    tx.exec(QStringLiteral("delete from M_2X2"));
    tx.exec(QStringLiteral("delete from M_2X"));
    // The new numbers are worked out on the key columns alone (N), and each row is copied
    // into M_2X once, found again by its record key. (DAT_MITUMORI_M of this database is the
    // copy last registered or loaded, which 復旧 restores: editing leaves it alone.)
    const QString into = QStringLiteral("Insert into M_2X (") + schema::lineColumnNames().join(u',')
                         + QStringLiteral(") select ");
    const QString row = QStringLiteral(" join M_2W D on D.RDB$DB_KEY=N.K");

    // Work types numbered in sheet order.
    tx.exec(into
            + lineColumns({{QStringLiteral("CNT"), QStringLiteral("N.N")},
                           {QStringLiteral("L_KUBUN"), QStringLiteral("N.N")}})
            + QStringLiteral(" from (select RDB$DB_KEY as K,row_number() over (order by CNT,"
                             "L_KUBUN) as N from M_2W where L_KUBUN>0 and M_KUBUN=0 and "
                             "S_KUBUN=0) N")
            + row);
    // Then, per work type, its breakdown lines and their details. A work type number that
    // stands on two summary rows keeps its lines once, under the first of them.
    db::Statement breakdown = tx.prepare(
            into
            + lineColumns({{QStringLiteral("CNT"), QStringLiteral("N.N")},
                           {QStringLiteral("L_KUBUN"), QStringLiteral("CAST(:NEW_L AS INTEGER)")},
                           {QStringLiteral("M_KUBUN"), QStringLiteral("N.N")}})
            + QStringLiteral(" from (select RDB$DB_KEY as K,row_number() over (order by CNT,"
                             "M_KUBUN) as N from M_2W where L_KUBUN=:OLD_L and M_KUBUN>0 and "
                             "S_KUBUN=0) N")
            + row);
    db::Statement details = tx.prepare(
            into
            + lineColumns({{QStringLiteral("CNT"), QStringLiteral("N.N")},
                           {QStringLiteral("L_KUBUN"), QStringLiteral("CAST(:NEW_L AS INTEGER)")},
                           {QStringLiteral("M_KUBUN"), QStringLiteral("B.NEW_M")},
                           {QStringLiteral("S_KUBUN"), QStringLiteral("N.N")}})
            + QStringLiteral(" from (select RDB$DB_KEY as K,M_KUBUN as OLD_M,row_number() over "
                             "(partition by M_KUBUN order by CNT,S_KUBUN) as N from M_2W where "
                             "L_KUBUN=:OLD_L and M_KUBUN>0 and S_KUBUN>0) N join (select OLD_M,"
                             "min(NEW_M) as NEW_M from (select M_KUBUN as OLD_M,row_number() "
                             "over (order by CNT,M_KUBUN) as NEW_M from M_2W where "
                             "L_KUBUN=:OLD_L and M_KUBUN>0 and S_KUBUN=0) group by OLD_M) B "
                             "on B.OLD_M=N.OLD_M")
            + row);
    const std::vector<db::Row> workTypes
            = tx.query(QStringLiteral("select L_KUBUN from M_2W where L_KUBUN>0 and M_KUBUN=0 "
                                      "and S_KUBUN=0 order by CNT,L_KUBUN"));
    std::set<qint64> done;
    const int total = int(workTypes.size());
    for (int i = 0; i < total; ++i) {
        const qint64 oldL = workTypes[size_t(i)].int64(QStringLiteral("L_KUBUN")).value_or(0);
        if (done.insert(oldL).second) {
            const db::Params numbers
                    = {{QStringLiteral("NEW_L"), qint64(i + 1)}, {QStringLiteral("OLD_L"), oldL}};
            breakdown.bind(numbers);
            breakdown.execute();
            details.bind(numbers);
            details.execute();
        }
        progress(i + 1, total);
    }
    tx.exec(QStringLiteral("delete from M_2W"));
    tx.exec(QStringLiteral("Insert into M_2W select * from M_2X"));
    tx.exec(QStringLiteral("delete from M_2X"));
}

bool clearConfirmDates(db::Transaction &tx, base::Messages &messages)
{
    return askAndClearDates(tx, messages, QStringLiteral("E_DATE02"));
}

bool clearChangeDates(db::Transaction &tx, base::Messages &messages)
{
    return askAndClearDates(tx, messages, QStringLiteral("E_DATE03"));
}

} // namespace vela::sheet
