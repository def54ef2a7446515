/*
 * Tests picking master rows onto sheet lines, starting a material registration from a line, and
 * collecting a sheet's lines for transfer to the material master. Each test builds its own work
 * database, inserts the two parent lines and the target line, then calls placePicks,
 * materialRegistrationFor, transferRowsOfSheet or transferWorkTypeOf. It reads the result back
 * through lineAt, figures and sheetNames. ScriptedMessages records each message the code shows, so
 * every test checks both the stored lines and what the user was told.
 */
#include "sheet/materialpicks.h"

#include "sheet/lineediting.h"
#include "sheet/sheetdata.h"

#include "db/transaction.h"
#include "invariants.h"
#include "scriptedmessages.h"
#include "testlines.h"

#include <QTest>

using namespace vela;
using namespace vela::sheet;
using vela::test::figures;
using vela::test::lineAt;
using vela::test::lineTreeProblems;
using vela::test::pricedLine;
using vela::test::ScriptedMessages;
using vela::test::subtotalLine;
using vela::test::WorkDatabase;

namespace {

const SheetPosition detail = SheetPosition::detail(1, 1);

// Top level 1 and breakdown 1,1, both with quantity 1; the tests' detail lines sit beneath these
// two.
void insertParents(db::Transaction &tx)
{
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 1, 0, 1}, u"内装工事"_qs, u"1"_qs));
}

// Builds a master row as a Materials pick supplies it: price in kin02, cost in kin01, codes 5 and
// 2, and a small code of 40 plus cnt, so cnt 7 gives bs 47.
masters::PickedRow material(qint64 cnt, const QString &name, qint64 price, qint64 cost)
{
    masters::PickedRow row;
    row.cnt = cnt;
    row.bl = 5;
    row.bm = 2;
    row.bs = 40 + cnt;
    row.name01 = name;
    row.name02 = u"12.5mm"_qs;
    row.name03 = u"不燃"_qs;
    row.tan = u"枚"_qs;
    row.kin01 = cost;
    row.kin02 = price;
    row.kamoku = 1;
    row.sCd = 3;
    row.keta = 1;
    return row;
}

// The names of the detail sheet in order, each with its CNT.
QStringList sheetNames(db::Transaction &tx)
{
    QStringList out;
    // Follows selectSheet order, so the list shows where lines end up after a pick renumbers them;
    // a nameless line shows as _.
    for (const Line &l : selectSheet(tx, detail))
        out.append(QStringLiteral("%1:%2").arg(l.key.cnt).arg(l.name01.value_or(u"_"_qs)));
    return out;
}

} // namespace

class MaterialPicksTest : public QObject
{
    Q_OBJECT

private slots:
    void aPickedMaterialFillsTheLineAndKeepsItsQuantity();
    void furtherPicksFollowTheFilledLineInListOrder();
    void aPickedWorkTypeGivesOnlyItsNameAndCodes();
    void aRolledUpParentKeepsItsPricesAndAccount();
    void lockedAndSubtotalRowsTakeNoPick_data();
    void lockedAndSubtotalRowsTakeNoPick();
    void registrationStartsFromTheLine_data();
    void registrationStartsFromTheLine();
    void theTransferTakesEachMaterialOnceWithItsHighestPrices();
};

void MaterialPicksTest::aPickedMaterialFillsTheLineAndKeepsItsQuantity()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx);
    Line line = pricedLine({1, 1, 1, 1}, QString(), u"3"_qs);
    line.keisan1 = u"1+2"_qs;
    insertLine(tx, line);
    ScriptedMessages messages;
    // The target has quantity 3 from the formula 1+2 but no name; the pick keeps both and brings
    // price and cost, so the amounts become 3*980 = 2940 and 3*620 = 1860.
    QVERIFY(placePicks(tx,
                       detail,
                       line.key,
                       {masters::PickMode::Materials, {material(7, u"石膏ボード"_qs, 980, 620)}},
                       messages));
    const Line filled = lineAt(tx, 1, 1, 1);
    // The leading 1 is the account the material carried in kamoku.
    QCOMPARE(figures(filled), u"1 | 3 3 枚 | 980/620 | 2940/1860"_qs);
    QCOMPARE(filled.name01, std::optional<QString>(u"石膏ボード"_qs));
    QCOMPARE(filled.name02, std::optional<QString>(u"12.5mm"_qs));
    QCOMPARE(filled.name03, std::optional<QString>(u"不燃"_qs));
    QCOMPARE(filled.keisan1, std::optional<QString>(u"1+2"_qs));
    QCOMPARE(filled.sCd, std::optional<qint64>(3));
    QCOMPARE(filled.sKeta, std::optional<qint64>(1));
    QCOMPARE(filled.kuSKeta.value_or(0), qint64(0)); // still an ordinary line of the roll-ups
    QCOMPARE(filled.blKubun, std::optional<qint64>(5));
    QCOMPARE(filled.bmKubun, std::optional<qint64>(2));
    // The material's bs, 40 plus cnt 7.
    QCOMPARE(filled.bsKubun, std::optional<qint64>(47));
    // A pick writes no row to M_2X.
    QCOMPARE(tx.queryOne(u"select count(*) as N from M_2X"_qs).int64(u"N"_qs),
             std::optional<qint64>(0));
    QVERIFY(messages.shown.isEmpty());
}

