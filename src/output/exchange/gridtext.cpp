#include "gridtext.h"

namespace vela::output {

namespace {
bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

QString joinedLine(const QStringList &fields, const GridTextFormat &format)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += format.separator;
        line += gridTextField(fields[i], format);
    }
    return line;
}
} // namespace

QString gridTextField(const QString &text, const GridTextFormat &format)
{
    QString field;
    field.reserve(text.size() + 2);
    if (format.quoted)
        field += u'"';
    for (const QChar c : text) {
        if (isLineBreak(c) || (!format.quoted && c == format.separator))
            continue;
        if (format.quoted && c == u'"')
            field += u'"';
        field += c;
    }
    if (format.quoted)
        field += u'"';
    return field;
}

QStringList gridTextLines(const GridTable &table, const GridTextFormat &format)
{
    QStringList lines;
    lines.reserve(qsizetype(table.rows.size()) + 1);
    if (format.titleLine)
        lines.append(joinedLine(table.titles, format));
    for (const QStringList &row : table.rows)
        lines.append(joinedLine(row, format));
    return lines;
}

std::optional<QStringList> splitDelimitedLine(QStringView line, QChar separator)
{
    QStringList fields;
    QString field;
    qsizetype i = 0;
    while (true) {
        field.clear();
        if (i < line.size() && line[i] == u'"') {
            ++i;
            while (true) {
                if (i >= line.size())
                    return std::nullopt;
                if (line[i] == u'"') {
                    if (i + 1 < line.size() && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        }
        // Unquoted text, or what follows a closing quote, runs to the next separator.
        while (i < line.size() && line[i] != separator)
            field += line[i++];
        fields.append(field);
        if (i >= line.size())
            return fields;
        ++i;
    }
}

} // namespace vela::output
