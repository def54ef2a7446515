/*
 * Works the cover page's money figures in whole yen. Captions and stored codes map to and from
 * TaxRounding, and rates are parsed to integers at rateScale. taxOn() rounds K × r ÷ 100 exactly
 * in 128-bit arithmetic. forwardFigures() goes from the discount to the total, and
 * figuresFromTotal() searches back from a typed total to the largest revised amount whose forward
 * total does not pass it.
 */
#include "coverfigures.h"

#include "db/value.h"

#include <cmath>

namespace vela::sheet {

namespace {

// An amount times a rate at rateScale can pass 64 bits, so tax products are worked in 128-bit
// integers.
__extension__ typedef __int128 Wide;

// A hundred percent at rateScale.
constexpr qint64 wholeRate = 100 * rateScale;

Wide magnitude(Wide v)
{
    return v < 0 ? -v : v;
}

int signOf(Wide v)
{
    return v < 0 ? -1 : 1;
}

// numerator ÷ denominator (denominator > 0) to a whole number, half away from zero.
qint64 roundedHalfAway(Wide numerator, Wide denominator)
{
    // Adding half the denominator before dividing rounds the magnitude half up: 25 ÷ 10 gives (50
    // + 10) / 20 = 3, and −25 ÷ 10 gives −3.
    return qint64(signOf(numerator)
                  * ((magnitude(numerator) * 2 + denominator) / (denominator * 2)));
}

} // namespace

const QStringList &taxRoundingCaptions()
{
    static const QStringList captions = {QStringLiteral("切り捨て"),
                                         QStringLiteral("切り上げ"),
                                         QStringLiteral("四捨五入"),
                                         QStringLiteral("単価内税")};
    return captions;
}

QString taxRoundingCaption(TaxRounding rounding)
{
    // The enum's order matches the caption list, so its value is the index.
    return taxRoundingCaptions().at(int(rounding));
}

std::optional<TaxRounding> taxRoundingFromCaption(const QString &caption)
{
    const qsizetype i = taxRoundingCaptions().indexOf(caption);
    if (i < 0)
        return std::nullopt;
    return TaxRounding(i);
}

qint64 workingTaxCode(TaxRounding rounding)
{
    switch (rounding) {
    case TaxRounding::Truncate:
        return -1;
    case TaxRounding::Up:
        return 1;
    case TaxRounding::HalfUp:
        return 0;
    case TaxRounding::IncludedInPrices:
        break;
    }
    return 999;
}

TaxRounding taxRoundingFromCode(std::optional<qint64> code)
{
    // A null code counts as −1 and so truncates.
    switch (code.value_or(-1)) {
    case 999:
        return TaxRounding::IncludedInPrices;
    case 0:
    case 2:
        return TaxRounding::HalfUp;
    case 1:
        return TaxRounding::Up;
    default:
        break;
    }
    return TaxRounding::Truncate;
}

qint64 parseRate(const QString &typed)
{
    QString text = typed.trimmed();
    text.remove(u',');
    bool ok = false;
    const double value = text.toDouble(&ok);
    // NaN, infinities and magnitudes of 1e9 or more all fail this test and count as 0, which keeps
    // the scaled product within qint64.
    if (!ok || !(std::abs(value) < 1e9))
        return 0;
    return qint64(std::llround(value * double(rateScale)));
}

QString rateText(qint64 rate)
{
    return db::Numeric{rate, 4}.toShortString();
}

qint64 taxOn(qint64 taxable, qint64 rate, TaxRounding rounding)
{
    const Wide n = Wide(taxable) * rate;
    const Wide d = wholeRate;
    switch (rounding) {
    case TaxRounding::Truncate:
        return qint64(n / d);
    case TaxRounding::Up:
        // Up moves away from zero on any remainder: K = 105 at 10% gives n = 10,500,000 and d =
        // 1,000,000, quotient 10 with remainder 500,000, so the tax is 11.
        return qint64(n / d + (n % d != 0 ? signOf(n) : 0));
    case TaxRounding::HalfUp:
        return roundedHalfAway(n, d);
    case TaxRounding::IncludedInPrices:
        break;
    }
    return 0;
}

namespace {
CoverFigures withDiscount(const CoverInputs &inputs, qint64 discount)
{
    CoverFigures f;
    f.discount = discount;
    f.revised = inputs.estimate - discount;
    f.profit = f.revised - inputs.budget;
    if (f.revised > 0)
        f.profitRate = double(f.profit) / double(f.revised) * 100.0;
    f.taxable = f.revised - inputs.nonTaxable;
    return f;
}
} // namespace

CoverFigures forwardFigures(const CoverInputs &inputs)
{
    CoverFigures f = withDiscount(inputs, inputs.discount);
    f.tax = taxOn(f.taxable, inputs.rate, inputs.rounding);
    f.total = f.revised + f.tax;
    return f;
}

CoverFigures figuresFromTotal(const CoverInputs &inputs, qint64 total)
{
    CoverInputs trial = inputs;
    const auto figuresAt = [&](qint64 revised) {
        trial.discount = inputs.estimate - revised;
        return forwardFigures(trial);
    };
    // Tax included in prices adds nothing, so the rate is taken as 0 and the search ends at R = G.
    const qint64 rate = inputs.rounding == TaxRounding::IncludedInPrices ? 0 : inputs.rate;
    const Wide denominator = wholeRate + rate;
    // A rate of −100% or below has no inverse, so R is taken as G.
    if (denominator <= 0)
        return figuresAt(total);
    // The total grows with R by about 1 + r/100 yen per yen, so the taxable part of G freed of
    // its tax, X ÷ (1 + r/100) with X = G − N, lies within a yen or two of the answer: the
    // largest R whose total does not pass G.
    const auto totalAt = [&](qint64 revised) {
        return revised + taxOn(revised - inputs.nonTaxable, rate, inputs.rounding);
    };
    const Wide taxed = (Wide(total) - inputs.nonTaxable) * wholeRate;
    Wide base = taxed / denominator;
    // Wide division truncates toward zero, so a negative quotient with a remainder is stepped down
    // to its floor.
    if (taxed % denominator != 0 && taxed < 0)
        --base;
    qint64 revised = inputs.nonTaxable + qint64(base);
    // The estimate is corrected both ways. With Up at 10% and N = 0, G = 1101 gives base 1000,
    // where the total is 1100. R = 1001 would total 1001 + 101 = 1102, which passes G, so R stays
    // 1000 and the shown total is 1100.
    while (totalAt(revised) > total)
        --revised;
    while (totalAt(revised + 1) <= total)
        ++revised;
    return figuresAt(revised);
}

} // namespace vela::sheet
