/*
 * Runs the operation in a transaction of its own and commits it when the operation returns. A
 * db::DbError skips the commit and becomes a notice, and the result is false. Any other exception
 * passes to the caller.
 */
#include "perform.h"

#include "db/dberror.h"

namespace vela::masters {

bool perform(db::Connection &connection,
             app::Messages &messages,
             const std::function<void(db::Transaction &)> &operation)
{
    try {
        db::Transaction tx(connection);
        operation(tx);
        tx.commit();
        return true;
    } catch (const db::DbError &e) {
        messages.notice(e.message());
        return false;
    }
}

} // namespace vela::masters
