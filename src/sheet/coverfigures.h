#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vela::sheet {

// How the consumption tax is rounded (税計算), in the order the cover page offers them.
enum class TaxRounding { Truncate, Up, HalfUp, IncludedInPrices };

// "切り捨て", "切り上げ", "四捨五入", "単価内税".
const QStringList &taxRoundingCaptions();
QString taxRoundingCaption(TaxRounding rounding);
std::optional<TaxRounding> taxRoundingFromCaption(const QString &caption);
// The code the working header keeps: -1, 1, 0 and 999.
qint64 workingTaxCode(TaxRounding rounding);
// A stored code back to its rounding: 999, 0 or 2, -1, 1; anything else truncates.
TaxRounding taxRoundingFromCode(std::optional<qint64> code);

// Tax rates are percentages with up to four decimals, kept as integers at this scale.
constexpr qint64 rateScale = 10000;
// A rate as typed ("10", "8", "6.5"); empty or not a number counts as 0.
qint64 parseRate(const QString &typed);
QString rateText(qint64 rate);

// The money block of the cover page. A is the summary sheet's estimate total, B its budget
// total, D the discount typed, N the amount of the non-taxable lines.
struct CoverInputs
{
    qint64 estimate = 0;   // A, 見積金額
    qint64 budget = 0;     // B, 実行予算
    qint64 discount = 0;   // D, 値引金額
    qint64 nonTaxable = 0; // N
    qint64 rate = 0;       // r, 消費税率 at rateScale
    TaxRounding rounding = TaxRounding::Truncate;
};

struct CoverFigures
{
    qint64 discount = 0;              // D
    qint64 revised = 0;               // R = A − D, 改め計
    qint64 profit = 0;                // P = R − B, 粗利益
    std::optional<double> profitRate; // P ÷ R × 100, only when R > 0
    qint64 taxable = 0;               // K = R − N, 課税対象
    qint64 tax = 0;                   // T, 消費税額
    qint64 total = 0;                 // G = R + T, 合計金額
};

// Tax on the taxable base: K × r ÷ 100 rounded to whole yen as chosen, exactly; nothing when
// unit prices include the tax.
qint64 taxOn(qint64 taxable, qint64 rate, TaxRounding rounding);

// From A, B, D, N and the rate to every figure.
CoverFigures forwardFigures(const CoverInputs &inputs);

// From a typed total G back to the discount: the whole-yen D whose forward figures, with the
// chosen rounding, give exactly G, so that the tax shown is always the tax of the base shown.
// Where the rounding cannot reach G (rounding up may step over it), the nearest total below;
// the figures' total then differs from G. Without a rate, or when prices include the tax,
// D = A − G.
CoverFigures figuresFromTotal(const CoverInputs &inputs, qint64 total);

} // namespace vela::sheet
