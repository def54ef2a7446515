/*
 * Table-driven checks of the cover sheet's money block. They cover the forward calculation from
 * estimate, budget, discount, non-taxable amount, rate and tax rounding, and the reverse
 * calculation that finds the discount for a typed total. They also cover the mapping between
 * stored tax codes and rounding modes. Each _data slot builds rows that its paired slot reads by
 * column name, so names and types in a _data slot must match the QFETCH and QTEST calls. Amounts
 * are whole qint64 units, and the rate is the typed text passed through parseRate.
 */
#include "sheet/coverfigures.h"

#include <QTest>

using namespace vela::sheet;

class CoverFiguresTest : public QObject
{
    Q_OBJECT

private slots:
    void theMoneyBlockFollowsTheDiscountAndTheTaxRounding_data();
    void theMoneyBlockFollowsTheDiscountAndTheTaxRounding();
    void aTypedTotalGivesTheDiscountBack_data();
    void aTypedTotalGivesTheDiscountBack();
    void storedTaxCodesReadBackAsTheirRounding_data();
    void storedTaxCodesReadBackAsTheirRounding();
};

// Columns: A, B, D, N, rate as typed, rounding; then R, P, K, T, G.
void CoverFiguresTest::theMoneyBlockFollowsTheDiscountAndTheTaxRounding_data()
{
    QTest::addColumn<qint64>("estimate");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<qint64>("nonTaxable");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<TaxRounding>("rounding");
    QTest::addColumn<QList<qint64>>("figures");

    // Worked: R = A − D = 1,000,000, P = R − B = 200,000, K = R − N = 1,000,000, T = 10 % of K =
    // 100,000, G = R + T = 1,100,000.
    QTest::newRow("a million at 10 %, truncated")
            << qint64(1000000) << qint64(800000) << qint64(0) << qint64(0) << u"10"_qs
            << TaxRounding::Truncate << QList<qint64>{1000000, 200000, 1000000, 100000, 1100000};
    // Tax on 123,457 at 10 % is 12,345.7; truncation keeps 12,345, so G = 123,457 + 12,345 =
    // 135,802. The next two rows show Up and HalfUp both reaching 12,346 from this fraction.
    QTest::newRow("12,345.7 truncated")
            << qint64(123457) << qint64(0) << qint64(0) << qint64(0) << u"10"_qs
            << TaxRounding::Truncate << QList<qint64>{123457, 123457, 123457, 12345, 135802};
    QTest::newRow("12,345.7 rounded up")
            << qint64(123457) << qint64(0) << qint64(0) << qint64(0) << u"10"_qs << TaxRounding::Up
            << QList<qint64>{123457, 123457, 123457, 12346, 135803};
    QTest::newRow("12,345.7 rounded half up")
            << qint64(123457) << qint64(0) << qint64(0) << qint64(0) << u"10"_qs
            << TaxRounding::HalfUp << QList<qint64>{123457, 123457, 123457, 12346, 135803};
    // With tax included in prices no tax is added: T is 0 and G equals R.
    QTest::newRow("prices include the tax")
            << qint64(123457) << qint64(0) << qint64(0) << qint64(0) << u"10"_qs
            << TaxRounding::IncludedInPrices << QList<qint64>{123457, 123457, 123457, 0, 123457};
    // N lowers only the taxable base: K = 950,000 and T = 95,000, while R and G still contain the
    // non-taxable 50,000.
    QTest::newRow("a non-taxable line lowers the base only")
            << qint64(1000000) << qint64(0) << qint64(0) << qint64(50000) << u"10"_qs
            << TaxRounding::Truncate << QList<qint64>{1000000, 1000000, 950000, 95000, 1095000};
    // R = 1,000,000 − 1,000 = 999,000, P = 999,000 − 700,000 = 299,000, and 6.5 % of 999,000 is
    // exactly 64,935.
    QTest::newRow("a discount, a fractional rate")
            << qint64(1000000) << qint64(700000) << qint64(1000) << qint64(0) << u"6.5"_qs
            << TaxRounding::Truncate << QList<qint64>{999000, 299000, 999000, 64935, 1063935};
    QTest::newRow("a negative discount raises the total")
            << qint64(1000) << qint64(0) << qint64(-100) << qint64(0) << u"10"_qs
            << TaxRounding::Truncate << QList<qint64>{1100, 1100, 1100, 110, 1210};
    // A discount above the estimate gives R = −1,005; 10 % is −100.5, which truncation moves
    // toward zero to −100, so G = −1,105.
    QTest::newRow("a loss is taxed toward zero")
            << qint64(0) << qint64(0) << qint64(1005) << qint64(0) << u"10"_qs
            << TaxRounding::Truncate << QList<qint64>{-1005, -1005, -1005, -100, -1105};
}

