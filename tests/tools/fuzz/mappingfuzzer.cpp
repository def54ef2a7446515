// Reads arbitrary bytes as a material list (ファイル読込): no crash, a refusal names a line of
// the file, and a list that was read has records of one width on increasing lines.
#include "output/exchange/exchangefile.h"
#include "output/exchange/mappingfile.h"

#include <cstddef>
#include <cstdint>

using namespace vela::output;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ExchangeRead read = decodeExchangeFile(bytes);
    if (read.error)
        return 0;
    const MappingParse parse = parseMappingFile(read.lines);
    if (parse.error) {
        if (parse.error->line < 0 || parse.error->line > read.lines.size())
            __builtin_trap();
        return 0;
    }
    const MappingFile &file = parse.file;
    if (file.records.empty() || file.records.size() != file.lineNumbers.size())
        __builtin_trap();
    for (size_t i = 0; i < file.records.size(); ++i) {
        if (file.records[i].size() != file.records.front().size()
            || (i > 0 && file.lineNumbers[i] <= file.lineNumbers[i - 1]))
            __builtin_trap();
        for (const QString &field : file.records[i])
            targetOfHeader(field);
    }
    return 0;
}
