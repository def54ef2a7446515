/*
 * Drives the sheet-editing functions and the WorkingSheets navigator against a reused work
 * database, then checks the resulting M_2W rows. The earlier tests call functions such as
 * ensureFirstRow, appendRow, editCell, clearCell, applyCalculator and setSupplier directly on a
 * db::Transaction, using keys from the fixtures here. The later tests go through WorkingSheets,
 * which takes the connection itself, so their fixtures commit first and their assertions open a
 * fresh transaction. ScriptedMessages records each message shown and supplies prepared answers,
 * and lineTreeProblems and rollUpViolations confirm that the tree stays well formed after each
 * operation.
 */
#include "sheet/lineediting.h"
#include "sheet/calculation.h"
#include "sheet/rollup.h"
#include "sheet/workingsheets.h"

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
using vela::test::lineTreeProblems;
using vela::test::pricedLine;
using vela::test::ScriptedMessages;
using vela::test::subtotalLine;
using vela::test::tableDump;
using vela::test::TestDatabase;
using WorkDatabase = vela::test::ReusedWorkDatabase;

namespace {

QString keyText(const LineKey &k)
{
    return u"%1,%2,%3 CNT %4"_qs.arg(k.l).arg(k.m).arg(k.s).arg(k.cnt);
}

// Keys of every row, in key order.
QStringList keys(db::Transaction &tx)
{
    QStringList out;
    for (const db::Row &row :
         tx.query(u"select * from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN,CNT"_qs))
        out.append(keyText(lineFromRow(row).key));
    return out;
}

// The parents a sheet at this level needs: work type 1 and its breakdown line 1.
void insertParents(db::Transaction &tx, Level level)
{
    // A summary sheet needs no parent; a breakdown sheet of work type 1 needs row (1,0,0), and the
    // detail sheet (1,1) also needs (1,1,0).
    if (level != Level::Summary)
        insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs));
    if (level == Level::Detail)
        insertLine(tx, pricedLine({1, 1, 0, 1}, u"基礎工事"_qs));
}

SheetPosition sheetAt(Level level)
{
    switch (level) {
    case Level::Summary:
        return SheetPosition::summary();
    case Level::Breakdown:
        return SheetPosition::breakdown(1);
    case Level::Detail:
        break;
    }
    return SheetPosition::detail(1, 1);
}

// The number that grows on a level: L_KUBUN, M_KUBUN or S_KUBUN.
qint64 ownKey(const LineKey &key)
{
    return key.level() == Level::Summary ? key.l : key.level() == Level::Breakdown ? key.m : key.s;
}

// Deletes the row whose own number is n on the level, and everything under it.
void deleteRow(db::Transaction &tx, Level level, qint64 n)
{
    switch (level) {
    case Level::Summary:
        tx.exec(u"delete from M_2W where L_KUBUN=:N"_qs, {{u"N"_qs, n}});
        return;
    case Level::Breakdown:
        tx.exec(u"delete from M_2W where L_KUBUN=1 and M_KUBUN=:N"_qs, {{u"N"_qs, n}});
        return;
    case Level::Detail:
        break;
    }
    tx.exec(u"delete from M_2W where L_KUBUN=1 and M_KUBUN=1 and S_KUBUN=:N"_qs, {{u"N"_qs, n}});
}

// A detail line (1,1,1) under work type 1 and breakdown line 1, at price 100 and cost 80.
Line detailFixture(db::Transaction &tx,
                   const QString &mKazu,
                   const QString &jKazu,
                   const QString &keisan1 = {},
                   const QString &keisan2 = {})
{
    insertParents(tx, Level::Detail);
    Line line = pricedLine({1, 1, 1, 1}, u"鉄筋"_qs, mKazu, 100, 80);
    // J_KAZU is set separately and KIN_03 recomputed as that quantity × cost 80, so the two
    // quantities may differ; jKazu 2 gives 160.
    line.jKazu = vela::test::quantity(jKazu);
    line.kin03 = lineAmount(line.jKazu, 80, false);
    // Empty formula arguments leave keisan1 and keisan2 as pricedLine made them.
    if (!keisan1.isEmpty())
        line.keisan1 = keisan1;
    if (!keisan2.isEmpty())
        line.keisan2 = keisan2;
    insertLine(tx, line);
    return line;
}

} // namespace

// Lets Level serve as a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(vela::sheet::Level)

class LineEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void enteringAnEmptyEstimateCreatesOneBlankRowPerSheet();
    void newKeysGrowFromTheLargestKeyOfTheSheet_data();
    void newKeysGrowFromTheLargestKeyOfTheSheet();
    void noLowerSheetIsCreatedOrEditedUnderASubtotalRow_data();
    void noLowerSheetIsCreatedOrEditedUnderASubtotalRow();
    void theDeleteKeyClearsWhatItsColumnOwns_data();
    void theDeleteKeyClearsWhatItsColumnOwns();
    void lockedRowsTakeNoQuantitiesPricesOrSupplier_data();
    void lockedRowsTakeNoQuantitiesPricesOrSupplier();
    void theConfirmationDateTogglesAndLocksTheRow();
    void supplierChangesReachLowerLevelsOnlyAfterAYes_data();
    void supplierChangesReachLowerLevelsOnlyAfterAYes();
    void calculatorResultsGoIntoTheCell_data();
    void calculatorResultsGoIntoTheCell();
    void theCalculatorOpensWithTheStoredExpression_data();
    void theCalculatorOpensWithTheStoredExpression();
    void editingALineOfAGroupRefreshesItsSubtotal();
    void choosingAPercentUnitRecalculatesTheAmounts();
    void renumberingADetailSheetNumbersItsRowsFromOneInOrder();
    void goingDownFromASubtotalWorkTypeIsRefusedAndCreatesNothing();
    void aTypedDetailLineShowsRolledUpOnBothParentsOnTheWayUp();
    void jumpingToAnotherLineConfirmsTheSheetLeft();
    void appendingDropsBlankRowsButOrphansNothing_data();
    void appendingDropsBlankRowsButOrphansNothing();
};

