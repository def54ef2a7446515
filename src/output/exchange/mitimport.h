#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "tools/csvreader.h"

#include <QString>

#include <optional>

namespace vela::output {

// MIT 取込: in one transaction the working lines replaced by the lines of an MIT line file as
// they are read; the header stays. A file without lines, a fault anywhere in it, lines that do
// not form the tree of the sheets, or a cancel through `progress`, is named (with its line and
// column) and changes nothing. Returns the lines read, or nullopt when nothing was imported.
std::optional<int> importMitFile(db::Connection &work,
                                 base::Messages &messages,
                                 const QString &path,
                                 const tools::Progress &progress = {});

} // namespace vela::output
