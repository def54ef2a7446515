// Feeds arbitrary text to the formula evaluator: it must neither crash nor hand back a value
// together with an error, nor a non-finite value as a success.
#include "tools/formula.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QString text;
    if (data[0] & 1) {
        // Most inputs should reach the parser: spell them with the calculator's characters.
        static const char alphabet[] = "0123456789+-*/.()^%= ";
        for (size_t i = 1; i < size; ++i)
            text += QLatin1Char(alphabet[data[i] % (sizeof alphabet - 1)]);
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    }
    const vela::tools::FormulaResult result = vela::tools::evaluateFormula(text);
    if (result.ok() ? !std::isfinite(result.value) : result.value != 0)
        __builtin_trap();
    return 0;
}
