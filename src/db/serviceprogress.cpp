/*
 * Turns gbak's verbose output, one line at a time, into a percentage by counting the tables, table
 * data and indexes the lines name.
 */
#include "serviceprogress.h"

#include <algorithm>

namespace vela::db {

int ServiceProgress::take(const QString &line)
{
    QString text = line.trimmed();
    if (text.startsWith(QLatin1String("gbak:")))
        text = text.mid(5).trimmed();
    const auto is = [&](const char *prefix) {
        return text.startsWith(QLatin1String(prefix));
    };

    if (is("writing table ") || is("restoring table "))
        ++m_tables;
    else if (is("writing data for table ") || is("restoring data for table "))
        ++m_tablesStarted;
    else if (is("restoring index "))
        ++m_indexes;
    else if (is("activating and creating deferred index "))
        ++m_indexesBuilt;
    // the first lines after the data
    else if (m_tablesStarted > 0 && (is("writing triggers") || is("creating indexes")))
        m_dataWritten = true;

    if (is("closing file, committing, and finishing") || is("finishing, closing, and going home")) {
        m_percent = 100;
        return m_percent;
    }
    const int total = m_tables + m_indexes;
    if (total == 0)
        return m_percent;
    // a table's data counts as written once the next table's begins
    const int tablesDone = m_dataWritten ? m_tables : std::max(0, m_tablesStarted - 1);
    const int done = std::min(tablesDone + m_indexesBuilt, total);
    // Example: four tables and no indexes, with the third table's data begun, give 2 * 100 / 4 =
    // 50. Only a closing line goes past 99.
    m_percent = std::max(m_percent, std::min(99, done * 100 / total));
    return m_percent;
}

} // namespace vela::db
