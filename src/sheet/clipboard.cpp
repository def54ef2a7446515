#include "clipboard.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"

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

} // namespace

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
    if (from != PasteFrom::ChosenLines) {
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
        if (from != PasteFrom::Clipboard) {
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

} // namespace vela::sheet