void LineEditingTest::enteringAnEmptyEstimateCreatesOneBlankRowPerSheet()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    ScriptedMessages messages;

    // On an empty summary, ensureFirstRow creates (1,0,0) CNT 1 as a blank row; the second call
    // finds that row and adds nothing.
    QVERIFY(ensureFirstRow(tx, SheetPosition::summary(), messages));
    QCOMPARE(keys(tx), QStringList{u"1,0,0 CNT 1"_qs});
    QVERIFY(lineAt(tx, 1).isBlank());
    QVERIFY(ensureFirstRow(tx, SheetPosition::summary(), messages));
    QCOMPARE(keys(tx).size(), 1);

    // Left blank, the row goes with the next structural operation.
    recalculateAll(tx);
    QCOMPARE(keys(tx), QStringList());

    QVERIFY(ensureFirstRow(tx, SheetPosition::summary(), messages));
    QVERIFY(editCell(
            tx, SheetPosition::summary(), {1, 0, 0, 1}, u"NAME01"_qs, u"工事"_qs, messages));
    // Once the work type has a name, the breakdown and detail sheets under it each get a first
    // blank row, numbered 1 on their own level.
    QVERIFY(ensureFirstRow(tx, SheetPosition::breakdown(1), messages));
    QVERIFY(ensureFirstRow(tx, SheetPosition::detail(1, 1), messages));
    QCOMPARE(keys(tx), (QStringList{u"1,0,0 CNT 1"_qs, u"1,1,0 CNT 1"_qs, u"1,1,1 CNT 1"_qs}));
    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(lineTreeProblems(tx), QString());
}

void LineEditingTest::newKeysGrowFromTheLargestKeyOfTheSheet_data()
{
    QTest::addColumn<Level>("level");
    QTest::newRow("work types") << Level::Summary;
    QTest::newRow("breakdown lines") << Level::Breakdown;
    QTest::newRow("detail lines") << Level::Detail;
}

void LineEditingTest::newKeysGrowFromTheLargestKeyOfTheSheet()
{
    QFETCH(Level, level);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    ScriptedMessages messages;
    insertParents(tx, level);
    const SheetPosition sheet = sheetAt(level);

    // Appending drops the sheet's blank rows, so each new row gets a name first.
    const auto append = [&] {
        // appendRow takes the sheet position and returns the new key; naming it right away keeps
        // the next append from dropping it as blank.
        const LineKey key = appendRow(tx, sheet);
        editCell(tx, sheet, key, u"NAME01"_qs, u"行%1"_qs.arg(ownKey(key)), messages);
        return key;
    };
    // On an empty sheet both the own key and CNT count up from 1.
    for (qint64 i = 1; i <= 3; ++i) {
        const LineKey key = append();
        QCOMPARE(ownKey(key), i);
        QCOMPARE(key.cnt, i);
    }

    // With rows 1 and 2 left, the largest own key is 2, so the next append reuses 3.
    deleteRow(tx, level, 3);
    const LineKey reused = append();
    QCOMPARE(ownKey(reused), 3);
    QCOMPARE(reused.cnt, 3);

    // Deleting 2 leaves 1 and 3; the next key is 3 + 1 = 4, not the gap at 2, and CNT follows the
    // same largest-plus-one rule.
    deleteRow(tx, level, 2);
    const LineKey next = append();
    QCOMPARE(ownKey(next), 4);
    QCOMPARE(next.cnt, 4);

    // Three rows remain: 1, 3 and 4.
    QCOMPARE(selectSheet(tx, sheet).size(), size_t(3));
    QCOMPARE(lineTreeProblems(tx), QString());
}

void LineEditingTest::noLowerSheetIsCreatedOrEditedUnderASubtotalRow_data()
{
    QTest::addColumn<Level>("level");
    QTest::newRow("breakdown sheet of a subtotal work type") << Level::Breakdown;
    QTest::newRow("detail sheet of a subtotal breakdown line") << Level::Detail;
}

void LineEditingTest::noLowerSheetIsCreatedOrEditedUnderASubtotalRow()
{
    QFETCH(Level, level);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // Work type 2 is a subtotal row, and breakdown line (1,1) is a subtotal row under the ordinary
    // work type 1, so both lower sheets are refused.
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"工事"_qs));
    insertLine(tx, subtotalLine({2, 0, 0, 2}, 1));
    insertLine(tx, subtotalLine({1, 1, 0, 1}, 2));
    // The dump taken here is compared at the end to prove that neither refused call wrote
    // anything.
    const QStringList before = tableDump(tx);
    const SheetPosition sheet
            = level == Level::Breakdown ? SheetPosition::breakdown(2) : SheetPosition::detail(1, 1);
    const LineKey firstRow = level == Level::Breakdown ? LineKey{2, 1, 0, 1} : LineKey{1, 1, 1, 1};

    ScriptedMessages messages;
    // ensureFirstRow and editCell refuse with different texts, each shown once and in this order.
    QVERIFY(!ensureFirstRow(tx, sheet, messages));
    QVERIFY(!editCell(tx, sheet, firstRow, u"NAME01"_qs, u"x"_qs, messages));
    QCOMPARE(messages.shown,
             (QStringList{u"小計行の下には明細は作成できません。"_qs,
                          u"小計行の下には明細を作れません。"_qs}));
    QCOMPARE(tableDump(tx), before);
}

