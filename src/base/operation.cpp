#include "operation.h"

#include "db/dberror.h"

namespace vela::base {

QString userMessage(const db::DbError &error)
{
    return error.message();
}

bool runTransaction(db::Connection &connection,
                    Messages &messages,
                    const std::function<bool(db::Transaction &)> &operation)
{
    try {
        db::Transaction tx(connection);
        const bool done = operation(tx);
        tx.commit();
        return done;
    } catch (const db::DbError &e) {
        messages.notice(userMessage(e));
        return false;
    }
}

} // namespace vela::base
