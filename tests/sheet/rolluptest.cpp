/*
 * Tests how confirms and the full recalculation roll lower sheets' totals up into parent lines,
 * leave composite lines' own figures alone, fill subtotal rows and refuse to work under subtotal
 * rows. Each test builds a small line tree with insertLine in a reused work database, runs one
 * operation inside a single transaction, and compares rows as the one-line text figures() gives.
 * That text reads "account | estimate and budget quantity and unit | price/cost | estimate/budget
 * amounts", with "-" for an empty value. After each operation problems() must be empty, so the
 * tree invariants and roll-up checks also hold. The last test shows that those checks do name each
 * broken rule.
 */
#include "sheet/rollup.h"
#include "sheet/calculation.h"

#include "db/transaction.h"
#include "invariants.h"
#include "schema/schemaupgrade.h"
#include "scriptedmessages.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QTest>

using namespace vela;
using namespace vela::sheet;
using vela::test::blankLine;
using vela::test::figures;
using vela::test::lineAt;
using vela::test::pricedLine;
using vela::test::ScriptedMessages;
using vela::test::subtotalLine;
using vela::test::TestDatabase;
using WorkDatabase = vela::test::ReusedWorkDatabase;

namespace {

// The three ways a test can drive a roll-up; run() turns each one into its library call.
enum class Operation { FullRecalculation, DetailConfirm, BreakdownConfirm };

// The tree's invariants and, when asked, the roll-ups, as one text; empty when all hold.
QString problems(db::Transaction &tx, bool rollUps = true)
{
    QStringList all = vela::test::invariantViolations(tx);
    // Passing rollUps false leaves out the checks that compare each rolled-up parent with its
    // lower sheet, so that only the structural invariants are reported.
    if (rollUps)
        all += vela::test::rollUpViolations(tx);
    // Joining an empty list gives an empty QString, which is what every test compares against when
    // the tree is sound.
    return all.join(u"; "_qs);
}

// Returns a modified copy, so these helpers nest around pricedLine's result without a named
// temporary.
Line withUnit(Line line, const QString &unit)
{
    line.tan = unit;
    return line;
}

// kamoku is the first field figures() prints, and it is where the tests put their own account
// numbers, the composite account and the roll-up marks.
Line withAccount(Line line, qint64 account)
{
    line.kamoku = account;
    return line;
}

// gMode is the group number that subtotalLine rows total by.
Line inGroup(Line line, qint64 group)
{
    line.gMode = group;
    return line;
}

// Two details of (l, m) worth 1,500 estimated and 1,000 budgeted together.
void insertDetailsWorth1500(db::Transaction &tx, qint64 l, qint64 m)
{
    // Worked: 1 × 1,000 + 2 × 250 = 1,500 estimated and 1 × 600 + 2 × 200 = 1,000 budgeted, taken
    // as price/cost in that order.
    insertLine(tx, pricedLine({l, m, 1, 1}, u"鉄筋"_qs, u"1"_qs, 1000, 600));
    insertLine(tx, pricedLine({l, m, 2, 2}, u"型枠"_qs, u"2"_qs, 250, 200));
}

// FullRecalculation ignores l and m and reports success unconditionally; BreakdownConfirm uses
// only l; DetailConfirm uses both. The result is whatever the confirm returns, so a refused
// confirm yields false.
bool run(db::Transaction &tx, Operation operation, qint64 l, qint64 m, base::Messages &messages)
{
    switch (operation) {
    case Operation::FullRecalculation:
        recalculateAll(tx);
        return true;
    case Operation::DetailConfirm:
        return confirmDetail(tx, l, m, messages);
    case Operation::BreakdownConfirm:
        // BreakdownConfirm breaks out of the switch, so every enumerator reaches a return and
        // control cannot fall off the end of the function.
        break;
    }
    return confirmBreakdown(tx, l, messages);
}

} // namespace

// These declarations let QTest data columns and QFETCH carry the enum, the level and a vector of
// lines.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(vela::sheet::Level)
Q_DECLARE_METATYPE(std::vector<vela::sheet::Line>)

