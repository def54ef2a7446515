/*
 * Recomputes the prices (KIN_02/KIN_04) or costs (KIN_01/KIN_03) of estimate lines by a rate.
 * readsPrice and writesPrice pick the source and target columns for each action. startMarkup reads
 * the current page's scope and totals. changeMarkup runs applyMarkup in a write transaction:
 * applyMarkup refuses a bad rate, asks for confirmation, selects the eligible lines in scope,
 * computes each new value with markedUpPrice and lineAmount, writes only the lines that change,
 * and then rolls up the estimate.
 */
#include "markup.h"

#include "calculation.h"
#include "cover.h"
#include "line.h"
#include "rollup.h"
#include "workingsheets.h"

#include "tools/japanesetext.h"

#include <cmath>

namespace vela::sheet {

namespace {

// The lines a markup may change. A line without a unit is no percentage line; subtotal rows
// and the component lines of a composite (KU_S_KETA below 0) carry no price of their own.
const QString markedLinesSql
        = QStringLiteral("Select * from M_2W where COALESCE(KAMOKU,0)<700 and %1<>0 "
                         "and COALESCE(TAN,'')<>'%' and COALESCE(TAN,'')<>'％' "
                         "and E_DATE02 is null and E_DATE03 is null and COALESCE(KU_S_KETA,0)>=0");

// Both updates repeat the selection's E_DATE02/E_DATE03 null test, so a row with either date set
// is not written.
const QString priceUpdateSql = QStringLiteral(
        "UPDATE M_2W set KIN_02=:PRICE,KIN_04=:AMOUNT where L_KUBUN=:L_KUBUN and "
        "M_KUBUN=:M_KUBUN and S_KUBUN=:S_KUBUN and CNT=:CNT and E_DATE02 is null and "
        "E_DATE03 is null");
const QString costUpdateSql = QStringLiteral(
        "UPDATE M_2W set KIN_01=:PRICE,KIN_03=:AMOUNT where L_KUBUN=:L_KUBUN and "
        "M_KUBUN=:M_KUBUN and S_KUBUN=:S_KUBUN and CNT=:CNT and E_DATE02 is null and "
        "E_DATE03 is null");

// For example, cost 8000 at a 20 % profit gives a price of 8000 / 80 × 100 = 10000, and price
// 10000 at 20 % profit gives a cost of 8000. Plain rate actions multiply: 10000 at 90 gives 9000.
double formula(MarkupAction action, double source, double rate)
{
    switch (action) {
    case MarkupAction::CostToPriceByProfit:
        return source / (100 - rate) * 100;
    case MarkupAction::PriceToCostByProfit:
        return source * (100 - rate) / 100;
    default:
        return source * rate / 100;
    }
}

bool rateRefused(MarkupAction action, double rate)
{
    // A profit rate of 100 % leaves nothing to divide by; above it the price turns negative.
    return action == MarkupAction::CostToPriceByProfit && rate >= 100;
}

} // namespace

// Actions that read the price take KIN_02 as their source; the others read KIN_01.
bool readsPrice(MarkupAction action)
{
    switch (action) {
    case MarkupAction::PriceToPrice:
    case MarkupAction::PriceToCost:
    case MarkupAction::PriceToCostByProfit:
        return true;
    default:
        return false;
    }
}

// Actions that write the price update KIN_02/KIN_04; the others update KIN_01/KIN_03.
bool writesPrice(MarkupAction action)
{
    switch (action) {
    case MarkupAction::PriceToPrice:
    case MarkupAction::CostToPrice:
    case MarkupAction::CostToPriceByProfit:
        return true;
    default:
        return false;
    }
}

QString markupQuestion(MarkupAction action)
{
    switch (action) {
    case MarkupAction::PriceToPrice:
        return QStringLiteral("見積から掛け率で見積金額を再計算しますか？");
    case MarkupAction::PriceToCost:
        return QStringLiteral("見積から掛け率で実行予算を再計算しますか？");
    case MarkupAction::CostToCost:
        return QStringLiteral("実行予算から掛け率で実行予算を再計算しますか？");
    case MarkupAction::CostToPrice:
    case MarkupAction::CostToPriceByProfit:
        return QStringLiteral("実行予算から掛け率で見積金額を再計算しますか？");
    case MarkupAction::PriceToCostByProfit:
        return QStringLiteral("見積から利益率で実行予算を再計算しますか？");
    }
    return {};
}

QString invalidRateMessage()
{
    return QStringLiteral("指定掛け率が不正です。");
}

double parseMarkupRate(const QString &typed)
{
    // Full-width input is converted and commas are removed, so "１,２３４.５" becomes 1234.5.
    // Unparseable or infinite input gives 0.
    QString text = tools::toHalfWidth(typed).trimmed();
    text.remove(u',');
    bool ok = false;
    const double rate = text.toDouble(&ok);
    return ok && std::isfinite(rate) ? rate : 0;
}

std::optional<qint64>
markedUpPrice(MarkupAction action, qint64 source, double rate, const MarkupRounding &rounding)
{
    if (rateRefused(action, rate))
        return std::nullopt;
    const double price = tools::roundPrice(
            formula(action, double(source), rate), rounding.mode, rounding.unit);
    // A non-finite result, or one of magnitude 1e15 or more, gives nullopt, and applyMarkup then
    // skips that line.
    if (!std::isfinite(price) || std::fabs(price) >= 1e15)
        return std::nullopt;
    return qint64(price);
}

qint64 markupPreview(MarkupAction action, qint64 sourceTotal, double rate)
{
    if (rateRefused(action, rate))
        return 0;
    // The preview truncates instead of using the caller's rounding settings, and gives 0 for a
    // refused rate or an out-of-range total.
    const double total = tools::roundAmount(
            formula(action, double(sourceTotal), rate), tools::RoundingMode::Truncate, -1);
    return std::isfinite(total) && std::fabs(total) < 1e15 ? qint64(total) : 0;
}

bool applyMarkup(db::Transaction &tx,
                 MarkupAction action,
                 double rate,
                 const MarkupRounding &rounding,
                 const MarkupScope &scope,
                 base::Messages &messages,
                 int *changed)
{
    // The count is zeroed first, so callers see 0 after a refusal or a declined question.
    if (changed)
        *changed = 0;
    if (rateRefused(action, rate)) {
        messages.notice(invalidRateMessage());
        return false;
    }
    if (!messages.ask(markupQuestion(action)))
        return false;

    const bool fromPrice = readsPrice(action);
    const bool toPrice = writesPrice(action);
    // The %1 slot takes the source column. A row whose source is 0 or null fails `<>0` and is not
    // selected.
    QString sql
            = markedLinesSql.arg(fromPrice ? QStringLiteral("KIN_02") : QStringLiteral("KIN_01"));
    db::Params params;
    // The scope narrows the selection to one work type and, with m set, to one breakdown line. The
    // cover page sets neither.
    if (scope.l) {
        sql += QStringLiteral(" and L_KUBUN=:L_KUBUN");
        params.emplace_back(QStringLiteral("L_KUBUN"), *scope.l);
    }
    if (scope.m) {
        sql += QStringLiteral(" and M_KUBUN=:M_KUBUN");
        params.emplace_back(QStringLiteral("M_KUBUN"), *scope.m);
    }
    std::vector<Line> lines;
    // All lines are read before the first update runs.
    tx.forEachRow(sql, params, [&](const db::Row &row) { lines.push_back(lineFromRow(row)); });

    db::Statement update = tx.prepare(toPrice ? priceUpdateSql : costUpdateSql);
    int written = 0;
    for (const Line &line : lines) {
        const qint64 source = (fromPrice ? line.kin02 : line.kin01).value_or(0);
        const std::optional<qint64> price = markedUpPrice(action, source, rate, rounding);
        if (!price)
            continue;
        // The amount is the row calculation's: quantity × price, truncated to whole yen.
        const std::optional<qint64> quantity = toPrice ? line.mKazu : line.jKazu;
        // A new price is multiplied by the estimate quantity (M_KAZU) and a new cost by the budget
        // quantity (J_KAZU).
        const qint64 amount = lineAmount(quantity, *price, line.isPercentage());
        const std::optional<qint64> oldPrice = toPrice ? line.kin02 : line.kin01;
        const std::optional<qint64> oldAmount = toPrice ? line.kin04 : line.kin03;
        // Lines whose value and amount are already equal are neither written nor counted.
        if (oldPrice == price && oldAmount == amount)
            continue;
        update.bind(keyParams(line.key));
        update.bind(QStringLiteral("PRICE"), *price);
        update.bind(QStringLiteral("AMOUNT"), amount);
        written += int(update.execute());
    }
    // The roll-up runs even when no line was written.
    rollUpEstimate(tx);
    if (changed)
        *changed = written;
    return true;
}

std::optional<MarkupStart> startMarkup(WorkingSheets &sheets)
{
    MarkupStart start;
    const Page page = sheets.page();
    if (page == Page::Summary || page == Page::Breakdown) {
        // This cast needs Page::Summary and Page::Breakdown to share their numeric values with
        // Level's.
        const Level level = Level(int(page));
        const Line *line = sheets.line(level, sheets.currentRow(level));
        if (!line)
            return std::nullopt;
        start.scope = page == Page::Summary ? MarkupScope::workType(line->key.l)
                                            : MarkupScope::breakdownLine(line->key.l, line->key.m);
        start.lineName = line->name01.value_or(QString());
    } else if (page != Page::Cover) {
        return std::nullopt;
    }
    const std::optional<SummaryTotals> totals = sheets.read(summaryTotals);
    if (!totals)
        return std::nullopt;
    start.estimateTotal = totals->estimate;
    start.budgetTotal = totals->budget;
    return start;
}

bool changeMarkup(WorkingSheets &sheets,
                  MarkupAction action,
                  double rate,
                  const MarkupRounding &rounding,
                  const MarkupScope &scope)
{
    // applyMarkup's result becomes the write's result. No count pointer is passed, so the number
    // of changed lines is not reported.
    return sheets.write([&](db::Transaction &tx) {
        return applyMarkup(tx, action, rate, rounding, scope, sheets.messages());
    });
}

} // namespace vela::sheet
