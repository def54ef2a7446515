#include "register/loading.h"
#include "register/registration.h"

#include "db/transaction.h"
#include "registertestsupport.h"
#include "sheet/cover.h"
#include "workingset.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <iostream>

using namespace vela;

namespace {

constexpr int workingLines = 10000;
constexpr int killPoints = 20;
constexpr quint32 defaultSeed = 20261213;

// Answers every question of registering with はい but keeps the estimate date.
class YesToAll : public base::Messages
{
public:
    void notice(const QString &) override {}
    bool ask(const QString &text) override
    {
        return text != QStringLiteral("本日日付をセットしますか？");
    }
};

class AlwaysOverwrite : public reg::RegisterChooser
{
public:
    reg::RegisterChoice choose() override { return reg::RegisterChoice::Overwrite; }
};

// The workstation of the child process: registers the working set of the work database under
// the given number (0: a new one) with the given job name. Says "ready" once connected, so that
// the parent's kill points fall within registering itself. Exit code 0 when "登録しました。".
int registerAsChild(const QStringList &args)
{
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
    if (const qint64 number = args.value(2).toLongLong(); number > 0)
        header.estimateNo = number;
    std::cout << "ready" << std::endl;
    return reg::registerEstimate(context, header).succeeded ? 0 : 1;
}

// The workstation of the child process: loads the registered estimate into the work database.
int loadAsChild(const QStringList &args)
{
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
    std::cout << "ready" << std::endl;
    return reg::loadEstimate(request) ? 0 : 1;
}

// The working set a loading workstation holds before it loads: three lines under its own
// job name.
void writeSmallWorkingSet(db::Connection &work)
{
    db::Transaction tx(work);
    tx.exec(QStringLiteral("delete from M_2W"));
    sheet::insertLines(tx,
                       {test::pricedLine({1, 0, 0, 1}, QStringLiteral("仮設工事"), u"1"_qs, 100),
                        test::pricedLine({1, 1, 0, 1}, QStringLiteral("足場"), u"1"_qs, 100),
                        test::pricedLine({1, 1, 1, 1}, QStringLiteral("単管"), u"1"_qs, 100)});
    sheet::storeCover(tx, test::coverWith(QStringLiteral("before the load"), QDate(2026, 12, 1)));
    tx.commit();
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
    // The same for a child with other arguments; measures the run into `measured` when given.
    bool runChild(const QStringList &args, std::optional<int> delayMs, qint64 *measured);
    // A commit the child sent just before it died may still be finishing on the server: the
    // checks wait until the server has let go of the dead workstation's attachment.
    void waitUntilTheServerDropped(qint64 pid);
    void verifyConsistent();
    // The delay of kill point i of killPoints, spread over the registering with some jitter.
    int killDelay(int point);

    std::unique_ptr<test::SharedDatabase> m_shared;
    std::unique_ptr<test::WorkDatabase> m_work;
    qint64 m_lineCount = 0;     // lines of one registered estimate
    qint64 m_firstNumber = 0;   // the estimate the overwrite runs replace
    qint64 m_registeringMs = 0; // one registering in the child, from "ready" to its end
    QRandomGenerator m_dice;
    db::Connection *m_childWork = nullptr; // the work database of the child being run
};

void KilledRegistrationTest::initTestCase()
{
    const quint32 seed = qEnvironmentVariableIsSet("VELA_KILL_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("VELA_KILL_SEED"))
                                 : defaultSeed;
    qInfo("kill points from seed %u (set VELA_KILL_SEED to repeat another run)", seed);
    m_dice.seed(seed);
    m_shared = std::make_unique<test::SharedDatabase>();
    m_work = std::make_unique<test::WorkDatabase>(QStringLiteral("killed"));
    m_childWork = &m_work->connection();
    db::Transaction tx(m_work->connection());
    bench::generateWorkingSet(tx, workingLines, 7);
    tx.commit();

    QVERIFY(runChild(0, QStringLiteral("run 0"), std::nullopt));
    db::Transaction shared(m_shared->connection());
    m_firstNumber = *shared.queryOne(QStringLiteral("select max(M_NO) N from DAT_MITUMORI_H"))
                             .int64(QStringLiteral("N"));
    m_lineCount = *shared.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_M"))
                           .int64(QStringLiteral("N"));
    shared.commit();
    QVERIFY(m_lineCount > workingLines / 2);
    qInfo("one registering of %lld lines takes %lld ms in the child", m_lineCount, m_registeringMs);
}

bool KilledRegistrationTest::runChild(qint64 number, const QString &job, std::optional<int> delayMs)
{
    return runChild({QStringLiteral("--register-as-child"),
                     m_shared->params().database,
                     m_work->connection().params().database,
                     QString::number(number),
                     job},
                    delayMs,
                    delayMs ? nullptr : &m_registeringMs);
}

bool KilledRegistrationTest::runChild(const QStringList &args,
                                      std::optional<int> delayMs,
                                      qint64 *measured)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForStarted() || !child.waitForReadyRead(30000))
        qFatal("the child workstation did not start");
    QElapsedTimer timer;
    timer.start();
    if (delayMs && !child.waitForFinished(*delayMs)) {
        const qint64 pid = child.processId();
        child.kill();
        child.waitForFinished();
        waitUntilTheServerDropped(pid);
        return false;
    }
    child.waitForFinished(120000);
    if (measured)
        *measured = timer.elapsed();
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

void KilledRegistrationTest::waitUntilTheServerDropped(qint64 pid)
{
    // Attachments are seen per database: the shared one and the child's work database.
    for (db::Connection *database : {&m_shared->connection(), m_childWork}) {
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
            if (waited.elapsed() > 60000)
                qFatal("the server kept the killed workstation's attachment for a minute");
            QThread::msleep(50);
        }
    }
}

