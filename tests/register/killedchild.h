#pragma once

#include "db/connection.h"

#include <QRandomGenerator>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vela::test {

// A workstation in a child process of the running test program, killed with SIGKILL at a chosen
// moment. The child is the test program started with `args`; it says "ready" once connected,
// so that the moments counted from then fall within the operation itself.
struct ChildRun
{
    bool finished = false; // ran to its end and exited 0
    qint64 elapsedMs = 0;  // from "ready" to its end or its kill
};

// Runs the child; kills it after `delayMs` from its "ready" unless it ended by then. A commit the
// child sent just before it died may still be finishing on the server: after a kill this waits
// until the server let go of the dead child's attachment to each of `databases`.
ChildRun runChild(const QStringList &args,
                  std::optional<int> delayMs,
                  const std::vector<db::Connection *> &databases);

// The seed of the kill points: VELA_KILL_SEED when set, else `defaultSeed`; printed, so that a
// run can be repeated.
quint32 killSeed(quint32 defaultSeed);

// Kill point `point` of `points`, spread over an operation of `durationMs` with some jitter.
int killDelay(QRandomGenerator &dice, qint64 durationMs, int point, int points);

// The working set a workstation holds before it loads or imports: three lines, and the job name
// `job` on its cover.
void writeSmallWorkingSet(db::Connection &work, const QString &job);

// The job name and the number of lines of a working set.
std::pair<QString, qint64> workingSetOf(db::Connection &work);

} // namespace vela::test
