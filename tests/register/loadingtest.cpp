/*
 * Checks how reg::loadEstimate carries a registered estimate from the shared tables into a
 * workstation's working set, along with the calls for starting a new estimate, restoring the local
 * copy and pasting registered lines. Each test builds its own SharedDatabase and Workstation and
 * writes estimate 7 straight into DAT_MITUMORI_H and DAT_MITUMORI_M with storeEstimate. It then
 * loads the estimate through a request from requestFor and compares the M_2W rows that
 * workingLines renders as text. The last test runs loads on the test thread while a second thread
 * keeps rewriting the same estimate over its own connection, to show that a load never mixes
 * versions.
 */
#include "register/loading.h"
#include "register/estimatelist.h"

#include "db/dberror.h"
#include "registertestsupport.h"
#include "sheet/rebuild.h"
#include "sheet/sheetdata.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace vela;
using reg::LoadMode;
using test::pricedLine;

namespace {

// The date of the fixed clock that every test Workstation starts with (2026-12-01 09:30), so the
// date of a freshly started estimate compares equal to it.
const QDate today(2026, 12, 1);

// A registered estimate written straight into the shared tables, as older versions and other
// programs may have left it: № 7, with the given lines.
struct StoredLine
{
    // cnt goes to CNT and, through the same parameter, to BL_KUBUN; l, m and s are the L_KUBUN,
    // M_KUBUN and S_KUBUN key.
    qint64 cnt, l, m, s;
    QString name01, name02;
    // Bound to KAMOKU as it stands; in the template test the 9999 row keeps its quantity and the
    // rows with other values keep their prices.
    std::optional<qint64> kamoku;
    QString quantity; // M_KAZU and J_KAZU
    // price is written to KIN_02 and cost to KIN_01; amount fills both KIN_04 and KIN_03.
    qint64 price = 0, cost = 0, amount = 0;
    // An empty bCd, unit or name is stored as null rather than as an empty string; gMode goes to
    // G_MODE as it stands.
    QString bCd = {};
    std::optional<qint64> gMode = std::nullopt;
    QString unit = {};
};

// Writes the header and lines of estimate 7 in one transaction on the shared connection and
// commits only after the last line. taxCode goes to KU_TAX_K; the default 0 loads as
// TaxRounding::HalfUp.
void storeEstimate(db::Connection &shared,
                   const std::vector<StoredLine> &lines,
                   std::optional<qint64> taxCode = 0)
{
    db::Transaction tx(shared);
    // Fixed cover values that the normal load test reads back: ZEI_RITU 8 becomes rate 8 ×
    // rateScale, MITU_KU 1 becomes the status 受注, and KU_ROCK 1 becomes a locked header.
    tx.exec(u"insert into DAT_MITUMORI_H (M_NO, T_CD, NAME01, NAME02, MEMO01, MEMO05, KIN_01, "
            "KIN_02, KIN_05, ZEI_RITU, KU_TAX_K, MITU_KU, E_DATE01, E_DATE03, KU_ROCK) values (7, "
            "12, '青葉建設', '倉庫新築工事', '備考欄', '工事概要1', 5000, 200, 3000, 8, :K, 1, "
            "'2026-10-05', '2026-10-01', 1)"_qs,
            {{u"K"_qs, taxCode}});
    // Prepared once and rebound for each line. Every row gets S_CD 3 and the same E_DATE02 and
    // E_DATE03, which the working rows show after a normal load.
    db::Statement insert = tx.prepare(
            u"insert into DAT_MITUMORI_M (CNT, M_NO, L_KUBUN, M_KUBUN, S_KUBUN, BL_KUBUN, NAME01, "
            "NAME02, KAMOKU, M_KAZU, J_KAZU, KIN_02, KIN_01, KIN_04, KIN_03, B_CD, G_MODE, TAN, "
            "S_CD, E_DATE02, E_DATE03) values (:CNT, 7, :L, :M, :S, :CNT, :NAME01, :NAME02, "
            ":KAMOKU, :Q, :Q, :PRICE, :COST, :AMOUNT, :AMOUNT, :B_CD, :G_MODE, :TAN, 3, "
            "'2026-10-02', '2026-10-03')"_qs);
    for (const StoredLine &line : lines) {
        // Quantities are stored as NUMERIC with four decimals: "2" becomes 20000 at scale 4 and
        // shows as 2.0000.
        insert.bind(
                {{u"CNT"_qs, line.cnt},
                 {u"L"_qs, line.l},
                 {u"M"_qs, line.m},
                 {u"S"_qs, line.s},
                 {u"NAME01"_qs, line.name01.isEmpty() ? db::Value() : db::Value(line.name01)},
                 {u"NAME02"_qs, line.name02.isEmpty() ? db::Value() : db::Value(line.name02)},
                 {u"KAMOKU"_qs, line.kamoku},
                 {u"Q"_qs,
                  line.quantity.isEmpty()
                          ? db::Value()
                          : db::Value(db::Numeric{qint64(line.quantity.toDouble() * 10000), 4})},
                 {u"PRICE"_qs, line.price},
                 {u"COST"_qs, line.cost},
                 {u"AMOUNT"_qs, line.amount},
                 {u"B_CD"_qs, line.bCd.isEmpty() ? db::Value() : db::Value(line.bCd)},
                 {u"G_MODE"_qs, line.gMode},
                 {u"TAN"_qs, line.unit.isEmpty() ? db::Value() : db::Value(line.unit)}});
        insert.execute();
    }
    tx.commit();
}

// "L M S name | quantity | price/cost | amount | S_CD | confirmed changed" per working line, in
// key order.
QStringList workingLines(db::Connection &work)
{
    db::Transaction tx(work);
    QStringList lines;
    // Key order, so the expected lists do not depend on CNT or on insertion order.
    for (const db::Row &r : tx.query(u"select * from M_2W order by L_KUBUN, M_KUBUN, S_KUBUN"_qs)) {
        // Renders one column: text as it stands, null as "-", and anything else through
        // toDebugString, which gives forms such as 2.0000 for numerics and 2026-10-02 for dates in
        // the expected lists.
        const auto text = [&r](const char *column) {
            const db::Value &v = r.value(QLatin1String(column));
            if (const auto *t = std::get_if<QString>(&v.variant()))
                return *t;
            return v.isNull() ? u"-"_qs : v.toDebugString();
        };
        lines.append(QStringList{text("L_KUBUN") + u' ' + text("M_KUBUN") + u' ' + text("S_KUBUN")
                                         + u' ' + text("NAME01"),
                                 text("M_KAZU"),
                                 text("KIN_02") + u'/' + text("KIN_01"),
                                 text("KIN_04"),
                                 text("S_CD"),
                                 text("E_DATE02") + u' ' + text("E_DATE03")}
                             .join(u" | "_qs));
    }
    return lines;
}

// Asks for estimate 7 in the given mode over the workstation's own connections, name and clock.
// The cover already shown rounds Up, which no stored code loads as, so a test can see whether the
// load kept the shown rounding (template) or took the stored code (normal).
reg::LoadRequest requestFor(test::Workstation &ws, LoadMode mode)
{
    sheet::CoverHeader shown;
    shown.rounding = sheet::TaxRounding::Up;
    return reg::LoadRequest{.work = ws.work(),
                            .estimate = ws.estimate(),
                            .number = 7,
                            .mode = mode,
                            .workstation = ws.name,
                            .current = shown,
                            .clock = ws.clock};
}

} // namespace

