#pragma once

#include "testdatabase.h"

#include "db/statement.h"

#include <QStringList>

#include <optional>

namespace vela::test {

// A fresh database holding every table of a new Estimate database, empty, and the scratch
// table M_2X of the work database, so that a pick's hand-back can be read in the same place.
struct MastersDatabase
{
    TestDatabase place{QStringLiteral("masters")};
    MastersDatabase();
    db::Connection &connection() { return place.connection(); }
};

// A material of MAS_BUZAI; texts given empty are stored as null.
struct TestMaterial
{
    qint64 bl = 1, bm = 1, bs = 0;
    QString name01, name02, tani;
    qint64 cost = 0, price = 0;
    bool retired = false;
};
void insertMaterials(db::Connection &c, const std::vector<TestMaterial> &materials);

// MAS_BUZAI as "BL-BM-BS name/spec/unit cost price" in (BL, BM, BS) order; nulls show as "-".
QStringList materialRows(db::Connection &c);

// A composite component of MAS_SIAGE02 as "BL-BM-BS name/spec/unit cost price account kousyu".
QStringList componentRows(db::Connection &c);

} // namespace vela::test
