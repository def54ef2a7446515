#pragma once

#include <QString>

namespace vela::db {
class Connection;
}

namespace vela::schema {

// Fills an empty Estimate database with a small office: work types in two levels, materials
// with prices, customers, suppliers, staff (the first named after userName), branches, memo
// phrases, composite prices and a few registered estimates. Returns false (and changes
// nothing) when the database already has work types. One transaction.
bool loadDemoData(db::Connection &estimate, const QString &userName);

} // namespace vela::schema