// Each slot builds its own SharedDatabase and Workstation, so no state carries from one test to
// the next.
class LoadingTest : public QObject
{
    Q_OBJECT

private slots:
    void aNormalLoadTakesTheEstimateAsRegisteredAndCollapsesDuplicateRows()
    {
        test::SharedDatabase shared;
        const QString longName = u"あいうえおかきくけこさしすせそたちつてとなにぬ"_qs;
        // Rows CNT 3 and 4 are identical, and CNT 9 differs from them only in CNT and B_CD; all
        // three collapse into the one working row 1 1 1. Its 23-character name is cut to its first
        // 20 characters, and its stored quantity 0 comes back as null ("-").
        storeEstimate(shared.connection(),
                      {{1, 1, 0, 0, u"仮設工事"_qs, {}, 9999, u"1"_qs, 5000, 3000, 5000},
                       {2, 1, 1, 0, u"足場"_qs, u"手摺\r\n先行"_qs, 1, u"2"_qs, 2500, 1500, 5000},
                       // the same row twice, and once more differing only in position and code
                       {3, 1, 1, 1, longName, {}, 1, u"0"_qs, 100, 80, 0},
                       {4, 1, 1, 1, longName, {}, 1, u"0"_qs, 100, 80, 0},
                       {9, 1, 1, 1, longName, {}, 1, u"0"_qs, 100, 80, 0, u"B-9"_qs},
                       // a subtotal row that lost its mark on the way
                       {5, 1, 1, 2, {}, u"小　計"_qs, 1, {}, 0, 0, 300, {}, 1}});
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        {
            db::Transaction tx(ws.work());
            // A line left over from an earlier estimate; its absence from the list below shows
            // that a normal load replaces the whole working set.
            sheet::insertLine(tx, pricedLine({5, 0, 0, 1}, u"前の見積"_qs, u"1"_qs, 10));
            tx.commit();
        }

        const auto header = reg::loadEstimate(requestFor(ws, LoadMode::Normal));
        QVERIFY(header);
        QCOMPARE(header->estimateNo, 7);
        QCOMPARE(header->names[1], u"倉庫新築工事"_qs);
        QCOMPARE(header->names[4], u"備考欄"_qs); // 備考 comes back from MEMO01
        QCOMPARE(header->memo(5), u"工事概要1"_qs);
        QCOMPARE(header->estimate, 5000);
        QCOMPARE(header->discount, 200);
        QCOMPARE(header->rate, 8 * sheet::rateScale);
        QCOMPARE(header->rounding, sheet::TaxRounding::HalfUp); // KU_TAX_K 0
        QCOMPARE(header->status, u"受注"_qs);
        QCOMPARE(header->issueDate, QDate(2026, 10, 5));
        QCOMPARE(header->estimateDate, QDate(2026, 10, 1));
        QVERIFY(header->locked);

        const QString cut = u"あいうえおかきくけこさしすせそたちつてと"_qs; // 20 full-width
        QCOMPARE(workingLines(ws.work()),
                 QStringList(
                         {u"1 0 0 仮設工事 | 1.0000 | 5000/3000 | 5000 | 3 | 2026-10-02 "
                          "2026-10-03"_qs,
                          u"1 1 0 足場 | 2.0000 | 2500/1500 | 5000 | 3 | 2026-10-02 "
                          "2026-10-03"_qs,
                          u"1 1 1 "_qs + cut + u" | - | 100/80 | 0 | 3 | 2026-10-02 2026-10-03"_qs,
                          u"1 1 2 ---------------------------------------- | 1.0000 | 0/0 | "
                          "300 | 3 | 2026-10-02 2026-10-03"_qs}));
        db::Transaction tx(ws.work());
        // The CR LF pair inside the stored NAME02 is dropped on loading.
        QCOMPARE(tx.queryOne(u"select NAME02 from M_2W where M_KUBUN=1 and S_KUBUN=0"_qs)
                         .text(u"NAME02"_qs),
                 u"手摺先行"_qs);
        // The subtotal row was stored with no NAME01 and with G_MODE 1; it comes back with
        // KU_S_KETA -999 and a NAME01 of forty dashes.
        QCOMPARE(tx.queryOne(u"select KU_S_KETA, NAME02 from M_2W where S_KUBUN=2"_qs)
                         .int64(u"KU_S_KETA"_qs),
                 -999);
        // The working header and the local copy hold the loaded estimate.
        QCOMPARE(tx.queryOne(u"select M_NO from M_1"_qs).int64(u"M_NO"_qs), 7);
        // This DAT_MITUMORI_H is the work database's local copy, not the shared table, and it
        // holds the loaded number.
        QCOMPARE(tx.queryOne(u"select M_NO from DAT_MITUMORI_H"_qs).int64(u"M_NO"_qs), 7);
        // The copied lines carry this workstation's name in PC_NAME.
        QCOMPARE(tx.queryOne(u"select count(*) as N, min(PC_NAME) as PC from DAT_MITUMORI_M"_qs)
                         .text(u"PC"_qs),
                 u"PC-A"_qs);
    }

