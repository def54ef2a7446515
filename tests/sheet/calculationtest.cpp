/*
 * Tests the line calculations on plain Line values, with no database: parsing typed and formula
 * quantities, line amounts, the row calculation that applies an edited cell, the shown figures and
 * account names, and text cleaning. Table quantities are written as text. The helper q turns each
 * one into stored units through parseQuantity, and shown turns units back into trimmed text, so
 * each comparison reads like the table. Each slot pairs a _data function of rows with a body that
 * fetches them. QTEST compares a value against a column by name.
 */
#include "sheet/calculation.h"

#include <QTest>

#include <cmath>

using namespace vela::sheet;

namespace {
// Quantities in the tables are written as typed; "" stands for an empty cell.
std::optional<qint64> q(const QString &typed)
{
    // An empty cell stays nullopt rather than becoming zero, so rows can tell a blank quantity
    // from 0.
    if (typed.isEmpty())
        return std::nullopt;
    const auto units = parseQuantity(typed);
    // A table text that does not parse stops the run instead of silently becoming an empty cell,
    // which would hide a typo in a table.
    if (!units)
        qFatal("a test table holds a quantity that is no number");
    return units;
}

// A stored quantity as the tables write it, so that a failure shows both sides readably.
QString shown(std::optional<qint64> units)
{
    if (!units)
        return u""_qs;
    QString text = vela::db::Numeric{*units, 4}.toString();
    // Trailing zeros are cut first and then a bare point, so "12.5000" becomes "12.5" and "3.0000"
    // becomes "3", as the tables write them.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Only a null QString, such as the no columns below, becomes nullopt. Every other text is passed
// on as typed.
std::optional<QString> textOrNull(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    return text;
}
} // namespace

// Registers EditedColumn so that it can serve as a data column.
Q_DECLARE_METATYPE(EditedColumn)

class CalculationTest : public QObject
{
    Q_OBJECT

private slots:
    void lineAmountsAreExactAndTruncateTowardZero_data();
    void lineAmountsAreExactAndTruncateTowardZero();
    void typedQuantitiesKeepTwoDecimalsTowardZero_data();
    void typedQuantitiesKeepTwoDecimalsTowardZero();
    void formulaQuantitiesKeepTwoDecimalsTowardZero_data();
    void formulaQuantitiesKeepTwoDecimalsTowardZero();
    void rowCalculationAppliesTheTypedQuantityAndRecomputesBothAmounts_data();
    void rowCalculationAppliesTheTypedQuantityAndRecomputesBothAmounts();
    void subtotalAndLockedRowsKeepTheirNumbers_data();
    void subtotalAndLockedRowsKeepTheirNumbers();
    void shownAmountsProfitAndRate_data();
    void shownAmountsProfitAndRate();
    void accountColumnNamesRollUpsAndComposites_data();
    void accountColumnNamesRollUpsAndComposites();
    void textsLoseLineBreaksAndLongNamesContinueInName02_data();
    void textsLoseLineBreaksAndLongNamesContinueInName02();
};

// Amounts are quantity × price, or quantity / 100 × price for a percentage, cut toward zero. For
// example, 2.5 × 1333 = 3332.5 gives 3332, -1.5 × 999 = -1498.5 gives -1498, and 5 % of 123456 =
// 6172.8 gives 6172. In the largest row the exact product 9999899999999000.01 loses only its .01.
void CalculationTest::lineAmountsAreExactAndTruncateTowardZero_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<bool>("percentage");
    QTest::addColumn<qint64>("amount");

    QTest::newRow("2.5 x 1,333 drops the half yen") << u"2.5"_qs << 1333ll << false << 3332ll;
    QTest::newRow("-1.5 x 999 goes toward zero") << u"-1.5"_qs << 999ll << false << -1498ll;
    QTest::newRow("5 % of 123,456") << u"5"_qs << 123456ll << true << 6172ll;
    QTest::newRow("-5 % of 123,456") << u"-5"_qs << 123456ll << true << -6172ll;
    QTest::newRow("0.01 x 99 is less than a yen") << u"0.01"_qs << 99ll << false << 0ll;
    // A null QString makes q return nullopt, and a missing quantity must give amount 0.
    QTest::newRow("no quantity") << QString() << 1000ll << false << 0ll;
    // Beyond 2^53 a product taken in double is already off by whole yen.
    QTest::newRow("99,999,999,999.99 x 99,999")
            << u"99999999999.99"_qs << 99999ll << false << 9999899999999000ll;
}

