#include "composites.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"

#include <cmath>

namespace vela::sheet {

namespace {

// Replaces the stored row of the line's key with every column of the line.
void rewriteLine(db::Transaction &tx, const Line &line)
{
    tx.exec(QStringLiteral("Delete from M_2W where ") + QLatin1String(lineKeyCondition),
            keyParams(line.key));
    insertLine(tx, line);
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

} // namespace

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

} // namespace vela::sheet
