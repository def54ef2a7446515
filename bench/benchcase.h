#pragma once

#include "generatedmasters.h"
#include "rawlimit.h"
#include "registeredheaders.h"
#include "rowcounts.h"
#include "workingset.h"

#include "sheet/cover.h"

#include <QString>

#include <functional>

namespace vela::db {
class Connection;
}

namespace vela::bench {

// The databases a case runs on, and what the benchmark generates in them for every size.
enum class Databases {
    // The local work database alone; M_2W holds the estimate of the case's shape.
    Work,
    // The shared Estimate database alone, holding as many registered headers as the size says.
    Estimate,
    // The same, each registered estimate with 33 lines (generateRegisteredLines).
    EstimateWithLines,
    // The local work database with the estimate in M_2W and its cover page in M_1, and a shared
    // Estimate database in which that estimate is registered once.
    WorkAndEstimate,
    // The shared Estimate database alone, holding as many materials and as many customers as
    // the size says.
    Masters,
    // The local work database with the estimate in M_2W, and a shared Estimate database whose
    // material master holds 100,000 materials, among them one for every name, specification
    // and unit of the estimate's lines, at another price.
    WorkAndPriceMaster,
};

// What a run of a case gets: its databases and what was generated in them. Only the members
// its Databases name are set.
struct BenchData
{
    db::Connection *work = nullptr;
    db::Connection *estimate = nullptr;
    QString estimateFile; // the Estimate database's file, as the test server names it
    WorkingSet workingSet;
    RegisteredHeaders registered;
    GeneratedMasters masters;
    // WorkAndEstimate: the cover page as the window shows it, without a number; the number the
    // estimate was registered under, and the lines registered.
    sheet::CoverHeader cover;
    qint64 registeredNumber = 0;
    int registeredLines = 0;
    // WorkAndPriceMaster: the materials of the master.
    int materialRows = 0;
};

// One timed operation of the benchmark.
struct BenchCase
{
    using Step = std::function<void(const BenchData &)>;

    QString name;
    Databases databases = Databases::Work;
    // The estimate in M_2W; the sizes given to the benchmark count what the shape says.
    WorkingSetShape shape = WorkingSetShape::Estimate;
    // The rows the operation fetches and writes, and the traffic of the raw limit it is
    // compared with; a case whose raw limit is a file copy moves no rows of its own.
    std::function<RowCounts(const BenchData &)> rows = {};
    Traffic traffic = Traffic::WorkLines;
    // Cases that change their databases get the generated data back before every run.
    bool changesData = false;
    // Untimed, before every run (after the restore); may be empty.
    Step setup = {};
    Step run = {};
    // Untimed, once after the last run; may be empty.
    Step teardown = {};
    // Said after the figure, when the case has more to say about what it made (untimed).
    std::function<QString(const BenchData &)> detail = {};
};

} // namespace vela::bench
