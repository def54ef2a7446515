#pragma once

namespace vela::db {

class DbError;

// Whether the error is a row refused for repeating the key of a unique key or primary key:
// another transaction stored the same key first.
bool isUniqueKeyViolation(const DbError &error);

} // namespace vela::db
