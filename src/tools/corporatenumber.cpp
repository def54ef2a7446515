/*
 * Checks Japanese corporate numbers and invoice registration numbers by their check digit.
 * isRegistrationNumber strips the leading T for isCorporateNumber, which compares the first of 13
 * ASCII digits with corporateCheckDigit of the other 12.
 */
#include "corporatenumber.h"

#include <algorithm>

namespace vela::tools {

namespace {

bool asciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<int> corporateCheckDigit(QStringView base)
{
    if (base.size() != 12 || !asciiDigits(base))
        return std::nullopt;
    int sum = 0;
    for (int place = 1; place <= 12; ++place) {
        const int digit = base.at(12 - place).unicode() - u'0';
        sum += digit * (place % 2 == 1 ? 1 : 2);
    }
    // sum % 9 is 0 to 8, so the digit is 1 to 9 and a number starting with 0 never passes.
    return 9 - sum % 9;
}

bool isCorporateNumber(QStringView digits)
{
    if (digits.size() != 13 || !asciiDigits(digits))
        return false;
    return corporateCheckDigit(digits.mid(1)) == digits.at(0).unicode() - u'0';
}

bool isRegistrationNumber(QStringView text)
{
    return text.size() == 14 && text.at(0) == u'T' && isCorporateNumber(text.mid(1));
}

} // namespace vela::tools
