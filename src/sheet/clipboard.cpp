#include "clipboard.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"

#include "schema/tablelayouts.h"

#include <algorithm>
#include <map>
#include <set>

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

// The rows below a row of the level: everything with its key as their prefix.
QString lowerRowsCondition(Level level)
{
    return level == Level::Summary
                   ? QStringLiteral("L_KUBUN=:L_KUBUN and M_KUBUN>0")
                   : QStringLiteral("L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0");
}

// The rows of the clipboard that were taken themselves, as against the lower rows a cut
// carries with them.
QString takenRowsCondition(Level level)
{
    switch (level) {
    case Level::Summary:
        return QStringLiteral("M_KUBUN=0");
    case Level::Breakdown:
        return QStringLiteral("S_KUBUN=0");
    case Level::Detail:
        break;
    }
    return QStringLiteral("1=1");
}

int fillClipboard(db::Transaction &tx,
                  const SheetPosition &position,
                  std::vector<LineKey> rows,
                  bool cut)
{
    tx.exec(QStringLiteral("delete from M_CLIP"));
    std::sort(rows.begin(), rows.end(), [](const LineKey &a, const LineKey &b) {
        return a.cnt < b.cnt;
    });
    std::vector<Line> taken;
    for (const Line &line : selectLines(tx, rows))
        if (!cut || !line.isLocked())
            taken.push_back(line);
    {
        db::Statement take
                = tx.prepare(schema::lineCopySql(QStringLiteral("M_CLIP"), QStringLiteral("M_2W"))
                             + QStringLiteral(" where ") + QLatin1String(lineKeyCondition));
        for (const Line &line : taken) {
            take.bind(keyParams(line.key));
            take.execute();
        }
    }
    const QString takenRows = QStringLiteral(" where ") + takenRowsCondition(position.level);
    tx.exec(QStringLiteral("UPDATE M_CLIP Set E_DATE02=null,E_DATE03=null") + takenRows);
    if (partOfGroupTaken(tx, position, taken))
        tx.exec(QStringLiteral("UPDATE M_CLIP Set G_MODE=null") + takenRows);
    tx.exec(QStringLiteral("delete from M_CLIP where KU_S_KETA<0"));
    if (cut) {
        // A cut row takes its lower sheets along whole, as they stand, so that pasting it
        // gives back the row with its breakdown and detail lines.
        if (position.level != Level::Detail) {
            db::Statement lower = tx.prepare(
                    schema::lineCopySql(QStringLiteral("M_CLIP"), QStringLiteral("M_2W"))
                    + QStringLiteral(" where ") + lowerRowsCondition(position.level));
            // Two rows of one key share their lower rows, which are taken once.
            std::set<std::pair<qint64, qint64>> parents;
            for (const Line &line : taken) {
                const qint64 m = position.level == Level::Summary ? 0 : line.key.m;
                if (line.isSubtotal() || !parents.insert({line.key.l, m}).second)
                    continue;
                db::Params params = keyParams(line.key);
                params.resize(position.level == Level::Summary ? 1 : 2);
                lower.bind(params);
                lower.execute();
            }
        }
        std::vector<LineKey> keys;
        for (const Line &line : taken)
            keys.push_back(line.key);
        deleteRowsWithLowerRows(tx, position.level, keys);
        refreshSubtotals(tx, position);
    }
    return int(std::count_if(
            taken.begin(), taken.end(), [](const Line &line) { return !line.isSubtotal(); }));
}

// A pasted line keeps no estimate number, decimal places, amounts 5 and 6, tax rounding,
// issue date, deletion mark or workstation.
void forgetEstimateColumns(Line &line)
{
    line.mNo.reset();
    line.sKeta.reset();
    line.kin05.reset();
    line.kin06.reset();
    line.kuTaxK.reset();
    line.eDate01.reset();
    line.eDate04.reset();
    line.pcName.reset();
}

// The lines in front of the row `at` (after the last row when there is none), in their order,
// each with the next key of the sheet, in the group of the row at that place; subtotal rows
// are left out. `calculate`: lines that come with quantities and prices only get their amounts
// by the row calculation. Returns the lines as pasted, with their new keys.
std::vector<Line> insertPasted(db::Transaction &tx,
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
        return pasted;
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
        forgetEstimateColumns(line);
    }
    insertLines(tx, pasted);
    if (calculate)
        for (const Line &line : pasted)
            recalculateRow(tx, position, line.key);
    refreshSubtotals(tx, position);
    return pasted;
}

