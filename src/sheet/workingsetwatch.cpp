#include "workingsetwatch.h"

#include "base/operation.h"

#include <QCoreApplication>

#include <cerrno>
#include <signal.h>

namespace vela::sheet {

namespace {

// The row of M_WSET; the table holds one.
constexpr qint64 watchRow = 1;

// A process of this machine is still there (the work database is this workstation's own, so
// the process that marked it runs here or ran here). A mark left by a process that ended
// without closing holds nothing.
bool processRunning(qint64 process)
{
    if (process <= 0)
        return false;
    return ::kill(pid_t(process), 0) == 0 || errno == EPERM;
}

class QuietMessages : public base::Messages
{
public:
    void notice(const QString &) override {}
    bool ask(const QString &) override { return false; }
};

bool watchTableExists(db::Transaction &tx)
{
    return tx.queryOne(QStringLiteral("select count(*) as N from RDB$RELATIONS "
                                      "where RDB$RELATION_NAME='M_WSET'"))
                   .int64(QStringLiteral("N"))
                   .value_or(0)
           > 0;
}

} // namespace

QString unregisteredWorkMessage()
{
    return QStringLiteral("見積画面に登録されていない変更があります。見積を登録するか見積画面を"
                          "閉じてから、もう一度実行してください。");
}

QString replacedUnderWindowMessage()
{
    return QStringLiteral("作業中の見積が他のプログラムで書き換えられたため、読み込み直しました。");
}

bool admitOutsideWrite(db::Transaction &tx, base::Messages &messages)
{
    // A work database no estimate window of this kind has opened yet: no window to protect
    // and none to tell.
    if (!watchTableExists(tx))
        return true;
    // Taking the row first holds off a window's edit until this write has ended.
    const db::Params id = {{QStringLiteral("ID"), watchRow}};
    tx.exec(QStringLiteral("UPDATE OR INSERT INTO M_WSET (ID) VALUES (:ID) MATCHING (ID)"), id);
    tx.exec(QStringLiteral("UPDATE M_WSET set CHANGES=COALESCE(CHANGES,0)+1 where ID=:ID"), id);
    const db::Row row
            = tx.queryOne(QStringLiteral("select PID,UNREGISTERED from M_WSET where ID=:ID"), id);
    const std::optional<qint64> process = row.int64(QStringLiteral("PID"));
    const bool unregistered = row.int64(QStringLiteral("UNREGISTERED")).value_or(0) != 0;
    if (process && *process != QCoreApplication::applicationPid() && unregistered
        && processRunning(*process)) {
        messages.notice(unregisteredWorkMessage());
        return false;
    }
    return true;
}

WorkingSetWatch::WorkingSetWatch(db::Connection &work, base::Messages &messages, qint64 process)
    : m_work(work)
    , m_messages(messages)
    , m_process(process > 0 ? process : QCoreApplication::applicationPid())
{}

qint64 WorkingSetWatch::readChanges(db::Transaction &tx)
{
    const std::optional<db::Row> row
            = tx.queryOptional(QStringLiteral("select CHANGES from M_WSET where ID=:ID"),
                               {{QStringLiteral("ID"), watchRow}});
    return row ? row->int64(QStringLiteral("CHANGES")).value_or(0) : 0;
}

void WorkingSetWatch::store(db::Transaction &tx)
{
    tx.exec(QStringLiteral("UPDATE OR INSERT INTO M_WSET (ID,PID,UNREGISTERED) "
                           "VALUES (:ID,:PID,:UNREGISTERED) MATCHING (ID)"),
            {{QStringLiteral("ID"), watchRow},
             {QStringLiteral("PID"), m_open ? db::Value(m_process) : db::Value()},
             {QStringLiteral("UNREGISTERED"), qint64(m_unregistered ? 1 : 0)}});
}

bool WorkingSetWatch::open(bool unregistered)
{
    m_unregistered = unregistered;
    return base::write(m_work, m_messages, [&](db::Transaction &tx) {
        m_open = true;
        store(tx);
        m_seenChanges = readChanges(tx);
    });
}

void WorkingSetWatch::close()
{
    if (!m_open)
        return;
    // Only this window's own mark is cleared; a window of another process keeps its own.
    base::write(m_work, m_messages, [&](db::Transaction &tx) {
        tx.exec(QStringLiteral("UPDATE M_WSET set PID=null,UNREGISTERED=0 where ID=:ID and "
                               "PID=:PID"),
                {{QStringLiteral("ID"), watchRow}, {QStringLiteral("PID"), m_process}});
    });
    m_open = false;
}

void WorkingSetWatch::setUnregistered(bool unregistered)
{
    if (m_unregistered == unregistered)
        return;
    m_unregistered = unregistered;
    if (m_open)
        base::write(m_work, m_messages, [&](db::Transaction &tx) { store(tx); });
}

void WorkingSetWatch::markEdited(db::Transaction &tx)
{
    if (!m_open)
        return;
    // The member follows once the edit is done (setUnregistered); a rolled-back edit leaves
    // the mark as it was.
    tx.exec(QStringLiteral("UPDATE OR INSERT INTO M_WSET (ID,PID,UNREGISTERED) "
                           "VALUES (:ID,:PID,1) MATCHING (ID)"),
            {{QStringLiteral("ID"), watchRow}, {QStringLiteral("PID"), m_process}});
}

bool WorkingSetWatch::replacedSinceRead()
{
    // A look the user did not ask for: it attaches nothing again and tells no failure, which
    // the user's next operation meets and tells itself.
    if (!m_open || !m_work.isConnected() || m_work.lost())
        return false;
    QuietMessages quiet;
    const std::optional<qint64> changes
            = base::read(m_work, quiet, [&](db::Transaction &tx) { return readChanges(tx); });
    if (!changes || *changes == m_seenChanges)
        return false;
    m_seenChanges = *changes;
    return true;
}

} // namespace vela::sheet
