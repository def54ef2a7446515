/*
 * Checks that a workstation killed in the middle of registering or loading leaves the databases
 * whole. The program is its own child: main runs registerAsChild or loadAsChild when given their
 * flag, and otherwise runs the test. initTestCase generates a 10000-line working set and times one
 * unkilled registering in a child. The kill slots then spread 20 seeded kill moments over that
 * time and check consistency after each kill. Later slots rely on what earlier ones left, such as
 * m_firstNumber, m_lineCount and the last overwritten job name, so the slots must run in the order
 * they are declared.
 */
#include "register/loading.h"
#include "register/registration.h"

#include "db/transaction.h"
#include "killedchild.h"
#include "registertestsupport.h"
#include "sheet/cover.h"
#include "workingset.h"

#include <QRandomGenerator>
#include <QTest>

#include <iostream>

using namespace vela;

namespace {

// initTestCase later requires that more than half of these lines end up registered.
constexpr int workingLines = 10000;
constexpr int killPoints = 20;
// Used unless VELA_KILL_SEED is set.
constexpr quint32 defaultSeed = 20261213;

// Answers every question of registering with はい but keeps the estimate date.
class YesToAll : public base::Messages
{
public:
    void notice(const QString &) override {}
    bool ask(const QString &text) override
    {
        // Declining only this question keeps the date that the cover header carries.
        return text != QStringLiteral("本日日付をセットしますか？");
    }
};

class AlwaysOverwrite : public reg::RegisterChooser
{
public:
    // Any registering that asks how to proceed overwrites, so a nonzero number replaces that
    // estimate in place.
    reg::RegisterChoice choose() override { return reg::RegisterChoice::Overwrite; }
};

// The workstation of the child process: registers the working set of the work database under
// the given number (0: a new one) with the given job name. Says "ready" once connected, so that
// the parent's kill points fall within registering itself. Exit code 0 when "登録しました。".
int registerAsChild(const QStringList &args)
{
    // Arguments, as KilledRegistrationTest::runChild builds them: shared database name, work
    // database name, estimate number, job name.
    db::Connection shared(test::testServerParams(args.value(0)));
    db::Connection work(test::testServerParams(args.value(1)));
    shared.connect();
    work.connect();
    YesToAll messages;
    AlwaysOverwrite chooser;
    test::FixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 30)));
    sheet::WorkingSheets sheets(work, messages, clock);
    reg::RegisterContext context{sheets, shared, chooser, QStringLiteral("PC-KILLED"), 1};
    sheet::CoverHeader header = test::coverWith(args.value(3), QDate(2026, 12, 1));
    // A missing or non-numeric number parses to 0, which leaves the header without a number and
    // registers a new estimate.
    if (const qint64 number = args.value(2).toLongLong(); number > 0)
        header.estimateNo = number;
    // std::endl flushes the line, so the parent's waitForReadyRead sees it before registering
    // starts.
    std::cout << "ready" << std::endl;
    return reg::registerEstimate(context, header).succeeded ? 0 : 1;
}

// The workstation of the child process: loads the registered estimate into the work database.
int loadAsChild(const QStringList &args)
{
    // Arguments: shared database name, the work database to load into, and the estimate number.
    db::Connection shared(test::testServerParams(args.value(0)));
    db::Connection work(test::testServerParams(args.value(1)));
    shared.connect();
    work.connect();
    test::FixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 30)));
    reg::LoadRequest request{.work = work,
                             .estimate = shared,
                             .number = args.value(2).toLongLong(),
                             .mode = reg::LoadMode::Normal,
                             .workstation = QStringLiteral("PC-KILLED"),
                             .current = {},
                             .clock = clock};
    // Printed after connecting, so the parent's kill moments fall within the load itself.
    std::cout << "ready" << std::endl;
    return reg::loadEstimate(request) ? 0 : 1;
}

} // namespace

// A workstation killed at any moment of registering leaves the shared database as consistent
// as before: each estimate whole or not there, the number generator ahead of every number, no
// editing mark on an estimate that does not exist, and the next registering works.
class KilledRegistrationTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void aKilledNewRegistrationLeavesEachEstimateWholeOrAbsent();
    void aKilledOverwriteLeavesTheOldOrTheNewEstimateWhole();
    void theNextRegistrationAfterTheKillsSucceeds();
    void aKilledLoadLeavesTheOldOrTheLoadedWorkingSetWhole();

private:
    // Starts the child on the job name; kills it after `delayMs` from its "ready" unless it
    // ended by then. Returns whether it ran to its end.
    bool runChild(qint64 number, const QString &job, std::optional<int> delayMs);
    void verifyConsistent();

    std::unique_ptr<test::SharedDatabase> m_shared;
    std::unique_ptr<test::WorkDatabase> m_work;
    // Every estimate must hold exactly this many lines for verifyConsistent to pass.
    qint64 m_lineCount = 0;     // lines of one registered estimate
    qint64 m_firstNumber = 0;   // the estimate the overwrite runs replace
    // Updated by each unkilled run; each kill slot spreads its delays over this value.
    qint64 m_registeringMs = 0; // one registering in the child, from "ready" to its end
    // Seeded once, so one seed fixes the delays of every kill slot in turn.
    QRandomGenerator m_dice;
};

