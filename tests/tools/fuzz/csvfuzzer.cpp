// Reads arbitrary bytes as a text file through the one reader. Besides not crashing, a fault must
// name a place of the text, text read from code page 932 must have a code page 932 form, and the
// records read must come back the same when they are written again (every field quoted) and
// read once more.
#include "tools/csvreader.h"
#include "tools/shiftjis.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace vela::tools;

namespace {

QString quoted(const QString &field)
{
    return u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

std::vector<QStringList>
records(QByteArray bytes, CsvFormat format, std::optional<CsvFault> &fault, Encoding &encoding)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer, format);
    std::vector<QStringList> all;
    while (reader.next())
        all.push_back(reader.fields());
    fault = reader.fault();
    encoding = reader.encoding();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    CsvFormat format;
    format.separator = data[0] & 1 ? u'\t' : u',';
    format.quoted = !(data[0] & 2);
    format.detectTabs = data[0] & 4;
    if (data[0] & 8)
        format.comment = u'#';
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    std::optional<CsvFault> fault;
    Encoding encoding = Encoding::Cp932;
    const std::vector<QStringList> read = records(bytes, format, fault, encoding);
    const qint64 lineEnds = bytes.count('\n') + bytes.count('\r');
    if (fault) {
        if (fault->line < 1 || fault->line > lineEnds + 1 || fault->column < 1
            || fault->reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    if (!format.quoted || !format.comment.isNull() || format.detectTabs)
        return 0;
    QByteArray again("\xEF\xBB\xBF");
    for (const QStringList &record : read) {
        QStringList fields;
        for (const QString &field : record) {
            if (encoding == Encoding::Cp932 && !encodeCp932(field).unencodablePositions.isEmpty())
                __builtin_trap();
            fields.append(quoted(field));
        }
        again += fields.join(format.separator).toUtf8() + "\r\n";
    }
    std::optional<CsvFault> fault2;
    Encoding encoding2 = Encoding::Cp932;
    if (records(again, format, fault2, encoding2) != read || fault2)
        __builtin_trap();
    return 0;
}
