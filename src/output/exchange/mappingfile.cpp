#include "mappingfile.h"

#include "gridtext.h"

#include "tools/japanesetext.h"

namespace vela::output {

namespace {
QString headerKey(const QString &text)
{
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

MappingParse parseMappingFile(const QStringList &lines)
{
    MappingParse parse;
    qsizetype fieldCount = -1;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (lines[n].isEmpty())
            continue;
        if (fieldCount < 0)
            parse.file.separator = lines[n].contains(u'\t') ? u'\t' : u',';
        const auto fields = splitDelimitedLine(lines[n], parse.file.separator);
        if (!fields) {
            parse.error = FileError{n + 1, {}, QStringLiteral("引用符（\"）が閉じていません。")};
            return parse;
        }
        if (fieldCount < 0) {
            fieldCount = fields->size();
        } else if (fields->size() != fieldCount) {
            parse.error = FileError{n + 1,
                                    {},
                                    QStringLiteral("項目が %1 個あります（1 行目は %2 個です）。")
                                            .arg(fields->size())
                                            .arg(fieldCount)};
            return parse;
        }
        parse.file.records.push_back(*fields);
        parse.file.lineNumbers.push_back(n + 1);
    }
    if (parse.file.records.empty())
        parse.error = FileError{0, {}, QStringLiteral("ファイルに行がありません。")};
    else if (fieldCount > 32767)
        parse.error = FileError{1, {}, QStringLiteral("項目が多すぎます。")};
    return parse;
}

MappingParse readMappingFile(const QString &path)
{
    const ExchangeRead read = readExchangeFile(path);
    MappingParse parse;
    if (read.error)
        parse.error = read.error;
    else
        parse = parseMappingFile(read.lines);
    parse.file.path = path;
    return parse;
}

} // namespace vela::output
