/*
 * Turns the material picker's result and the shown sheet's lines into row changes and forms.
 * Picked rows become Line values sorted by their place in the picker's list. placePicks fills the
 * cursor row in the M_2W working table from the first of them and hands the rest to pasteLines,
 * ahead of the row that follows. swapPickedMaterial passes the first picked line to swapMaterial,
 * and materialRegistrationFor turns a cursor line into a prefilled registration form or a refusal.
 * transferRowsOfSheet and transferWorkTypeOf gather what the transfer dialog opens with, and every
 * database step runs in the caller's transaction.
 */
#include "materialpicks.h"

#include "calculation.h"
#include "clipboard.h"
#include "composites.h"
#include "lineediting.h"
#include "rollup.h"

#include "masters/worktypes.h"

#include <algorithm>

namespace vela::sheet {

namespace {

// The picked rows as lines, in the order of the picker's list (a row taken alone, without a
// place in it, first). A material's decimal places travel in S_KETA: KU_S_KETA says what kind
// of row a line is.
std::vector<Line> pickedLines(const std::vector<masters::PickedRow> &rows)
{
    std::vector<Line> lines;
    lines.reserve(rows.size());
    for (const masters::PickedRow &row : rows) {
        Line line;
        // A row without a place gets 0, so it sorts ahead of every row with a positive place.
        line.key.cnt = row.cnt.value_or(0);
        line.blKubun = row.bl;
        line.bmKubun = row.bm;
        line.bsKubun = row.bs;
        line.name01 = row.name01;
        line.name02 = row.name02;
        line.name03 = row.name03;
        line.bCd = row.bCd;
        line.tan = row.tan;
        line.kin01 = row.kin01;
        line.kin02 = row.kin02;
        line.kamoku = row.kamoku;
        line.sCd = row.sCd;
        line.sKeta = row.keta;
        lines.push_back(std::move(line));
    }
    // Stable, so rows with the same place (two rows without one, say) keep the order the picker
    // handed them in.
    std::stable_sort(lines.begin(), lines.end(), [&](const Line &a, const Line &b) {
        return a.key.cnt < b.key.cnt;
    });
    return lines;
}

} // namespace

bool placePicks(db::Transaction &tx,
                const SheetPosition &position,
                const LineKey &at,
                const masters::MaterialPick &pick,
                base::Messages &messages)
{
    // Past this test the pick is not empty, so picked.front() below always exists;
    // cellEditsAllowed gets the messages, so its refusal can be told.
    if (pick.rows.empty() || !cellEditsAllowed(tx, position, messages))
        return false;
    std::optional<Line> line = selectLine(tx, at);
    // A missing, subtotal or locked cursor row is refused with no message, and nothing has been
    // written yet.
    if (!line || line->isSubtotal() || line->isLocked())
        return false;
    const std::vector<Line> picked = pickedLines(pick.rows);
    const Line &first = picked.front();
    line->name01 = first.name01;
    line->blKubun = first.blKubun;
    line->bmKubun = first.bmKubun;
    line->bsKubun = first.bsKubun;
    // A work-type pick brings only the name and codes above; every other column of the row stays
    // as it was.
    if (pick.mode == masters::PickMode::Materials) {
        line->name02 = first.name02;
        line->name03 = first.name03;
        line->tan = first.tan;
        line->sCd = first.sCd;
        line->sKeta = first.sKeta;
        // Prices and account are taken only where accountEditable allows it at this sheet level,
        // so a row whose figures come from elsewhere keeps them.
        if (accountEditable(position.level, *line)) {
            line->kin01 = first.kin01;
            line->kin02 = first.kin02;
            line->kamoku = first.kamoku;
        }
    }
    // EditedColumn::None works the row out from its own figures, with no column treated as the one
    // just typed.
    calculateLine(*line, EditedColumn::None);
    // The row is replaced rather than updated: it is deleted by its key and inserted again whole
    // by insertLine.
    tx.exec(QStringLiteral("Delete from M_2W where ") + QLatin1String(lineKeyCondition),
            keyParams(line->key));
    insertLine(tx, *line);
    // A row of a group (G_MODE above 0) has its group brought up to date after the write, so the
    // group sees the new figures.
    if (line->gMode.value_or(0) > 0)
        refreshGroup(tx, position, *line->gMode);

    // The others go in front of the row that followed the filled one.
    if (picked.size() > 1) {
        // The next row is the first of the same sheet with a higher CNT. Example: filling CNT 5 on
        // a sheet with rows at CNT 6 and 9 finds CNT 6, and the other picks go between 5 and 6.
        db::Params params = sheetParams(position);
        params.emplace_back(QStringLiteral("CNT"), at.cnt);
        const auto next = tx.queryOptional(
                QStringLiteral("select first 1 L_KUBUN,M_KUBUN,S_KUBUN,CNT from M_2W where ")
                        + sheetCondition(position.level)
                        + QStringLiteral(" and CNT>:CNT order by CNT"),
                params);
        std::optional<LineKey> before;
        // With no later row, before stays empty, and that is what pasteLines receives.
        if (next)
            before = LineKey{next->int64(QStringLiteral("L_KUBUN")).value_or(0),
                             next->int64(QStringLiteral("M_KUBUN")).value_or(0),
                             next->int64(QStringLiteral("S_KUBUN")).value_or(0),
                             next->int64(QStringLiteral("CNT")).value_or(0)};
        pasteLines(tx, position, before, {picked.begin() + 1, picked.end()}, messages);
    }
    // True once the cursor row is written, whatever pasteLines did with the rest.
    return true;
}

bool swapPickedMaterial(db::Transaction &tx,
                        const SheetPosition &position,
                        const LineKey &at,
                        const masters::MaterialPick &pick,
                        base::Messages &messages)
{
    if (pick.rows.empty())
        return false;
    // Only the first picked row is used; any further rows of the pick are left out.
    return swapMaterial(tx,
                        position,
                        at,
                        pickedLines(pick.rows).front(),
                        pick.mode == masters::PickMode::Materials ? SwapMode::WholeMaterial
                                                                  : SwapMode::NameOnly,
                        messages);
}

MaterialRegistrationStart
materialRegistrationFor(const Line &line, Level level, base::Messages &messages)
{
    using Outcome = MaterialRegistrationStart::Outcome;
    MaterialRegistrationStart start;
    // A composite is tested before the subtotal test, so a line that is both goes to the composite
    // registration.
    if (line.isComposite()) {
        start.outcome = Outcome::Composite;
        return start;
    }
    // A subtotal row yields Nothing without a notice.
    if (line.isSubtotal())
        return start;
    if (line.kamoku.value_or(0) >= breakdownRollUp) {
        messages.notice(QStringLiteral("工種は部材マスターには登録できません。"));
        return start;
    }
    // Null and empty names count alike; either name alone is enough to go on.
    if (line.name01.value_or(QString()).isEmpty() && line.name02.value_or(QString()).isEmpty()) {
        messages.notice(QStringLiteral("先に名称・摘要を入力後実行して下さい。"));
        return start;
    }
    masters::MaterialForm &f = start.form;
    // On the summary and breakdown sheets a code is taken only where the line has one; the
    // detail sheet takes them as they are.
    const bool onlyGiven = level != Level::Detail;
    // Example: on the summary sheet a line with an L code of 0 leaves the form's bl at its
    // default, while the detail sheet writes the 0.
    if (!onlyGiven || line.blKubun.value_or(0) > 0)
        f.bl = line.blKubun.value_or(0);
    if (!onlyGiven || line.bmKubun.value_or(0) > 0)
        f.bm = line.bmKubun.value_or(0);
    f.name01 = line.name01.value_or(QString());
    f.name02 = line.name02.value_or(QString());
    f.tani = line.tan.value_or(QString());
    f.kamoku = line.kamoku;
    f.kin01 = line.kin01;
    f.kin02 = line.kin02;
    f.name03 = line.name03.value_or(QString());
    f.bCd = line.bCd.value_or(QString());
    // A number of 0 or below is passed on as none.
    f.number = line.bsKubun.value_or(0) > 0 ? line.bsKubun : std::nullopt;
    f.sCd = line.sCd;
    start.outcome = Outcome::Form;
    return start;
}

std::vector<masters::TransferRow> transferRowsOfSheet(db::Transaction &tx,
                                                      const SheetPosition &position)
{
    std::vector<masters::TransferRow> rows;
    // Grouping on NULLIF folds empty texts into NULL, so '' and NULL of one column make one row;
    // min(CNT) gives each group the place of its first line, and the result is ordered by it. A
    // NULL account or KU_S_KETA counts as 0, so such lines stay, while lines with a negative
    // KU_S_KETA are dropped.
    const QString sql = QStringLiteral(
            "select min(CNT) as CNT,NULLIF(NAME01,'') as NAME01,NULLIF(NAME02,'') as NAME02,"
            "max(NAME03) as NAME03,min(B_CD) as B_CD,NULLIF(TAN,'') as TAN,"
            "max(KIN_01) as KIN_01,max(KIN_02) as KIN_02,min(KAMOKU) as KAMOKU "
            "from M_2W where %1 "
            "and COALESCE(KAMOKU,0)<999 and COALESCE(KU_S_KETA,0)>=0 "
            "and (NULLIF(NAME01,'') is not null or NULLIF(NAME02,'') is not null) "
            "group by NULLIF(NAME01,''),NULLIF(NAME02,''),NULLIF(TAN,'') "
            "order by 1");
    // %1 takes the sheet condition of the shown level, and sheetParams supplies its parameters.
    tx.forEachRow(sql.arg(sheetCondition(position.level)),
                  sheetParams(position),
                  [&](const db::Row &row) {
                      masters::TransferRow r;
                      r.name01 = row.text(QStringLiteral("NAME01"));
                      r.name02 = row.text(QStringLiteral("NAME02"));
                      r.tan = row.text(QStringLiteral("TAN"));
                      r.name03 = db::textOrNull(row.text(QStringLiteral("NAME03")));
                      r.bCd = db::textOrNull(row.text(QStringLiteral("B_CD")));
                      r.kin01 = row.int64(QStringLiteral("KIN_01"));
                      r.kin02 = row.int64(QStringLiteral("KIN_02"));
                      r.kamoku = row.int64(QStringLiteral("KAMOKU"));
                      rows.push_back(std::move(r));
                  });
    return rows;
}

qint64 transferWorkTypeOf(const std::optional<Line> &parent, const std::vector<Line> &lines)
{
    const auto kousyu = [](const Line &l) {
        // A code is made only when both the L and M codes are above 0; otherwise the line counts
        // as having none.
        return l.blKubun.value_or(0) > 0 && l.bmKubun.value_or(0) > 0
                       ? masters::kousyuCode(*l.blKubun, *l.bmKubun)
                       : 0;
    };
    // The parent wins even when a line below has another code; a code of 0 or below from
    // kousyuCode is passed over.
    if (parent && kousyu(*parent) > 0)
        return kousyu(*parent);
    for (const Line &line : lines)
        if (kousyu(line) > 0)
            return kousyu(line);
    return 0;
}

} // namespace vela::sheet
