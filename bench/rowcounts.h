#pragma once

namespace vela::bench {

// How many rows an operation moves between the program and the database: the rows its
// selects fetch and the rows its statements write. The raw limit of a figure is measured
// for exactly these counts.
struct RowCounts
{
    int read = 0;
    int written = 0;
};

} // namespace vela::bench
