#pragma once

#include "base/messages.h"
#include "db/transaction.h"
#include "tools/rounding.h"

#include <QString>

#include <optional>

namespace vela::sheet {

// The six actions of 掛率計算 (markup), buttons SB_1 … SB_6, with r the rate of the same row:
enum class MarkupAction {
    PriceToPrice = 1,        // 見積→見積: KIN_02 × r ÷ 100 into KIN_02
    PriceToCost = 2,         // 見積→原価: KIN_02 × r ÷ 100 into KIN_01
    CostToCost = 3,          // 原価→原価: KIN_01 × r ÷ 100 into KIN_01
    CostToPrice = 4,         // 原価→見積: KIN_01 × r ÷ 100 into KIN_02
    CostToPriceByProfit = 5, // 原価→見積 at a profit rate: KIN_01 ÷ (100 − r) × 100 into KIN_02
    PriceToCostByProfit = 6, // 見積→原価 at a profit rate: KIN_02 × (100 − r) ÷ 100 into KIN_01
};

// The action reads the unit price (KIN_02) rather than the cost, and writes the unit price.
bool readsPrice(MarkupAction action);
bool writesPrice(MarkupAction action);

// The question asked before the action changes anything.
QString markupQuestion(MarkupAction action);

// The lines an action takes, by the page the dialog was opened from: every line (cover page),
// one work type with everything under it (summary sheet) or one breakdown line with its
// details (breakdown sheet).
struct MarkupScope
{
    std::optional<qint64> l;
    std::optional<qint64> m;

    static MarkupScope everyLine() { return {}; }
    static MarkupScope workType(qint64 l) { return {l, std::nullopt}; }
    static MarkupScope breakdownLine(qint64 l, qint64 m) { return {l, m}; }
};

// 丸メ処理 (mode) and 丸メ桁 (unit) of the new prices.
struct MarkupRounding
{
    tools::RoundingMode mode = tools::RoundingMode::Truncate;
    tools::PriceRoundingUnit unit = tools::PriceRoundingUnit::Yen1;
};

// A rate as typed into a rate field; text that is no number counts as 0.
double parseMarkupRate(const QString &typed);

// The new target price of a line whose source price is `source`: the action's formula, then
// whole yen and the chosen unit in the chosen mode. None for a profit rate of 100 % or more,
// which gives no price.
std::optional<qint64>
markedUpPrice(MarkupAction action, qint64 source, double rate, const MarkupRounding &rounding);

// What the dialog shows while a rate is edited: the total of the action's source chain (元見積
// or 元実行) taken through the action's formula, before any rounding or exclusion. Writes
// nothing.
qint64 markupPreview(MarkupAction action, qint64 sourceTotal, double rate);

// "指定掛け率が不正です。": the profit-rate price action with a rate of 100 % or more.
QString invalidRateMessage();

// One markup action on the lines of the scope, after a yes to its question. Lines with an
// account of 700 or more, a % or ％ unit, a source price of 0, a confirmation or change date,
// and subtotal and component rows keep their prices. Each changed line takes the row
// calculation's amount of its new price; then every subtotal group and every rolled-up parent
// of the estimate follows its lower rows. Returns false, changing nothing, when the rate is
// refused or the question is declined; else the number of lines changed is in `changed`.
bool applyMarkup(db::Transaction &tx,
                 MarkupAction action,
                 double rate,
                 const MarkupRounding &rounding,
                 const MarkupScope &scope,
                 base::Messages &messages,
                 int *changed = nullptr);

class WorkingSheets;

// 掛率変更 as the window opens it, by the page shown: every line on the cover page, the cursor's
// work type on the summary sheet, the cursor's breakdown line on the breakdown sheet; and the
// totals of the summary sheet it starts from. None on the detail sheet, without a cursor row,
// or when the totals could not be read (the error told).
struct MarkupStart
{
    MarkupScope scope;
    std::optional<QString> lineName; // the line the scope names; none for every line
    qint64 estimateTotal = 0;
    qint64 budgetTotal = 0;
};
std::optional<MarkupStart> startMarkup(WorkingSheets &sheets);

// One markup action (applyMarkup) on the working set in a transaction of its own: false when
// refused, declined or failed, with the working set as it was.
bool changeMarkup(WorkingSheets &sheets,
                  MarkupAction action,
                  double rate,
                  const MarkupRounding &rounding,
                  const MarkupScope &scope);

} // namespace vela::sheet
