#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <functional>
#include <type_traits>

namespace vela::db {
class DbError;
}

namespace vela::base {

// The text the user reads for a database error.
QString userMessage(const db::DbError &error);

// The text the user reads when the database server cannot be reached or went away during an
// operation: nothing of the operation was done.
QString lostConnectionMessage();

// Runs one operation in a transaction of its own and commits it; the one guarded place of the
// logic for database errors. A database error rolls the operation back and reaches the user as
// its message; the result is then false, else what the operation returned.
bool runTransaction(db::Connection &connection,
                    Messages &messages,
                    const std::function<bool(db::Transaction &)> &operation);

// The same for a transaction that follows the operation of the same user action, such as the
// read that shows again what an edit left. A lost connection is not told here: the operation
// before it has told it (one message per action), or the next one will.
bool followUp(db::Connection &connection,
              Messages &messages,
              const std::function<bool(db::Transaction &)> &operation);

// The same for an operation that returns nothing (it counts as done) or a truth value.
template<typename Operation>
bool perform(db::Connection &connection, Messages &messages, Operation &&operation)
{
    return runTransaction(connection, messages, [&operation](db::Transaction &tx) {
        if constexpr (std::is_void_v<std::invoke_result_t<Operation &, db::Transaction &>>) {
            operation(tx);
            return true;
        } else {
            return bool(operation(tx));
        }
    });
}

} // namespace vela::base
