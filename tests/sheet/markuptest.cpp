/*
 * Tests applyMarkup, which recomputes the price or cost of priced lines by an action's formula, a
 * rate, a rounding and a scope, and the markupPreview and parseMarkupRate pair that applies a
 * formula to a total. Each applying test builds an estimate tree inside one transaction on a
 * reused work database, rolls the parents up, applies the markup and then compares the line
 * figures, the parent sums and the tree checks that problems gathers. ScriptedMessages answers the
 * confirmation question from a queue of booleans and records every text shown, so a test can tell
 * a refused rate from a declined question. figures renders a line as text; its two slash pairs are
 * the unit price/cost and the two amounts.
 */
#include "sheet/markup.h"

#include "sheet/rollup.h"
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
using vela::test::pricedLine;
using vela::test::ScriptedMessages;
using vela::test::subtotalLine;
using vela::test::tableDump;
using WorkDatabase = vela::test::ReusedWorkDatabase;
using tools::PriceRoundingUnit;
using tools::RoundingMode;

// The metatypes let these types be used as QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(vela::sheet::MarkupAction)
Q_DECLARE_METATYPE(vela::tools::RoundingMode)
Q_DECLARE_METATYPE(vela::tools::PriceRoundingUnit)
Q_DECLARE_METATYPE(vela::sheet::Line)
Q_DECLARE_METATYPE(vela::sheet::MarkupScope)

namespace {

// The tree's invariants and roll-ups as one text; empty when all hold.
QString problems(db::Transaction &tx)
{
    // All violations from both checks are joined with "; ", so an empty string means the tree is
    // consistent.
    return (vela::test::invariantViolations(tx) + vela::test::rollUpViolations(tx)).join(u"; "_qs);
}

// Two work types: 建築工事 with the breakdown lines 内装 (two details) and 外装 (one detail),
// and 設備工事 with one breakdown line and one detail; every parent rolled up.
void insertEstimate(db::Transaction &tx)
{
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 1, 0, 1}, u"内装"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 2, 0, 2}, u"外装"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 1, 1, 1}, u"石膏ボード"_qs, u"10"_qs, 1000, 700));
    insertLine(tx, pricedLine({1, 1, 2, 2}, u"クロス"_qs, u"2.5"_qs, 2000, 1500));
    insertLine(tx, pricedLine({1, 2, 1, 1}, u"外壁材"_qs, u"3"_qs, 5000, 4000));
    insertLine(tx, pricedLine({2, 0, 0, 2}, u"設備工事"_qs, u"1"_qs));
    insertLine(tx, pricedLine({2, 1, 0, 1}, u"給水"_qs, u"1"_qs));
    insertLine(tx, pricedLine({2, 1, 1, 1}, u"配管"_qs, u"4"_qs, 3000, 2000));
    // The parents get their sums before any test reads or marks the tree.
    rollUpEstimate(tx);
}

MarkupRounding rounding(RoundingMode mode, PriceRoundingUnit unit)
{
    return {mode, unit};
}

} // namespace

class MarkupTest : public QObject
{
    Q_OBJECT

private slots:
    void marksUpOneLineByTheActionsFormulaAndRounding_data();
    void marksUpOneLineByTheActionsFormulaAndRounding();
    void leavesExcludedLinesWhileTheirParentsFollowTheirChildren_data();
    void leavesExcludedLinesWhileTheirParentsFollowTheirChildren();
    void takesTheLinesOfThePageItWasOpenedFrom_data();
    void takesTheLinesOfThePageItWasOpenedFrom();
    void changesNothingOnARefusedRateOrADeclinedQuestion_data();
    void changesNothingOnARefusedRateOrADeclinedQuestion();
    void previewsTheSourceTotalThroughTheFormula_data();
    void previewsTheSourceTotalThroughTheFormula();
};

