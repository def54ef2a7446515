#pragma once

#include "base/messages.h"
#include "db/connection.h"

#include <QString>

#include <optional>

namespace vela::output {

// MIT 取込: an MIT line file read whole and checked, then in one transaction the working lines
// replaced by its lines; the header stays. A fault is named with its line and column and changes
// nothing. Returns the lines read, or nullopt when nothing was imported.
std::optional<int>
importMitFile(db::Connection &work, base::Messages &messages, const QString &path);

} // namespace vela::output
