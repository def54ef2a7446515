#pragma once

#include "db/transaction.h"

#include <QHash>
#include <QString>

#include <vector>

namespace vela::sheet {

// Supplier names (T_NAME03) by code (T_CD), for the sheets' 仕入業者名 column.
QHash<qint64, QString> selectSupplierNames(db::Transaction &tx);

} // namespace vela::sheet
