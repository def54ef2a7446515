// Reads arbitrary bytes as an MIT line file (MIT 取込): no crash, a refusal names a line of the
// file and keeps no lines, and every line read carries each column it feeds once.
#include "output/exchange/exchangefile.h"
#include "output/exchange/mitfile.h"

#include <cstddef>
#include <cstdint>

using namespace vela::output;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Most inputs should be lines, not the title line that is skipped.
    if (data[0] & 1)
        bytes.prepend("M_NO,L_KUBUN\r\n");
    const ExchangeRead read = decodeExchangeFile(bytes);
    if (read.error)
        return 0;
    const MitParse parse = parseMitFile(read.lines);
    if (parse.error) {
        if (parse.error->line < 2 || parse.error->line > read.lines.size() || !parse.lines.empty())
            __builtin_trap();
        return 0;
    }
    for (const auto &line : parse.lines)
        if (line.size() != 21)
            __builtin_trap();
    return 0;
}