void LineEditingTest::theDeleteKeyClearsWhatItsColumnOwns_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("taxFlag");
    QTest::addColumn<bool>("remark");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("changed");

    // Clearing 税区分 (KU_TAX) also drops the remark in NAME03, clearing a date removes only that
    // date, and NAME01 is left as it was.
    QTest::newRow("税区分 takes the remark along")
            << u"KU_TAX"_qs << false << false << true << true;
    QTest::newRow("確認日") << u"E_DATE02"_qs << true << true << false << true;
    QTest::newRow("変更日") << u"E_DATE03"_qs << true << true << true << false;
    QTest::newRow("名称 ignores it") << u"NAME01"_qs << true << true << true << true;
}

void LineEditingTest::theDeleteKeyClearsWhatItsColumnOwns()
{
    QFETCH(QString, field);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    Line line = pricedLine({1, 0, 0, 1}, u"外構"_qs, u"2"_qs, 500, 300);
    line.kuTax = 1;
    line.name03 = u"非課税分"_qs;
    line.eDate02 = QDate(2024, 5, 1);
    line.eDate03 = QDate(2024, 5, 2);
    insertLine(tx, line);

    // Whatever the column, the name and all figures must stay as inserted; only the flags in the
    // row's columns may change.
    clearCell(tx, line.key, field);
    const Line after = lineAt(tx, 1);
    QTEST(after.kuTax.has_value(), "taxFlag");
    QTEST(after.name03.has_value(), "remark");
    QTEST(after.eDate02.has_value(), "confirmed");
    QTEST(after.eDate03.has_value(), "changed");
    QCOMPARE(after.name01, line.name01);
    QCOMPARE(figures(after), figures(line));
}

void LineEditingTest::lockedRowsTakeNoQuantitiesPricesOrSupplier_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // Each lock date is paired with the five protected columns and with NAME01, which stays
    // editable; the column is printed into the row tag.
    for (const QString &lock : {u"E_DATE02"_qs, u"E_DATE03"_qs}) {
        const QByteArray l = lock.toLatin1();
        QTest::addRow("%s, 数量", l.data()) << lock << u"M_KAZU"_qs << u"9"_qs << false;
        QTest::addRow("%s, 実行数量", l.data()) << lock << u"J_KAZU"_qs << u"9"_qs << false;
        QTest::addRow("%s, 単価", l.data()) << lock << u"KIN_02"_qs << u"5000"_qs << false;
        QTest::addRow("%s, 原価", l.data()) << lock << u"KIN_01"_qs << u"4000"_qs << false;
        QTest::addRow("%s, 業者", l.data()) << lock << u"S_CD"_qs << u"7"_qs << false;
        QTest::addRow("%s, 名称", l.data()) << lock << u"NAME01"_qs << u"新名称"_qs << true;
    }
}

void LineEditingTest::lockedRowsTakeNoQuantitiesPricesOrSupplier()
{
    QFETCH(QString, lock);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const Line line = detailFixture(tx, u"2"_qs, u"2"_qs);
    // The lock column name is pasted into the update, which sets the chosen date on detail line
    // (1,1,1) only.
    tx.exec(u"update M_2W set "_qs + lock + u"=:D where S_KUBUN=1"_qs,
            {{u"D"_qs, QDate(2024, 5, 1)}});
    const QStringList before = tableDump(tx);

    ScriptedMessages messages;
    const SheetPosition sheet = SheetPosition::detail(1, 1);
    QCOMPARE(editCell(tx, sheet, line.key, field, text, messages), accepted);
    if (accepted) {
        QCOMPARE(lineAt(tx, 1, 1, 1).name01.value_or(QString()), text);
    } else {
        QCOMPARE(tableDump(tx), before);
        // A locked row must also refuse a calculator result for quantities and prices, and a
        // supplier change, even one that clears the supplier, with the table left unchanged.
        if (field != u"S_CD"_qs)
            QVERIFY(!applyCalculator(tx, sheet, line.key, field, 9, u"3*3"_qs));
        else
            QVERIFY(!setSupplier(tx, line.key, std::nullopt, messages));
        QCOMPARE(tableDump(tx), before);
    }
    // Refusals on a locked row show no message.
    QCOMPARE(messages.shown, QStringList());
}

