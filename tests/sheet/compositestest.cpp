/*
 * Tests placing composite masters on a sheet line. insertComposite turns one work type or
 * breakdown line into a composite head with account 777 and replaces the sheet below it with one
 * line per component. placeComposites puts the first composite on the row and the others on new
 * rows after it. Results are read back through selectSheet and compared as "name: figures" text.
 * lineTreeProblems checks that the line tree stays consistent. A subtotal row must refuse with
 * noSheetUnderSubtotalMessage and leave the table unchanged.
 */
#include "sheet/composites.h"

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
using vela::test::WorkDatabase;

namespace {

// Every component gets account 1. kin03 and kin04 are factor × cost and factor × price divided by
// masters::factorScale, with integer division cutting any remainder.
masters::CompositeComponent
component(const QString &name, const QString &unit, qint64 factor, qint64 price, qint64 cost)
{
    masters::CompositeComponent c;
    c.kamoku = 1;
    c.name01 = name;
    c.tan = unit;
    c.factor = factor;
    c.kin01 = cost;
    c.kin02 = price;
    c.kin03 = factor * cost / masters::factorScale;
    c.kin04 = factor * price / masters::factorScale;
    return c;
}

// A wall finish per ㎡: board 1.05 枚, paint 0.333 ㎡, labour 0.25 人工.
masters::Composite wallFinish()
{
    // The leading 2 and 7 end up in the head line's bmKubun and bsKubun, and 3039/1533 become its
    // price and cost, as the first test checks.
    return {{2, 7, u"クロス張り"_qs, u"石膏ボード下地共"_qs, u"㎡"_qs, 1533, 3039},
            {component(u"石膏ボード"_qs, u"枚"_qs, 10500, 980, 620),
             component(u"塗装"_qs, u"㎡"_qs, 3330, 1200, 800),
             component(u"内装工"_qs, u"人工"_qs, 2500, 24000, 20000)}};
}

masters::Composite floorFinish()
{
    return {{1, 3, u"フローリング張り"_qs, std::nullopt, u"㎡"_qs, 4800, 6900},
            {component(u"フローリング"_qs, u"㎡"_qs, 10000, 6900, 4800)}};
}

// "name: figures" of every line of a sheet in order.
QStringList sheetLines(db::Transaction &tx, const SheetPosition &position)
{
    // Lines without a name01 show as "_", so a blank name still gives a readable entry.
    QStringList out;
    for (const Line &l : selectSheet(tx, position))
        out.append(l.name01.value_or(u"_"_qs) + u": "_qs + figures(l));
    return out;
}

} // namespace

class CompositesTest : public QObject
{
    Q_OBJECT
private slots:
    void aCompositeFillsTheRowAndItsComponentsFollowItsQuantity_data();
    void aCompositeFillsTheRowAndItsComponentsFollowItsQuantity();
    void severalCompositesFillTheRowAndFollowItInTheirOrder();
    void aSubtotalRowTakesNoComposite();
};

void CompositesTest::aCompositeFillsTheRowAndItsComponentsFollowItsQuantity_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<QString>("typedQuantity");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QStringList>("components");

    // A breakdown line without a quantity counts one, so each component's quantity is its factor
    // cut to two decimals: 1.05, 0.333 becomes 0.33, and 0.25. The amounts follow: 1.05 × 980 =
    // 1029, 0.33 × 1200 = 396 and 0.25 × 24000 = 6000.
    QTest::newRow("a breakdown line without quantity counts one")
            << Level::Breakdown << QString()
            << u"クロス張り: 777 | 1 1 ㎡ | 3039/1533 | 3039/1533"_qs
            << QStringList{u"石膏ボード: 1 | 1.05 1.05 枚 | 980/620 | 1029/651"_qs,
                           u"塗装: 1 | 0.33 0.33 ㎡ | 1200/800 | 396/264"_qs,
                           u"内装工: 1 | 0.25 0.25 人工 | 24000/20000 | 6000/5000"_qs};
    // Quantities are cut before the prices are applied: 35.5 × 1.05 = 37.275 becomes 37.27, and
    // 37.27 × 980 = 36524.6 becomes 36524. Likewise 35.5 × 0.25 = 8.875 becomes 8.87, and the head
    // comes to 35.5 × 3039 = 107884.5, which becomes 107884.
    QTest::newRow("a work type of 35.5 ㎡ multiplies every factor")
            << Level::Summary << u"35.5"_qs
            << u"クロス張り: 777 | 35.5 35.5 ㎡ | 3039/1533 | 107884/54421"_qs
            << QStringList{u"石膏ボード: 1 | 37.27 37.27 枚 | 980/620 | 36524/23107"_qs,
                           u"塗装: 1 | 11.82 11.82 ㎡ | 1200/800 | 14184/9456"_qs,
                           u"内装工: 1 | 8.87 8.87 人工 | 24000/20000 | 212880/177400"_qs};
}

