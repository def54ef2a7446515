#pragma once

#include "customers.h"

#include "db/transaction.h"

#include <QString>

#include <vector>

namespace vela::masters {

// How the staff picker (担当者名検索) applies its key: as the user types, the reading must
// start with it; a picker opened with a key finds it anywhere in the reading. A number key also
// finds the staff member of that code.
enum class StaffKeyMatch { Start, Anywhere };

// Every staff member still employed and not retired, whatever field the picker was opened
// from, in sort order, narrowed by the key.
std::vector<StaffEntry> searchStaff(db::Transaction &tx,
                                    const QString &key = {},
                                    StaffKeyMatch match = StaffKeyMatch::Start);

// "社員登録で担当者を登録してください。": shown when the picker opens on an empty list.
QString noStaffMessage();

} // namespace vela::masters
