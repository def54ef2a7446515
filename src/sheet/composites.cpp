#include "composites.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"

#include <algorithm>

namespace vela::sheet {

namespace {

// Products of two scaled values stay exact before they are divided.
__extension__ typedef __int128 Wide;

// Replaces the stored row of the line's key with every column of the line.
void rewriteLine(db::Transaction &tx, const Line &line)
{
    tx.exec(QStringLiteral("Delete from M_2W where ") + QLatin1String(lineKeyCondition),
            keyParams(line.key));
    insertLine(tx, line);
}

// factor × quantity, both at quantityScale, truncated toward zero to two decimals.
std::optional<qint64> componentQuantity(std::optional<qint64> factor, qint64 quantity)
{
    if (!factor)
        return std::nullopt;
    const qint64 units = qint64((Wide(*factor) * quantity) / quantityScale);
    return units - units % (quantityScale / 100);
}

} // namespace

bool insertComposite(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &at,
                     const masters::Composite &composite,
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

    std::vector<Line> lines = compositeLines(*line, position, composite);
    rewriteLine(tx, lines.front());

    if (position.level == Level::Summary)
        tx.exec(QStringLiteral("delete from M_2W where L_KUBUN=:L_KUBUN and M_KUBUN>0"),
                {{QStringLiteral("L_KUBUN"), at.l}});
    else
        tx.exec(QStringLiteral("delete from M_2W where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN "
                               "and S_KUBUN>0"),
                {{QStringLiteral("L_KUBUN"), at.l}, {QStringLiteral("M_KUBUN"), at.m}});
    const Line head = lines.front();
    lines.erase(lines.begin());
    insertLines(tx, lines);
    if (head.gMode.value_or(0) > 0)
        refreshGroup(tx, position, *head.gMode);
    return true;
}

std::vector<Line>
compositeLines(const Line &row, const SheetPosition &position, const masters::Composite &composite)
{
    const LineKey &at = row.key;
    // The row becomes the composite line; its own quantity stays (1 when it had none).
    Line head = row;
    const masters::CompositeHead &h = composite.head;
    head.kamoku = compositeAccount;
    head.blKubun = 999;
    head.bmKubun = h.bui;
    head.bsKubun = h.bangou;
    head.name01 = h.name01;
    head.name02 = h.name02;
    head.tan = h.tan;
    head.kin01 = h.kin01;
    head.kin02 = h.kin02;
    if (head.mKazu.value_or(0) == 0) {
        head.mKazu = quantityScale;
        head.keisan1.reset();
    }
    if (head.jKazu.value_or(0) == 0) {
        head.jKazu = head.mKazu;
        head.keisan2.reset();
    }
    calculateLine(head, EditedColumn::None);
    std::vector<Line> lines{head};
    qint64 i = 0;
    for (const masters::CompositeComponent &c : composite.components) {
        ++i;
        Line part;
        part.key = position.level == Level::Summary ? LineKey{at.l, i, 0, i}
                                                    : LineKey{at.l, at.m, i, i};
        part.name01 = c.name01;
        part.name02 = c.name02;
        part.tan = c.tan;
        part.mKazu = componentQuantity(c.factor, *head.mKazu);
        part.jKazu = componentQuantity(c.factor, *head.jKazu);
        part.kin01 = c.kin01;
        part.kin02 = c.kin02;
        part.kamoku = c.kamoku;
        part.kuSKeta = compositeComponentKind;
        calculateLine(part, EditedColumn::None);
        lines.push_back(std::move(part));
    }
    return lines;
}

bool placeComposites(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &at,
                     const std::vector<masters::Composite> &composites,
                     base::Messages &messages)
{
    const auto composite = [&composites](qint64 bui, qint64 bangou) {
        const auto found = std::find_if(
                composites.begin(), composites.end(), [&](const masters::Composite &c) {
                    return c.head.bui == bui && c.head.bangou == bangou;
                });
        return found == composites.end() ? nullptr : &*found;
    };
    // The picker's hand-back, in its order.
    std::vector<const masters::Composite *> picked;
    for (const db::Row &row : tx.query(QStringLiteral("select BM_KUBUN,BS_KUBUN from M_2X "
                                                      "where KAMOKU=777 order by CNT")))
        if (const masters::Composite *c
            = composite(row.int64(QStringLiteral("BM_KUBUN")).value_or(0),
                        row.int64(QStringLiteral("BS_KUBUN")).value_or(0)))
            picked.push_back(c);
    tx.exec(QStringLiteral("delete from M_2X"));
    if (picked.empty() || !insertComposite(tx, position, at, *picked.front(), messages))
        return false;
    const std::optional<Line> first = selectLine(tx, at);
    const qint64 others = qint64(picked.size()) - 1;
    makeRoom(tx, position, at.cnt + 1, others);
    const qint64 base = maxKeys(tx, position).key;
    for (qint64 i = 1; i <= others; ++i) {
        Line row;
        row.key = position.level == Level::Summary ? LineKey{base + i, 0, 0, at.cnt + i}
                                                   : LineKey{at.l, base + i, 0, at.cnt + i};
        row.gMode = first ? first->gMode : std::nullopt;
        insertLine(tx, row);
        insertComposite(tx, position, row.key, *picked[size_t(i)], messages);
    }
    return true;
}

std::vector<masters::CompositeComponent> componentsOfLine(db::Transaction &tx, const Line &line)
{
    const bool summary = line.key.level() == Level::Summary;
    db::Params params = {{QStringLiteral("L_KUBUN"), line.key.l}};
    if (!summary)
        params.emplace_back(QStringLiteral("M_KUBUN"), line.key.m);
    std::vector<masters::CompositeComponent> components;
    tx.forEachRow(summary ? QStringLiteral("select * from M_2W where L_KUBUN=:L_KUBUN "
                                           "and M_KUBUN>0 and S_KUBUN=0 Order by CNT")
                          : QStringLiteral("select * from M_2W where L_KUBUN=:L_KUBUN "
                                           "and M_KUBUN=:M_KUBUN and S_KUBUN>0 Order by CNT"),
                  params,
                  [&](const db::Row &row) {
                      const Line child = lineFromRow(row);
                      if (child.isSubtotal())
                          return;
                      components.push_back(masters::componentOf({child.kamoku,
                                                                 child.name01,
                                                                 child.name02,
                                                                 child.tan,
                                                                 child.mKazu,
                                                                 child.kin01,
                                                                 child.kin02},
                                                                line.mKazu));
                  });
    return components;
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

} // namespace vela::sheet
