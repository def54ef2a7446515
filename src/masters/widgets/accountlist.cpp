/*
 * Shows the accounts read from the lookups in a two-column pick table of code and name, and hands
 * back the account of the chosen row. A failed read, a cancel or a row outside the list gives
 * none.
 */
#include "accountlist.h"

#include <QTableWidget>

namespace vela::masters {

AccountList::AccountList(Lookups &lookups, QWidget *parent)
    : PickTable(QStringLiteral("TForm_kamoku"),
                QStringLiteral("科目"),
                {QStringLiteral("CD"), QStringLiteral("科目名")},
                parent)
    , m_lookups(lookups)
{
    table()->setColumnWidth(0, 60);
}

std::optional<Account> AccountList::pick(const QPoint &at)
{
    const std::optional<std::vector<Account>> read = m_lookups.accounts();
    if (!read)
        return std::nullopt;
    const std::vector<Account> &accounts = *read;
    std::vector<QStringList> rows;
    for (const Account &account : accounts)
        rows.push_back({account.code ? QString::number(*account.code) : QString(), account.name});
    const int row = pickRow(rows, at);
    if (row < 0 || row >= int(accounts.size()))
        return std::nullopt;
    return accounts[size_t(row)];
}

} // namespace vela::masters
