/*
 * Widget tests for the masters dialogs: the memo list, the unit list, the tax rate table and the
 * calendar picker. Each test builds its own LookupDatabase and hands its connection, wrapped with
 * ScriptedMessages, to the widget under test. It drives the widget with QTest keys and clicks,
 * then checks the stored rows through memoGroup or a query, and checks the messages shown. A modal
 * pick needs whenShown called before it, because the keys can only run inside the loop that pick
 * starts.
 */
#include "masters/widgets/calendarpicker.h"
#include "masters/widgets/memolist.h"
#include "masters/widgets/taxratetable.h"
#include "masters/widgets/unitlist.h"

#include "db/transaction.h"
#include "lookupdatabase.h"
#include "scriptedmessages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::insertMemos;
using vela::test::LookupDatabase;
using vela::test::memoGroup;
using vela::test::ScriptedMessages;

namespace {

// Column 0 holds the № that orders the memo rows, so the phrase text sits in column 1.
constexpr int nameColumn = 1;

// Edits a cell as a user does: F2 opens it, the text replaces what was there (Japanese text
// arrives whole, as an input method commits it), Enter posts it into the list.
void typeInto(QTableWidget *table, int row, int column, const QString &text)
{
    table->setCurrentCell(row, column);
    QTest::keyClick(table, Qt::Key_F2);
    // F2 opens an in-place editor that takes focus, so the focus widget is the editor; on failure
    // QVERIFY returns from this helper only, and the caller's own checks then fail.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // Selecting first makes the insert replace the cell's text instead of adding to it.
    editor->selectAll();
    editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the commit posted by Return reach the list before the caller checks the database.
    QCoreApplication::processEvents();
}

void showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    // Key clicks reach only an active window, so typing before activation would be lost.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Runs keys inside the modal loop that the next call starts; a dialog that ignores them is
// closed so that the test fails instead of hanging.
void whenShown(QDialog *dialog, std::function<void()> keys)
{
    // A zero timer fires only once an event loop runs, which here is the modal loop of the
    // caller's next call. The dialog as context drops both timers if it is destroyed.
    QTimer::singleShot(0, dialog, [dialog, keys] {
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        keys();
    });
    QTimer::singleShot(5000, dialog, [dialog] {
        // done() ends the modal loop, so the pick returns empty and the test's comparison fails.
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void aMemoEditIsWrittenWhenTheCursorLeavesTheRowAndOnOk();
    void aMemoEditTheDatabaseRefusesShowsItsMessageAndTheStoredText();
    void enterInTheNewPhraseBoxAddsThePhraseAndKeepsTheListOpen();
    void enterOrADoubleClickTakesThePhraseAndEscTakesNothing();
    void ctrlDeleteDeletesTheCurrentPhraseAfterAYes();
    void theUnitListTakesTheRowChosenWithTheKeyboard();
    void theTaxRateTableRegistersFromItsFieldsAndDropsUndatedRowsOnClosing();
    void theCalendarIsJapaneseWhateverTheSystemLocale();
};

void DialogsTest::aMemoEditIsWrittenWhenTheCursorLeavesTheRowAndOnOk()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    insertMemos(c, 201, {u"東京都新宿区西新宿"_qs, u"横浜市西区"_qs});
    ScriptedMessages messages;
    MemoList list(c, messages);
    QCOMPARE(list.objectName(), u"TForm_memo"_qs);
    list.load(201);
    showActive(&list);

    typeInto(list.table(), 0, nameColumn, u"東京都港区"_qs);
    // Typing alone writes nothing; the row stays as loaded until the cursor leaves it.
    QCOMPARE(memoGroup(c, 201), (QStringList{u"1:東京都新宿区西新宿"_qs, u"2:横浜市西区"_qs}));
    QTest::keyClick(list.table(), Qt::Key_Down);
    // Down leaves row 0, and that move writes its edit.
    QCOMPARE(memoGroup(c, 201), (QStringList{u"1:東京都港区"_qs, u"2:横浜市西区"_qs}));

    // The № decides the order from the next opening on; OK writes the row still under edit.
    typeInto(list.table(), 1, 0, u"0"_qs);
    // Accepting writes row 1's new № 0, which sorts it ahead of the row numbered 1.
    list.accept();
    QCOMPARE(memoGroup(c, 201), (QStringList{u"0:横浜市西区"_qs, u"1:東京都港区"_qs}));
    // Row 1 is still current after the edit, so its text is the one picked.
    QCOMPARE(list.picked(), std::optional<QString>(u"横浜市西区"_qs));
    QCOMPARE(messages.shown, QStringList());
}

void DialogsTest::aMemoEditTheDatabaseRefusesShowsItsMessageAndTheStoredText()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    insertMemos(c, 202, {u"駐車場は別途"_qs, u"養生を含む"_qs});
    // The before-update trigger raises this exception for the name 禁止, so the database refuses
    // that one update.
    exec(c, u"create exception MEMO_REFUSED '使えない語です'"_qs);
    exec(c,
         u"create trigger LOOK_MEMO_REFUSE for LOOK_MEMO before update as begin "
         "if (new.NAME = '禁止') then exception MEMO_REFUSED; end"_qs);
    ScriptedMessages messages;
    MemoList list(c, messages);
    list.load(202);
    showActive(&list);

    typeInto(list.table(), 0, nameColumn, u"禁止"_qs);
    QTest::keyClick(list.table(), Qt::Key_Down);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown[0].contains(u"使えない語です"_qs), qPrintable(messages.shown[0]));
    // After the refusal the cell shows the stored text again, but the cursor still moves on to row
    // 1.
    QCOMPARE(list.table()->item(0, nameColumn)->text(), u"駐車場は別途"_qs);
    QCOMPARE(list.table()->currentRow(), 1);

