#include "dberror.h"

#include <ibase.h>

namespace vela::db {

DbError::DbError(const QString &message, const QString &sql, long code, int sqlCode)
    : std::runtime_error(
            (sql.isEmpty() ? message : message + QStringLiteral("\nSQL: ") + sql).toStdString())
    , m_message(message)
    , m_sql(sql)
    , m_code(code)
    , m_sqlCode(sqlCode)
{}

bool DbError::connectionLost() const
{
    switch (m_code) {
    case isc_att_shutdown:
    case isc_shutdown:
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_net_connect_err:
    case isc_net_server_shutdown:
    // what a server answers while it is going down
    case isc_connect_reject:
        return true;
    default:
        return false;
    }
}

bool DbError::lockConflict() const
{
    switch (m_code) {
    case isc_lock_conflict:
    case isc_lock_timeout:
    case isc_deadlock:
    case isc_update_conflict:
        return true;
    case isc_random:
        // A row deleted by the transaction this one waited for (an overwrite replacing the
        // lines another workstation is about to replace too): the server has no code of its
        // own for it, only this text.
        return m_message.contains(QLatin1String("cannot update erased record"));
    default:
        return false;
    }
}

} // namespace vela::db
