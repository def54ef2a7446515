#include "rounding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vela::tools {

namespace {

// Extended precision keeps v * f exact enough that the tolerances decide, not the rounding of
// the multiplication: 0.999999 * 100 is 99.9999 here but 100.0 in double arithmetic.
using Real = long double;

constexpr Real truncateTolerance = 0.0001L;
constexpr Real halfUpTolerance = 0.00001L;

// The value as its 15-digit decimal text reads, so that 40.999999999999996 (from 4.1 * 10)
// counts as 41. Beyond 15 integer digits there is no fraction left to clean.
Real throughDecimalText(Real x)
{
    if (std::fabs(x) >= 1e15L)
        return x;
    char text[64];
    std::snprintf(text, sizeof text, "%.15Lg", x);
    return std::strtold(text, nullptr);
}

// Rounds the scaled value s (v * f, or v / unit) to an integer in the given mode.
Real roundScaled(Real s, RoundingMode mode, bool withTolerance)
{
    const bool nonNegative = s >= 0;
    switch (mode) {
    case RoundingMode::None:
        return s;
    case RoundingMode::Truncate: {
        const Real tolerance = withTolerance ? truncateTolerance : 0;
        return nonNegative ? std::floor(s + tolerance) : std::ceil(s - tolerance);
    }
    case RoundingMode::HalfUp: {
        const Real tolerance = withTolerance ? halfUpTolerance : 0;
        return nonNegative ? std::floor(s + 0.5L + tolerance) : std::ceil(s - 0.5L - tolerance);
    }
    case RoundingMode::Up: {
        // Cut to one digit finer first: a tenth of the target unit or more rounds up.
        const Real tenths = std::trunc(throughDecimalText(s * 10));
        return nonNegative ? std::ceil(tenths / 10) : std::floor(tenths / 10);
    }
    }
    return s;
}

} // namespace

double roundAmount(double value, RoundingMode mode, int unit)
{
    if (mode == RoundingMode::None || !std::isfinite(value))
        return value;
    const Real v = value == 0 ? 0 : value; // -0.0 counts as non-negative
    if (unit >= 1) {
        const Real u = unit;
        return static_cast<double>(roundScaled(v / u, mode, false) * u);
    }
    const Real f = unit == 0 ? Real(1) : -static_cast<Real>(unit);
    return static_cast<double>(roundScaled(v * f, mode, true) / f);
}

double roundPrice(double value, RoundingMode mode, PriceRoundingUnit unit)
{
    const double p = roundAmount(value, mode, 0);
    double step = 1;
    switch (unit) {
    case PriceRoundingUnit::Yen1:
        break;
    case PriceRoundingUnit::Yen10:
        step = p > 10 ? 10 : 1;
        break;
    case PriceRoundingUnit::Yen100:
        step = p > 1000 ? 100 : p > 10 ? 10 : 1;
        break;
    case PriceRoundingUnit::Yen1000:
        step = p > 10000 ? 1000 : p > 1000 ? 100 : p > 10 ? 10 : 1;
        break;
    }
    if (step == 1)
        return p;
    return roundAmount(p / step, mode, 0) * step;
}

} // namespace vela::tools
