#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace vela::db {
class Transaction;
}

namespace vela::bench {

// One generated material of MAS_BUZAI, with what the material search looks at.
struct GeneratedMaterial
{
    qint64 bl = 0, bm = 0, bs = 0;
    QString name01, name02;
};

// One generated customer of MAS_TOKUI, with what the customer search looks at.
struct GeneratedCustomer
{
    qint64 code = 0;
    QString key; // T_KEY, half-width katakana
    QString name01;
    QString tel;
};

struct GeneratedMasters
{
    std::vector<GeneratedMaterial> materials; // in code order
    std::vector<GeneratedCustomer> customers; // in code order

    int countMaterials(const std::function<bool(const GeneratedMaterial &)> &listed) const;
    int countCustomers(const std::function<bool(const GeneratedCustomer &)> &listed) const;
};

// Fills the empty material and customer masters of an Estimate database with `count` rows each,
// as an office that has used the system for years has them: materials of ten large and ten
// middle work types with names, specifications, units, prices, accounts and suppliers; customers
// with readings, company and private names, addresses and telephone numbers. The same seed
// gives the same rows. Inserts in the given transaction, which the caller commits.
GeneratedMasters generateMasters(db::Transaction &estimate, int count, quint32 seed);

} // namespace vela::bench
