/*
 * Tests the lookup masters (units, accounts and tax rates) and MemoBook editing of memo groups,
 * each test on a fresh LookupDatabase. Memo contents are checked through memoGroup, which reads
 * the table directly, so the assertions show what was actually stored and not only what the book
 * holds. ScriptedMessages stands between the book and the user: it records each text shown in
 * shown and answers questions from the list it was given.
 */
#include "masters/accounts.h"
#include "masters/memobook.h"
#include "masters/taxrates.h"
#include "masters/units.h"

#include "db/transaction.h"
#include "lookupdatabase.h"
#include "schema/catalog.h"
#include "scriptedmessages.h"

#include <QTest>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::insertMemos;
using vela::test::LookupDatabase;
using vela::test::memoGroup;
using vela::test::ScriptedMessages;

namespace {

// Renders each account as "code name", with -1 for a missing code, so a whole list can be compared
// in one QCOMPARE.
QStringList accountTexts(const std::vector<Account> &accounts)
{
    QStringList out;
    for (const Account &a : accounts)
        out.append(QStringLiteral("%1 %2").arg(a.code.value_or(-1)).arg(a.name));
    return out;
}

// Renders each rate as its start followed by the rate; arg on a double prints the shortest form,
// so 12.5 gives "12.5" and 8 gives "8".
QStringList rateTexts(const std::vector<TaxRate> &rates)
{
    QStringList out;
    for (const TaxRate &r : rates)
        out.append(r.start.toString(u"yyyy/MM/dd") + QStringLiteral(" %1").arg(r.rate));
    return out;
}

} // namespace

class LookupsTest : public QObject
{
    Q_OBJECT

private slots:
    void theUnitListGivesTextCodeAndDecimalPlacesInCodeOrder_data();
    void theUnitListGivesTextCodeAndDecimalPlacesInCodeOrder();
    void anEmptyAccountListIsSeededOnceOnOpening();
    void anAccountListWithRowsIsLeftAsItIs();
    void anEmptyTaxRateTableIsSeededOnceOnOpening();
    void registeringAnExistingStartDateReplacesItsRate();
    void theRateInForceIsTheLatestStartOnOrBeforeTheDate_data();
    void theRateInForceIsTheLatestStartOnOrBeforeTheDate();
    void insertedRowTakesItsNumberAndGoesAtTheNextOpeningIfLeftEmpty();
    void cutAndPasteMovePhrasesBetweenGroupsKeepingTheirText();
    void anEmptyRowIsAddedOnceAfterTheLastRow();
    void aNewPhraseIsNumberedAfterTheLastPhrase();
    void deletingAPhraseAsksFirst_data();
    void deletingAPhraseAsksFirst();
    void anEditTheDatabaseRejectsChangesNothingAndTellsItsMessage();
};

// Each row gives the table layout to recreate and the keta the second unit should report.
void LookupsTest::theUnitListGivesTextCodeAndDecimalPlacesInCodeOrder_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<std::optional<qint64>>("keta");
    QTest::newRow("new database")
            << u"CREATE TABLE LOOK_TANI (CD SMALLINT, NAME VARCHAR(12), KETA SMALLINT)"_qs
            << std::optional<qint64>(2);
    // Unit tables of older installations have no decimal places.
    QTest::newRow("older table") << u"CREATE TABLE LOOK_TANI (CD SMALLINT, NAME VARCHAR(12))"_qs
                                 << std::optional<qint64>();
}

void LookupsTest::theUnitListGivesTextCodeAndDecimalPlacesInCodeOrder()
{
    QFETCH(QString, layout);
    QFETCH(std::optional<qint64>, keta);
    LookupDatabase lookups;
    // The table is recreated in the row's layout, so selectUnits runs against both layouts.
    exec(lookups.connection(), u"DROP TABLE LOOK_TANI"_qs);
    exec(lookups.connection(), layout);
    // The units are inserted in reverse code order, so the checks below show the list is sorted by
    // CD and not by insertion.
    exec(lookups.connection(), u"INSERT INTO LOOK_TANI (CD,NAME) VALUES (2,'㎡')"_qs);
    exec(lookups.connection(), u"INSERT INTO LOOK_TANI (CD,NAME) VALUES (1,'式')"_qs);
    // Only the layout with KETA can take this update; on the older table the statement would fail.
    if (keta)
        exec(lookups.connection(), u"UPDATE LOOK_TANI set KETA=2 where CD=2"_qs);

    db::Transaction tx(lookups.connection());
    const std::vector<Unit> units = selectUnits(tx);
    QCOMPARE(units.size(), size_t(2));
    QCOMPARE(units[0].name, u"式"_qs);
    QCOMPARE(units[0].code, std::optional<qint64>(1));
    QCOMPARE(units[1].name, u"㎡"_qs);
    QCOMPARE(units[1].code, std::optional<qint64>(2));
    QCOMPARE(units[1].keta, keta);
}

