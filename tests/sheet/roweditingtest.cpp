/*
 * Tests the sheet row edits: insert, copy of the previous row, delete, cut, copy and paste through
 * the clipboard table, subtotal rows, zero-quantity clean-up, merges, composites, material swaps,
 * rebuild and date clearing, along with refusals that change nothing. Sheets are written and read
 * as compact words. fillSheet turns "A@2", "=2", "A!" and "_" into rows numbered 1, 2, and so on,
 * and word and sheetText turn rows back into the same words. keysText shows each row as "CNT/own
 * number". Most tests call the free functions inside one transaction and end with
 * lineTreeProblems() empty. Tests that need the server's behaviour commit their setup, drive
 * WorkingSheets, and compare dumps taken before and after.
 */
#include "sheet/rowediting.h"
#include "sheet/cleanups.h"
#include "sheet/clipboard.h"
#include "sheet/composites.h"
#include "sheet/lineediting.h"
#include "sheet/rebuild.h"
#include "sheet/rollup.h"
#include "sheet/workingsheets.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "invariants.h"
#include "schema/schemaupgrade.h"
#include "scriptedmessages.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace vela;
using namespace vela::sheet;
using vela::test::figures;
using vela::test::lineTreeProblems;
using vela::test::pricedLine;
using vela::test::ScriptedMessages;
using vela::test::subtotalLine;
using vela::test::tableDump;
using vela::test::TestDatabase;
using WorkDatabase = vela::test::ReusedWorkDatabase;

namespace {

// The sheet every test edits: the summary sheet, the breakdown sheet of work type 1 or the
// detail sheet of breakdown line (1, 1).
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

// The own number goes in the level's own column (l, m or s) and the parent columns come from the
// position; for detail(1,1), own 3 and CNT 3 give {1,1,3,3}.
LineKey keyAt(const SheetPosition &position, qint64 own, qint64 cnt)
{
    switch (position.level) {
    case Level::Summary:
        return {own, 0, 0, cnt};
    case Level::Breakdown:
        return {position.l, own, 0, cnt};
    case Level::Detail:
        break;
    }
    return {position.l, position.m, own, cnt};
}

// Reverses keyAt's choice of column: it returns the l, m or s by which the key's level numbers its
// rows.
qint64 ownKey(const LineKey &key)
{
    return key.level() == Level::Summary ? key.l : key.level() == Level::Breakdown ? key.m : key.s;
}

// Fills a sheet from a short description, one word per row in order, numbered from 1:
// "A" a line named A (quantity 1 at 100, cost 80), "A@2" the same in group 2, "=2" the
// subtotal row of group 2, "A!" a line locked by its confirmation date, "_" a blank row.
// Summary rows get a breakdown line and a detail under them, so that their lower sheets show.
void fillSheet(db::Transaction &tx, const SheetPosition &position, const QStringList &rows)
{
    // n serves as both own number and CNT, so a freshly filled sheet reads "1/1 2/2 3/3 …" in
    // keysText.
    qint64 n = 0;
    // The word is taken by value because chop() edits it.
    for (QString word : rows) {
        ++n;
        const LineKey key = keyAt(position, n, n);
        Line line;
        if (word.startsWith(u'=')) {
            // The digits after '=' are the group number; toLongLong yields 0 for text it cannot
            // parse.
            line = subtotalLine(key, word.mid(1).toLongLong());
        } else if (word == u"_"_qs) {
            line = vela::test::blankLine(key);
        } else {
            // The trailing '!' is stripped before splitting on '@', so "A@2!" gives name A, group
            // 2, locked.
            const bool locked = word.endsWith(u'!');
            if (locked)
                word.chop(1);
            const QStringList parts = word.split(u'@');
            line = pricedLine(key, parts[0], u"1"_qs, 100, 80);
            if (parts.size() > 1)
                line.gMode = parts[1].toLongLong();
            if (locked)
                line.eDate02 = QDate(2026, 4, 1);
        }
        insertLine(tx, line);
        // Blank summary rows also get a breakdown line and a detail; subtotal rows get neither.
        if (position.level == Level::Summary && !line.isSubtotal()) {
            insertLine(tx, pricedLine({n, 1, 0, 1}, u"内訳"_qs, u"1"_qs, 100, 80));
            insertLine(tx, pricedLine({n, 1, 1, 1}, u"明細"_qs, u"1"_qs, 100, 80));
        }
    }
    // A single refresh at the end gives each "=g" row its group's sums; "A@1 B@1 =1" gives the
    // subtotal 200/160.
    refreshSubtotals(tx, position);
}

// The parents a sheet of the level needs: work type 1 and, for details, its breakdown line 1
// and a second one, (1, 2), whose detail sheet is another place to paste into.
void insertParents(db::Transaction &tx, Level level = Level::Detail)
{
    if (level == Level::Summary)
        return;
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs));
    if (level == Level::Breakdown)
        return;
    // (1,1) is the detail sheet that sheetAt and fill use; (1,2) is a second sheet for pastes and
    // for rows other tests keep off the sheet under test.
    insertLine(tx, pricedLine({1, 1, 0, 1}, u"基礎工事"_qs, u"1"_qs));
    insertLine(tx, pricedLine({1, 2, 0, 2}, u"躯体工事"_qs, u"1"_qs));
}

void fill(db::Transaction &tx, Level level, const QStringList &rows)
{
    insertParents(tx, level);
    fillSheet(tx, sheetAt(level), rows);
}

QString word(const Line &line)
{
    // A subtotal row prints "=" and its group, or "=0" when it has none.
    if (line.isSubtotal())
        return u"="_qs + QString::number(line.gMode.value_or(0));
    QString text = line.isBlank() ? u"_"_qs : line.name01.value_or(QString());
    // Only a group above 0 is printed, so group 0 and no group both read as ungrouped.
    if (line.gMode.value_or(0) > 0)
        text += u"@"_qs + QString::number(*line.gMode);
    if (line.isLocked())
        text += u'!';
    return text;
}

// A sheet in the words fillSheet reads.
QString sheetText(db::Transaction &tx, const SheetPosition &position)
{
    QStringList words;
    for (const Line &line : selectSheet(tx, position))
        words.append(word(line));
    return words.join(u' ');
}

// "CNT/number" of each row of a sheet, in order.
QString keysText(db::Transaction &tx, const SheetPosition &position)
{
    QStringList keys;
    for (const Line &line : selectSheet(tx, position))
        keys.append(u"%1/%2"_qs.arg(line.key.cnt).arg(ownKey(line.key)));
    return keys.join(u' ');
}

QString clipboardText(db::Transaction &tx)
{
    QStringList words;
    // Clipboard rows are read in key order, the order the paste tests expect them in.
    for (const db::Row &row :
         tx.query(u"select * from M_CLIP order by L_KUBUN,M_KUBUN,S_KUBUN,CNT"_qs))
        words.append(word(lineFromRow(row)));
    return words.join(u' ');
}

LineKey rowKey(db::Transaction &tx, const SheetPosition &position, int row)
{
    // row is a 0-based display index; at() throws std::out_of_range past the end, which aborts the
    // test.
    return selectSheet(tx, position).at(size_t(row)).key;
}

// The keys come back in the order the indexes were given, not sorted, so a test can pass marked
// rows out of display order.
std::vector<LineKey> rowKeys(db::Transaction &tx, const SheetPosition &position, QList<int> rows)
{
    const std::vector<Line> lines = selectSheet(tx, position);
    std::vector<LineKey> keys;
    for (const int row : rows)
        keys.push_back(lines.at(size_t(row)).key);
    return keys;
}

