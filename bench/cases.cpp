#include "cases.h"

#include "printing.h"
#include "registering.h"

#include "app/maintenance.h"

#include "db/dberror.h"
#include "db/transaction.h"
#include "masters/customers.h"
#include "masters/listing.h"
#include "masters/mastereditor.h"
#include "masters/materials.h"
#include "masters/widgets/mastermodel.h"
#include "output/exchange/estimatetransfer.h"
#include "register/estimatelist.h"
#include "register/loading.h"
#include "sheet/cleanups.h"
#include "sheet/clipboard.h"
#include "sheet/lineediting.h"
#include "sheet/markup.h"
#include "sheet/pricerefresh.h"
#include "sheet/rebuild.h"
#include "sheet/rollup.h"
#include "sheet/rowediting.h"
#include "sheet/sheetdata.h"
#include "tools/clock.h"

#include "scriptedmessages.h"
#include "testdatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vela::bench {

namespace {

// Opening a sheet reads its rows, its group sums and its page totals, as the window does.
void openSheet(db::Connection &connection, const sheet::SheetPosition &position)
{
    db::Transaction tx(connection);
    sheet::loadSheet(tx, position);
    tx.commit();
}

// What opening a sheet moves: its rows and its group sums.
RowCounts readsSummary(const WorkingSet &w)
{
    return {w.summarySheet.rows + w.summarySheet.groupSumRows, 0};
}

RowCounts readsExampleBreakdown(const WorkingSet &w)
{
    return {w.exampleBreakdownSheet.rows + w.exampleBreakdownSheet.groupSumRows, 0};
}

RowCounts readsExampleDetail(const WorkingSet &w)
{
    return {w.exampleDetailSheet.rows + w.exampleDetailSheet.groupSumRows, 0};
}

void openSummary(db::Connection &c, const WorkingSet &)
{
    openSheet(c, sheet::SheetPosition::summary());
}

void openExampleBreakdown(db::Connection &c, const WorkingSet &w)
{
    openSheet(c, sheet::SheetPosition::breakdown(w.exampleL));
}

void openExampleDetail(db::Connection &c, const WorkingSet &w)
{
    openSheet(c, sheet::SheetPosition::detail(w.exampleL, w.exampleM));
}

// A quantity typed into the example detail line: the row calculation with its group, then
// the detail sheet read again for display.
void calculateExampleRow(db::Connection &c, const WorkingSet &w)
{
    test::AnsweringMessages messages(false);
    const auto position = sheet::SheetPosition::detail(w.exampleL, w.exampleM);
    db::Transaction tx(c);
    const auto line
            = tx.queryOne(u"select CNT from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                          "and S_KUBUN=:S"_qs,
                          {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}, {u"S"_qs, w.exampleS}});
    const sheet::LineKey key{w.exampleL, w.exampleM, w.exampleS, line.int64(u"CNT"_qs).value_or(0)};
    sheet::editCell(tx, position, key, u"M_KAZU"_qs, u"12.75"_qs, messages);
    sheet::loadSheet(tx, position);
    tx.commit();
}

void recalculateEstimate(db::Connection &c, const WorkingSet &)
{
    db::Transaction tx(c);
    sheet::recalculateAll(tx);
    tx.commit();
}

void confirmExampleDetail(db::Connection &c, const WorkingSet &w)
{
    test::AnsweringMessages messages(false);
    db::Transaction tx(c);
    sheet::confirmDetail(tx, w.exampleL, w.exampleM, messages);
    sheet::loadSheet(tx, sheet::SheetPosition::breakdown(w.exampleL));
    tx.commit();
}

RowCounts movesRowCalculation(const WorkingSet &w)
{
    return {w.exampleDetailSheet.rows + w.exampleDetailSheet.groupSumRows + 1, 1};
}

// The full recalculation reads every line and writes every parent row.
RowCounts movesFullRecalculation(const WorkingSet &w)
{
    return {w.totalRows(), w.summaryRows + w.breakdownRows};
}

RowCounts movesDetailConfirm(const WorkingSet &w)
{
    return {w.exampleDetailSheet.rows + w.exampleBreakdownSheet.rows
                    + w.exampleBreakdownSheet.groupSumRows,
            2};
}

sheet::SheetPosition exampleDetail(const WorkingSet &w)
{
    return sheet::SheetPosition::detail(w.exampleL, w.exampleM);
}

// The cursor row of the row edits, with its CNT as the window holds it.
sheet::LineKey exampleRow(const WorkingSet &w)
{
    return {w.exampleL, w.exampleM, w.exampleS, w.exampleCnt};
}

