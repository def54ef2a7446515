/*
 * Drives the master pickers and registration dialogs the way a user would, against a
 * MastersDatabase seeded by insertWorkTypes and insertOffice. Tests of a single window call its
 * load, accept and click methods directly. The keyboard tests instead queue a check with
 * inNextWindow and then call open, which shows the window modally, so the queued check runs inside
 * that window's event loop. inNextWindow must come before open, since open returns only once the
 * window has closed. Each test builds its Masters and Lookups over the one connection and a
 * ScriptedMessages, whose shown list the tests read back to check the messages.
 */
#include "masters/widgets/accountlist.h"
#include "masters/widgets/branchregistration.h"
#include "masters/widgets/calendarpicker.h"
#include "masters/widgets/compositepicker.h"
#include "masters/widgets/compositeregistrationdialog.h"
#include "masters/widgets/customerpicker.h"
#include "masters/widgets/materialpicker.h"
#include "masters/widgets/materialregistrationdialog.h"
#include "masters/widgets/materialtransferdialog.h"
#include "masters/widgets/memolist.h"
#include "masters/widgets/partpicker.h"
#include "masters/widgets/postalcodedictionary.h"
#include "masters/widgets/referencelist.h"
#include "masters/widgets/searchtable.h"
#include "masters/widgets/staffpicker.h"
#include "masters/widgets/supplierpicker.h"
#include "masters/widgets/taxratetable.h"
#include "masters/widgets/unitlist.h"
#include "masters/widgets/worktypelist.h"

#include "db/transaction.h"
#include "mastersdatabase.h"
#include "scriptedmessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::MastersDatabase;
using vela::test::ScriptedMessages;

