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
    std::vector<Unit> units;
    if (!base::perform(
                m_estimate, m_messages, [&](db::Transaction &tx) { units = selectUnits(tx); }))
        return std::nullopt;
    return units;
}

std::optional<std::vector<Account>> Lookups::accounts()
{
    std::vector<Account> accounts;
    if (!base::perform(
                m_estimate, m_messages, [&](db::Transaction &tx) { accounts = openAccounts(tx); }))
        return std::nullopt;
    return accounts;
}

std::optional<std::vector<TaxRate>> Lookups::taxRates()
{
    std::vector<TaxRate> rates;
    if (!base::perform(
                m_estimate, m_messages, [&](db::Transaction &tx) { rates = openTaxRates(tx); }))
        return std::nullopt;
    return rates;
}

bool Lookups::registerTaxRate(const QDate &start, double rate)
{
    return base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        masters::registerTaxRate(tx, start, rate);
    });
}

void Lookups::removeUndatedTaxRates()
{
    base::perform(m_estimate, m_messages, [](db::Transaction &tx) {
        masters::removeUndatedTaxRates(tx);
    });
}

QString Lookups::branchName(qint64 code)
{
    QString name;
    base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        // Every row of the code is allowed; the first one names it.
        const auto rows = tx.query(QStringLiteral("select NAME from LOOK_SITEN where CD=:CD"),
                                   {{QStringLiteral("CD"), code}});
        if (!rows.empty())
            name = rows.front().text(QStringLiteral("NAME")).value_or(QString());
    });
    return name;
}

QHash<qint64, QString> Lookups::supplierNames()
{
    QHash<qint64, QString> names;
    base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        names = namesByCode(tx,
                            QStringLiteral("select T_CD,T_NAME03 from MAS_SIIRE "
                                           "where E_DATE04 is null"),
                            QStringLiteral("T_CD"),
                            QStringLiteral("T_NAME03"));
    });
    return names;
}

QHash<qint64, QString> Lookups::accountNames()
{
    QHash<qint64, QString> names;
    base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        names = namesByCode(tx,
                            QStringLiteral("select CD,NAME from LOOK_KAMOKU"),
                            QStringLiteral("CD"),
                            QStringLiteral("NAME"));
    });
    return names;
}

} // namespace vela::masters
