#include "formula.h"

#include <muParser.h>

#include <cmath>
#include <string>

namespace vela::tools {

namespace {

bool isAllowed(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'^'
           || c == u'(' || c == u')' || c == u'.' || c == u'%' || c == u' ';
}

// The text as the parser reads it, or an empty string when a character has no place in a
// formula. The parser would take a comma as a separator of several expressions and letters as
// its own functions and constants, so only the calculator's characters get through.
std::string toParserText(QStringView text, FormulaError &error)
{
    std::string out;
    out.reserve(size_t(text.size()) + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isAllowed(c)) {
            error = FormulaError::Malformed;
            return {};
        }
        if (c != u'%') {
            out += char(c.unicode());
            continue;
        }
        // "5%3" must not silently become 5*1003.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if ((next >= u'0' && next <= u'9') || next == u'.') {
            error = FormulaError::Malformed;
            return {};
        }
        out += "*100";
    }
    return out;
}

mu::Parser &parser()
{
    thread_local mu::Parser instance;
    return instance;
}

} // namespace

FormulaResult evaluateFormula(QStringView text)
{
    QStringView body = text.trimmed();
    while (body.endsWith(u'='))
        body = body.chopped(1).trimmed();
    if (body.isEmpty())
        return {0, FormulaError::Empty};

    FormulaError error = FormulaError::None;
    const std::string expression = toParserText(body, error);
    if (error != FormulaError::None)
        return {0, error};

    double value = 0;
    try {
        mu::Parser &p = parser();
        p.SetExpr(expression);
        value = p.Eval();
    } catch (...) {
        // The parser reports every syntax error as an exception; none may reach a window.
        return {0, FormulaError::Malformed};
    }
    if (!std::isfinite(value))
        return {0, FormulaError::NotFinite};
    return {value == 0 ? 0.0 : value, FormulaError::None};
}

} // namespace vela::tools
