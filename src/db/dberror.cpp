#include "dberror.h"

namespace vela::db {

DbError::DbError(const QString &message, const QString &sql, long code, int sqlCode)
    : std::runtime_error(
            (sql.isEmpty() ? message : message + QStringLiteral("\nSQL: ") + sql).toStdString())
    , m_message(message)
    , m_sql(sql)
    , m_code(code)
    , m_sqlCode(sqlCode)
{}

} // namespace vela::db