class RollUpTest : public QObject
{
    Q_OBJECT

private slots:
    void detailsRollUpIntoTheirParents_data();
    void detailsRollUpIntoTheirParents();
    void compositeRowsKeepTheirFigures_data();
    void compositeRowsKeepTheirFigures();
    void aDetailConfirmUnderACompositeWorkTypeSetsOnlyItsUnitValues();
    void confirmingAnEmptiedLowerSheetReturnsARolledUpParentToAnOrdinaryLine_data();
    void confirmingAnEmptiedLowerSheetReturnsARolledUpParentToAnOrdinaryLine();
    void subtotalRowsTakeTheSumsOfTheirGroup_data();
    void subtotalRowsTakeTheSumsOfTheirGroup();
    void confirmingALineOfAGroupRefreshesItsSubtotal();
    void confirmsUnderASubtotalRowAreRefusedAndChangeNothing_data();
    void confirmsUnderASubtotalRowAreRefusedAndChangeNothing();
    void fullRecalculationClearsOnlyRollUpMarksAndIgnoresBlankRows();
    void theTreeChecksNameEveryBrokenRule_data();
    void theTreeChecksNameEveryBrokenRule();
};

void RollUpTest::detailsRollUpIntoTheirParents_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("breakdown");
    QTest::addColumn<QString>("workType");

    // The full recalculation keeps each parent's quantity and unit and takes the lower total
    // as unit price and cost; a confirm makes the parent 1 式 of the lower total.
    QTest::newRow("full recalculation")
            << Operation::FullRecalculation << u"9998 | 2 2 m2 | 1500/1000 | 3000/2000"_qs
            << u"9999 | 3 3 式 | 3000/2000 | 9000/6000"_qs;
    // Worked: full recalculation gives breakdown 2 m2 × 1,500/1,000 = 3,000/2,000, and work type 3
    // 式 takes 3,000/2,000 as its unit values, 9,000/6,000 in total. A detail confirm instead turns
    // each parent into 1 式 at 1,500/1,000.
    QTest::newRow("detail confirm")
            << Operation::DetailConfirm << u"9998 | 1 1 式 | 1500/1000 | 1500/1000"_qs
            << u"9999 | 1 1 式 | 1500/1000 | 1500/1000"_qs;
}

void RollUpTest::detailsRollUpIntoTheirParents()
{
    QFETCH(Operation, operation);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // Work type 1 of quantity 3 with unit 式, and below it breakdown line (1,1) of 2 m2 at 400/300,
    // a price the roll-up must overwrite.
    insertLine(tx, withUnit(pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"3"_qs), u"式"_qs));
    insertLine(tx, withUnit(pricedLine({1, 1, 0, 1}, u"基礎工事"_qs, u"2"_qs, 400, 300), u"m2"_qs));
    insertDetailsWorth1500(tx, 1, 1);

    ScriptedMessages messages;
    // l = 1 and m = 1 name the detail sheet under breakdown line (1,1); the full recalculation
    // ignores them.
    QVERIFY(run(tx, operation, 1, 1, messages));
    QTEST(figures(lineAt(tx, 1, 1)), "breakdown");
    QTEST(figures(lineAt(tx, 1)), "workType");
    QCOMPARE(problems(tx), QString());
    // A successful roll-up shows no message.
    QCOMPARE(messages.shown, QStringList());

    // Rolling up what is already rolled up changes nothing.
    const QStringList once = vela::test::tableDump(tx);
    // Comparing whole table dumps catches a change in any column, not just in the figures shown.
    QVERIFY(run(tx, operation, 1, 1, messages));
    QCOMPARE(vela::test::tableDump(tx), once);
}

void RollUpTest::compositeRowsKeepTheirFigures_data()
{
    QTest::addColumn<Level>("compositeLevel");
    QTest::addColumn<Operation>("operation");

    QTest::newRow("composite work type, full recalculation")
            << Level::Summary << Operation::FullRecalculation;
    QTest::newRow("composite breakdown line, full recalculation")
            << Level::Breakdown << Operation::FullRecalculation;
    QTest::newRow("composite breakdown line, detail confirm")
            << Level::Breakdown << Operation::DetailConfirm;
}