void MarkupTest::marksUpOneLineByTheActionsFormulaAndRounding_data()
{
    QTest::addColumn<MarkupAction>("action");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<double>("rate");
    QTest::addColumn<RoundingMode>("mode");
    QTest::addColumn<PriceRoundingUnit>("unit");
    QTest::addColumn<QString>("expected"); // figures of the line, quantity 2.5

    // In every row the quantity is 2.5, so the amounts are the new unit figures times 2.5,
    // truncated: 450 gives 1125, 7 gives 17.
    const auto T = RoundingMode::Truncate;
    const auto U = RoundingMode::Up;
    const auto H = RoundingMode::HalfUp;
    const auto P2P = MarkupAction::PriceToPrice;

    // The four Yen1000 rows expect 12,345 truncated to thousands, 5,678 to hundreds, 456 to tens
    // and 7 left as it is.
    QTest::newRow("千円 切り捨て 12,345")
            << P2P << qint64(12345) << qint64(0) << 100.0 << T << PriceRoundingUnit::Yen1000
            << u"- | 2.5 2.5 - | 12000/0 | 30000/0"_qs;
    QTest::newRow("千円 切り捨て 5,678")
            << P2P << qint64(5678) << qint64(0) << 100.0 << T << PriceRoundingUnit::Yen1000
            << u"- | 2.5 2.5 - | 5600/0 | 14000/0"_qs;
    QTest::newRow("千円 切り捨て 456")
            << P2P << qint64(456) << qint64(0) << 100.0 << T << PriceRoundingUnit::Yen1000
            << u"- | 2.5 2.5 - | 450/0 | 1125/0"_qs;
    QTest::newRow("千円 切り捨て 7")
            << P2P << qint64(7) << qint64(0) << 100.0 << T << PriceRoundingUnit::Yen1000
            << u"- | 2.5 2.5 - | 7/0 | 17/0"_qs;
    // 1,044 at 10 % is 104.4; half-up gives 104 and the ten-yen unit gives 100.
    QTest::newRow("拾円 四捨五入 104.4")
            << P2P << qint64(1044) << qint64(0) << 10.0 << H << PriceRoundingUnit::Yen10
            << u"- | 2.5 2.5 - | 100/0 | 250/0"_qs;
    // 1,045 at 10 % is 104.5; half-up first gives 105 and the ten-yen unit then gives 110, where
    // one rounding to tens of 104.5 would give 100.
    QTest::newRow("拾円 四捨五入 104.5 in two steps")
            << P2P << qint64(1045) << qint64(0) << 10.0 << H << PriceRoundingUnit::Yen10
            << u"- | 2.5 2.5 - | 110/0 | 275/0"_qs;
    // 10,004 at 1 % is 100.04 and is expected to stay 100, while 10,050 at 1 % is 100.5 and goes
    // up to 101, giving an amount of 252.
    QTest::newRow("壱円 切り上げ 100.04")
            << P2P << qint64(10004) << qint64(0) << 1.0 << U << PriceRoundingUnit::Yen1
            << u"- | 2.5 2.5 - | 100/0 | 250/0"_qs;
    QTest::newRow("壱円 切り上げ 100.5")
            << P2P << qint64(10050) << qint64(0) << 1.0 << U << PriceRoundingUnit::Yen1
            << u"- | 2.5 2.5 - | 101/0 | 252/0"_qs;
    // Price 1,000 at 70 % becomes the cost 700; the starting cost of 1 is overwritten.
    QTest::newRow("SB_2 price into cost")
            << MarkupAction::PriceToCost << qint64(1000) << qint64(1) << 70.0 << T
            << PriceRoundingUnit::Yen1 << u"- | 2.5 2.5 - | 1000/700 | 2500/1750"_qs;
    // Cost 801 at 110 % is 881.1, truncated to ten yen as 880.
    QTest::newRow("SB_3 cost into cost")
            << MarkupAction::CostToCost << qint64(1000) << qint64(801) << 110.0 << T
            << PriceRoundingUnit::Yen10 << u"- | 2.5 2.5 - | 1000/880 | 2500/2200"_qs;
    // Cost 800 at 125 % becomes the price 1,000.
    QTest::newRow("SB_4 cost into price")
            << MarkupAction::CostToPrice << qint64(1) << qint64(800) << 125.0 << T
            << PriceRoundingUnit::Yen1 << u"- | 2.5 2.5 - | 1000/800 | 2500/2000"_qs;
    // With a profit rate of 25 % the price is cost / (1 − 0.25): 750 / 0.75 = 1,000.
    QTest::newRow("SB_5 r=25 on a cost of 750")
            << MarkupAction::CostToPriceByProfit << qint64(1) << qint64(750) << 25.0 << T
            << PriceRoundingUnit::Yen1 << u"- | 2.5 2.5 - | 1000/750 | 2500/1875"_qs;
    // With a profit rate of 25 % the cost is price × (1 − 0.25): 1,000 × 0.75 = 750.
    QTest::newRow("SB_6 r=25 on a price of 1,000")
            << MarkupAction::PriceToCostByProfit << qint64(1000) << qint64(1) << 25.0 << T
            << PriceRoundingUnit::Yen1 << u"- | 2.5 2.5 - | 1000/750 | 2500/1875"_qs;
}