void CalculationTest::lineAmountsAreExactAndTruncateTowardZero()
{
    QFETCH(QString, quantity);
    QFETCH(qint64, price);
    QFETCH(bool, percentage);
    QFETCH(qint64, amount);
    QCOMPARE(lineAmount(q(quantity), price, percentage), amount);
}

void CalculationTest::typedQuantitiesKeepTwoDecimalsTowardZero_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // "" when the text is no number

    // parseQuantity keeps two decimals by cutting, not rounding: 1.239 gives 1.23 and -1.239 gives
    // -1.23.
    QTest::newRow("1.239") << u"1.239"_qs << u"1.23"_qs;
    QTest::newRow("-1.239") << u"-1.239"_qs << u"-1.23"_qs;
    // Full-width digits, a full-width minus, full-width spaces around the number, thousands commas
    // and a leading point are all accepted.
    QTest::newRow("full-width digits") << u"１２．５"_qs << u"12.5"_qs;
    QTest::newRow("full-width minus and spaces") << u"　－３　"_qs << u"-3"_qs;
    QTest::newRow("thousands separators") << u"1,234.5"_qs << u"1234.5"_qs;
    QTest::newRow("leading point") << u".5"_qs << u"0.5"_qs;
    // Letters, a second point, an exponent, a lone minus and fifteen integer digits all give
    // nullopt, which shown prints as "".
    QTest::newRow("letters") << u"abc"_qs << u""_qs;
    QTest::newRow("two points") << u"1.2.3"_qs << u""_qs;
    QTest::newRow("exponent") << u"1e3"_qs << u""_qs;
    QTest::newRow("a lone minus") << u"-"_qs << u""_qs;
    QTest::newRow("more digits than the column holds") << u"123456789012345"_qs << u""_qs;
}

void CalculationTest::typedQuantitiesKeepTwoDecimalsTowardZero()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(shown(parseQuantity(typed)), stored);
}

void CalculationTest::formulaQuantitiesKeepTwoDecimalsTowardZero_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("stored"); // "" when it does not evaluate

    // formulaQuantity evaluates the expression and then cuts to two decimals: 10/3 gives 3.33,
    // -10/3 gives -3.33 and 0.999999 gives 0.99.
    QTest::newRow("0.999999") << u"0.999999"_qs << u"0.99"_qs;
    QTest::newRow("10/3") << u"10/3"_qs << u"3.33"_qs;
    QTest::newRow("-10/3") << u"-10/3"_qs << u"-3.33"_qs;
    QTest::newRow("3*4.5") << u"3*4.5"_qs << u"13.5"_qs;
    // The row expects 1/8 = 0.125 to come out as 12.5, so a trailing % yields the value times 100.
    QTest::newRow("1/8%") << u"1/8%"_qs << u"12.5"_qs;
    // Unbalanced parentheses, division by zero, a result too large for the column and blank text
    // all give nullopt.
    QTest::newRow("unbalanced") << u"2*("_qs << u""_qs;
    QTest::newRow("division by zero") << u"1/0"_qs << u""_qs;
    QTest::newRow("too large for the column") << u"10^20"_qs << u""_qs;
    QTest::newRow("blank") << u"  "_qs << u""_qs;
}

void CalculationTest::formulaQuantitiesKeepTwoDecimalsTowardZero()
{
    QFETCH(QString, formula);
    QFETCH(QString, stored);
    QCOMPARE(shown(formulaQuantity(formula)), stored);
}

