/*
 * Treats both Firebird unique-key and duplicate-index error codes as one refusal.
 */
#include "uniquekey.h"

#include "dberror.h"

#include <ibase.h>

namespace vela::db {

bool isUniqueKeyViolation(const DbError &error)
{
    return error.code() == isc_unique_key_violation || error.code() == isc_no_dup;
}

} // namespace vela::db
