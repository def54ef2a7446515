#include "estimateregister.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "masters/lookups.h"

namespace vela::reg {

EstimateRegister::EstimateRegister(db::Connection &estimate,
                                   db::Connection &work,
                                   base::Messages &messages,
                                   const tools::Clock &clock)
    : m_estimate(estimate)
    , m_work(work)
    , m_messages(messages)
    , m_clock(clock)
{}

std::optional<std::vector<EstimateListRow>>
EstimateRegister::search(const EstimateSearch &search, const std::optional<Sorting> &sorting)
{
    std::vector<EstimateListRow> rows;
    const auto read = [&](db::Transaction &tx) {
        rows = searchEstimates(tx, search, sorting);
    };
    try {
        db::Transaction tx(m_estimate);
        read(tx);
        tx.commit();
        return rows;
    } catch (const db::DbError &) {
        try {
            m_estimate.disconnect();
        } catch (const db::DbError &) {
            // the old connection is gone either way
        }
    }
    if (!base::perform(m_estimate, m_messages, read))
        return std::nullopt;
    return rows;
}

std::optional<std::vector<sheet::Line>>
EstimateRegister::lines(qint64 number, sheet::Level level, qint64 l, qint64 m)
{
    std::vector<sheet::Line> lines;
    if (!base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
            lines = registeredLines(tx, number, level, l, m);
        }))
        return std::nullopt;
    return lines;
}

bool EstimateRegister::copyToScratch(const std::vector<sheet::Line> &lines)
{
    return base::perform(
            m_work, m_messages, [&](db::Transaction &tx) { copyLinesToScratch(tx, lines); });
}

bool EstimateRegister::markDeleted(qint64 number)
{
    return base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        markEstimateDeleted(tx, number, m_clock.today());
    });
}

bool EstimateRegister::changeStatus(qint64 number, const QString &status)
{
    return base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        return changeEstimateStatus(tx, number, status);
    });
}

QString EstimateRegister::branchName(qint64 code)
{
    return code > 0 ? masters::Lookups(m_estimate, m_messages).branchName(code) : QString();
}

} // namespace vela::reg
