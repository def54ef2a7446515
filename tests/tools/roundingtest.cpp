/*
 * Checks roundAmount and roundPrice against tables of values, rounding modes and units. For
 * roundAmount a unit of -1 or 0 rounds to whole numbers, -100 to two decimals, and a positive unit
 * to multiples of itself; Truncate moves toward zero, Up away from zero, HalfUp sends halves away
 * from zero, and None returns the value unchanged. Negative zero and non-finite input have slots
 * of their own, and roundPrice is checked with the PriceRoundingUnit choices.
 */
#include "tools/rounding.h"

#include <QTest>

#include <cmath>

using namespace vela::tools;

class RoundingTest : public QObject
{
    Q_OBJECT

private slots:
    void roundsAmountsByModeAndScale_data();
    void roundsAmountsByModeAndScale();
    void treatsNegativeZeroAsNonNegative_data();
    void treatsNegativeZeroAsNonNegative();
    void passesNonFiniteValuesThrough();
    void roundsPricesToTheChosenUnit_data();
    void roundsPricesToTheChosenUnit();
};

void RoundingTest::roundsAmountsByModeAndScale_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<RoundingMode>("mode");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("expected");

    const auto T = RoundingMode::Truncate;
    const auto U = RoundingMode::Up;
    const auto H = RoundingMode::HalfUp;

    // Line amounts: quantity x price in whole yen, toward zero.
    QTest::newRow("2.5 x 1,333") << 2.5 * 1333 << T << -1 << 3332.0;
    // Truncation goes toward zero for negatives as well: -1.5 x 999 is -1498.5, which becomes
    // -1498 and not -1499.
    QTest::newRow("-1.5 x 999") << -1.5 * 999 << T << -1 << -1498.0;
    // 5 * 123456 / 100.0 is 6172.8, which truncates to 6172.
    QTest::newRow("5 % of 123,456") << 5 * 123456 / 100.0 << T << -1 << 6172.0;
    QTest::newRow("unit 0 means whole numbers") << 7.9 << T << 0 << 7.0;
    // Quantities: two decimals, toward zero.
    QTest::newRow("typed 1.239") << 1.239 << T << -100 << 1.23;
    // 0.999999 truncates to 0.99 and is never carried up to 1.00.
    QTest::newRow("formula 0.999999") << 0.999999 << T << -100 << 0.99;
    // 1.15 is stored just below 1.15, so truncating the binary value would give 1.14; the row
    // expects the decimal value to keep its last cent.
    QTest::newRow("1.15 keeps its cent") << 1.15 << T << -100 << 1.15;
    QTest::newRow("-1.239") << -1.239 << T << -100 << -1.23;
    // Tax of 123,457 at 10 % by each rounding choice.
    QTest::newRow("tax truncated") << 123457 * 10 / 100.0 << T << -1 << 12345.0;
    QTest::newRow("tax rounded up") << 123457 * 10 / 100.0 << U << -1 << 12346.0;
    QTest::newRow("tax half up") << 123457 * 10 / 100.0 << H << -1 << 12346.0;
    // Rounding up ignores what lies below a tenth of the target.
    QTest::newRow("up 100.04") << 100.04 << U << -1 << 100.0;
    QTest::newRow("up 100.5") << 100.5 << U << -1 << 101.0;
    QTest::newRow("up -100.5") << -100.5 << U << -1 << -101.0;
    QTest::newRow("up -100.04") << -100.04 << U << -1 << -100.0;
    // 41 * 10 / 100.0 lands just below 4.1, yet the expected 5 shows the tenth still counts, so
    // the tolerance is judged on the decimal value.
    QTest::newRow("up 4.1 stored as 4.0999...") << 41 * 10 / 100.0 << U << -1 << 5.0;
    // At two decimals the target is 0.01 and a tenth of it is 0.001; 0.07 has nothing below the
    // cent, so it stays 0.07.
    QTest::newRow("up 0.07 stays 0.07") << 0.07 << U << -100 << 0.07;
    // Half away from zero.
    QTest::newRow("profit rate 1/3") << 1.0 / 3 * 100 << H << -100 << 33.33;
    QTest::newRow("half 2.5") << 2.5 << H << -1 << 3.0;
    QTest::newRow("half -2.5") << -2.5 << H << -1 << -3.0;
    QTest::newRow("half 2.49") << 2.49 << H << -1 << 2.0;
    // 1.005 is stored just below 1.005, yet the row expects 1.01, so the half is judged on the
    // decimal value.
    QTest::newRow("half 1.005 stored as 1.00499...") << 1.005 << H << -100 << 1.01;
    QTest::newRow("none") << 1.23456 << RoundingMode::None << -1 << 1.23456;
    // Multiples of a unit, without tolerance.
    QTest::newRow("5,678 to hundreds") << 5678.0 << T << 100 << 5600.0;
    QTest::newRow("-5,678 to hundreds") << -5678.0 << T << 100 << -5600.0;
    // 1,250 sits exactly halfway between 1,200 and 1,300 and goes away from zero to 1,300; -1,250
    // mirrors it to -1,300.
    QTest::newRow("1,250 half to hundreds") << 1250.0 << H << 100 << 1300.0;
    QTest::newRow("-1,250 half to hundreds") << -1250.0 << H << 100 << -1300.0;
    // A remainder of 1 is below a tenth of the unit of 100, so 1,201 rounds up only to 1,200;
    // 1,210 reaches the tenth and goes to 1,300.
    QTest::newRow("1,201 up to hundreds") << 1201.0 << U << 100 << 1200.0;
    QTest::newRow("1,210 up to hundreds") << 1210.0 << U << 100 << 1300.0;
}

