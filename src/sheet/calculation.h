#pragma once

#include "line.h"

#include <QString>

#include <map>
#include <optional>

namespace vela::sheet {

// Sums of one subtotal group (G_MODE) on one sheet: KIN_03 (budget) and KIN_04 (estimate).
struct GroupSum
{
    qint64 budget = 0;
    qint64 estimate = 0;
};
using GroupSums = std::map<qint64, GroupSum>;

// quantity × price in whole yen, truncated toward zero; a percentage unit takes a hundredth.
// Exact: no step goes through floating point.
qint64 lineAmount(std::optional<qint64> quantity, std::optional<qint64> price, bool percentage);

// The columns the sheets show but never store.
struct CalculatedFields
{
    qint64 estimate = 0;              // KIN_MITU
    qint64 budget = 0;                // KIN_JIKKO
    qint64 profit = 0;                // KIN_ARARI
    std::optional<double> profitRate; // KIN_RIEKIRITU, percent with two decimals
    QString accountName;              // KAMOKU_NAME
};

CalculatedFields calculatedFields(const Line &line, const GroupSums &groups);

// Profit as a percentage of the estimate, half away from zero to two decimals; none when
// the estimate is 0.
std::optional<double> profitRate(qint64 profit, qint64 estimate);

// A quantity as typed or as a formula's value, truncated to two decimals (at quantityScale).
// Typed text may use full-width digits and thousands separators; nullopt when the text is not
// a number.
std::optional<qint64> parseQuantity(const QString &typed);
std::optional<qint64> quantityFromDouble(double value);
// Whole yen as typed into a price or cost cell; nullopt when the text is not a number.
std::optional<qint64> parseYen(const QString &typed);

// The quantity a stored formula stands for, at two decimals; nullopt when it does not evaluate.
std::optional<qint64> formulaQuantity(const std::optional<QString> &formula);

// The cell of a line a row calculation comes from.
enum class EditedColumn { None, EstimateQuantity, BudgetQuantity, Price, Cost };

// Row calculation (横計算) of one line after an edit: texts cleaned and a long name continued
// in NAME02, the typed quantity applied (a number that differs from the formula's value
// replaces the formula; the budget quantity follows the estimate quantity), then both amounts.
// typed is the text left in the quantity cell; it is ignored for other columns.
// Subtotal rows and locked rows keep their numbers; only their texts are cleaned.
void calculateLine(Line &line, EditedColumn column, const std::optional<QString> &typed = {});

// CR, LF and tabs removed; NAME01 and NAME02 cut to 40 and NAME03 to 20 half-width units.
void cleanTexts(Line &line);

} // namespace vela::sheet
