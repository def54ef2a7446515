/*
 * Starts a copy of the running test program as a child workstation, optionally kills it once a
 * delay has passed since its first output, and reports whether it ran to a clean exit. After a
 * kill, the parent waits until the server has dropped the dead child's attachments, so that its
 * next queries see only what the server kept. killSeed and killDelay choose repeatable kill
 * moments. writeSmallWorkingSet and workingSetOf write, and read back, the three-line working set
 * that a load is compared against.
 */
#include "killedchild.h"

#include "db/transaction.h"
#include "registertestsupport.h"
#include "sheet/cover.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace vela::test {

namespace {

// Checks one database at a time, counting every 50 ms. Each count runs in its own committed
// transaction. Any database still holding the pid after a minute aborts the whole test program.
void waitUntilTheServerDropped(qint64 pid, const std::vector<db::Connection *> &databases)
{
    // Attachments are seen per database.
    for (db::Connection *database : databases) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            db::Transaction tx(*database);
            const qint64 attached = *tx.queryOne(QStringLiteral("select count(*) N from "
                                                                "MON$ATTACHMENTS where "
                                                                "MON$REMOTE_PID=:PID"),
                                                 {{QStringLiteral("PID"), pid}})
                                             .int64(QStringLiteral("N"));
            tx.commit();
            if (attached == 0)
                break;
            // The minute is counted per database, so with several databases the total wait can be
            // longer.
            if (waited.elapsed() > 60000)
                qFatal("the server kept the killed workstation's attachment for a minute");
            QThread::msleep(50);
        }
    }
}

} // namespace

ChildRun runChild(const QStringList &args,
                  std::optional<int> delayMs,
                  const std::vector<db::Connection *> &databases)
{
    QProcess child;
    // Only stderr is forwarded. Stdout stays on the read channel, so waitForReadyRead can see the
    // child's "ready" line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    // Timing starts only after the first output, so the child's start-up and connecting are not
    // counted in elapsedMs.
    if (!child.waitForStarted() || !child.waitForReadyRead(30000))
        qFatal("the child workstation did not start");
    QElapsedTimer timer;
    timer.start();
    // With no delay, or when the child ends within it, this falls through to the normal exit check
    // below.
    if (delayMs && !child.waitForFinished(*delayMs)) {
        // The pid is taken before the kill, because processId gives 0 once the process has ended.
        const qint64 pid = child.processId();
        child.kill();
        child.waitForFinished();
        // Elapsed time is read before waiting on the server, so it covers only the child's run up
        // to its kill.
        const qint64 elapsed = timer.elapsed();
        waitUntilTheServerDropped(pid, databases);
        return {false, elapsed};
    }
    // A crash or a nonzero exit code reports finished as false.
    child.waitForFinished(300000);
    return {child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, timer.elapsed()};
}

quint32 killSeed(quint32 defaultSeed)
{
    const quint32 seed = qEnvironmentVariableIsSet("VELA_KILL_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("VELA_KILL_SEED"))
                                 : defaultSeed;
    qInfo("kill points from seed %u (set VELA_KILL_SEED to repeat another run)", seed);
    return seed;
}

int killDelay(QRandomGenerator &dice, qint64 durationMs, int point, int points)
{
    // Point p falls in the p-th of `points` equal slices of the duration. For example, 2000 ms,
    // point 3 of 20 and a dice roll of 0.5 give 2000 × 3.5 / 20 = 350 ms.
    return int(double(durationMs) * (point + dice.generateDouble()) / points);
}

void writeSmallWorkingSet(db::Connection &work, const QString &job)
{
    db::Transaction tx(work);
    // Clearing M_2W first makes the set exactly these three lines, so workingSetOf afterwards
    // reads (job, 3).
    tx.exec(QStringLiteral("delete from M_2W"));
    sheet::insertLines(tx,
                       {pricedLine({1, 0, 0, 1}, QStringLiteral("仮設工事"), u"1"_qs, 100),
                        pricedLine({1, 1, 0, 1}, QStringLiteral("足場"), u"1"_qs, 100),
                        pricedLine({1, 1, 1, 1}, QStringLiteral("単管"), u"1"_qs, 100)});
    sheet::storeCover(tx, coverWith(job, QDate(2026, 12, 1)));
    tx.commit();
}

std::pair<QString, qint64> workingSetOf(db::Connection &work)
{
    db::Transaction tx(work);
    const QString job = tx.queryOne(QStringLiteral("select NAME02 from M_1"))
                                .textOrEmpty(QStringLiteral("NAME02"));
    const qint64 lines = *tx.queryOne(QStringLiteral("select count(*) N from M_2W"))
                                  .int64(QStringLiteral("N"));
    tx.commit();
    return {job, lines};
}

} // namespace vela::test
