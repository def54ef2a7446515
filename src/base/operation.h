#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <functional>
#include <optional>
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

// Where a transaction stands in the user's action. The first one tells the user of a lost
// connection; the ones that follow it in the same action (the read that shows again what an
// edit left) keep quiet, since the one before has told it or the next action will: one message
// per action.
enum class Step { First, FollowUp };

namespace detail {

// Runs body in one transaction and commits it when body returns true; a false from body rolls
// it back. A database error rolls it back and reaches the user as its message (a lost
// connection only on the first step); the result is then false.
bool run(db::Connection &connection,
         Messages &messages,
         db::Transaction::Isolation isolation,
         Step step,
         const std::function<bool(db::Transaction &)> &body);

// An operation that returns nothing is done when it runs to its end.
template<typename Operation>
bool runToEnd(db::Connection &connection,
              Messages &messages,
              db::Transaction::Isolation isolation,
              Step step,
              Operation &operation)
{
    return run(connection, messages, isolation, step, [&](db::Transaction &tx) {
        operation(tx);
        return true;
    });
}

template<typename T>
struct IsOptional : std::false_type
{
};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

} // namespace detail

// The one way an operation runs: write() for an operation that changes data, read() for one
// that only reads. Both are the guarded place of the logic for database errors: an error rolls
// the transaction back and is told (see Step), and nothing escapes but errors that are no
// database errors.
//
// write() runs the operation in one read-committed transaction and commits it when the
// operation is done; a refused operation is rolled back, so that nothing of what it wrote
// before it refused stays. What the operation returns says which:
//   void              always done; write() returns true when committed;
//   bool              true done, false refused; write() returns true when committed;
//   std::optional<T>  a value done, none refused; write() returns the value when committed,
//                     none when refused or failed.
template<typename Operation>
auto write(db::Connection &connection,
           Messages &messages,
           Operation &&operation,
           Step step = Step::First)
{
    using Result = std::invoke_result_t<Operation &, db::Transaction &>;
    constexpr auto isolation = db::Transaction::Isolation::ReadCommitted;
    if constexpr (std::is_void_v<Result>) {
        return detail::runToEnd(connection, messages, isolation, step, operation);
    } else if constexpr (std::is_same_v<Result, bool>) {
        return detail::run(connection, messages, isolation, step, [&](db::Transaction &tx) {
            return operation(tx);
        });
    } else {
        static_assert(detail::IsOptional<Result>::value,
                      "an operation that writes returns void, bool or std::optional: what it "
                      "returns must say whether it was done or refused");
        Result result;
        if (!detail::run(connection, messages, isolation, step, [&](db::Transaction &tx) {
                result = operation(tx);
                return result.has_value();
            }))
            return Result();
        return result;
    }
}

// read() runs the operation in a read-only snapshot: every statement sees the database as it
// stood when the transaction started, and a write fails. An operation of void gives true when
// it ran; one that returns a value gives that value, none when the read failed.
template<typename Operation>
auto read(db::Connection &connection,
          Messages &messages,
          Operation &&operation,
          Step step = Step::First)
{
    using Result = std::invoke_result_t<Operation &, db::Transaction &>;
    constexpr auto isolation = db::Transaction::Isolation::ReadOnlySnapshot;
    if constexpr (std::is_void_v<Result>) {
        return detail::runToEnd(connection, messages, isolation, step, operation);
    } else {
        std::optional<Result> result;
        if (!detail::run(connection, messages, isolation, step, [&](db::Transaction &tx) {
                result.emplace(operation(tx));
                return true;
            }))
            return std::optional<Result>();
        return result;
    }
}

} // namespace vela::base