// Prices are fixed, so kin04 is mKazu × kin02 (100) and kin03 is jKazu × kin01 (80), each cut
// toward zero. For example, 1.23 gives 123 and 98.4, which becomes 98.
void CalculationTest::rowCalculationAppliesTheTypedQuantityAndRecomputesBothAmounts_data()
{
    // The line before (quantities, formulas, unit; price 100 and cost 80 throughout), the
    // cell left with its text, and the line after. "" is an empty cell or no formula.
    QTest::addColumn<QString>("mKazu");
    QTest::addColumn<QString>("jKazu");
    QTest::addColumn<QString>("keisan1");
    QTest::addColumn<QString>("keisan2");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<EditedColumn>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("newMKazu");
    QTest::addColumn<QString>("newJKazu");
    QTest::addColumn<QString>("newKeisan1");
    QTest::addColumn<QString>("newKeisan2");
    QTest::addColumn<qint64>("kin04");
    QTest::addColumn<qint64>("kin03");

    const auto M = EditedColumn::EstimateQuantity;
    const auto J = EditedColumn::BudgetQuantity;
    const QString no;

    // Typing 数量 (EstimateQuantity) overwrites 実行数量 as well, while typing 実行数量 changes only jKazu.
    QTest::newRow("数量 5 over 実行数量 3 sets both")
            << u"3"_qs << u"3"_qs << no << no << no << M << u"5"_qs //
            << u"5"_qs << u"5"_qs << no << no << 500ll << 400ll;
    QTest::newRow("実行数量 4 afterwards leaves 数量 5")
            << u"5"_qs << u"5"_qs << no << no << no << J << u"4"_qs //
            << u"5"_qs << u"4"_qs << no << no << 500ll << 320ll;
    QTest::newRow("1.239 is stored as 1.23")
            << no << no << no << no << no << M << u"1.239"_qs //
            << u"1.23"_qs << u"1.23"_qs << no << no << 123ll << 98ll;
    QTest::newRow("full-width digits") << no << no << no << no << no << M << u"２．５"_qs //
                                       << u"2.5"_qs << u"2.5"_qs << no << no << 250ll << 200ll;
    // Both formulas survive only if the typed number equals a stored formula's value: 6 matches
    // 2*3, but 7 drops keisan1 and keisan2.
    QTest::newRow("retyping the formula's value keeps both formulas")
            << u"6"_qs << u"6"_qs << u"2*3"_qs << u"2*3"_qs << no << M << u"6"_qs //
            << u"6"_qs << u"6"_qs << u"2*3"_qs << u"2*3"_qs << 600ll << 480ll;
    QTest::newRow("another number drops both formulas")
            << u"6"_qs << u"6"_qs << u"2*3"_qs << u"2*3"_qs << no << M << u"7"_qs //
            << u"7"_qs << u"7"_qs << no << no << 700ll << 560ll;
    // 10/3 evaluates to 3.333…, yet it matches 3.33, because the comparison uses the two decimals
    // the formula is stored with.
    QTest::newRow("a formula matches at the two decimals it is stored with")
            << u"3.33"_qs << u"3.33"_qs << u"10/3"_qs << u"10/3"_qs << no << M << u"3.33"_qs //
            << u"3.33"_qs << u"3.33"_qs << u"10/3"_qs << u"10/3"_qs << 333ll << 266ll;
    // A new jKazu of 5 differs from keisan2's 4, and keisan1 is dropped with it even though mKazu
    // stays 6.
    QTest::newRow("another 実行数量 drops the 数量 formula too")
            << u"6"_qs << u"4"_qs << u"2*3"_qs << u"2*2"_qs << no << J << u"5"_qs //
            << u"6"_qs << u"5"_qs << no << no << 600ll << 400ll;
    QTest::newRow("a formula that comes to 0 never matches")
            << u"0"_qs << u"0"_qs << u"1-1"_qs << u"1-1"_qs << no << M << u"0"_qs //
            << u"0"_qs << u"0"_qs << no << no << 0ll << 0ll;
    // Emptying mKazu empties jKazu and both formulas too, and both amounts come out as 0 rather
    // than unset.
    QTest::newRow("emptying 数量 empties both quantities and the formulas")
            << u"6"_qs << u"6"_qs << u"2*3"_qs << u"2*3"_qs << no << M << u""_qs //
            << no << no << no << no << 0ll << 0ll;
    QTest::newRow("emptying 実行数量 leaves 数量")
            << u"6"_qs << u"6"_qs << no << no << no << J << u""_qs //
            << u"6"_qs << no << no << no << 600ll << 0ll;
    // A Price edit with no typed text recomputes the quantities from the formulas: 3*4.5 gives
    // 13.5 and 1350, and 2*2 gives 4 and 320, replacing the stored 1 and 1.
    QTest::newRow("a price edit takes the stored formulas' values again")
            << u"1"_qs << u"1"_qs << u"3*4.5"_qs << u"2*2"_qs << no << EditedColumn::Price << no
            << u"13.5"_qs << u"4"_qs << u"3*4.5"_qs << u"2*2"_qs << 1350ll << 320ll;
    // With unit % the amounts take a hundredth: 5 × 100 / 100 = 5, and 2.5 × 80 / 100 = 2 after
    // the cut.
    QTest::newRow("a % unit takes a hundredth")
            << u"5"_qs << u"2.5"_qs << no << no << u"%"_qs << EditedColumn::None << no //
            << u"5"_qs << u"2.5"_qs << no << no << 5ll << 2ll;
}

