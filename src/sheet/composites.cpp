/*
 * Writes master materials into estimate rows of the working table M_2W, all through the caller's
 * transaction. insertComposite turns a summary or breakdown row into a composite line built by
 * compositeLines, then replaces that row's lower sheet with the component lines. placeComposites
 * does the same for further composites on newly made rows. componentsOfLine reads a line's
 * children back, and the two registration starters use it through WorkingSheets to prefill the
 * registration forms. swapMaterial rewrites one row's material columns, and each writer
 * recalculates what it writes and refreshes the row's group when it has one.
 */
#include "composites.h"

#include "lineediting.h"
#include "rollup.h"
#include "rowsupport.h"
#include "workingsheets.h"

#include <algorithm>

namespace vela::sheet {

namespace {

// Products of two scaled values stay exact before they are divided.
__extension__ typedef __int128 Wide;

// Replaces the stored row of the line's key with every column of the line.
void rewriteLine(db::Transaction &tx, const Line &line)
{
    // Rows are replaced by a delete and an insert rather than an update, so every column ends up
    // exactly as the line holds it, empty ones included.
    tx.exec(QStringLiteral("Delete from M_2W where ") + QLatin1String(lineKeyCondition),
            keyParams(line.key));
    insertLine(tx, line);
}

// factor × quantity, both at quantityScale, truncated toward zero to two decimals.
std::optional<qint64> componentQuantity(std::optional<qint64> factor, qint64 quantity)
{
    // Without a factor the component gets no quantity at all.
    if (!factor)
        return std::nullopt;
    // The product of two values at quantityScale carries the scale twice, and one division brings
    // it back to quantityScale. Wide keeps the intermediate product from overflowing 64 bits. For
    // example, factor 1.5 × quantity 2.333 gives 3.4995.
    const qint64 units = qint64((Wide(*factor) * quantity) / quantityScale);
    // Subtracting the remainder drops the digits below two decimals. C++ % keeps the dividend's
    // sign, so negatives also move toward zero: 3.4995 becomes 3.49 and −3.4995 becomes −3.49.
    return units - units % (quantityScale / 100);
}

} // namespace

bool insertComposite(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &at,
                     const masters::Composite &composite,
                     base::Messages &messages)
{
    // The detail sheet has no lower sheet to fill, so it is refused at once, before sheetEditable
    // is asked.
    if (position.level == Level::Detail || !sheetEditable(tx, position, messages))
        return false;
    std::optional<Line> line = selectLine(tx, at);
    if (!line)
        return false;
    // A subtotal row is refused with a notice; a missing or locked row is refused without one.
    if (line->isSubtotal()) {
        messages.notice(noSheetUnderSubtotalMessage());
        return false;
    }
    if (line->isLocked())
        return false;

    std::vector<Line> lines = compositeLines(*line, position, composite);
    // The head keeps the row's key, so the row stays where it was and only its columns change.
    rewriteLine(tx, lines.front());

    // On the summary sheet every row under L_KUBUN with M_KUBUN>0 goes, breakdown and detail rows
    // alike. On the breakdown sheet only the detail rows under that L_KUBUN and M_KUBUN go.
    if (position.level == Level::Summary)
        tx.exec(QStringLiteral("delete from M_2W where L_KUBUN=:L_KUBUN and M_KUBUN>0"),
                {{QStringLiteral("L_KUBUN"), at.l}});
    else
        tx.exec(QStringLiteral("delete from M_2W where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN "
                               "and S_KUBUN>0"),
                {{QStringLiteral("L_KUBUN"), at.l}, {QStringLiteral("M_KUBUN"), at.m}});
    // The head is copied before erase removes it from the vector; the copy's group mode decides
    // the refresh below.
    const Line head = lines.front();
    lines.erase(lines.begin());
    insertLines(tx, lines);
    // Only a head with a positive gMode has a group for refreshGroup to update.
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
    // An empty or zero quantity becomes 1 (quantityScale), and keisan1 is reset with it. J_KAZU
    // then falls back to M_KAZU the same way, with keisan2 reset.
    if (head.mKazu.value_or(0) == 0) {
        head.mKazu = quantityScale;
        head.keisan1.reset();
    }
    if (head.jKazu.value_or(0) == 0) {
        head.jKazu = head.mKazu;
        head.keisan2.reset();
    }
    // The head is calculated before the loop, whose component quantities scale from its M_KAZU and
    // J_KAZU.
    calculateLine(head, EditedColumn::None);
    std::vector<Line> lines{head};
    qint64 i = 0;
    for (const masters::CompositeComponent &c : composite.components) {
        ++i;
        Line part;
        // On the summary sheet components become breakdown rows (M_KUBUN i); on the breakdown
        // sheet they become detail rows (S_KUBUN i). The last key part, also i, orders them 1, 2,
        // 3 and so on.
        part.key = position.level == Level::Summary ? LineKey{at.l, i, 0, i}
                                                    : LineKey{at.l, at.m, i, i};
        part.name01 = c.name01;
        part.name02 = c.name02;
        part.tan = c.tan;
        // For example, factor 0.5 on a head quantity of 3 gives 1.5. J_KAZU below applies the same
        // factor to the head's J_KAZU.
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
    // An empty list, or a first composite that cannot be placed, leaves the sheet untouched and
    // returns false.
    if (composites.empty() || !insertComposite(tx, position, at, composites.front(), messages))
        return false;
    // The first row is read again so the new rows take the same group it has.
    const std::optional<Line> first = selectLine(tx, at);
    const qint64 others = qint64(composites.size()) - 1;
    // makeRoom is asked for `others` places after the row's CNT. The new rows take CNT at.cnt+1 to
    // at.cnt+others and keys one past the largest key, which is read after the room is made.
    makeRoom(tx, position, at.cnt + 1, others);
    const qint64 base = maxKeys(tx, position).key;
    for (qint64 i = 1; i <= others; ++i) {
        Line row;
        row.key = position.level == Level::Summary ? LineKey{base + i, 0, 0, at.cnt + i}
                                                   : LineKey{at.l, base + i, 0, at.cnt + i};
        row.gMode = first ? first->gMode : std::nullopt;
        insertLine(tx, row);
        // Each row is inserted empty first because insertComposite starts from an existing row.
        // Its result is not checked, so once the first composite is placed the call returns true.
        insertComposite(tx, position, row.key, composites[size_t(i)], messages);
    }
    return true;
}

std::vector<masters::CompositeComponent> componentsOfLine(db::Transaction &tx, const Line &line)
{
    // A summary line's components are its breakdown rows only (S_KUBUN 0), not the detail rows
    // beneath them. A breakdown line's components are its detail rows.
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
                      // Subtotal rows are left out of the components.
                      if (child.isSubtotal())
                          return;
                      // Each child's columns go to componentOf together with the parent line's
                      // M_KAZU.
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

namespace {

// A summary or breakdown row with its child lines as components; none for a detail row, a row
// that is not there, or lines that could not be read.
std::optional<std::pair<Line, std::vector<masters::CompositeComponent>>>
rowWithComponents(WorkingSheets &sheets, Level level, int row)
{
    // A missing row and the detail sheet both give none.
    const Line *shown = sheets.line(level, row);
    if (!shown || level == Level::Detail)
        return std::nullopt;
    const Line line = *shown;
    // read yields no value when the read fails, and then nothing is offered.
    auto components = sheets.read([&](db::Transaction &tx) { return componentsOfLine(tx, line); });
    if (!components)
        return std::nullopt;
    return std::pair(line, std::move(*components));
}

// BL_KUBUN of a line made from a composite or a finishing set.
constexpr qint64 fromComposite = 999;

} // namespace

std::optional<CompositeRegistrationStart>
compositeRegistrationFor(WorkingSheets &sheets, Level level, int row)
{
    auto found = rowWithComponents(sheets, level, row);
    if (!found)
        return std::nullopt;
    const Line &line = found->first;
    CompositeRegistrationStart start;
    masters::CompositeForm &form = start.form;
    // A line placed from a composite names its part.
    if (line.blKubun.value_or(0) == fromComposite)
        form.bui = line.bmKubun.value_or(0);
    form.name01 = line.name01.value_or(QString());
    form.name02 = line.name02.value_or(QString());
    form.tan = line.tan.value_or(QString());
    form.kin01 = line.kin01;
    form.kin02 = line.kin02;
    start.components = std::move(found->second);
    return start;
}

std::optional<FactorRegistration> factorRegistrationFor(WorkingSheets &sheets, Level level, int row)
{
    // Only a line made from a finishing set names one.
    const Line *shown = sheets.line(level, row);
    // BL_KUBUN 999 with a positive part and number marks a finishing set. The check runs on the
    // shown row before any database read, and it makes sure *line.bmKubun and *line.bsKubun below
    // hold values.
    if (!shown || shown->blKubun.value_or(0) != fromComposite || shown->bmKubun.value_or(0) <= 0
        || shown->bsKubun.value_or(0) <= 0)
        return std::nullopt;
    auto found = rowWithComponents(sheets, level, row);
    if (!found)
        return std::nullopt;
    const Line &line = found->first;
    return FactorRegistration{line.name01.value_or(QString()),
                              *line.bmKubun,
                              *line.bsKubun,
                              std::move(found->second)};
}

bool swapMaterial(db::Transaction &tx,
                  const SheetPosition &position,
                  const LineKey &at,
                  const Line &material,
                  SwapMode mode,
                  base::Messages &messages)
{
    if (!cellEditsAllowed(tx, position, messages))
        return false;
    std::optional<Line> line = selectLine(tx, at);
    // Missing, subtotal and locked rows return false with no notice of their own.
    if (!line || line->isSubtotal() || line->isLocked())
        return false;
    line->name01 = material.name01;
    if (mode == SwapMode::WholeMaterial) {
        line->name02 = material.name02;
        line->name03 = material.name03;
        line->tan = material.tan;
        line->kin01 = material.kin01;
        line->kin02 = material.kin02;
    }
    // Master codes are copied in both modes, so a NameOnly swap still moves the row to the new
    // material's codes.
    line->blKubun = material.blKubun;
    line->bmKubun = material.bmKubun;
    line->bsKubun = material.bsKubun;
    // Quantities and formulas are untouched; the recalculation prices them with whatever cost and
    // price the row now holds.
    calculateLine(*line, EditedColumn::None);
    rewriteLine(tx, *line);
    if (line->gMode.value_or(0) > 0)
        refreshGroup(tx, position, *line->gMode);
    return true;
}

} // namespace vela::sheet
