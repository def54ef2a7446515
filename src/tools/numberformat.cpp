/*
 * Formats doubles with spreadsheet-like patterns, prints them as plain decimals, and parses typed
 * amounts into scaled integers. decimalDigits first turns each value into decimal digit strings,
 * and roundedTo rounds those strings, so rounding acts on the 15 printed significant digits rather
 * than on the binary value. formatNumber splits the pattern at unquoted semicolons into positive,
 * negative and zero sections. parseSection turns the chosen section into tokens and counts, and
 * render lays the digits into them.
 */
#include "numberformat.h"

#include "japanesetext.h"

#include <QList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vela::tools {

namespace {

// |value| as decimal digits: the integer part without leading zeros ("" for zero) and the
// fraction as far as the 15 significant digits reach.
struct Digits
{
    std::string integer;
    std::string fraction;

    bool isZero() const
    {
        return integer.find_first_not_of('0') == std::string::npos
               && fraction.find_first_not_of('0') == std::string::npos;
    }
};

Digits decimalDigits(double magnitude)
{
    char text[64];
    // %.14e gives 15 significant digits: 1234.5 prints as 1.23450000000000e+03, so the mantissa is
    // 123450000000000 and integerLength is 4, giving integer "1234" and fraction "50000000000".
    std::snprintf(text, sizeof text, "%.14e", magnitude);
    const char *exponentMark = std::strchr(text, 'e');
    std::string mantissa;
    for (const char *c = text; c != exponentMark; ++c) {
        if (*c != '.')
            mantissa += *c;
    }
    const int integerLength = std::atoi(exponentMark + 1) + 1;
    const int mantissaLength = int(mantissa.size());

    Digits digits;
    // A value below 1 gets zeros in front: 0.00123 has integerLength -2, so its fraction starts
    // "00123".
    if (integerLength <= 0) {
        digits.fraction = std::string(size_t(-integerLength), '0') + mantissa;
    } else if (integerLength >= mantissaLength) {
        digits.integer = mantissa + std::string(size_t(integerLength - mantissaLength), '0');
    } else {
        digits.integer = mantissa.substr(0, size_t(integerLength));
        digits.fraction = mantissa.substr(size_t(integerLength));
    }
    digits.integer.erase(0, digits.integer.find_first_not_of('0'));
    if (digits.integer.find_first_not_of('0') == std::string::npos)
        digits.integer.clear();
    return digits;
}

// Rounds half away from zero to the given number of decimals; the fraction then has exactly
// that many digits.
Digits roundedTo(Digits digits, int decimals)
{
    const size_t keep = size_t(decimals);
    if (digits.fraction.size() <= keep) {
        digits.fraction.resize(keep, '0');
        return digits;
    }
    // Only the first dropped digit decides: 2.675 is stored slightly below 2.675 but prints as
    // 2.67500000000000, so two decimals give 2.68.
    const bool up = digits.fraction[keep] >= '5';
    digits.fraction.resize(keep);
    if (!up)
        return digits;
    std::string all = digits.integer + digits.fraction;
    int i = int(all.size()) - 1;
    // The carry runs through fraction and integer together: 9.995 to two decimals turns "999" into
    // "000", a 1 goes in front, and the split gives 10.00.
    while (i >= 0 && all[size_t(i)] == '9')
        all[size_t(i--)] = '0';
    if (i >= 0)
        ++all[size_t(i)];
    else
        all.insert(all.begin(), '1');
    digits.integer = all.substr(0, all.size() - keep);
    digits.fraction = all.substr(all.size() - keep);
    return digits;
}

struct Token
{
    enum Kind { Literal, IntegerDigit, DecimalDigit, Point };
    Kind kind;
    QString text; // for Literal
};

// integerPlaceholders counts the 0 and # before the point. minIntegerDigits counts from the first
// 0 among them to the point, so "#,#00" forces two digits. minDecimals is the position of the last
// 0 after the point, so "0.#0" forces two decimals.
struct Section
{
    QList<Token> tokens;
    int integerPlaceholders = 0;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

QList<QStringView> splitSections(QStringView pattern)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(pattern.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(pattern.mid(start));
    return sections;
}

Section parseSection(QStringView text)
{
    Section section;
    bool afterPoint = false;
    int firstIntegerZero = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // An unclosed quote takes the rest of the section as one literal.
            const qsizetype end = text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            section.tokens.append(Token{Token::Literal, text.mid(i + 1, stop - i - 1).toString()});
            i = stop;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++section.maxDecimals;
                if (c == u'0')
                    section.minDecimals = section.maxDecimals;
                section.tokens.append(Token{Token::DecimalDigit, {}});
            } else {
                if (c == u'0' && firstIntegerZero < 0)
                    firstIntegerZero = section.integerPlaceholders;
                ++section.integerPlaceholders;
                section.tokens.append(Token{Token::IntegerDigit, {}});
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
            section.tokens.append(Token{Token::Point, {}});
        } else if (c == u',' && !afterPoint) {
            // A comma anywhere before the point only switches on grouping by threes; its position
            // does not matter. A second point, or a comma after the point, is kept as a literal.
            section.grouping = true;
        } else {
            section.tokens.append(Token{Token::Literal, QString(c)});
        }
    }
    if (firstIntegerZero >= 0)
        section.minIntegerDigits = section.integerPlaceholders - firstIntegerZero;
    return section;
}

