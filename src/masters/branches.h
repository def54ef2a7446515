#pragma once

#include "base/messages.h"
#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// A branch (本支店, LOOK_SITEN): the office's head office and branches with their address
// block.
struct Branch
{
    qint64 code = 0; // CD
    QString name, representative, zip, address1, address2, tel, fax;

    friend bool operator==(const Branch &, const Branch &) = default;
};

std::vector<Branch> selectBranches(db::Transaction &tx);
std::optional<Branch> selectBranch(db::Transaction &tx, qint64 code);

// F･3 登録: the branch replaces the one with its code. A code below 1 is refused with
// "支店CDを入力して下さい。" and changes nothing; returns whether it was stored.
bool registerBranch(db::Transaction &tx, const Branch &branch, base::Messages &messages);

// F･4 削除: after a yes to "削除しますか？" the branch of that code goes.
bool deleteBranch(db::Transaction &tx, qint64 code, base::Messages &messages);

} // namespace vela::masters