// Estimate amount of the first subtotal row of a sheet.
qint64 firstSubtotal(db::Transaction &tx, const SheetPosition &position)
{
    for (const Line &line : selectSheet(tx, position))
        if (line.isSubtotal())
            return line.kin04.value_or(0);
    // -1 tells a sheet with no subtotal row apart from a subtotal whose amount is 0.
    return -1;
}

// Every row of the working header, the working lines and the clipboard, each as the text of
// all its columns: equal dumps mean the working set is byte for byte as it was.
QStringList workingSetDump(db::Connection &work)
{
    // Reads in a transaction of its own, apart from any the test or WorkingSheets holds.
    db::Transaction tx(work);
    QStringList rows;
    for (const char *table : {"M_1", "M_2W", "M_CLIP"}) {
        QStringList tableRows;
        for (const db::Row &row : tx.query(u"select * from "_qs + QLatin1String(table))) {
            QStringList cells;
            for (int i = 0; i < row.size(); ++i)
                cells.append(row.at(i).toDebugString());
            tableRows.append(QLatin1String(table) + u": "_qs + cells.join(u'|'));
        }
        // Each table's rows are sorted, so the dump does not depend on the order the server
        // returns them in; the tables keep the fixed order listed.
        tableRows.sort();
        rows += tableRows;
    }
    return rows;
}

using SheetEdit = std::function<bool(WorkingSheets &)>;

} // namespace

// Declared so a data column can hold an edit run against WorkingSheets; each edit returns whether
// it went through.
Q_DECLARE_METATYPE(SheetEdit)

class RowEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void insertingPutsABlankRowAtTheCursor_data();
    void insertingPutsABlankRowAtTheCursor();
    void copyingThePreviousRowPlacesACopyBelowIt_data();
    void copyingThePreviousRowPlacesACopyBelowIt();
    void deletingRemovesRowsWithEverythingBelowThem_data();
    void deletingRemovesRowsWithEverythingBelowThem();
    void theClipboardKeepsNoDatesSubtotalRowsOrPartialGroups_data();
    void theClipboardKeepsNoDatesSubtotalRowsOrPartialGroups();
    void cutRowsArePastedElsewhereInTheirOrderOnce();
    void aCutRowComesBackWithItsLowerSheetsAfterARebuild_data();
    void aCutRowComesBackWithItsLowerSheetsAfterARebuild();
    void rowsWhoseLowerSheetsWouldGoBelowTheDetailSheetAreNotPasted();
    void aRowPastedIntoTheSummarySheetBecomesAWorkTypeWithoutBreakdown();
    void nothingIsPastedUnderASubtotalRow();
    void aPasteThatFailsHalfWayLeavesEverythingAsItWas();
    void subtotalsGroupTheRowsAboveThem();
    void zeroQuantityRowsGoOnlyWithAUnitAndNoAmount_data();
    void zeroQuantityRowsGoOnlyWithAUnitAndNoAmount();
    void mergingMaterials_data();
    void mergingMaterials();
    void rowsSharingAKeyCollapseIntoTheFirstWhole_data();
    void rowsSharingAKeyCollapseIntoTheFirstWhole();
    void aCompositeReplacesTheLowerSheetOfItsRow();
    void swappingAMaterialKeepsTheQuantities_data();
    void swappingAMaterialKeepsTheQuantities();
    void rebuildingNumbersEveryLineInDisplayOrder();
    void clearingDatesAsksFirst_data();
    void clearingDatesAsksFirst();
    void aRefusedEditLeavesTheWorkingSetAsItWas_data();
    void aRefusedEditLeavesTheWorkingSetAsItWas();
};

void RowEditingTest::insertingPutsABlankRowAtTheCursor_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");

    const QStringList abc = {u"A"_qs, u"B"_qs, u"C"_qs};
    // Inserting at row 1 of a detail sheet gives the blank own number 2 and moves B and C to 3 and
    // 4, so own numbers keep following the order.
    QTest::newRow("detail numbers rise with the order")
            << Level::Detail << abc << 1 << u"A _ B C"_qs << u"1/1 2/2 3/3 4/4"_qs;
    // Work types keep their own numbers; the blank takes 4, the first unused number, and only the
    // CNTs of B and C shift.
    QTest::newRow("a work type takes the next free number")
            << Level::Summary << abc << 1 << u"A _ B C"_qs << u"1/1 2/4 3/2 4/3"_qs;
    // A blank inserted inside group 1 joins it as "_@1" and takes own number 5, after the four
    // already in use.
    QTest::newRow("the row joins the group it is inserted into")
            << Level::Breakdown << QStringList{u"A@1"_qs, u"B@1"_qs, u"=1"_qs, u"C"_qs} << 1
            << u"A@1 _@1 B@1 =1 C"_qs << u"1/1 2/5 3/2 4/3 5/4"_qs;
    // The earlier blank at CNT 2 is removed and that CNT is left unused. The new blank before B
    // takes CNT 3 and own number 5, and B and C move to CNT 4 and 5.
    QTest::newRow("a blank row elsewhere on the sheet goes first")
            << Level::Breakdown << QStringList{u"A"_qs, u"_"_qs, u"B"_qs, u"C"_qs} << 2
            << u"A _ B C"_qs << u"1/1 3/5 4/3 5/4"_qs;
}

void RowEditingTest::insertingPutsABlankRowAtTheCursor()
{
    QFETCH(Level, level);
    QFETCH(QStringList, rows);
    QFETCH(int, cursor);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    fill(tx, level, rows);
    ScriptedMessages messages;

    // insertRow returns the new row's key, empty when nothing was inserted; it is dereferenced
    // only after QVERIFY.
    const auto made = insertRow(tx, sheetAt(level), rowKey(tx, sheetAt(level), cursor), messages);

    QVERIFY(made);
    QTEST(sheetText(tx, sheetAt(level)), "text");
    QTEST(keysText(tx, sheetAt(level)), "keys");
    // The row at the returned key must be blank, not a copy of a neighbour.
    QCOMPARE(selectLine(tx, *made)->isBlank(), true);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::copyingThePreviousRowPlacesACopyBelowIt_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("subtotal");

    QTest::newRow("a line") << QStringList{u"A"_qs, u"B"_qs} << 1 << true << u"A A B"_qs
                            << qint64(-1);
    // The copy of A@1 joins group 1, so the subtotal becomes 3 × 100 = 300.
    QTest::newRow("a grouped line adds to its subtotal")
            << QStringList{u"A@1"_qs, u"B@1"_qs, u"=1"_qs} << 1 << true << u"A@1 A@1 B@1 =1"_qs
            << qint64(300);
    // The cursor is on B, whose previous row is the subtotal row, so nothing is copied and the
    // subtotal stays 100.
    QTest::newRow("nothing below a subtotal row") << QStringList{u"A@1"_qs, u"=1"_qs, u"B"_qs} << 2
                                                  << false << u"A@1 =1 B"_qs << qint64(100);
    // Row 0 has no previous row; the subtotal column is -1 because the sheet has no subtotal row.
    QTest::newRow("nothing on the first row")
            << QStringList{u"A"_qs, u"B"_qs} << 0 << false << u"A B"_qs << qint64(-1);
}