QString render(const Section &section, const Digits &digits, bool minusSign)
{
    std::string integer = digits.integer;
    if (int(integer.size()) < section.minIntegerDigits)
        integer.insert(0, size_t(section.minIntegerDigits) - integer.size(), '0');
    std::string fraction = digits.fraction;
    // Trailing zeros are dropped only down to minDecimals, so "0.0#" prints 1.5 as "1.5" and 1 as
    // "1.0".
    while (int(fraction.size()) > section.minDecimals && fraction.back() == '0')
        fraction.pop_back();

    const int n = int(integer.size());
    QString out;
    // The minus goes before everything, literals included: "¥#,##0" prints -5 as "-¥5".
    if (minusSign)
        out += u'-';
    auto emitInteger = [&](int from, int to) {
        for (int k = std::max(from, 0); k < to; ++k) {
            out += QLatin1Char(integer[size_t(k)]);
            const int remaining = n - 1 - k;
            if (section.grouping && remaining > 0 && remaining % 3 == 0)
                out += u',';
        }
    };

    int integerIndex = 0;
    int decimalIndex = 0;
    for (const Token &token : section.tokens) {
        switch (token.kind) {
        case Token::Literal:
            out += token.text;
            break;
        case Token::IntegerDigit: {
            // The first placeholder takes every digit that has no placeholder of its own.
            const int digit = n - section.integerPlaceholders + integerIndex;
            // Traced with "#,##0" and 1234567: n is 7 with 4 placeholders, so the first
            // placeholder emits digits 0 to 3 as "1,234," and the others give 5, 6 and 7. With 5,
            // the first three indices are negative and print nothing.
            emitInteger(integerIndex == 0 ? 0 : digit, digit + 1);
            ++integerIndex;
            break;
        }
        case Token::Point:
            // A pattern with no integer placeholder, such as ".00", prints the integer digits at
            // the point.
            if (section.integerPlaceholders == 0)
                emitInteger(0, n);
            // The point is left out when no decimals remain, so "0.##" prints 3 as "3".
            if (!fraction.empty())
                out += u'.';
            break;
        case Token::DecimalDigit:
            if (decimalIndex < int(fraction.size()))
                out += QLatin1Char(fraction[size_t(decimalIndex)]);
            ++decimalIndex;
            break;
        }
    }
    return out;
}

} // namespace

QString formatNumber(double value, QStringView pattern)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

    const QList<QStringView> sections = splitSections(pattern);
    const bool negative = value < 0;
    // An empty second section, as in "0;", counts as absent, so the first section is used with a
    // minus sign. A negative section of its own supplies its own marks, so no minus is added.
    const bool ownNegativeSection = negative && sections.size() >= 2 && !sections[1].isEmpty();
    const Section chosen = parseSection(ownNegativeSection ? sections[1] : sections[0]);
    const Digits digits = roundedTo(decimalDigits(std::fabs(value)), chosen.maxDecimals);

    // The zero test comes after rounding, so -0.004 with "0.00" prints "0.00", without a minus.
    if (digits.isZero()) {
        const bool ownZeroSection = sections.size() >= 3 && !sections[2].isEmpty();
        const Section zero = ownZeroSection ? parseSection(sections[2]) : parseSection(sections[0]);
        return render(zero, roundedTo(Digits{}, zero.maxDecimals), false);
    }
    return render(chosen, digits, negative && !ownNegativeSection);
}

QString decimalText(double value)
{
    if (!std::isfinite(value))
        return formatNumber(value, u"0");
    Digits digits = decimalDigits(std::fabs(value));
    // All 15 significant digits are kept except trailing zeros: 0.1 prints "0.1", and 1e20 prints
    // all 21 digits with no exponent.
    while (!digits.fraction.empty() && digits.fraction.back() == '0')
        digits.fraction.pop_back();
    if (digits.isZero())
        return QStringLiteral("0");
    QString text;
    if (value < 0)
        text += u'-';
    text += digits.integer.empty() ? QStringLiteral("0") : QString::fromLatin1(digits.integer);
    if (!digits.fraction.empty())
        text += u'.' + QString::fromLatin1(digits.fraction);
    return text;
}

QString yenText(const std::optional<qint64> &value)
{
    // "#,###" has no 0 placeholder, so an amount of 0 gives the empty text, the same as no value.
    return value ? formatNumber(double(*value), u"#,###") : QString();
}

// Returns the amount times 10^decimals: "1,234.567" with decimals 2 gives 123456. Digits beyond
// decimals are checked but cut, not rounded, and missing ones count as zeros, so "3" gives 300.
std::optional<qint64> parseDecimal(const QString &typed, int decimals)
{
    QString text = tools::toHalfWidth(typed).trimmed();
    text.remove(u',');
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    // A bare point gives nullopt, while "-.5" with one decimal gives -5. At most 14 integer digits
    // are accepted.
    if ((whole.isEmpty() && fraction.isEmpty()) || whole.size() > 14)
        return std::nullopt;
    qint64 units = 0;
    for (const QChar c : whole) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        units = units * 10 + (c.unicode() - u'0');
    }
    for (int i = 0; i < decimals; ++i) {
        const QChar c = i < fraction.size() ? fraction.at(i) : QChar(u'0');
        if (c < u'0' || c > u'9')
            return std::nullopt;
        units = units * 10 + (c.unicode() - u'0');
    }
    for (qsizetype i = decimals; i < fraction.size(); ++i) {
        if (fraction.at(i) < u'0' || fraction.at(i) > u'9')
            return std::nullopt;
    }
    return negative ? -units : units;
}
std::optional<qint64> parseWholeNumber(const QString &typed)
{
    // Unlike parseDecimal, this does not narrow full-width digits. A fraction, or a number beyond
    // qint64, makes toLongLong fail and gives nullopt.
    QString t = typed.trimmed();
    t.remove(u',');
    bool ok = false;
    const qint64 value = t.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace vela::tools