    void aTemplateLoadKeepsPricesOrQuantitiesByAccountAndNothingOfTheCover()
    {
        test::SharedDatabase shared;
        // After the load, the 9999 row keeps only its quantity, while the 777 and 1 rows keep
        // price, cost and S_CD but lose their quantity; all three lose their amounts and E_DATE
        // columns.
        storeEstimate(shared.connection(),
                      {{1, 1, 0, 0, u"仮設工事"_qs, {}, 9999, u"1"_qs, 5000, 3000, 5000},
                       {2, 1, 1, 0, u"足場"_qs, {}, 777, u"2"_qs, 2500, 1500, 5000},
                       {3, 1, 1, 1, u"単管"_qs, {}, 1, u"4"_qs, 100, 80, 400}});
        test::Workstation ws(shared, u"PC-A"_qs, 1);

        const auto header = reg::loadEstimate(requestFor(ws, LoadMode::Template));
        QVERIFY(header);
        // A template load drops the number, names, memo, amount and lock, but keeps the status,
        // estimate date and rate.
        QCOMPARE(header->estimateNo, std::nullopt);
        QVERIFY(header->names[0].isEmpty() && header->names[1].isEmpty()
                && header->memo(5).isEmpty());
        QCOMPARE(header->estimate, 0);
        QCOMPARE(header->status, u"受注"_qs);
        QCOMPARE(header->estimateDate, QDate(2026, 10, 1));
        QCOMPARE(header->rate, 8 * sheet::rateScale);
        QCOMPARE(header->rounding, sheet::TaxRounding::Up); // as the cover page showed it
        QVERIFY(!header->locked);
        // Rolled-up rows keep their quantities, others their prices; no amounts, no dates.
        QCOMPARE(workingLines(ws.work()),
                 QStringList({u"1 0 0 仮設工事 | 1.0000 | -/- | - | - | - -"_qs,
                              u"1 1 0 足場 | - | 2500/1500 | - | 3 | - -"_qs,
                              u"1 1 1 単管 | - | 100/80 | - | 3 | - -"_qs}));
        db::Transaction tx(ws.work());
        // No number is recorded in M_1, and no local header copy is written.
        QVERIFY(tx.queryOne(u"select M_NO from M_1"_qs).isNull(u"M_NO"_qs));
        QCOMPARE(tx.queryOne(u"select count(*) as N from DAT_MITUMORI_H"_qs).int64(u"N"_qs), 0);
    }