void CalculationTest::rowCalculationAppliesTheTypedQuantityAndRecomputesBothAmounts()
{
    QFETCH(QString, mKazu);
    QFETCH(QString, jKazu);
    QFETCH(QString, keisan1);
    QFETCH(QString, keisan2);
    QFETCH(QString, unit);
    QFETCH(EditedColumn, column);
    QFETCH(QString, typed);

    Line line;
    line.mKazu = q(mKazu);
    line.jKazu = q(jKazu);
    // An empty table cell means no formula, so keisan1 and keisan2 stay unset instead of holding
    // an empty string.
    if (!keisan1.isEmpty())
        line.keisan1 = keisan1;
    if (!keisan2.isEmpty())
        line.keisan2 = keisan2;
    line.tan = textOrNull(unit);
    line.kin02 = 100;
    line.kin01 = 80;
    calculateLine(line, column, textOrNull(typed));

    QTEST(shown(line.mKazu), "newMKazu");
    QTEST(shown(line.jKazu), "newJKazu");
    QTEST(line.keisan1.value_or(QString()), "newKeisan1");
    QTEST(line.keisan2.value_or(QString()), "newKeisan2");
    // -1 stands for an unset amount. Every row expects a number, so calculateLine must fill both
    // amounts on every row here.
    QTEST(line.kin04.value_or(-1), "kin04");
    QTEST(line.kin03.value_or(-1), "kin03");
}

// A subtotal row (kuSKeta equal to subtotalRowKind), a confirmed row (eDate02) and a changed row
// (eDate03) must keep their quantities, formula and stored amounts even when 9 is typed.
void CalculationTest::subtotalAndLockedRowsKeepTheirNumbers_data()
{
    QTest::addColumn<qint64>("rowKind");
    QTest::addColumn<QDate>("confirmed");
    QTest::addColumn<QDate>("changed");

    QTest::newRow("subtotal row") << qint64(subtotalRowKind) << QDate() << QDate();
    QTest::newRow("confirmed row") << 0ll << QDate(2024, 4, 1) << QDate();
    QTest::newRow("changed row") << 0ll << QDate() << QDate(2024, 4, 1);
}

