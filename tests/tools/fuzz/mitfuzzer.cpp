// Reads arbitrary bytes as an MIT line file (MIT 取込): no crash, a refusal names a place of the
// file, and every line read carries each column it feeds once.
#include "output/exchange/mitfile.h"

#include <QBuffer>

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
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    MitReader reader(buffer);
    const qint64 lineEnds = bytes.count('\n') + bytes.count('\r');
    while (reader.next())
        if (reader.row().size() != 21 || reader.line() < 2)
            __builtin_trap();
    if (reader.error()
        && (reader.error()->line < 1 || reader.error()->line > lineEnds + 1
            || reader.error()->reason.isEmpty() || !reader.row().empty()))
        __builtin_trap();
    return 0;
}
