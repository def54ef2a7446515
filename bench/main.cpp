// Times the sheet and register operations on generated estimates and registers of several
// sizes, each figure next to the raw limit of the rows it moves, on fresh databases of the
// private test server.
#include "app/localserver.h"
#include "cases.h"
#include "db/dberror.h"
#include "fixture.h"
#include "testdatabase.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <iterator>

using namespace vela;
using namespace vela::bench;

namespace {

// One printed row: the case name, the fixture size in lines, and the medians of the case's times
// and of its raw-limit times.
struct Figure
{
    QString name;
    int lines = 0;
    double milliseconds = 0;
    double rawLimit = 0;
};

// Sorts its own copy of the values. With {5, 1, 3} the result is 3; with {4, 1, 3, 2} it is (2 +
// 3) / 2 = 2.5. main rejects runs below 1, so there is always at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One warm-up, then `runs` timed runs; the raw limit and the case take turns, so that a
// disturbance of the machine falls on both alike. The raw limit runs first because it needs
// the generated rows and leaves them as they were.
Figure measure(Fixture &fixture, const BenchCase &benchCase, int runs)
{
    const BenchData &data = fixture.data();
    // A case without a rows function passes a default-constructed RowCounts to the raw limit.
    const RowCounts rows = benchCase.rows ? benchCase.rows(data) : RowCounts{};
    std::vector<double> times, rawTimes;
    for (int i = 0; i <= runs; ++i) {
        // The restore comes before every iteration, including the warm-up. Each run then starts
        // from the generated data, not from what the previous run changed.
        if (benchCase.changesData)
            fixture.restore();
        fixture.settle();
        const double rawMs = fixture.rawLimit(benchCase.traffic, rows);

        // setup runs before the timer starts, so only run is measured. teardown runs once, after
        // all iterations.
        if (benchCase.setup)
            benchCase.setup(data);
        fixture.settle();
        QElapsedTimer timer;
        timer.start();
        benchCase.run(data);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (i > 0) {
            times.push_back(ms);
            rawTimes.push_back(rawMs);
        }
    }
    if (benchCase.teardown)
        benchCase.teardown(data);
    if (benchCase.changesData)
        fixture.restore(); // the next case starts from the generated data too
    return {benchCase.name, fixture.size(), median(times), median(rawTimes)};
}

QString number(double value)
{
    return QString::number(value, 'f', 2);
}

void printFigure(QTextStream &out, const Figure &f, bool tsv)
{
    // A raw limit of 0 prints "-" instead of dividing. For example, 150 ms against a raw limit of
    // 50 ms prints 3.00.
    const QString ratio = f.rawLimit > 0 ? number(f.milliseconds / f.rawLimit) : u"-"_qs;
    if (tsv) {
        out << f.name << '\t' << f.lines << '\t' << number(f.milliseconds) << '\t'
            << number(f.rawLimit) << '\t' << ratio << '\n';
    } else {
        out << f.name.leftJustified(22) << QString::number(f.lines).rightJustified(7)
            << number(f.milliseconds).rightJustified(12) << number(f.rawLimit).rightJustified(14)
            << ratio.rightJustified(8) << '\n';
    }
    // Flushing after each figure shows progress while later, slower cases are still running.
    out.flush();
}

// The databases the cases need, in the order the cases come; each is made afresh for every
// size.
struct FixtureKind
{
    Databases databases;
    WorkingSetShape shape;

    bool operator==(const FixtureKind &) const = default;
};

// Two cases share a fixture only when both their databases and their shape compare equal.
FixtureKind kindOf(const BenchCase &c)
{
    return {c.databases, c.shape};
}

// Lists the distinct kinds in the order they first appear. Cases of kinds A, B, A yield [A, B].
std::vector<FixtureKind> kindsOf(const std::vector<const BenchCase *> &cases)
{
    std::vector<FixtureKind> kinds;
    for (const BenchCase *c : cases)
        if (std::find(kinds.begin(), kinds.end(), kindOf(*c)) == kinds.end())
            kinds.push_back(kindOf(*c));
    return kinds;
}

// The cases of one kind, on fresh databases holding what was generated for them.
void measureOn(int size,
               FixtureKind kind,
               const std::vector<const BenchCase *> &cases,
               int runs,
               QTextStream &out,
               QTextStream &err,
               bool tsv)
{
    // The fixture is told whether any of its cases changes data; measure relies on this when it
    // calls restore.
    const bool changesData
            = std::any_of(cases.begin(), cases.end(), [](auto *c) { return c->changesData; });
    Fixture fixture(kind.databases, kind.shape, size, changesData, err);
    for (const BenchCase *c : cases) {
        printFigure(out, measure(fixture, *c, runs), tsv);
        // Detail lines go to err, so that out, including the TSV form, holds only figures.
        if (c->detail) {
            err << c->name << ' ' << fixture.size() << ": " << c->detail(fixture.data()) << '\n';
            err.flush();
        }
    }
}

// Empty parts are skipped, so "1000,,5000" gives [1000, 5000]. Any part that is not an integer, or
// is below 1, returns an empty list, and an empty text does too. main reports both as a usage
// error.
std::vector<int> parseSizes(const QString &text)
{
    std::vector<int> sizes;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < 1)
            return {};
        sizes.push_back(n);
    }
    return sizes;
}

} // namespace

