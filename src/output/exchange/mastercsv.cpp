#include "mastercsv.h"

#include "tools/shiftjis.h"

#include <QFile>
#include <QStringDecoder>

namespace vela::output {

using masters::MasterField;
using masters::MasterRecord;
using masters::MasterTable;

GridTable masterGrid(const MasterTable &table, const std::vector<MasterRecord> &records)
{
    GridTable grid;
    for (const MasterField &f : table.fields)
        grid.titles.append(f.caption);
    grid.rows.reserve(records.size());
    for (const MasterRecord &r : records) {
        QStringList row;
        for (size_t i = 0; i < table.fields.size(); ++i)
            row.append(masters::fieldText(table.fields[i], r.values[i]));
        grid.rows.push_back(row);
    }
    return grid;
}

WriteOutcome writeMasterCsv(const QString &path,
                            const MasterTable &table,
                            const std::vector<MasterRecord> &records,
                            TextEncoding encoding,
                            base::Messages &messages)
{
    const QStringList lines = gridTextLines(masterGrid(table, records), GridTextFormat::csv());
    if (encoding == TextEncoding::ShiftJis)
        return writeExchangeFile(path, lines, messages);
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    for (const QString &line : lines)
        bytes += line.toUtf8() + QByteArrayLiteral("\r\n");
    if (const auto failure = replaceFile(path, bytes)) {
        messages.notice(*failure);
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

namespace {

ExchangeRead readUtf8File(const QString &path)
{
    ExchangeRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = FileError{0, {}, file.errorString()};
        return read;
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        read.error = FileError{0, {}, QStringLiteral("UTF-8 のファイルではありません。")};
        return read;
    }
    read.lines = tools::splitLines(text);
    return read;
}

} // namespace

MasterFile readMasterCsv(const QString &path,
                         const MasterTable &table,
                         TextEncoding encoding,
                         const std::vector<db::Value> &parent)
{
    const ExchangeRead read
            = encoding == TextEncoding::ShiftJis ? readExchangeFile(path) : readUtf8File(path);
    if (read.error) {
        MasterFile file;
        file.error = read.error;
        return file;
    }
    return readMasterLines(read.lines, table, parent);
}

MasterFile readMasterLines(const QStringList &lines,
                           const MasterTable &table,
                           const std::vector<db::Value> &parent)
{
    MasterFile file;
    if (lines.isEmpty()) {
        file.error = FileError{0, {}, QStringLiteral("ファイルが空です。")};
        return file;
    }
    const auto titles = splitDelimitedLine(lines.front(), u',');
    if (!titles) {
        file.error = FileError{1, {}, QStringLiteral("引用符が閉じていません。")};
        return file;
    }
    for (const QString &title : *titles) {
        const QString t = title.trimmed();
        int found = table.fieldIndex(t.toUpper());
        for (int i = 0; found < 0 && i < int(table.fields.size()); ++i)
            if (table.fields[size_t(i)].caption == t)
                found = i;
        if (found < 0) {
            file.error
                    = FileError{1,
                                QStringLiteral("「%1」").arg(t),
                                QStringLiteral("%1マスターの列ではありません。").arg(table.title)};
            return file;
        }
        file.columns.push_back(found);
    }
    const int width = int(file.columns.size());
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const qsizetype line = n + 1;
        if (lines[n].trimmed().isEmpty())
            continue;
        const auto fields = splitDelimitedLine(lines[n], u',');
        if (!fields) {
            file.faults.append(QStringLiteral("%1 行目: 引用符が閉じていません。").arg(line));
            continue;
        }
        if (fields->size() != width) {
            file.faults.append(QStringLiteral("%1 行目: 列が %2 個あります（見出しは %3 個）。")
                                       .arg(line)
                                       .arg(fields->size())
                                       .arg(width));
            continue;
        }
        masters::MasterFilter filter;
        filter.parent = parent;
        MasterRecord record = masters::newRecord(table, filter);
        QString problem;
        for (int c = 0; c < width && problem.isEmpty(); ++c) {
            const int at = file.columns[size_t(c)];
            MasterField field = table.fields[size_t(at)];
            // required fields and codes are checked with the row as it will be stored
            field.required = false;
            const masters::ParsedValue parsed = masters::parseField(field, fields->at(c));
            problem = parsed.error;
            // an empty work type of a material is the one the page shows
            bool parentKey = false;
            for (int k = 0; k < table.parentColumns; ++k)
                parentKey = parentKey || table.keys[k] == field.column;
            if (!parsed.value.isNull() || !parentKey)
                record.values[size_t(at)] = parsed.value;
        }
        if (!problem.isEmpty())
            file.faults.append(QStringLiteral("%1 行目: %2").arg(line).arg(problem));
        else
            file.rows.push_back({line, record});
    }
    return file;
}

} // namespace vela::output
