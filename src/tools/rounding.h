#pragma once

namespace vela::tools {

// The numeric values are the codes the sheet and the tax settings pass around.
enum class RoundingMode {
    None = 0,
    Truncate = -1, // 切り捨て, toward zero
    Up = 1,        // 切り上げ, away from zero
    HalfUp = 2,    // 四捨五入, half away from zero
};

// The one rounding function for amounts, quantities and rates.
// unit <= 0 rounds to decimals: the scale is |unit| (0 counts as 1), so -1 gives whole numbers
// and -100 two decimals. unit >= 1 rounds to a multiple of unit.
// Truncate and HalfUp carry a small tolerance (0.0001 and 0.00001 at the scale) in the decimal
// branch only, so that 1.15 * 100 does not lose a cent to binary noise. Up ignores what lies
// below one digit finer than the target (100.04 rounds up to 100, 100.5 to 101).
// -0.0 counts as non-negative; NaN and infinities come back unchanged.
double roundAmount(double value, RoundingMode mode, int unit);

// The 丸メ桁 (rounding unit) choice of the markup dialog.
enum class PriceRoundingUnit {
    Yen1 = 0,   // 壱円単位
    Yen10 = 1,  // 拾円単位
    Yen100 = 2, // 百円単位
    Yen1000 = 3 // 千円単位
};

// Brings a computed price to whole yen in the given mode, then to the chosen unit; the unit
// shrinks for small prices (千円単位 rounds 5,678 to hundreds and 456 to tens), and both steps
// use the same mode one after the other.
double roundPrice(double value, RoundingMode mode, PriceRoundingUnit unit);

} // namespace vela::tools
