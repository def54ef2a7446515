#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vela::tools {

// Formats a number with a display pattern such as "#,###;▲#,###" or "#,##0.00;-#,##0.00;#":
// - up to three sections, positive;negative;zero. A negative value with its own section is
//   shown without a sign (the section carries its ▲ or -); without one it gets a leading "-".
//   A value that rounds to zero at the section's decimals uses the zero section; an empty
//   negative or zero section falls back to the first one.
// - "0" is a digit always shown, "#" a digit shown when significant, "." the decimal point
//   (left out when no decimal digit follows), "," anywhere among the integer digits turns on
//   thousands grouping; text in '…' or "…" and every other character is copied as it stands,
//   so "%" is plain text and the caller passes percent values.
// Digits come from the value's 15-digit decimal text, rounded half away from zero.
QString formatNumber(double value, QStringView pattern);

// The value in plain decimal notation with at most 15 significant digits and no exponent
// ("12.5", "0.3" for 0.1 + 0.2, "-1498"), as shown and re-read by the calculator.
QString decimalText(double value);

// Whole yen as the money fields of the dialogs show them ("#,###"); empty for none.
QString yenText(const std::optional<qint64> &value);
// A whole number as typed into such a field, thousands separators allowed; none when the text
// is no number.
std::optional<qint64> parseWholeNumber(const QString &typed);
// A number as typed (full-width digits, thousands separators and a sign allowed) in units of
// 10^-decimals, exactly as written with further decimals cut; none when the text is no number.
std::optional<qint64> parseDecimal(const QString &typed, int decimals);

} // namespace vela::tools