int main(int argc, char **argv)
{
    // The print cases lay out pages with fonts, which need a GUI application but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
            u"Times the sheet operations on generated estimates against the test server "
            "(port %1) and compares each with the raw limit of the rows it reads and writes."_qs
                    .arg(vela::test::testServerPort()));
    parser.addHelpOption();
    const QCommandLineOption tsvOption(
            u"tsv"_qs,
            u"One tab-separated line per figure: name, lines, median ms, raw-limit ms, ratio."_qs);
    const QCommandLineOption sizesOption(
            u"sizes"_qs,
            u"Sizes in lines, comma-separated: of the estimate, or of the sheet that "
            "a row-editing case edits."_qs,
            u"list"_qs,
            u"1000,5000,10000"_qs);
    const QCommandLineOption runsOption(
            u"runs"_qs, u"Timed runs of each figure after one warm-up."_qs, u"n"_qs, u"7"_qs);
    const QCommandLineOption caseOption(
            u"case"_qs, u"Run only this case; may be given more than once."_qs, u"name"_qs);
    parser.addOptions({tsvOption, sizesOption, runsOption, caseOption});
    parser.process(application);

    const bool tsv = parser.isSet(tsvOption);
    const std::vector<int> sizes = parseSizes(parser.value(sizesOption));
    // A value that is not an integer reads as 0 and fails the runs < 1 check.
    const int runs = parser.value(runsOption).toInt();
    // Exit code 2 means bad options. Exit code 1 means the server does not answer or a database
    // error occurred.
    if (sizes.empty() || runs < 1) {
        err << "--sizes takes positive numbers separated by commas, --runs a positive number\n";
        return 2;
    }
    // The selection follows the order of benchCases, not the order of the --case options.
    std::vector<const BenchCase *> selected;
    const QStringList wanted = parser.values(caseOption);
    for (const BenchCase &c : benchCases())
        if (wanted.isEmpty() || wanted.contains(c.name))
            selected.push_back(&c);
    // A name that matches no case leaves fewer cases selected than names wanted.
    if (selected.size() < size_t(wanted.size())) {
        err << "unknown case; the cases are:";
        for (const BenchCase &c : benchCases())
            err << ' ' << c.name;
        err << '\n';
        return 2;
    }
    // The server is checked before the header is printed, so a failed start prints no table.
    if (!app::LocalServer::isAnswering(vela::test::testServerPort())) {
        err << "nothing answers on port " << vela::test::testServerPort()
            << "; scripts/bench starts the test server, or run vela_testserver start\n";
        return 1;
    }
    if (!tsv)
        out << QStringLiteral("%1%2%3%4%5\n")
                        .arg(u"case"_qs.leftJustified(22),
                             u"lines"_qs.rightJustified(7),
                             u"median ms"_qs.rightJustified(12),
                             u"raw-limit ms"_qs.rightJustified(14),
                             u"ratio"_qs.rightJustified(8));
    try {
        // Sizes are the outer loop: every size builds a fresh fixture for each kind, and all
        // figures of one size come before the next size.
        for (const int size : sizes) {
            for (const FixtureKind kind : kindsOf(selected)) {
                std::vector<const BenchCase *> cases;
                // copy_if keeps the selection order within each kind.
                std::copy_if(selected.begin(),
                             selected.end(),
                             std::back_inserter(cases),
                             [kind](auto *c) { return kindOf(*c) == kind; });
                measureOn(size, kind, cases, runs, out, err, tsv);
            }
        }
    } catch (const db::DbError &e) {
        // A DbError from any fixture or case ends the whole run. Its message is printed, followed
        // by its SQL when there is any.
        err << e.message() << '\n';
        if (!e.sql().isEmpty())
            err << e.sql() << '\n';
        return 1;
    }
    return 0;
}