void LookupsTest::anEmptyAccountListIsSeededOnceOnOpening()
{
    LookupDatabase lookups;
    const QStringList standard = {u"101 材料費"_qs,
                                  u"201 労務費"_qs,
                                  u"301 外注費"_qs,
                                  u"401 経　費"_qs,
                                  u"501 その他"_qs};
    // The list is opened twice, each time committed; the second opening must find the seeded rows
    // and add none, which the count of 5 below confirms in the table itself.
    for (int opening = 1; opening <= 2; ++opening) {
        db::Transaction tx(lookups.connection());
        QCOMPARE(accountTexts(openAccounts(tx)), standard);
        tx.commit();
    }
    db::Transaction tx(lookups.connection());
    QCOMPARE(tx.queryOne(u"select count(*) as N from LOOK_KAMOKU"_qs).int64(u"N"_qs), 5);
}

void LookupsTest::anAccountListWithRowsIsLeftAsItIs()
{
    LookupDatabase lookups;
    // One existing row stops the seeding: the list holds only that row, with its KUBUN read back
    // as 2.
    exec(lookups.connection(), u"INSERT INTO LOOK_KAMOKU (CD,KUBUN,NAME) VALUES (7,2,'雑費')"_qs);
    db::Transaction tx(lookups.connection());
    const std::vector<Account> accounts = openAccounts(tx);
    QCOMPARE(accountTexts(accounts), QStringList{u"7 雑費"_qs});
    QCOMPARE(accounts[0].kubun, std::optional<qint64>(2));
}

void LookupsTest::anEmptyTaxRateTableIsSeededOnceOnOpening()
{
    LookupDatabase lookups;
    // As with accounts, the second opening must return the one seeded rate and not add another.
    for (int opening = 1; opening <= 2; ++opening) {
        db::Transaction tx(lookups.connection());
        QCOMPARE(rateTexts(openTaxRates(tx)), QStringList{u"2020/10/01 10"_qs});
        tx.commit();
    }
}

void LookupsTest::registeringAnExistingStartDateReplacesItsRate()
{
    LookupDatabase lookups;
    db::Transaction tx(lookups.connection());
    // Opening first seeds a rate, so the second registration below hits an existing start and
    // replaces its rate, while the first adds a new row; the list comes back in start order.
    openTaxRates(tx);
    registerTaxRate(tx, QDate(2031, 4, 1), 12.5);
    registerTaxRate(tx, QDate(2020, 10, 1), 8);
    QCOMPARE(rateTexts(openTaxRates(tx)), (QStringList{u"2020/10/01 8"_qs, u"2031/04/01 12.5"_qs}));
}

void LookupsTest::theRateInForceIsTheLatestStartOnOrBeforeTheDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<std::optional<double>>("rate");
    // The rows sit on each side of both starts, showing that a rate applies from its own start day
    // onward.
    QTest::newRow("before the first start") << QDate(2014, 3, 31) << std::optional<double>();
    QTest::newRow("on the first start") << QDate(2014, 4, 1) << std::optional<double>(8);
    QTest::newRow("the day before a change") << QDate(2019, 9, 30) << std::optional<double>(8);
    QTest::newRow("on the change") << QDate(2019, 10, 1) << std::optional<double>(10);
    QTest::newRow("long after") << QDate(2030, 1, 1) << std::optional<double>(10);
}

