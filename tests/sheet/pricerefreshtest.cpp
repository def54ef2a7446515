/*
 * Tests refreshing line prices from a price source, either the material master MAS_BUZAI or the
 * lines of a registered estimate in DAT_MITUMORI_M. Each data row seeds the source rows and
 * inserts one detail line of quantity 2 at 500/400 under two parents, next to a sibling at 100/50,
 * and rolls the estimate up. It then reads prices with readMasterPrices or readEstimatePrices for
 * estimate 7 and applies them with applyPrices. The checks cover the line's figures, its kept
 * names and eDate02, the untouched sibling, the top level's kin04, the invariants, and that the
 * source tables are not written.
 */
#include "sheet/pricerefresh.h"

#include "sheet/rollup.h"
#include "sheet/sheetdata.h"

#include "db/transaction.h"
#include "invariants.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "testlines.h"

#include <QTest>

using namespace vela;
using namespace vela::sheet;
using vela::test::figures;
using vela::test::lineAt;
using vela::test::pricedLine;
using WorkDatabase = vela::test::ReusedWorkDatabase;

namespace {

// A material of MAS_BUZAI or a line of a registered estimate; an absent text is NULL.
struct SourceRow
{
    // Name, specification and unit are the match keys; price goes to KIN_02 and cost to KIN_01.
    std::optional<QString> name01, name02, unit;
    std::optional<qint64> price, cost;
    std::optional<qint64> account; // registered lines only
    bool retired = false;          // E_DATE04 set
    qint64 number = 7;             // M_NO of a registered line
};

// The price sources live in the Estimate database; here they share the work database, which
// each test empties.
void ensureSourceTables(db::Connection &c)
{
    // Looks the table up in the Firebird catalogue RDB$RELATIONS so a reused database does not get
    // MAS_BUZAI created twice; the check commits before any DDL runs.
    db::Transaction tx(c);
    const bool present = tx.queryOptional(u"select 1 as X from RDB$RELATIONS where "
                                          "RDB$RELATION_NAME='MAS_BUZAI'"_qs)
                                 .has_value();
    tx.commit();
    if (present)
        return;
    // The work database has a DAT_MITUMORI_M of its own, the print copy, of the same layout.
    for (const QString &ddl : schema::estimateDatabaseDdl())
        if (ddl.startsWith(u"CREATE TABLE MAS_BUZAI"_qs))
            schema::runDdl(c, ddl);
}

void insertSources(db::Transaction &tx, PriceSourceKind kind, const std::vector<SourceRow> &rows)
{
    for (const SourceRow &r : rows) {
        // Retired or deleted rows carry a timestamp in E_DATE04; others leave it NULL.
        const db::Value retired
                = r.retired ? db::Value(QDateTime(QDate(2025, 1, 1), QTime(9, 0))) : db::Value();
        // Master rows all get BL/BM 1 and money as double values; estimate rows get CNT and level
        // codes 1 and number as M_NO, which the read filters on.
        if (kind == PriceSourceKind::Master)
            tx.exec(u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,NAME01,NAME02,TANI,KIN_02,KIN_01,"
                    "E_DATE04) VALUES (1,1,:N1,:N2,:U,:P,:C,:D)"_qs,
                    {{u"N1"_qs, r.name01},
                     {u"N2"_qs, r.name02},
                     {u"U"_qs, r.unit},
                     {u"P"_qs, r.price ? db::Value(double(*r.price)) : db::Value()},
                     {u"C"_qs, r.cost ? db::Value(double(*r.cost)) : db::Value()},
                     {u"D"_qs, retired}});
        else
            tx.exec(u"INSERT INTO DAT_MITUMORI_M (M_NO,CNT,L_KUBUN,M_KUBUN,S_KUBUN,NAME01,NAME02,"
                    "TAN,KIN_02,KIN_01,KAMOKU,E_DATE04) VALUES (:M,1,1,1,1,:N1,:N2,:U,:P,:C,:A,:D)"_qs,
                    {{u"M"_qs, r.number},
                     {u"N1"_qs, r.name01},
                     {u"N2"_qs, r.name02},
                     {u"U"_qs, r.unit},
                     {u"P"_qs, r.price},
                     {u"C"_qs, r.cost},
                     {u"A"_qs, r.account},
                     {u"D"_qs, retired}});
    }
}

QStringList sourceDump(db::Transaction &tx)
{
    QStringList rows;
    // Every column of both source tables in a fixed order, so the test can show applyPrices leaves
    // them as they were.
    for (const QString &sql : {u"select * from MAS_BUZAI order by NAME01,NAME02,TANI"_qs,
                               u"select * from DAT_MITUMORI_M order by NAME01,NAME02,TAN"_qs})
        for (const db::Row &row : tx.query(sql)) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i)
                cells.append(row.at(i).toDebugString());
            rows.append(cells.join(u'|'));
        }
    return rows;
}

