// Reads arbitrary bytes as a material list (ファイル読込): no crash, a refusal names a line of
// the file, and a list that was read has records of one width on increasing lines.
#include "output/exchange/mappingfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace vela::output;

namespace {

const QString &inputPath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("list.csv"));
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
    const qint64 lineEnds = bytes.count('\n') + bytes.count('\r');
    const MappingParse parse = readMappingFile(inputPath());
    if (parse.error) {
        if (parse.error->line < 0 || parse.error->line > lineEnds + 1)
            __builtin_trap();
        return 0;
    }
    const MappingFile &list = parse.file;
    MappingRecords records(list);
    qsizetype count = 0;
    qsizetype previous = 0;
    while (records.next()) {
        if (records.fields().size() != list.header.size() || records.line() <= previous)
            __builtin_trap();
        previous = records.line();
        for (const QString &field : records.fields())
            targetOfHeader(field);
        ++count;
    }
    if (records.error() || count != list.recordCount)
        __builtin_trap();
    return 0;
}
