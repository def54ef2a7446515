#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace vela::output {

// A grid as it is shown: the titles of its visible columns and the displayed text of every
// cell, row by row.
struct GridTable
{
    QStringList titles;
    std::vector<QStringList> rows;
};

// How a grid is written as text: the sheets' and the list's CSV quote every field and separate
// by commas; the line table of a transfer file separates by TAB without quotes.
struct GridTextFormat
{
    QChar separator = u',';
    bool quoted = true;
    bool titleLine = true;

    static GridTextFormat csv() { return {u',', true, true}; }
    static GridTextFormat transferTable() { return {u'\t', false, true}; }
};

// One field as the format writes it. A quoted field doubles its quotes, so that a reader gets
// the text back exactly. A field never carries a line break, which every reader of these
// files takes for the end of a record, nor, unquoted, the separator: both are removed, as the
// sheets remove them from typed texts.
QString gridTextField(const QString &text, const GridTextFormat &format);

// One row as a line of the file, without its line end.
QString gridTextLine(const QStringList &fields, const GridTextFormat &format);

// The lines of the file, without line ends.
QStringList gridTextLines(const GridTable &table, const GridTextFormat &format);

} // namespace vela::output
