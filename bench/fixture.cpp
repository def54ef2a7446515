/*
 * Builds the databases that one group of benchmark cases shares, fills them with generated rows,
 * and supplies the timing floors the cases are compared against. The constructor creates a work
 * database, a fresh Estimate database, or both, depending on `Databases`, and then runs the
 * generators for that shape; these record what they made in `m_data`. Where a case changes rows,
 * the work lines are first copied into BENCH_ tables so that `restore` can put them back before
 * each run. `settle` reads the tables so that the server clears old record versions. `rawLimit`
 * turns a kind of traffic and its row counts into the milliseconds the plain copy or fetch takes.
 */
#include "fixture.h"

#include "registering.h"

#include "db/transaction.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "schema/schemaupgrade.h"
#include "schema/tablelayouts.h"
#include "testdatabase.h"
#include "tools/clock.h"

#include <QElapsedTimer>

namespace vela::bench {

namespace {

// Each generator has its own fixed seed, so two fixtures of the same size get the same rows.
constexpr quint32 workingSetSeed = 1;
constexpr quint32 headerSeed = 2;
constexpr quint32 mastersSeed = 3;

// Text appended to the working-set report; the plain Estimate shape, and any value outside the
// switch, add nothing.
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

// True for the three shapes that have a work database; the other shapes open only the Estimate
// database.
bool usesWork(Databases databases)
{
    return databases == Databases::Work || databases == Databases::WorkAndEstimate
           || databases == Databases::WorkAndPriceMaster;
}

// The price master always has this many rows, whatever the fixture size.
constexpr int priceMasterRows = 100000;

// Every shape except Work needs the Estimate database, including Masters, Estimate and
// EstimateWithLines.
bool usesEstimate(Databases databases)
{
    return databases != Databases::Work;
}

// The generated estimate is kept beside M_2W (and its cover page beside M_1) so that a case that
// changes it can start every run from the same rows.
void keepCopy(db::Connection &connection, bool withCover)
{
    // The copy tables are made with the same DDL as M_2W and M_1, so `select *` lines up column
    // for column in both directions.
    schema::runDdl(connection, schema::lineTableDdl(u"BENCH_M_2W"_qs));
    if (withCover)
        schema::runDdl(connection, schema::headerTableDdl(u"BENCH_M_1"_qs));
    db::Transaction tx(connection);
    tx.exec(u"insert into BENCH_M_2W select * from M_2W"_qs);
    if (withCover)
        tx.exec(u"insert into BENCH_M_1 select * from M_1"_qs);
    tx.commit();
}

// Empties the live tables and refills them from the copies, all in one committed transaction; this
// needs `keepCopy` to have run for the same `withCover`.
void restoreCopy(db::Connection &connection, bool withCover)
{
    db::Transaction tx(connection);
    tx.exec(u"delete from M_2W"_qs);
    tx.exec(u"insert into M_2W select * from BENCH_M_2W"_qs);
    if (withCover) {
        tx.exec(u"delete from M_1"_qs);
        tx.exec(u"insert into M_1 select * from BENCH_M_1"_qs);
    }
    tx.commit();
}

// The counts are thrown away; only the full read of each table matters.
void countRows(db::Connection &connection, const QStringList &tables)
{
    db::Transaction tx(connection);
    for (const QString &table : tables)
        tx.queryOne(u"select count(*) from %1"_qs.arg(table));
    tx.commit();
}

} // namespace

Fixture::Fixture(
        Databases databases, WorkingSetShape shape, int size, bool keepCopy, QTextStream &err)
    : m_databases(databases)
{
    if (usesWork(databases)) {
        // The work database is prepared as a local database before any generator writes to it.
        m_work = std::make_unique<test::TestDatabase>(u"bench"_qs);
        m_data.work = &m_work->connection();
        schema::prepareLocalDatabase(*m_data.work);
    }
    if (usesEstimate(databases)) {
        // A new Estimate database in place of the empty one the test server made.
        m_estimate = std::make_unique<test::TestDatabase>(u"bench-estimate"_qs);
        // The parameters are read before the drop, because the new database is created and
        // reconnected with the same ones.
        const db::ConnectionParams params = m_estimate->params();
        m_estimate->connection().dropDatabase();
        schema::createEstimateDatabase(params);
        m_estimate->connection().setParams(params);
        m_estimate->connection().connect();
        m_data.estimate = &m_estimate->connection();
        m_data.estimateFile = m_estimate->path();
    }
    // WorkAndEstimate and WorkAndPriceMaster always keep a copy, whatever `keepCopy` says; only
    // Work depends on it. `m_workLines` is set only for the three shapes with a work database.
    switch (databases) {
    case Databases::Work:
        generateWorkingSet(shape, size, err);
        if (keepCopy)
            bench::keepCopy(*m_data.work, false);
        m_workLines.emplace(*m_data.work);
        break;
    case Databases::Estimate:
        generateHeaders(size, err);
        break;
    case Databases::EstimateWithLines:
        generateHeaders(size, err);
        generateLines(err);
        break;
    case Databases::Masters:
        generateMasters(size, err);
        break;
    case Databases::WorkAndEstimate:
        generateWorkingSet(shape, size, err);
        // The cover goes in before the copy, so that the copy of M_1 holds it and `restore` brings
        // it back.
        writeCover();
        bench::keepCopy(*m_data.work, true);
        // Registering comes after the copy is taken, so the copy holds the estimate as it was
        // generated.
        registerOnce(err);
        m_workLines.emplace(*m_data.work);
        break;
    case Databases::WorkAndPriceMaster:
        generateWorkingSet(shape, size, err);
        bench::keepCopy(*m_data.work, false);
        m_workLines.emplace(*m_data.work);
        // This reads M_2W, so it runs after the working set has been generated.
        generatePriceMaster(err);
        break;
    }
}

Fixture::~Fixture() = default;

// The Estimate shapes count registered headers and Masters counts materials; each shape with a
// work database falls through to the size of the working set.
int Fixture::size() const
{
    switch (m_databases) {
    case Databases::Estimate:
    case Databases::EstimateWithLines:
        return int(m_data.registered.headers.size());
    case Databases::Masters:
        return int(m_data.masters.materials.size());
    case Databases::Work:
    case Databases::WorkAndEstimate:
    case Databases::WorkAndPriceMaster:
        break;
    }
    return m_data.workingSet.size();
}

void Fixture::generateWorkingSet(WorkingSetShape shape, int size, QTextStream &err)
{
    QElapsedTimer timer;
    timer.start();
    db::Transaction tx(*m_data.work);
    // `w` refers to the stored working set, so the report reads the same values the cases will
    // see.
    const WorkingSet &w = m_data.workingSet
            = bench::generateWorkingSet(tx, size, workingSetSeed, shape);
    tx.commit();
    err << "estimate of " << w.totalRows() << " lines" << shapeNote(shape) << " (" << w.summaryRows
        << " summary, " << w.breakdownRows << " breakdown, " << w.detailRows << " detail, "
        << w.subtotalRows << " subtotal rows) generated in " << timer.elapsed()
        << " ms; the example breakdown sheet (L_KUBUN " << w.exampleL << ") has "
        << w.exampleBreakdownSheet.rows << " rows, its detail sheet (M_KUBUN " << w.exampleM << ") "
        << w.exampleDetailSheet.rows << "\n";
    err.flush();
}

void Fixture::generateHeaders(int size, QTextStream &err)
{
    QElapsedTimer timer;
    timer.start();
    db::Transaction tx(*m_data.estimate);
    // The headers are dated relative to the day of the run, so only their count and shape repeat
    // from one day to the next, not their dates.
    m_data.registered
            = generateRegisteredHeaders(tx, size, headerSeed, tools::Clock::system().today());
    tx.commit();
    err << size << " registered estimates of ten years generated in " << timer.elapsed() << " ms\n";
    err.flush();
}

void Fixture::generateLines(QTextStream &err)
{
    QElapsedTimer timer;
    timer.start();
    db::Transaction tx(*m_data.estimate);
    // Lines are generated for the headers already registered, so this must follow
    // `generateHeaders`.
    const qint64 lines = generateRegisteredLines(tx);
    tx.commit();
    err << lines << " registered lines generated in " << timer.elapsed() << " ms\n";
    err.flush();
}

void Fixture::generateMasters(int size, QTextStream &err)
{
    QElapsedTimer timer;
    timer.start();
    db::Transaction tx(*m_data.estimate);
    m_data.masters = bench::generateMasters(tx, size, mastersSeed);
    tx.commit();
    err << size << " materials and " << size << " customers generated in " << timer.elapsed()
        << " ms\n";
    err.flush();
}

// A material for every name, specification and unit of the estimate's priced lines, at a
// price and cost of their own, and as many others as make up the master.
void Fixture::generatePriceMaster(QTextStream &err)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<db::Row> triples;
    {
        db::Transaction work(*m_data.work);
        // These are the priced lines only: KAMOKU below 990, or no KAMOKU, with a name.
        triples = work.query(u"select distinct NAME01,NAME02,TAN from M_2W "
                             "where (KAMOKU<990 or KAMOKU is null) and NAME01 is not null"_qs);
        work.commit();
    }
    db::Transaction tx(*m_data.estimate);
    db::Statement insert = tx.prepare(u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,"
                                      "NAME01,NAME02,TANI,KIN_01,KIN_02) VALUES (:BL,:BM,:BS,"
                                      ":NAME01,:NAME02,:TANI,:KIN_01,:KIN_02)"_qs);
    const QStringList units = {u"枚"_qs, u"㎡"_qs, u"m"_qs, u"本"_qs, u"式"_qs, u"個"_qs};
    // The first rows take the estimate's triples, so a price lookup for each line finds a match;
    // if there are more than priceMasterRows triples, only the first priceMasterRows are used. For
    // i = 10: price = 100 + 79190 % 50000 = 29290, and KIN_01 = 29290 * 7 / 10 = 20503.
    for (int i = 0; i < priceMasterRows; ++i) {
        const bool matching = i < int(triples.size());
        const qint64 price = 100 + (i * 7919) % 50000;
        // BL and BM run 1 to 10 and BS is unique; for i = 123 this gives BL 4, BM 3, BS 124.
        insert.bind(u"BL"_qs, 1 + i % 10).bind(u"BM"_qs, 1 + i / 10 % 10).bind(u"BS"_qs, i + 1);
        if (matching) {
            const db::Row &t = triples[size_t(i)];
            insert.bind(u"NAME01"_qs, t.text(u"NAME01"_qs))
                    .bind(u"NAME02"_qs, t.text(u"NAME02"_qs))
                    .bind(u"TANI"_qs, t.text(u"TAN"_qs));
        } else {
            insert.bind(u"NAME01"_qs, u"資材 %1"_qs.arg(i))
                    .bind(u"NAME02"_qs, u"規格 %1"_qs.arg(i % 997))
                    .bind(u"TANI"_qs, units[i % units.size()]);
        }
        insert.bind(u"KIN_02"_qs, double(price)).bind(u"KIN_01"_qs, double(price * 7 / 10));
        insert.execute();
    }
    tx.commit();
    // `rawLimit` uses this as the number of rows read when a price master is present.
    m_data.materialRows = priceMasterRows;
    err << priceMasterRows << " materials (" << triples.size()
        << " of them for the estimate's lines) generated in " << timer.elapsed() << " ms\n";
    err.flush();
}