void CoverFiguresTest::theMoneyBlockFollowsTheDiscountAndTheTaxRounding()
{
    QFETCH(qint64, estimate);
    QFETCH(qint64, budget);
    QFETCH(qint64, discount);
    QFETCH(qint64, nonTaxable);
    QFETCH(QString, rate);
    QFETCH(TaxRounding, rounding);

    // The braced inputs follow the same field order as the CoverInputs built in the reverse test:
    // estimate, budget, discount, non-taxable, rate, rounding.
    const CoverFigures f
            = forwardFigures({estimate, budget, discount, nonTaxable, parseRate(rate), rounding});

    QTEST((QList<qint64>{f.revised, f.profit, f.taxable, f.tax, f.total}), "figures");
    // A profit rate must be present exactly when the revised amount is positive, so the loss row
    // expects none.
    QCOMPARE(f.profitRate.has_value(), f.revised > 0);
}

// Columns: A, N, rounding, rate as typed, G typed; then D, R, T and the total reached.
void CoverFiguresTest::aTypedTotalGivesTheDiscountBack_data()
{
    QTest::addColumn<qint64>("estimate");
    QTest::addColumn<qint64>("nonTaxable");
    QTest::addColumn<TaxRounding>("rounding");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<qint64>>("figures");

    // Worked: at 10 % truncated, R = 909,091 gives T = 90,909 (from 90,909.1) and G = 1,000,000,
    // so D = 1,100,000 − 909,091 = 190,909.
    QTest::newRow("truncated") << qint64(1100000) << qint64(0) << TaxRounding::Truncate << u"10"_qs
                               << qint64(1000000) << QList<qint64>{190909, 909091, 90909, 1000000};
    QTest::newRow("half up") << qint64(1100000) << qint64(0) << TaxRounding::HalfUp << u"10"_qs
                             << qint64(1000000) << QList<qint64>{190909, 909091, 90909, 1000000};
    // R = 500,000 gives exactly 50,000 tax with no fraction, so D = 524,400 − 500,000 = 24,400
    // under half up and under rounding up alike.
    QTest::newRow("half up, a round total")
            << qint64(524400) << qint64(0) << TaxRounding::HalfUp << u"10"_qs << qint64(550000)
            << QList<qint64>{24400, 500000, 50000, 550000};
    QTest::newRow("rounded up, a round total")
            << qint64(524400) << qint64(0) << TaxRounding::Up << u"10"_qs << qint64(550000)
            << QList<qint64>{24400, 500000, 50000, 550000};
    // R = 909,091 would round the tax up to 90,910 and reach 1,000,001. The result instead falls
    // to R = 909,090, T = 90,909, G = 999,999, so the total reached differs from the one typed.
    QTest::newRow("rounded up steps over the total: the nearest below")
            << qint64(1100000) << qint64(0) << TaxRounding::Up << u"10"_qs << qint64(1000000)
            << QList<qint64>{190910, 909090, 90909, 999999};
    // K = 848,123 − 50,000 = 798,123. Its 6.5 % is 51,877.995, truncated to 51,877, and 848,123 +
    // 51,877 lands on 900,000.
    QTest::newRow("a non-taxable line, a fractional rate")
            << qint64(1000000) << qint64(50000) << TaxRounding::Truncate << u"6.5"_qs
            << qint64(900000) << QList<qint64>{151877, 848123, 51877, 900000};
    // R = 110,000 with T = 11,000 gives 121,000, above the estimate of 100,000, so the discount
    // comes out as −10,000.
    QTest::newRow("a total above the estimate: a negative discount")
            << qint64(100000) << qint64(0) << TaxRounding::Truncate << u"10"_qs << qint64(121000)
            << QList<qint64>{-10000, 110000, 11000, 121000};
    // R = −1,005 taxes to −100.5, truncated to −100, which gives −1,105; so D = 0 − (−1,005) =
    // 1,005.
    QTest::newRow("a negative total") << qint64(0) << qint64(0) << TaxRounding::Truncate << u"10"_qs
                                      << qint64(-1105) << QList<qint64>{1005, -1005, -100, -1105};
    // With an empty rate the tax is 0, so R equals the typed total and D = 1,100,000 − 1,000,000.
    QTest::newRow("no rate") << qint64(1100000) << qint64(0) << TaxRounding::Truncate << u""_qs
                             << qint64(1000000) << QList<qint64>{100000, 1000000, 0, 1000000};
    QTest::newRow("prices include the tax")
            << qint64(1100000) << qint64(0) << TaxRounding::IncludedInPrices << u"10"_qs
            << qint64(1000000) << QList<qint64>{100000, 1000000, 0, 1000000};
}