// The numbers that name a line in the tree: (L), (L, M) or (L, M, S).
std::vector<qint64> keyPath(const LineKey &key)
{
    switch (key.level()) {
    case Level::Summary:
        return {key.l};
    case Level::Breakdown:
        return {key.l, key.m};
    case Level::Detail:
        break;
    }
    return {key.l, key.m, key.s};
}

// The lower rows a cut carried, placed under their rows as pasted: each keeps its place
// under its row (its own numbers and CNT), which now starts at the pasted row's key. The
// subtotal groups of the lower sheets get numbers of their own in this estimate.
void insertLowerRows(db::Transaction &tx,
                     const std::vector<Line> &taken,
                     const std::vector<Line> &pasted,
                     std::vector<Line> lower)
{
    if (lower.empty())
        return;
    qint64 nextGroup = tx.queryOne(QStringLiteral("select max(G_MODE) as G_MODE from M_2W"))
                               .int64(QStringLiteral("G_MODE"))
                               .value_or(0);
    std::map<std::pair<std::vector<qint64>, qint64>, qint64> groups; // (sheet, old) → new
    for (Line &line : lower) {
        const std::vector<qint64> path = keyPath(line.key);
        for (size_t i = 0; i < taken.size(); ++i) {
            const std::vector<qint64> from = keyPath(taken[i].key);
            if (path.size() <= from.size() || !std::equal(from.begin(), from.end(), path.begin()))
                continue;
            std::vector<qint64> to = keyPath(pasted[i].key);
            to.insert(to.end(), path.begin() + std::ptrdiff_t(from.size()), path.end());
            to.resize(3, 0);
            line.key = LineKey{to[0], to[1], to[2], line.key.cnt};
            break;
        }
        if (line.gMode.value_or(0) > 0) {
            std::vector<qint64> sheet = keyPath(line.key);
            sheet.pop_back();
            auto [place, added] = groups.try_emplace({sheet, *line.gMode}, nextGroup + 1);
            if (added)
                ++nextGroup;
            line.gMode = place->second;
        }
        forgetEstimateColumns(line);
    }
    insertLines(tx, lower);
}

QString lowerRowsTooDeepMessage()
{
    return QStringLiteral("下位の行を持つ行は、このシートには貼り付けられません。");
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
    if (from == PasteFrom::ImportedLines) {
        std::vector<Line> lines;
        for (const db::Row &row : tx.query(QStringLiteral("select * from M_2X2 order by CNT")))
            lines.push_back(lineFromRow(row));
        tx.exec(QStringLiteral("Delete from M_2X2"));
        return int(insertPasted(tx, position, at, lines, true).size());
    }
    // The rows taken are those of the highest level the clipboard holds; the others are the
    // lower rows a cut carried.
    std::vector<Line> lines;
    for (const db::Row &row :
         tx.query(QStringLiteral("select * from M_CLIP order by L_KUBUN,M_KUBUN,S_KUBUN,CNT")))
        lines.push_back(lineFromRow(row));
    Level top = Level::Detail;
    for (const Line &line : lines)
        top = std::min(top, line.key.level());
    std::vector<Line> taken;
    std::vector<Line> lower;
    int depth = 0;
    for (const Line &line : lines) {
        if (line.key.level() != top) {
            lower.push_back(line);
            depth = std::max(depth, int(line.key.level()) - int(top));
        } else if (!line.isSubtotal()) {
            taken.push_back(line);
        }
    }
    // A detail line has nothing below it: a row whose lower sheets would go deeper than that
    // is refused rather than pasted without them.
    if (int(position.level) + depth > int(Level::Detail)) {
        messages.notice(lowerRowsTooDeepMessage());
        return std::nullopt;
    }
    std::sort(taken.begin(), taken.end(), [](const Line &a, const Line &b) {
        return a.key.cnt < b.key.cnt;
    });
    tx.exec(QStringLiteral("Delete from M_CLIP"));
    const std::vector<Line> pasted = insertPasted(tx, position, at, taken, false);
    insertLowerRows(tx, taken, pasted, std::move(lower));
    return int(pasted.size());
}

std::optional<int> pasteLines(db::Transaction &tx,
                              const SheetPosition &position,
                              const std::optional<LineKey> &at,
                              const std::vector<Line> &lines,
                              base::Messages &messages)
{
    if (!sheetEditable(tx, position, messages))
        return std::nullopt;
    return int(insertPasted(tx, position, at, lines, true).size());
}

} // namespace vela::sheet