void RollUpTest::compositeRowsKeepTheirFigures()
{
    QFETCH(Level, compositeLevel);
    QFETCH(Operation, operation);
    WorkDatabase work;
    db::Transaction tx(work.connection());

    // A composite line of 2 m2 at 1,000 (cost 700) whose components sit on its lower sheet.
    const LineKey compositeKey
            = compositeLevel == Level::Summary ? LineKey{1, 0, 0, 1} : LineKey{1, 1, 0, 1};
    const Line composite = withAccount(
            withUnit(pricedLine(compositeKey, u"外壁仕上"_qs, u"2"_qs, 1000, 700), u"m2"_qs),
            compositeAccount);
    insertLine(tx, composite);
    // A breakdown-level composite needs work type 1 above it to form a valid tree.
    if (compositeLevel == Level::Breakdown)
        insertLine(tx, pricedLine({1, 0, 0, 1}, u"外装工事"_qs, u"1"_qs));
    // Two components of 0.5 × 900/600 total 900/600, which differs from the composite's 1,000/700,
    // so any roll-up into the composite would show in its figures.
    for (qint64 i = 1; i <= 2; ++i) {
        const LineKey key
                = compositeLevel == Level::Summary ? LineKey{1, i, 0, i} : LineKey{1, 1, i, i};
        Line component = pricedLine(key, u"部材"_qs, u"0.5"_qs, 900, 600);
        // Components carry kuSKeta 4, the same value that insertComposite gives its parts in the
        // row-editing tests.
        component.kuSKeta = 4;
        insertLine(tx, component);
    }

    ScriptedMessages messages;
    QVERIFY(run(tx, operation, 1, 1, messages));
    // Unchanged: 2 × 1,000 = 2,000 and 2 × 700 = 1,400.
    QCOMPARE(figures(lineAt(tx, compositeKey.l, compositeKey.m)),
             u"777 | 2 2 m2 | 1000/700 | 2000/1400"_qs);
    QCOMPARE(problems(tx), QString());
}

void RollUpTest::aDetailConfirmUnderACompositeWorkTypeSetsOnlyItsUnitValues()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // A composite work type of 2 台 at 1,000/700, above breakdown line 据付 whose details are worth
    // 1,500/1,000.
    insertLine(tx,
               withAccount(withUnit(pricedLine({1, 0, 0, 1}, u"空調機"_qs, u"2"_qs, 1000, 700),
                                    u"台"_qs),
                           compositeAccount));
    insertLine(tx, pricedLine({1, 1, 0, 1}, u"据付"_qs, u"1"_qs));
    insertDetailsWorth1500(tx, 1, 1);

    ScriptedMessages messages;
    // The confirm rolls details up into (1,1) and then into the composite work type, which must
    // keep its account, unit and quantities.
    QVERIFY(confirmDetail(tx, 1, 1, messages));
    const Line workType = lineAt(tx, 1);
    QCOMPARE(workType.kamoku, compositeAccount);
    QCOMPARE(workType.tan, u"台"_qs);
    QCOMPARE(workType.mKazu, vela::test::quantity(u"2"_qs));
    QCOMPARE(workType.jKazu, vela::test::quantity(u"2"_qs));
    // kin02 takes the estimate total 1,500 and kin01 the budget total 1,000, the two unit values.
    QCOMPARE(workType.kin02, 1500);
    QCOMPARE(workType.kin01, 1000);
    // Its amounts follow as its own quantity × the new unit values.
    const CalculatedFields shown = calculatedFields(workType, {});
    // 2 × 1,500 = 3,000 and 2 × 1,000 = 2,000.
    QCOMPARE(shown.estimate, 3000);
    QCOMPARE(shown.budget, 2000);
    QCOMPARE(problems(tx), QString());

    // The full recalculation leaves the composite work type as the confirm left it.
    const QString confirmed = figures(workType);
    recalculateAll(tx);
    QCOMPARE(figures(lineAt(tx, 1)), confirmed);
}

void RollUpTest::confirmingAnEmptiedLowerSheetReturnsARolledUpParentToAnOrdinaryLine_data()
{
    QTest::addColumn<Level>("parentLevel");
    QTest::addColumn<qint64>("account");
    QTest::addColumn<QString>("after");

    // 9998 and 9999 are the marks the other cases expect on a rolled-up breakdown line and work
    // type. Such a parent falls back to 1 式 with no figures, while a line with its own account or
    // the composite keeps 1,000/700.
    QTest::newRow("rolled-up breakdown line")
            << Level::Breakdown << 9998ll << u"- | 1 1 式 | -/- | -/-"_qs;
    QTest::newRow("rolled-up work type")
            << Level::Summary << 9999ll << u"- | 1 1 式 | -/- | -/-"_qs;
    QTest::newRow("breakdown line with its own account")
            << Level::Breakdown << 12ll << u"12 | 1 1 式 | 1000/700 | 1000/700"_qs;
    QTest::newRow("work type with its own account")
            << Level::Summary << 12ll << u"12 | 1 1 式 | 1000/700 | 1000/700"_qs;
    QTest::newRow("composite breakdown line")
            << Level::Breakdown << 777ll << u"777 | 1 1 式 | 1000/700 | 1000/700"_qs;
}