using RowEdit = std::function<bool(
        db::Transaction &, const sheet::SheetPosition &, const sheet::LineKey &, base::Messages &)>;

// A row edit at the example row as the window runs it: the operation, every question answered
// yes, and the detail sheet read again for display, in one transaction. An edit that changes
// nothing would time nothing worth a figure, so it stops the benchmark.
void editAtExampleRow(db::Connection &c, const WorkingSet &w, const char *what, const RowEdit &edit)
{
    test::AnsweringMessages messages(true);
    const auto position = exampleDetail(w);
    db::Transaction tx(c);
    if (!edit(tx, position, exampleRow(w), messages))
        throw db::DbError(QStringLiteral("The benchmark's %1 changed nothing; it was told: %2")
                                  .arg(QLatin1String(what), messages.shown.join(u" / ")));
    sheet::loadSheet(tx, position);
    tx.commit();
}

void insertRowAtExample(db::Connection &c, const WorkingSet &w)
{
    editAtExampleRow(c, w, "row insert", [](auto &tx, auto &position, auto &at, auto &messages) {
        return sheet::insertRow(tx, position, at, messages).has_value();
    });
}

void copyPreviousRowAtExample(db::Connection &c, const WorkingSet &w)
{
    editAtExampleRow(c, w, "previous-row copy", [](auto &tx, auto &position, auto &at, auto &m) {
        return sheet::copyPreviousRow(tx, position, at, m).has_value();
    });
}

void deleteExampleRow(db::Connection &c, const WorkingSet &w)
{
    editAtExampleRow(c, w, "row delete", [](auto &tx, auto &position, auto &at, auto &messages) {
        return sheet::deleteRows(tx, position, at, {}, messages);
    });
}

constexpr int pastedRows = 100;

// Untimed: the clipboard filled, in a transaction of its own, with the ordinary rows just
// above the example row.
void copyRowsAboveExample(db::Connection &c, const WorkingSet &w)
{
    db::Transaction tx(c);
    std::vector<sheet::LineKey> rows;
    for (const db::Row &r :
         tx.query(u"select first %1 S_KUBUN, CNT from M_2W where L_KUBUN=:L "
                  "and M_KUBUN=:M and S_KUBUN>0 and CNT<:CNT "
                  "and COALESCE(KU_S_KETA,0)=0 order by CNT desc"_qs.arg(pastedRows),
                  {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}, {u"CNT"_qs, w.exampleCnt}}))
        rows.push_back({w.exampleL, w.exampleM, *r.int64(u"S_KUBUN"_qs), *r.int64(u"CNT"_qs)});
    if (sheet::copyRows(tx, exampleDetail(w), rows) != pastedRows)
        throw db::DbError(u"The benchmark's clipboard holds fewer than %1 rows"_qs.arg(pastedRows));
    tx.commit();
}

void pasteAtExample(db::Connection &c, const WorkingSet &w)
{
    editAtExampleRow(c, w, "paste", [](auto &tx, auto &position, auto &at, auto &messages) {
        return sheet::pasteRows(tx, position, at, messages) == pastedRows;
    });
}

void insertSubtotalAtExample(db::Connection &c, const WorkingSet &w)
{
    editAtExampleRow(c, w, "subtotal insert", [](auto &tx, auto &position, auto &at, auto &m) {
        return sheet::insertSubtotal(tx, position, at, m).has_value();
    });
}

void mergeExampleSheet(db::Connection &c, const WorkingSet &w)
{
    editAtExampleRow(c, w, "material merge", [](auto &tx, auto &position, auto &, auto &m) {
        return sheet::mergeMaterials(tx, sheet::MergeRemarks::Collected, position, m);
    });
}

// The rebuild, then the summary sheet read again: every other sheet's numbers have changed.
void rebuildEstimate(db::Connection &c, const WorkingSet &)
{
    db::Transaction tx(c);
    sheet::rebuild(tx, [](int, int) {});
    sheet::loadSheet(tx, sheet::SheetPosition::summary());
    tx.commit();
}

// The row edits are compared with the rows their meaning moves: the rows that take a new
// place or group, the rows added or removed, and the detail sheet read again with its group
// sums. Work an implementation adds on top (a second update of the same rows, refreshing
// every subtotal row of the sheet, reading the sheet for itself) is what the ratio shows.
int exampleSheetAfter(const WorkingSet &w, int rowsAdded)
{
    return w.exampleDetailSheet.rows + rowsAdded + w.exampleDetailSheet.groupSumRows;
}

// The parent row and the cursor row are read before the edit.
RowCounts movesRowInsert(const WorkingSet &w)
{
    return {2 + exampleSheetAfter(w, 1), w.exampleRowsFrom + 1};
}

