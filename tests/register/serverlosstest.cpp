#include "register/estimateregister.h"
#include "register/registration.h"

#include "app/localserver.h"
#include "base/operation.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "registertestsupport.h"
#include "schema/estimatedatabase.h"
#include "schema/schemaupgrade.h"
#include "sheet/cover.h"
#include "sheet/coverbook.h"
#include "sheet/sheetdata.h"
#include "workingset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace vela;
using sheet::Level;

namespace {

constexpr int registeredLineCount = 3000;
constexpr int killDelayMs = 1000;

// When the server goes away, seen from the operation.
enum class Moment {
    // While the operation runs: its transaction has started and is waiting for the server.
    InTheMiddle,
    // While the workstation was idle; the server is still down when the operation starts.
    WhileIdleStillDown,
    // While the workstation was idle; the server is back by the time the operation starts.
    WhileIdleBackAgain,
};

// A process that has died is gone or a zombie that nobody reaped yet.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    const char state = end >= 0 && end + 2 < text.size() ? text.at(end + 2) : 'X';
    return state != 'Z' && state != 'X';
}

// A database server of the test's own, on a port of its own: the suite's server is shared by
// the tests that run beside this one and must stay up.
class OwnServer
{
public:
    OwnServer()
    {
        m_options.root = QStringLiteral(VELA_SERVERLOSS_ROOT);
        m_options.port = VELA_SERVERLOSS_PORT;
        m_options.password = vela::test::testServerPassword();
    }

    void start()
    {
        QDir().mkpath(m_options.root);
        app::LocalServer(m_options).ensureRunning();
    }

    // As a crash would: the clients get no word from the server.
    void kill() { signal(SIGKILL); }

    // The server stops answering: clients wait for replies that do not come.
    void freeze() { signal(SIGSTOP); }

    void stop() { app::LocalServer::stop(m_options.root, m_options.port); }

    db::ConnectionParams params(const QString &label) const
    {
        db::ConnectionParams p;
        p.database = QStringLiteral("%1/%2-%3.fdb").arg(m_options.root, label).arg(getpid());
        p.port = m_options.port;
        p.password = m_options.password;
        return p;
    }

private:
    void signal(int number)
    {
        QFile in(app::LocalServer(m_options).pidFile());
        if (!in.open(QIODevice::ReadOnly))
            qFatal("the test's server left no pid file");
        const qint64 pid = in.readAll().trimmed().toLongLong();
        ::kill(pid_t(pid), number);
        if (number != SIGKILL)
            return;
        QElapsedTimer waited;
        waited.start();
        while (running(pid) || app::LocalServer::isAnswering(m_options.port)) {
            if (waited.elapsed() > 15000)
                qFatal("the killed server did not go away");
            QThread::msleep(20);
        }
    }

    app::LocalServer::Options m_options;
};

db::ConnectionParams creating(db::ConnectionParams p)
{
    p.createDatabase = true;
    return p;
}

// Every column of the working header, in one text.
QString coverDump(db::Connection &work)
{
    db::Transaction tx(work);
    QString all;
    for (const db::Row &row : tx.query(QStringLiteral("select * from M_1")))
        for (int i = 0; i < row.size(); ++i)
            all += row.at(i).toDebugString() + QChar(u'|');
    tx.commit();
    return all;
}

QStringList workingLines(db::Connection &work)
{
    db::Transaction tx(work);
    const QStringList dump = test::tableDump(tx);
    tx.commit();
    return dump;
}

QStringList shownFigures(const sheet::WorkingSheets &sheets, Level level)
{
    QStringList figures;
    for (const sheet::Line &line : sheets.sheet(level).lines)
        figures.append(test::figures(line));
    return figures;
}

qint64 count(db::Connection &c, const QString &sql)
{
    db::Transaction tx(c);
    const qint64 n = *tx.queryOne(sql).int64(QStringLiteral("N"));
    tx.commit();
    return n;
}

} // namespace

// The database server going away during a row edit, a registration and a search of the
// estimate list, or between two operations: the user reads the program's one message, the
// working set and the Estimate database are as before the operation, and once the server is
// back the next operation works without the user doing anything about the connection.
class ServerLossTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void aRowEditIsToldOnceAndLeavesTheLineAsItWas_data() { moments(); }
    void aRowEditIsToldOnceAndLeavesTheLineAsItWas();
    void aRegistrationIsToldOnceAndRegistersNothing_data() { moments(); }
    void aRegistrationIsToldOnceAndRegistersNothing();
    void aListSearchIsToldOnceAndHandsBackNoRows_data() { moments(); }
    void aListSearchIsToldOnceAndHandsBackNoRows();