void RollUpTest::confirmingAnEmptiedLowerSheetReturnsARolledUpParentToAnOrdinaryLine()
{
    QFETCH(Level, parentLevel);
    QFETCH(qint64, account);
    WorkDatabase work;
    db::Transaction tx(work.connection());

    // The parent as a roll-up of 1,000/700 left it; its lower sheet holds only the blank row
    // that entering an emptied sheet leaves.
    const Line parent
            = withAccount(withUnit(pricedLine(parentLevel == Level::Summary ? LineKey{1, 0, 0, 1}
                                                                            : LineKey{1, 1, 0, 1},
                                              u"親"_qs,
                                              u"1"_qs,
                                              1000,
                                              700),
                                   u"式"_qs),
                          account);
    insertLine(tx, parent);
    // A summary parent's emptied sheet is the breakdown sheet, row (1,1); a breakdown parent also
    // needs work type 1 above it, and its blank sits on detail sheet (1,1).
    if (parentLevel == Level::Summary) {
        insertLine(tx, blankLine({1, 1, 0, 1}));
    } else {
        insertLine(tx, pricedLine({1, 0, 0, 1}, u"工事"_qs));
        insertLine(tx, blankLine({1, 1, 1, 1}));
    }

    ScriptedMessages messages;
    // A work-type parent is refreshed by confirming the breakdown sheet of work type 1; a
    // breakdown parent by confirming detail sheet (1,1).
    const bool confirmed = parentLevel == Level::Summary ? confirmBreakdown(tx, 1, messages)
                                                         : confirmDetail(tx, 1, 1, messages);
    QVERIFY(confirmed);
    // lineAt with the parent's own l and m reaches the work type (m 0) or the breakdown line
    // alike.
    QTEST(figures(lineAt(tx, parent.key.l, parent.key.m)), "after");
    QCOMPARE(problems(tx), QString());
}

void RollUpTest::subtotalRowsTakeTheSumsOfTheirGroup_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<bool>("oneSheet");

    // The summary has a single sheet, so only the lower levels get a one-sheet case.
    QTest::newRow("summary sheet") << Level::Summary << false;
    QTest::newRow("every breakdown sheet") << Level::Breakdown << false;
    QTest::newRow("one breakdown sheet") << Level::Breakdown << true;
    QTest::newRow("every detail sheet") << Level::Detail << false;
    QTest::newRow("one detail sheet") << Level::Detail << true;
}

