/*
 * Tests evaluateFormula, which turns calculator-style text into a FormulaResult with a value, an
 * error kind and ok(). Rows of well-formed formulas check precedence, signs, the percent key and
 * trailing equals signs. Rows of bad formulas check which FormulaError each gets and that the
 * value is then 0.0. A last slot tries long and deeply nested input.
 */
#include "tools/formula.h"

#include <QTest>

#include <cmath>

using namespace vela::tools;

class FormulaTest : public QObject
{
    Q_OBJECT

private slots:
    void evaluatesArithmetic_data();
    void evaluatesArithmetic();
    void reportsWhatItCannotEvaluate_data();
    void reportsWhatItCannotEvaluate();
    void survivesLongAndDeeplyNestedInput();
};

void FormulaTest::evaluatesArithmetic_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("expected");
    QTest::newRow("product") << QStringLiteral("3*4.5") << 13.5;
    QTest::newRow("quotient") << QStringLiteral("10/3") << 10.0 / 3;
    QTest::newRow("* before +") << QStringLiteral("1+2*3") << 7.0;
    QTest::newRow("parentheses") << QStringLiteral("(1+2)*3") << 9.0;
    QTest::newRow("left to right") << QStringLiteral("8-3-2") << 3.0;
    // ^ groups from the right, 2^(3^2) = 2^9 = 512, and binds tighter than a leading minus, so
    // -2^2 is -(2^2).
    QTest::newRow("power from the right") << QStringLiteral("2^3^2") << 512.0;
    QTest::newRow("power before unary minus") << QStringLiteral("-2^2") << -4.0;
    QTest::newRow("unary minus after operator") << QStringLiteral("2*-3") << -6.0;
    QTest::newRow("negated group") << QStringLiteral("-(1+2)") << -3.0;
    QTest::newRow("unary plus") << QStringLiteral("+5") << 5.0;
    // A number may start or end with its point: .5 + 3. is 3.5.
    QTest::newRow("bare point") << QStringLiteral(".5+3.") << 3.5;
    // % scales the value in front of it by 100, as a calculator's percent key does: the quotient
    // 1/8 = 0.125 becomes 12.5, and (1+1)% becomes 200.
    QTest::newRow("percent key") << QStringLiteral("1/8%") << 12.5;
    QTest::newRow("percent after a group") << QStringLiteral("(1+1)%") << 200.0;
    QTest::newRow("trailing equals") << QStringLiteral("3*4=") << 12.0;
    // Blanks and any number of trailing equals signs are ignored.
    QTest::newRow("several trailing equals and blanks") << QStringLiteral(" 1 + 2 = = ") << 3.0;
    QTest::newRow("zero") << QStringLiteral("5-5") << 0.0;
    QTest::newRow("root by power") << QStringLiteral("2^0.5") << std::sqrt(2.0);
}

void FormulaTest::evaluatesArithmetic()
{
    QFETCH(QString, formula);
    QFETCH(double, expected);
    const FormulaResult result = evaluateFormula(formula);
    QVERIFY(result.ok());
    QCOMPARE(result.value, expected);
}

void FormulaTest::reportsWhatItCannotEvaluate_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<FormulaError>("error");
    const auto malformed = FormulaError::Malformed;
    QTest::newRow("empty") << QString() << FormulaError::Empty;
    QTest::newRow("blanks") << QStringLiteral("   ") << FormulaError::Empty;
    // Text with nothing left once blanks and trailing equals signs are dropped is Empty, not
    // Malformed.
    QTest::newRow("only equals") << QStringLiteral("=") << FormulaError::Empty;
    QTest::newRow("dangling operator") << QStringLiteral("3*") << malformed;
    // Only the calculator's characters and forms are read: a thousands comma, a product without *,
    // names, exponent notation and full-width digits are all Malformed.
    QTest::newRow("comma would split expressions") << QStringLiteral("1,000*2") << malformed;
    QTest::newRow("implicit product") << QStringLiteral("2(3)") << malformed;
    QTest::newRow("function name") << QStringLiteral("sin(1)") << malformed;
    QTest::newRow("built-in constant") << QStringLiteral("_pi") << malformed;
    QTest::newRow("exponent notation") << QStringLiteral("1e5") << malformed;
    QTest::newRow("equals inside") << QStringLiteral("3=4") << malformed;
    QTest::newRow("digit after percent") << QStringLiteral("5%3") << malformed;
    QTest::newRow("two points") << QStringLiteral("1..2") << malformed;
    QTest::newRow("empty parentheses") << QStringLiteral("()") << malformed;
    QTest::newRow("unbalanced") << QStringLiteral("(1+2") << malformed;
    QTest::newRow("full-width digits") << QStringLiteral("３*４") << malformed;
    // A result that is not finite, including any division by zero, is reported as NotFinite.
    QTest::newRow("division by zero") << QStringLiteral("10/0") << FormulaError::NotFinite;
    QTest::newRow("zero by zero") << QStringLiteral("0/0") << FormulaError::NotFinite;
    QTest::newRow("overflow") << QStringLiteral("10^400") << FormulaError::NotFinite;
}

void FormulaTest::reportsWhatItCannotEvaluate()
{
    QFETCH(QString, formula);
    QFETCH(FormulaError, error);
    const FormulaResult result = evaluateFormula(formula);
    QCOMPARE(result.error, error);
    QVERIFY(!result.ok());
    QCOMPARE(result.value, 0.0);
}

void FormulaTest::survivesLongAndDeeplyNestedInput()
{
    // One followed by 127 copies of "+1" is 1 + 254 = 255 characters, and the sum is 1 + 127 =
    // 128.
    const QString storedLength = QStringLiteral("1") + QStringLiteral("+1").repeated(127);
    QCOMPARE(storedLength.size(), 255);
    QCOMPARE(evaluateFormula(storedLength).value, 128.0);

    // The same length in opening parentheses alone is unbalanced, so Malformed.
    QCOMPARE(evaluateFormula(QString(255, u'(')).error, FormulaError::Malformed);

    const auto nested = [](int depth) -> QString {
        return QString(depth, u'(') + QStringLiteral("2") + QString(depth, u')');
    };
    // Nesting 9000 deep still evaluates, while 100000 levels are refused as Malformed rather than
    // crashing.
    QCOMPARE(evaluateFormula(nested(9000)).value, 2.0);
    QCOMPARE(evaluateFormula(nested(100000)).error, FormulaError::Malformed);
}

QTEST_APPLESS_MAIN(FormulaTest)
#include "formulatest.moc"
