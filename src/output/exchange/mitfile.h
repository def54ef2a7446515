#pragma once

#include "exchangefile.h"

#include "db/statement.h"

#include <QStringList>

#include <vector>

namespace vela::output {

// The MIT line file of older versions: comma-separated lines after a first line that is
// skipped; each line names a working line's columns by position, and needs 23 fields.
struct MitParse
{
    std::vector<db::Params> lines; // the columns the file carries, named after them
    std::optional<FileError> error;
};
MitParse parseMitFile(const QStringList &lines);

} // namespace vela::output