// The cover page of the generated estimate, confirmed into M_1 as 表紙確定 (cover
// confirmation) leaves it.
void Fixture::writeCover()
{
    sheet::CoverHeader &cover = m_data.cover;
    const QDate today = tools::Clock::system().today();
    cover.names[0] = u"株式会社 山田不動産"_qs;
    cover.names[1] = u"青葉台ハイツ 外壁改修工事"_qs;
    cover.names[2] = u"東京都新宿区新宿3-1-1"_qs;
    cover.estimateDate = today;
    cover.issueDate = today;
    cover.status = sheet::statusCaptions().front();
    db::Transaction rates(*m_data.estimate);
    // If no rate is in force today, the rate is 0. The rate is read in its own transaction on the
    // Estimate database before the work transaction starts.
    cover.rate = sheet::rateInForce(rates, today).value_or(0);
    rates.commit();
    db::Transaction tx(*m_data.work);
    // The cover returned by the confirmation replaces the stored one, so `m_data.cover` holds what
    // was written.
    cover = sheet::confirmCover(tx, cover);
    tx.commit();
}

// The estimate registered once, so that it can be overwritten and loaded.
void Fixture::registerOnce(QTextStream &err)
{
    QElapsedTimer timer;
    timer.start();
    // Only the registering itself is timed; the line count that follows is not.
    m_data.registeredNumber = registerWorkingSet(m_data, std::nullopt);
    const qint64 ms = timer.elapsed();
    db::Transaction tx(*m_data.estimate);
    // `rawLimit` reads this many estimate lines when there is no price master; if the count comes
    // back empty it is 0.
    m_data.registeredLines = int(tx.queryOne(u"select count(*) as N from DAT_MITUMORI_M "
                                             "where M_NO=:M_NO"_qs,
                                             {{u"M_NO"_qs, m_data.registeredNumber}})
                                         .int64(u"N"_qs)
                                         .value_or(0));
    tx.commit();
    err << "registered as № " << m_data.registeredNumber << " with " << m_data.registeredLines
        << " lines in " << ms << " ms\n";
    err.flush();
}