void RowEditingTest::copyingThePreviousRowPlacesACopyBelowIt()
{
    QFETCH(QStringList, rows);
    QFETCH(int, cursor);
    QFETCH(bool, copied);
    WorkDatabase work;
    const SheetPosition detail = sheetAt(Level::Detail);
    Line source;
    LineKey at;
    {
        db::Transaction tx(work.connection());
        fill(tx, Level::Detail, rows);
        // std::max keeps the index at 0 when the cursor is on row 0; that case copies nothing, so
        // source is not checked then.
        source = selectSheet(tx, detail).at(size_t(std::max(cursor - 1, 0)));
        source.keisan1 = u"0.5*2"_qs;
        // Writes a formula into KEISAN_1 directly so the test can check that the copy carries it;
        // the key parameters fill lineKeyCondition.
        tx.exec(u"UPDATE M_2W set KEISAN_1=:F where "_qs + QLatin1String(lineKeyCondition),
                {{u"F"_qs, source.keisan1},
                 {u"L_KUBUN"_qs, source.key.l},
                 {u"M_KUBUN"_qs, source.key.m},
                 {u"S_KUBUN"_qs, source.key.s},
                 {u"CNT"_qs, source.key.cnt}});
        at = rowKey(tx, detail, cursor);
        // The setup is committed before the copy runs in a transaction of its own.
        tx.commit();
    }
    ScriptedMessages messages;

    // In a transaction of its own, as the sheets run it: a copy that copies nothing is rolled back.
    const auto copy = base::write(work.connection(), messages, [&](db::Transaction &tx) {
        return copyPreviousRow(tx, detail, at, messages);
    });

    db::Transaction tx(work.connection());
    QCOMPARE(copy.has_value(), copied);
    QTEST(sheetText(tx, detail), "text");
    QTEST(firstSubtotal(tx, detail), "subtotal");
    if (copy) {
        const Line made = *selectLine(tx, *copy);
        // The copy lands directly below its source, at the source's CNT + 1, with the same figures
        // and formula.
        QCOMPARE(made.key.cnt, source.key.cnt + 1);
        QCOMPARE(figures(made), figures(source));
        QCOMPARE(made.keisan1, source.keisan1);
    }
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::deletingRemovesRowsWithEverythingBelowThem_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("shown");

    const QStringList abc = {u"A"_qs, u"B"_qs, u"C"_qs};
    // The question leads with the name of the row being deleted; the last case deletes A, so it
    // shows A's version.
    const QString question
            = u"B 指定の行を削除しますか？\n\r指定の行の下位層もすべて削除されます。"_qs;
    const QString locked = u"変更・確認行は削除できません。"_qs;
    // Deleting work type B also removes its breakdown line and detail; C keeps own number 3 and
    // moves up to CNT 2.
    QTest::newRow("a work type with its lower sheets; the rows below move up")
            << Level::Summary << abc << 1 << QList<int>{} << true << u"A C"_qs << u"1/1 2/3"_qs
            << QStringList{question};
    QTest::newRow("a detail line") << Level::Detail << abc << 1 << QList<int>{} << true << u"A C"_qs
                                   << u"1/1 2/3"_qs << QStringList{question};
    QTest::newRow("a no keeps the row")
            << Level::Detail << abc << 1 << QList<int>{} << false << u"A B C"_qs
            << u"1/1 2/2 3/3"_qs << QStringList{question};
    // A locked cursor row shows only the locked message and asks no question.
    QTest::newRow("a locked row stays")
            << Level::Detail << QStringList{u"A"_qs, u"B!"_qs} << 1 << QList<int>{} << true
            << u"A B!"_qs << u"1/1 2/2"_qs << QStringList{locked};
    // Rows 0 and 2 are deleted after the marked-rows question; B stays at "2/2", so CNTs are not
    // closed up.
    QTest::newRow("marked rows, gaps left")
            << Level::Breakdown << abc << 0 << QList<int>{0, 2} << true << u"B"_qs << u"2/2"_qs
            << QStringList{u"選択された指定の行を削除しますか？"_qs};
    // The question comes first; the locked row among the marked ones then stops the whole
    // deletion.
    QTest::newRow("a locked row among the marked ones stops it all")
            << Level::Summary << QStringList{u"A"_qs, u"B!"_qs, u"C"_qs} << 0 << QList<int>{0, 1}
            << true << u"A B! C"_qs << u"1/1 2/2 3/3"_qs
            << QStringList{u"選択された指定の行を削除しますか？"_qs, locked};
    // Deleting A leaves B alone in group 1, and its subtotal row is refreshed to 100, which is
    // checked below.
    QTest::newRow("the subtotal follows")
            << Level::Detail << QStringList{u"A@1"_qs, u"B@1"_qs, u"=1"_qs} << 0 << QList<int>{}
            << true << u"B@1 =1"_qs << u"1/2 2/3"_qs
            << QStringList{
                       u"A 指定の行を削除しますか？\n\r指定の行の下位層もすべて削除されます。"_qs};
}

void RowEditingTest::deletingRemovesRowsWithEverythingBelowThem()
{
    QFETCH(Level, level);
    QFETCH(QStringList, rows);
    QFETCH(int, cursor);
    QFETCH(QList<int>, marked);
    QFETCH(bool, answer);
    QFETCH(QString, text);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const SheetPosition position = sheetAt(level);
    fill(tx, level, rows);
    const QStringList before = tableDump(tx);
    QFETCH(QStringList, shown);
    // the answer goes to the question, when the deletion asks one
    ScriptedMessages messages(shown.first().contains(u'？') ? std::deque<bool>{answer}
                                                            : std::deque<bool>{});

    // The marked keys are empty in most cases, and then the cursor row alone is deleted.
    const bool deleted = deleteRows(
            tx, position, rowKey(tx, position, cursor), rowKeys(tx, position, marked), messages);

    QTEST(sheetText(tx, position), "text");
    QTEST(keysText(tx, position), "keys");
    QCOMPARE(messages.shown, shown);
    // A declined or refused deletion must leave every table as it was.
    if (!deleted)
        QCOMPARE(tableDump(tx), before);
    if (text == u"B@1 =1"_qs)
        QCOMPARE(firstSubtotal(tx, position), qint64(100));
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::theClipboardKeepsNoDatesSubtotalRowsOrPartialGroups_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("marked");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("left");

    const QStringList grouped = {u"A@1"_qs, u"B@1"_qs, u"=1"_qs, u"C"_qs};
    // Marking A and B but not the subtotal row takes only part of group 1, so the clipboard rows
    // lose the group.
    QTest::newRow("part of a group loses it") << Level::Detail << grouped << QList<int>{0, 1}
                                              << false << u"A B"_qs << u"A@1 B@1 =1 C"_qs;
    // With the whole group and its subtotal row marked, the group number is kept but the subtotal
    // row is not put on the clipboard.
    QTest::newRow("a whole group keeps it, without its subtotal row")
            << Level::Detail << grouped << QList<int>{0, 1, 2} << false << u"A@1 B@1"_qs
            << u"A@1 B@1 =1 C"_qs;
    QTest::newRow("copied dates are dropped")
            << Level::Detail << QStringList{u"A!"_qs, u"B"_qs} << QList<int>{0, 1} << false
            << u"A B"_qs << u"A! B"_qs;
    // Cutting A! and B moves B to the clipboard and leaves the locked A! on the sheet.
    QTest::newRow("a cut leaves locked rows where they are")
            << Level::Detail << QStringList{u"A!"_qs, u"B"_qs, u"C"_qs} << QList<int>{0, 1} << true
            << u"B"_qs << u"A! C"_qs;
    // A cut work type carries its breakdown line and detail onto the clipboard.
    QTest::newRow("a cut work type takes its lower sheets along")
            << Level::Summary << QStringList{u"A"_qs, u"B"_qs} << QList<int>{0} << true
            << u"A 内訳 明細"_qs << u"B"_qs;
    QTest::newRow("a copied work type leaves its lower sheets with the original")
            << Level::Summary << QStringList{u"A"_qs, u"B"_qs} << QList<int>{0} << false << u"A"_qs
            << u"A B"_qs;
    // Cutting B with the subtotal row deletes the subtotal row without carrying it; B goes
    // ungrouped, while A keeps "@1".
    QTest::newRow("a cut subtotal row is gone, not carried")
            << Level::Detail << grouped << QList<int>{1, 2} << true << u"B"_qs << u"A@1 C"_qs;
}