void CoverFiguresTest::aTypedTotalGivesTheDiscountBack()
{
    QFETCH(qint64, estimate);
    QFETCH(qint64, nonTaxable);
    QFETCH(TaxRounding, rounding);
    QFETCH(QString, rate);
    QFETCH(qint64, total);

    // Budget and discount start at 0; the discount is the only figure solved for.
    const CoverInputs in{estimate, 0, 0, nonTaxable, parseRate(rate), rounding};
    const CoverFigures f = figuresFromTotal(in, total);

    QTEST((QList<qint64>{f.discount, f.revised, f.tax, f.total}), "figures");
    // What is shown is what the forward calculation of that discount gives.
    CoverInputs forward = in;
    forward.discount = f.discount;
    const CoverFigures again = forwardFigures(forward);
    QCOMPARE((QList<qint64>{again.revised, again.tax, again.total}),
             (QList<qint64>{f.revised, f.tax, f.total}));
}

void CoverFiguresTest::storedTaxCodesReadBackAsTheirRounding_data()
{
    QTest::addColumn<std::optional<qint64>>("code");
    QTest::addColumn<TaxRounding>("rounding");

    // 999 marks tax included in prices, 0 half up, 1 rounding up and −1 truncation; 2 also reads
    // as half up, and an absent code reads as truncation.
    QTest::newRow("999") << std::optional<qint64>(999) << TaxRounding::IncludedInPrices;
    QTest::newRow("0") << std::optional<qint64>(0) << TaxRounding::HalfUp;
    QTest::newRow("2, as registered") << std::optional<qint64>(2) << TaxRounding::HalfUp;
    QTest::newRow("1") << std::optional<qint64>(1) << TaxRounding::Up;
    QTest::newRow("-1") << std::optional<qint64>(-1) << TaxRounding::Truncate;
    QTest::newRow("none") << std::optional<qint64>() << TaxRounding::Truncate;
}

void CoverFiguresTest::storedTaxCodesReadBackAsTheirRounding()
{
    QFETCH(std::optional<qint64>, code);
    QFETCH(TaxRounding, rounding);

    QCOMPARE(taxRoundingFromCode(code), rounding);
    // The way back is checked only where it is one-to-one: 2 shares HalfUp with 0, and
    // workingTaxCode(HalfUp) gives 0, so 2 is not expected back; an absent code has nothing to
    // compare.
    if (code && *code != 2)
        QCOMPARE(workingTaxCode(rounding), *code);
}

// Creates a non-GUI application object and runs every private slot, each _data slot feeding its
// partner.
QTEST_GUILESS_MAIN(CoverFiguresTest)
#include "coverfigurestest.moc"
