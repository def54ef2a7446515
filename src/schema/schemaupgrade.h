#pragma once

#include <QStringList>

namespace vela::db {
class Connection;
}

namespace vela::schema {

// Every start: creates the local work database's missing tables and empties the two print
// tables.
void prepareLocalDatabase(db::Connection &local);

// Only on the workstation that serves the Estimate database: adds and widens the columns older
// databases lack, and the matching local header columns. A column is added only when missing
// and widened only when shorter; nothing is ever narrowed. Gives the masters their unique keys
// and generators; returns a line for each row that had to be renumbered for that.
QStringList upgradeSharedDatabase(db::Connection &estimate, db::Connection &local);

} // namespace vela::schema