void RollUpTest::subtotalRowsTakeTheSumsOfTheirGroup()
{
    QFETCH(Level, level);
    QFETCH(bool, oneSheet);
    WorkDatabase work;
    db::Transaction tx(work.connection());

    // Row i of sheet n (n = 1 or 2) on the level under test.
    const auto key = [level](qint64 n, qint64 i) -> LineKey {
        switch (level) {
        case Level::Summary:
            return {i, 0, 0, i};
        case Level::Breakdown:
            return {n, i, 0, i};
        case Level::Detail:
            break;
        }
        // On the detail level sheet n is the detail sheet of breakdown line (1, n).
        return {1, n, i, i};
    };
    // Parents for the sheets: work type 1 for any lower level, work type 2 for the second
    // breakdown sheet, and breakdown lines (1,1) and (1,2) for the two detail sheets.
    if (level != Level::Summary)
        insertLine(tx, pricedLine({1, 0, 0, 1}, u"工事"_qs));
    if (level == Level::Breakdown)
        insertLine(tx, pricedLine({2, 0, 0, 2}, u"別工事"_qs));
    if (level == Level::Detail) {
        insertLine(tx, pricedLine({1, 1, 0, 1}, u"内訳"_qs));
        insertLine(tx, pricedLine({1, 2, 0, 2}, u"別内訳"_qs));
    }
    // Worked: group 5 is A 1 × 100/70 plus B 2 × 100/75, which is 300/220. The component of
    // 1,000/1,000, marked kuSKeta 4, is left out of that sum. Group 6 is C at 150/100, and D
    // belongs to no group.
    insertLine(tx, inGroup(pricedLine(key(1, 1), u"A"_qs, u"1"_qs, 100, 70), 5));
    insertLine(tx, inGroup(pricedLine(key(1, 2), u"B"_qs, u"2"_qs, 100, 75), 5));
    Line component = inGroup(pricedLine(key(1, 3), u"部材"_qs, u"1"_qs, 1000, 1000), 5);
    component.kuSKeta = 4;
    insertLine(tx, component);
    insertLine(tx, subtotalLine(key(1, 4), 5));
    insertLine(tx, inGroup(pricedLine(key(1, 5), u"C"_qs, u"1"_qs, 150, 100), 6));
    insertLine(tx, subtotalLine(key(1, 6), 6));
    insertLine(tx, pricedLine(key(1, 7), u"D"_qs, u"1"_qs, 999, 999));
    if (level != Level::Summary) {
        // The second sheet has a group of its own, 7, worth 40/30; its subtotal row shows whether
        // the refresh reached that sheet.
        insertLine(tx, inGroup(pricedLine(key(2, 1), u"E"_qs, u"1"_qs, 40, 30), 7));
        insertLine(tx, subtotalLine(key(2, 2), 7));
    }

    // With oneSheet only sheet 1 of the level is refreshed, so sheet 2's subtotal row stays "-/-";
    // otherwise every sheet of the level is refreshed.
    if (oneSheet)
        refreshSubtotals(tx,
                         level == Level::Breakdown ? SheetPosition::breakdown(1)
                                                   : SheetPosition::detail(1, 1));
    else
        refreshSubtotals(tx, level);

    // Passing s as well lets lineAt reach detail rows.
    const auto at = [&tx](const LineKey &k) {
        return figures(lineAt(tx, k.l, k.m, k.s));
    };
    // A subtotal row keeps quantity 1 式 with no price or cost and carries only its group's
    // amounts.
    QCOMPARE(at(key(1, 4)), u"- | 1 1 式 | -/- | 300/220"_qs);
    QCOMPARE(at(key(1, 6)), u"- | 1 1 式 | -/- | 150/100"_qs);
    if (level != Level::Summary)
        QCOMPARE(at(key(2, 2)),
                 oneSheet ? u"- | 1 1 式 | -/- | -/-"_qs : u"- | 1 1 式 | -/- | 40/30"_qs);
    QCOMPARE(problems(tx), QString());
}

void RollUpTest::confirmingALineOfAGroupRefreshesItsSubtotal()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"工事"_qs));
    // Breakdown lines 基礎 and 足場 form group 3, closed by subtotal row (1,3); 基礎 has no figures
    // until its details are confirmed.
    insertLine(tx, inGroup(pricedLine({1, 1, 0, 1}, u"基礎"_qs), 3));
    insertLine(tx, inGroup(pricedLine({1, 2, 0, 2}, u"足場"_qs, u"1"_qs, 500, 300), 3));
    insertLine(tx, subtotalLine({1, 3, 0, 3}, 3));
    insertDetailsWorth1500(tx, 1, 1);

    ScriptedMessages messages;
    QVERIFY(confirmDetail(tx, 1, 1, messages));
    // Worked: 基礎 rolls up to 1,500/1,000, and adding 足場's 500/300 gives a subtotal of 2,000/1,300.
    QCOMPARE(figures(lineAt(tx, 1, 3)), u"- | 1 1 式 | -/- | 2000/1300"_qs);
    // The work type sums its ordinary lines, not the subtotal row as well.
    QCOMPARE(figures(lineAt(tx, 1)), u"9999 | 1 1 式 | 2000/1300 | 2000/1300"_qs);
    QCOMPARE(problems(tx), QString());
}

void RollUpTest::confirmsUnderASubtotalRowAreRefusedAndChangeNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<qint64>("l");
    QTest::addColumn<qint64>("m");
    QTest::addColumn<QString>("message");

    // The first two cases fall under work type 2, which is a subtotal row. The third confirms
    // breakdown line (1,2), a subtotal row on work type 1's sheet. The expected message names
    // which of the two sheets holds the subtotal row.
    QTest::newRow("breakdown confirm of a subtotal work type")
            << Operation::BreakdownConfirm << 2ll << 0ll << u"集計表が小計行です。"_qs;
    QTest::newRow("detail confirm under a subtotal work type")
            << Operation::DetailConfirm << 2ll << 1ll << u"集計表が小計行です。"_qs;
    QTest::newRow("detail confirm of a subtotal breakdown line")
            << Operation::DetailConfirm << 1ll << 2ll << u"内訳書が小計行です。"_qs;
}

