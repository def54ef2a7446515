/*
 * Lists the LOOK_KAMOKU accounts, first seeding five standard rows into an empty table. The
 * seeding runs in the caller's transaction, so it only lasts if that transaction commits.
 */
#include "accounts.h"

#include <utility>

namespace vela::masters {

namespace {

void seedWhenEmpty(db::Transaction &tx)
{
    // Any row at all, seeded or entered by hand, stops the seeding.
    if (tx.queryOptional(QStringLiteral("select first 1 CD from LOOK_KAMOKU")))
        return;
    const std::pair<int, QString> standard[] = {{101, QStringLiteral("材料費")},
                                                {201, QStringLiteral("労務費")},
                                                {301, QStringLiteral("外注費")},
                                                {401, QStringLiteral("経　費")},
                                                {501, QStringLiteral("その他")}};
    // Only CD and NAME are set, so seeded rows read back with a null KUBUN.
    db::Statement insert = tx.prepare(QStringLiteral("INSERT INTO LOOK_KAMOKU (CD,NAME) "
                                                     "VALUES (:CD,:NAME)"));
    for (const auto &[code, name] : standard)
        insert.bind(QStringLiteral("CD"), code).bind(QStringLiteral("NAME"), name).execute();
}

} // namespace

std::vector<Account> openAccounts(db::Transaction &tx)
{
    seedWhenEmpty(tx);
    std::vector<Account> accounts;
    // CD and KUBUN stay optional, and a null NAME becomes empty text.
    for (const db::Row &row : tx.query(QStringLiteral("select * from LOOK_KAMOKU order by CD")))
        accounts.push_back({row.int64(QStringLiteral("CD")),
                            row.int64(QStringLiteral("KUBUN")),
                            row.text(QStringLiteral("NAME")).value_or(QString())});
    return accounts;
}

} // namespace vela::masters
