#pragma once

#include "db/transaction.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vela::sheet {

// The working lines appended to the local history DAT_M_M of this workstation, stamped with the
// moment in E_DATE04: on every registering and on every close. `number` is the estimate number
// (none for one without a number); `workstation` replaces the lines' own PC_NAME when given.
void appendLineHistory(db::Transaction &localTx,
                       std::optional<qint64> number,
                       const QDateTime &stamp,
                       const std::optional<QString> &workstation);

} // namespace vela::sheet