void RowEditingTest::theClipboardKeepsNoDatesSubtotalRowsOrPartialGroups()
{
    QFETCH(Level, level);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, marked);
    QFETCH(bool, cut);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const SheetPosition detail = sheetAt(level);
    fill(tx, level, rows);
    // A cut asks one question, answered yes; a copy asks none.
    ScriptedMessages messages(cut ? std::deque<bool>{true} : std::deque<bool>{});

    if (cut)
        cutRows(tx, detail, rowKeys(tx, detail, marked), messages);
    else
        copyRows(tx, detail, rowKeys(tx, detail, marked));

    QTEST(clipboardText(tx), "clipboard");
    QTEST(sheetText(tx, detail), "left");
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::cutRowsArePastedElsewhereInTheirOrderOnce()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const SheetPosition from = sheetAt(Level::Detail);
    const SheetPosition to = SheetPosition::detail(1, 2);
    fill(tx, Level::Detail, {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs});
    fillSheet(tx, to, {u"X"_qs, u"Y"_qs});
    ScriptedMessages messages({true});

    // Rows 3 and 1 (D and B) are marked out of display order; the result is the number of rows
    // cut.
    QCOMPARE(cutRows(tx, from, rowKeys(tx, from, {3, 1}), messages), std::optional(2));
    // Pasting before row 1 (Y) of sheet (1,2) puts B and D in their sheet order at CNT 2 and 3
    // with own numbers 3 and 4 after X and Y; Y moves to CNT 4.
    QCOMPARE(pasteRows(tx, to, rowKey(tx, to, 1), messages), std::optional(2));

    QCOMPARE(sheetText(tx, from), u"A C"_qs);
    QCOMPARE(sheetText(tx, to), u"X B D Y"_qs);
    QCOMPARE(keysText(tx, to), u"1/1 2/3 3/4 4/2"_qs);
    // Pasting cut rows empties the clipboard, so a second paste pastes 0 rows and changes no
    // table.
    QCOMPARE(clipboardText(tx), QString());
    const QStringList afterFirst = tableDump(tx);
    QCOMPARE(pasteRows(tx, to, rowKey(tx, to, 0), messages), std::optional(0));
    QCOMPARE(tableDump(tx), afterFirst);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::aCutRowComesBackWithItsLowerSheetsAfterARebuild_data()
{
    QTest::addColumn<Level>("from");
    QTest::addColumn<SheetPosition>("to");
    QTest::addColumn<QString>("pasted");

    // The rows of the estimate from the pasted row on, "row L.M.S/CNT amount" in key order.
    // The rebuild numbered the rows left: 建築工事 1, 設備工事 2 (whose breakdown sheet holds
    // group 4).
    QTest::newRow("a work type onto the summary sheet")
            << Level::Summary << SheetPosition::summary()
            << u"X 3.0.0/3 1000, X内訳 3.1.0/1 400, X明細a@5 3.1.4/1 300, X明細b@5 3.1.9/2 100, "
               "=5 3.1.10/3 400, X内訳2 3.2.0/2 600"_qs;
    // A breakdown line pasted into the summary becomes work type 3, and its details become its
    // breakdown lines with their own numbers moved into m.
    QTest::newRow("a breakdown line onto the summary sheet becomes a work type")
            << Level::Breakdown << SheetPosition::summary()
            << u"X 3.0.0/3 400, X明細a@5 3.4.0/1 300, X明細b@5 3.9.0/2 100, =5 3.10.0/3 400"_qs;
    QTest::newRow("a breakdown line onto another work type")
            << Level::Breakdown << SheetPosition::breakdown(2)
            << u"X 2.3.0/3 400, X明細a@5 2.3.4/1 300, X明細b@5 2.3.9/2 100, =5 2.3.10/3 400"_qs;
}

// A cut row's lower sheets travel with it through the clipboard, which 再構築 (rebuild)
// leaves alone, and land under the row where it is pasted, their subtotal groups with them
// under numbers no other sheet uses.
void RowEditingTest::aCutRowComesBackWithItsLowerSheetsAfterARebuild()
{
    QFETCH(Level, from);
    QFETCH(SheetPosition, to);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // A work type 1 with one breakdown line and one detail, which stays behind after the cut.
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs, 100));
    insertLine(tx, pricedLine({1, 1, 0, 1}, u"内訳"_qs, u"1"_qs, 100));
    insertLine(tx, pricedLine({1, 1, 1, 1}, u"明細"_qs, u"1"_qs, 100));
    // The row to cut, X: work type 7 with two breakdown lines, or breakdown line (1, 7); the
    // detail sheet under it holds group 3.
    const qint64 l = from == Level::Summary ? 7 : 1;
    const qint64 m = from == Level::Summary ? 1 : 7;
    if (from == Level::Summary) {
        // X is work type 7 at CNT 2, with breakdown lines worth 400 and 600.
        insertLine(tx, pricedLine({7, 0, 0, 2}, u"X"_qs, u"1"_qs, 1000));
        insertLine(tx, pricedLine({7, 1, 0, 1}, u"X内訳"_qs, u"1"_qs, 400));
        insertLine(tx, pricedLine({7, 2, 0, 2}, u"X内訳2"_qs, u"1"_qs, 600));
    } else {
        insertLine(tx, pricedLine({1, 7, 0, 2}, u"X"_qs, u"1"_qs, 400));
    }
    Line a = pricedLine({l, m, 4, 1}, u"X明細a"_qs, u"1"_qs, 300);
    Line b = pricedLine({l, m, 9, 2}, u"X明細b"_qs, u"1"_qs, 100);
    a.gMode = b.gMode = 3;
    insertLine(tx, a);
    insertLine(tx, b);
    // The subtotal of group 3 sits at own number 10, and the refresh gives it 300 + 100 = 400.
    insertLine(tx, subtotalLine({l, m, 10, 3}, 3));
    refreshSubtotals(tx, SheetPosition::detail(l, m));
    // 設備工事 is at CNT 3 with group 4 on its breakdown sheet; it occupies that group number when the
    // paste picks a new one.
    insertLine(tx, pricedLine({2, 0, 0, 3}, u"設備工事"_qs, u"1"_qs, 100));
    Line other = pricedLine({2, 1, 0, 1}, u"設備"_qs, u"1"_qs, 100);
    other.gMode = 4;
    insertLine(tx, other);
    insertLine(tx, subtotalLine({2, 2, 0, 2}, 4));
    refreshSubtotals(tx, SheetPosition::breakdown(2));
    const SheetPosition source
            = from == Level::Summary ? SheetPosition::summary() : SheetPosition::breakdown(1);
    const LineKey cut = from == Level::Summary ? LineKey{7, 0, 0, 2} : LineKey{1, 7, 0, 2};
    ScriptedMessages messages({true});
    QCOMPARE(cutRows(tx, source, {cut}, messages), std::optional(1));
    // Six rows are left: 建築工事, 内訳, 明細, 設備工事, 設備 and the group 4 subtotal, so the cut took all of
    // X's lower rows.
    const QStringList left = tableDump(tx);

    // The progress callback is ignored here.
    rebuild(tx, [](int, int) {});
    const QStringList rebuilt = tableDump(tx);
    // With no position the rows are pasted at the end of the sheet.
    QCOMPARE(pasteRows(tx, to, std::nullopt, messages), std::optional(1));

    QStringList pasted;
    // Rows in key order. Collecting starts at X's row and takes every row after it, which is the
    // pasted tree because it received the highest numbers.
    for (const db::Row &row : tx.query(u"select * from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN"_qs)) {
        const Line line = lineFromRow(row);
        const QString text = u"%1 %2.%3.%4/%5 %6"_qs.arg(word(line))
                                     .arg(line.key.l)
                                     .arg(line.key.m)
                                     .arg(line.key.s)
                                     .arg(line.key.cnt)
                                     .arg(line.kin04.value_or(0));
        if (!pasted.isEmpty() || line.name01 == u"X"_qs)
            pasted.append(text);
    }
    QTEST(pasted.join(u", "_qs), "pasted");
    QCOMPARE(left.size(), 6);
    // The paste adds exactly the listed rows to the rebuilt table.
    QCOMPARE(tableDump(tx).size(), rebuilt.size() + pasted.size());
    QCOMPARE(clipboardText(tx), QString());
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::rowsWhoseLowerSheetsWouldGoBelowTheDetailSheetAreNotPasted()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    fill(tx, Level::Summary, {u"A"_qs, u"B"_qs});
    ScriptedMessages messages({true});
    // The cut work type A carries a breakdown line and a detail, three levels in all.
    cutRows(tx, SheetPosition::summary(), {rowKey(tx, SheetPosition::summary(), 0)}, messages);
    const QStringList before = tableDump(tx);

    // Pasting into a breakdown sheet would push A's detail below the detail level, so nothing is
    // pasted and std::nullopt is returned.
    QCOMPARE(pasteRows(tx, SheetPosition::breakdown(2), std::nullopt, messages), std::nullopt);

    QCOMPARE(messages.shown.last(), u"下位の行を持つ行は、このシートには貼り付けられません。"_qs);
    QCOMPARE(clipboardText(tx), u"A 内訳 明細"_qs);
    QCOMPARE(tableDump(tx), before);
}

