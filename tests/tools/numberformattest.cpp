/*
 * Drives formatNumber and decimalText through Qt's data-driven tests: each _data slot adds named
 * rows of input and expected text, and its partner slot fetches one row at a time and compares.
 * The pattern rows pin down the formatter's rules: up to three sections split by semicolons for
 * positive, negative and zero values, a value that rounds to zero takes the zero section, an empty
 * section falls back, and quoted text, %, hyphens and signs such as ▲ are copied as literals. The
 * decimalText rows expect plain decimal text with no exponent and no sign on zero.
 */
#include "tools/numberformat.h"

#include <QTest>

#include <cmath>

using namespace vela::tools;

class NumberFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void formatsWithDisplayPatterns_data();
    void formatsWithDisplayPatterns();
    void writesShortestDecimalText_data();
    void writesShortestDecimalText();
};

void NumberFormatTest::formatsWithDisplayPatterns_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // With two sections the second serves negatives and carries its own ▲ in place of a minus;
    // zero prints nothing because # shows no digit for a zero value.
    const QString amount = QStringLiteral("#,###;▲#,###");
    QTest::newRow("negative amount with ▲") << -1500.0 << amount << QStringLiteral("▲1,500");
    QTest::newRow("zero amount shows nothing") << 0.0 << amount << QString();
    QTest::newRow("amount in millions") << 1234567.0 << amount << QStringLiteral("1,234,567");
    QTest::newRow("amount below a thousand") << 999.0 << amount << QStringLiteral("999");
    QTest::newRow("single section gets a minus")
            << -1500.0 << QStringLiteral("#,###") << QStringLiteral("-1,500");
    QTest::newRow("plain edit form") << 12345.0 << QStringLiteral("#") << QStringLiteral("12345");
    QTest::newRow("plain edit form of zero") << 0.0 << QStringLiteral("#") << QString();
    QTest::newRow("large amount") << 1e15 << QStringLiteral("#,###")
                                  << QStringLiteral("1,000,000,000,000,000");

    const QString quantity = QStringLiteral("#,##0.00;-#,##0.00;#");
    QTest::newRow("quantity") << 13.5 << quantity << QStringLiteral("13.50");
    QTest::newRow("negative quantity") << -1234.5 << quantity << QStringLiteral("-1,234.50");
    QTest::newRow("fraction below one") << 0.5 << quantity << QStringLiteral("0.50");
    QTest::newRow("zero quantity") << 0.0 << quantity << QString();
    // The third section is picked after rounding: 0.001 becomes 0.00 at this pattern's two
    // decimals, so the empty # zero section prints nothing.
    QTest::newRow("rounds to zero, zero section") << 0.001 << quantity << QString();
    // A negative that rounds to zero under a one-section pattern loses its minus, so -0.001 gives
    // 0.00 and not -0.00.
    QTest::newRow("-0.001 to zero without sign")
            << -0.001 << QStringLiteral("0.00") << QStringLiteral("0.00");

    QTest::newRow("optional decimals") << 1.5 << QStringLiteral("#.##") << QStringLiteral("1.5");
    QTest::newRow("no decimals, no point") << 2.0 << QStringLiteral("#.##") << QStringLiteral("2");
    // A # before the point prints no leading zero, so 0.5 becomes .5, while the 0 in #,##0.00
    // forces one, as the 0.50 row shows.
    QTest::newRow("no integer digit") << 0.5 << QStringLiteral("#.##") << QStringLiteral(".5");
    QTest::newRow("four decimals")
            << 3.3333 << QStringLiteral("#.####") << QStringLiteral("3.3333");
    QTest::newRow("space zero section")
            << 0.0 << QStringLiteral("#,##0.00;▲#,##0.00; ") << QStringLiteral(" ");
    QTest::newRow("▲ with decimals")
            << -2.0 << QStringLiteral("#,##0.00;▲#,##0.00; ") << QStringLiteral("▲2.00");
    QTest::newRow("optional two decimals")
            << 1234.5 << QStringLiteral("#,##0.##;▲#,##0.##; ") << QStringLiteral("1,234.5");
    QTest::newRow("four fixed decimals")
            << 1.23456 << QStringLiteral("#,##0.0000;▲#,##0.0000; ") << QStringLiteral("1.2346");
    QTest::newRow("four optional decimals")
            << 1.5 << QStringLiteral("#,##0.####;▲#,##0.####; ") << QStringLiteral("1.5");
    QTest::newRow("gross profit") << 1234.567 << QStringLiteral("#,###.##")
                                  << QStringLiteral("1,234.57");
    QTest::newRow("profit rate") << 33.333 << QStringLiteral("0.00") << QStringLiteral("33.33");
    // The double nearest 2.675 lies just below it, so rounding the binary value would give 2.67;
    // the row expects the decimal 2.675 to round half up to 2.68.
    QTest::newRow("rounds the decimal, not the binary value")
            << 2.675 << QStringLiteral("0.00") << QStringLiteral("2.68");
    // 999.5 rounds half up to 1000, and the new fourth digit gains a group separator.
    QTest::newRow("carry into a new digit")
            << 999.5 << QStringLiteral("#,###") << QStringLiteral("1,000");
    // % is copied as text and does not scale the value: 12.5 prints as 12.50%, not 1250.00%.
    QTest::newRow("percent is plain text")
            << 12.5 << QStringLiteral("#,##0.00%") << QStringLiteral("12.50%");
    QTest::newRow("tax rate") << 10.0 << QStringLiteral("0.00%") << QStringLiteral("10.00%");
    QTest::newRow("cover amount") << 1234567.891 << QStringLiteral("#,##0.00")
                                  << QStringLiteral("1,234,567.89");

    // A quoted section prints its text as it stands, so any positive value shows 非課税 and zero,
    // through the # section, shows nothing.
    const QString taxFree = QStringLiteral("'非課税';#;#");
    QTest::newRow("non-taxable flag") << 1.0 << taxFree << QStringLiteral("非課税");
    QTest::newRow("taxable flag") << 0.0 << taxFree << QString();

    // A literal between digit places splits the digits, so the seven digits of 1234567 fill the
    // seven 0 places around the hyphen.
    QTest::newRow("literal between digits")
            << 1234567.0 << QStringLiteral("000-0000") << QStringLiteral("123-4567");
    // An empty zero section falls back to the first section, so zero prints 0.0 and not nothing.
    QTest::newRow("empty zero section falls back")
            << 0.0 << QStringLiteral("0.0;▲0.0;") << QStringLiteral("0.0");
    // An empty negative section falls back to the first section with a minus in front, just as a
    // one-section pattern does.
    QTest::newRow("empty negative section falls back")
            << -3.0 << QStringLiteral("0;;") << QStringLiteral("-3");
}

void NumberFormatTest::formatsWithDisplayPatterns()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, pattern), expected);
}

void NumberFormatTest::writesShortestDecimalText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("12.5") << 12.5 << QStringLiteral("12.5");
    // 0.1 + 0.2 is stored slightly above 0.3; the expected text shows the binary tail is dropped.
    QTest::newRow("binary noise") << 0.1 + 0.2 << QStringLiteral("0.3");
    QTest::newRow("negative whole") << -1498.0 << QStringLiteral("-1498");
    QTest::newRow("no exponent for large") << 1e20 << QStringLiteral("100000000000000000000");
    QTest::newRow("no exponent for small") << 1e-7 << QStringLiteral("0.0000001");
    // 1/3 stops at fifteen significant digits, all of them threes.
    QTest::newRow("fifteen digits") << 1.0 / 3 << QStringLiteral("0.333333333333333");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    // Negative zero prints without a sign.
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
}

void NumberFormatTest::writesShortestDecimalText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(decimalText(value), expected);
}

QTEST_APPLESS_MAIN(NumberFormatTest)
#include "numberformattest.moc"
