/*
 * Writes master records as CSV and reads them back. masterGrid turns each record into the
 * displayed text of every field, and gridTextLines writes that as quoted CSV with a title line.
 * readMaster maps each title of a file to a field, then builds one record per line on top of a new
 * record for the page's parent. It collects the faults of each line and keeps the rows that parse.
 */
#include "mastercsv.h"

#include "tools/columntext.h"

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
        // Each record must carry a value for every field of the table, in field order.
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
    // ShiftJis is written as code page 932, any other encoding as UTF-8.
    return writeExchangeFile(path,
                             gridTextLines(masterGrid(table, records), GridTextFormat::csv()),
                             messages,
                             encoding == TextEncoding::ShiftJis ? tools::Encoding::Cp932
                                                                : tools::Encoding::Utf8);
}

namespace {

MasterFile
readMaster(tools::CsvReader &reader, const MasterTable &table, const std::vector<db::Value> &parent)
{
    MasterFile file;
    // Without a first record the file is refused, with the read fault when there is one, else as
    // empty.
    if (!reader.next()) {
        file.error = reader.fault() ? fileError(*reader.fault())
                                    : FileError{0, {}, QStringLiteral("ファイルが空です。")};
        return file;
    }
    for (const QString &title : reader.fields()) {
        const QString t = title.trimmed();
        int found = table.fieldIndex(t.toUpper());
        for (int i = 0; found < 0 && i < int(table.fields.size()); ++i)
            if (table.fields[size_t(i)].caption == t)
                found = i;
        if (found < 0) {
            file.error
                    = FileError{1,
                                QStringLiteral("「%1」").arg(tools::excerpt(t)),
                                QStringLiteral("%1マスターの列ではありません。").arg(table.title)};
            return file;
        }
        // columns[c] is the field index of file column c. A title given twice maps both columns to
        // one field, and the later column's value wins.
        file.columns.push_back(found);
    }
    const int width = int(file.columns.size());
    while (reader.next()) {
        const qsizetype line = qsizetype(reader.line());
        const QStringList &fields = reader.fields();
        if (fields.size() == 1 && fields.front().trimmed().isEmpty())
            continue;
        // A line of the wrong width is noted as a fault with its line number and passed over; the
        // other lines are still read.
        if (fields.size() != width) {
            file.faults.append(QStringLiteral("%1 行目: 列が %2 個あります（見出しは %3 個）。")
                                       .arg(line)
                                       .arg(fields.size())
                                       .arg(width));
            continue;
        }
        masters::MasterFilter filter;
        filter.parent = parent;
        // The record starts from masters::newRecord with the page's parent keys, so fields the
        // file lacks keep those values.
        MasterRecord record = masters::newRecord(table, filter);
        QString problem;
        // Parsing stops at the first field that fails, and the whole line goes to faults.
        for (int c = 0; c < width && problem.isEmpty(); ++c) {
            const int at = file.columns[size_t(c)];
            MasterField field = table.fields[size_t(at)];
            // required fields and codes are checked with the row as it will be stored
            field.required = false;
            const masters::ParsedValue parsed = masters::parseField(field, fields.at(c));
            problem = parsed.error;
            // an empty work type of a material is the one the page shows
            bool parentKey = false;
            for (int k = 0; k < table.parentColumns; ++k)
                parentKey = parentKey || table.keys[k] == field.column;
            // An empty parent key keeps the parent value from newRecord. Any other column takes
            // the parsed value, null included.
            if (!parsed.value.isNull() || !parentKey)
                record.values[size_t(at)] = parsed.value;
        }
        if (!problem.isEmpty())
            file.faults.append(QStringLiteral("%1 行目: %2").arg(line).arg(problem));
        else
            file.rows.push_back({line, record});
    }
    // A read fault discards every row read so far but keeps the faults. Only when there are
    // neither rows nor faults is the file refused as having nothing to import. With faults but no
    // rows, error stays unset and the faults carry the outcome.
    if (reader.fault()) {
        file.error = fileError(*reader.fault());
        file.rows.clear();
    } else if (file.rows.empty() && file.faults.isEmpty()) {
        file.error = FileError{0, {}, QStringLiteral("取り込む行がありません。")};
    }
    return file;
}

} // namespace

MasterFile
readMasterCsv(const QString &path, const MasterTable &table, const std::vector<db::Value> &parent)
{
    // Both overloads share readMaster; they differ only in where the reader reads from.
    tools::CsvReader reader(path);
    return readMaster(reader, table, parent);
}

MasterFile
readMasterCsv(QIODevice &device, const MasterTable &table, const std::vector<db::Value> &parent)
{
    tools::CsvReader reader(device);
    return readMaster(reader, table, parent);
}

} // namespace vela::output