    void aLoadThatFailsHalfWayLeavesTheWorkingSetAsItWas()
    {
        test::SharedDatabase shared;
        // The second line carries the name that the trigger below refuses, so the load fails on
        // inserting that row into M_2W.
        storeEstimate(shared.connection(),
                      {{1, 1, 0, 0, u"仮設工事"_qs, {}, 9999, u"1"_qs, 5000, 3000, 5000},
                       {2, 1, 1, 0, u"失敗"_qs, {}, 1, u"2"_qs, 2500, 1500, 5000}});
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        QStringList before;
        {
            db::Transaction tx(ws.work());
            // An old working line and an M_1 number 3, both of which must survive the failed load.
            sheet::insertLine(tx, pricedLine({5, 0, 0, 1}, u"前の見積"_qs, u"1"_qs, 10));
            tx.exec(u"insert into M_1 (M_NO, NAME02) values (3, '前の工事')"_qs);
            // The exception is committed in its own transaction before the trigger that raises it
            // is created.
            tx.exec(u"CREATE EXCEPTION LOAD_REFUSED 'load refused'"_qs);
            tx.commit();
            db::Transaction trigger(ws.work());
            trigger.exec(u"CREATE TRIGGER M_2W_REFUSE FOR M_2W BEFORE INSERT AS BEGIN "
                         "IF (NEW.NAME01 = '失敗') THEN EXCEPTION LOAD_REFUSED; END"_qs);
            trigger.commit();
            db::Transaction read(ws.work());
            // A snapshot of every table, taken after the exception and the trigger exist, so the
            // comparison covers only what the load touched.
            before = test::tableDump(read);
        }
        // The database error reaches the caller as a thrown db::DbError.
        QVERIFY_THROWS_EXCEPTION(db::DbError, reg::loadEstimate(requestFor(ws, LoadMode::Normal)));
        db::Transaction tx(ws.work());
        QCOMPARE(test::tableDump(tx), before);
        // The earlier number 3 is still in M_1, so the header change was rolled back together with
        // the lines.
        QCOMPARE(tx.queryOne(u"select M_NO from M_1"_qs).int64(u"M_NO"_qs), 3);
    }

