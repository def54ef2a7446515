#include "accountlist.h"

#include "base/operation.h"

#include <QTableWidget>

namespace vela::masters {

AccountList::AccountList(db::Connection &estimate, base::Messages &messages, QWidget *parent)
    : PickTable(QStringLiteral("TForm_kamoku"),
                QStringLiteral("科目"),
                {QStringLiteral("CD"), QStringLiteral("科目名")},
                parent)
    , m_estimate(estimate)
    , m_messages(messages)
{
    table()->setColumnWidth(0, 60);
}

std::optional<Account> AccountList::pick(const QPoint &at)
{
    std::vector<Account> accounts;
    if (!base::perform(
                m_estimate, m_messages, [&](db::Transaction &tx) { accounts = openAccounts(tx); }))
        return std::nullopt;
    std::vector<QStringList> rows;
    for (const Account &account : accounts)
        rows.push_back({account.code ? QString::number(*account.code) : QString(), account.name});
    const int row = pickRow(rows, at);
    if (row < 0 || row >= int(accounts.size()))
        return std::nullopt;
    return accounts[size_t(row)];
}

} // namespace vela::masters