void RowEditingTest::aRowPastedIntoTheSummarySheetBecomesAWorkTypeWithoutBreakdown()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    fill(tx, Level::Detail, {u"A"_qs, u"B"_qs});
    // Work type 2 at CNT 2 follows work type 1, which fill created with breakdown lines (1,1) and
    // (1,2).
    insertLine(tx, pricedLine({2, 0, 0, 2}, u"設備工事"_qs, u"1"_qs));
    ScriptedMessages messages;
    copyRows(tx, sheetAt(Level::Detail), {rowKey(tx, sheetAt(Level::Detail), 1)});

    // Detail B is pasted before summary row 1, 設備工事.
    QCOMPARE(pasteRows(tx,
                       SheetPosition::summary(),
                       rowKey(tx, SheetPosition::summary(), 1),
                       messages),
             std::optional(1));

    QCOMPARE(sheetText(tx, SheetPosition::summary()), u"建築工事 B 設備工事"_qs);
    const Line workType = selectSheet(tx, SheetPosition::summary()).at(1);
    // l 3 is the next number after the work types 1 and 2 already used.
    QCOMPARE(workType.key.l, qint64(3));
    QVERIFY(!hasLowerLevels(tx, workType.key));
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::nothingIsPastedUnderASubtotalRow()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // Work type 2 is the subtotal row of group 1.
    fill(tx, Level::Summary, {u"A@1"_qs, u"=1"_qs});
    copyRows(tx, SheetPosition::summary(), {rowKey(tx, SheetPosition::summary(), 0)});
    const QStringList before = tableDump(tx);
    ScriptedMessages messages;

    // breakdown(2) is the sheet under that subtotal row, so the paste is refused with the message
    // below.
    QCOMPARE(pasteRows(tx, SheetPosition::breakdown(2), std::nullopt, messages), std::nullopt);

    QCOMPARE(messages.shown, QStringList{u"小計行の下には明細は作成できません。"_qs});
    QCOMPARE(tableDump(tx), before);
    // A refused paste of copied rows leaves them on the clipboard.
    QCOMPARE(clipboardText(tx), u"A"_qs);
}

void RowEditingTest::aPasteThatFailsHalfWayLeavesEverythingAsItWas()
{
    WorkDatabase work;
    {
        db::Transaction tx(work.connection());
        fill(tx, Level::Detail, {u"A"_qs, u"失敗"_qs, u"C"_qs});
        fillSheet(tx, SheetPosition::detail(1, 2), {u"X"_qs, u"Y"_qs});
        // All three rows, including the one the trigger refuses, go onto the clipboard, and the
        // setup is committed.
        copyRows(tx, sheetAt(Level::Detail), rowKeys(tx, sheetAt(Level::Detail), {0, 1, 2}));
        tx.commit();
    }
    {
        // The second pasted row is refused by the server.
        db::Transaction tx(work.connection());
        // The exception is created and committed before the trigger that raises it is created.
        tx.exec(u"CREATE EXCEPTION PASTE_REFUSED 'paste refused'"_qs);
        tx.commit();
        db::Transaction trigger(work.connection());
        // The trigger fires on the second pasted row, after the first has already been inserted.
        trigger.exec(u"CREATE TRIGGER M_2W_REFUSE FOR M_2W BEFORE INSERT AS BEGIN "
                     "IF (NEW.NAME01 = '失敗') THEN EXCEPTION PASTE_REFUSED; END"_qs);
        trigger.commit();
    }
    ScriptedMessages messages;
    // Navigation: the summary, down to work type 1's breakdown sheet, row 1 there (breakdown line
    // (1,2)), then down to its detail sheet.
    WorkingSheets sheets(work.connection(), messages);
    QVERIFY(sheets.showSummary());
    QVERIFY(sheets.goDown());
    sheets.setCurrentRow(Level::Breakdown, 1);
    QVERIFY(sheets.goDown());
    QStringList before;
    QString clipboard;
    {
        db::Transaction tx(work.connection());
        before = tableDump(tx);
        clipboard = clipboardText(tx);
    }

    // Zero rows are reported. Because the first row was already inserted, the equal dump below
    // shows the whole paste was undone.
    QCOMPARE(sheets.pasteRows(Level::Detail, 1), 0);

    // The server's error reaches the user as a single message that contains its text.
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.front().contains(u"paste refused"_qs),
             qPrintable(messages.shown.front()));
    db::Transaction tx(work.connection());
    QCOMPARE(tableDump(tx), before);
    QCOMPARE(clipboardText(tx), clipboard);
    QCOMPARE(sheetText(tx, SheetPosition::detail(1, 2)), u"X Y"_qs);
}