    void aHalfUpEstimateRegistersBackWithTheRegisteredCode()
    {
        test::SharedDatabase shared;
        // Stored with the default tax code 0, which loads as HalfUp.
        storeEstimate(shared.connection(),
                      {{1, 1, 0, 0, u"仮設工事"_qs, {}, 1, u"1"_qs, 5000, 3000, 5000}});
        // Status 0 is not a closed status, so the overwrite is not refused for that reason; 受注 (1)
        // would be refused.
        setStatus(shared, 0);
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        auto header = reg::loadEstimate(requestFor(ws, LoadMode::Normal));
        QVERIFY(header);
        // Both the lock on the cover and the stored KU_ROCK would refuse the overwrite, so both
        // are cleared first.
        header->locked = false;
        {
            db::Transaction tx(shared.connection());
            tx.exec(u"update DAT_MITUMORI_H set KU_ROCK=null"_qs);
            tx.commit();
        }
        // Yes to the register question and to the overwrite question; the chooser picks Overwrite.
        QVERIFY(ws.registerWith(*header, {true, true}, {reg::RegisterChoice::Overwrite}).succeeded);
        db::Transaction tx(shared.connection());
        // The loaded HalfUp goes back as code 2, not as the 0 it was stored with.
        QCOMPARE(tx.queryOne(u"select KU_TAX_K from DAT_MITUMORI_H where M_NO=7"_qs)
                         .int64(u"KU_TAX_K"_qs),
                 2);
    }