private:
    void moments();
    // Runs `operation` with the server going away at `moment`: InTheMiddle leaves it to
    // `middle`, which arranges the kill within the operation. Returns the operation's result.
    bool throughLoss(Moment moment,
                     const std::function<void()> &middle,
                     const std::function<bool()> &operation);
    // Kills the server after killDelayMs from a second thread, while this one waits in the
    // operation; returns the thread to join.
    std::thread killLater();
    // The messages shown are the questions asked before the server went away, and then the
    // program's one message about it.
    void checkToldOnce(const test::ScriptedMessages &messages, const QStringList &asked = {});

    OwnServer m_server;
    std::unique_ptr<db::Connection> m_shared; // the Estimate database, as the test reads it
    std::unique_ptr<db::Connection> m_editWork;
    std::unique_ptr<db::Connection> m_registerWork;
    std::unique_ptr<db::Connection> m_estimate; // the workstation's attachment to it
    test::ScriptedMessages m_messages;
    test::ScriptedChooser m_chooser;
    test::FixedClock m_clock{QDateTime(QDate(2026, 12, 1), QTime(9, 30))};
};

void ServerLossTest::moments()
{
    QTest::addColumn<Moment>("moment");
    QTest::newRow("in the middle") << Moment::InTheMiddle;
    QTest::newRow("while idle, still down") << Moment::WhileIdleStillDown;
    QTest::newRow("while idle, back again") << Moment::WhileIdleBackAgain;
}

void ServerLossTest::initTestCase()
{
    m_server.start();
    for (const char *label : {"shared", "edit", "register"})
        QFile::remove(m_server.params(QLatin1String(label)).database);

    m_shared = std::make_unique<db::Connection>(creating(m_server.params(u"shared"_qs)));
    m_shared->connect();
    db::Transaction ddl(*m_shared);
    for (const QString &statement : schema::estimateDatabaseDdl())
        ddl.exec(statement);
    ddl.commit();
    db::Transaction fill(*m_shared);
    fill.exec(QStringLiteral("insert into MAS_SYAIN (CD, NAME) values (1, '佐藤')"));
    fill.exec(
            QStringLiteral("insert into LOOK_TAX_RATE (E_DATE01, RATE) values ('2019-10-01', 10)"));
    fill.commit();
    m_estimate = std::make_unique<db::Connection>(m_server.params(u"shared"_qs));

    // The edited estimate: one work type, one breakdown line, and on its detail sheet one line
    // in a group with its subtotal row.
    m_editWork = std::make_unique<db::Connection>(creating(m_server.params(u"edit"_qs)));
    m_editWork->connect();
    schema::prepareLocalDatabase(*m_editWork);
    db::Transaction edit(*m_editWork);
    sheet::Line grouped = test::pricedLine({1, 1, 1, 1}, QStringLiteral("単管"), u"1"_qs, 100, 80);
    grouped.gMode = 1;
    sheet::insertLines(edit,
                       {test::pricedLine({1, 0, 0, 1}, QStringLiteral("仮設工事"), u"1"_qs, 0),
                        test::pricedLine({1, 1, 0, 1}, QStringLiteral("足場"), u"1"_qs, 0),
                        grouped,
                        test::subtotalLine({1, 1, 2, 2}, 1)});
    edit.commit();

    // The registered estimate: enough lines that registering takes a while.
    m_registerWork = std::make_unique<db::Connection>(creating(m_server.params(u"register"_qs)));
    m_registerWork->connect();
    schema::prepareLocalDatabase(*m_registerWork);
    db::Transaction generated(*m_registerWork);
    bench::generateWorkingSet(generated, registeredLineCount, 11);
    sheet::storeCover(generated,
                      test::coverWith(QStringLiteral("倉庫新築工事"), QDate(2026, 12, 1)));
    generated.commit();
}

void ServerLossTest::init()
{
    // a failed test may have left the server down
    m_server.start();
}

void ServerLossTest::cleanupTestCase()
{
    m_server.start();
    m_estimate.reset();
    for (auto *database : {&m_shared, &m_editWork, &m_registerWork}) {
        if (!*database)
            continue;
        try {
            (*database)->disconnect(); // an attachment from before the last restart
        } catch (const db::DbError &) {
        }
        try {
            (*database)->dropDatabase();
        } catch (const db::DbError &) {
            QFile::remove((*database)->params().database);
        }
        database->reset();
    }
    m_server.stop();
}

bool ServerLossTest::throughLoss(Moment moment,
                                 const std::function<void()> &middle,
                                 const std::function<bool()> &operation)
{
    switch (moment) {
    case Moment::InTheMiddle:
        middle();
        break;
    case Moment::WhileIdleStillDown:
        m_server.kill();
        break;
    case Moment::WhileIdleBackAgain:
        m_server.kill();
        m_server.start();
        break;
    }
    return operation();
}