void RowEditingTest::subtotalsGroupTheRowsAboveThem()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    const SheetPosition breakdown = sheetAt(Level::Breakdown);
    fill(tx,
         Level::Breakdown,
         {u"r1"_qs, u"r2"_qs, u"r3"_qs, u"r4"_qs, u"r5"_qs, u"r6"_qs, u"r7"_qs});
    ScriptedMessages messages;

    // A subtotal inserted at row 3 (r4) groups r1 to r3 as group 1 and sits before r4.
    const auto first = insertSubtotal(tx, breakdown, rowKey(tx, breakdown, 3), messages);
    QCOMPARE(sheetText(tx, breakdown), u"r1@1 r2@1 r3@1 =1 r4 r5 r6 r7"_qs);
    // After the first insert r7 is at row 7. The new subtotal groups r4 to r6, the rows since the
    // previous subtotal, as group 2.
    const auto second = insertSubtotal(tx, breakdown, rowKey(tx, breakdown, 7), messages);

    QCOMPARE(sheetText(tx, breakdown), u"r1@1 r2@1 r3@1 =1 r4@2 r5@2 r6@2 =2 r7"_qs);
    const Line made = *selectLine(tx, *second);
    // name01 is forty hyphens and name02 a fixed label, whatever the group.
    QCOMPARE(made.name01, QString(40, u'-'));
    QCOMPARE(made.name02, u"------------　小　　計　----------------"_qs);
    // Each group's subtotal is 3 × 100 = 300 and 3 × 80 = 240.
    QCOMPARE(figures(*selectLine(tx, *first)), u"- | 1 1 式 | -/- | 300/240"_qs);
    QCOMPARE(figures(*selectLine(tx, *second)), u"- | 1 1 式 | -/- | 300/240"_qs);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::zeroQuantityRowsGoOnlyWithAUnitAndNoAmount_data()
{
    QTest::addColumn<QString>("estimate");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("kept");

    // 0.005 and -0.005 count as zero quantities, so with unit m and amount 0 the row is deleted.
    QTest::newRow("tiny quantities with a unit")
            << u"0.005"_qs << u"-0.005"_qs << u"m"_qs << qint64(0) << true << false;
    // Empty quantities count as zero too.
    QTest::newRow("no quantities with a unit")
            << QString() << QString() << u"m"_qs << qint64(0) << true << false;
    QTest::newRow("an empty unit")
            << u"0.005"_qs << u"-0.005"_qs << QString() << qint64(0) << true << true;
    QTest::newRow("an amount") << u"0.005"_qs << u"-0.005"_qs << u"m"_qs << qint64(5) << true
                               << true;
    // 0.01 does not count as zero, so the row is kept.
    QTest::newRow("a hundredth counts")
            << u"0.01"_qs << QString() << u"m"_qs << qint64(0) << true << true;
    QTest::newRow("answered no") << QString() << QString() << u"m"_qs << qint64(0) << false << true;
}