void LineEditingTest::theConfirmationDateTogglesAndLocksTheRow()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const Line line = detailFixture(tx, u"2"_qs, u"2"_qs);
    const QDate today(2024, 6, 3);
    ScriptedMessages messages;
    const SheetPosition sheet = SheetPosition::detail(1, 1);

    // The first toggle stores the date given; the second clears it, whatever date is passed.
    toggleConfirmDate(tx, line.key, today);
    QCOMPARE(lineAt(tx, 1, 1, 1).eDate02, today);
    QVERIFY(!editCell(tx, sheet, line.key, u"M_KAZU"_qs, u"5"_qs, messages));

    toggleConfirmDate(tx, line.key, today.addDays(1));
    QVERIFY(!lineAt(tx, 1, 1, 1).eDate02);
    // Unlocked again, 5 × price 100 gives an amount of 500.
    QVERIFY(editCell(tx, sheet, line.key, u"M_KAZU"_qs, u"5"_qs, messages));
    QCOMPARE(lineAt(tx, 1, 1, 1).kin04.value_or(0), 500);

    // A change date locks the price as well; setting it to nullopt removes the date and the lock.
    setChangeDate(tx, line.key, QDate(2024, 7, 1));
    QCOMPARE(lineAt(tx, 1, 1, 1).eDate03, QDate(2024, 7, 1));
    QVERIFY(!editCell(tx, sheet, line.key, u"KIN_02"_qs, u"1"_qs, messages));
    setChangeDate(tx, line.key, std::nullopt);
    QVERIFY(!lineAt(tx, 1, 1, 1).eDate03);
}

void LineEditingTest::supplierChangesReachLowerLevelsOnlyAfterAYes_data()
{
    QTest::addColumn<QString>("row");         // the key of the row the supplier is set on
    QTest::addColumn<int>("code");            // 0: cleared
    QTest::addColumn<bool>("answer");         // to the question, when one is asked
    QTest::addColumn<QString>("question");    // "" when none is asked
    QTest::addColumn<QStringList>("changed"); // rows that end with the new code

    const QString overwrite = u"下位層の業者もすべて上書きされます。\n\r実行しますか？"_qs;
    const QString clear = u"下位層の業者もすべて初期化されます。\n\r実行しますか？"_qs;
    const QStringList workType1 = {u"1,0,0"_qs, u"1,1,0"_qs, u"1,1,1"_qs, u"1,1,2"_qs, u"1,2,0"_qs};

    QTest::newRow("work type, yes") << u"1,0,0"_qs << 7 << true << overwrite << workType1;
    QTest::newRow("work type, no") << u"1,0,0"_qs << 7 << false << overwrite << QStringList();
    QTest::newRow("work type cleared, yes") << u"1,0,0"_qs << 0 << true << clear << workType1;
    QTest::newRow("work type cleared, no") << u"1,0,0"_qs << 0 << false << clear << QStringList();
    QTest::newRow("breakdown line with details, yes")
            << u"1,1,0"_qs << 7 << true << overwrite
            << QStringList{u"1,1,0"_qs, u"1,1,1"_qs, u"1,1,2"_qs};
    QTest::newRow("breakdown line without details asks nothing")
            << u"1,2,0"_qs << 7 << false << QString() << QStringList{u"1,2,0"_qs};
    QTest::newRow("detail line asks nothing")
            << u"1,1,2"_qs << 0 << false << QString() << QStringList{u"1,1,2"_qs};
}

void LineEditingTest::supplierChangesReachLowerLevelsOnlyAfterAYes()
{
    QFETCH(QString, row);
    QFETCH(int, code);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, changed);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    LineKey target;
    // Every row starts with supplier 5; target becomes the key whose text matches the row column.
    for (const LineKey &key : {LineKey{1, 0, 0, 1},
                               LineKey{1, 1, 0, 1},
                               LineKey{1, 1, 1, 1},
                               LineKey{1, 1, 2, 2},
                               LineKey{1, 2, 0, 2},
                               LineKey{2, 0, 0, 2},
                               LineKey{2, 1, 0, 1}}) {
        Line line = pricedLine(key, u"行"_qs);
        line.sCd = 5;
        insertLine(tx, line);
        if (u"%1,%2,%3"_qs.arg(key.l).arg(key.m).arg(key.s) == row)
            target = key;
    }

    // An answer is queued only when a question is expected, and messages.shown must then hold
    // exactly that question, or nothing.
    ScriptedMessages messages(question.isEmpty() ? std::deque<bool>{} : std::deque<bool>{answer});
    const std::optional<qint64> newCode = code ? std::optional<qint64>(code) : std::nullopt;
    // setSupplier returns false only after a question answered no, and then nothing changes, not
    // even the target row.
    QCOMPARE(setSupplier(tx, target, newCode, messages), question.isEmpty() || answer);
    QCOMPARE(messages.shown, question.isEmpty() ? QStringList() : QStringList{question});
    for (const db::Row &r : tx.query(u"select * from M_2W"_qs)) {
        const Line line = lineFromRow(r);
        const QString k = u"%1,%2,%3"_qs.arg(line.key.l).arg(line.key.m).arg(line.key.s);
        // A code of 0 means clearing, stored as null and compared here as −1.
        QCOMPARE(line.sCd.value_or(-1), changed.contains(k) ? newCode.value_or(-1) : 5);
    }
}