// The row above is read as well; the copy is the one new row.
RowCounts movesPreviousRowCopy(const WorkingSet &w)
{
    return {3 + exampleSheetAfter(w, 1), w.exampleRowsFrom + 1};
}

// The deleted row and the rows below it, which move up.
RowCounts movesRowDelete(const WorkingSet &w)
{
    return {2 + exampleSheetAfter(w, -1), w.exampleRowsFrom};
}

// The clipboard's rows are fetched, and written again into the sheet.
RowCounts movesPaste(const WorkingSet &w)
{
    return {pastedRows + exampleSheetAfter(w, pastedRows), w.exampleRowsFrom + pastedRows};
}

// The new subtotal row gathers the rows between the subtotal row above and itself; their
// group adds one to the group sums read again.
RowCounts movesSubtotalInsert(const WorkingSet &w)
{
    return {2 + exampleSheetAfter(w, 1) + 1, w.exampleRowsFrom + 1 + w.exampleRowsSinceSubtotal};
}

// The merge reads the sheet's rows, removes the rows of each shared material and writes one
// row for each material in their place.
RowCounts movesMaterialMerge(const WorkingSet &w)
{
    return {w.exampleDetailSheet.rows
                    + exampleSheetAfter(w, w.duplicateMaterials - w.duplicateRows),
            w.duplicateRows + w.duplicateMaterials};
}

// Every line is read and written once with its new numbers. The summary sheet read after it
// is left out: the raw limit cannot fetch more rows than the table holds.
RowCounts movesRebuild(const WorkingSet &w)
{
    return {w.totalRows(), w.totalRows()};
}

// The search the estimate list runs as it opens: estimates dated from the first of the month a
// year (365 days) before today, the status box on 有効 (valid: all but void ones), the
// newest number first.
reg::EstimateSearch openingSearch()
{
    const QDate from = tools::Clock::system().today().addDays(-365);
    reg::EstimateSearch search;
    search.fromYear = from.year();
    search.fromMonth = from.month();
    search.fromDay = 1;
    search.status = u"有効"_qs;
    return search;
}

// Looking up a job by a part of its name (工事名称) through all the years: the dates emptied.
reg::EstimateSearch jobNameSearch()
{
    reg::EstimateSearch search;
    search.jobName = jobNameFragment();
    search.status = u"有効"_qs;
    return search;
}

// What a search lists, worked out from the generated headers.
bool listedAsValid(const RegisteredHeader &h)
{
    return !h.deleted && (!h.status || *h.status >= 0 || *h.status == -2);
}

int listedOnOpening(const BenchData &d)
{
    const reg::EstimateSearch search = openingSearch();
    const QDate from(search.fromYear, search.fromMonth, search.fromDay);
    return d.registered.count([&from](const RegisteredHeader &h) {
        return listedAsValid(h) && h.estimateDate >= from;
    });
}

int listedByJobName(const BenchData &d)
{
    const QString fragment = jobNameFragment();
    return d.registered.count([&fragment](const RegisteredHeader &h) {
        return listedAsValid(h) && h.jobName.contains(fragment);
    });
}

// A search as the list runs it; returns how many estimates it lists.
size_t searchList(const BenchData &d, const reg::EstimateSearch &search)
{
    db::Transaction tx(*d.estimate);
    const size_t listed = reg::searchEstimates(tx, search).size();
    tx.commit();
    return listed;
}

// Untimed: a search that lists other rows than the generator says would be compared with a
// wrong raw limit, so it stops the benchmark.
void checkSearch(const BenchData &d, const reg::EstimateSearch &s, int expected)
{
    const size_t listed = searchList(d, s);
    if (int(listed) != expected)
        throw db::DbError(QStringLiteral("The benchmark's search listed %1 estimates instead of %2")
                                  .arg(listed)
                                  .arg(expected));
}

// An estimate list case: the search timed; the rows it lists, worked out from the generated
// headers, checked untimed before every run.
BenchCase
listCase(const QString &name, reg::EstimateSearch (*search)(), int (*listed)(const BenchData &))
{
    return {.name = name,
            .databases = Databases::Estimate,
            .rows =
                    [listed](const BenchData &d) {
                        return RowCounts{listed(d), 0};
                    },
            .traffic = Traffic::Headers,
            .setup = [search, listed](const BenchData &d) { checkSearch(d, search(), listed(d)); },
            .run =
                    [search](const BenchData &d) {
                        searchList(d, search());
                    }};
}

