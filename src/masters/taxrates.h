#pragma once

#include "db/transaction.h"

#include <QDate>

#include <optional>
#include <vector>

namespace vela::masters {

// One row of the tax-rate table (税率表, LOOK_TAX_RATE): the rate in percent from its start
// date (開始日) on. A row without a start date is left over from editing and removed on closing.
struct TaxRate
{
    QDate start;
    double rate = 0;
};

// The table in start-date order. An empty table is seeded first with 10 % from 2020/10/01.
std::vector<TaxRate> openTaxRates(db::Transaction &tx);

// 登録: the rate of that start date, replacing the one it had.
void registerTaxRate(db::Transaction &tx, const QDate &start, double rate);

// What closing the table does: rows without a start date go.
void removeUndatedTaxRates(db::Transaction &tx);

// The row in force on a date (the latest start on or before it); none before the first start.
std::optional<TaxRate> taxRateOn(db::Transaction &tx, const QDate &date);

} // namespace vela::masters