void CalculationTest::subtotalAndLockedRowsKeepTheirNumbers()
{
    QFETCH(qint64, rowKind);
    QFETCH(QDate, confirmed);
    QFETCH(QDate, changed);

    Line line;
    line.kuSKeta = rowKind;
    if (confirmed.isValid())
        line.eDate02 = confirmed;
    if (changed.isValid())
        line.eDate03 = changed;
    // The tab in name01 must still be removed, so the lock covers the numbers only.
    line.name01 = u"A\tB"_qs;
    line.mKazu = q(u"1"_qs);
    line.jKazu = q(u"1"_qs);
    line.keisan1 = u"2*3"_qs;
    line.kin02 = 100;
    line.kin01 = 80;
    line.kin04 = 12345; // stored sums that a row calculation must not replace
    line.kin03 = 6789;
    calculateLine(line, EditedColumn::EstimateQuantity, u"9"_qs);

    QCOMPARE(shown(line.mKazu), u"1"_qs);
    QCOMPARE(shown(line.jKazu), u"1"_qs);
    QCOMPARE(line.keisan1.value_or(QString()), u"2*3"_qs);
    QCOMPARE(line.kin04.value_or(0), 12345);
    QCOMPARE(line.kin03.value_or(0), 6789);
    QCOMPARE(line.name01.value_or(QString()), u"AB"_qs); // texts are cleaned all the same
}

// calculatedFields derives estimate = mKazu × kin02, budget = jKazu × kin01, profit = estimate −
// budget, and rate = profit / estimate × 100 rounded half up to two decimals. For example, 2/3
// gives 66.666…, which rounds to 66.67. When the estimate is 0 no rate is shown.
void CalculationTest::shownAmountsProfitAndRate_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<qint64>("estimate");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("profit");
    QTest::addColumn<double>("rate"); // NaN: no rate shown

    // NaN marks rows without a rate, because a double column cannot hold an empty optional.
    const double none = std::nan("");
    // Quantity 1 throughout, so price and cost are the amounts.
    QTest::newRow("3 over 2") << u"式"_qs << 3ll << 2ll << 3ll << 2ll << 1ll << 33.33;
    QTest::newRow("two thirds rounds half up")
            << u"式"_qs << 3ll << 1ll << 3ll << 1ll << 2ll << 66.67;
    QTest::newRow("a loss") << u"式"_qs << 3ll << 5ll << 3ll << 5ll << -2ll << -66.67;
    QTest::newRow("nothing estimated, no rate")
            << u"式"_qs << 0ll << 2ll << 0ll << 2ll << -2ll << none;
    // On a % line the price gives 150000 / 100 = 1500 and the cost gives 90050 / 100 = 900.5, cut
    // to 900. The profit is then 600 and the rate 600 / 1500 = 40.
    QTest::newRow("a % line") << u"%"_qs << 150000ll << 90050ll << 1500ll << 900ll << 600ll << 40.0;
}

void CalculationTest::shownAmountsProfitAndRate()
{
    QFETCH(QString, unit);
    QFETCH(qint64, price);
    QFETCH(qint64, cost);
    QFETCH(double, rate);

    Line line;
    line.tan = unit;
    line.mKazu = q(u"1"_qs);
    line.jKazu = q(u"1"_qs);
    line.kin02 = price;
    line.kin01 = cost;
    // Shown amounts come from quantity × price, not from what is stored.
    line.kin04 = 999999;
    line.kin03 = 999999;
    const CalculatedFields f = calculatedFields(line, {});
    QTEST(f.estimate, "estimate");
    QTEST(f.budget, "budget");
    QTEST(f.profit, "profit");
    // The rate must be present exactly when the row gives a number. QCOMPARE compares doubles
    // fuzzily, so 33.33 need not be bit-exact.
    QCOMPARE(f.profitRate.has_value(), !std::isnan(rate));
    if (f.profitRate)
        QCOMPARE(*f.profitRate, rate);
}

// 9999 and 9998 are named 集計, 777 is named 複合, and any other positive account shows as its number.
// Account 0 and a missing account both show empty.
void CalculationTest::accountColumnNamesRollUpsAndComposites_data()
{
    QTest::addColumn<qint64>("account"); // -1: none
    QTest::addColumn<QString>("name");

    QTest::newRow("rolled-up work type") << 9999ll << u"集計"_qs;
    QTest::newRow("rolled-up breakdown line") << 9998ll << u"集計"_qs;
    QTest::newRow("composite") << 777ll << u"複合"_qs;
    QTest::newRow("an ordinary account") << 12ll << u"12"_qs;
    QTest::newRow("account 0") << 0ll << u""_qs;
    QTest::newRow("no account") << -1ll << u""_qs;
}