void LookupsTest::theRateInForceIsTheLatestStartOnOrBeforeTheDate()
{
    QFETCH(QDate, date);
    QFETCH(std::optional<double>, rate);
    LookupDatabase lookups;
    db::Transaction tx(lookups.connection());
    // Nothing is opened here, so the table holds only these two rates; the later start is
    // registered first, so the result cannot come from insertion order.
    registerTaxRate(tx, QDate(2019, 10, 1), 10);
    registerTaxRate(tx, QDate(2014, 4, 1), 8);
    const std::optional<TaxRate> inForce = taxRateOn(tx, date);
    // Presence is compared as well as the value, because a date before every start has no rate in
    // force.
    QCOMPARE(inForce.has_value(), rate.has_value());
    if (inForce)
        QCOMPARE(inForce->rate, *rate);
}

void LookupsTest::insertedRowTakesItsNumberAndGoesAtTheNextOpeningIfLeftEmpty()
{
    LookupDatabase lookups;
    insertMemos(lookups.connection(), 201, {u"東京都新宿区"_qs, u"横浜市西区"_qs, u"川崎市"_qs});
    ScriptedMessages messages;
    MemoBook book(lookups.connection(), messages);
    QVERIFY(book.open(201));

    // Inserting at index 1 of three rows returns 1; the new empty row takes number 2 and the rows
    // after it are renumbered 3 and 4, as the stored group shows.
    QCOMPARE(book.insertRowAt(1), std::optional<int>(1));
    const QStringList inserted
            = {u"1:東京都新宿区"_qs, u"2:"_qs, u"3:横浜市西区"_qs, u"4:川崎市"_qs};
    QCOMPARE(memoGroup(lookups.connection(), 201), inserted);
    QCOMPARE(book.rows().size(), size_t(4));
    QCOMPARE(book.rows()[1], (MemoRow{2, std::nullopt}));

    // Reopening drops the empty row but does not renumber the rest, which leaves 1, 3 and 4.
    QVERIFY(book.open(201));
    QCOMPARE(memoGroup(lookups.connection(), 201),
             (QStringList{u"1:東京都新宿区"_qs, u"3:横浜市西区"_qs, u"4:川崎市"_qs}));
    QCOMPARE(book.rows().size(), size_t(3));
    QCOMPARE(messages.shown, QStringList());
}

void LookupsTest::cutAndPasteMovePhrasesBetweenGroupsKeepingTheirText()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    insertMemos(c, 204, {u"月末締め 翌月末現金払い"_qs, u"契約時30%、完成時70%"_qs});
    insertMemos(c, 206, {u"既存建物の解体は別途とします。"_qs});
    ScriptedMessages messages;
    MemoBook book(c, messages);

    QVERIFY(book.open(204));
    // Cutting index 1 moves the phrase to group 0 with its number 2 and its text intact, leaving
    // one row in the book.
    QVERIFY(book.cutRowAt(1));
    QCOMPARE(book.rows().size(), size_t(1));
    QCOMPARE(memoGroup(c, 0), QStringList{u"2:契約時30%、完成時70%"_qs});

    QVERIFY(book.open(206));
    // Pasting into group 206 numbers the phrase after the last one there (1, so 2) and empties
    // group 0.
    QVERIFY(book.paste());
    QCOMPARE(memoGroup(c, 206),
             (QStringList{u"1:既存建物の解体は別途とします。"_qs, u"2:契約時30%、完成時70%"_qs}));
    QCOMPARE(memoGroup(c, 0), QStringList());

    // A phrase cut and never pasted waits in group 0, past any number of openings.
    QVERIFY(book.cutRowAt(0));
    // After this cut, opening both groups neither returns the phrase to 206 nor restores the
    // phrase cut earlier to 204, which keeps only its first phrase.
    QVERIFY(book.open(204));
    QVERIFY(book.open(206));
    QCOMPARE(memoGroup(c, 0), QStringList{u"1:既存建物の解体は別途とします。"_qs});
    QCOMPARE(memoGroup(c, 204), QStringList{u"1:月末締め 翌月末現金払い"_qs});
    QCOMPARE(messages.shown, QStringList());
}

