#pragma once

#include "rowcounts.h"

#include <QtGlobal>

#include <array>
#include <vector>

namespace vela::db {
class Connection;
}

namespace vela::bench {

// The least time the database link needs on this connection to move a given number of rows of
// M_2W: one select fetching that many full rows, and one prepared update by key executed once
// for each written row, in one committed transaction. Dividing an operation's time by this for
// the same counts shows what the operation adds to the traffic it cannot avoid.
class RawLimit
{
public:
    // Reads the keys of M_2W once; the table must not gain or lose rows afterwards.
    explicit RawLimit(db::Connection &connection);

    double milliseconds(RowCounts rows);

private:
    db::Connection &m_connection;
    std::vector<std::array<qint64, 3>> m_keys;
};

} // namespace vela::bench