    void newEstimateEmptiesTheWorkingSetAndRestoreBringsBackTheLocalCopy()
    {
        test::SharedDatabase shared;
        storeEstimate(shared.connection(),
                      {{1, 1, 0, 0, u"仮設工事"_qs, {}, 1, u"1"_qs, 5000, 3000, 5000}});
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        QVERIFY(reg::loadEstimate(requestFor(ws, LoadMode::Normal)));
        const QStringList loaded = workingLines(ws.work());
        {
            // Editing, the rebuild included, leaves the local copy alone.
            db::Transaction tx(ws.work());
            sheet::rebuild(tx, [](int, int) {});
            tx.commit();
        }

        // Without a local copy of that number nothing changes.
        QVERIFY(!reg::restoreFromLocalCopy(ws.work(), 8));
        QCOMPARE(workingLines(ws.work()), loaded);

        // 8 × rateScale is passed in, yet the new cover carries 10 %, the one rate the shared
        // database holds; the date is the clock's day and the status is 営業中.
        const sheet::CoverHeader fresh
                = reg::startNewEstimate(ws.work(), ws.estimate(), ws.clock, 8 * sheet::rateScale);
        QCOMPARE(fresh.estimateDate, today);
        QCOMPARE(fresh.rate, 10 * sheet::rateScale);
        QCOMPARE(fresh.rounding, sheet::TaxRounding::Truncate);
        QCOMPARE(fresh.status, u"営業中"_qs);
        // The working set is emptied, while the local copy of estimate 7 remains for the restore
        // below.
        QCOMPARE(workingLines(ws.work()), QStringList());

        QVERIFY(reg::restoreFromLocalCopy(ws.work(), 7));
        QCOMPARE(workingLines(ws.work()), loaded);
    }

    void linesChosenInAnotherEstimatePasteAtTheCursorRow()
    {
        test::SharedDatabase shared;
        storeEstimate(shared.connection(),
                      {{1, 1, 0, 0, u"仮設工事"_qs, {}, 9999, u"1"_qs, 5000, 3000, 5000},
                       {2, 2, 0, 0, u"土工事"_qs, {}, 9999, u"1"_qs, 800, 600, 800}});
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        {
            db::Transaction tx(ws.work());
            // One working summary line at L 1 before pasting.
            sheet::insertLine(tx, pricedLine({1, 0, 0, 1}, u"解体工事"_qs, u"1"_qs, 10));
            tx.commit();
        }
        db::Transaction read(ws.estimate());
        // Reads the summary rows of estimate 7 over the workstation's shared connection: 仮設工事 and
        // 土工事.
        const auto chosen = reg::registeredLines(read, 7, sheet::Level::Summary);
        QCOMPARE(chosen.size(), size_t(2));
        QVERIFY(ws.sheets->showSummary());
        // Pastes only 土工事 at row 0 and returns the number of lines pasted. The expected list shows
        // it at L 2 after the existing 解体工事, keeping price, cost and S_CD but no dates, with CNT
        // 1.
        QCOMPARE(ws.sheets->pasteLines(sheet::Level::Summary, 0, reg::referenceLines({chosen[1]})),
                 1);
        QCOMPARE(workingLines(ws.work()),
                 QStringList({u"1 0 0 解体工事 | 1.0000 | 10/0 | 10 | - | - -"_qs,
                              u"2 0 0 土工事 | 1.0000 | 800/600 | 800 | 3 | - -"_qs}));
        db::Transaction tx(ws.work());
        QCOMPARE(tx.queryOne(u"select CNT from M_2W where NAME01='土工事'"_qs).int64(u"CNT"_qs), 1);
    }

