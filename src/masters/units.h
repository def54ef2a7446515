#pragma once

#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// One entry of the unit list (単位, LOOK_TANI), as the list hands it to its caller.
struct Unit
{
    QString name;
    std::optional<qint64> code;
    // Decimal places the unit's quantities take; older unit tables have no such column.
    std::optional<qint64> keta;
};

// The unit list in code order.
std::vector<Unit> selectUnits(db::Transaction &tx);

} // namespace vela::masters