    // The next edit goes through as usual.
    typeInto(list.table(), 1, nameColumn, u"養生費を含む"_qs);
    QTest::keyClick(list.table(), Qt::Key_Up);
    QCOMPARE(memoGroup(c, 202), (QStringList{u"1:駐車場は別途"_qs, u"2:養生費を含む"_qs}));
    // The count is unchanged, so the later write showed no further message.
    QCOMPARE(messages.shown.size(), 1);
}

void DialogsTest::enterInTheNewPhraseBoxAddsThePhraseAndKeepsTheListOpen()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    insertMemos(c, 205, {u"木造2階建て"_qs});
    ScriptedMessages messages;
    MemoList list(c, messages);
    list.load(205);
    showActive(&list);

    list.newPhraseField()->setFocus();
    list.newPhraseField()->insert(u"鉄骨造3階建て"_qs);
    QTest::keyClick(list.newPhraseField(), Qt::Key_Return);
    QVERIFY(list.isVisible());
    // The new phrase takes the next number, 2, after the existing 1.
    QCOMPARE(memoGroup(c, 205), (QStringList{u"1:木造2階建て"_qs, u"2:鉄骨造3階建て"_qs}));
    QCOMPARE(list.table()->rowCount(), 2);
    QCOMPARE(list.newPhraseField()->text(), QString());
}

void DialogsTest::enterOrADoubleClickTakesThePhraseAndEscTakesNothing()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    insertMemos(c, 206, {u"消費税は別途"_qs, u"諸経費を含む"_qs});
    ScriptedMessages messages;
    MemoList list(c, messages);

    whenShown(&list, [&] {
        QTest::keyClick(list.table(), Qt::Key_Down);
        QTest::keyClick(list.table(), Qt::Key_Return);
    });
    // pick loads group 206 and runs the list modally; Down then Return takes row 1.
    QCOMPARE(list.pick(206), std::optional<QString>(u"諸経費を含む"_qs));

    whenShown(&list, [&] {
        // A double-click arrives after the press and release of its first click.
        const QRect first = list.table()->visualItemRect(list.table()->item(0, nameColumn));
        QTest::mouseClick(list.table()->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(list.table()->viewport(), Qt::LeftButton, {}, first.center());
    });
    QCOMPARE(list.pick(206), std::optional<QString>(u"消費税は別途"_qs));

    whenShown(&list, [&] { QTest::keyClick(list.table(), Qt::Key_Escape); });
    // Esc returns nothing, and the rows below show that the pick wrote nothing either.
    QCOMPARE(list.pick(206), std::nullopt);
    QCOMPARE(memoGroup(c, 206), (QStringList{u"1:消費税は別途"_qs, u"2:諸経費を含む"_qs}));
}