void MarkupTest::marksUpOneLineByTheActionsFormulaAndRounding()
{
    QFETCH(MarkupAction, action);
    QFETCH(qint64, price);
    QFETCH(qint64, cost);
    QFETCH(double, rate);
    QFETCH(RoundingMode, mode);
    QFETCH(PriceRoundingUnit, unit);
    QFETCH(QString, expected);

    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 1, 0, 1}, u"内装"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 1, 1, 1}, u"部材"_qs, u"2.5"_qs, price, cost));
    rollUpEstimate(tx);
    // changed counts only lines whose figures moved, so a row whose line already shows the
    // expected figures, such as the price 7 at 100 %, expects 0.
    const bool same = figures(lineAt(tx, 1, 1, 1)) == expected;
    // One yes answer for the confirmation question.
    ScriptedMessages messages({true});
    int changed = 0;
    QVERIFY(applyMarkup(
            tx, action, rate, rounding(mode, unit), MarkupScope::everyLine(), messages, &changed));
    // The question is asked exactly once and its text is markupQuestion for the action.
    QCOMPARE(messages.shown, QStringList{markupQuestion(action)});
    QCOMPARE(changed, same ? 0 : 1);
    QCOMPARE(figures(lineAt(tx, 1, 1, 1)), expected);
    const Line marked = lineAt(tx, 1, 1, 1);
    // Both parents carry the new sums.
    QCOMPARE(lineAt(tx, 1).kin04, marked.kin04);
    QCOMPARE(lineAt(tx, 1).kin03, marked.kin03);
    QCOMPARE(problems(tx), QString());
}

void MarkupTest::leavesExcludedLinesWhileTheirParentsFollowTheirChildren_data()
{
    QTest::addColumn<Line>("excluded");

    // Every excluded line sits under 内装 at key {1, 1, 9, 9}, next to the two details that are
    // marked up.
    Line confirmed = pricedLine({1, 1, 9, 9}, u"確認済"_qs, u"2"_qs, 1000, 800);
    confirmed.eDate02 = QDate(2026, 4, 1);
    Line changed = pricedLine({1, 1, 9, 9}, u"変更済"_qs, u"2"_qs, 1000, 800);
    changed.eDate03 = QDate(2026, 4, 1);
    Line percent = pricedLine({1, 1, 9, 9}, u"諸経費"_qs, u"5"_qs, 1000, 800);
    percent.tan = u"%"_qs;
    // The amounts of the percent lines are set through lineAmount with its last argument true
    // before they are inserted.
    percent.kin04 = lineAmount(percent.mKazu, percent.kin02, true);
    percent.kin03 = lineAmount(percent.jKazu, percent.kin01, true);
    Line fullWidthPercent = percent;
    fullWidthPercent.tan = u"％"_qs;
    Line account700 = pricedLine({1, 1, 9, 9}, u"値引"_qs, u"1"_qs, -500, 0);
    account700.kamoku = 700;
    Line noPrice = pricedLine({1, 1, 9, 9}, u"支給品"_qs, u"3"_qs, 0, 0);

    QTest::newRow("confirmation date") << confirmed;
    QTest::newRow("change date") << changed;
    QTest::newRow("% unit") << percent;
    QTest::newRow("％ unit") << fullWidthPercent;
    QTest::newRow("account 700") << account700;
    QTest::newRow("price 0") << noPrice;
}

