/*
 * Tests setAccount, which writes an account onto a work type, breakdown or detail line. Each data
 * row builds the same three-level tree with insertTree, alters the stored row through a Change,
 * and then offers account 301. An accepted line must also take an empty account back. A refused
 * line must keep its old account, and the whole table must match its earlier dump. The second test
 * puts a subtotal row and a composite row above detail lines and checks that only the subtotal
 * refusal shows a message.
 */
#include "sheet/lineediting.h"

#include "db/transaction.h"
#include "schema/schemaupgrade.h"
#include "scriptedmessages.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QTest>

#include <functional>

using namespace vela;
using namespace vela::sheet;
using vela::test::lineAt;
using vela::test::pricedLine;
using vela::test::ScriptedMessages;
using vela::test::subtotalLine;
using vela::test::tableDump;
using vela::test::TestDatabase;
using WorkDatabase = vela::test::ReusedWorkDatabase;

namespace {

// Work type 1, its breakdown line 1 and detail line 1, with the account 101 (材料費) on each.
void insertTree(db::Transaction &tx)
{
    // All three keys share l=1, so the breakdown line sits under the work type and the detail line
    // sits under the breakdown line.
    for (const LineKey &key : {LineKey{1, 0, 0, 1}, LineKey{1, 1, 0, 1}, LineKey{1, 1, 1, 1}}) {
        Line line = pricedLine(key, u"行"_qs, u"1"_qs, 100, 80);
        // Each line already holds account 101, so a refused row can show that its old account
        // survives rather than being cleared.
        line.kamoku = 101;
        insertLine(tx, line);
    }
}

// Maps a key to the sheet it is edited on: a work type to the summary sheet, a breakdown line to
// the breakdown sheet of l, and a detail line to the detail sheet of (l, m).
SheetPosition sheetOf(const LineKey &key)
{
    switch (key.level()) {
    case Level::Summary:
        return SheetPosition::summary();
    case Level::Breakdown:
        return SheetPosition::breakdown(key.l);
    case Level::Detail:
        // Detail breaks out of the switch, so the function returns on every path without a default
        // label.
        break;
    }
    return SheetPosition::detail(key.l, key.m);
}

using Change = std::function<void(db::Transaction &)>;

} // namespace

// Registering both types lets QTest carry them as data columns and hand them back through QFETCH.
Q_DECLARE_METATYPE(vela::sheet::LineKey)
Q_DECLARE_METATYPE(Change)

class AccountTest : public QObject
{
    Q_OBJECT

private slots:
    void theChosenAccountGoesIntoTheLine_data();
    void theChosenAccountGoesIntoTheLine();
    void underASubtotalOrCompositeRowNoAccountIsSet();
};

void AccountTest::theChosenAccountGoesIntoTheLine_data()
{
    QTest::addColumn<LineKey>("key");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("accepted");

    const LineKey summary{1, 0, 0, 1};
    const LineKey breakdown{1, 1, 0, 1};
    const LineKey detail{1, 1, 1, 1};
    // Builds a Change that runs one SQL assignment on the M_2W row of the given key. The
    // assignment text is spliced in with arg, and the three key parts are bound as parameters.
    const auto set = [](const char *assignment, const LineKey &key) {
        return Change([assignment, key](db::Transaction &tx) {
            tx.exec(u"update M_2W set %1 where L_KUBUN=:L and M_KUBUN=:M and S_KUBUN=:S"_qs.arg(
                            QLatin1String(assignment)),
                    {{u"L"_qs, key.l}, {u"M"_qs, key.m}, {u"S"_qs, key.s}});
        });
    };
    const Change nothing = [](db::Transaction &) {
    };

    QTest::newRow("detail line") << detail << nothing << true;
    QTest::newRow("breakdown line") << breakdown << nothing << true;
    QTest::newRow("work type") << summary << nothing << true;
    // The E_DATE02 and E_DATE03 rows mark the detail line as confirmed or changed, and either mark
    // must make setAccount refuse.
    QTest::newRow("confirmed line") << detail << set("E_DATE02='2024-05-01'", detail) << false;
    QTest::newRow("changed line") << detail << set("E_DATE03='2024-05-01'", detail) << false;
    QTest::newRow("subtotal row") << detail << set("KU_S_KETA=-999", detail) << false;
    // 9998, 9999 and 777 are the accounts that calculatedFields names 集計 and 複合, and a line
    // holding one must not be overwritten.
    QTest::newRow("rolled-up breakdown line")
            << breakdown << set("KAMOKU=9998", breakdown) << false;
    QTest::newRow("rolled-up work type") << summary << set("KAMOKU=9999", summary) << false;
    QTest::newRow("composite breakdown line") << breakdown << set("KAMOKU=777", breakdown) << false;
    QTest::newRow("composite work type") << summary << set("KAMOKU=777", summary) << false;
}

void AccountTest::theChosenAccountGoesIntoTheLine()
{
    QFETCH(LineKey, key);
    QFETCH(Change, change);
    QFETCH(bool, accepted);
    WorkDatabase work;
    db::Transaction tx(work.connection());
    insertTree(tx);
    change(tx);
    // Both snapshots are taken after the change, so a refused row is compared against its altered
    // state.
    const QStringList before = tableDump(tx);
    const std::optional<qint64> kept = lineAt(tx, key.l, key.m, key.s).kamoku;

    ScriptedMessages messages;
    QCOMPARE(setAccount(tx, sheetOf(key), key, 301, messages), accepted);
    if (accepted) {
        QCOMPARE(lineAt(tx, key.l, key.m, key.s).kamoku, std::optional<qint64>(301));
        QVERIFY(setAccount(tx, sheetOf(key), key, std::nullopt, messages));
        QCOMPARE(lineAt(tx, key.l, key.m, key.s).kamoku, std::nullopt);
    } else {
        QCOMPARE(lineAt(tx, key.l, key.m, key.s).kamoku, kept);
        // Checking the full dump as well as the line's account means a refusal may write nothing
        // anywhere.
        QCOMPARE(tableDump(tx), before);
    }
    // None of these rows may show a message, whether the account is accepted or refused.
    QCOMPARE(messages.shown, QStringList());
}

void AccountTest::underASubtotalOrCompositeRowNoAccountIsSet()
{
    WorkDatabase work;
    db::Transaction tx(work.connection());
    // The subtotal breakdown line (1,1) already has detail line (1,1,1) under it, and composite
    // breakdown line (1,2) has component (1,2,1).
    insertLine(tx, pricedLine({1, 0, 0, 1}, u"工事"_qs));
    insertLine(tx, subtotalLine({1, 1, 0, 1}, 1));
    insertLine(tx, pricedLine({1, 1, 1, 1}, u"残った明細"_qs));
    Line composite = pricedLine({1, 2, 0, 2}, u"複合"_qs, u"1"_qs, 1000, 800);
    composite.kamoku = 777;
    insertLine(tx, composite);
    insertLine(tx, pricedLine({1, 2, 1, 1}, u"構成部材"_qs));
    const QStringList before = tableDump(tx);

    ScriptedMessages messages;
    QVERIFY(!setAccount(tx, SheetPosition::detail(1, 1), {1, 1, 1, 1}, 101, messages));
    QCOMPARE(messages.shown, QStringList{u"小計行の下には明細を作れません。"_qs});
    QVERIFY(!setAccount(tx, SheetPosition::detail(1, 2), {1, 2, 1, 1}, 101, messages));
    // The composite refusal adds no message of its own, so the single subtotal message is still
    // the only one.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(tableDump(tx), before);
}

QTEST_GUILESS_MAIN(AccountTest)
#include "accounttest.moc"