// The pickers read a master once (the material picker when 区分ＡＬＬ is ticked, the customer
// picker as it opens) and narrow it in memory as keys are typed. The master read is a case of
// its own; the keystroke cases narrow what their setup read, untimed.
struct ReadMasters
{
    std::vector<masters::Material> materials;
    std::vector<masters::Customer> customers;
};
ReadMasters &readMasters()
{
    static ReadMasters read;
    return read;
}

void readMaterials(const BenchData &d)
{
    db::Transaction tx(*d.estimate);
    readMasters().materials = masters::selectMaterials(tx, std::nullopt);
    tx.commit();
}

void readCustomers(const BenchData &d)
{
    db::Transaction tx(*d.estimate);
    readMasters().customers = masters::selectCustomers(tx);
    tx.commit();
}

// One keystroke in the material picker (部材検索) with 区分ＡＬＬ ticked: both keys, every work
// type.
const QString materialKey1 = u"ボード"_qs;
const QString materialKey2 = u"12"_qs;

bool materialListed(const GeneratedMaterial &m)
{
    const auto has = [&m](const QString &key) {
        return m.name01.contains(key) || m.name02.contains(key);
    };
    return has(materialKey1) && has(materialKey2);
}

// One keystroke in the customer picker (顧客検索): a reading typed in hiragana, found in the
// half-width readings or the names.
const QString customerKey = u"やま"_qs;

bool customerListed(const GeneratedCustomer &c)
{
    return c.code > 0
           && (c.key.contains(u"ﾔﾏ"_qs) || c.key.contains(customerKey)
               || c.name01.contains(customerKey));
}

// What a keystroke shows: the first rows found, then a "more" row.
template<typename Row>
std::vector<Row> firstShown(const std::vector<Row> &read, const std::vector<int> &found)
{
    std::vector<Row> shown;
    for (size_t i = 0; i < found.size() && i < size_t(masters::listChunk); ++i)
        shown.push_back(read[size_t(found[i])]);
    return shown;
}

size_t materialKeystroke()
{
    const auto &read = readMasters().materials;
    const std::vector<int> found = masters::findMaterials(read, materialKey1, materialKey2);
    firstShown(read, found);
    return found.size();
}

size_t customerKeystroke()
{
    const auto &read = readMasters().customers;
    const std::vector<int> found = masters::findCustomers(read, customerKey);
    firstShown(read, found);
    return found.size();
}

// Untimed: a search that finds other rows than the generator says would be compared with a
// wrong raw limit, so it stops the benchmark.
void checkFound(size_t found, int expected, const char *what)
{
    if (int(found) != expected)
        throw db::DbError(QStringLiteral("The benchmark's %1 search found %2 rows instead of %3")
                                  .arg(QLatin1String(what))
                                  .arg(found)
                                  .arg(expected));
}

// The raw limit of a keystroke: fetching the rows it shows from the master.
RowCounts shownOf(int found)
{
    return {std::min(found, masters::listChunk), 0};
}

// The 部材 page of the master program (vela-masters) as it opens: the materials of one work
// type, or of all of them with 区分ＡＬＬ, with every column of the page, and the lookup lists
// of its columns (units, accounts, suppliers).
const masters::WorkTypeCode openedWorkType{3, 4};

void openMaterialPage(const BenchData &d, bool allWorkTypes)
{
    test::AnsweringMessages messages(false);
    masters::MasterEditor editor(*d.estimate, messages, tools::Clock::system(), u"BENCH"_qs);
    masters::MasterModel page(editor, masters::masterTable(masters::MasterKind::Materials));
    masters::MasterFilter filter;
    if (!allWorkTypes)
        filter.parent = {openedWorkType.bl, openedWorkType.bm};
    if (!page.load(filter))
        throw db::DbError(messages.shown.join(u' '));
}

int materialsOfOpenedWorkType(const BenchData &d)
{
    return d.masters.countMaterials([](const GeneratedMaterial &m) {
        return m.bl == openedWorkType.bl && m.bm == openedWorkType.bm;
    });
}

int materialsFound(const BenchData &d)
{
    return d.masters.countMaterials(materialListed);
}

int customersFound(const BenchData &d)
{
    return d.masters.countCustomers(customerListed);
}

void registerAsNew(const BenchData &d)
{
    registerWorkingSet(d, std::nullopt);
}

void registerOverRegistered(const BenchData &d)
{
    registerWorkingSet(d, d.registeredNumber);
}

// Registering reads the working lines and writes the registered ones; the overwrite deletes the
// old lines as well, which the raw limit leaves out.
RowCounts movesRegistering(const BenchData &d)
{
    return {d.workingSet.totalRows(), d.registeredLines};
}