void MarkupTest::leavesExcludedLinesWhileTheirParentsFollowTheirChildren()
{
    QFETCH(Line, excluded);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertEstimate(tx);
    insertLine(tx, excluded);
    rollUpEstimate(tx);
    const QString before = figures(lineAt(tx, 1, 1, 9));

    // The markup is 50 % price to price over the whole estimate.
    ScriptedMessages messages({true});
    QVERIFY(applyMarkup(tx,
                        MarkupAction::PriceToPrice,
                        50,
                        rounding(RoundingMode::Truncate, PriceRoundingUnit::Yen1),
                        MarkupScope::everyLine(),
                        messages));
    // The excluded line keeps every figure it had.
    QCOMPARE(figures(lineAt(tx, 1, 1, 9)), before);
    // 石膏ボード goes from 1,000 to 500 with an amount of 5,000, and its cost of 700 is left alone.
    QCOMPARE(figures(lineAt(tx, 1, 1, 1)), u"- | 10 10 - | 500/700 | 5000/7000"_qs);
    // 内装 sums its details, the excluded one as it stands.
    const qint64 sum = 5000 + 2500 + lineAt(tx, 1, 1, 9).kin04.value_or(0);
    QCOMPARE(lineAt(tx, 1, 1).kin02, std::optional<qint64>(sum));
    QCOMPARE(problems(tx), QString());
}

void MarkupTest::takesTheLinesOfThePageItWasOpenedFrom_data()
{
    QTest::addColumn<MarkupScope>("scope");
    QTest::addColumn<QStringList>("prices"); // of the four details, in key order

    // At 110 % the details 1,000, 2,000, 5,000 and 3,000 become 1,100, 2,200, 5,500 and 3,300; a
    // narrower scope leaves the details outside it at their old price.
    QTest::newRow("cover page") << MarkupScope::everyLine()
                                << QStringList{u"1100"_qs, u"2200"_qs, u"5500"_qs, u"3300"_qs};
    QTest::newRow("summary sheet on 建築工事")
            << MarkupScope::workType(1)
            << QStringList{u"1100"_qs, u"2200"_qs, u"5500"_qs, u"3000"_qs};
    QTest::newRow("breakdown sheet on 外装")
            << MarkupScope::breakdownLine(1, 2)
            << QStringList{u"1000"_qs, u"2000"_qs, u"5500"_qs, u"3000"_qs};
}

