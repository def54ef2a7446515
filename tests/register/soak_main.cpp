// Several workstations at once on one shared Estimate database, each in its own process with
// its own program folder and local work database: they register, overwrite, load and search in
// a loop, and afterwards the database is checked against what their journals say.
//
//   vela_soak run [--workstations 8] [--registrations 1000] [--seconds 900] [--seed N] [--keep]
//                 [--kill-server SECONDS]
//
// needs the test server on the build's test port. It prints the throughput and the slowest
// operations and exits 1 when a registering was lost, something was left behind or a user saw
// a text that is not one of the program's messages. With --kill-server the test server is
// killed (SIGKILL) that many seconds into the run and started again five seconds later, as an
// office's server that dies and is brought back: the workstations journal the loss and go on,
// and the check afterwards finds every registering that reported success.
#include "soakcheck.h"
#include "soakworkstation.h"

#include "app/appsettings.h"
#include "app/localserver.h"
#include "app/startuperrors.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "testdatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>
#include <memory>

using namespace vela;

namespace {

constexpr int hotEstimates = 4;

void print(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

QList<qint64> numbersFrom(const QString &list)
{
    QList<qint64> numbers;
    for (const QString &n : list.split(u',', Qt::SkipEmptyParts))
        numbers.append(n.toLongLong());
    return numbers;
}

// One workstation in this process: program folder, name, journal, registerings, seconds,
// seed and the hot numbers.
int runWorkstation(const QStringList &args)
{
    soak::SoakWorkstation ws(args.value(0), args.value(1), args.value(2), args.value(5).toUInt());
    ws.run(args.value(3).toInt(),
           QDeadlineTimer(std::chrono::seconds(args.value(4).toInt())),
           numbersFrom(args.value(6)));
    ws.close();
    return 0;
}

struct Plan
{
    int workstations = 8;
    int registrations = 1000;
    int seconds = 900;
    quint32 seed = 20261213;
    bool keep = false;
    int killServerAt = 0; // seconds into the run; 0 leaves the server alone
};

constexpr int serverDownSeconds = 5;

void startTestServer()
{
    app::LocalServer::Options options;
    options.root = test::testServerRoot();
    options.port = test::testServerPort();
    options.password = test::testServerPassword();
    app::LocalServer(options).ensureRunning();
}

void killTestServer()
{
    if (const qint64 pid = app::LocalServer::runningPid(test::testServerRoot())) {
        ::kill(pid_t(pid), SIGKILL);
        print(u"killed the test server (pid %1)"_qs.arg(pid));
    }
}

// The Estimate database served by the office's own workstation, with a staff member for each
// workstation's user. Returns its connection values.
db::ConnectionParams createOffice(const QString &root, int staff)
{
    app::Session office(app::loadSettings(soak::prepareWorkstation(root, 1, {})));
    office.open();
    db::Transaction tx(office.estimate());
    for (int code = 1; code <= staff; ++code)
        tx.exec(u"insert into MAS_SYAIN (CD, NAME) values (:CD, :NAME)"_qs,
                {{u"CD"_qs, code}, {u"NAME"_qs, u"社員%1"_qs.arg(code)}});
    tx.commit();
    const db::ConnectionParams shared = office.settings().estimateParams();
    office.disconnect();
    return shared;
}

void dropDatabase(const db::ConnectionParams &params)
{
    try {
        db::Connection c(params);
        c.connect();
        c.dropDatabase();
    } catch (const db::DbError &e) {
        print(u"could not drop %1: %2"_qs.arg(params.database, e.message()));
    }
}

int runSoak(const Plan &plan)
{
    QTemporaryDir root(test::testServerRoot() + u"/soak-XXXXXX"_qs);
    root.setAutoRemove(false);
    print(u"%1 workstations at once, %2 registerings in all (the first %3 from w0 alone), at "
          "most %4 s, seed %5 (--seed repeats a run)"_qs.arg(plan.workstations)
                  .arg(plan.registrations)
                  .arg(hotEstimates)
                  .arg(plan.seconds)
                  .arg(plan.seed));
    const db::ConnectionParams shared
            = createOffice(root.filePath(u"office"_qs), plan.workstations + 1);

    // The estimates every workstation overwrites, registered first from workstation w0.
    const auto journalOf = [&root](int k) {
        return root.filePath(u"w%1.jsonl"_qs.arg(k));
    };
    const auto programOf = [&](int k) {
        return soak::prepareWorkstation(root.filePath(u"w%1"_qs.arg(k)), k + 1, shared.database);
    };
    QStringList workstations = {u"w0"_qs};
    QList<qint64> hot;
    {
        soak::SoakWorkstation first(programOf(0), u"w0"_qs, journalOf(0), plan.seed);
        hot = first.registerNewEstimates(hotEstimates);
        first.close();
    }
    QStringList hotList;
    for (qint64 n : hot)
        hotList.append(QString::number(n));

    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> running;
    const int share = std::max(0, plan.registrations - hotEstimates);
    for (int k = 1; k <= plan.workstations; ++k) {
        const int registrations = share / plan.workstations + (k <= share % plan.workstations);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QCoreApplication::applicationFilePath(),
                       {u"workstation"_qs,
                        programOf(k),
                        u"w%1"_qs.arg(k),
                        journalOf(k),
                        QString::number(registrations),
                        QString::number(plan.seconds),
                        QString::number(plan.seed + quint32(k)),
                        hotList.join(u',')});
        workstations.append(u"w%1"_qs.arg(k));
        running.push_back(std::move(process));
    }
    // A workstation stops starting operations at the deadline; one still busy two minutes
    // later hangs.
    const QDeadlineTimer hang(std::chrono::seconds(plan.seconds + 120));
    QStringList crashed;
    bool killed = false;
    bool restarted = false;
    const auto allEnded = [&running] {
        return std::all_of(running.begin(), running.end(), [](const auto &p) {
            return p->state() == QProcess::NotRunning;
        });
    };
    while (!allEnded() && !hang.hasExpired()) {
        for (const auto &p : running)
            p->waitForFinished(50);
        if (plan.killServerAt > 0 && !killed && wall.elapsed() >= plan.killServerAt * 1000LL) {
            killTestServer();
            killed = true;
        }
        if (killed && !restarted
            && wall.elapsed() >= (plan.killServerAt + serverDownSeconds) * 1000LL) {
            startTestServer();
            print(u"started the test server again"_qs);
            restarted = true;
        }
    }
    for (size_t i = 0; i < running.size(); ++i) {
        QProcess &p = *running[i];
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            crashed.append(
                    u"workstation w%1 still ran two minutes after the deadline"_qs.arg(i + 1));
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            crashed.append(u"workstation w%1 ended with %2"_qs.arg(i + 1).arg(p.exitCode()));
        }
    }
    const qint64 wallMs = wall.elapsed();