std::thread ServerLossTest::killLater()
{
    return std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(killDelayMs));
        m_server.kill();
    });
}

void ServerLossTest::checkToldOnce(const test::ScriptedMessages &messages, const QStringList &asked)
{
    QCOMPARE(messages.shown.join(u" | "),
             (asked + QStringList{base::lostConnectionMessage()}).join(u" | "));
}

void ServerLossTest::aRowEditIsToldOnceAndLeavesTheLineAsItWas()
{
    QFETCH(Moment, moment);
    db::Connection &work = *m_editWork;
    m_messages.script({});
    sheet::WorkingSheets sheets(work, m_messages, m_clock);
    QVERIFY(sheets.showSummary());
    QVERIFY(sheets.goDown());
    QVERIFY(sheets.goDown());
    const QStringList storedBefore = workingLines(work);
    const QStringList shownBefore = shownFigures(sheets, Level::Detail);
    // each round types a quantity the line does not hold yet
    static int round = 0;
    const QString typed = QString::number(2 + round++);
    const auto edit = [&] {
        return sheets.editCell(Level::Detail, 0, QStringLiteral("M_KAZU"), typed);
    };

    // In the middle: another transaction holds the group's subtotal row, so the edit has
    // written the line and waits to bring the subtotal up to date when the server dies.
    std::unique_ptr<db::Connection> other;
    std::unique_ptr<db::Transaction> holding;
    std::thread killer;
    QElapsedTimer timer;
    qint64 editMs = 0;
    const bool done = throughLoss(
            moment,
            [&] {
                other = std::make_unique<db::Connection>(work.params());
                holding = std::make_unique<db::Transaction>(*other);
                holding->exec(QStringLiteral("UPDATE M_2W set NAME03=NAME03 where L_KUBUN=1 and "
                                             "M_KUBUN=1 and S_KUBUN=2"));
                killer = killLater();
            },
            [&] {
                timer.start();
                const bool edited = edit();
                editMs = timer.elapsed();
                return edited;
            });
    if (killer.joinable()) {
        killer.join();
        QVERIFY2(editMs >= killDelayMs, "the edit ended before the server went away");
    }
    holding.reset();
    other.reset();

    if (moment == Moment::WhileIdleBackAgain) {
        QVERIFY(done);
        QVERIFY(m_messages.shown.isEmpty());
    } else {
        QVERIFY(!done);
        checkToldOnce(m_messages);
        QCOMPARE(shownFigures(sheets, Level::Detail), shownBefore);
        if (moment == Moment::WhileIdleStillDown) {
            m_messages.script({});
            QVERIFY(!edit());
            checkToldOnce(m_messages);
        }
        m_server.start();
        QCOMPARE(workingLines(work), storedBefore);

        m_messages.script({});
        QVERIFY(edit());
        QVERIFY(m_messages.shown.isEmpty());
    }
    QCOMPARE(sheets.line(Level::Detail, 0)->mKazu, test::quantity(typed));
    QVERIFY(workingLines(work) != storedBefore);
}