void CompositesTest::aCompositeFillsTheRowAndItsComponentsFollowItsQuantity()
{
    QFETCH(Level, level);
    QFETCH(QString, typedQuantity);
    QFETCH(QString, head);
    QFETCH(QStringList, components);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // A work type head goes on the summary sheet. A breakdown head sits under work type 1, which
    // is inserted first so that the breakdown line has its parent.
    const LineKey at = level == Level::Summary ? LineKey{1, 0, 0, 1} : LineKey{1, 1, 0, 1};
    if (level == Level::Breakdown) {
        insertLine(tx, pricedLine({1, 0, 0, 1}, u"内装工事"_qs, u"1"_qs));
        insertLine(tx, pricedLine(at, u"壁"_qs, typedQuantity, 100, 50));
    } else {
        insertLine(tx, pricedLine(at, u"内装工事"_qs, typedQuantity));
    }
    // An old lower sheet that the components replace.
    insertLine(tx,
               level == Level::Summary ? pricedLine({1, 2, 0, 2}, u"旧"_qs, u"1"_qs, 1, 1)
                                       : pricedLine({1, 1, 1, 1}, u"旧"_qs, u"1"_qs, 1, 1));
    ScriptedMessages messages;
    const SheetPosition position
            = level == Level::Summary ? SheetPosition::summary() : SheetPosition::breakdown(1);

    QVERIFY(insertComposite(tx, position, at, wallFinish(), messages));

    const Line line = lineAt(tx, at.l, at.m);
    QCOMPARE(line.name01.value_or(QString()) + u": "_qs + figures(line), head);
    QCOMPARE(line.bmKubun, std::optional<qint64>(2));
    QCOMPARE(line.bsKubun, std::optional<qint64>(7));
    const SheetPosition below
            = level == Level::Summary ? SheetPosition::breakdown(1) : SheetPosition::detail(1, 1);
    // The sheet below must equal the components exactly, so the old line 旧 must be gone.
    QCOMPARE(sheetLines(tx, below), components);
    for (const Line &l : selectSheet(tx, below))
        QCOMPARE(l.kuSKeta, std::optional<qint64>(compositeComponentKind));
    QCOMPARE(lineTreeProblems(tx), QString());
    QCOMPARE(messages.shown, QStringList());
}

// Floor, the first composite, takes row (4,0,0,2) at its quantity of 2, giving 13800 = 2 × 6900.
// Wall follows as a new work type at quantity 1, and 外構工事 keeps its place after both.
void CompositesTest::severalCompositesFillTheRowAndFollowItInTheirOrder()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs));
    insertLine(tx, pricedLine({4, 0, 0, 2}, u"内装工事"_qs, u"2"_qs));
    insertLine(tx, pricedLine({2, 0, 0, 3}, u"外構工事"_qs, u"1"_qs));
    const auto wall = wallFinish();
    const auto floor = floorFinish();
    ScriptedMessages messages;

    QVERIFY(placeComposites(tx, SheetPosition::summary(), {4, 0, 0, 2}, {floor, wall}, messages));

    QCOMPARE(sheetLines(tx, SheetPosition::summary()),
             (QStringList{u"仮設工事: - | 1 1 - | 0/0 | 0/0"_qs,
                          u"フローリング張り: 777 | 2 2 ㎡ | 6900/4800 | 13800/9600"_qs,
                          u"クロス張り: 777 | 1 1 ㎡ | 3039/1533 | 3039/1533"_qs,
                          u"外構工事: - | 1 1 - | 0/0 | 0/0"_qs}));
    QCOMPARE(sheetLines(tx, SheetPosition::breakdown(4)),
             QStringList{u"フローリング: 1 | 2 2 ㎡ | 6900/4800 | 13800/9600"_qs});
    // The wall's three components sit on breakdown sheet 5, so its new work type row took l = 5.
    QCOMPARE(sheetLines(tx, SheetPosition::breakdown(5)).size(), 3);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void CompositesTest::aSubtotalRowTakesNoComposite()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"内装工事"_qs, u"1"_qs));
    insertLine(tx, vela::test::subtotalLine({1, 1, 0, 1}, 1));
    const QStringList before = vela::test::tableDump(tx);
    ScriptedMessages messages;

    QVERIFY(!insertComposite(
            tx, SheetPosition::breakdown(1), {1, 1, 0, 1}, wallFinish(), messages));

    QCOMPARE(messages.shown, QStringList{noSheetUnderSubtotalMessage()});
    // The failed insert must leave every table exactly as dumped before.
    QCOMPARE(vela::test::tableDump(tx), before);
}

QTEST_GUILESS_MAIN(CompositesTest)
#include "compositestest.moc"