// 読込 (load): the registered lines read and written into M_2W.
RowCounts movesLoad(const BenchData &d)
{
    return {d.registeredLines, d.registeredLines};
}

RowCounts readsRegisteredLines(const BenchData &d)
{
    return {d.registeredLines, 0};
}

void loadRegistered(const BenchData &d)
{
    const reg::LoadRequest request{.work = *d.work,
                                   .estimate = *d.estimate,
                                   .number = d.registeredNumber,
                                   .workstation = u"PC-BENCH"_qs,
                                   .current = d.cover};
    if (!reg::loadEstimate(request))
        throw db::DbError(u"The benchmark's estimate № %1 did not load"_qs.arg(d.registeredNumber));
}

// The workstation that holds the benchmark's Estimate database: the test server's folder is
// its data root, so that backups go to its BACK_UP folder.
app::AppSettings holdingWorkstation(const BenchData &d)
{
    const db::ConnectionParams server = test::testServerParams();
    app::AppSettings s;
    s.programFolder = test::testServerRoot() + u"/VELA"_qs;
    s.dataRoot = test::testServerRoot();
    s.databasePath = d.estimateFile;
    s.port = server.port;
    s.password = server.password;
    return s;
}

QString benchArchive()
{
    return test::testServerRoot() + u"/BACK_UP/bench.zip"_qs;
}

void backUpEstimateDatabase(const BenchData &d)
{
    test::AnsweringMessages messages(false);
    if (!app::backupEstimateDatabase(holdingWorkstation(d), benchArchive(), messages))
        throw db::DbError(u"The benchmark's backup failed: "_qs + messages.shown.join(u" / "));
}

// What earlier restores kept of the database they replaced.
void removeKeptDatabases(const BenchData &d)
{
    const QFileInfo file(d.estimateFile);
    QDir folder = file.dir();
    for (const QString &kept :
         folder.entryList({file.completeBaseName() + u"_*.fdb"_qs}, QDir::Files))
        folder.remove(kept);
}

// Untimed: the archive to restore from, made once.
void prepareRestore(const BenchData &d)
{
    if (!QFileInfo::exists(benchArchive()))
        backUpEstimateDatabase(d);
    removeKeptDatabases(d);
}

// The restore refuses while anyone is attached, the benchmark's own connection included; it
// lets go first, as the main window does before the maintenance window opens.
void restoreEstimateDatabase(const BenchData &d)
{
    d.estimate->disconnect();
    test::AnsweringMessages messages(false);
    if (!app::restoreEstimateDatabase(
                 holdingWorkstation(d), benchArchive(), messages, QDateTime::currentDateTime())
                 .done)
        throw db::DbError(u"The benchmark's restore failed: "_qs + messages.shown.join(u" / "));
}

void cleanUpRestores(const BenchData &d)
{
    removeKeptDatabases(d);
    QFile::remove(benchArchive());
}

// 見積転送 of the working set into a .MIZ file and 見積取込 of that file: every line is read once
// and written once.
RowCounts movesTransfer(const WorkingSet &w)
{
    return {w.totalRows(), w.totalRows()};
}

void transferOutAndIn(db::Connection &c, const WorkingSet &)
{
    static const QTemporaryDir folder;
    const QString path = folder.filePath(u"bench.MIZ"_qs);
    test::AnsweringMessages messages(true);
    if (!output::exportTransfer(
                c, messages, {path, folder.path(), output::defaultViewCaption(), {}})
        || !output::importTransfer(c, messages, path, folder.path()))
        throw db::DbError(u"The benchmark's transfer failed: "_qs + messages.shown.join(u' '));
}

// 見積取込 alone of a .MIZ file of the generated estimate, written once per size beforehand. The
// peak memory of the process during the import is said after the figure: the import reads the
// file a line at a time, so that it stays near where it started whatever the file's size.
QString transferFileOf(db::Connection &c, const WorkingSet &w)
{
    static const QTemporaryDir folder;
    const QString path = folder.filePath(u"import-%1.MIZ"_qs.arg(w.totalRows()));
    if (!QFileInfo::exists(path)) {
        test::AnsweringMessages messages(true);
        if (!output::exportTransfer(
                    c, messages, {path, folder.path(), output::defaultViewCaption(), {}}))
            throw db::DbError(u"The benchmark's transfer failed: "_qs + messages.shown.join(u' '));
    }
    return path;
}

// The resident memory of the process now and at its peak, in kilobytes, from /proc.
std::pair<qint64, qint64> residentMemory()
{
    QFile status(u"/proc/self/status"_qs);
    qint64 now = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            const auto kilobytes = [&] {
                return line.simplified().split(' ').value(1).toLongLong();
            };
            if (line.startsWith("VmRSS:"))
                now = kilobytes();
            else if (line.startsWith("VmHWM:"))
                peak = kilobytes();
        }
    return {now, peak};
}

