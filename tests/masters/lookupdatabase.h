#pragma once

#include "testdatabase.h"

#include <QStringList>

namespace vela::test {

// A fresh database holding the lookup tables (LOOK_…) of a new Estimate database, empty.
struct LookupDatabase
{
    TestDatabase place{QStringLiteral("lookups")};
    LookupDatabase();
    db::Connection &connection() { return place.connection(); }
};

// The phrases of a memo group in number order, as "№:text" ("3:" for an empty row).
QStringList memoGroup(db::Connection &c, qint64 group);

// The texts as phrases №1, 2, … of a group; an empty text makes a row without one.
void insertMemos(db::Connection &c, qint64 group, const QStringList &texts);

} // namespace vela::test