void RoundingTest::roundsAmountsByModeAndScale()
{
    QFETCH(double, value);
    QFETCH(RoundingMode, mode);
    QFETCH(int, unit);
    QFETCH(double, expected);
    QCOMPARE(roundAmount(value, mode, unit), expected);
}

void RoundingTest::treatsNegativeZeroAsNonNegative_data()
{
    QTest::addColumn<RoundingMode>("mode");
    QTest::newRow("truncate") << RoundingMode::Truncate;
    QTest::newRow("up") << RoundingMode::Up;
    QTest::newRow("half up") << RoundingMode::HalfUp;
}

void RoundingTest::treatsNegativeZeroAsNonNegative()
{
    QFETCH(RoundingMode, mode);
    const double result = roundAmount(-0.0, mode, -100);
    // -0.0 and 0.0 compare equal as doubles, so signbit checks that every mode returns a zero
    // without its sign.
    QCOMPARE(result, 0.0);
    QVERIFY(!std::signbit(result));
}

// NaN and infinity come back unchanged; NaN needs isnan because it compares unequal even to
// itself.
void RoundingTest::passesNonFiniteValuesThrough()
{
    QVERIFY(std::isnan(roundAmount(std::nan(""), RoundingMode::Truncate, -1)));
    QCOMPARE(roundAmount(INFINITY, RoundingMode::Up, -1), double(INFINITY));
}

void RoundingTest::roundsPricesToTheChosenUnit_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<RoundingMode>("mode");
    QTest::addColumn<PriceRoundingUnit>("unit");
    QTest::addColumn<double>("expected");

    const auto T = RoundingMode::Truncate;
    const auto U = RoundingMode::Up;
    const auto H = RoundingMode::HalfUp;
    const auto thousands = PriceRoundingUnit::Yen1000;

    // With Yen1000 the rows expect the step to shrink with the value: 12,345 truncates to
    // thousands, 5,678 to hundreds, 456 and 19 to tens, and 7 stays as it is.
    QTest::newRow("千円 12,345") << 12345.0 << T << thousands << 12000.0;
    QTest::newRow("千円 5,678") << 5678.0 << T << thousands << 5600.0;
    QTest::newRow("千円 456") << 456.0 << T << thousands << 450.0;
    QTest::newRow("千円 7") << 7.0 << T << thousands << 7.0;
    QTest::newRow("千円 10,000 is still hundreds") << 10000.0 << T << thousands << 10000.0;
    QTest::newRow("千円 10,999") << 10999.0 << T << thousands << 10000.0;
    QTest::newRow("千円 19") << 19.0 << T << thousands << 10.0;
    QTest::newRow("百円 12,345") << 12345.0 << T << PriceRoundingUnit::Yen100 << 12300.0;
    QTest::newRow("百円 999") << 999.0 << T << PriceRoundingUnit::Yen100 << 990.0;
    QTest::newRow("百円 up 1,201") << 1201.0 << U << PriceRoundingUnit::Yen100 << 1200.0;
    QTest::newRow("百円 up 1,210") << 1210.0 << U << PriceRoundingUnit::Yen100 << 1300.0;
    // HalfUp to Yen10 rounds to whole yen first and then to tens: 104.5 becomes 105 and then 110,
    // while 104.4 becomes 104 and then 100.
    QTest::newRow("拾円 half 104.4") << 104.4 << H << PriceRoundingUnit::Yen10 << 100.0;
    QTest::newRow("拾円 half 104.5 in two steps")
            << 104.5 << H << PriceRoundingUnit::Yen10 << 110.0;
    // Rounding up to Yen1 keeps the tenth-of-a-yen tolerance: 100.04 stays 100, while 100.5 goes
    // to 101.
    QTest::newRow("壱円 up 100.04") << 100.04 << U << PriceRoundingUnit::Yen1 << 100.0;
    QTest::newRow("壱円 up 100.5") << 100.5 << U << PriceRoundingUnit::Yen1 << 101.0;
    QTest::newRow("cost at 25 % profit of 1,000")
            << 1000 * (100 - 25) / 100.0 << T << PriceRoundingUnit::Yen1 << 750.0;
    // The price derived back from a 750 cost at 25 % profit must truncate to exactly 1,000 and not
    // fall to 999.
    QTest::newRow("price at 25 % profit of 750")
            << 750 / double(100 - 25) * 100 << T << PriceRoundingUnit::Yen1 << 1000.0;
}

void RoundingTest::roundsPricesToTheChosenUnit()
{
    QFETCH(double, value);
    QFETCH(RoundingMode, mode);
    QFETCH(PriceRoundingUnit, unit);
    QFETCH(double, expected);
    QCOMPARE(roundPrice(value, mode, unit), expected);
}

QTEST_APPLESS_MAIN(RoundingTest)
#include "roundingtest.moc"