void MaterialPicksTest::furtherPicksFollowTheFilledLineInListOrder()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx);
    insertLine(tx, pricedLine({1, 1, 1, 1}, u"前"_qs, u"1"_qs, 10));
    // The empty target line between two named lines.
    insertLine(tx, pricedLine({1, 1, 2, 2}, QString()));
    insertLine(tx, pricedLine({1, 1, 3, 3}, u"後"_qs, u"1"_qs, 10));
    ScriptedMessages messages;
    // The picks land sorted by CNT (4, 6, 9), not in the order passed (9, 4, 6): CNT 4 fills the
    // target at 2, the others follow at 3 and 4, and the line that was at 3 moves to 5.
    QVERIFY(placePicks(tx,
                       detail,
                       {1, 1, 2, 2},
                       {masters::PickMode::Materials,
                        {material(9, u"合板"_qs, 2000, 1500),
                         material(4, u"石膏ボード"_qs, 980, 620),
                         material(6, u"クロス"_qs, 1150, 750)}},
                       messages));
    QCOMPARE(sheetNames(tx),
             (QStringList{
                     u"1:前"_qs, u"2:石膏ボード"_qs, u"3:クロス"_qs, u"4:合板"_qs, u"5:後"_qs}));
    // The filled target has no quantity of its own, so its amounts stay 0/0 while price and cost
    // are set.
    QCOMPARE(figures(lineAt(tx, 1, 1, 2)), u"1 | - - 枚 | 980/620 | 0/0"_qs);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void MaterialPicksTest::aPickedWorkTypeGivesOnlyItsNameAndCodes()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx);
    Line line = pricedLine({1, 1, 1, 1}, u"旧"_qs, u"2"_qs, 100, 80);
    line.tan = u"式"_qs;
    insertLine(tx, line);
    // A work-type row carries only codes and a name: no cnt, unit or prices.
    masters::PickedRow type;
    type.bl = 3;
    type.bm = 4;
    type.name01 = u"造作材"_qs;
    ScriptedMessages messages;
    QVERIFY(placePicks(
            tx, detail, line.key, {masters::PickMode::MiddleWorkTypes, {type}}, messages));
    const Line filled = lineAt(tx, 1, 1, 1);
    QCOMPARE(filled.name01, std::optional<QString>(u"造作材"_qs));
    // Quantity, unit, prices and amounts stay the line's own, and the leading - shows no account
    // was set.
    QCOMPARE(figures(filled), u"- | 2 2 式 | 100/80 | 200/160"_qs);
    QCOMPARE(filled.blKubun, std::optional<qint64>(3));
    QCOMPARE(filled.bmKubun, std::optional<qint64>(4));
}

void MaterialPicksTest::aRolledUpParentKeepsItsPricesAndAccount()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    Line parent = pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs, 5000, 4000);
    // summaryRollUp is the account that figures prints as 9999.
    parent.kamoku = summaryRollUp;
    insertLine(tx, parent);
    ScriptedMessages messages;
    QVERIFY(placePicks(tx,
                       SheetPosition::summary(),
                       parent.key,
                       {masters::PickMode::Materials, {material(1, u"石膏ボード"_qs, 980, 620)}},
                       messages));
    const Line filled = lineAt(tx, 1);
    QCOMPARE(filled.name01, std::optional<QString>(u"石膏ボード"_qs));
    // Name and unit come from the pick, while price, cost and account stay 5000/4000 and 9999
    // rather than 980/620.
    QCOMPARE(figures(filled), u"9999 | 1 1 枚 | 5000/4000 | 5000/4000"_qs);
}