void ServerLossTest::aRegistrationIsToldOnceAndRegistersNothing()
{
    QFETCH(Moment, moment);
    db::Connection &work = *m_registerWork;
    db::Connection &shared = *m_shared;
    sheet::WorkingSheets sheets(work, m_messages, m_clock);
    sheet::CoverHeader header = test::coverWith(QStringLiteral("倉庫新築工事"), QDate(2026, 12, 1));
    // The figures of the cover page as showing it leaves them; registering confirms them first.
    m_messages.script({});
    QVERIFY(sheet::CoverBook(sheets).confirm(header));
    const QStringList linesBefore = workingLines(work);
    const QString coverBefore = coverDump(work);
    const auto estimates = [&] {
        return count(shared, QStringLiteral("select count(*) N from DAT_MITUMORI_H"));
    };
    const qint64 estimatesBefore = estimates();
    const qint64 registeredLinesBefore
            = count(shared, QStringLiteral("select count(*) N from DAT_MITUMORI_M"));

    // 登録しますか？ はい; 本日日付をセットしますか？ いいえ
    const std::deque<bool> answers{true, false};
    const QStringList questions{QStringLiteral("登録しますか？"),
                                QStringLiteral("本日日付をセットしますか？")};
    reg::RegisterContext context{sheets, *m_estimate, m_chooser, QStringLiteral("PC-LOSS"), 1};
    int killedAt = 0;
    const auto registering = [&] {
        return reg::registerEstimate(context, header).succeeded;
    };

    m_messages.script(moment == Moment::WhileIdleStillDown ? std::deque<bool>{} : answers);
    const bool done = throughLoss(
            moment,
            [&] {
                // Stopped between two lines written to the shared copy, half way through.
                context.progress = [&](int written, int total) {
                    if (written == total / 2 && killedAt == 0) {
                        killedAt = written;
                        m_server.kill();
                    }
                };
            },
            registering);
    context.progress = {};
    if (moment == Moment::InTheMiddle)
        QVERIFY(killedAt > 0);

    if (moment == Moment::WhileIdleBackAgain) {
        QVERIFY(done);
        QCOMPARE(m_messages.shown, questions + QStringList{QStringLiteral("登録しました。")});
    } else {
        QVERIFY(!done);
        // The cover page reads its totals again after registering; that says nothing more.
        QVERIFY(!sheet::CoverBook(sheets).readLines());
        checkToldOnce(m_messages, moment == Moment::InTheMiddle ? questions : QStringList());
        if (moment == Moment::WhileIdleStillDown) {
            m_messages.script({});
            QVERIFY(!registering());
            checkToldOnce(m_messages);
        }
        m_server.start();
        QCOMPARE(workingLines(work), linesBefore);
        QCOMPARE(coverDump(work), coverBefore);
        QCOMPARE(estimates(), estimatesBefore);
        QCOMPARE(count(shared, QStringLiteral("select count(*) N from DAT_MITUMORI_M")),
                 registeredLinesBefore);

        m_messages.script(answers);
        QVERIFY(registering());
        QCOMPARE(m_messages.shown, questions + QStringList{QStringLiteral("登録しました。")});
    }
    // One estimate more, whole, under a number the generator has handed out; no editing mark
    // left on an estimate that is not there.
    QCOMPARE(estimates(), estimatesBefore + 1);
    const qint64 number = header.estimateNo.value_or(0);
    QCOMPARE(count(shared,
                   QStringLiteral("select count(*) N from DAT_MITUMORI_M where M_NO=%1")
                           .arg(number)),
             count(shared, QStringLiteral("select count(*) N from DAT_MITUMORI_M"))
                     - registeredLinesBefore);
    QVERIFY(count(shared,
                  QStringLiteral("select count(*) N from DAT_MITUMORI_M where M_NO=%1").arg(number))
            > registeredLineCount / 2);
    QCOMPARE(count(shared,
                   QStringLiteral("select count(*) N from DAT_MITUMORI_H where "
                                  "M_NO > GEN_ID(MITUMORI_H_ID, 0)")),
             qint64(0));
    QCOMPARE(count(shared,
                   QStringLiteral("select count(*) N from MAS_SYAIN s where IN_00 is not null "
                                  "and not exists (select 1 from DAT_MITUMORI_H h where "
                                  "h.M_NO=cast(s.IN_00 as integer))")),
             qint64(0));
    // the next round registers a new estimate again
    db::Transaction forget(work);
    forget.exec(QStringLiteral("UPDATE M_1 set M_NO=null"));
    forget.commit();
}

void ServerLossTest::aListSearchIsToldOnceAndHandsBackNoRows()
{
    QFETCH(Moment, moment);
    const qint64 registered
            = count(*m_shared, QStringLiteral("select count(*) N from DAT_MITUMORI_H"));
    QVERIFY(registered > 0);
    reg::EstimateRegister list(*m_estimate, m_messages, m_clock);
    const auto search = [&] {
        return list.search(reg::EstimateSearch{}, std::nullopt);
    };
    m_messages.script({});
    QVERIFY(search()); // the list has been used before

    // In the middle: the server stops answering as the search asks for its rows, and dies
    // while the search waits for them.
    std::thread killer;
    QElapsedTimer timer;
    std::optional<std::vector<reg::EstimateListRow>> rows;
    qint64 searchMs = 0;
    throughLoss(
            moment,
            [&] {
                m_server.freeze();
                killer = killLater();
            },
            [&] {
                timer.start();
                rows = search();
                searchMs = timer.elapsed();
                return rows.has_value();
            });
    if (killer.joinable()) {
        killer.join();
        QVERIFY2(searchMs >= killDelayMs, "the search ended before the server went away");
    }

    if (moment != Moment::WhileIdleBackAgain) {
        QVERIFY(!rows);
        checkToldOnce(m_messages);
        if (moment == Moment::WhileIdleStillDown) {
            m_messages.script({});
            QVERIFY(!search());
            checkToldOnce(m_messages);
        }
        m_server.start();
        m_messages.script({});
        rows = search();
    }
    QVERIFY(m_messages.shown.isEmpty());
    QVERIFY(rows);
    QCOMPARE(qint64(rows->size()), registered);
}

QTEST_GUILESS_MAIN(ServerLossTest)

#include "serverlosstest.moc"