void KilledRegistrationTest::initTestCase()
{
    m_dice.seed(test::killSeed(defaultSeed));
    m_shared = std::make_unique<test::SharedDatabase>();
    m_work = std::make_unique<test::WorkDatabase>(QStringLiteral("killed"));
    db::Transaction tx(m_work->connection());
    // Every registering child registers these generated lines from m_work.
    bench::generateWorkingSet(tx, workingLines, 7);
    tx.commit();

    // This first registering runs unkilled, so it also sets m_registeringMs. The max number and
    // the line count below are taken over the whole tables.
    QVERIFY(runChild(0, QStringLiteral("run 0"), std::nullopt));
    db::Transaction shared(m_shared->connection());
    m_firstNumber = *shared.queryOne(QStringLiteral("select max(M_NO) N from DAT_MITUMORI_H"))
                             .int64(QStringLiteral("N"));
    m_lineCount = *shared.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_M"))
                           .int64(QStringLiteral("N"));
    shared.commit();
    // More than 5000 of the 10000 generated lines must arrive.
    QVERIFY(m_lineCount > workingLines / 2);
    qInfo("one registering of %lld lines takes %lld ms in the child", m_lineCount, m_registeringMs);
}

bool KilledRegistrationTest::runChild(qint64 number, const QString &job, std::optional<int> delayMs)
{
    const test::ChildRun run = test::runChild({QStringLiteral("--register-as-child"),
                                               m_shared->params().database,
                                               m_work->connection().params().database,
                                               QString::number(number),
                                               job},
                                              delayMs,
                                              {&m_shared->connection(), &m_work->connection()});
    if (!delayMs)
        m_registeringMs = run.elapsedMs;
    return run.finished;
}

void KilledRegistrationTest::verifyConsistent()
{
    db::Transaction tx(m_shared->connection());
    // Per-estimate line counts. Any count other than m_lineCount means a partly written or partly
    // removed estimate.
    const auto counts = tx.query(QStringLiteral(
            "select h.M_NO, (select count(*) from DAT_MITUMORI_M m where m.M_NO=h.M_NO) N "
            "from DAT_MITUMORI_H h"));
    for (const db::Row &row : counts)
        QVERIFY2(row.int64(QStringLiteral("N")) == m_lineCount,
                 qPrintable(QStringLiteral("estimate %1 holds %2 of %3 lines")
                                    .arg(*row.int64(QStringLiteral("M_NO")))
                                    .arg(*row.int64(QStringLiteral("N")))
                                    .arg(m_lineCount)));
    // Lines whose header is missing are also inconsistent.
    QCOMPARE(tx.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_M m where not exists "
                                        "(select 1 from DAT_MITUMORI_H h where h.M_NO=m.M_NO)"))
                     .int64(QStringLiteral("N")),
             std::optional<qint64>(0));
    // GEN_ID with an increment of 0 reads the generator without moving it. A number above it could
    // be handed out again by the next registering.
    QCOMPARE(tx.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_H h where "
                                        "M_NO > GEN_ID(MITUMORI_H_ID, 0)"))
                     .int64(QStringLiteral("N")),
             std::optional<qint64>(0));
    // A non-null IN_00 in MAS_SYAIN must name an existing estimate.
    QCOMPARE(tx.queryOne(QStringLiteral("select count(*) N from MAS_SYAIN s where IN_00 is not "
                                        "null and not exists (select 1 from DAT_MITUMORI_H h "
                                        "where h.M_NO=cast(s.IN_00 as integer))"))
                     .int64(QStringLiteral("N")),
             std::optional<qint64>(0));
    tx.commit();
}

void KilledRegistrationTest::aKilledNewRegistrationLeavesEachEstimateWholeOrAbsent()
{
    for (int point = 0; point < killPoints; ++point) {
        const int delay = test::killDelay(m_dice, m_registeringMs, point, killPoints);
        const QString job = QStringLiteral("new %1").arg(point);
        db::Transaction before(m_shared->connection());
        const qint64 estimates
                = *before.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_H"))
                           .int64(QStringLiteral("N"));
        before.commit();
        const bool finished = runChild(0, job, delay);
        verifyConsistent();
        // A QVERIFY failure returns only from verifyConsistent. The failure flag is checked here
        // so the loop stops instead of killing more children on a broken database.
        if (QTest::currentTestFailed())
            qFatal("inconsistent after a kill at %d ms", delay);
        db::Transaction after(m_shared->connection());
        const qint64 withJob = *after.queryOne(QStringLiteral("select count(*) N from "
                                                              "DAT_MITUMORI_H where NAME02=:J"),
                                               {{QStringLiteral("J"), job}})
                                        .int64(QStringLiteral("N"));
        const qint64 now = *after.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_H"))
                                    .int64(QStringLiteral("N"));
        after.commit();
        // The count may grow only by estimates carrying this run's job name. A kill therefore adds
        // either one whole estimate or nothing.
        QCOMPARE(now, estimates + withJob);
        // A child that finished must have registered exactly one estimate.
        if (finished)
            QCOMPARE(withJob, qint64(1));
        qInfo("kill at %5d ms: %s", delay, withJob ? "registered whole" : "nothing registered");
    }
}