// A detail line of quantity 2 priced 500, cost 400, under a rolled-up breakdown line.
Line line(const std::optional<QString> &name01,
          const std::optional<QString> &name02,
          const std::optional<QString> &unit,
          std::optional<qint64> account = std::nullopt)
{
    Line l = pricedLine({1, 1, 1, 1}, QString(), u"2"_qs, 500, 400);
    l.name01 = name01;
    l.name02 = name02;
    l.tan = unit;
    l.kamoku = account;
    return l;
}

SourceRow material(const std::optional<QString> &name01,
                   const std::optional<QString> &name02,
                   const std::optional<QString> &unit,
                   std::optional<qint64> price,
                   std::optional<qint64> cost)
{
    // Master materials carry no account, are not retired and keep number 7.
    return {name01, name02, unit, price, cost, std::nullopt, false, 7};
}

// Figures of line() when nothing applies: 2*500 = 1000 and 2*400 = 800.
const QString unchanged = u"- | 2 2 枚 | 500/400 | 1000/800"_qs;

} // namespace

// Registers the column types so QTest::addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(vela::sheet::PriceSourceKind)
Q_DECLARE_METATYPE(vela::sheet::Line)
Q_DECLARE_METATYPE(std::vector<SourceRow>)

class PriceRefreshTest : public QObject
{
    Q_OBJECT

private slots:
    void refreshesMatchingLinesFromTheSource_data();
    void refreshesMatchingLinesFromTheSource();
};

void PriceRefreshTest::refreshesMatchingLinesFromTheSource_data()
{
    QTest::addColumn<PriceSourceKind>("kind");
    QTest::addColumn<std::vector<SourceRow>>("sources");
    QTest::addColumn<Line>("before");
    QTest::addColumn<QString>("after"); // figures of the line

    const auto M = PriceSourceKind::Master;
    const auto E = PriceSourceKind::RegisteredEstimate;
    const QString board = u"石膏ボード"_qs;
    const QString spec = u"12.5mm"_qs;
    const QString unit = u"枚"_qs;
    const std::optional<QString> none;

    QTest::newRow("master: price and cost of the same name, specification and unit")
            << M << std::vector{material(board, spec, unit, 980, 620)} << line(board, spec, unit)
            << u"- | 2 2 枚 | 980/620 | 1960/1240"_qs;
    // The line's empty specification meets the master's NULL; amounts become 2*980 = 1960 and
    // 2*620 = 1240.
    QTest::newRow("master: an empty specification matches a null one")
            << M << std::vector{material(board, none, unit, 980, 620)} << line(board, u""_qs, unit)
            << u"- | 2 2 枚 | 980/620 | 1960/1240"_qs;
    QTest::newRow("master: a null specification matches an empty one")
            << M << std::vector{material(board, u""_qs, unit, 980, 620)} << line(board, none, unit)
            << u"- | 2 2 枚 | 980/620 | 1960/1240"_qs;
    // A NULL specification on the line does not meet the source's 12.5mm.
    QTest::newRow("master: an empty specification matches no other")
            << M << std::vector{material(board, spec, unit, 980, 620)} << line(board, none, unit)
            << unchanged;
    QTest::newRow("master: another unit does not match")
            << M << std::vector{material(board, spec, u"㎡"_qs, 980, 620)}
            << line(board, spec, unit) << unchanged;
    // Price 1200 and cost 900 come from different rows; the 5000 row has an empty specification
    // and so forms another group.
    QTest::newRow("master: the higher price and the higher cost, each on its own")
            << M
            << std::vector{material(board, spec, unit, 1000, 900),
                           material(board, spec, unit, 1200, 700),
                           material(board, u""_qs, unit, 5000, 5000)}
            << line(board, spec, unit) << u"- | 2 2 枚 | 1200/900 | 2400/1800"_qs;
    QTest::newRow("master: empty and null specifications are one group")
            << M
            << std::vector{material(board, u""_qs, unit, 1000, 900),
                           material(board, none, unit, 1200, 700)}
            << line(board, none, unit) << u"- | 2 2 枚 | 1200/900 | 2400/1800"_qs;
    // Zero price and zero cost count as no price at all.
    QTest::newRow("master: price 0 and cost 0 leave the line")
            << M << std::vector{material(board, spec, unit, 0, 0)} << line(board, spec, unit)
            << unchanged;
    // A nonzero cost alone is enough: price 0, cost 300, amounts 0 and 600.
    QTest::newRow("master: price 0 with a cost sets both")
            << M << std::vector{material(board, spec, unit, 0, 300)} << line(board, spec, unit)
            << u"- | 2 2 枚 | 0/300 | 0/600"_qs;
    QTest::newRow("master: a retired material does not count")
            << M << std::vector{SourceRow{board, spec, unit, 980, 620, std::nullopt, true, 7}}
            << line(board, spec, unit) << unchanged;
    // Account 990 is left alone while 989 is refreshed.
    QTest::newRow("master: account 990 keeps its prices")
            << M << std::vector{material(board, spec, unit, 980, 620)}
            << line(board, spec, unit, 990) << u"990 | 2 2 枚 | 500/400 | 1000/800"_qs;
    QTest::newRow("master: account 989 is a material")
            << M << std::vector{material(board, spec, unit, 980, 620)}
            << line(board, spec, unit, 989) << u"989 | 2 2 枚 | 980/620 | 1960/1240"_qs;
    QTest::newRow("master: a single quote in the name")
            << M << std::vector{material(u"L'アングル"_qs, spec, unit, 980, 620)}
            << line(u"L'アングル"_qs, spec, unit) << u"- | 2 2 枚 | 980/620 | 1960/1240"_qs;
    // eDate02 does not block the refresh, and the test body checks it survives.
    Line confirmed = line(board, spec, unit);
    confirmed.eDate02 = QDate(2026, 4, 1);
    QTest::newRow("master: a confirmed line is refreshed like any other")
            << M << std::vector{material(board, spec, unit, 980, 620)} << confirmed
            << u"- | 2 2 枚 | 980/620 | 1960/1240"_qs;

    // A registered estimate gives only the price: 980 with cost 400 kept, amounts 1960 and 800.
    QTest::newRow("estimate: the price, the cost stays")
            << E << std::vector{material(board, spec, unit, 980, 620)} << line(board, spec, unit)
            << u"- | 2 2 枚 | 980/400 | 1960/800"_qs;
    // Price 0 is ignored even though the source row has a cost.
    QTest::newRow("estimate: a price of 0 leaves the line")
            << E << std::vector{material(board, spec, unit, 0, 620)} << line(board, spec, unit)
            << unchanged;
    QTest::newRow("estimate: an empty specification matches a null one")
            << E << std::vector{material(board, u""_qs, unit, 980, 620)} << line(board, none, unit)
            << u"- | 2 2 枚 | 980/400 | 1960/800"_qs;
    QTest::newRow("estimate: its lines of account 990 do not count")
            << E << std::vector{SourceRow{board, spec, unit, 980, 620, 990, false, 7}}
            << line(board, spec, unit) << unchanged;
    // Number 8 is not the estimate 7 read in the test body.
    QTest::newRow("estimate: another estimate's lines do not count")
            << E << std::vector{SourceRow{board, spec, unit, 980, 620, std::nullopt, false, 8}}
            << line(board, spec, unit) << unchanged;
    QTest::newRow("estimate: deleted lines do not count")
            << E << std::vector{SourceRow{board, spec, unit, 980, 620, std::nullopt, true, 7}}
            << line(board, spec, unit) << unchanged;
}

