#include "rowediting.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"

#include <algorithm>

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

// Blank rows of the sheet without an account, as structural edits remove them first.
void deleteBlankRowsOfSheet(db::Transaction &tx, const SheetPosition &position)
{
    tx.exec(blankRowDeleteSql() + QStringLiteral(" and ") + sheetCondition(position.level)
                    + QStringLiteral(" and COALESCE(KAMOKU,0)=0 and ") + noLowerRowsCondition(),
            sheetParams(position));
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

    // The row above stays where it was unless the insertion removed it as a blank row.
    std::optional<Line> copy = selectLine(tx, lineFromRow(*above).key);
    if (!copy) {
        if (const auto row = previousOf(blank->cnt))
            copy = lineFromRow(*row);
    }
    // Subtotal rows are never copied.
    if (!copy || copy->isSubtotal())
        return std::nullopt;
    // Every column of the row above, under a new number above every number of its level in the
    // estimate, directly below it.
    const qint64 next = tx.queryOne(QStringLiteral("select max(%1) as K from M_2W")
                                            .arg(growingKey(position.level)))
                                .int64(QStringLiteral("K"))
                                .value_or(0)
                        + 1;
    copy->key = keyOnSheet(position, next, copy->key.cnt + 1);
    // The blank row made room for the copy.
    tx.exec(blankRowDeleteSql() + QStringLiteral(" and ") + noLowerRowsCondition());
    insertLine(tx, *copy);
    recalculateRow(tx, position, copy->key);
    return copy->key;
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

} // namespace vela::sheet