void RollUpTest::confirmsUnderASubtotalRowAreRefusedAndChangeNothing()
{
    QFETCH(Operation, operation);
    QFETCH(qint64, l);
    QFETCH(qint64, m);
    QFETCH(QString, message);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // Nothing here is rolled up yet, so any roll-up that slipped through would show.
    insertLine(tx, inGroup(pricedLine({1, 0, 0, 1}, u"工事"_qs), 1));
    insertLine(tx, subtotalLine({2, 0, 0, 2}, 1));
    insertLine(tx, inGroup(pricedLine({1, 1, 0, 1}, u"基礎"_qs), 2));
    insertLine(tx, subtotalLine({1, 2, 0, 2}, 2));
    insertDetailsWorth1500(tx, 1, 1);
    const QStringList before = vela::test::tableDump(tx);

    ScriptedMessages messages;
    // A refusal returns false, shows exactly the one expected message and leaves every table row
    // as it was.
    QVERIFY(!run(tx, operation, l, m, messages));
    QCOMPARE(messages.shown, QStringList{message});
    QCOMPARE(vela::test::tableDump(tx), before);
}

void RollUpTest::fullRecalculationClearsOnlyRollUpMarksAndIgnoresBlankRows()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // Each row is 2 at 500/300, that is 1,000/600, when nothing rolls up into it.
    const auto priced = [](const LineKey &key, qint64 account) {
        return withAccount(pricedLine(key, u"行"_qs, u"2"_qs, 500, 300), account);
    };
    insertLine(tx, priced({1, 0, 0, 1}, 12));               // own account, no breakdown
    insertLine(tx, priced({2, 0, 0, 2}, summaryRollUp));    // breakdown deleted since
    insertLine(tx, priced({3, 0, 0, 3}, compositeAccount)); // composite, no breakdown
    insertLine(tx, priced({4, 0, 0, 4}, 12));               // own account, has a breakdown
    insertLine(tx, priced({4, 1, 0, 1}, breakdownRollUp));  // details deleted since
    insertLine(tx, priced({4, 2, 0, 2}, 15));               // only a blank detail below
    insertLine(tx, blankLine({4, 2, 1, 1}));
    insertLine(tx, blankLine({5, 0, 0, 5}));

    recalculateAll(tx);
    // Row 2 has no lower sheet, so it loses its stale mark and shows "-", but keeps its own
    // figures.
    QCOMPARE(figures(lineAt(tx, 1)), u"12 | 2 2 - | 500/300 | 1000/600"_qs);
    QCOMPARE(figures(lineAt(tx, 2)), u"- | 2 2 - | 500/300 | 1000/600"_qs);
    QCOMPARE(figures(lineAt(tx, 3)), u"777 | 2 2 - | 500/300 | 1000/600"_qs);
    // Worked: (4,1) and (4,2) each give 1,000/600, so work type 4 gets 2,000/1,200 as unit values,
    // 2 × those = 4,000/2,400, and the 9999 mark.
    QCOMPARE(figures(lineAt(tx, 4)), u"9999 | 2 2 - | 2000/1200 | 4000/2400"_qs);
    QCOMPARE(figures(lineAt(tx, 4, 1)), u"- | 2 2 - | 500/300 | 1000/600"_qs);
    // A sheet holding only a blank row counts as no lower sheet, so (4,2) keeps account 15 and its
    // own figures.
    QCOMPARE(figures(lineAt(tx, 4, 2)), u"15 | 2 2 - | 500/300 | 1000/600"_qs);
    // The six priced rows are checked above, so a dump of six rows means neither blank row appears
    // in it.
    QCOMPARE(vela::test::tableDump(tx).size(), 6);
    QCOMPARE(problems(tx), QString());
}

