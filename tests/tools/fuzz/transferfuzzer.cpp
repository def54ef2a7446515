// Reads arbitrary bytes as a transfer file (見積取込). Besides not crashing, a refusal must name
// a place of the file, and a file that was read must come back the same when it is written again
// and read once more: the cover fields and every value of the line table.
#include "output/exchange/gridtext.h"
#include "output/exchange/linetext.h"
#include "output/exchange/transferfile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

using namespace vela;
using namespace vela::output;

namespace {

// A file's cover lines and the title line, for inputs that only make up the line table.
QByteArray coverAndTitle(TransferKind kind)
{
    QStringList lines(lineTableStart(kind));
    lines[2] = QStringLiteral("2024");
    lines[3] = QStringLiteral("5");
    lines[4] = QStringLiteral("1");
    lines.append(transferTableColumns().join(u'\t'));
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

struct Read
{
    TransferCover cover;
    std::vector<db::Params> lines;
    std::optional<FileError> error;
};

Read read(QByteArray bytes, TransferKind kind)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TransferReader reader(buffer, kind);
    Read r;
    if (reader.open())
        while (reader.next())
            r.lines.push_back(reader.row());
    r.cover = reader.cover();
    r.error = reader.error();
    return r;
}

QByteArray written(const Read &content, TransferKind kind)
{
    sheet::CoverHeader header;
    applyTransferCover(content.cover, header);
    QStringList lines = transferCoverLines(header,
                                           content.cover.viewCaption,
                                           kind == TransferKind::Full ? kind : TransferKind::Short);
    lines.append(transferTitleLine(header));
    for (const db::Params &line : content.lines) {
        QStringList fields;
        for (const auto &field : line)
            fields.append(lineValueText(field.second));
        lines.append(gridTextLine(fields, GridTextFormat::transferTable()));
    }
    return ("\xEF\xBB\xBF" + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto kind = TransferKind(data[0] % 3);
    QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    // Most inputs should reach the line table: the cover put in front of them, and their lines
    // made up to the table's number of fields.
    if (data[1] & 1) {
        if (data[1] & 2) {
            QList<QByteArray> lines = bytes.split('\n');
            for (QByteArray &line : lines)
                while (line.count('\t') < transferTableColumns().size() - 1)
                    line += '\t';
            bytes = lines.join('\n');
        }
        bytes.prepend(coverAndTitle(kind));
    }
    const Read first = read(bytes, kind);
    if (first.error) {
        // A file that ends early is told at the line where the missing one was expected, one
        // past its last line.
        const qint64 lineEnds = bytes.count('\n') + bytes.count('\r');
        if (first.error->line < 0 || first.error->line > lineEnds + 2
            || first.error->reason.isEmpty())
            __builtin_trap();
        return 0;
    }
    const QByteArray again = written(first, kind);
    const Read reread = read(again, kind);
    if (reread.error || reread.lines != first.lines || written(reread, kind) != again)
        __builtin_trap();
    return 0;
}
