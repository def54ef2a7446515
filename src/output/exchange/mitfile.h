#pragma once

#include "exchangefile.h"

#include "db/statement.h"

#include <QString>

#include <optional>

class QIODevice;

namespace vela::output {

// The MIT line file of older versions: comma-separated lines after a first line that is
// skipped; each line names a working line's columns by position, and needs 23 fields. Read a
// line at a time: next() gives the columns the line carries, named after them, each checked;
// texts lose line breaks and tabs that a quoted field may hold.
class MitReader
{
public:
    explicit MitReader(const QString &path);
    explicit MitReader(QIODevice &device);

    bool next();
    const db::Params &row() const { return m_row; }
    // The line of the file the row stands on, from 1.
    qsizetype line() const { return qsizetype(m_reader.line()); }
    const std::optional<FileError> &error() const { return m_error; }
    const tools::CsvReader &reader() const { return m_reader; }

private:
    bool fail(FileError error);

    tools::CsvReader m_reader;
    bool m_titleSkipped = false;
    db::Params m_row;
    std::optional<FileError> m_error;
};

} // namespace vela::output