void LineEditingTest::calculatorResultsGoIntoTheCell_data()
{
    // The detail line before (price 100, cost 80), the calculator's result, and the line after.
    QTest::addColumn<QString>("mKazu");
    QTest::addColumn<QString>("jKazu");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("keisan1");
    QTest::addColumn<QString>("keisan2");

    // Figures read quantities, then price/cost, then amount/budget amount: 13.5 × 100 = 1,350 and
    // 13.5 × 80 = 1,080, with the formula stored for both quantities.
    QTest::newRow("3*4.5 on 数量 sets both quantities and both formulas")
            << u""_qs << u""_qs << u"M_KAZU"_qs << 13.5 << u"3*4.5"_qs << true
            << u"- | 13.5 13.5 - | 100/80 | 1350/1080"_qs << u"3*4.5"_qs << u"3*4.5"_qs;
    // 10/3 is 3.333…, cut to 3.33 rather than rounded; amounts 3.33 × 100 = 333 and 3.33 × 80 =
    // 266.4, kept as 266.
    QTest::newRow("10/3 on 数量 is cut to 3.33")
            << u"1"_qs << u"1"_qs << u"M_KAZU"_qs << 10.0 / 3 << u"10/3"_qs << true
            << u"- | 3.33 3.33 - | 100/80 | 333/266"_qs << u"10/3"_qs << u"10/3"_qs;
    // A result of 0 with no formula is refused, while a tiny result entered as "0" is accepted and
    // stored as quantity 0 with its formulas.
    QTest::newRow("a result of zero changes nothing")
            << u"2"_qs << u"2"_qs << u"M_KAZU"_qs << 0.0 << u""_qs << false
            << u"- | 2 2 - | 100/80 | 200/160"_qs << u""_qs << u""_qs;
    QTest::newRow("a confirmed zero stores quantity 0")
            << u"2"_qs << u"2"_qs << u"M_KAZU"_qs << 0.00001 << u"0"_qs << true
            << u"- | 0 0 - | 100/80 | 0/0"_qs << u"0"_qs << u"0"_qs;
    // On J_KAZU the result also fills an empty M_KAZU and both formulas. Beside an M_KAZU of 5,
    // only J_KAZU and keisan2 change: 5 × 100 = 500 and 4 × 80 = 320.
    QTest::newRow("実行数量 with an empty 数量 fills both")
            << u""_qs << u""_qs << u"J_KAZU"_qs << 4.0 << u"2*2"_qs << true
            << u"- | 4 4 - | 100/80 | 400/320"_qs << u"2*2"_qs << u"2*2"_qs;
    QTest::newRow("実行数量 beside a 数量 leaves it")
            << u"5"_qs << u"5"_qs << u"J_KAZU"_qs << 4.0 << u"2*2"_qs << true
            << u"- | 5 4 - | 100/80 | 500/320"_qs << u""_qs << u"2*2"_qs;
    // Prices and costs are cut to whole yen (1234.9 becomes 1234, 99.99 becomes 99) and store no
    // formula.
    QTest::newRow("単価 in whole yen, no formula")
            << u"2"_qs << u"2"_qs << u"KIN_02"_qs << 1234.9 << u"1234.9"_qs << true
            << u"- | 2 2 - | 1234/80 | 2468/160"_qs << u""_qs << u""_qs;
    QTest::newRow("原価 in whole yen")
            << u"2"_qs << u"2"_qs << u"KIN_01"_qs << 99.99 << u"99.99"_qs << true
            << u"- | 2 2 - | 100/99 | 200/198"_qs << u""_qs << u""_qs;
    // Results beyond what the column holds are refused and leave the line as it was.
    QTest::newRow("a quantity too large for the column changes nothing")
            << u"2"_qs << u"2"_qs << u"M_KAZU"_qs << 1e20 << u"10^20"_qs << false
            << u"- | 2 2 - | 100/80 | 200/160"_qs << u""_qs << u""_qs;
    QTest::newRow("a price too large for the column changes nothing")
            << u"2"_qs << u"2"_qs << u"KIN_02"_qs << 1e30 << u"10^30"_qs << false
            << u"- | 2 2 - | 100/80 | 200/160"_qs << u""_qs << u""_qs;
}

void LineEditingTest::calculatorResultsGoIntoTheCell()
{
    QFETCH(QString, mKazu);
    QFETCH(QString, jKazu);
    QFETCH(QString, field);
    QFETCH(double, value);
    QFETCH(QString, formula);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const Line line = detailFixture(tx, mKazu, jKazu);

    QTEST(applyCalculator(tx, SheetPosition::detail(1, 1), line.key, field, value, formula),
          "applied");
    const Line after = lineAt(tx, 1, 1, 1);
    QTEST(figures(after), "after");
    QTEST(after.keisan1.value_or(QString()), "keisan1");
    QTEST(after.keisan2.value_or(QString()), "keisan2");
}

void LineEditingTest::theCalculatorOpensWithTheStoredExpression_data()
{
    QTest::addColumn<qint64>("row"); // 1: entered through the calculator, 2: typed
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");

    QTest::newRow("数量 with its expression") << 1ll << u"M_KAZU"_qs << u"3*4.5"_qs;
    QTest::newRow("実行数量 with its own expression") << 1ll << u"J_KAZU"_qs << u"2*2"_qs;
    QTest::newRow("単価 as its number") << 1ll << u"KIN_02"_qs << u"1500"_qs;
    QTest::newRow("原価 of 0 opens empty") << 1ll << u"KIN_01"_qs << u""_qs;
    QTest::newRow("a typed 数量 as its number") << 2ll << u"M_KAZU"_qs << u"2.5"_qs;
    QTest::newRow("a typed 実行数量 as its number") << 2ll << u"J_KAZU"_qs << u"1.25"_qs;
}