void RollUpTest::theTreeChecksNameEveryBrokenRule_data()
{
    // The checks the other tests rely on must not pass a broken tree: the rows to add to a
    // sound work type 1 with breakdown line 1, and what the checks then report.
    QTest::addColumn<std::vector<Line>>("rows");
    QTest::addColumn<QString>("reported");

    // Work type 2 marked as rolled up (summaryRollUp), with no breakdown sheet under it.
    const Line stale
            = withAccount(pricedLine({2, 0, 0, 2}, u"古"_qs, u"1"_qs, 10, 10), summaryRollUp);
    Line wrongSubtotal = subtotalLine({3, 0, 0, 3}, 9);
    // A subtotal row of group 9 whose estimate quantity has been zeroed.
    wrongSubtotal.mKazu = 0;

    // Key {1,0,0,2} repeats own number 1 of the sound work type under a different CNT.
    QTest::newRow("two work types 1") << std::vector{pricedLine({1, 0, 0, 2}, u"重複"_qs)}
                                      << u"summary key 1 appears 2 times"_qs;
    QTest::newRow("two breakdown lines 1,1") << std::vector{pricedLine({1, 1, 0, 2}, u"重複"_qs)}
                                             << u"breakdown key 1,1 appears 2 times"_qs;
    QTest::newRow("a breakdown line of no work type")
            << std::vector{pricedLine({7, 1, 0, 1}, u"迷子"_qs)}
            << u"breakdown row (7,1,0 CNT 1) has no summary row"_qs;
    QTest::newRow("a detail line of no breakdown line")
            << std::vector{pricedLine({1, 7, 1, 1}, u"迷子"_qs)}
            << u"detail row (1,7,1 CNT 1) has no breakdown row"_qs;
    // A detail number set with breakdown number 0 forms no valid key at any level.
    QTest::newRow("a detail line without breakdown number")
            << std::vector{pricedLine({1, 0, 1, 1}, u"迷子"_qs)}
            << u"row (1,0,1 CNT 1) has no valid key"_qs;
    QTest::newRow("lines under a subtotal row")
            << std::vector{subtotalLine({2, 0, 0, 2}, 9), pricedLine({2, 1, 0, 1}, u"下"_qs)}
            << u"breakdown row (2,1,0 CNT 1) lies under a subtotal row"_qs;
    QTest::newRow("a subtotal row of quantity 0")
            << std::vector{wrongSubtotal} << u"subtotal row (3,0,0 CNT 3) is not quantity 1 式"_qs;
    QTest::newRow("a roll-up mark without a lower sheet")
            << std::vector{stale} << u"rolled-up row (2,0,0 CNT 2) has no lower sheet"_qs;
    QTest::newRow("a roll-up mark on a detail line")
            << std::vector{withAccount(pricedLine({1, 1, 1, 1}, u"明細"_qs), summaryRollUp)}
            << u"row (1,1,1 CNT 1) carries roll-up mark 9999 on the wrong level"_qs;
    // The breakdown line holds 5/5 while its single detail totals 1 × 7 / 1 × 5 = 7/5.
    QTest::newRow("a rolled-up parent behind its lower sheet")
            << std::vector{withAccount(pricedLine({1, 1, 0, 1}, u"内訳"_qs, u"1"_qs, 5, 5),
                                       breakdownRollUp),
                           pricedLine({1, 1, 1, 1}, u"明細"_qs, u"1"_qs, 7, 5)}
            << u"rolled-up row (1,1,0 CNT 1) holds price 5, cost 5, amounts 5/5; its lower sheet "
               "totals 7/5"_qs;
}

void RollUpTest::theTreeChecksNameEveryBrokenRule()
{
    QFETCH(std::vector<Line>, rows);
    QFETCH(QString, reported);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"工事"_qs));
    // When the first added row is breakdown (1,1,0,1) itself, the sound one is left out so the
    // case tests that row and not a duplicate. front() requires every case to add at least one
    // row.
    if (rows.front().key != LineKey{1, 1, 0, 1})
        insertLine(tx, pricedLine({1, 1, 0, 1}, u"内訳"_qs));
    // The base tree must pass first, so each reported text can come only from the added rows.
    QCOMPARE(problems(tx), QString());
    for (const Line &row : rows)
        insertLine(tx, row);
    // Comparing the whole joined text demands exactly the expected violation and nothing else.
    QCOMPARE(problems(tx), reported);
}

QTEST_GUILESS_MAIN(RollUpTest)
#include "rolluptest.moc"
