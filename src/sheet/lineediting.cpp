/*
 * Implements the cell-level edits of the estimate sheets on table M_2W. Most edits read the row
 * with selectLine, change the in-memory Line, run calculateLine, write the editable columns back
 * through postLine, and then refresh the row's subtotal group when gMode is positive. Guards run
 * first: parentState inspects the summary or breakdown row above the sheet, and cellEditsAllowed
 * turns that into a refusal, with a notice only for a subtotal parent. New rows take the next key
 * and CNT of the sheet's growing level, from maxKeys and newKeyAfter. Supplier, account and date
 * edits write their single column directly, without the row calculation.
 */
#include "lineediting.h"

#include "rollup.h"

#include "tools/rounding.h"

#include <cmath>

namespace vela::sheet {

namespace {

// Writes back every column an edit or a row calculation can change.
void postLine(db::Transaction &tx, const Line &line)
{
    // keyParams supplies L_KUBUN, M_KUBUN, S_KUBUN and CNT for lineKeyCondition. The column values
    // are appended to it, so one parameter list serves both the SET and the WHERE.
    db::Params params = keyParams(line.key);
    // Quantities go through quantityValue, so M_KAZU and J_KAZU are stored in that form rather
    // than as the in-memory value; texts and yen amounts are bound as they stand.
    params.insert(params.end(),
                  {{QStringLiteral("NAME01"), line.name01},
                   {QStringLiteral("NAME02"), line.name02},
                   {QStringLiteral("NAME03"), line.name03},
                   {QStringLiteral("TAN"), line.tan},
                   {QStringLiteral("M_KAZU"), quantityValue(line.mKazu)},
                   {QStringLiteral("J_KAZU"), quantityValue(line.jKazu)},
                   {QStringLiteral("KIN_01"), line.kin01},
                   {QStringLiteral("KIN_02"), line.kin02},
                   {QStringLiteral("KIN_03"), line.kin03},
                   {QStringLiteral("KIN_04"), line.kin04},
                   {QStringLiteral("KEISAN_1"), line.keisan1},
                   {QStringLiteral("KEISAN_2"), line.keisan2},
                   {QStringLiteral("KU_TAX"), line.kuTax}});
    // Only the columns listed here are stored by this path. A change made on the Line to any other
    // column, such as KAMOKU or S_CD, is not written by postLine.
    tx.exec(QStringLiteral("UPDATE M_2W set NAME01=:NAME01,NAME02=:NAME02,NAME03=:NAME03,"
                           "TAN=:TAN,M_KAZU=:M_KAZU,J_KAZU=:J_KAZU,KIN_01=:KIN_01,"
                           "KIN_02=:KIN_02,KIN_03=:KIN_03,KIN_04=:KIN_04,KEISAN_1=:KEISAN_1,"
                           "KEISAN_2=:KEISAN_2,KU_TAX=:KU_TAX where ")
                    + QLatin1String(lineKeyCondition),
            params);
}

void postAndFollowGroup(db::Transaction &tx, const SheetPosition &position, const Line &line)
{
    postLine(tx, line);
    // Only a positive gMode triggers refreshGroup with that value; a missing or non-positive gMode
    // posts the row alone.
    if (line.gMode.value_or(0) > 0)
        refreshGroup(tx, position, *line.gMode);
}

bool isQuantityField(const QString &field)
{
    // Both editCell and applyCalculator route on this test to tell quantity edits apart from other
    // edits.
    return field == QLatin1String("M_KAZU") || field == QLatin1String("J_KAZU");
}

bool isPriceField(const QString &field)
{
    // editCell maps KIN_02 to EditedColumn::Price and KIN_01 to EditedColumn::Cost.
    return field == QLatin1String("KIN_01") || field == QLatin1String("KIN_02");
}

// Prices and costs of rolled-up and composite parents are the roll-up's, not the user's.
bool pricesEditable(Level level, const Line &line)
{
    // Subtotal rows refuse price edits at every level.
    if (line.isSubtotal())
        return false;
    // A line without KAMOKU counts as account 0, so its prices are editable at every level.
    const qint64 account = line.kamoku.value_or(0);
    switch (level) {
    case Level::Summary:
        // The bound differs by sheet. For example, account 777 is editable on the summary sheet
        // (777 < 778) but not on the breakdown sheet (777 ≥ 701).
        return account < 778;
    case Level::Breakdown:
        return account < 701;
    case Level::Detail:
        break;
    }
    // Detail lines keep their prices editable whatever their account.
    return true;
}

// The WHERE of the supplier change: the row and, for parents, everything below it.
std::pair<QString, db::Params> levelCondition(const LineKey &key)
{
    // The condition widens with the level. A summary key matches every row with its L_KUBUN, and a
    // breakdown key matches every row with its L_KUBUN and M_KUBUN. One UPDATE therefore rewrites
    // the row and everything below it.
    switch (key.level()) {
    case Level::Summary:
        return {QStringLiteral("L_KUBUN=:L_KUBUN"), {{QStringLiteral("L_KUBUN"), key.l}}};
    case Level::Breakdown:
        return {QStringLiteral("L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN"),
                {{QStringLiteral("L_KUBUN"), key.l}, {QStringLiteral("M_KUBUN"), key.m}}};
    case Level::Detail:
        break;
    }
    // A detail key matches only its own row, through the full four-part key.
    return {QLatin1String(lineKeyCondition), keyParams(key)};
}

void updateOne(db::Transaction &tx,
               const QString &assignments,
               const LineKey &key,
               db::Params params = {})
{
    // The row key's parameters are bound alongside the caller's, so callers only supply the
    // parameters named in assignments.
    db::Params all = keyParams(key);
    all.insert(all.end(), params.begin(), params.end());
    tx.exec(QStringLiteral("UPDATE M_2W set ") + assignments + QStringLiteral(" where ")
                    + QLatin1String(lineKeyCondition),
            all);
}

void insertKeyRow(db::Transaction &tx, const LineKey &key)
{
    // Only the key columns are given, so the new row starts with nothing but its position.
    tx.exec(QStringLiteral("Insert into M_2W (L_KUBUN,M_KUBUN,S_KUBUN,CNT) "
                           "Values (:L_KUBUN,:M_KUBUN,:S_KUBUN,:CNT)"),
            keyParams(key));
}

} // namespace

// The level decides which key column grows and which rows count. Summary looks at the summary rows
// (M_KUBUN=0), Breakdown at the breakdown rows of position.l, and Detail at the detail rows of l
// and m. max(CNT) is taken over the same rows.
MaxKeys maxKeys(db::Transaction &tx, const SheetPosition &position)
{
    QString sql;
    switch (position.level) {
    case Level::Summary:
        sql = QStringLiteral("select max(L_KUBUN) as K,max(CNT) as CNT from M_2W "
                             "where L_KUBUN>0 and M_KUBUN=0");
        break;
    case Level::Breakdown:
        sql = QStringLiteral("select max(M_KUBUN) as K,max(CNT) as CNT from M_2W "
                             "where L_KUBUN=:L_KUBUN and M_KUBUN>0 and S_KUBUN=0");
        break;
    case Level::Detail:
        sql = QStringLiteral("select max(S_KUBUN) as K,max(CNT) as CNT from M_2W "
                             "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0");
        break;
    }
    // The aggregate always yields one row. On an empty sheet both maxima are null, and both fields
    // become 0.
    const db::Row row = tx.queryOne(sql, sheetParams(position));
    return {row.int64(QStringLiteral("K")).value_or(0),
            row.int64(QStringLiteral("CNT")).value_or(0)};
}

namespace {
LineKey newKeyAfter(const SheetPosition &position, const MaxKeys &max)
{
    switch (position.level) {
    case Level::Summary:
        // For example, a summary sheet whose maxima are L_KUBUN 4 and CNT 6 gets the key
        // {5,0,0,7}. The key and CNT are incremented separately, each from its own maximum.
        return {max.key + 1, 0, 0, max.cnt + 1};
    case Level::Breakdown:
        return {position.l, max.key + 1, 0, max.cnt + 1};
    case Level::Detail:
        break;
    }
    // Detail rows keep the sheet's L_KUBUN and M_KUBUN and grow S_KUBUN.
    return {position.l, position.m, max.key + 1, max.cnt + 1};
}
} // namespace

QString noSheetUnderSubtotalMessage()
{
    return QStringLiteral("小計行の下には明細は作成できません。");
}

ParentState parentState(db::Transaction &tx, const SheetPosition &position)
{
    // A breakdown sheet's parent is its summary row, and a detail sheet's parent is its breakdown
    // row. The summary sheet has no parent and is always Open.
    std::optional<Line> parent;
    if (position.level == Level::Breakdown)
        parent = selectSummaryRow(tx, position.l);
    else if (position.level == Level::Detail)
        parent = selectBreakdownRow(tx, position.l, position.m);
    else
        return ParentState::Open;
    // Missing is returned when no parent row is found.
    if (!parent)
        return ParentState::Missing;
    // Subtotal is checked before composite, so a row that is both reports Subtotal.
    if (parent->isSubtotal())
        return ParentState::Subtotal;
    return parent->isComposite() ? ParentState::Composite : ParentState::Open;
}

QString noEditUnderSubtotalMessage()
{
    return QStringLiteral("小計行の下には明細を作れません。");
}

bool cellEditsAllowed(db::Transaction &tx, const SheetPosition &position, base::Messages &messages)
{
    // Composite and Missing refuse without a message; only a Subtotal parent produces the notice.
    switch (parentState(tx, position)) {
    case ParentState::Subtotal:
        messages.notice(noEditUnderSubtotalMessage());
        return false;
    case ParentState::Composite:
    case ParentState::Missing:
        return false;
    case ParentState::Open:
        break;
    }
    return true;
}

bool ensureFirstRow(db::Transaction &tx, const SheetPosition &position, base::Messages &messages)
{
    // Only the Subtotal refusal tells the user; a Missing parent returns false silently.
    const ParentState parent = parentState(tx, position);
    if (parent == ParentState::Subtotal) {
        messages.notice(noSheetUnderSubtotalMessage());
        return false;
    }
    if (parent == ParentState::Missing)
        return false;
    const MaxKeys max = maxKeys(tx, position);
    // A sheet that already has rows (max CNT > 0) is left unchanged. Under a composite parent no
    // blank row is inserted, yet true is returned so the sheet still opens.
    if (max.cnt > 0 || parent == ParentState::Composite)
        return true;
    // A first row numbers from 1 whatever the sheet held before.
    LineKey key = newKeyAfter(position, max);
    key.cnt = 1;
    insertKeyRow(tx, key);
    return true;
}

// maxKeys is read before the blank rows are deleted, so keys held by those deleted rows still
// count. The new key therefore lands past them.
LineKey appendRow(db::Transaction &tx, const SheetPosition &position)
{
    const MaxKeys max = maxKeys(tx, position);
    const LineKey key = newKeyAfter(position, max);
    // A blank row whose lower sheet was opened has a (blank) row below it; deleting it here
    // would orphan that row. Both go together with the next full recalculation.
    if (position.level != Level::Detail)
        tx.exec(blankRowDeleteSql() + QStringLiteral(" and ") + sheetCondition(position.level)
                        + QStringLiteral(" and ") + noLowerRowsCondition(),
                sheetParams(position));
    insertKeyRow(tx, key);
    return key;
}

bool editCell(db::Transaction &tx,
              const SheetPosition &position,
              const LineKey &key,
              const QString &field,
              const QString &text,
              base::Messages &messages)
{
    // The parent guard comes before the row is read, so a refused sheet never touches the row.
    if (!cellEditsAllowed(tx, position, messages))
        return false;
    std::optional<Line> found = selectLine(tx, key);
    if (!found)
        return false;
    Line &line = *found;
    // S_CD counts as numeric for the lock test. Locked and subtotal rows refuse quantity, price
    // and supplier edits, but still take text edits.
    const bool numeric
            = isQuantityField(field) || isPriceField(field) || field == QLatin1String("S_CD");
    if (numeric && (line.isLocked() || line.isSubtotal()))
        return false;

    // Text fields leave column as None. calculateLine still runs for them, so the posted row
    // carries recalculated amounts.
    EditedColumn column = EditedColumn::None;
    std::optional<QString> typed;
    if (field == QLatin1String("NAME01")) {
        line.name01 = db::textOrNull(text);
    } else if (field == QLatin1String("NAME02")) {
        line.name02 = db::textOrNull(text);
    } else if (field == QLatin1String("NAME03")) {
        line.name03 = db::textOrNull(text);
    } else if (field == QLatin1String("TAN")) {
        // The unit is cut to 12 characters before textOrNull, as setUnit also does.
        line.tan = db::textOrNull(text.left(12));
    } else if (field == QLatin1String("M_KAZU")) {
        column = EditedColumn::EstimateQuantity;
        // Quantities are not parsed here. The raw text goes to calculateLine as typed, and column
        // tells it which quantity was entered.
        typed = text;
    } else if (field == QLatin1String("J_KAZU")) {
        column = EditedColumn::BudgetQuantity;
        typed = text;
    } else if (isPriceField(field)) {
        // Prices that the roll-up owns are refused before the text is even parsed.
        if (!pricesEditable(position.level, line))
            return false;
        std::optional<qint64> yen;
        // Blank text clears the price. Text that parseYen rejects refuses the whole edit, and
        // nothing is written.
        if (!text.trimmed().isEmpty()) {
            yen = parseYen(text);
            if (!yen)
                return false;
        }
        (field == QLatin1String("KIN_02") ? line.kin02 : line.kin01) = yen;
        column = field == QLatin1String("KIN_02") ? EditedColumn::Price : EditedColumn::Cost;
    } else if (field == QLatin1String("S_CD")) {
        std::optional<qint64> code;
        if (!text.trimmed().isEmpty()) {
            code = parseYen(text);
            if (!code)
                return false;
        }
        // The supplier edit returns before calculateLine and postLine. setSupplier re-reads the
        // row and writes S_CD itself, possibly to the rows below as well.
        return setSupplier(tx, key, code, messages);
    } else if (field == QLatin1String("KU_TAX")) {
        // Blank text clears the tax flag. Otherwise the flag is parsed as a number by parseYen,
        // and an unparseable value refuses the edit.
        if (text.trimmed().isEmpty()) {
            line.kuTax.reset();
        } else if (const auto flag = parseYen(text)) {
            line.kuTax = flag;
        } else {
            return false;
        }
    } else {
        // Any field name not handled above refuses the edit, without writing.
        return false;
    }
    calculateLine(line, column, typed);
    postAndFollowGroup(tx, position, line);
    return true;
}

bool hasLowerLevels(db::Transaction &tx, const LineKey &key)
{
    // `first 1` stops at the first match. A summary line has lower levels when any row under its
    // L_KUBUN has M_KUBUN > 0; a breakdown line when any detail row exists under it. Detail lines
    // never have lower levels.
    switch (key.level()) {
    case Level::Summary:
        return tx
                .queryOptional(QStringLiteral("select first 1 CNT from M_2W where "
                                              "L_KUBUN=:L_KUBUN and M_KUBUN>0"),
                               {{QStringLiteral("L_KUBUN"), key.l}})
                .has_value();
    case Level::Breakdown:
        return tx
                .queryOptional(
                        QStringLiteral("select first 1 CNT from M_2W where "
                                       "L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN "
                                       "and S_KUBUN>0"),
                        {{QStringLiteral("L_KUBUN"), key.l}, {QStringLiteral("M_KUBUN"), key.m}})
                .has_value();
    case Level::Detail:
        break;
    }
    return false;
}

bool setSupplier(db::Transaction &tx,
                 const LineKey &key,
                 std::optional<qint64> code,
                 base::Messages &messages)
{
    const std::optional<Line> line = selectLine(tx, key);
    // Only the selected row's lock is tested here.
    if (!line || line->isLocked())
        return false;
    if (hasLowerLevels(tx, key)) {
        // The question is asked only when rows below exist. Its text says "overwrite" when a code
        // is given and "reset" when it is null. A no answer leaves everything unchanged.
        const QString question
                = code ? QStringLiteral("下位層の業者もすべて上書きされます。\n\r実行しますか？")
                       : QStringLiteral("下位層の業者もすべて初期化されます。\n\r実行しますか？");
        if (!messages.ask(question))
            return false;
    }
    auto [where, params] = levelCondition(key);
    // S_CD is appended to the level condition's own parameters, so one UPDATE covers the row and,
    // for parents, the rows under it.
    params.emplace_back(QStringLiteral("S_CD"), code);
    tx.exec(QStringLiteral("UPDATE M_2W set S_CD=:S_CD where ") + where, params);
    return true;
}

bool accountEditable(Level level, const Line &line)
{
    // The account must be below 9998, and pricesEditable adds the subtotal test and the level
    // bounds. On a summary sheet, for example, the effective bound becomes 778.
    const qint64 account = line.kamoku.value_or(0);
    return !line.isLocked() && !line.isComposite() && account < 9998 && pricesEditable(level, line);
}

bool setAccount(db::Transaction &tx,
                const SheetPosition &position,
                const LineKey &key,
                std::optional<qint64> code,
                base::Messages &messages)
{
    if (!cellEditsAllowed(tx, position, messages))
        return false;
    const std::optional<Line> line = selectLine(tx, key);
    if (!line || !accountEditable(position.level, *line))
        return false;
    // Only KAMOKU is written here. Neither the row calculation nor the group refresh runs.
    updateOne(tx, QStringLiteral("KAMOKU=:KAMOKU"), key, {{QStringLiteral("KAMOKU"), code}});
    return true;
}

void toggleConfirmDate(db::Transaction &tx, const LineKey &key, const QDate &today)
{
    const std::optional<Line> line = selectLine(tx, key);
    if (!line)
        return;
    // A set confirm date is cleared and an empty one takes today, so repeated calls alternate.
    if (line->eDate02)
        updateOne(tx, QStringLiteral("E_DATE02=null"), key);
    else
        updateOne(tx,
                  QStringLiteral("E_DATE02=:E_DATE02"),
                  key,
                  {{QStringLiteral("E_DATE02"), today}});
}

void setChangeDate(db::Transaction &tx, const LineKey &key, std::optional<QDate> date)
{
    if (date)
        updateOne(tx,
                  QStringLiteral("E_DATE03=:E_DATE03"),
                  key,
                  {{QStringLiteral("E_DATE03"), *date}});
    else
        updateOne(tx, QStringLiteral("E_DATE03=null"), key);
}

void clearCell(db::Transaction &tx, const LineKey &key, const QString &field)
{
    // Clearing the tax flag also clears NAME03. The date fields clear only themselves, and any
    // other field writes nothing.
    if (field == QLatin1String("KU_TAX"))
        updateOne(tx, QStringLiteral("KU_TAX=null,NAME03=null"), key);
    else if (field == QLatin1String("E_DATE02"))
        updateOne(tx, QStringLiteral("E_DATE02=null"), key);
    else if (field == QLatin1String("E_DATE03"))
        updateOne(tx, QStringLiteral("E_DATE03=null"), key);
}

void recalculateRow(db::Transaction &tx, const SheetPosition &position, const LineKey &key)
{
    std::optional<Line> line = selectLine(tx, key);
    if (!line)
        return;
    // With EditedColumn::None and no typed text, the amounts are derived from the stored
    // quantities and prices.
    calculateLine(*line, EditedColumn::None);
    postAndFollowGroup(tx, position, *line);
}

void setUnit(db::Transaction &tx,
             const SheetPosition &position,
             const LineKey &key,
             const QString &unit)
{
    std::optional<Line> line = selectLine(tx, key);
    if (!line)
        return;
    // The unit is cut to 12 characters, matching the TAN edit in editCell.
    line->tan = db::textOrNull(unit.left(12));
    calculateLine(*line, EditedColumn::None);
    postAndFollowGroup(tx, position, *line);
}

bool applyCalculator(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &key,
                     const QString &field,
                     double value,
                     const QString &formula)
{
    // A zero value is the calculator's "no confirmation". Unlike cellEditsAllowed, every parent
    // that is not Open refuses here silently, including a Subtotal parent.
    if (value == 0 || parentState(tx, position) != ParentState::Open)
        return false;
    std::optional<Line> found = selectLine(tx, key);
    if (!found || found->isLocked() || found->isSubtotal())
        return false;
    Line &line = *found;
    if (isPriceField(field) && !pricesEditable(position.level, line))
        return false;
    // The conversion runs for every field. Only a quantity field refuses on a nullopt result; a
    // price field ignores the quantity.
    const auto quantity = quantityFromDouble(value);
    // A result beyond what the column holds leaves the cell as it was.
    if (isQuantityField(field) && !quantity)
        return false;
    const std::optional<QString> text = db::textOrNull(formula);
    // Setting the estimate quantity also sets the budget quantity and both formulas. Setting the
    // budget quantity fills the estimate quantity only when that one is empty.
    if (field == QLatin1String("M_KAZU")) {
        line.keisan1 = text;
        line.keisan2 = text;
        line.mKazu = quantity;
        line.jKazu = quantity;
    } else if (field == QLatin1String("J_KAZU")) {
        line.jKazu = quantity;
        line.keisan2 = text;
        if (!line.mKazu) {
            line.mKazu = quantity;
            line.keisan1 = text;
        }
    } else if (isPriceField(field)) {
        // The value is truncated by roundAmount. The test is written as !(x < 1e14), so a NaN
        // result is refused as well as any magnitude of 1e14 or more.
        const double whole = tools::roundAmount(value, tools::RoundingMode::Truncate, -1);
        // No more digits than a typed price may have; beyond that the cell stays as it was.
        if (!(std::fabs(whole) < 1e14))
            return false;
        const qint64 yen = qint64(whole);
        (field == QLatin1String("KIN_02") ? line.kin02 : line.kin01) = yen;
    } else {
        return false;
    }
    // The amounts follow; the quantities stand as the calculator gave them.
    line.kin03 = lineAmount(line.jKazu, line.kin01, line.isPercentage());
    line.kin04 = lineAmount(line.mKazu, line.kin02, line.isPercentage());
    // Texts are cleaned here directly, since calculateLine is not used on this path.
    cleanTexts(line);
    postAndFollowGroup(tx, position, line);
    return true;
}

QString calculatorStartText(const Line &line, const QString &field)
{
    const auto quantityText
            = [](const std::optional<QString> &formula, std::optional<qint64> quantity) {
                  // A stored formula wins. Otherwise a missing or zero quantity opens the
                  // calculator empty.
                  if (formula && !formula->isEmpty())
                      return *formula;
                  if (quantity.value_or(0) == 0)
                      return QString();
                  // The shortest text of the number, as the calculator's = key writes it.
                  return db::Numeric{*quantity, 4}.toShortString();
              };
    if (field == QLatin1String("M_KAZU"))
        return quantityText(line.keisan1, line.mKazu);
    if (field == QLatin1String("J_KAZU"))
        return quantityText(line.keisan2, line.jKazu);
    // Any field other than the two quantities and KIN_02 falls back to KIN_01.
    const std::optional<qint64> price = field == QLatin1String("KIN_02") ? line.kin02 : line.kin01;
    // A missing or zero price opens the calculator empty.
    return price.value_or(0) != 0 ? QString::number(*price) : QString();
}

std::vector<JumpEntry> workTypeJumpList(db::Transaction &tx)
{
    std::vector<JumpEntry> entries;
    // Only summary rows (M_KUBUN=0, S_KUBUN=0) are listed, ordered by CNT. A missing L_KUBUN gives
    // 0 and a missing name gives an empty string.
    for (const db::Row &row :
         tx.query(QStringLiteral("select L_KUBUN as KOUSYU,NAME01 as NAME_01,null as ARI from M_2W "
                                 "where L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0 order by CNT")))
        entries.push_back({row.int64(QStringLiteral("KOUSYU")).value_or(0),
                           row.text(QStringLiteral("NAME_01")).value_or(QString())});
    return entries;
}

std::vector<JumpEntry> breakdownJumpList(db::Transaction &tx, qint64 l)
{
    // The breakdown number is what identifies the entry within its work type.
    std::vector<JumpEntry> entries;
    // The breakdown rows of work type l are listed in CNT order, with the same fallbacks as the
    // work-type list.
    for (const db::Row &row :
         tx.query(QStringLiteral("select M_KUBUN as KOUSYU,NAME01 as NAME_01,"
                                 "null as ARI from M_2W where L_KUBUN=:L_KUBUN "
                                 "and M_KUBUN>0 and S_KUBUN=0 order by CNT"),
                  {{QStringLiteral("L_KUBUN"), l}}))
        entries.push_back({row.int64(QStringLiteral("KOUSYU")).value_or(0),
                           row.text(QStringLiteral("NAME_01")).value_or(QString())});
    return entries;
}

void renumberDetailSheet(db::Transaction &tx, qint64 l, qint64 m)
{
    const SheetPosition position = SheetPosition::detail(l, m);
    // Ordering by CNT and then S_KUBUN gives duplicate CNTs distinct consecutive numbers. For
    // example, CNTs 1, 3, 3, 7 become 1, 2, 3, 4, and the first row is not written.
    const std::vector<db::Row> rows
            = tx.query(QStringLiteral("select L_KUBUN,M_KUBUN,S_KUBUN,CNT "
                                      "from M_2W where L_KUBUN=:L_KUBUN and "
                                      "M_KUBUN=:M_KUBUN and S_KUBUN>0 "
                                      "order by CNT,S_KUBUN"),
                       sheetParams(position));
    db::Statement update = tx.prepare(QStringLiteral("UPDATE M_2W set CNT=:NEW_CNT where ")
                                      + QLatin1String(lineKeyCondition));
    qint64 next = 1;
    for (const db::Row &row : rows) {
        const qint64 cnt = row.int64(QStringLiteral("CNT")).value_or(0);
        // Only rows whose CNT changes are updated. The WHERE matches on the old CNT, so each row
        // is found before its number moves.
        if (cnt != next) {
            update.bind(keyParams({l, m, row.int64(QStringLiteral("S_KUBUN")).value_or(0), cnt}));
            update.bind(QStringLiteral("NEW_CNT"), next);
            update.execute();
        }
        ++next;
    }
    // Subtotals are refreshed after renumbering, and the sheet's blank rows are then deleted.
    // Blank rows therefore took part in the numbering.
    refreshSubtotals(tx, position);
    tx.exec(blankRowDeleteSql() + QStringLiteral(" and ") + sheetCondition(Level::Detail),
            sheetParams(position));
}

PastPriceTarget pastPriceTarget(const Line &line)
{
    if (line.isSubtotal())
        return PastPriceTarget::None;
    // An account at or above breakdownRollUp marks the line as a work-type line, which this
    // feature does not fill.
    if (line.kamoku.value_or(0) >= breakdownRollUp)
        return PastPriceTarget::WorkTypeLine;
    return PastPriceTarget::Line;
}

bool placePastPrice(db::Transaction &tx,
                    const SheetPosition &position,
                    const LineKey &key,
                    const masters::PastPricePick &pick,
                    base::Messages &messages)
{
    if (!cellEditsAllowed(tx, position, messages))
        return false;
    std::optional<Line> line = selectLine(tx, key);
    // Only PastPriceTarget::Line rows that are not locked take the pick.
    if (!line || pastPriceTarget(*line) != PastPriceTarget::Line || line->isLocked())
        return false;
    line->name01 = db::textOrNull(pick.name01);
    line->name02 = db::textOrNull(pick.name02);
    line->tan = db::textOrNull(pick.tan);
    // Name, specification and unit are always taken from the pick. Cost and price are taken only
    // where the line's prices are editable on this level.
    if (pricesEditable(position.level, *line)) {
        line->kin01 = pick.kin01;
        line->kin02 = pick.kin02;
    }
    calculateLine(*line, EditedColumn::None);
    postAndFollowGroup(tx, position, *line);
    return true;
}

} // namespace vela::sheet