qint64 residentBeforeImport = 0;

void prepareImport(const BenchData &d)
{
    transferFileOf(*d.work, d.workingSet);
    // The peak is counted from here (Linux resets it on "5").
    QFile clear(u"/proc/self/clear_refs"_qs);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    residentBeforeImport = residentMemory().first;
}

void importTransferFile(db::Connection &c, const WorkingSet &w)
{
    static const QTemporaryDir workFolder;
    test::AnsweringMessages messages(true);
    if (!output::importTransfer(c, messages, transferFileOf(c, w), workFolder.path()))
        throw db::DbError(u"The benchmark's 見積取込 failed: "_qs + messages.shown.join(u' '));
}

QString importMemory(const BenchData &d)
{
    const qint64 fileBytes = QFileInfo(transferFileOf(*d.work, d.workingSet)).size();
    return u"file %1 MB; resident memory %2 MB before the last import, %3 MB at its peak"_qs
            .arg(fileBytes / (1024 * 1024))
            .arg(residentBeforeImport / 1024)
            .arg(residentMemory().second / 1024);
}

// An untimed count of the lines of M_2W meeting a condition.
int countLines(db::Connection &c, const QString &condition)
{
    db::Transaction tx(c);
    const qint64 n = tx.queryOne(u"select count(*) as N from M_2W where "_qs + condition)
                             .int64(u"N"_qs)
                             .value_or(0);
    tx.commit();
    return int(n);
}

// 掛率計算 from the cover page: every price × 110 %, 百円単位, 四捨五入, then the roll-up.
void markUpEveryLine(db::Connection &c, const WorkingSet &)
{
    test::AnsweringMessages messages(true);
    db::Transaction tx(c);
    int changed = 0;
    sheet::applyMarkup(tx,
                       sheet::MarkupAction::PriceToPrice,
                       110,
                       {tools::RoundingMode::HalfUp, tools::PriceRoundingUnit::Yen100},
                       sheet::MarkupScope::everyLine(),
                       messages,
                       &changed);
    if (changed == 0)
        throw db::DbError(u"The benchmark's markup changed no line"_qs);
    tx.commit();
}

// The parents the roll-up after a change of prices writes.
int rolledUpParents(const BenchData &d)
{
    return countLines(*d.work, u"KAMOKU>=9998"_qs);
}

// The markup reads the lines it may change and writes them and every rolled-up parent.
RowCounts movesMarkup(const BenchData &d)
{
    const int marked = countLines(*d.work,
                                  u"COALESCE(KAMOKU,0)<700 and KIN_02<>0 and "
                                  "COALESCE(TAN,'')<>'%' and COALESCE(TAN,'')<>'％' and "
                                  "E_DATE02 is null and E_DATE03 is null and "
                                  "COALESCE(KU_S_KETA,0)>=0"_qs);
    return {marked, marked + rolledUpParents(d)};
}

// A refresh reads the lines it may change and writes them and every rolled-up parent; the price
// source's rows are the other half of its raw limit.
RowCounts movesRefresh(const BenchData &d)
{
    const int refreshed = countLines(
            *d.work, u"(KAMOKU<990 or KAMOKU is null) and COALESCE(KU_S_KETA,0)>=0"_qs);
    return {refreshed, refreshed + rolledUpParents(d)};
}

void refreshFromPriceMaster(const BenchData &d)
{
    sheet::PriceList prices;
    {
        db::Transaction tx(*d.estimate);
        prices = sheet::readMasterPrices(tx);
        tx.commit();
    }
    db::Transaction tx(*d.work);
    if (sheet::applyPrices(tx, prices, sheet::PriceSourceKind::Master) == 0)
        throw db::DbError(u"The benchmark's 最新単価 changed no line"_qs);
    tx.commit();
}

// The registered estimate's prices raised, untimed, so that 過去単価 has prices to take.
void raiseRegisteredPrices(const BenchData &d)
{
    db::Transaction tx(*d.estimate);
    tx.exec(u"update DAT_MITUMORI_M set KIN_02=KIN_02+10 where M_NO=:M_NO and KIN_02<>0"_qs,
            {{u"M_NO"_qs, d.registeredNumber}});
    tx.commit();
}

