#pragma once

#include "accounts.h"
#include "taxrates.h"
#include "units.h"

#include "base/messages.h"
#include "db/connection.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// The small lookups of the Estimate database as the windows use them: each call runs in a
// transaction of its own; a database error is told through the messages and the call returns
// none (or false, or an empty table of names).
class Lookups
{
public:
    Lookups(db::Connection &estimate, base::Messages &messages);

    std::optional<std::vector<Unit>> units();
    // Seeds the five standard accounts into an empty list first.
    std::optional<std::vector<Account>> accounts();
    // Seeds 10 % into an empty table first.
    std::optional<std::vector<TaxRate>> taxRates();
    bool registerTaxRate(const QDate &start, double rate);
    void removeUndatedTaxRates();
    // The branch name shown beside a branch code; empty when no branch has the code.
    QString branchName(qint64 code);

    // Supplier names (T_NAME03) by code (T_CD), for the sheets' 仕入業者名 column.
    QHash<qint64, QString> supplierNames();
    // Account names by code, for the sheets' 科目 column.
    QHash<qint64, QString> accountNames();

    db::Connection &connection() { return m_estimate; }
    base::Messages &messages() { return m_messages; }

private:
    db::Connection &m_estimate;
    base::Messages &m_messages;
};

} // namespace vela::masters
