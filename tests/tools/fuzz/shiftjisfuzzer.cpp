// Reads arbitrary bytes as a Shift-JIS (CP932) text file. Besides not crashing, every damaged
// byte must be reported where the text shows it, and text that was read cleanly must be
// written back without loss.
#include "tools/shiftjis.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace vela::tools;

namespace {

const QString &inputPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("input.csv"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QFile file(inputPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
    file.close();

    const Cp932ReadResult read = readCp932Lines(inputPath());
    if (!read.ok())
        __builtin_trap();
    qsizetype replacements = 0;
    for (const QString &line : read.lines)
        replacements += line.count(QChar::ReplacementCharacter);
    if (replacements != read.invalid.size())
        __builtin_trap();
    for (const TextPosition &position : read.invalid) {
        const QString line = read.lines.value(position.line);
        if (position.column >= line.size() || line[position.column] != QChar::ReplacementCharacter)
            __builtin_trap();
    }

    const Cp932Decoded decoded = decodeCp932(bytes);
    if (decoded.invalidPositions.isEmpty()) {
        const Cp932Encoded encoded = encodeCp932(decoded.text);
        if (!encoded.unencodablePositions.isEmpty()
            || decodeCp932(encoded.bytes).text != decoded.text)
            __builtin_trap();
    }
    return 0;
}
