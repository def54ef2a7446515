#pragma once

#include "appsettings.h"

#include <QString>

#include <map>
#include <optional>

namespace vela::app {

// Holding it keeps every other restore of that database, and the recovery of an interrupted
// one, away; it is let go when the process ends, however it ends.
class RestoreLock
{
public:
    explicit RestoreLock(const QString &liveDatabase);
    ~RestoreLock();
    RestoreLock(const RestoreLock &) = delete;
    RestoreLock &operator=(const RestoreLock &) = delete;

    bool acquired() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A checked candidate about to take the live database's place, and the previous database's
// name once it has been replaced. The generators of the new database are raised to at least
// the values the backup knew (`generatorFloor`) and those the replaced database handed out.
struct SwapPlan
{
    QString live;
    QString candidate;
    QString kept;
    std::map<QString, qint64> generatorFloor;
};

// Where the journal of a swap lies: beside the live database.
QString swapJournalPath(const QString &live);
// Writes the journal of a swap about to begin, synced. Throws base::UserError.
void writeSwapJournal(const SwapPlan &plan);

// Puts the checked candidate in the live database's place: the journal is written, the live
// database shut down (refused, naming them, while other workstations stay attached) and renamed
// to plan.kept, every generator of the candidate raised and the editing marks it carries
// cleared, and the candidate renamed into place. The previous database stays under plan.kept. A
// failure before the new database is in place puts the old one back online and throws
// base::UserError. The caller holds the RestoreLock.
void swapIn(const AppSettings &s, const SwapPlan &plan);

// A swap that a crash interrupted is finished when the previous database had already been set
// aside, and undone otherwise. Returns what to tell the user; none when there was nothing to
// do. Throws base::UserError when another process is restoring right now.
std::optional<QString> recoverInterruptedRestore(const AppSettings &s);

// Refuses (throwing base::UserError that names them) while other workstations are attached to
// the live database.
void refuseWhileAttached(const AppSettings &s);

} // namespace vela::app