void LineEditingTest::theCalculatorOpensWithTheStoredExpression()
{
    QFETCH(qint64, row);
    QFETCH(QString, field);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const Line line = detailFixture(tx, u"1"_qs, u"1"_qs);
    // Cost is set to 0 so that the 原価 row checks that a zero opens an empty calculator.
    tx.exec(u"update M_2W set KIN_01=0 where S_KUBUN>0"_qs);
    const SheetPosition sheet = SheetPosition::detail(1, 1);
    ScriptedMessages messages;

    // Row 1 gets its values through the calculator, which stores the quantity expressions; row 2
    // is appended and typed, so it has none.
    QVERIFY(applyCalculator(tx, sheet, line.key, u"M_KAZU"_qs, 13.5, u"3*4.5"_qs));
    QVERIFY(applyCalculator(tx, sheet, line.key, u"J_KAZU"_qs, 4, u"2*2"_qs));
    QVERIFY(applyCalculator(tx, sheet, line.key, u"KIN_02"_qs, 1500, u"1000+500"_qs));
    const LineKey typed = appendRow(tx, sheet);
    QVERIFY(editCell(tx, sheet, typed, u"M_KAZU"_qs, u"2.5"_qs, messages));
    QVERIFY(editCell(tx, sheet, typed, u"J_KAZU"_qs, u"1.25"_qs, messages));

    // Quantities open with their stored expression and fall back to the number; the price opens as
    // 1500 although it was entered as 1000+500, since price entries store no formula.
    QTEST(calculatorStartText(lineAt(tx, 1, 1, row), field), "text");
}

void LineEditingTest::editingALineOfAGroupRefreshesItsSubtotal()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx, Level::Detail);
    Line a = pricedLine({1, 1, 1, 1}, u"A"_qs, u"1"_qs, 100, 70);
    a.gMode = 4;
    insertLine(tx, a);
    Line b = pricedLine({1, 1, 2, 2}, u"B"_qs, u"1"_qs, 200, 150);
    b.gMode = 4;
    insertLine(tx, b);
    insertLine(tx, subtotalLine({1, 1, 3, 3}, 4));

    ScriptedMessages messages;
    // A and B both carry gMode 4. After A's quantity becomes 3, the subtotal row shows 3 × 100 +
    // 200 = 500 and 3 × 70 + 150 = 360.
    QVERIFY(editCell(tx, SheetPosition::detail(1, 1), a.key, u"M_KAZU"_qs, u"3"_qs, messages));
    QCOMPARE(figures(lineAt(tx, 1, 1, 3)), u"- | 1 1 式 | -/- | 500/360"_qs);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void LineEditingTest::choosingAPercentUnitRecalculatesTheAmounts()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const Line line = detailFixture(tx, u"5"_qs, u"5"_qs);
    const SheetPosition sheet = SheetPosition::detail(1, 1);

    setUnit(tx, sheet, line.key, u"%"_qs);
    // With unit %, the quantity is a percentage: 5 % of 100 is 5 and 5 % of 80 is 4; back on m the
    // amounts are 5 × 100 = 500 and 5 × 80 = 400.
    QCOMPARE(figures(lineAt(tx, 1, 1, 1)), u"- | 5 5 % | 100/80 | 5/4"_qs);
    setUnit(tx, sheet, line.key, u"m"_qs);
    QCOMPARE(figures(lineAt(tx, 1, 1, 1)), u"- | 5 5 m | 100/80 | 500/400"_qs);
}

void LineEditingTest::renumberingADetailSheetNumbersItsRowsFromOneInOrder()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx, Level::Detail);
    insertLine(tx, pricedLine({1, 2, 0, 2}, u"別内訳"_qs));
    // Gaps, and two rows sharing a CNT that S_KUBUN puts in order.
    insertLine(tx, pricedLine({1, 1, 4, 3}, u"一"_qs, u"1"_qs, 10, 5));
    insertLine(tx, pricedLine({1, 1, 2, 7}, u"二"_qs, u"1"_qs, 20, 10));
    insertLine(tx, pricedLine({1, 1, 5, 7}, u"三"_qs, u"1"_qs, 30, 15));
    insertLine(tx, pricedLine({1, 1, 1, 12}, u"四"_qs, u"1"_qs, 40, 20));
    insertLine(tx, pricedLine({1, 2, 1, 9}, u"他"_qs, u"1"_qs, 50, 25));

    renumberDetailSheet(tx, 1, 1);
    QStringList order;
    for (const Line &line : selectSheet(tx, SheetPosition::detail(1, 1)))
        order.append(line.name01.value_or(QString()) + u' ' + keyText(line.key));
    QCOMPARE(order,
             (QStringList{u"一 1,1,4 CNT 1"_qs,
                          u"二 1,1,2 CNT 2"_qs,
                          u"三 1,1,5 CNT 3"_qs,
                          u"四 1,1,1 CNT 4"_qs}));
    QCOMPARE(lineAt(tx, 1, 2, 1).key.cnt, 9);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void LineEditingTest::goingDownFromASubtotalWorkTypeIsRefusedAndCreatesNothing()
{
    WorkDatabase work;
    {
        // Committed, so the WorkingSheets built on the same connection sees the fixture.
        db::Transaction tx(work.connection());
        insertLine(tx, pricedLine({1, 0, 0, 1}, u"工事"_qs, u"1"_qs, 100, 80));
        insertLine(tx, subtotalLine({2, 0, 0, 2}, 1));
        tx.commit();
    }
    ScriptedMessages messages;
    WorkingSheets sheets(work.connection(), messages);
    QVERIFY(sheets.showSummary());
    // Row index 1 on the summary is the subtotal work type 2.
    sheets.setCurrentRow(Level::Summary, 1);
    QVERIFY(!sheets.goDown());
    QCOMPARE(sheets.page(), Page::Summary);
    QCOMPARE(messages.shown, QStringList{u"小計行の下には明細は作成できません。"_qs});
    // With the descent refused, appending to the breakdown sheet is refused as well and returns
    // −1; the key list shows that nothing was created.
    QCOMPARE(sheets.appendRow(Level::Breakdown), -1);

    db::Transaction tx(work.connection());
    QCOMPARE(keys(tx), (QStringList{u"1,0,0 CNT 1"_qs, u"2,0,0 CNT 2"_qs}));
}