void CalculationTest::accountColumnNamesRollUpsAndComposites()
{
    QFETCH(qint64, account);
    Line line;
    // -1 in the table leaves kamoku unset instead of storing -1.
    if (account >= 0)
        line.kamoku = account;
    QTEST(calculatedFields(line, {}).accountName, "name");
}

// CR, LF and tabs are removed from all three texts. name01 holds 40 columns, and a full-width
// character counts two. The overflow moves into name02 only when name02 is null or blank;
// otherwise it is cut. name02 also holds at most 40 columns, and name03 is cut to 20 columns.
void CalculationTest::textsLoseLineBreaksAndLongNamesContinueInName02_data()
{
    QTest::addColumn<QString>("name01");
    QTest::addColumn<QString>("name02"); // null: none
    QTest::addColumn<QString>("name03");
    QTest::addColumn<QString>("newName01");
    QTest::addColumn<QString>("newName02");
    QTest::addColumn<QString>("newName03");

    // Both a40 and fw20 fill exactly 40 columns, because each 壁 counts two.
    const QString a40(40, u'A');
    const QString fw20(20, u'壁');
    QTest::newRow("line breaks and tabs go")
            << u"外壁\r\n塗装\t"_qs << u"ｼﾘｺﾝ\n"_qs << u"\t備考"_qs //
            << u"外壁塗装"_qs << u"ｼﾘｺﾝ"_qs << u"備考"_qs;
    QTest::newRow("41st character on moves into a blank 摘要")
            << a40 + u"BCDEF"_qs << QString() << QString() //
            << a40 << u"BCDEF"_qs << QString();
    QTest::newRow("a 摘要 of blanks counts as blank") << a40 + u"BC"_qs << u"  "_qs << QString() //
                                                      << a40 << u"BC"_qs << QString();
    QTest::newRow("full-width characters count two")
            << fw20 + u"塗装"_qs << QString() << QString() //
            << fw20 << u"塗装"_qs << QString();
    // "A" plus nineteen 壁 fill 39 columns. The twentieth 壁 would straddle column 40, so it moves
    // whole into name02.
    QTest::newRow("a full-width character across the 40th column moves whole")
            << u"A"_qs + fw20 << QString() << QString() //
            << u"A"_qs + QString(19, u'壁') << u"壁"_qs << QString();
    QTest::newRow("a filled 摘要 stays and the name is cut")
            << a40 + u"BC"_qs << u"仕様"_qs << QString() //
            << a40 << u"仕様"_qs << QString();
    QTest::newRow("more than 80 fills both and the rest is cut")
            << a40 + QString(40, u'B') + u"CC"_qs << QString() << QString() //
            << a40 << QString(40, u'B') << QString();
    // Ten 備 fill name03's 20 columns, so the X is dropped.
    QTest::newRow("備考 is cut to 20") << u"名称"_qs << QString() << QString(10, u'備') + u"X"_qs
                                       << u"名称"_qs << QString() << QString(10, u'備');
}

void CalculationTest::textsLoseLineBreaksAndLongNamesContinueInName02()
{
    QFETCH(QString, name01);
    QFETCH(QString, name02);
    QFETCH(QString, name03);
    Line line;
    line.name01 = textOrNull(name01);
    line.name02 = textOrNull(name02);
    line.name03 = textOrNull(name03);
    // Typing a quantity on the same row does the same to its texts.
    calculateLine(line, EditedColumn::EstimateQuantity, u"1"_qs);
    QTEST(line.name01.value_or(QString()), "newName01");
    QTEST(line.name02.value_or(QString()), "newName02");
    QTEST(line.name03.value_or(QString()), "newName03");
}

QTEST_GUILESS_MAIN(CalculationTest)
#include "calculationtest.moc"
