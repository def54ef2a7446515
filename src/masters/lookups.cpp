/*
 * Each Lookups method hands one closure to base::read or base::write with the stored connection
 * and messages. Plain lookups go through read; accounts and tax rates go through write because
 * opening them may seed an empty table. Where a name or a table of names is asked for, a failure
 * turns into an empty result, so the caller cannot tell it from an empty master.
 */
#include "lookups.h"

#include "base/operation.h"

namespace vela::masters {

namespace {

QHash<qint64, QString> namesByCode(db::Transaction &tx,
                                   const QString &sql,
                                   const QString &codeColumn,
                                   const QString &nameColumn)
{
    QHash<qint64, QString> names;
    for (const db::Row &row : tx.query(sql)) {
        // Rows with a null code are skipped, and a null name becomes empty; a code that appears
        // twice keeps the name of its last row.
        if (const auto code = row.int64(codeColumn))
            names.insert(*code, row.text(nameColumn).value_or(QString()));
    }
    return names;
}

} // namespace

Lookups::Lookups(db::Connection &estimate, base::Messages &messages)
    : m_estimate(estimate)
    , m_messages(messages)
{}

std::optional<std::vector<Unit>> Lookups::units()
{
    return base::read(m_estimate, m_messages, selectUnits);
}

std::optional<std::vector<Account>> Lookups::accounts()
{
    // The first opening seeds an empty list.
    return base::write(m_estimate, m_messages, [](db::Transaction &tx) {
        return std::optional(openAccounts(tx));
    });
}

std::optional<std::vector<TaxRate>> Lookups::taxRates()
{
    return base::write(m_estimate, m_messages, [](db::Transaction &tx) {
        return std::optional(openTaxRates(tx));
    });
}

bool Lookups::registerTaxRate(const QDate &start, double rate)
{
    // The closure returns nothing, so the result only tells whether the write went through.
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        masters::registerTaxRate(tx, start, rate);
    });
}

void Lookups::removeUndatedTaxRates()
{
    // The result is dropped; a failure is still told through the messages.
    base::write(m_estimate, m_messages, [](db::Transaction &tx) {
        masters::removeUndatedTaxRates(tx);
    });
}

QString Lookups::branchName(qint64 code)
{
    return base::
            read(m_estimate, m_messages, [&](db::Transaction &tx) {
                // Every row of the code is allowed; the first one names it.
                const auto rows
                        = tx.query(QStringLiteral("select NAME from LOOK_SITEN where CD=:CD"),
                                   {{QStringLiteral("CD"), code}});
                // No row, a null NAME and a read error all give an empty name.
                return rows.empty() ? QString()
                                    : rows.front().text(QStringLiteral("NAME")).value_or(QString());
            }).value_or(QString());
}

QHash<qint64, QString> Lookups::supplierNames()
{
    return base::read(m_estimate,
                      m_messages,
                      [](db::Transaction &tx) {
                          // Only suppliers with no E_DATE04 are named, so a retired supplier's
                          // code finds no name.
                          return namesByCode(tx,
                                             QStringLiteral("select T_CD,T_NAME03 from MAS_SIIRE "
                                                            "where E_DATE04 is null"),
                                             QStringLiteral("T_CD"),
                                             QStringLiteral("T_NAME03"));
                      })
            .value_or(QHash<qint64, QString>());
}

QHash<qint64, QString> Lookups::accountNames()
{
    return base::read(m_estimate,
                      m_messages,
                      [](db::Transaction &tx) {
                          // Every row of LOOK_KAMOKU is taken, with no filter on dates.
                          return namesByCode(tx,
                                             QStringLiteral("select CD,NAME from LOOK_KAMOKU"),
                                             QStringLiteral("CD"),
                                             QStringLiteral("NAME"));
                      })
            .value_or(QHash<qint64, QString>());
}

} // namespace vela::masters