void LineEditingTest::aTypedDetailLineShowsRolledUpOnBothParentsOnTheWayUp()
{
    WorkDatabase work;
    ScriptedMessages messages;
    WorkingSheets sheets(work.connection(), messages);

    QVERIFY(sheets.showSummary());
    // An empty estimate shows one blank work type row.
    QCOMPARE(sheets.sheet(Level::Summary).lines.size(), size_t(1));
    QVERIFY(sheets.editCell(Level::Summary, 0, u"NAME01"_qs, u"建築工事"_qs));
    QVERIFY(sheets.goDown());
    QCOMPARE(sheets.page(), Page::Breakdown);
    QVERIFY(sheets.editCell(Level::Breakdown, 0, u"NAME01"_qs, u"基礎工事"_qs));
    QVERIFY(sheets.editCell(Level::Breakdown, 0, u"M_KAZU"_qs, u"2"_qs));
    QVERIFY(sheets.goDown());
    QCOMPARE(sheets.page(), Page::Detail);
    QCOMPARE(sheets.breakdownCaption(), u"基礎工事"_qs);

    QVERIFY(sheets.editCell(Level::Detail, 0, u"NAME01"_qs, u"鉄筋"_qs));
    QVERIFY(sheets.editCell(Level::Detail, 0, u"M_KAZU"_qs, u"2.5"_qs));
    // 2.5 × 1333 = 3332.5, kept as 3332, plus 1 × 168 gives the detail total of 3500; costs 2.5 ×
    // 1000 + 1 × 500 = 3000.
    QVERIFY(sheets.editCell(Level::Detail, 0, u"KIN_02"_qs, u"1333"_qs));
    QVERIFY(sheets.editCell(Level::Detail, 0, u"KIN_01"_qs, u"1000"_qs));
    // appendRow returns the row index on the sheet, here 1 after the first detail line.
    const int second = sheets.appendRow(Level::Detail);
    QCOMPARE(second, 1);
    QVERIFY(sheets.editCell(Level::Detail, second, u"NAME01"_qs, u"型枠"_qs));
    QVERIFY(sheets.editCell(Level::Detail, second, u"M_KAZU"_qs, u"1"_qs));
    QVERIFY(sheets.editCell(Level::Detail, second, u"KIN_02"_qs, u"168"_qs));
    QVERIFY(sheets.editCell(Level::Detail, second, u"KIN_01"_qs, u"500"_qs));
    QCOMPARE(sheets.sheet(Level::Detail).totals.estimate, 3500);
    QCOMPARE(sheets.sheet(Level::Detail).totals.budget, 3000);

    const QString rolledUp = u"%1 | 1 1 式 | 3500/3000 | 3500/3000"_qs;
    QVERIFY(sheets.goUp());
    QCOMPARE(sheets.page(), Page::Breakdown);
    QCOMPARE(figures(*sheets.line(Level::Breakdown, 0)), rolledUp.arg(breakdownRollUp));
    QVERIFY(sheets.goUp());
    QCOMPARE(sheets.page(), Page::Summary);
    QCOMPARE(figures(*sheets.line(Level::Summary, 0)), rolledUp.arg(summaryRollUp));
    QCOMPARE(sheets.sheet(Level::Summary).totals.estimate, 3500);
    QCOMPARE(sheets.sheet(Level::Summary).totals.budget, 3000);
    QCOMPARE(messages.shown, QStringList());
    {
        db::Transaction tx(work.connection());
        QCOMPARE(figures(lineAt(tx, 1)), rolledUp.arg(summaryRollUp));
        QCOMPARE(figures(lineAt(tx, 1, 1)), rolledUp.arg(breakdownRollUp));
        QCOMPARE(figures(lineAt(tx, 1, 1, 1)), u"- | 2.5 2.5 - | 1333/1000 | 3332/2500"_qs);
        QCOMPARE(lineTreeProblems(tx), QString());
        QCOMPARE(vela::test::rollUpViolations(tx), QStringList());
    }

    // The cover page's full recalculation finds everything already in place.
    QVERIFY(sheets.showCover());
    db::Transaction tx(work.connection());
    QCOMPARE(figures(lineAt(tx, 1)), rolledUp.arg(summaryRollUp));
    QCOMPARE(figures(lineAt(tx, 1, 1)), rolledUp.arg(breakdownRollUp));
    QCOMPARE(messages.shown, QStringList());
}