namespace {

// Two large work types (BL 1 and 5) and, under BL 5, two middle ones (BM 1 and 2). load(5, 0) in
// the picker test expects exactly these two middle rows.
void insertWorkTypes(db::Connection &c)
{
    exec(c, u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) values (1,1,'仮設工事')"_qs);
    exec(c, u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) values (2,5,'内装工事')"_qs);
    exec(c, u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (1,5,1,'床')"_qs);
    exec(c, u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (2,5,2,'壁')"_qs);
}

// Something of every master a picker searches.
void insertOffice(db::Connection &c)
{
    insertWorkTypes(c);
    // Three materials under 5-2, two of which have ボード in the name, as the materials row of the
    // Enter test expects.
    vela::test::insertMaterials(c,
                                {{5, 2, 1, u"石膏ボード"_qs, u"12.5mm"_qs, u"枚"_qs, 620, 980},
                                 {5, 2, 2, u"ビニルクロス"_qs, u"量産品"_qs, u"㎡"_qs, 750, 1150},
                                 {5, 2, 3, u"強化石膏ボード"_qs, u"15mm"_qs, u"枚"_qs, 900, 1400}});
    // One or two rows per master, chosen so each key in the Enter test matches exactly one of
    // them: 6666 only 田中's telephone, 足場 only 東和足場, ﾀｶ only ﾀｶﾊｼ, フロア only クッションフロア張り, and 260
    // only 2600013.
    for (const char16_t *sql :
         {u"insert into MAS_TOKUI (T_CD,T_KEY,T_NAME01,T_TEL) values (12,'ﾀﾅｶ','田中 一郎',"
          "'045-555-6666')",
          u"insert into MAS_TOKUI (T_CD,T_KEY,T_NAME01,T_TEL) values (14,'ﾔﾏﾀﾞ','山田不動産',"
          "'03-1111-2222')",
          u"insert into MAS_SIIRE (T_CD,T_KEY,T_NAME01,T_TEL) values (3,'ﾄｳﾜ','東和足場',"
          "'03-1234-5678')",
          u"insert into MAS_SIIRE (T_CD,T_KEY,T_NAME01,T_TEL) values (4,'ﾐﾄﾞﾘ','緑塗装',"
          "'045-000-1111')",
          u"insert into MAS_SYAIN (CD,CD_SORT,CD_KEY,NAME) values (1,1,'ｻﾄｳ','佐藤 健一')",
          u"insert into MAS_SYAIN (CD,CD_SORT,CD_KEY,NAME) values (2,2,'ﾀｶﾊｼ','高橋 美咲')",
          u"insert into MAS_BUI (BUI,NAME_01,CNT) values (1,'床',1)",
          u"insert into MAS_SIAGE01 (CNT,BUI,BANGOU,NAME_01,NAME_02,KIN_01,KIN_02,TAN) values "
          "(1,1,1,'フローリング張り','複合','4800','6900','㎡')",
          u"insert into MAS_SIAGE01 (CNT,BUI,BANGOU,NAME_01,NAME_02,KIN_01,KIN_02,TAN) values "
          "(2,1,2,'クッションフロア張り','','2000','3000','㎡')",
          u"insert into LOOK_ZIP (ZIP_CD,KEN_NAME) values ('2200011','神奈川県')",
          u"insert into LOOK_ZIP (ZIP_CD,KEN_NAME) values ('2600013','千葉県')"})
        exec(c, QString::fromUtf16(sql));
}

// The pickers that search as a key is typed, and the dialogs of the masters.
enum class Window {
    Customers,
    Suppliers,
    Staff,
    Materials,
    Composites,
    PostalCodes,
    Memos,
    WorkTypes,
    Units,
    Accounts,
    References,
    Parts,
    Calendar,
    Branches,
    CompositeRegistration,
    MaterialRegistration,
    MaterialTransfer,
    TaxRates,
};

// Opens the window as the program does, modal, and returns when it was closed.
void open(Window window, Masters &masters, Lookups &lookups, db::Connection &c, ScriptedMessages &m)
{
    // Each case builds the window with the starting codes or lists the program would pass and
    // calls its modal method. The result is dropped because the tests check the window from inside
    // it.
    switch (window) {
    case Window::Customers:
        CustomerPicker(masters).pick();
        break;
    case Window::Suppliers:
        SupplierPicker(masters).pick();
        break;
    case Window::Staff:
        StaffPicker(masters).pick();
        break;
    case Window::Materials: {
        // Braces give the named picker its own scope inside the switch.
        MaterialPicker picker(masters, lookups);
        picker.pick(5, 2);
        break;
    }
    case Window::Composites:
        CompositePicker(masters).pick(1);
        break;
    case Window::PostalCodes:
        PostalCodeDictionary(masters).pick();
        break;
    case Window::Memos:
        MemoList(c, m).pick(101);
        break;
    case Window::WorkTypes:
        WorkTypeList(WorkTypeList::Columns::NameOnly).pick({{1, u"仮設工事"_qs}});
        break;
    case Window::Units:
        UnitList(lookups).pick();
        break;
    case Window::Accounts:
        AccountList(lookups).pick();
        break;
    case Window::References:
        ReferenceList().pick({{1, u"本社"_qs}});
        break;
    case Window::Parts:
        PartPicker().pick({{1, u"床"_qs}});
        break;
    case Window::Calendar:
        CalendarPicker().pick(QDate(2026, 5, 1));
        break;
    case Window::Branches: {
        BranchRegistration branches(masters);
        // The registration is loaded before exec shows it.
        branches.load();
        branches.exec();
        break;
    }
    case Window::CompositeRegistration: {
        CompositeForm form;
        form.bui = 1;
        form.name01 = u"床張り"_qs;
        CompositeRegistrationDialog(masters).edit(form, {});
        break;
    }
    case Window::MaterialRegistration: {
        MaterialForm form;
        form.bl = 5;
        form.bm = 2;
        form.name01 = u"石膏ボード"_qs;
        MaterialRegistrationDialog(masters, lookups).edit(form, u"PC1"_qs);
        break;
    }
    case Window::MaterialTransfer:
        MaterialTransferDialog(masters).ask(0);
        break;
    case Window::TaxRates:
        TaxRateTable(lookups).exec();
        break;
    }
}

// Runs `use` in the modal window that opens next, with the keys going where its focus is.
void inNextWindow(const std::function<void(QDialog *, QWidget *)> &use)
{
    // A zero-delay timer fires only once control is back in an event loop, which here is the modal
    // loop of the window that open shows next.
    QTimer::singleShot(0, [use] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "the window did not open");
        // Falls back to the dialog itself when nothing in it has focus, so key clicks still have a
        // receiver.
        use(dialog, dialog->focusWidget() ? dialog->focusWidget() : dialog);
        // A window left open is closed, so that the test fails instead of waiting.
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace

class PickersTest : public QObject
{
    Q_OBJECT
private slots:
    void takeAllTakesEveryMaterialFoundBeyondTheRowsShown();
    void thePickerOpensOnTheLinesWorkTypeOrWhereTheLastPickLeftIt();
    void theRegistrationDialogStoresWhatItsFieldsHold();
    void enterInTheKeyFieldSearchesAndGoesToTheFirstResult_data();
    void enterInTheKeyFieldSearchesAndGoesToTheFirstResult();
    void escapeClosesEveryPickerAndDialog_data();
    void escapeClosesEveryPickerAndDialog();
};

void PickersTest::takeAllTakesEveryMaterialFoundBeyondTheRowsShown()
{
    MastersDatabase d;
    insertWorkTypes(d.connection());
    {
        db::Transaction tx(d.connection());
        db::Statement insert
                = tx.prepare(u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,TANI) "
                             "values (5,2,:BS,:NAME01,'枚')"_qs);
        // 600 materials under 5-2, numbered BS 1 to 600, which is more than one chunk of the list
        // holds.
        for (int i = 1; i <= 600; ++i)
            insert.bind(u"BS"_qs, i).bind(u"NAME01"_qs, QStringLiteral("部材%1").arg(i)).execute();
        tx.commit();
    }
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    MaterialPicker picker(masters, lookups);
    QVERIFY(picker.load(5, 2));
    // With both codes given, load(5, 2) opens on the materials page, index 2.
    QCOMPARE(picker.pages()->currentIndex(), 2);
    // Only listChunk rows have been loaded into the list, and hasMore reports that more remain.
    QCOMPARE(picker.materialList()->entryCount(), listChunk);
    QVERIFY(picker.materialList()->hasMore());
    // Take all must also fetch the rows not yet loaded: all 600 come back, the last with cnt 600.
    picker.takeAllButton()->click();
    QVERIFY(picker.picked());
    const MaterialPick &pick = *picker.picked();
    QCOMPARE(pick.mode, PickMode::Materials);
    QCOMPARE(pick.rows.size(), size_t(600));
    QCOMPARE(pick.rows.back().cnt, std::optional<qint64>(600));
    QCOMPARE(pick.rows.back().name01, std::optional<QString>(u"部材600"_qs));
    // The picker keeps the codes it was loaded with in its state.
    QCOMPARE(picker.state().bl, 5);
    QCOMPARE(picker.state().bm, 2);
}

void PickersTest::thePickerOpensOnTheLinesWorkTypeOrWhereTheLastPickLeftIt()
{
    MastersDatabase d;
    insertWorkTypes(d.connection());
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    MaterialPicker picker(masters, lookups);

    // A line without codes starts on the large page; the second row taken alone.
    QVERIFY(picker.load(0, 0));
    // Codes 0 and 0 mean the line has none, so the large work-type tab is shown and current.
    QVERIFY(picker.pages()->isTabVisible(0));
    QCOMPARE(picker.pages()->currentIndex(), 0);
    // Entry 1 is the second row, 内装工事. A work-type pick carries no cnt, and posL becomes 2, which
    // the next load(0, 0) turns back into current entry 1.
    picker.largeList()->setCurrentEntry(1);
    picker.accept();
    QCOMPARE(picker.picked()->mode, PickMode::LargeWorkTypes);
    QCOMPARE(picker.picked()->rows.front().name01, std::optional<QString>(u"内装工事"_qs));
    QCOMPARE(picker.picked()->rows.front().cnt, std::nullopt);
    QCOMPARE(picker.state().posL, 2);

    // The next line without codes finds the list where the pick left it.
    QVERIFY(picker.load(0, 0));
    QCOMPARE(picker.largeList()->currentEntry(), 1);

    // A line with a large code opens on its middle work types.
    QVERIFY(picker.load(5, 0));
    QCOMPARE(picker.pages()->currentIndex(), 1);
    QCOMPARE(picker.middleList()->entryCount(), 2);
    picker.middleList()->selectAll();
    picker.accept();
    QCOMPARE(picker.picked()->mode, PickMode::MiddleWorkTypes);
    QCOMPARE(picker.picked()->rows.size(), size_t(2));
    QCOMPARE(picker.picked()->rows.back().cnt, std::optional<qint64>(2));
    QCOMPARE(picker.picked()->rows.back().bm, 2);
}

void PickersTest::theRegistrationDialogStoresWhatItsFieldsHold()
{
    MastersDatabase d;
    insertWorkTypes(d.connection());
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    MaterialRegistrationDialog dialog(masters, lookups);
    MaterialForm form;
    form.bl = 5;
    form.bm = 2;
    form.name01 = u"石膏ボード"_qs;
    form.tani = u"枚"_qs;
    form.kin02 = 1200;
    // prefill shows kin02 1200 with a thousands separator as 1,200.
    dialog.prefill(form, u"PC1"_qs);
    QCOMPARE(dialog.field(u"E_KIN_02"_qs)->text(), u"1,200"_qs);
    dialog.field(u"E_KIN_01"_qs)->setText(u"800"_qs);
    // With the name cleared, registering stops at the message asking for a name. The final check,
    // which finds a single row, shows this first click stored nothing.
    dialog.field(u"E_NAME01"_qs)->clear();
    dialog.registerButton()->click();
    QCOMPARE(messages.shown, QStringList{u"名称を入力して下さい。"_qs});

    dialog.field(u"E_NAME01"_qs)->setText(u"石膏ボード"_qs);
    dialog.registerButton()->click();
    // The second click shows registeredMessage and accepts the dialog. It stores 5-2-1 with the
    // typed KIN_01 of 800 and the prefilled KIN_02 of 1200.
    QCOMPARE(messages.shown.last(), registeredMessage());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(vela::test::materialRows(d.connection()),
             QStringList{u"5-2-1 石膏ボード/-/枚 800 1200"_qs});
}

void PickersTest::enterInTheKeyFieldSearchesAndGoesToTheFirstResult_data()
{
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("found");
    // keyField is the object name of the QLineEdit in each window, and found is how many of
    // insertOffice's rows the key should match.
    QTest::newRow("customers by telephone") << Window::Customers << u"T_NAME"_qs << u"6666"_qs << 1;
    QTest::newRow("suppliers by name") << Window::Suppliers << u"E_KEY"_qs << u"足場"_qs << 1;
    QTest::newRow("staff by reading") << Window::Staff << u"E_KEY"_qs << u"ﾀｶ"_qs << 1;
    // ボード matches both 石膏ボード and 強化石膏ボード.
    QTest::newRow("materials by name") << Window::Materials << u"Edit_KEY1"_qs << u"ボード"_qs << 2;
    QTest::newRow("composites by name") << Window::Composites << u"Edit1"_qs << u"フロア"_qs << 1;
    QTest::newRow("postal codes by code") << Window::PostalCodes << u"E_ZIP"_qs << u"260"_qs << 1;
}

void PickersTest::enterInTheKeyFieldSearchesAndGoesToTheFirstResult()
{
    QFETCH(Window, window);
    QFETCH(QString, keyField);
    QFETCH(QString, key);
    QFETCH(int, found);
    MastersDatabase d;
    insertOffice(d.connection());
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    bool checked = false;
    inNextWindow([&](QDialog *dialog, QWidget *) {
        auto *field = dialog->findChild<QLineEdit *>(keyField);
        QVERIFY(field);
        field->setFocus();
        // as typed: the text arrives through the input method, then Enter
        QInputMethodEvent typed;
        typed.setCommitString(key);
        QCoreApplication::sendEvent(field, &typed);
        // Enter must search and move the focus to the result table without taking a row.
        QTest::keyClick(field, Qt::Key_Return);
        auto *list = qobject_cast<QTableWidget *>(dialog->focusWidget());
        QVERIFY2(list, "Enter left the focus in the key field");
        QVERIFY(dialog->isVisible()); // Enter took nothing yet
        int shown = 0;
        // Only rows whose first cell has text count toward found.
        for (int r = 0; r < list->rowCount(); ++r)
            shown += list->item(r, 0) && !list->item(r, 0)->text().isEmpty() ? 1 : 0;
        QCOMPARE(shown, found);
        QCOMPARE(list->currentRow(), 0);
        checked = true;
    });
    // open returns after the queued check has run and the window has closed; checked shows that
    // the check ran at all.
    open(window, masters, lookups, d.connection(), messages);
    QVERIFY(checked);
}

void PickersTest::escapeClosesEveryPickerAndDialog_data()
{
    QTest::addColumn<Window>("window");
    const std::pair<const char *, Window> windows[] = {
            {"customer picker", Window::Customers},
            {"supplier picker", Window::Suppliers},
            {"staff picker", Window::Staff},
            {"material picker", Window::Materials},
            {"composite picker", Window::Composites},
            {"postal codes", Window::PostalCodes},
            {"memo phrases", Window::Memos},
            {"work types", Window::WorkTypes},
            {"units", Window::Units},
            {"accounts", Window::Accounts},
            {"reference list", Window::References},
            {"parts", Window::Parts},
            {"calendar", Window::Calendar},
            {"branch registration", Window::Branches},
            {"composite registration", Window::CompositeRegistration},
            {"material registration", Window::MaterialRegistration},
            {"material transfer", Window::MaterialTransfer},
            {"tax rates", Window::TaxRates},
    };
    // Each window becomes a data row named by its label.
    for (const auto &[name, window] : windows)
        QTest::newRow(name) << window;
}

void PickersTest::escapeClosesEveryPickerAndDialog()
{
    QFETCH(Window, window);
    MastersDatabase d;
    insertOffice(d.connection());
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    bool closed = false;
    // Escape goes to whatever widget has focus when the window opens, as a user's key press would.
    inNextWindow([&closed](QDialog *dialog, QWidget *keys) {
        QTest::keyClick(keys, Qt::Key_Escape);
        // Closed means the window is hidden with the Rejected result, not accepted.
        closed = !dialog->isVisible() && dialog->result() == QDialog::Rejected;
    });
    open(window, masters, lookups, d.connection(), messages);
    QVERIFY(closed);
    // Escape must close the window without showing any message; any messages that did appear are
    // joined with | into the failure text.
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.join(u'|')));
}

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(PickersTest)
#include "pickerstest.moc"