void RowEditingTest::zeroQuantityRowsGoOnlyWithAUnitAndNoAmount()
{
    QFETCH(QString, estimate);
    QFETCH(QString, budget);
    QFETCH(QString, unit);
    QFETCH(qint64, amount);
    QFETCH(bool, answer);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    fill(tx, Level::Detail, {u"A"_qs});
    Line line;
    // Built by hand rather than with pricedLine, so price and cost stay unset; key (1,1,2,2)
    // places it after A.
    line.key = {1, 1, 2, 2};
    line.name01 = u"端数"_qs;
    line.mKazu = vela::test::quantity(estimate);
    line.jKazu = vela::test::quantity(budget);
    if (!unit.isEmpty())
        line.tan = unit;
    line.kin04 = amount;
    insertLine(tx, line);
    ScriptedMessages messages({answer});

    // The question is asked once; only a yes lets qualifying rows go.
    deleteZeroQuantityRows(tx, Level::Detail, messages);

    QTEST(selectLine(tx, line.key).has_value(), "kept");
    // A, of quantity 1, survives every case.
    QCOMPARE(sheetText(tx, sheetAt(Level::Detail)).startsWith(u"A"_qs), true);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::mergingMaterials_data()
{
    QTest::addColumn<MergeRemarks>("remarks");
    QTest::addColumn<QStringList>("remarkTexts");
    QTest::addColumn<bool>("secondLocked");
    QTest::addColumn<qint64>("secondTaxFlag");
    QTest::addColumn<QStringList>("lines");

    const QStringList different = {u"東面"_qs, u"西面"_qs};
    // Collected: 2 + 3 = 5 t at 100 gives 500, and the differing remarks are dropped from the
    // merged line.
    QTest::newRow("remarks collected: one line, no remark")
            << MergeRemarks::Collected << different << false << qint64(0)
            << QStringList{u"鉄筋 5 - 500"_qs, u"型枠 2 - 200"_qs};
    // As key, different remarks keep the two 鉄筋 lines apart.
    QTest::newRow("remarks as key: different remarks stay apart")
            << MergeRemarks::AsKey << different << false << qint64(0)
            << QStringList{u"鉄筋 2 東面 200"_qs, u"型枠 2 - 200"_qs, u"鉄筋 3 西面 300"_qs};
    // As key, equal remarks merge to 5 t at 500 and keep the shared remark.
    QTest::newRow("remarks as key: the same remark merges")
            << MergeRemarks::AsKey << QStringList{u"東面"_qs, u"東面"_qs} << false << qint64(0)
            << QStringList{u"鉄筋 5 東面 500"_qs, u"型枠 2 - 200"_qs};
    // A locked second line is not merged even though the names match.
    QTest::newRow("a locked line is not merged")
            << MergeRemarks::Collected << different << true << qint64(0)
            << QStringList{u"鉄筋 2 東面 200"_qs, u"型枠 2 - 200"_qs, u"鉄筋 3 西面 300"_qs};
    // The second line's tax flag 1 differs from the first's unset one, so they are not merged.
    QTest::newRow("a non-taxable line is not merged with a taxable one")
            << MergeRemarks::Collected << different << false << qint64(1)
            << QStringList{u"鉄筋 2 東面 200"_qs, u"型枠 2 - 200"_qs, u"鉄筋 3 西面 300"_qs};
}

void RowEditingTest::mergingMaterials()
{
    QFETCH(MergeRemarks, remarks);
    QFETCH(QStringList, remarkTexts);
    QFETCH(bool, secondLocked);
    QFETCH(qint64, secondTaxFlag);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx);
    Line first = pricedLine({1, 1, 1, 1}, u"鉄筋"_qs, u"2"_qs, 100, 80);
    first.tan = u"t"_qs;
    first.name03 = remarkTexts[0];
    first.keisan1 = u"1+1"_qs;
    // 型枠 differs from 鉄筋 in name and has tax flag 1; its formula and flag must survive the merge.
    Line other = pricedLine({1, 1, 2, 2}, u"型枠"_qs, u"2"_qs, 100, 80);
    other.keisan1 = u"4/2"_qs;
    other.kuTax = 1;
    Line second = pricedLine({1, 1, 3, 3}, u"鉄筋"_qs, u"3"_qs, 100, 80);
    second.tan = u"t"_qs;
    second.name03 = remarkTexts[1];
    if (secondLocked)
        second.eDate02 = QDate(2026, 4, 1);
    if (secondTaxFlag)
        second.kuTax = secondTaxFlag;
    for (const Line &line : {first, other, second})
        insertLine(tx, line);
    ScriptedMessages messages({true});

    QVERIFY(mergeMaterials(tx, remarks, sheetAt(Level::Detail), messages));

    QStringList lines;
    for (const Line &line : selectSheet(tx, sheetAt(Level::Detail)))
        lines.append(
                u"%1 %2 %3 %4"_qs
                        .arg(line.name01.value_or(QString()),
                             db::Numeric{line.mKazu.value_or(0), 4}.toString().section(u'.', 0, 0),
                             line.name03.value_or(u"-"_qs))
                        .arg(line.kin04.value_or(0)));
    QTEST(lines, "lines");
    // Exactly one question is shown, the one mergeMaterialsQuestion gives for the chosen mode.
    QCOMPARE(messages.shown, QStringList{mergeMaterialsQuestion(remarks)});
    // A line with nothing to merge with keeps its formula and tax flag.
    const Line untouched = *selectLine(tx, other.key);
    QCOMPARE(untouched.keisan1, other.keisan1);
    QCOMPARE(untouched.kuTax, other.kuTax);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::rowsSharingAKeyCollapseIntoTheFirstWhole_data()
{
    QTest::addColumn<Level>("level");
    QTest::newRow("work types") << Level::Summary;
    QTest::newRow("breakdown lines") << Level::Breakdown;
}

void RowEditingTest::rowsSharingAKeyCollapseIntoTheFirstWhole()
{
    QFETCH(Level, level);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx, level);
    const SheetPosition sheet = sheetAt(level);
    insertLine(tx, pricedLine(keyAt(sheet, 1, 1), u"A"_qs, u"1"_qs, 100, 80));
    // Two rows of key 2 that differ in every figure, the first with amounts left stale; a row
    // of column-wise minimums would take B's name, quantity and price and C's unit.
    Line c = pricedLine(keyAt(sheet, 2, 2), u"C"_qs, u"3"_qs, 300, 250);
    c.jKazu = vela::test::quantity(u"4"_qs);
    c.tan = u"m2"_qs;
    c.kin04 = 1;
    c.kin03 = 1;
    Line b = pricedLine(keyAt(sheet, 2, 3), u"B"_qs, u"2"_qs, 200, 90);
    b.tan = u"本"_qs;
    insertLine(tx, c);
    insertLine(tx, b);
    // The duplicate key 2 must be reported before the merge, so that a clean check afterwards
    // means something.
    QVERIFY(!lineTreeProblems(tx).isEmpty());

    mergeDuplicateKeys(tx, level);

    QCOMPARE(sheetText(tx, sheet), u"A C"_qs);
    QCOMPARE(keysText(tx, sheet), u"1/1 2/2"_qs);
    // C is kept whole and its amounts are recomputed: 3 × 300 = 900 and 4 × 250 = 1,000, replacing
    // the stale 1s.
    QCOMPARE(figures(selectSheet(tx, sheet).at(1)), u"- | 3 4 m2 | 300/250 | 900/1000"_qs);
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::aCompositeReplacesTheLowerSheetOfItsRow()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // Work type 1 (A) has its lower sheets, and work type 2 is the subtotal row of group 1.
    fill(tx, Level::Summary, {u"A"_qs, u"=1"_qs});
    // The head's 3 and 7 reappear as bmKubun and bsKubun; 1800 and 2500 become its cost and price,
    // as the figures below show.
    masters::Composite wall{{3, 7, u"間仕切壁"_qs, u"LGS65"_qs, u"m2"_qs, 1800, 2500}, {}};
    // Factors per unit of the head at masters::factorScale: 1.5 m and 2 m2 per m2.
    wall.components = {{5, u"LGS"_qs, u"65型"_qs, u"m"_qs, 15000, 400, 600, 600, 900},
                       {5, u"PB"_qs, u"12.5mm"_qs, u"m2"_qs, 20000, 600, 800, 1200, 1600}};
    ScriptedMessages messages;

    // On A the composite replaces A's breakdown line and detail with its own parts.
    QVERIFY(insertComposite(
            tx, SheetPosition::summary(), rowKey(tx, SheetPosition::summary(), 0), wall, messages));
    // On the subtotal row it is refused with the message checked below.
    QVERIFY(!insertComposite(
            tx, SheetPosition::summary(), rowKey(tx, SheetPosition::summary(), 1), wall, messages));

    const Line head = vela::test::lineAt(tx, 1);
    QCOMPARE(head.name01, u"間仕切壁"_qs);
    QCOMPARE(head.isComposite(), true);
    QCOMPARE(head.bmKubun, qint64(3));
    QCOMPARE(head.bsKubun, qint64(7));
    // The head is 1 m2 under account 777, with price 2,500 and cost 1,800 as its amounts.
    QCOMPARE(figures(head), u"777 | 1 1 m2 | 2500/1800 | 2500/1800"_qs);
    const std::vector<Line> parts = selectSheet(tx, SheetPosition::breakdown(1));
    QCOMPARE(parts.size(), size_t(2));
    // Worked: 1.5 × 600 = 900 and 1.5 × 400 = 600.
    QCOMPARE(figures(parts[0]), u"5 | 1.5 1.5 m | 600/400 | 900/600"_qs);
    QCOMPARE(parts[1].key, (LineKey{1, 2, 0, 2}));
    QCOMPARE(parts[1].kuSKeta, qint64(4));
    // A's old detail is gone: the first part has no lower lines.
    QVERIFY(!hasLowerLevels(tx, parts[0].key));
    QCOMPARE(messages.shown, QStringList{u"小計行の下には明細は作成できません。"_qs});
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::swappingAMaterialKeepsTheQuantities_data()
{
    QTest::addColumn<SwapMode>("mode");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("figures");

    // NameOnly changes the name and leaves the unit, prices and amounts as they were.
    QTest::newRow("the name only")
            << SwapMode::NameOnly << false << u"異形鉄筋"_qs << u"- | 2 2 t | 100/80 | 200/160"_qs;
    // WholeMaterial takes unit 本 and price/cost 70/50 but keeps quantity 2: 2 × 70 = 140 and 2 ×
    // 50 = 100.
    QTest::newRow("the whole material") << SwapMode::WholeMaterial << false << u"異形鉄筋"_qs
                                        << u"- | 2 2 本 | 70/50 | 140/100"_qs;
    // A locked line is left as it was, and the swap returns false.
    QTest::newRow("not on a locked line")
            << SwapMode::WholeMaterial << true << u"鉄筋"_qs << u"- | 2 2 t | 100/80 | 200/160"_qs;
}

void RowEditingTest::swappingAMaterialKeepsTheQuantities()
{
    QFETCH(SwapMode, mode);
    QFETCH(bool, locked);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx);
    Line line = pricedLine({1, 1, 1, 1}, u"鉄筋"_qs, u"2"_qs, 100, 80);
    line.tan = u"t"_qs;
    line.keisan1 = u"1+1"_qs;
    if (locked)
        line.eDate02 = QDate(2026, 4, 1);
    insertLine(tx, line);
    Line material;
    material.blKubun = 5;
    material.bmKubun = 6;
    material.bsKubun = 7;
    material.name01 = u"異形鉄筋"_qs;
    material.name02 = u"D13"_qs;
    material.tan = u"本"_qs;
    material.kin01 = 50;
    material.kin02 = 70;
    ScriptedMessages messages;

    // The swap returns true exactly when the line is not locked.
    QCOMPARE(swapMaterial(tx, sheetAt(Level::Detail), line.key, material, mode, messages), !locked);

    const Line after = *selectLine(tx, line.key);
    QTEST(after.name01.value_or(QString()), "name");
    QTEST(figures(after), "figures");
    // The quantity formula survives in every mode.
    QCOMPARE(after.keisan1, line.keisan1);
    // bsKubun 7 comes from the material even in NameOnly mode; the locked line keeps its unset
    // value.
    QCOMPARE(after.bsKubun, locked ? std::nullopt : std::optional<qint64>(7));
}

