#pragma once

#include "app/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <functional>

namespace vela::masters {

// Runs one operation of a lookup dialog in a transaction of its own and commits it. A database
// error rolls the operation back and reaches the user as the database's message; the result is
// then false.
bool perform(db::Connection &connection,
             app::Messages &messages,
             const std::function<void(db::Transaction &)> &operation);

} // namespace vela::masters
