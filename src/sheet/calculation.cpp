/*
 * Turns typed text and stored formulas into scaled integer quantities, works out line amounts from
 * quantity and price, and derives the fields a sheet shows but never stores. calculateLine is the
 * entry point for an edit: it cleans the texts, then applies the typed quantity or re-evaluates
 * the stored formulas. For rows that are neither subtotal nor locked, it ends by writing KIN_03
 * and KIN_04 through lineAmount. calculatedFields applies the same amount rule for display, with
 * subtotal rows taking their sums from the group map instead.
 */
#include "calculation.h"

#include "tools/formula.h"
#include "tools/japanesetext.h"
#include "tools/numberformat.h"
#include "tools/rounding.h"

#include <cmath>
#include <limits>

namespace vela::sheet {

namespace {
// Holds quantity × price before the division, because a scaled quantity times a yen price can
// exceed the range of qint64.
__extension__ typedef __int128 Wide;

} // namespace

qint64 lineAmount(std::optional<qint64> quantity, std::optional<qint64> price, bool percentage)
{
    // An absent quantity or price counts as 0, so the amount is 0. With S as quantityScale, a
    // quantity of 2.50 is stored as 2.5·S. At a price of 1000 the product is 2500·S, which divides
    // back to 2500 yen, or to 25 for a percentage unit.
    const Wide product = Wide(quantity.value_or(0)) * Wide(price.value_or(0));
    // Integer division truncates toward zero, which is the rule for line amounts.
    return qint64(product / (percentage ? quantityScale * 100 : quantityScale));
}

std::optional<double> profitRate(qint64 profit, qint64 estimate)
{
    if (estimate == 0)
        return std::nullopt;
    // Profit 250 on an estimate of 1000 gives 25.0; this rate is the only step that goes through
    // floating point.
    return tools::roundAmount(
            double(profit) / double(estimate) * 100.0, tools::RoundingMode::HalfUp, -100);
}

CalculatedFields calculatedFields(const Line &line, const GroupSums &groups)
{
    CalculatedFields f;
    // Subtotal rows carry no amounts of their own and show the sums of their G_MODE group. They
    // stay at 0 when they have no group or their group has no entry in the map.
    if (line.kuSKeta.value_or(0) == subtotalRowKind) {
        if (line.gMode) {
            if (const auto g = groups.find(*line.gMode); g != groups.end()) {
                f.budget = g->second.budget;
                f.estimate = g->second.estimate;
            }
        }
    } else {
        f.budget = lineAmount(line.jKazu, line.kin01, line.isPercentage());
        f.estimate = lineAmount(line.mKazu, line.kin02, line.isPercentage());
    }
    // Profit and rate follow from whichever budget and estimate were chosen above.
    f.profit = f.estimate - f.budget;
    f.profitRate = profitRate(f.profit, f.estimate);
    const qint64 account = line.kamoku.value_or(0);
    // The tests run in this order, so the roll-up name wins over the others; an account of 0 or
    // below, or none, leaves the name empty.
    if (account >= breakdownRollUp)
        f.accountName = QStringLiteral("集計");
    else if (account == compositeAccount)
        f.accountName = QStringLiteral("複合");
    else if (account > 0)
        f.accountName = QString::number(account);
    return f;
}

std::optional<qint64> parseQuantity(const QString &typed)
{
    const auto hundredths = tools::parseDecimal(typed, 2);
    if (!hundredths)
        return std::nullopt;
    // parseDecimal yields hundredths, so "2.5" gives 250, which is then scaled up by
    // quantityScale/100 to the stored unit.
    return *hundredths * (quantityScale / 100);
}

std::optional<qint64> quantityFromDouble(double value)
{
    const double truncated = tools::roundAmount(value, tools::RoundingMode::Truncate, -100);
    // Non-finite values and magnitudes over 1e13 are refused rather than converted.
    if (!std::isfinite(truncated) || std::fabs(truncated) > 1e13)
        return std::nullopt;
    // The value is already at two decimals, so llround only removes the binary error left in
    // truncated × 100 before the scaling.
    return qint64(std::llround(truncated * 100)) * (quantityScale / 100);
}

std::optional<qint64> parseYen(const QString &typed)
{
    return tools::parseDecimal(typed, 0);
}

std::optional<qint64> formulaQuantity(const std::optional<QString> &formula)
{
    // A blank formula counts as no formula, so the caller keeps the quantity it already has.
    if (!formula || formula->trimmed().isEmpty())
        return std::nullopt;
    const tools::FormulaResult r = tools::evaluateFormula(*formula);
    if (!r.ok())
        return std::nullopt;
    return quantityFromDouble(r.value);
}

void cleanTexts(Line &line)
{
    const auto clean = [](std::optional<QString> &text) {
        if (text)
            *text = tools::removeLineBreaksAndTabs(*text);
    };
    clean(line.name01);
    clean(line.name02);
    clean(line.name03);
    // The overflow of NAME01 continues in NAME02. NAME02 is written only when the split leaves
    // text there or it already held a value, so an absent NAME02 stays absent.
    if (line.name01) {
        const tools::LineNames names
                = tools::spillNameOverflow(*line.name01, line.name02.value_or(QString()));
        line.name01 = names.name01;
        if (!names.name02.isEmpty() || line.name02)
            line.name02 = names.name02;
    }
    const auto cut = [](std::optional<QString> &text, int width) {
        if (text && tools::textWidth(*text) > width)
            *text = tools::cutToWidth(*text, width);
    };
    // The cutting comes after the spill, so text moved into NAME02 is also held to its width.
    cut(line.name01, tools::nameWidth);
    cut(line.name02, tools::nameWidth);
    cut(line.name03, tools::remarkWidth);
}

namespace {
// A quantity typed over a formula: the formula stays only while its value is what was typed.
// A formula that comes to 0 counts as 0.00001, so it never matches.
void dropFormulasUnlessMatching(Line &line,
                                const std::optional<QString> &formula,
                                std::optional<qint64> typed)
{
    if (!formula || formula->isEmpty())
        return;
    const auto f = formulaQuantity(formula);
    // A formula that fails or comes to 0 never matches. Both formulas are cleared together,
    // whichever quantity was typed.
    const bool matches = f && *f != 0 && typed && *typed == *f;
    if (!matches) {
        line.keisan1 = QString();
        line.keisan2 = QString();
    }
}
} // namespace

void calculateLine(Line &line, EditedColumn column, const std::optional<QString> &typed)
{
    cleanTexts(line);
    if (line.isSubtotal() || line.isLocked())
        return;
    const bool emptyText = !typed || typed->trimmed().isEmpty();
    // Blank text yields no quantity: the edited quantity is cleared, and since null never matches,
    // the formulas are dropped as well.
    const std::optional<qint64> typedQuantity = emptyText ? std::nullopt : parseQuantity(*typed);
    // Text that is no number changes no quantity; the cell editors normally refuse it.
    if (!emptyText && !typedQuantity
        && (column == EditedColumn::EstimateQuantity || column == EditedColumn::BudgetQuantity))
        column = EditedColumn::None;
    switch (column) {
    case EditedColumn::EstimateQuantity:
        dropFormulasUnlessMatching(line, line.keisan1, typedQuantity);
        // Typing the estimate quantity sets the budget quantity too; typing the budget quantity
        // alone leaves the estimate as it is.
        line.mKazu = typedQuantity;
        line.jKazu = typedQuantity;
        break;
    case EditedColumn::BudgetQuantity:
        dropFormulasUnlessMatching(line, line.keisan2, typedQuantity);
        line.jKazu = typedQuantity;
        break;
    case EditedColumn::None:
    case EditedColumn::Price:
    case EditedColumn::Cost:
        // A stored formula is the quantity's source; it is evaluated again with the row.
        if (const auto q = formulaQuantity(line.keisan1))
            line.mKazu = q;
        if (const auto q = formulaQuantity(line.keisan2))
            line.jKazu = q;
        break;
    }
    // Both amounts are worked out last, from the quantities as they now stand, whichever branch of
    // the switch ran.
    line.kin03 = lineAmount(line.jKazu, line.kin01, line.isPercentage());
    line.kin04 = lineAmount(line.mKazu, line.kin02, line.isPercentage());
}

} // namespace vela::sheet