void RowEditingTest::rebuildingNumbersEveryLineInDisplayOrder()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // Numbers with gaps and against the display order, as edits leave them.
    insertLine(tx, pricedLine({5, 0, 0, 2}, u"B"_qs, u"1"_qs));
    insertLine(tx, pricedLine({3, 0, 0, 1}, u"A"_qs, u"1"_qs));
    insertLine(tx, pricedLine({5, 9, 0, 4}, u"B2"_qs, u"1"_qs, 10));
    insertLine(tx, pricedLine({5, 4, 0, 1}, u"B1"_qs, u"1"_qs, 20));
    insertLine(tx, pricedLine({5, 9, 7, 1}, u"B2a"_qs, u"1"_qs, 30));
    insertLine(tx, pricedLine({5, 9, 2, 6}, u"B2b"_qs, u"1"_qs, 40));
    insertLine(tx, pricedLine({3, 2, 0, 3}, u"A1"_qs, u"1"_qs, 50));
    QList<QPair<int, int>> steps;

    // Records each progress report as (done, total).
    rebuild(tx, [&](int done, int total) { steps.append({done, total}); });

    QStringList lines;
    for (const db::Row &row : tx.query(u"select * from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN"_qs)) {
        const Line line = lineFromRow(row);
        lines.append(u"%1 %2.%3.%4/%5 %6"_qs.arg(line.name01.value_or(QString()))
                             .arg(line.key.l)
                             .arg(line.key.m)
                             .arg(line.key.s)
                             .arg(line.key.cnt)
                             .arg(line.kin04.value_or(0)));
    }
    // Worked: work types are renumbered by CNT, A (CNT 1) to 1 and B to 2. Under B, B1 (CNT 1)
    // becomes 2.1 and B2 (CNT 4) becomes 2.2 with CNT 2. B2a (CNT 1) gets s 1 although its old s
    // was 7, higher than B2b's 2. Work types show amount 0 because they were given no price.
    QCOMPARE(lines,
             (QStringList{u"A 1.0.0/1 0"_qs,
                          u"A1 1.1.0/1 50"_qs,
                          u"B 2.0.0/2 0"_qs,
                          u"B1 2.1.0/1 20"_qs,
                          u"B2 2.2.0/2 10"_qs,
                          u"B2a 2.2.1/1 30"_qs,
                          u"B2b 2.2.2/2 40"_qs}));
    // Two progress steps with a total of 2, matching the two work types.
    QCOMPARE(steps, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
    QCOMPARE(lineTreeProblems(tx), QString());
}

void RowEditingTest::clearingDatesAsksFirst_data()
{
    QTest::addColumn<bool>("changeDates");
    QTest::addColumn<bool>("answer");

    // Confirmation dates are eDate02 and change dates eDate03; the line carries both.
    QTest::newRow("confirmation dates") << false << true;
    QTest::newRow("change dates") << true << true;
    QTest::newRow("answered no") << false << false;
}

void RowEditingTest::clearingDatesAsksFirst()
{
    QFETCH(bool, changeDates);
    QFETCH(bool, answer);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertParents(tx);
    Line line = pricedLine({1, 1, 1, 1}, u"鉄筋"_qs, u"2"_qs, 100, 80);
    line.eDate02 = QDate(2026, 4, 1);
    line.eDate03 = QDate(2026, 4, 2);
    insertLine(tx, line);
    ScriptedMessages messages({answer});

    // Both clears ask the same question, as the check below shows.
    if (changeDates)
        clearChangeDates(tx, messages);
    else
        clearConfirmDates(tx, messages);

    const Line after = *selectLine(tx, line.key);
    QCOMPARE(messages.shown, QStringList{u"全ての確認日付を空にしてよろしいですか？"_qs});
    // eDate02 is emptied only by a yes to clearConfirmDates, and eDate03 only by a yes to
    // clearChangeDates.
    QCOMPARE(after.eDate02.has_value(), !answer || changeDates);
    QCOMPARE(after.eDate03.has_value(), !answer || !changeDates);
}

void RowEditingTest::aRefusedEditLeavesTheWorkingSetAsItWas_data()
{
    // The detail sheet of (1, 1) shows A@1 =1 B C! when the edit starts.
    QTest::addColumn<SheetEdit>("edit");
    QTest::addColumn<QList<bool>>("answers");

    // Row 2 is B, whose previous row is the subtotal row.
    QTest::newRow("copy of the previous row below a subtotal row")
            << SheetEdit([](WorkingSheets &s) { return s.copyPreviousRow(Level::Detail, 2); })
            << QList<bool>();
    QTest::newRow("copy of the previous row on the first row")
            << SheetEdit([](WorkingSheets &s) { return s.copyPreviousRow(Level::Detail, 0); })
            << QList<bool>();
    // The cursor row A is to be deleted, answered no.
    QTest::newRow("delete answered no")
            << SheetEdit([](WorkingSheets &s) { return s.deleteRows(Level::Detail, 0, {}); })
            << QList<bool>{false};
    // A and the locked C! are marked and the question is answered yes; C! stops the deletion.
    QTest::newRow("delete of marked rows with a locked one") << SheetEdit([](WorkingSheets &s) {
        return s.deleteRows(Level::Detail, 0, {0, 3});
    }) << QList<bool>{true};
    // B is to be cut, answered no; the edit counts as done only when some row is cut.
    QTest::newRow("cut answered no")
            << SheetEdit([](WorkingSheets &s) { return s.cutRows(Level::Detail, 2, {}) > 0; })
            << QList<bool>{false};
    // Setting M_KAZU of the subtotal row at row 1 is refused without a question.
    QTest::newRow("quantity of a subtotal row") << SheetEdit([](WorkingSheets &s) {
        return s.editCell(Level::Detail, 1, u"M_KAZU"_qs, u"3"_qs);
    }) << QList<bool>();
}

void RowEditingTest::aRefusedEditLeavesTheWorkingSetAsItWas()
{
    QFETCH(SheetEdit, edit);
    QFETCH(QList<bool>, answers);
    WorkDatabase work;
    {
        db::Transaction tx(work.connection());
        fill(tx, Level::Detail, {u"A@1"_qs, u"=1"_qs, u"B"_qs, u"C!"_qs});
        // A blank row on another sheet, and rows on the clipboard.
        insertLine(tx, vela::test::blankLine({1, 2, 1, 1}));
        // B is put on the clipboard, so an edit that cleared it would change M_CLIP.
        copyRows(tx, sheetAt(Level::Detail), rowKeys(tx, sheetAt(Level::Detail), {2}));
        tx.commit();
    }
    // The answers are queued in the order the edit asks its questions.
    ScriptedMessages messages(std::deque<bool>(answers.begin(), answers.end()));
    WorkingSheets sheets(work.connection(), messages);
    QVERIFY(sheets.showSummary());
    QVERIFY(sheets.goDown());
    // Summary, then work type 1's breakdown sheet, then the detail sheet of (1,1) that the edits
    // act on.
    QVERIFY(sheets.goDown());
    // The dump is taken after navigating, so the comparison covers the edit alone.
    const QStringList before = workingSetDump(work.connection());
    QSignalSpy edited(&sheets, &WorkingSheets::edited);

    QVERIFY(!edit(sheets));

    QCOMPARE(workingSetDump(work.connection()), before);
    // A refused edit must not emit edited.
    QCOMPARE(edited.count(), 0);
}

QTEST_GUILESS_MAIN(RowEditingTest)
#include "roweditingtest.moc"