void LineEditingTest::appendingDropsBlankRowsButOrphansNothing_data()
{
    QTest::addColumn<Level>("level");
    QTest::newRow("blank work type") << Level::Summary;
    QTest::newRow("blank breakdown line") << Level::Breakdown;
}

void LineEditingTest::appendingDropsBlankRowsButOrphansNothing()
{
    QFETCH(Level, level);
    WorkDatabase work;
    ScriptedMessages messages;
    WorkingSheets sheets(work.connection(), messages);
    QVERIFY(sheets.showSummary());
    if (level == Level::Breakdown) {
        QVERIFY(sheets.editCell(Level::Summary, 0, u"NAME01"_qs, u"工事"_qs));
        QVERIFY(sheets.goDown());
    }
    // A look at the lower sheet of a blank row leaves a blank row there too.
    QVERIFY(sheets.goDown());
    QVERIFY(sheets.goUp());
    // appendRow returns a row index. The first row stays although blank because a lower sheet now
    // lies under it, so the new row is index 1.
    QCOMPARE(sheets.appendRow(level), 1);
    // The row appended first is blank, nothing below it: the second append drops it.
    QCOMPARE(sheets.appendRow(level), 1);
    QCOMPARE(ownKey(sheets.line(level, 0)->key), 1);
    // The dropped blank row's key 2 is not reused; the second appended row gets 3.
    QCOMPARE(ownKey(sheets.line(level, 1)->key), 3);
    {
        db::Transaction tx(work.connection());
        QCOMPARE(lineTreeProblems(tx), QString());
    }

    // The cover page's full recalculation removes every blank row.
    QVERIFY(sheets.showCover());
    db::Transaction tx(work.connection());
    // The breakdown case keeps the named work type 1, which has no lower rows left; in the summary
    // case everything was blank.
    QCOMPARE(keys(tx), level == Level::Summary ? QStringList() : QStringList{u"1,0,0 CNT 1"_qs});
    QCOMPARE(messages.shown, QStringList());
}

void LineEditingTest::jumpingToAnotherLineConfirmsTheSheetLeft()
{
    WorkDatabase work;
    {
        db::Transaction tx(work.connection());
        insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築"_qs, u"1"_qs));
        insertLine(tx, pricedLine({1, 1, 0, 1}, u"基礎"_qs, u"1"_qs));
        insertLine(tx, pricedLine({1, 1, 1, 1}, u"鉄筋"_qs, u"1"_qs, 1000, 600));
        insertLine(tx, pricedLine({1, 2, 0, 2}, u"躯体"_qs, u"1"_qs));
        insertLine(tx, pricedLine({1, 2, 1, 1}, u"型枠"_qs, u"1"_qs, 200, 100));
        insertLine(tx, pricedLine({2, 0, 0, 2}, u"設備"_qs, u"1"_qs));
        insertLine(tx, pricedLine({2, 1, 0, 1}, u"配管"_qs, u"1"_qs));
        insertLine(tx, pricedLine({2, 1, 1, 1}, u"管"_qs, u"1"_qs, 50, 40));
        tx.commit();
    }
    ScriptedMessages messages;
    WorkingSheets sheets(work.connection(), messages);
    // Two steps down reach the detail sheet of breakdown line (1,1), whose single line is 鉄筋 at
    // 1000/600.
    QVERIFY(sheets.showSummary());
    QVERIFY(sheets.goDown());
    QVERIFY(sheets.goDown());
    // Quantity 2 gives that detail sheet a total of 2000/1200.
    QVERIFY(sheets.editCell(Level::Detail, 0, u"M_KAZU"_qs, u"2"_qs));

    // Jumping away confirms the detail sheet being left, so breakdown line (1,1) is rolled up as
    // 9998 with 2000/1200.
    QVERIFY(sheets.jumpToBreakdown(2));
    QCOMPARE(sheets.breakdownCaption(), u"躯体"_qs);
    QCOMPARE(sheets.line(Level::Detail, 0)->name01, u"型枠"_qs);
    {
        db::Transaction tx(work.connection());
        QCOMPARE(figures(lineAt(tx, 1, 1)), u"9998 | 1 1 式 | 2000/1200 | 2000/1200"_qs);
        QCOMPARE(vela::test::rollUpViolations(tx), QStringList());
    }

    // jumpToWorkType keeps the detail page and shows the details of work type 2's first breakdown
    // line. Leaving rolls up breakdown (1,2) at 200/100 and work type 1 at 2000 + 200 = 2200 and
    // 1200 + 100 = 1300.
    QVERIFY(sheets.jumpToWorkType(2));
    QCOMPARE(sheets.page(), Page::Detail);
    QCOMPARE(sheets.workTypeCaption(), u"設備"_qs);
    QCOMPARE(sheets.line(Level::Detail, 0)->name01, u"管"_qs);
    db::Transaction tx(work.connection());
    QCOMPARE(figures(lineAt(tx, 1, 2)), u"9998 | 1 1 式 | 200/100 | 200/100"_qs);
    QCOMPARE(figures(lineAt(tx, 1)), u"9999 | 1 1 式 | 2200/1300 | 2200/1300"_qs);
    QCOMPARE(vela::test::rollUpViolations(tx), QStringList());
    QCOMPARE(lineTreeProblems(tx), QString());
    QCOMPARE(messages.shown, QStringList());
}

QTEST_GUILESS_MAIN(LineEditingTest)
#include "lineeditingtest.moc"
