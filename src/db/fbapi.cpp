/*
 * Holds the process-wide Firebird client interfaces and converts client exceptions into DbError.
 * Each accessor keeps its pointer in a function-local static that is initialised once.
 */
#include "fbapi.h"

#include "dberror.h"

#include <ibase.h>

namespace vela::db::fb {

Firebird::IMaster *master()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider *provider()
{
    static Firebird::IProvider *p = master()->getDispatcher();
    return p;
}

void raise(const Firebird::FbException &e, const QString &sql)
{
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, e.getStatus());
    const intptr_t *errors = e.getStatus()->getErrors();
    long code = 0;
    // The code is read only when the status vector starts with a gds argument, whose next slot is
    // the error number. Otherwise the code stays 0, and neither connectionLost nor lockConflict
    // matches it.
    if (errors && errors[0] == isc_arg_gds)
        code = long(errors[1]);
    int sqlCode = 0;
    if (errors)
        sqlCode = int(isc_sqlcode(reinterpret_cast<const ISC_STATUS *>(errors)));
    throw DbError(QString::fromUtf8(buffer), sql, code, sqlCode);
}

} // namespace vela::db::fb