    // Another workstation overwrites the estimate again and again while this one loads it: each
    // load takes one version, header and lines, never the header of one and the lines of
    // another, nor lines of two.
    void loadsDuringOverwritesTakeOneVersionWhole()
    {
        // Each version has 30 rows, one summary row and 29 breakdown rows, and every name starts
        // with the version's "版N " prefix, so a load's rows can be counted by version.
        constexpr int linesPerVersion = 30;
        const auto versionLines = [](int version) {
            std::vector<StoredLine> lines
                    = {{1, 1, 0, 0, u"版%1 工事"_qs.arg(version), {}, 9999, u"1"_qs, 0, 0, 0}};
            for (qint64 m = 1; m < linesPerVersion; ++m)
                lines.push_back({m + 1,
                                 1,
                                 m,
                                 0,
                                 u"版%1 行%2"_qs.arg(version).arg(m),
                                 {},
                                 1,
                                 u"1"_qs,
                                 1,
                                 1,
                                 1});
            return lines;
        };
        test::SharedDatabase shared;
        storeEstimate(shared.connection(), versionLines(0));
        test::Workstation ws(shared, u"PC-A"_qs, 1);

        // The other workstation's overwrite: header and lines replaced in one transaction.
        std::atomic<bool> stop = false;
        std::atomic<int> overwrites = 0;
        // An exception escaping a std::thread function calls std::terminate, so it is kept here
        // and rethrown on the test thread after the join.
        std::exception_ptr failure;
        std::thread other([&] {
            try {
                // The writer opens its own connection from the shared parameters, apart from the
                // connections the loads use.
                db::Connection c(shared.params());
                for (int version = 1; !stop; ++version) {
                    // Header and lines change in one transaction per version, so a reader that
                    // takes one snapshot sees one version whole.
                    db::Transaction tx(c);
                    tx.exec(u"update DAT_MITUMORI_H set NAME02=:JOB where M_NO=7"_qs,
                            {{u"JOB"_qs, u"版%1"_qs.arg(version)}});
                    tx.exec(u"delete from DAT_MITUMORI_M where M_NO=7"_qs);
                    for (const StoredLine &line : versionLines(version))
                        tx.exec(u"insert into DAT_MITUMORI_M (CNT, M_NO, L_KUBUN, M_KUBUN, "
                                "S_KUBUN, NAME01) values (:CNT, 7, :L, :M, :S, :NAME)"_qs,
                                {{u"CNT"_qs, line.cnt},
                                 {u"L"_qs, line.l},
                                 {u"M"_qs, line.m},
                                 {u"S"_qs, line.s},
                                 {u"NAME"_qs, line.name01}});
                    tx.commit();
                    // Counts committed overwrites; at least one has to land while the loads run.
                    ++overwrites;
                }
            } catch (...) {
                failure = std::current_exception();
            }
        });
        QStringList mixed;
        // 60 loads race the writer; mismatches are collected and compared only after the writer
        // has been stopped.
        for (int load = 0; load < 60; ++load) {
            const auto header = reg::loadEstimate(requestFor(ws, LoadMode::Normal));
            QVERIFY(header);
            // the first version keeps the job name it was stored with
            const QString version
                    = header->names[1] == u"倉庫新築工事"_qs ? u"版0"_qs : header->names[1];
            db::Transaction tx(ws.work());
            // The prefix is the version name plus a space, so 版1 does not match the rows of 版10. A
            // whole load has 30 rows with that prefix and 30 rows in all.
            const qint64 ofVersion = *tx.queryOne(u"select count(*) as N from M_2W where NAME01 "
                                                  "starting :V"_qs,
                                                  {{u"V"_qs, QString(version + u' ')}})
                                              .int64(u"N"_qs);
            const qint64 all = *tx.queryOne(u"select count(*) as N from M_2W"_qs).int64(u"N"_qs);
            tx.commit();
            if (ofVersion != linesPerVersion || all != linesPerVersion)
                mixed.append(u"%1: %2 of %3 lines"_qs.arg(version).arg(ofVersion).arg(all));
        }
        // The writer is stopped and joined before any failure it kept is rethrown.
        stop = true;
        other.join();
        if (failure)
            std::rethrow_exception(failure);
        QVERIFY(overwrites > 0);
        QCOMPARE(mixed, QStringList());
    }

private:
    // Sets MITU_KU on every header row; the only caller's database holds estimate 7 alone.
    static void setStatus(test::SharedDatabase &shared, qint64 status)
    {
        db::Transaction tx(shared.connection());
        tx.exec(u"update DAT_MITUMORI_H set MITU_KU=:S"_qs, {{u"S"_qs, status}});
        tx.commit();
    }
};

QTEST_GUILESS_MAIN(LoadingTest)
#include "loadingtest.moc"