    std::vector<soak::JournalEntry> entries;
    for (int k = 0; k <= plan.workstations; ++k) {
        if (QFile::exists(journalOf(k)))
            for (soak::JournalEntry &e : soak::readJournal(journalOf(k)))
                entries.push_back(std::move(e));
    }
    // The check runs whatever happened to the server meanwhile.
    soak::SoakReport report;
    try {
        startTestServer();
        db::Connection connection(shared);
        report = soak::checkSoak(connection, entries, workstations, wallMs);
        connection.disconnect();
    } catch (const std::exception &e) {
        const auto *dbError = dynamic_cast<const db::DbError *>(&e);
        const auto *userError = dynamic_cast<const base::UserError *>(&e);
        report.violations.append(u"the check could not read the database: "_qs
                                 + (dbError     ? dbError->message()
                                    : userError ? userError->message()
                                                : QString::fromLocal8Bit(e.what())));
    }
    report.violations = crashed + report.violations;
    for (const QString &line : report.figures)
        print(line);
    for (const QString &violation : report.violations)
        print(u"VIOLATION: "_qs + violation);
    if (!report.violations.isEmpty() || plan.keep) {
        print(u"journals and databases kept in "_qs + root.path());
        return report.violations.isEmpty() ? 0 : 1;
    }
    for (int k = 0; k <= plan.workstations; ++k)
        dropDatabase(app::loadSettings(root.filePath(u"w%1/VELA"_qs.arg(k))).localParams());
    dropDatabase(app::loadSettings(root.filePath(u"office/VELA"_qs)).localParams());
    dropDatabase(shared);
    root.remove();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    try {
        if (args.value(1) == u"workstation"_qs)
            return runWorkstation(args.mid(2));
        QCommandLineParser parser;
        parser.addPositionalArgument(u"run"_qs, u"Run the workstations and check."_qs);
        const QCommandLineOption workstations(u"workstations"_qs, u"Processes."_qs, u"N"_qs);
        const QCommandLineOption registrations(
                u"registrations"_qs, u"Registerings in all."_qs, u"N"_qs);
        const QCommandLineOption seconds(u"seconds"_qs, u"Time bound."_qs, u"S"_qs);
        const QCommandLineOption seed(u"seed"_qs, u"Seed of the dice."_qs, u"N"_qs);
        const QCommandLineOption keep(u"keep"_qs, u"Keep journals and databases."_qs);
        const QCommandLineOption killServer(
                u"kill-server"_qs, u"Kill the test server that many seconds in."_qs, u"S"_qs);
        parser.addOptions({workstations, registrations, seconds, seed, keep, killServer});
        parser.addHelpOption();
        parser.process(application);
        if (parser.positionalArguments() != QStringList{u"run"_qs})
            parser.showHelp(2);
        Plan plan;
        if (parser.isSet(workstations))
            plan.workstations = std::max(1, parser.value(workstations).toInt());
        if (parser.isSet(registrations))
            plan.registrations = parser.value(registrations).toInt();
        if (parser.isSet(seconds))
            plan.seconds = parser.value(seconds).toInt();
        if (parser.isSet(seed))
            plan.seed = parser.value(seed).toUInt();
        plan.keep = parser.isSet(keep);
        if (parser.isSet(killServer))
            plan.killServerAt = std::max(1, parser.value(killServer).toInt());
        return runSoak(plan);
    } catch (const db::DbError &e) {
        std::cerr << "database error: " << e.what() << std::endl;
    } catch (const base::UserError &e) {
        std::cerr << e.message().toStdString() << std::endl;
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
    }
    return 1;
}
