// Times the sheet operations on generated estimates of several sizes, each figure next to the
// raw limit of the rows it moves, on a fresh database of the private test server.
#include "app/localserver.h"
#include "cases.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "rawlimit.h"
#include "schema/catalog.h"
#include "schema/schemaupgrade.h"
#include "schema/tablelayouts.h"
#include "testdatabase.h"
#include "workingset.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <iterator>

using namespace vela;
using namespace vela::bench;

namespace {

constexpr quint32 workingSetSeed = 1;

struct Figure
{
    QString name;
    int lines = 0;
    double milliseconds = 0;
    double rawLimit = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The generated estimate is kept beside M_2W so that a case that changes it can start every
// run from the same rows.
void keepCopy(db::Connection &connection)
{
    schema::runDdl(connection, schema::lineTableDdl(u"BENCH_M_2W"_qs));
    db::Transaction tx(connection);
    tx.exec(u"insert into BENCH_M_2W select * from M_2W"_qs);
    tx.commit();
}

void restoreCopy(db::Connection &connection)
{
    db::Transaction tx(connection);
    tx.exec(u"delete from M_2W"_qs);
    tx.exec(u"insert into M_2W select * from BENCH_M_2W"_qs);
    tx.commit();
}

// Reading every row lets the server collect the record versions that earlier runs left
// behind, so that no timed run pays for another run's garbage.
void settle(db::Connection &connection)
{
    db::Transaction tx(connection);
    tx.queryOne(u"select count(*) from M_2W"_qs);
    tx.commit();
}

// One warm-up, then `runs` timed runs; the raw limit and the case take turns, so that a
// disturbance of the machine falls on both alike. The raw limit runs first because it needs
// the generated rows and leaves them as they were.
Figure measure(db::Connection &connection,
               const WorkingSet &workingSet,
               RawLimit &rawLimit,
               const BenchCase &benchCase,
               int runs)
{
    const RowCounts rows = benchCase.rows(workingSet);
    std::vector<double> times, rawTimes;
    for (int i = 0; i <= runs; ++i) {
        if (benchCase.changesData)
            restoreCopy(connection);
        settle(connection);
        const double rawMs = rawLimit.milliseconds(rows);

        if (benchCase.setup)
            benchCase.setup(connection, workingSet);
        settle(connection);
        QElapsedTimer timer;
        timer.start();
        benchCase.run(connection, workingSet);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (i > 0) {
            times.push_back(ms);
            rawTimes.push_back(rawMs);
        }
    }
    if (benchCase.changesData)
        restoreCopy(connection); // the next case starts from the generated estimate too
    return {benchCase.name, workingSet.size(), median(times), median(rawTimes)};
}

QString number(double value)
{
    return QString::number(value, 'f', 2);
}

void printFigure(QTextStream &out, const Figure &f, bool tsv)
{
    const QString ratio = f.rawLimit > 0 ? number(f.milliseconds / f.rawLimit) : u"-"_qs;
    if (tsv) {
        out << f.name << '\t' << f.lines << '\t' << number(f.milliseconds) << '\t'
            << number(f.rawLimit) << '\t' << ratio << '\n';
    } else {
        out << f.name.leftJustified(22) << QString::number(f.lines).rightJustified(7)
            << number(f.milliseconds).rightJustified(12) << number(f.rawLimit).rightJustified(14)
            << ratio.rightJustified(8) << '\n';
    }
    out.flush();
}

// The estimates the cases need, in the order the cases come; each is generated in a database
// of its own for every size.
std::vector<WorkingSetShape> shapesOf(const std::vector<const BenchCase *> &cases)
{
    std::vector<WorkingSetShape> shapes;
    for (const BenchCase *c : cases)
        if (std::find(shapes.begin(), shapes.end(), c->shape) == shapes.end())
            shapes.push_back(c->shape);
    return shapes;
}

const char *shapeNote(WorkingSetShape shape)
{
    switch (shape) {
    case WorkingSetShape::Estimate:
        break;
    case WorkingSetShape::LargeDetailSheet:
        return " around a large detail sheet";
    case WorkingSetShape::EditedNumbering:
        return " numbered as editing leaves it";
    }
    return "";
}

// The cases of one shape, on a fresh database holding the estimate generated for them.
void measureOn(int size,
               WorkingSetShape shape,
               const std::vector<const BenchCase *> &cases,
               int runs,
               QTextStream &out,
               QTextStream &err,
               bool tsv)
{
    test::TestDatabase database(u"bench"_qs);
    db::Connection &connection = database.connection();
    schema::prepareLocalDatabase(connection);
    QElapsedTimer timer;
    timer.start();
    WorkingSet workingSet;
    {
        db::Transaction tx(connection);
        workingSet = generateWorkingSet(tx, size, workingSetSeed, shape);
        tx.commit();
    }
    err << "estimate of " << workingSet.totalRows() << " lines" << shapeNote(shape) << " ("
        << workingSet.summaryRows << " summary, " << workingSet.breakdownRows << " breakdown, "
        << workingSet.detailRows << " detail, " << workingSet.subtotalRows
        << " subtotal rows) generated in " << timer.elapsed()
        << " ms; the example breakdown sheet (L_KUBUN " << workingSet.exampleL << ") has "
        << workingSet.exampleBreakdownSheet.rows << " rows, its detail sheet (M_KUBUN "
        << workingSet.exampleM << ") " << workingSet.exampleDetailSheet.rows << "\n";
    err.flush();
    if (std::any_of(cases.begin(), cases.end(), [](auto *c) { return c->changesData; }))
        keepCopy(connection);
    RawLimit rawLimit(connection);
    for (const BenchCase *c : cases)
        printFigure(out, measure(connection, workingSet, rawLimit, *c, runs), tsv);
}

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
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
            u"Times the sheet operations on generated estimates against the test server "
            "(port %1) and compares each with the raw limit of the rows it reads and writes."_qs
                    .arg(VELA_TEST_PORT));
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
    const int runs = parser.value(runsOption).toInt();
    if (sizes.empty() || runs < 1) {
        err << "--sizes takes positive numbers separated by commas, --runs a positive number\n";
        return 2;
    }
    std::vector<const BenchCase *> selected;
    const QStringList wanted = parser.values(caseOption);
    for (const BenchCase &c : benchCases())
        if (wanted.isEmpty() || wanted.contains(c.name))
            selected.push_back(&c);
    if (selected.size() < size_t(wanted.size())) {
        err << "unknown case; the cases are:";
        for (const BenchCase &c : benchCases())
            err << ' ' << c.name;
        err << '\n';
        return 2;
    }
    if (!app::LocalServer::isAnswering(VELA_TEST_PORT)) {
        err << "nothing answers on port " << VELA_TEST_PORT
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
        for (const int size : sizes) {
            for (const WorkingSetShape shape : shapesOf(selected)) {
                std::vector<const BenchCase *> cases;
                std::copy_if(selected.begin(),
                             selected.end(),
                             std::back_inserter(cases),
                             [shape](auto *c) { return c->shape == shape; });
                measureOn(size, shape, cases, runs, out, err, tsv);
            }
        }
    } catch (const db::DbError &e) {
        err << e.message() << '\n';
        if (!e.sql().isEmpty())
            err << e.sql() << '\n';
        return 1;
    }
    return 0;
}