void Fixture::restore()
{
    switch (m_databases) {
    case Databases::Work:
        restoreCopy(*m_data.work, false);
        break;
    case Databases::Estimate:
    case Databases::EstimateWithLines:
    case Databases::Masters:
        break;
    case Databases::WorkAndPriceMaster:
        restoreCopy(*m_data.work, false);
        break;
    // Besides the lines and cover, this clears the history tables on the work side and, on the
    // Estimate side, every estimate except the one registered once.
    case Databases::WorkAndEstimate: {
        restoreCopy(*m_data.work, true);
        // The history grows by the whole estimate with every registering.
        db::Transaction work(*m_data.work);
        work.exec(u"delete from DAT_M_M"_qs);
        work.exec(u"delete from DAT_M_H"_qs);
        work.commit();
        // Only the estimate registered once stays in the shared database.
        const db::Params kept = {{u"M_NO"_qs, m_data.registeredNumber}};
        db::Transaction estimate(*m_data.estimate);
        estimate.exec(u"delete from DAT_MITUMORI_M where M_NO<>:M_NO"_qs, kept);
        estimate.exec(u"delete from DAT_MITUMORI_H where M_NO<>:M_NO"_qs, kept);
        estimate.commit();
        break;
    }
    }
}

void Fixture::settle()
{
    // DAT_MITUMORI_M is read here on the work connection too, since the print-copy traffic uses
    // that table in the work database.
    if (m_databases == Databases::WorkAndEstimate)
        countRows(*m_data.work,
                  {u"M_2W"_qs, u"M_1"_qs, u"DAT_M_M"_qs, u"DAT_M_H"_qs, u"DAT_MITUMORI_M"_qs});
    else if (m_data.work)
        countRows(*m_data.work, {u"M_2W"_qs});
    if (m_data.estimate)
        countRows(*m_data.estimate,
                  {u"DAT_MITUMORI_H"_qs, u"DAT_MITUMORI_M"_qs, u"MAS_BUZAI"_qs, u"MAS_TOKUI"_qs});
}

