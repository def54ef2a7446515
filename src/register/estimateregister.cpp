/*
 * Wraps the estimate list's register functions for the list window. Each call reads or writes
 * through base::read or base::write on the shared estimate connection, and these report failures
 * through m_messages. search alone first tries once without them, and the deletion date comes from
 * the injected clock.
 */
#include "estimateregister.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "masters/lookups.h"

namespace vela::reg {

EstimateRegister::EstimateRegister(db::Connection &estimate,
                                   base::Messages &messages,
                                   const tools::Clock &clock)
    : m_estimate(estimate)
    , m_messages(messages)
    , m_clock(clock)
{}

std::optional<std::vector<EstimateListRow>>
EstimateRegister::search(const EstimateSearch &search, const std::optional<Sorting> &sorting)
{
    // Kept as one lambda so that the first attempt and the retry run the same query.
    const auto read = [&](db::Transaction &tx) {
        return searchEstimates(tx, search, sorting);
    };
    try {
        // This attempt bypasses base::read, so its failure shows no message; the connection is
        // then dropped and the read is repeated below.
        db::Transaction tx(m_estimate, db::Transaction::Isolation::ReadOnlySnapshot);
        return read(tx);
    } catch (const db::DbError &) {
        try {
            // A failing disconnect is ignored so that the retry still runs.
            m_estimate.disconnect();
        } catch (const db::DbError &) {
            // the old connection is gone either way
        }
    }
    return base::read(m_estimate, m_messages, read);
}

std::optional<std::vector<sheet::Line>>
EstimateRegister::lines(qint64 number, sheet::Level level, qint64 l, qint64 m)
{
    return base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        return registeredLines(tx, number, level, l, m);
    });
}

bool EstimateRegister::markDeleted(qint64 number)
{
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        markEstimateDeleted(tx, number, m_clock.today());
    });
}

bool EstimateRegister::changeStatus(qint64 number, const QString &status)
{
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        return changeEstimateStatus(tx, number, status);
    });
}

QString EstimateRegister::branchName(qint64 code)
{
    // A code of zero or below returns empty without a lookup.
    return code > 0 ? masters::Lookups(m_estimate, m_messages).branchName(code) : QString();
}

} // namespace vela::reg