void MaterialPicksTest::lockedAndSubtotalRowsTakeNoPick_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("subtotalParent");
    QTest::addColumn<QStringList>("shown");
    // A locked row is refused without any message.
    QTest::newRow("a locked row") << true << false << QStringList{};
    QTest::newRow("under a subtotal row")
            << false << true << QStringList{noEditUnderSubtotalMessage()};
}

void MaterialPicksTest::lockedAndSubtotalRowsTakeNoPick()
{
    QFETCH(bool, locked);
    QFETCH(bool, subtotalParent);
    QFETCH(QStringList, shown);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs));
    insertLine(tx,
               subtotalParent ? subtotalLine({1, 1, 0, 1}, 1)
                              : pricedLine({1, 1, 0, 1}, u"内装工事"_qs, u"1"_qs));
    Line line = pricedLine({1, 1, 1, 1}, u"元"_qs, u"1"_qs, 10);
    // A set eDate03 locks the row.
    if (locked)
        line.eDate03 = QDate(2026, 4, 1);
    insertLine(tx, line);
    // Snapshot of every table, compared after the refused pick to show nothing was written.
    const QStringList before = vela::test::tableDump(tx);
    ScriptedMessages messages;
    QVERIFY(!placePicks(tx,
                        detail,
                        line.key,
                        {masters::PickMode::Materials, {material(1, u"合板"_qs, 1, 1)}},
                        messages));
    QCOMPARE(vela::test::tableDump(tx), before);
    QCOMPARE(messages.shown, shown);
}

void MaterialPicksTest::registrationStartsFromTheLine_data()
{
    using Outcome = MaterialRegistrationStart::Outcome;
    QTest::addColumn<Level>("level");
    QTest::addColumn<qint64>("kamoku");
    QTest::addColumn<bool>("subtotal");
    QTest::addColumn<QString>("name");
    // A bm of -1 makes the test body stop after the outcome and message checks.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("bm");
    QTest::addColumn<QStringList>("shown");

    // The form copies the line's bmKubun of 0 unchanged.
    QTest::newRow("a detail line: its codes as they are")
            << Level::Detail << qint64(1) << false << u"合板"_qs << int(Outcome::Form) << qint64(0)
            << QStringList{};
    QTest::newRow("a summary line without a middle code keeps the form's")
            << Level::Summary << qint64(1) << false << u"合板"_qs << int(Outcome::Form)
            << qint64(-1) << QStringList{};
    QTest::newRow("a composite line") << Level::Breakdown << compositeAccount << false << u"複合"_qs
                                      << int(Outcome::Composite) << qint64(-1) << QStringList{};
    QTest::newRow("a subtotal row says nothing")
            << Level::Detail << qint64(0) << true << u"小計"_qs << int(Outcome::Nothing)
            << qint64(-1) << QStringList{};
    // At summary level an account of summaryRollUp is refused with a message.
    QTest::newRow("a work type") << Level::Summary << summaryRollUp << false << u"建築"_qs
                                 << int(Outcome::Nothing) << qint64(-1)
                                 << QStringList{u"工種は部材マスターには登録できません。"_qs};
    // Neither name nor specification is given, so registration asks for them first.
    QTest::newRow("no name and no specification")
            << Level::Detail << qint64(0) << false << QString() << int(Outcome::Nothing)
            << qint64(-1) << QStringList{u"先に名称・摘要を入力後実行して下さい。"_qs};
}

