#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vela::tools {

// The check digit of a corporate number (法人番号): the first of its 13 digits, worked out
// from the 12 after it. Counting those from the last as 1, each odd-placed digit weighs 1 and
// each even-placed digit 2; the check digit is 9 less the weighted sum's remainder by 9. None
// unless `base` is 12 ASCII digits.
std::optional<int> corporateCheckDigit(QStringView base);

// 13 ASCII digits whose first is the check digit of the others.
bool isCorporateNumber(QStringView digits);

// A qualified invoice issuer's registration number (登録番号) of a company: "T" and its
// corporate number.
bool isRegistrationNumber(QStringView text);

} // namespace vela::tools