void DialogsTest::ctrlDeleteDeletesTheCurrentPhraseAfterAYes()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    insertMemos(c, 207, {u"約1ヶ月"_qs, u"約2ヶ月"_qs});
    // One scripted yes answers the delete confirmation.
    ScriptedMessages messages({true});
    MemoList list(c, messages);
    list.load(207);
    showActive(&list);

    list.table()->setCurrentCell(0, nameColumn);
    QTest::keyClick(list.table(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(messages.shown, QStringList{u"摘要マスターを削除しますか？"_qs});
    // Deleting row 1 leaves the other row's number at 2; the rest are not renumbered.
    QCOMPARE(memoGroup(c, 207), QStringList{u"2:約2ヶ月"_qs});
    QCOMPARE(list.table()->rowCount(), 1);
}

void DialogsTest::theUnitListTakesTheRowChosenWithTheKeyboard()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    // The first unit has no KETA; the second has KETA 2, and the pick below reads it back.
    exec(c, u"INSERT INTO LOOK_TANI (CD,NAME) VALUES (1,'式')"_qs);
    exec(c, u"INSERT INTO LOOK_TANI (CD,NAME,KETA) VALUES (2,'㎡',2)"_qs);
    ScriptedMessages messages;
    masters::Lookups source(c, messages);
    UnitList list(source);
    QCOMPARE(list.objectName(), u"TForm_tani_sel"_qs);
    QCOMPARE(list.windowTitle(), u"単位選択"_qs);

    whenShown(&list, [&] {
        QTest::keyClick(list.table(), Qt::Key_Down);
        QTest::keyClick(list.table(), Qt::Key_Return);
    });
    const std::optional<Unit> unit = list.pick();
    QVERIFY(unit);
    QCOMPARE(unit->name, u"㎡"_qs);
    QCOMPARE(unit->code, std::optional<qint64>(2));
    QCOMPARE(unit->keta, std::optional<qint64>(2));

    whenShown(&list, [&] { QTest::keyClick(list.table(), Qt::Key_Escape); });
    QVERIFY(!list.pick());
}

void DialogsTest::theTaxRateTableRegistersFromItsFieldsAndDropsUndatedRowsOnClosing()
{
    LookupDatabase lookups;
    db::Connection &c = lookups.connection();
    ScriptedMessages messages;
    masters::Lookups source(c, messages);
    TaxRateTable rates(source);
    rates.reload();
    showActive(&rates);
    // The lookup database starts with one rate row, dated 2020/10/01.
    QCOMPARE(rates.table()->rowCount(), 1);
    QCOMPARE(rates.table()->item(0, 0)->text(), u"2020/10/01"_qs);

    const auto field = [&](const char *name) {
        return rates.findChild<QLineEdit *>(QLatin1String(name));
    };
    field("yearField")->setText(u"2020"_qs);
    field("monthField")->setText(u"10"_qs);
    field("dayField")->setText(u"1"_qs);
    field("rateField")->setText(u"8"_qs);
    field("rateField")->setFocus();
    QTest::keyClick(field("rateField"), Qt::Key_Return);
    // Registering the same date again replaces that row instead of adding one, and the rate shows
    // with two decimals.
    QCOMPARE(rates.table()->rowCount(), 1);
    QCOMPARE(rates.table()->item(0, 1)->text(), u"8.00"_qs);

    // A row with no date is put in directly. Closing with Esc must delete it, which leaves only
    // the registered row.
    exec(c, u"INSERT INTO LOOK_TAX_RATE (E_DATE01,RATE) VALUES (null,5)"_qs);
    QTest::keyClick(&rates, Qt::Key_Escape);
    QVERIFY(!rates.isVisible());
    db::Transaction tx(c);
    const auto rows = tx.query(u"select * from LOOK_TAX_RATE"_qs);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].date(u"E_DATE01"_qs), QDate(2020, 10, 1));
    QCOMPARE(rows[0].real(u"RATE"_qs), 8.0);
    QCOMPARE(messages.shown, QStringList());
}

// QTEST_MAIN defines main, which makes a QApplication and runs the slots in declaration order.
QTEST_MAIN(DialogsTest)
void DialogsTest::theCalendarIsJapaneseWhateverTheSystemLocale()
{
    // With the default locale set to C, any Japanese text must come from the picker's own locale.
    QLocale::setDefault(QLocale::c());
    CalendarPicker picker;
    picker.calendar()->setCurrentPage(2026, 10);
    showActive(&picker);
    // These are QCalendarWidget's own navigation buttons, found by their object names.
    auto *year = picker.findChild<QToolButton *>(u"qt_calendar_yearbutton"_qs);
    auto *month = picker.findChild<QToolButton *>(u"qt_calendar_monthbutton"_qs);
    QVERIFY(year && month);
    QCOMPARE(year->text() + month->text(), u"2026年10月"_qs);
    // The year stands left of the month, as in the Japanese order 2026年10月.
    QVERIFY(year->x() < month->x());
    QCOMPARE(picker.calendar()->firstDayOfWeek(), Qt::Sunday);
    // Day 7 is Sunday in QLocale's numbering, and its short Japanese name is 日.
    QCOMPARE(picker.calendar()->locale().dayName(7, QLocale::ShortFormat), u"日"_qs);
}

#include "dialogstest.moc"
