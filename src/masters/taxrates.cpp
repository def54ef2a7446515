/*
 * Reads and edits the tax-rate table LOOK_TAX_RATE. openTaxRates seeds an empty table before
 * listing it. registerTaxRate deletes and then inserts, so each start date holds at most one row.
 * taxRateOn picks the latest start on or before a date.
 */
#include "taxrates.h"

namespace vela::masters {

namespace {

TaxRate taxRateFromRow(const db::Row &row)
{
    // A null start gives an invalid QDate and a null rate gives 0.
    return {row.date(QStringLiteral("E_DATE01")).value_or(QDate()),
            row.real(QStringLiteral("RATE")).value_or(0)};
}

} // namespace

std::vector<TaxRate> openTaxRates(db::Transaction &tx)
{
    // Only emptiness is tested: any existing row, even an undated one, prevents the seed.
    if (!tx.queryOptional(QStringLiteral("select first 1 RATE from LOOK_TAX_RATE")))
        registerTaxRate(tx, QDate(2020, 10, 1), 10);
    std::vector<TaxRate> rates;
    for (const db::Row &row :
         tx.query(QStringLiteral("select * from LOOK_TAX_RATE order by E_DATE01")))
        rates.push_back(taxRateFromRow(row));
    return rates;
}

void registerTaxRate(db::Transaction &tx, const QDate &start, double rate)
{
    const db::Params date = {{QStringLiteral("E_DATE01"), start}};
    // Deleting first makes a second registration of the same start replace the first rather than
    // add to it.
    tx.exec(QStringLiteral("delete from LOOK_TAX_RATE where E_DATE01=:E_DATE01"), date);
    tx.exec(QStringLiteral("INSERT INTO LOOK_TAX_RATE (E_DATE01,RATE) values (:E_DATE01,:RATE)"),
            {{QStringLiteral("E_DATE01"), start}, {QStringLiteral("RATE"), rate}});
}

void removeUndatedTaxRates(db::Transaction &tx)
{
    tx.exec(QStringLiteral("Delete from LOOK_TAX_RATE where E_DATE01 is null"));
}

std::optional<TaxRate> taxRateOn(db::Transaction &tx, const QDate &date)
{
    // With rows from 2014/04/01 at 8 and 2019/10/01 at 10, 2019/09/30 gives 8. Undated rows never
    // satisfy <=.
    const std::optional<db::Row> row
            = tx.queryOptional(QStringLiteral("select First 1 * from LOOK_TAX_RATE "
                                              "where E_DATE01<=:E_DATE01 order by E_DATE01 desc"),
                               {{QStringLiteral("E_DATE01"), date}});
    if (!row)
        return std::nullopt;
    return taxRateFromRow(*row);
}

} // namespace vela::masters
