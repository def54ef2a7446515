#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vela::db {
class Connection;
}

namespace vela::schema {

// The key that names a row of a master, held unique by the database. The last key column is
// the code; the ones before it (the large work type of a middle one, the part of a composite)
// are its parent. A code with a generator is numbered by it across the whole table; one
// without is numbered after the highest under its parent.
struct MasterCode
{
    QString table;
    QStringList keys;
    QString generator;  // empty: numbered under the parent
    QString nameColumn; // what the upgrade's report names a row by
    QString constraint; // the unique key's name
    int textLength = 0; // a text code (the unit's name): its characters; 0: a number
    QString title;      // the master as the office calls it
};

const std::vector<MasterCode> &masterCodes();

// The generators and unique keys of a new Estimate database, after its tables.
QStringList masterCodeDdl();

// Gives every master of an older Estimate database its unique key and generator. Rows that
// share a key are kept, each of them: the first keeps the code and the later copies are given
// new codes (a composite's copy takes its own copy of the components, since the old ones cannot
// tell which head they belonged to). The generators are raised past the codes stored. Returns
// one line per renumbered row, for the office to check.
QStringList secureMasterCodes(db::Connection &estimate);

} // namespace vela::schema
