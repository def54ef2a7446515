#pragma once

#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// One account (科目, LOOK_KAMOKU), as the account list hands it to its caller.
struct Account
{
    std::optional<qint64> code;
    std::optional<qint64> kubun;
    QString name;
};

// The account list in code order. An empty account list is seeded first with the five
// standard accounts (材料費 101 … その他 501), so a second opening finds them and adds nothing.
std::vector<Account> openAccounts(db::Transaction &tx);

} // namespace vela::masters
