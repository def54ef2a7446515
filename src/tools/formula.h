#pragma once

#include <QStringView>

namespace vela::tools {

enum class FormulaError {
    None,
    Empty,     // nothing but blanks and "="
    Malformed, // a character or a construction that is not arithmetic
    NotFinite, // division by zero or a result too large for a double
};

struct FormulaResult
{
    double value = 0; // 0 whenever error is set
    FormulaError error = FormulaError::None;

    bool ok() const { return error == FormulaError::None; }
};

// Evaluates a quantity or price formula as typed into the calculator or stored with a line:
// numbers with an optional decimal point, + - * / ^ and parentheses with the usual
// precedence (^ before * / before + -, ^ from the right), unary minus and plus. Trailing "="
// signs are ignored. "%" stands for "*100" where it is written, as the calculator's ％ key
// appends it, so "1/8%" is 12.5. Anything else (letters, commas, "=" inside the text) is
// Malformed. Never throws. The parser works on explicit stacks, so neither length nor nesting
// can exhaust the call stack; texts beyond 20,000 characters are Malformed.
FormulaResult evaluateFormula(QStringView text);

} // namespace vela::tools