void PriceRefreshTest::refreshesMatchingLinesFromTheSource()
{
    QFETCH(PriceSourceKind, kind);
    QFETCH(std::vector<SourceRow>, sources);
    QFETCH(Line, before);
    QFETCH(QString, after);

    WorkDatabase work;
    // Runs before the test's transaction opens, since it commits its own.
    ensureSourceTables(work.connection());
    db::Transaction tx(work.connection());
    insertSources(tx, kind, sources);
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 1, 0, 1}, u"内装"_qs, u"1"_qs));
    // The line exactly as inserted, compared with the refreshed one below.
    const Line &stored = before;
    insertLine(tx, stored);
    // The sibling must keep its 100/50 through the refresh.
    insertLine(tx, pricedLine({1, 1, 2, 2}, u"その他"_qs, u"1"_qs, 100, 50));
    // Sets the parent totals before the refresh, so the later kin04 check shows applyPrices keeps
    // them consistent.
    rollUpEstimate(tx);
    const QStringList sourcesBefore = sourceDump(tx);

    // Estimate prices are read for number 7 only.
    const PriceList prices
            = kind == PriceSourceKind::Master ? readMasterPrices(tx) : readEstimatePrices(tx, 7);
    applyPrices(tx, prices, kind);

    const Line refreshed = lineAt(tx, 1, 1, 1);
    QCOMPARE(figures(refreshed), after);
    QCOMPARE(refreshed.name01, stored.name01);
    QCOMPARE(refreshed.name02, stored.name02);
    QCOMPARE(refreshed.eDate02, stored.eDate02);
    QCOMPARE(figures(lineAt(tx, 1, 1, 2)), u"- | 1 1 - | 100/50 | 100/50"_qs);
    // The parents follow, and the shared rows stay as they were.
    QCOMPARE(lineAt(tx, 1).kin04, std::optional<qint64>(refreshed.kin04.value_or(0) + 100));
    QCOMPARE(
            (vela::test::invariantViolations(tx) + vela::test::rollUpViolations(tx)).join(u"; "_qs),
            QString());
    // applyPrices writes nothing back to MAS_BUZAI or DAT_MITUMORI_M.
    QCOMPARE(sourceDump(tx), sourcesBefore);
}

QTEST_GUILESS_MAIN(PriceRefreshTest)
#include "pricerefreshtest.moc"