void LookupsTest::anEmptyRowIsAddedOnceAfterTheLastRow()
{
    LookupDatabase lookups;
    insertMemos(lookups.connection(), 207, {u"契約後 約3ヶ月"_qs, u"着工より 約45日"_qs});
    ScriptedMessages messages;
    MemoBook book(lookups.connection(), messages);
    QVERIFY(book.open(207));
    // Both calls return index 2, the row after the last of the two phrases, and only one empty
    // row, numbered 3, is stored.
    QCOMPARE(book.addEmptyRow(), std::optional<int>(2));
    QCOMPARE(book.addEmptyRow(), std::optional<int>(2));
    QCOMPARE(memoGroup(lookups.connection(), 207),
             (QStringList{u"1:契約後 約3ヶ月"_qs, u"2:着工より 約45日"_qs, u"3:"_qs}));
}

void LookupsTest::aNewPhraseIsNumberedAfterTheLastPhrase()
{
    LookupDatabase lookups;
    // The middle text is empty, so row 2 is stored without a phrase.
    insertMemos(lookups.connection(), 203, {u"発行日より30日"_qs, u""_qs, u"発行日より60日"_qs});
    ScriptedMessages messages;
    MemoBook book(lookups.connection(), messages);
    QVERIFY(book.open(203));
    // The new phrase is numbered 4, one past the last number 3, and the empty row 2 no longer
    // appears in the stored group.
    QVERIFY(book.addPhrase(u"発行日より90日"_qs));
    QCOMPARE(memoGroup(lookups.connection(), 203),
             (QStringList{u"1:発行日より30日"_qs, u"3:発行日より60日"_qs, u"4:発行日より90日"_qs}));
    QCOMPARE(book.rows().back(), (MemoRow{4, u"発行日より90日"_qs}));
}

void LookupsTest::deletingAPhraseAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("left");
    // Answering yes deletes phrase 2; answering no leaves both phrases, in the table and in the
    // book.
    QTest::newRow("yes") << true << QStringList{u"1:工期 3ヶ月"_qs};
    QTest::newRow("no") << false << QStringList{u"1:工期 3ヶ月"_qs, u"2:工期 6ヶ月"_qs};
}

void LookupsTest::deletingAPhraseAsksFirst()
{
    QFETCH(bool, yes);
    QFETCH(QStringList, left);
    LookupDatabase lookups;
    insertMemos(lookups.connection(), 207, {u"工期 3ヶ月"_qs, u"工期 6ヶ月"_qs});
    // One scripted answer, which goes to the confirmation question.
    ScriptedMessages messages({yes});
    MemoBook book(lookups.connection(), messages);
    QVERIFY(book.open(207));
    QCOMPARE(book.deleteRowAt(1), yes);
    // The question is shown whatever the answer.
    QCOMPARE(messages.shown, QStringList{u"摘要マスターを削除しますか？"_qs});
    QCOMPARE(memoGroup(lookups.connection(), 207), left);
    QCOMPARE(book.rows().size(), size_t(left.size()));
}

void LookupsTest::anEditTheDatabaseRejectsChangesNothingAndTellsItsMessage()
{
    LookupDatabase lookups;
    insertMemos(lookups.connection(), 101, {u"新築工事"_qs});
    ScriptedMessages messages;
    MemoBook book(lookups.connection(), messages);
    QVERIFY(book.open(101));

    // Writing index 0 stores both the number 5 and the new text.
    QVERIFY(book.writeRow(0, {5, u"改築工事"_qs}));
    QCOMPARE(memoGroup(lookups.connection(), 101), QStringList{u"5:改築工事"_qs});

    // The phrase column holds 70 characters: a longer phrase is cut to them.
    const QString cut(70, u'長');
    // A 71-character text is stored as its first 70, and writeRow still reports success.
    QVERIFY(book.writeRow(0, {5, cut + u'長'}));
    QCOMPARE(memoGroup(lookups.connection(), 101), QStringList{u"5:"_qs + cut});

    // The order column is a SMALLINT: the database refuses 70000.
    QVERIFY(!book.writeRow(0, {70000, u"改築工事"_qs}));
    // The refused write shows exactly one message, the database's error text, and leaves both the
    // stored row and the book's row as they were.
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].contains(u"overflow"_qs), qPrintable(messages.shown[0]));
    QCOMPARE(memoGroup(lookups.connection(), 101), QStringList{u"5:"_qs + cut});
    QCOMPARE(book.rows()[0], (MemoRow{5, cut}));
}

QTEST_GUILESS_MAIN(LookupsTest)
#include "lookupstest.moc"