// Each traffic kind is mapped to the plain transfer it corresponds to; WorkLines and every case
// without its own branch fall back to the work-line measure, which needs `m_workLines`.
double Fixture::rawLimit(Traffic traffic, RowCounts rows)
{
    switch (traffic) {
    case Traffic::WorkLines:
        break;
    case Traffic::Headers:
        return headerFetchMilliseconds(*m_data.estimate, rows.read);
    case Traffic::LinesToEstimate:
        return lineCopyMilliseconds(
                *m_data.work, u"M_2W"_qs, *m_data.estimate, u"DAT_MITUMORI_M"_qs, rows);
    case Traffic::LinesFromEstimate:
        return lineCopyMilliseconds(
                *m_data.estimate, u"DAT_MITUMORI_M"_qs, *m_data.work, u"M_2W"_qs, rows);
    case Traffic::DatabaseFile:
        return fileCopyMilliseconds(m_data.estimateFile);
    case Traffic::PrintCopyLines:
        // This is a copy within the work database that reads rows.read lines and writes none.
        return lineCopyMilliseconds(*m_data.work,
                                    u"DAT_MITUMORI_M"_qs,
                                    *m_data.work,
                                    u"DAT_MITUMORI_M"_qs,
                                    {rows.read, 0});
    case Traffic::LinesToPrintCopy:
        return lineCopyMilliseconds(
                *m_data.estimate, u"DAT_MITUMORI_M"_qs, *m_data.work, u"DAT_MITUMORI_M"_qs, rows);
    case Traffic::Materials:
        return rowFetchMilliseconds(*m_data.estimate, u"MAS_BUZAI"_qs, rows.read);
    case Traffic::Customers:
        return rowFetchMilliseconds(*m_data.estimate, u"MAS_TOKUI"_qs, rows.read);
    case Traffic::PriceSourceAndLines: {
        // The price source is read in full, MAS_BUZAI with a master or the registered estimate's
        // lines without one, and the work-line cost for `rows` is added on top.
        const bool master = m_databases == Databases::WorkAndPriceMaster;
        return rowFetchMilliseconds(*m_data.estimate,
                                    master ? u"MAS_BUZAI"_qs : u"DAT_MITUMORI_M"_qs,
                                    master ? m_data.materialRows : m_data.registeredLines)
               + m_workLines->milliseconds(rows);
    }
    }
    return m_workLines->milliseconds(rows);
}

} // namespace vela::bench
