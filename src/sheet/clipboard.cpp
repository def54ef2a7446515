#include "clipboard.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"

#include "schema/tablelayouts.h"

#include <algorithm>
#include <map>

namespace vela::sheet {

namespace {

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
                = tx.prepare(schema::lineCopySql(QStringLiteral("M_2X2"), QStringLiteral("M_2W"))
                             + QStringLiteral(" where ") + QLatin1String(lineKeyCondition));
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

// The lines in front of the row `at` (after the last row when there is none), in their order,
// each with the next key of the sheet, in the group of the row at that place; subtotal rows
// are left out. A pasted line keeps no estimate number, decimal places, amounts 5 and 6, tax
// rounding, issue date, deletion mark or workstation. `calculate`: lines that come with
// quantities and prices only get their amounts by the row calculation.
int insertPasted(db::Transaction &tx,
                 const SheetPosition &position,
                 const std::optional<LineKey> &at,
                 const std::vector<Line> &lines,
                 bool calculate)
{
    std::vector<Line> pasted;
    for (const Line &line : lines)
        if (!line.isSubtotal())
            pasted.push_back(line);
    if (pasted.empty())
        return 0;
    const qint64 count = qint64(pasted.size());
    const std::optional<Line> current = at ? selectLine(tx, *at) : std::nullopt;
    const qint64 c = current ? current->key.cnt : maxKeys(tx, position).cnt + 1;
    // Pasted rows belong to the group of the place they are pasted into.
    const qint64 group = current ? current->gMode.value_or(0) : 0;
    makeRoom(tx, position, c, count);
    const qint64 base = position.level == Level::Summary
                                ? tx.queryOne(QStringLiteral("Select max(L_KUBUN) as K from M_2W"))
                                          .int64(QStringLiteral("K"))
                                          .value_or(0)
                                : maxKeys(tx, position).key;
    for (qint64 i = 0; i < count; ++i) {
        Line &line = pasted[size_t(i)];
        const qint64 key = base + i + 1;
        line.key = position.level == Level::Summary ? LineKey{key, 0, 0, c + i}
                   : position.level == Level::Breakdown
                           ? LineKey{position.l, key, 0, c + i}
                           : LineKey{position.l, position.m, key, c + i};
        line.gMode = group > 0 ? std::optional(group) : std::nullopt;
        line.mNo.reset();
        line.sKeta.reset();
        line.kin05.reset();
        line.kin06.reset();
        line.kuTaxK.reset();
        line.eDate01.reset();
        line.eDate04.reset();
        line.pcName.reset();
    }
    insertLines(tx, pasted);
    if (calculate)
        for (const Line &line : pasted)
            recalculateRow(tx, position, line.key);
    refreshSubtotals(tx, position);
    return int(count);
}

} // namespace

int copyRows(db::Transaction &tx, const SheetPosition &position, std::vector<LineKey> rows)
{
    return fillClipboard(tx, position, std::move(rows), false);
}

std::optional<int> cutRows(db::Transaction &tx,
                           const SheetPosition &position,
                           std::vector<LineKey> rows,
                           base::Messages &messages)
{
    if (!sheetEditable(tx, position, messages))
        return std::nullopt;
    if (!messages.ask(QStringLiteral("選択された指定の行を切り取りますか？")))
        return std::nullopt;
    return fillClipboard(tx, position, std::move(rows), true);
}

std::optional<int> pasteRows(db::Transaction &tx,
                             const SheetPosition &position,
                             const std::optional<LineKey> &at,
                             base::Messages &messages,
                             PasteFrom from)
{
    if (!sheetEditable(tx, position, messages))
        return std::nullopt;
    std::vector<Line> lines;
    for (const db::Row &row : tx.query(QStringLiteral("select * from M_2X2 order by CNT")))
        lines.push_back(lineFromRow(row));
    tx.exec(QStringLiteral("Delete from M_2X2"));
    return insertPasted(tx, position, at, lines, from == PasteFrom::ImportedLines);
}

std::optional<int> pasteLines(db::Transaction &tx,
                              const SheetPosition &position,
                              const std::optional<LineKey> &at,
                              const std::vector<Line> &lines,
                              base::Messages &messages)
{
    if (!sheetEditable(tx, position, messages))
        return std::nullopt;
    return insertPasted(tx, position, at, lines, true);
}

} // namespace vela::sheet