void MaterialPicksTest::registrationStartsFromTheLine()
{
    QFETCH(Level, level);
    QFETCH(qint64, kamoku);
    QFETCH(bool, subtotal);
    QFETCH(QString, name);
    QFETCH(int, outcome);
    QFETCH(qint64, bm);
    QFETCH(QStringList, shown);
    Line line = pricedLine({1, 1, 1, 1}, name, u"2"_qs, 980, 620);
    line.kamoku = kamoku;
    line.blKubun = 5;
    line.bmKubun = 0;
    line.bsKubun = 47;
    line.tan = u"枚"_qs;
    // kuSKeta of subtotalRowKind makes the line a subtotal row.
    if (subtotal)
        line.kuSKeta = subtotalRowKind;
    ScriptedMessages messages;
    MaterialRegistrationStart start = materialRegistrationFor(line, level, messages);
    QCOMPARE(int(start.outcome), outcome);
    QCOMPARE(messages.shown, shown);
    if (bm < 0)
        return;
    // The form maps blKubun to bl, tan to tani, cost 620 to kin01, price 980 to kin02 and bsKubun
    // 47 to number.
    QCOMPARE(start.form.bl, qint64(5));
    QCOMPARE(start.form.bm, bm);
    QCOMPARE(start.form.name01, name);
    QCOMPARE(start.form.tani, u"枚"_qs);
    QCOMPARE(start.form.kin01, std::optional<qint64>(620));
    QCOMPARE(start.form.kin02, std::optional<qint64>(980));
    QCOMPARE(start.form.number, std::optional<qint64>(47));
}

void MaterialPicksTest::theTransferTakesEachMaterialOnceWithItsHighestPrices()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx);
    // Adds a detail line at S s with quantity 1 and the given name, specification, unit, price and
    // cost.
    const auto add = [&](qint64 s,
                         const QString &name,
                         const QString &spec,
                         const QString &unit,
                         qint64 price,
                         qint64 cost) {
        Line l = pricedLine({1, 1, s, s}, name, u"1"_qs, price, cost);
        l.name02 = spec;
        l.tan = unit;
        insertLine(tx, l);
        return l;
    };
    // With the row at 3, the same name, specification and unit twice: the highest price 2000 comes
    // from this row, the highest cost 1600 from the other.
    add(1, u"合板"_qs, u"12mm"_qs, u"枚"_qs, 2000, 1500);
    add(2, u"石膏ボード"_qs, QString(), u"枚"_qs, 900, 600);
    add(3, u"合板"_qs, u"12mm"_qs, u"枚"_qs, 1800, 1600);
    Line rolled = add(4, u"集計"_qs, QString(), u"式"_qs, 1, 1);
    // Account 999 is written straight into the table, so this line must stay out of the transfer.
    tx.exec(u"update M_2W set KAMOKU=999 where S_KUBUN=4"_qs);
    // A line without a name, also left out.
    add(5, QString(), QString(), u"式"_qs, 1, 1);
    insertLine(tx, subtotalLine({1, 1, 6, 6}, 1));
    // An empty specification and none count as the same.
    Line empty = add(7, u"石膏ボード"_qs, QString(), u"枚"_qs, 950, 580);
    // Forces an empty string rather than the value insertLine stored.
    tx.exec(u"update M_2W set NAME02='' where S_KUBUN=7"_qs);
    // Kept only to name the rows; nothing reads them.
    Q_UNUSED(rolled);
    Q_UNUSED(empty);

    QStringList rows;
    for (const masters::TransferRow &r : transferRowsOfSheet(tx, detail))
        rows.append(QStringLiteral("%1/%2/%3 %4/%5")
                            .arg(r.name01.value_or(u"-"_qs),
                                 r.name02.value_or(u"-"_qs),
                                 r.tan.value_or(u"-"_qs))
                            .arg(r.kin02.value_or(-1))
                            .arg(r.kin01.value_or(-1)));
    // Rows at 1 and 3 give 2000/1600 and rows at 2 and 7 give max(900, 950)/max(600, 580) =
    // 950/600 with no specification; the rows at 4, 5 and 6 add nothing.
    QCOMPARE(rows, (QStringList{u"合板/12mm/枚 2000/1600"_qs, u"石膏ボード/-/枚 950/600"_qs}));

    std::vector<Line> lines = selectSheet(tx, detail);
    lines[1].blKubun = 5;
    lines[1].bmKubun = 2;
    // The codes 5 and 2 set on the second sheet line give 5*100+2 = 502.
    QCOMPARE(transferWorkTypeOf(lineAt(tx, 1, 1), lines), qint64(502));
    Line parent = lineAt(tx, 1, 1);
    parent.blKubun = 3;
    parent.bmKubun = 1;
    // Once the parent carries codes 3 and 1 of its own, those win: 3*100+1 = 301.
    QCOMPARE(transferWorkTypeOf(parent, lines), qint64(301));
    // No parent and no lines give 0.
    QCOMPARE(transferWorkTypeOf(std::nullopt, {}), qint64(0));
}

QTEST_GUILESS_MAIN(MaterialPicksTest)
#include "materialpickstest.moc"