int KilledRegistrationTest::killDelay(int point)
{
    return int(double(m_registeringMs) * (point + m_dice.generateDouble()) / killPoints);
}

void KilledRegistrationTest::verifyConsistent()
{
    db::Transaction tx(m_shared->connection());
    const auto counts = tx.query(QStringLiteral(
            "select h.M_NO, (select count(*) from DAT_MITUMORI_M m where m.M_NO=h.M_NO) N "
            "from DAT_MITUMORI_H h"));
    for (const db::Row &row : counts)
        QVERIFY2(row.int64(QStringLiteral("N")) == m_lineCount,
                 qPrintable(QStringLiteral("estimate %1 holds %2 of %3 lines")
                                    .arg(*row.int64(QStringLiteral("M_NO")))
                                    .arg(*row.int64(QStringLiteral("N")))
                                    .arg(m_lineCount)));
    QCOMPARE(tx.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_M m where not exists "
                                        "(select 1 from DAT_MITUMORI_H h where h.M_NO=m.M_NO)"))
                     .int64(QStringLiteral("N")),
             std::optional<qint64>(0));
    QCOMPARE(tx.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_H h where "
                                        "M_NO > GEN_ID(MITUMORI_H_ID, 0)"))
                     .int64(QStringLiteral("N")),
             std::optional<qint64>(0));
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
        const int delay = killDelay(point);
        const QString job = QStringLiteral("new %1").arg(point);
        db::Transaction before(m_shared->connection());
        const qint64 estimates
                = *before.queryOne(QStringLiteral("select count(*) N from DAT_MITUMORI_H"))
                           .int64(QStringLiteral("N"));
        before.commit();
        const bool finished = runChild(0, job, delay);
        verifyConsistent();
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
        QCOMPARE(now, estimates + withJob);
        if (finished)
            QCOMPARE(withJob, qint64(1));
        qInfo("kill at %5d ms: %s", delay, withJob ? "registered whole" : "nothing registered");
    }
}

void KilledRegistrationTest::aKilledOverwriteLeavesTheOldOrTheNewEstimateWhole()
{
    QString registered = QStringLiteral("run 0");
    for (int point = 0; point < killPoints; ++point) {
        const int delay = killDelay(point);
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
        QCOMPARE(rows.size(), size_t(1));
        const QString now = rows[0].textOrEmpty(QStringLiteral("NAME02"));
        QVERIFY2(now == registered || now == job, qPrintable(now));
        if (finished)
            QCOMPARE(now, job);
        qInfo("kill at %5d ms: %s", delay, now == job ? "new version whole" : "old version whole");
        registered = now;
    }
}

void KilledRegistrationTest::theNextRegistrationAfterTheKillsSucceeds()
{
    QVERIFY(runChild(0, QStringLiteral("after the kills"), std::nullopt));
    QVERIFY(runChild(m_firstNumber, QStringLiteral("overwritten after the kills"), std::nullopt));
    verifyConsistent();
}

void KilledRegistrationTest::aKilledLoadLeavesTheOldOrTheLoadedWorkingSetWhole()
{
    test::WorkDatabase loading(QStringLiteral("loading"));
    const QStringList args{QStringLiteral("--load-as-child"),
                           m_shared->params().database,
                           loading.connection().params().database,
                           QString::number(m_firstNumber)};
    const auto workingSet = [&] {
        db::Transaction tx(loading.connection());
        const QString job = tx.queryOne(QStringLiteral("select NAME02 from M_1"))
                                    .textOrEmpty(QStringLiteral("NAME02"));
        const qint64 lines = *tx.queryOne(QStringLiteral("select count(*) N from M_2W"))
                                      .int64(QStringLiteral("N"));
        tx.commit();
        return std::make_pair(job, lines);
    };
    m_childWork = &loading.connection();
    qint64 loadingMs = 0;
    writeSmallWorkingSet(loading.connection());
    QVERIFY(runChild(args, std::nullopt, &loadingMs));
    const auto loaded = workingSet();
    QVERIFY(loaded.second > workingLines / 2);
    qInfo("one load of %lld lines takes %lld ms in the child", loaded.second, loadingMs);

    for (int point = 0; point < killPoints; ++point) {
        writeSmallWorkingSet(loading.connection());
        const int delay = int(double(loadingMs) * (point + m_dice.generateDouble()) / killPoints);
        const bool finished = runChild(args, delay, nullptr);
        const auto now = workingSet();
        const bool before = now == std::make_pair(QStringLiteral("before the load"), qint64(3));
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
    if (args.value(1) == QStringLiteral("--register-as-child"))
        return registerAsChild(args.mid(2));
    if (args.value(1) == QStringLiteral("--load-as-child"))
        return loadAsChild(args.mid(2));
    KilledRegistrationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "killedregistrationtest.moc"