void KilledRegistrationTest::aKilledOverwriteLeavesTheOldOrTheNewEstimateWhole()
{
    // This holds the job name currently stored under m_firstNumber. Each point must find either it
    // or the new job.
    QString registered = QStringLiteral("run 0");
    for (int point = 0; point < killPoints; ++point) {
        const int delay = test::killDelay(m_dice, m_registeringMs, point, killPoints);
        const QString job = QStringLiteral("overwrite %1").arg(point);
        const bool finished = runChild(m_firstNumber, job, delay);
        verifyConsistent();
        if (QTest::currentTestFailed())
            qFatal("inconsistent after a kill at %d ms", delay);
        db::Transaction tx(m_shared->connection());
        const auto rows
                = tx.query(QStringLiteral("select NAME02 from DAT_MITUMORI_H where M_NO=:N"),
                           {{QStringLiteral("N"), m_firstNumber}});
        tx.commit();
        // The header under the number must be there exactly once after every kill.
        QCOMPARE(rows.size(), size_t(1));
        const QString now = rows[0].textOrEmpty(QStringLiteral("NAME02"));
        QVERIFY2(now == registered || now == job, qPrintable(now));
        if (finished)
            QCOMPARE(now, job);
        qInfo("kill at %5d ms: %s", delay, now == job ? "new version whole" : "old version whole");
        // If the overwrite landed, the new job becomes the old version for the next point.
        registered = now;
    }
}

void KilledRegistrationTest::theNextRegistrationAfterTheKillsSucceeds()
{
    // After all 40 kills, both a new registering and an overwrite still succeed.
    QVERIFY(runChild(0, QStringLiteral("after the kills"), std::nullopt));
    QVERIFY(runChild(m_firstNumber, QStringLiteral("overwritten after the kills"), std::nullopt));
    verifyConsistent();
}

void KilledRegistrationTest::aKilledLoadLeavesTheOldOrTheLoadedWorkingSetWhole()
{
    // A separate work database, so m_work keeps the working set that registering uses.
    test::WorkDatabase loading(QStringLiteral("loading"));
    const QStringList args{QStringLiteral("--load-as-child"),
                           m_shared->params().database,
                           loading.connection().params().database,
                           QString::number(m_firstNumber)};
    const std::vector<db::Connection *> attached{&m_shared->connection(), &loading.connection()};
    // The three-line set is written before the timed load, so its result can be told apart from
    // the state before the load.
    test::writeSmallWorkingSet(loading.connection(), u"before the load"_qs);
    // An unkilled load gives the timing for the kill points and the expected whole result.
    const test::ChildRun full = test::runChild(args, std::nullopt, attached);
    QVERIFY(full.finished);
    const qint64 loadingMs = full.elapsedMs;
    const auto loaded = test::workingSetOf(loading.connection());
    QVERIFY(loaded.second > workingLines / 2);
    qInfo("one load of %lld lines takes %lld ms in the child", loaded.second, loadingMs);

    for (int point = 0; point < killPoints; ++point) {
        // The set is rewritten before every point, so each kill starts from the same state.
        test::writeSmallWorkingSet(loading.connection(), u"before the load"_qs);
        const int delay = test::killDelay(m_dice, loadingMs, point, killPoints);
        const bool finished = test::runChild(args, delay, attached).finished;
        const auto now = test::workingSetOf(loading.connection());
        // The state before the load is exactly the job "before the load" with 3 lines.
        const bool before = now == std::make_pair(QStringLiteral("before the load"), qint64(3));
        // Any other state must equal the complete load; a partial load fails here.
        QVERIFY2(before || now == loaded,
                 qPrintable(QStringLiteral("after a kill at %1 ms: %2 with %3 lines")
                                    .arg(delay)
                                    .arg(now.first)
                                    .arg(now.second)));
        if (finished)
            QCOMPARE(now, loaded);
        qInfo("kill at %5d ms: %s", delay, before ? "working set as before" : "loaded whole");
    }
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments();
    // A child flag must be the first argument. mid(2) drops the program path and the flag.
    if (args.value(1) == QStringLiteral("--register-as-child"))
        return registerAsChild(args.mid(2));
    if (args.value(1) == QStringLiteral("--load-as-child"))
        return loadAsChild(args.mid(2));
    KilledRegistrationTest test;
    // qExec receives the original argc and argv, which hold no child flag on this path.
    return QTest::qExec(&test, argc, argv);
}

#include "killedregistrationtest.moc"
