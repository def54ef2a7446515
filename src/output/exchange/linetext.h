#pragma once

#include "db/statement.h"
#include "db/value.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace vela::output {

// A column of the working lines as exchange files carry it: its name and what its text may hold.
struct LineColumn
{
    enum class Kind { Integer, Quantity, Text, Date };
    QString name; // upper case
    Kind kind = Kind::Text;
    qint64 minimum = 0; // Integer
    qint64 maximum = 0;
    int length = 0; // Text: the characters the working table holds
};

// The column of M_2W of that upper-case name; nullptr for a name it does not have.
const LineColumn *lineColumn(QStringView name);

// A value as exchange files write it: integers and amounts as plain digits, quantities with
// their decimals but no trailing zeros, dates as yyyy/MM/dd, texts as they are, null as the
// empty text.
QString lineValueText(const db::Value &value);

// A field's text as a value of its column; the empty text is null. error says what is wrong
// with any other text that is no value of the column.
struct LineValue
{
    db::Value value;
    QString error;
};
LineValue lineValue(const LineColumn &column, QStringView text);

// What is wrong with the keys of one line: the column and why.
struct KeyFault
{
    QString column;
    QString reason;
};

// One line's own keys, among its values named after their columns: L_KUBUN, M_KUBUN, S_KUBUN
// and CNT all given, L_KUBUN above 0, M_KUBUN and S_KUBUN not below 0, and a detail line
// (S_KUBUN > 0) on a breakdown line (M_KUBUN > 0).
std::optional<KeyFault> keyFault(const db::Params &row);

// The integer value of a column among a line's values; none when it is null or not there.
std::optional<qint64> integerOf(const db::Params &row, QLatin1StringView column);

// A decimal number written with an optional sign, thousands separators and at most `decimals`
// decimals, as an integer at that scale; nullopt for anything else or beyond 18 digits.
std::optional<qint64> parseDecimal(QStringView text, int decimals);

} // namespace vela::output
