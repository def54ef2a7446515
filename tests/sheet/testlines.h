#pragma once

#include "db/transaction.h"
#include "sheet/line.h"
#include "testdatabase.h"

#include <QStringList>

#include <optional>

namespace vela::test {

// A fresh local work database with its working tables, dropped at the end of the test.
class WorkDatabase
{
public:
    explicit WorkDatabase(const QString &label = QStringLiteral("work"));
    db::Connection &connection() { return m_place.connection(); }

private:
    TestDatabase m_place;
};

// The work database of the test program, emptied for each test that takes it: creating a
// database costs far more than emptying one. For tests that leave the tables' layout as it is;
// one may be taken at a time.
class ReusedWorkDatabase
{
public:
    ReusedWorkDatabase();
    ~ReusedWorkDatabase();
    ReusedWorkDatabase(const ReusedWorkDatabase &) = delete;
    ReusedWorkDatabase &operator=(const ReusedWorkDatabase &) = delete;
    db::Connection &connection();
};

// A quantity as typed ("2.5"), at sheet::quantityScale; nullopt for an empty text.
std::optional<qint64> quantity(const QString &typed);

// A line as a user would have left it: the name, a quantity typed into 数量 (the budget
// quantity follows), unit price and unit cost, amounts calculated.
sheet::Line pricedLine(const sheet::LineKey &key,
                       const QString &name,
                       const QString &typedQuantity = {},
                       qint64 price = 0,
                       qint64 cost = 0);

// A row with nothing but its key, as entering an empty sheet or appending leaves it.
sheet::Line blankLine(const sheet::LineKey &key);

// A subtotal row (小計行) of a group as it stands right after its insertion, amounts not yet
// computed.
sheet::Line subtotalLine(const sheet::LineKey &key, qint64 group);

// The row at (l, m, s), whatever its CNT; fails the test's query when there is none or several.
sheet::Line lineAt(db::Transaction &tx, qint64 l, qint64 m = 0, qint64 s = 0);

// Account, quantities, unit, prices and amounts of a line in one text, e.g.
// "9998 | 1 1 式 | 1500/1000 | 1500/1000" (price/cost, then amount/budget; "-" for null), so that
// a comparison shows every figure that differs.
QString figures(const sheet::Line &line);

// Every column of every row of M_2W in key order: equal dumps mean nothing changed.
QStringList tableDump(db::Transaction &tx);

} // namespace vela::test
