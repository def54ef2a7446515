#pragma once

#include <QString>

namespace vela::db {

// How far a backup or a restore has come, read from the service's verbose output, in percent.
// The tables are listed before their data is written, so each table whose data has been
// written counts one step; a restore then builds the indexes it deferred, one step each. The
// figure never goes back, and reaches 100 only with the service's closing line.
class ServiceProgress
{
public:
    // Takes one line of output and returns the percentage reached.
    int take(const QString &line);
    int percent() const { return m_percent; }

private:
    int m_tables = 0;
    int m_tablesStarted = 0;
    bool m_dataWritten = false;
    int m_indexes = 0;
    int m_indexesBuilt = 0;
    int m_percent = 0;
};

} // namespace vela::db
