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
class MitReader : public LineFileReader
{
public:
    explicit MitReader(const QString &path);
    explicit MitReader(QIODevice &device);

    bool next();

private:
    bool m_titleSkipped = false;
};

} // namespace vela::output
