// Reads arbitrary bytes as a transfer file (見積取込). Besides not crashing, a refusal must name
// a line of the file, and a file that was read must come back the same when it is written again
// and read once more: the cover fields and every value of the line table.
#include "output/exchange/exchangefile.h"
#include "output/exchange/gridtext.h"
#include "output/exchange/linetext.h"
#include "output/exchange/transferfile.h"

#include <cstddef>
#include <cstdint>

using namespace vela;
using namespace vela::output;

namespace {

// A file's cover lines and the title line, for inputs that only make up the line table.
QStringList coverAndTitle(TransferKind kind)
{
    QStringList lines(lineTableStart(kind));
    lines[2] = QStringLiteral("2024");
    lines[3] = QStringLiteral("5");
    lines[4] = QStringLiteral("1");
    lines.append(transferTableColumns().join(u'\t'));
    return lines;
}

QStringList written(const TransferContent &content, TransferKind kind)
{
    sheet::CoverHeader header;
    applyTransferCover(content.cover, header);
    QStringList lines = transferCoverLines(header,
                                           content.cover.viewCaption,
                                           kind == TransferKind::Full ? kind : TransferKind::Short);
    GridTable table{transferTableColumns(), {}};
    for (const db::Params &line : content.lines) {
        QStringList fields;
        for (const auto &field : line)
            fields.append(lineValueText(field.second));
        table.rows.push_back(fields);
    }
    return lines + gridTextLines(table, GridTextFormat::transferTable());
}

void checkRefusal(const std::optional<FileError> &error, const QStringList &lines)
{
    if (error->line < 0 || error->line > lines.size() + 1 || error->reason.isEmpty())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto kind = TransferKind(data[0] % 3);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    ExchangeRead read = decodeExchangeFile(bytes);
    if (read.error) {
        checkRefusal(read.error, read.lines);
        return 0;
    }
    // Most inputs should reach the line table: the cover put in front of them, and their lines
    // made up to the table's number of fields.
    if (data[1] & 1) {
        if (data[1] & 2)
            for (QString &line : read.lines)
                while (line.count(u'\t') < transferTableColumns().size() - 1)
                    line += u'\t';
        read.lines = coverAndTitle(kind) + read.lines;
    }
    const TransferParse parse = parseTransferFile(read.lines, kind);
    if (parse.error) {
        checkRefusal(parse.error, read.lines);
        if (!parse.content.lines.empty())
            __builtin_trap();
        return 0;
    }
    const QStringList again = written(parse.content, kind);
    const TransferParse reread = parseTransferFile(again, kind);
    if (reread.error || reread.content.lines != parse.content.lines
        || written(reread.content, kind) != again)
        __builtin_trap();
    return 0;
}