void refreshFromRegisteredEstimate(const BenchData &d)
{
    sheet::PriceList prices;
    {
        db::Transaction tx(*d.estimate);
        prices = sheet::readEstimatePrices(tx, d.registeredNumber);
        tx.commit();
    }
    db::Transaction tx(*d.work);
    if (sheet::applyPrices(tx, prices, sheet::PriceSourceKind::RegisteredEstimate) == 0)
        throw db::DbError(u"The benchmark's 過去単価 changed no line"_qs);
    tx.commit();
}

// The sheet cases run on the work database and its estimate alone.
BenchCase::Step onWorkingSet(void (*step)(db::Connection &, const WorkingSet &))
{
    return [step](const BenchData &d) {
        step(*d.work, d.workingSet);
    };
}

std::function<RowCounts(const BenchData &)> onWorkingSet(RowCounts (*rows)(const WorkingSet &))
{
    return [rows](const BenchData &d) {
        return rows(d.workingSet);
    };
}

} // namespace

const std::vector<BenchCase> &benchCases()
{
    static const std::vector<BenchCase> cases = {
            {.name = u"open-summary"_qs,
             .rows = onWorkingSet(readsSummary),
             .run = onWorkingSet(openSummary)},
            {.name = u"open-breakdown"_qs,
             .rows = onWorkingSet(readsExampleBreakdown),
             .run = onWorkingSet(openExampleBreakdown)},
            {.name = u"open-detail"_qs,
             .rows = onWorkingSet(readsExampleDetail),
             .run = onWorkingSet(openExampleDetail)},
            {.name = u"row-calculation"_qs,
             .rows = onWorkingSet(movesRowCalculation),
             .changesData = true,
             .run = onWorkingSet(calculateExampleRow)},
            {.name = u"full-recalculation"_qs,
             .rows = onWorkingSet(movesFullRecalculation),
             .changesData = true,
             .run = onWorkingSet(recalculateEstimate)},
            {.name = u"detail-confirm"_qs,
             .rows = onWorkingSet(movesDetailConfirm),
             .changesData = true,
             .run = onWorkingSet(confirmExampleDetail)},
            {.name = u"insert-row"_qs,
             .shape = WorkingSetShape::LargeDetailSheet,
             .rows = onWorkingSet(movesRowInsert),
             .changesData = true,
             .run = onWorkingSet(insertRowAtExample)},
            {.name = u"copy-previous-row"_qs,
             .shape = WorkingSetShape::LargeDetailSheet,
             .rows = onWorkingSet(movesPreviousRowCopy),
             .changesData = true,
             .run = onWorkingSet(copyPreviousRowAtExample)},
            {.name = u"delete-row"_qs,
             .shape = WorkingSetShape::LargeDetailSheet,
             .rows = onWorkingSet(movesRowDelete),
             .changesData = true,
             .run = onWorkingSet(deleteExampleRow)},
            {.name = u"paste-100"_qs,
             .shape = WorkingSetShape::LargeDetailSheet,
             .rows = onWorkingSet(movesPaste),
             .changesData = true,
             .setup = onWorkingSet(copyRowsAboveExample),
             .run = onWorkingSet(pasteAtExample)},
            {.name = u"insert-subtotal"_qs,
             .shape = WorkingSetShape::LargeDetailSheet,
             .rows = onWorkingSet(movesSubtotalInsert),
             .changesData = true,
             .run = onWorkingSet(insertSubtotalAtExample)},
            {.name = u"merge-materials"_qs,
             .shape = WorkingSetShape::LargeDetailSheet,
             .rows = onWorkingSet(movesMaterialMerge),
             .changesData = true,
             .run = onWorkingSet(mergeExampleSheet)},
            {.name = u"rebuild"_qs,
             .shape = WorkingSetShape::EditedNumbering,
             .rows = onWorkingSet(movesRebuild),
             .changesData = true,
             .run = onWorkingSet(rebuildEstimate)},
            {.name = u"markup-all"_qs,
             .rows = movesMarkup,
             .changesData = true,
             .run = onWorkingSet(markUpEveryLine)},
            {.name = u"refresh-latest"_qs,
             .databases = Databases::WorkAndPriceMaster,
             .rows = movesRefresh,
             .traffic = Traffic::PriceSourceAndLines,
             .changesData = true,
             .run = refreshFromPriceMaster},
            {.name = u"refresh-past"_qs,
             .databases = Databases::WorkAndEstimate,
             .rows = movesRefresh,
             .traffic = Traffic::PriceSourceAndLines,
             .changesData = true,
             .setup = raiseRegisteredPrices,
             .run = refreshFromRegisteredEstimate},
            {.name = u"transfer-roundtrip"_qs,
             .rows = onWorkingSet(movesTransfer),
             .changesData = true,
             .run = onWorkingSet(transferOutAndIn)},
            {.name = u"transfer-import"_qs,
             .rows = onWorkingSet(movesTransfer),
             .changesData = true,
             .setup = prepareImport,
             .run = onWorkingSet(importTransferFile),
             .detail = importMemory},
            listCase(u"list-default"_qs, openingSearch, listedOnOpening),
            listCase(u"list-name-search"_qs, jobNameSearch, listedByJobName),
            {.name = u"material-catalog"_qs,
             .databases = Databases::Masters,
             .rows =
                     [](const BenchData &d) {
                         return RowCounts{int(d.masters.materials.size()), 0};
                     },
             .traffic = Traffic::Materials,
             .run = readMaterials},
            {.name = u"material-search"_qs,
             .databases = Databases::Masters,
             .rows = [](const BenchData &d) { return shownOf(materialsFound(d)); },
             .traffic = Traffic::Materials,
             .setup =
                     [](const BenchData &d) {
                         readMaterials(d);
                         checkFound(materialKeystroke(), materialsFound(d), "material");
                     },
             .run =
                     [](const BenchData &) {
                         materialKeystroke();
                     }},
            {.name = u"masters-open-materials"_qs,
             .databases = Databases::Masters,
             .rows =
                     [](const BenchData &d) {
                         return RowCounts{materialsOfOpenedWorkType(d), 0};
                     },
             .traffic = Traffic::Materials,
             .run =
                     [](const BenchData &d) {
                         openMaterialPage(d, false);
                     }},
            {.name = u"masters-open-materials-all"_qs,
             .databases = Databases::Masters,
             // the first rows; the rest are read as the grid is scrolled
             .rows =
                     [](const BenchData &d) {
                         return RowCounts{std::min(int(d.masters.materials.size()),
                                                   masters::MasterModel::chunk),
                                          0};
                     },
             .traffic = Traffic::Materials,
             .run =
                     [](const BenchData &d) {
                         openMaterialPage(d, true);
                     }},
            {.name = u"customer-catalog"_qs,
             .databases = Databases::Masters,
             .rows =
                     [](const BenchData &d) {
                         return RowCounts{int(d.masters.customers.size()), 0};
                     },
             .traffic = Traffic::Customers,
             .run = readCustomers},
            {.name = u"customer-search"_qs,
             .databases = Databases::Masters,
             .rows = [](const BenchData &d) { return shownOf(customersFound(d)); },
             .traffic = Traffic::Customers,
             .setup =
                     [](const BenchData &d) {
                         readCustomers(d);
                         checkFound(customerKeystroke(), customersFound(d), "customer");
                     },
             .run =
                     [](const BenchData &) {
                         customerKeystroke();
                     }},
            {.name = u"register-new"_qs,
             .databases = Databases::WorkAndEstimate,
             .rows = movesRegistering,
             .traffic = Traffic::LinesToEstimate,
             .changesData = true,
             .run = registerAsNew},
            {.name = u"register-overwrite"_qs,
             .databases = Databases::WorkAndEstimate,
             .rows = movesRegistering,
             .traffic = Traffic::LinesToEstimate,
             .changesData = true,
             .run = registerOverRegistered},
            {.name = u"load"_qs,
             .databases = Databases::WorkAndEstimate,
             .rows = movesLoad,
             .traffic = Traffic::LinesFromEstimate,
             .changesData = true,
             .run = loadRegistered},
            {.name = u"backup"_qs,
             .databases = Databases::EstimateWithLines,
             .traffic = Traffic::DatabaseFile,
             .run = backUpEstimateDatabase,
             .teardown =
                     [](const BenchData &) {
                         QFile::remove(benchArchive());
                     }},
            {.name = u"restore"_qs,
             .databases = Databases::EstimateWithLines,
             .traffic = Traffic::DatabaseFile,
             .setup = prepareRestore,
             .run = restoreEstimateDatabase,
             .teardown = cleanUpRestores},
            {.name = u"print-copy"_qs,
             .databases = Databases::WorkAndEstimate,
             .rows = movesLoad,
             .traffic = Traffic::LinesToPrintCopy,
             .changesData = true,
             .run = copyRegisteredForPrint},
            // Its raw limit is the fetch of as many lines as the PDF reads from the print copy.
            {.name = u"print-pdf"_qs,
             .databases = Databases::WorkAndEstimate,
             .rows = readsRegisteredLines,
             .traffic = Traffic::PrintCopyLines,
             .setup = copyRegisteredForPrint,
             .run = writeEstimatePdf,
             .detail = estimatePdfPages},
    };
    return cases;
}

} // namespace vela::bench
