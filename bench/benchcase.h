#pragma once

#include "rowcounts.h"
#include "workingset.h"

#include <QString>

#include <functional>

namespace vela::db {
class Connection;
}

namespace vela::bench {

// One timed operation of the benchmark. It runs on the connection of a database that holds the
// generated estimate in M_2W, and may use the working set's example position.
struct BenchCase
{
    using Step = std::function<void(db::Connection &, const WorkingSet &)>;

    QString name;
    // The estimate it runs on; the sizes given to the benchmark count what the shape says.
    WorkingSetShape shape = WorkingSetShape::Estimate;
    // The rows the operation fetches and writes, for the raw limit it is compared with.
    std::function<RowCounts(const WorkingSet &)> rows = {};
    // Cases that change M_2W get the generated estimate back before every run.
    bool changesData = false;
    // Untimed, before every run (after the restore); may be empty.
    Step setup = {};
    Step run = {};
};

} // namespace vela::bench