void MarkupTest::takesTheLinesOfThePageItWasOpenedFrom()
{
    QFETCH(MarkupScope, scope);
    QFETCH(QStringList, prices);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertEstimate(tx);
    // A subtotal row of the detail sheet is no priced line; it takes its group's new sum.
    tx.exec(u"update M_2W set G_MODE=1 where L_KUBUN=1 and M_KUBUN=1 and S_KUBUN=1"_qs);
    Line subtotal = subtotalLine({1, 1, 3, 3}, 1);
    // The subtotal's own price of 1 must survive the markup, as checked after it.
    subtotal.kin02 = 1;
    insertLine(tx, subtotal);
    rollUpEstimate(tx);

    ScriptedMessages messages({true});
    QVERIFY(applyMarkup(tx,
                        MarkupAction::PriceToPrice,
                        110,
                        rounding(RoundingMode::Truncate, PriceRoundingUnit::Yen1),
                        scope,
                        messages));
    QStringList shown;
    // Keys in the order of the expected list: 石膏ボード, クロス, 外壁材, 配管; a missing price shows as −1.
    for (const auto &[l, m, s] : {std::tuple{1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {2, 1, 1}})
        shown.append(QString::number(lineAt(tx, l, m, s).kin02.value_or(-1)));
    QCOMPARE(shown, prices);
    // The group holds only 石膏ボード, so the subtotal's amount equals that line's new amount.
    QCOMPARE(lineAt(tx, 1, 1, 3).kin04, lineAt(tx, 1, 1, 1).kin04);
    QCOMPARE(lineAt(tx, 1, 1, 3).kin02, std::optional<qint64>(1));
    QCOMPARE(problems(tx), QString());
}

void MarkupTest::changesNothingOnARefusedRateOrADeclinedQuestion_data()
{
    QTest::addColumn<MarkupAction>("action");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("shown");

    // A profit rate of 100 % or more is refused with a message before any question, so no answer
    // is queued.
    QTest::newRow("SB_5 at 100 %") << MarkupAction::CostToPriceByProfit << 100.0 << false
                                   << QStringList{u"指定掛け率が不正です。"_qs};
    QTest::newRow("SB_5 above 100 %") << MarkupAction::CostToPriceByProfit << 120.0 << false
                                      << QStringList{u"指定掛け率が不正です。"_qs};
    // These rates are accepted, so the question is shown and answered no.
    QTest::newRow("SB_1 declined") << MarkupAction::PriceToPrice << 90.0 << true
                                   << QStringList{u"見積から掛け率で見積金額を再計算しますか？"_qs};
    QTest::newRow("SB_6 declined") << MarkupAction::PriceToCostByProfit << 20.0 << true
                                   << QStringList{u"見積から利益率で実行予算を再計算しますか？"_qs};
}

void MarkupTest::changesNothingOnARefusedRateOrADeclinedQuestion()
{
    QFETCH(MarkupAction, action);
    QFETCH(double, rate);
    QFETCH(bool, answer);
    QFETCH(QStringList, shown);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertEstimate(tx);
    // The whole table dump is taken before the call, so any write, even one that leaves the
    // figures equal, would show up.
    const QStringList before = tableDump(tx);
    // One no answer for the declined rows, none for the refused rows.
    ScriptedMessages messages(answer ? std::deque<bool>{false} : std::deque<bool>{});
    QVERIFY(!applyMarkup(tx,
                         action,
                         rate,
                         rounding(RoundingMode::Truncate, PriceRoundingUnit::Yen1),
                         MarkupScope::everyLine(),
                         messages));
    QCOMPARE(messages.shown, shown);
    QCOMPARE(tableDump(tx), before);
}

void MarkupTest::previewsTheSourceTotalThroughTheFormula_data()
{
    QTest::addColumn<MarkupAction>("action");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<qint64>("expected");

    // 1,234,567 at 90 % is 1,111,110.3, previewed as 1,111,110.
    QTest::newRow("SB_1 at 90") << MarkupAction::PriceToPrice << qint64(1234567) << u"90"_qs
                                << qint64(1111110);
    QTest::newRow("SB_3 at 12.5") << MarkupAction::CostToCost << qint64(1000) << u"12.5"_qs
                                  << qint64(125);
    // The full-width digits parse as 150, and 2,000 at 150 % previews 3,000.
    QTest::newRow("full-width rate")
            << MarkupAction::CostToPrice << qint64(2000) << u"１５０"_qs << qint64(3000);
    QTest::newRow("text that is no number counts as 0")
            << MarkupAction::PriceToCost << qint64(2000) << u"abc"_qs << qint64(0);
    // 800 / (1 − 0.20) = 1,000.
    QTest::newRow("SB_5 at 20") << MarkupAction::CostToPriceByProfit << qint64(800) << u"20"_qs
                                << qint64(1000);
    // A profit rate of 100 % would divide by zero, and the preview is 0.
    QTest::newRow("SB_5 at 100 previews nothing")
            << MarkupAction::CostToPriceByProfit << qint64(800) << u"100"_qs << qint64(0);
    QTest::newRow("SB_6 at 30") << MarkupAction::PriceToCostByProfit << qint64(1000) << u"30"_qs
                                << qint64(700);
}

void MarkupTest::previewsTheSourceTotalThroughTheFormula()
{
    QFETCH(MarkupAction, action);
    QFETCH(qint64, total);
    QFETCH(QString, rate);
    QFETCH(qint64, expected);
    // The rate text goes through parseMarkupRate first; markupPreview takes no rounding and no
    // database.
    QCOMPARE(markupPreview(action, total, parseMarkupRate(rate)), expected);
}

// No widget is created, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(MarkupTest)
#include "markuptest.moc"
