/*
 * Wraps the register operations of the estimate window in one object that holds the working
 * sheets, the shared estimate connection, the chooser, the workstation name and the staff code.
 * Most calls catch db::DbError, show it through the sheets' messages and return nullopt or false.
 * locked swallows the error without a message, while markEditing and unlock hand straight on to
 * their functions.
 */
#include "estimatedesk.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "sheet/workingsheets.h"

namespace vela::reg {

// An empty workstation name becomes the fixed text PC_NAME, so later operations always get a
// non-empty name.
EstimateDesk::EstimateDesk(sheet::WorkingSheets &sheets,
                           db::Connection &estimate,
                           RegisterChooser &chooser,
                           QString workstation,
                           qint64 staffCode)
    : m_sheets(sheets)
    , m_estimate(estimate)
    , m_chooser(chooser)
    , m_workstation(workstation.isEmpty() ? QStringLiteral("PC_NAME") : std::move(workstation))
    , m_staffCode(staffCode)
{}

RegisterOutcome EstimateDesk::registerEstimate(sheet::CoverHeader &header, bool withoutQuestion)
{
    // A fresh context is built on each call, so registering uses the progress callback that is
    // current at call time; withoutQuestion is passed through as given.
    RegisterContext context{m_sheets,
                            m_estimate,
                            m_chooser,
                            m_workstation,
                            m_staffCode,
                            withoutQuestion,
                            m_progress};
    return reg::registerEstimate(context, header);
}

std::optional<sheet::CoverHeader>
EstimateDesk::load(qint64 number, LoadMode mode, const sheet::CoverHeader &current)
{
    try {
        return loadEstimate({.work = m_sheets.workConnection(),
                             .estimate = m_estimate,
                             .number = number,
                             .mode = mode,
                             .workstation = m_workstation,
                             .current = current,
                             .clock = m_sheets.clock(),
                             .progress = m_progress});
    } catch (const db::DbError &e) {
        // The message adds a request to run 読込 again; nothing was loaded, so the caller gets
        // nullopt.
        m_sheets.messages().notice(QStringLiteral("エラー: ") + base::userMessage(e)
                                   + QStringLiteral("\n\r 再度 読込実行をしてください。"));
        return std::nullopt;
    }
}

bool EstimateDesk::hasLines()
{
    // A read that fails yields no value and counts as no lines. FIRST 1 stops after one row, since
    // only whether M_2W has any row matters.
    return m_sheets
            .read([](db::Transaction &tx) {
                return tx.queryOptional(QStringLiteral("SELECT first 1 CNT FROM M_2W")).has_value();
            })
            .value_or(false);
}

std::optional<sheet::CoverHeader> EstimateDesk::startNew(qint64 previousRate)
{
    try {
        return startNewEstimate(
                m_sheets.workConnection(), m_estimate, m_sheets.clock(), previousRate);
    } catch (const db::DbError &e) {
        m_sheets.messages().notice(QStringLiteral("エラー: ") + base::userMessage(e));
        return std::nullopt;
    }
}

bool EstimateDesk::forgetNumber()
{
    try {
        forgetEstimateNumber(m_sheets.workConnection());
        return true;
    } catch (const db::DbError &e) {
        m_sheets.messages().notice(QStringLiteral("エラー: ") + base::userMessage(e));
        return false;
    }
}

bool EstimateDesk::restore(qint64 number)
{
    try {
        return restoreFromLocalCopy(m_sheets.workConnection(), number);
    } catch (const db::DbError &e) {
        m_sheets.messages().notice(QStringLiteral("エラー: ") + base::userMessage(e));
        return false;
    }
}

bool EstimateDesk::locked(qint64 number)
{
    try {
        // The connection is made ready before the transaction opens. Any DbError, from connecting
        // or from the check, reads as not locked and shows no message.
        m_estimate.ensureConnected();
        db::Transaction tx(m_estimate);
        return estimateLocked(tx, number);
    } catch (const db::DbError &) {
        return false;
    }
}

void EstimateDesk::markEditing(std::optional<qint64> number)
{
    setEditingMark(m_estimate, m_staffCode, number);
}

bool EstimateDesk::unlock(qint64 number)
{
    return unlockEstimate(m_estimate, m_sheets.messages(), number);
}

} // namespace vela::reg
