/*
 * Turns a grid of displayed cell texts into lines of delimited text. gridTextLines writes the
 * optional title line and then each row through gridTextLine, which joins fields escaped one by
 * one by gridTextField, all under one GridTextFormat.
 */
#include "gridtext.h"

namespace vela::output {

namespace {
bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}
} // namespace

QString gridTextLine(const QStringList &fields, const GridTextFormat &format)
{
    QString line;
    // An empty field list gives the empty line; the separator goes only between fields, never
    // after the last.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += format.separator;
        line += gridTextField(fields[i], format);
    }
    return line;
}

QString gridTextField(const QString &text, const GridTextFormat &format)
{
    QString field;
    field.reserve(text.size() + 2);
    if (format.quoted)
        field += u'"';
    for (const QChar c : text) {
        // Example: with the TAB format, a cell holding a TAB and a line break loses both; with
        // CSV, a"b is written as "a""b".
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
    // One more than the rows, for the title line.
    lines.reserve(qsizetype(table.rows.size()) + 1);
    if (format.titleLine)
        lines.append(gridTextLine(table.titles, format));
    for (const QStringList &row : table.rows)
        lines.append(gridTextLine(row, format));
    return lines;
}

} // namespace vela::output
