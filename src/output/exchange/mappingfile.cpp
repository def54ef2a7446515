/*
 * Reads a material list whose columns the user maps to line fields. readMappingFile scans the
 * whole file once to fix its header, separator and record count, and checks that the records are
 * even. MappingRecords reads the same file again from the start with that separator, repeating the
 * check record by record. targetOfHeader proposes a line field for a header cell by comparing
 * normalised texts with the names of mappingTargets.
 */
#include "mappingfile.h"

#include "tools/japanesetext.h"

namespace vela::output {

namespace {
QString headerKey(const QString &text)
{
    // Width is converted before spaces are removed, so differently written forms of one name give
    // one key.
    QString key = tools::toHalfWidth(text);
    key.remove(u' ');
    return key;
}

} // namespace

const std::vector<MappingTarget> &mappingTargets()
{
    static const std::vector<MappingTarget> targets = {
            {1, QStringLiteral("№"), QString(), QStringLiteral("文字列半角10")},
            {2, QStringLiteral("名称"), QStringLiteral("NAME01"), QStringLiteral("文字列半角40")},
            {3, QStringLiteral("摘要"), QStringLiteral("NAME02"), QStringLiteral("文字列半角40")},
            {4, QStringLiteral("単位"), QStringLiteral("TAN"), QStringLiteral("文字列半角12")},
            {5, QStringLiteral("見積数量"), QStringLiteral("M_KAZU"), QStringLiteral("金額型")},
            {6, QStringLiteral("実行数量"), QStringLiteral("J_KAZU"), QStringLiteral("金額型")},
            {7, QStringLiteral("単価"), QStringLiteral("KIN_02"), QStringLiteral("金額型")},
            {8, QStringLiteral("原価"), QStringLiteral("KIN_01"), QStringLiteral("金額型")},
            {9, QStringLiteral("備考"), QStringLiteral("NAME03"), QStringLiteral("文字列半角20")},
            {10, QStringLiteral("科目"), QStringLiteral("KAMOKU"), QStringLiteral("数値型")},
            {11, QStringLiteral("発注先ＣＤ"), QStringLiteral("S_CD"), QStringLiteral("数値型")},
            {12, QStringLiteral("発注先名"), QStringLiteral("S_NAME"), QStringLiteral("文字列20")},
            {13, QStringLiteral("部材CD"), QStringLiteral("B_CD"), QStringLiteral("文字列20")},
    };
    return targets;
}

int targetOfHeader(const QString &header)
{
    const QString key = headerKey(header.trimmed());
    if (key.isEmpty())
        return 0;
    // These aliases are tried before the target names.
    if (key == u"数量")
        return 5;
    if (key == u"発注先")
        return 12;
    if (key == QLatin1String("CD"))
        return 11;
    for (const MappingTarget &t : mappingTargets())
        if (t.code > 1 && headerKey(t.name) == key)
            return t.code;
    return 0;
}

namespace {

// Every record must have as many fields as the first.
std::optional<FileError> unevenRecord(const tools::CsvReader &reader, qsizetype fieldCount)
{
    if (reader.fields().size() == fieldCount)
        return std::nullopt;
    return FileError{qsizetype(reader.line()),
                     {},
                     QStringLiteral("項目が %1 個あります（1 行目は %2 個です）。")
                             .arg(reader.fields().size())
                             .arg(fieldCount)};
}

// A line with nothing on it reads as one empty field.
bool isEmptyLine(const QStringList &fields)
{
    return fields.size() == 1 && fields.front().isEmpty();
}

} // namespace

MappingParse readMappingFile(const QString &path)
{
    MappingParse parse;
    parse.file.path = path;
    tools::CsvReader reader(path, {u',', true, true, {}});
    while (reader.next()) {
        if (isEmptyLine(reader.fields()))
            continue;
        // The first record that is not empty is the header. It fixes the separator that
        // MappingRecords later reads with.
        if (parse.file.recordCount == 0) {
            parse.file.header = reader.fields();
            parse.file.separator = reader.separator();
        } else if (const auto uneven = unevenRecord(reader, parse.file.header.size())) {
            parse.error = uneven;
            return parse;
        }
        ++parse.file.recordCount;
    }
    if (reader.fault())
        parse.error = fileError(*reader.fault());
    else if (parse.file.recordCount == 0)
        parse.error = FileError{0, {}, QStringLiteral("ファイルに行がありません。")};
    else if (parse.file.header.size() > 32767)
        parse.error = FileError{1, {}, QStringLiteral("項目が多すぎます。")};
    return parse;
}

MappingRecords::MappingRecords(const MappingFile &file)
    : m_file(file)
    , m_reader(file.path, {file.separator, false, true, {}})
{}

bool MappingRecords::next()
{
    // Once an error is set, next stays false without reading on.
    if (m_error)
        return false;
    while (m_reader.next()) {
        if (isEmptyLine(m_reader.fields()))
            continue;
        if (const auto uneven = unevenRecord(m_reader, m_file.header.size())) {
            m_error = uneven;
            return false;
        }
        // The header is returned too, as the first record.
        return true;
    }
    if (m_reader.fault())
        m_error = fileError(*m_reader.fault());
    return false;
}

} // namespace vela::output
