/*
 * Walks the main window through pickers as a user would, with keys, clicks and double-clicks, and
 * checks what reaches the local working set. PickerWindow opens a fresh workstation under the test
 * server root, fills the Estimate database's masters and three local lines, then shows MainWindow;
 * its accessors reach buttons, cells, cover fields and stored lines. Each whenOpen handler is
 * given before the key or click that opens its dialog, and the checks after that action read what
 * the handler chose.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "masters/widgets/customerpicker.h"
#include "masters/widgets/materialpicker.h"
#include "masters/widgets/referencelist.h"
#include "masters/widgets/searchtable.h"
#include "masters/widgets/staffpicker.h"
#include "sheet/sheetdata.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "modaldialog.h"
#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace vela;
using namespace vela::app;

using vela::test::exec;
using vela::test::whenOpen;

namespace {

// A workstation whose Estimate database has one large work type with two middle ones, a few
// materials, customers, staff and branches; the working set holds a work type with a breakdown
// line and a detail line of quantity 3 that has no name yet.
struct PickerWindow
{
    // root is built before session because members initialise in declaration order, so the
    // workstation folder exists when loadSettings reads it; QTemporaryDir replaces the XXXXXX with
    // characters of its own.
    PickerWindow()
        : root(test::testServerRoot() + u"/pickers-XXXXXX"_qs)
        , session(loadSettings(test::testWorkstation(root.path())))
    {
        session.open();
        db::Connection &masters = session.estimate();
        exec(masters,
             u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) values (1,5,'内装工事')"_qs);
        exec(masters,
             u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (1,5,1,'床')"_qs);
        exec(masters,
             u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (2,5,2,'壁')"_qs);
        // Three materials belong to the second middle type and one to the first, so picking 壁
        // lists three and typing ボード leaves two.
        for (const char16_t *row : {u"(5,2,1,'石膏ボード','12.5mm','枚',620,980,1)",
                                    u"(5,2,2,'ビニルクロス','量産品','㎡',750,1150,3)",
                                    u"(5,2,3,'強化石膏ボード','15mm','枚',900,1400,1)",
                                    u"(5,1,1,'フローリング','複合 12mm','㎡',4800,6900,1)"})
            exec(masters,
                 u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI,KIN_01,"
                 "KIN_02,KU_KAMOKU) values "_qs
                         + QString::fromUtf16(row));
        exec(masters,
             u"insert into MAS_TOKUI (T_CD,T_KEY,T_NAME01,T_NAME02,T_TEL) values "
             "(12,'ﾀﾅｶ','田中 一郎','様','045-555-6666')"_qs);
        exec(masters,
             u"insert into MAS_TOKUI (T_CD,T_KEY,T_NAME01,T_TEL) values "
             "(14,'ﾔﾏﾀﾞ','株式会社 山田不動産','03-1111-2222')"_qs);
        exec(masters,
             u"insert into MAS_SYAIN (CD,CD_SORT,CD_KEY,NAME) values (3,1,'ｻﾄｳ','佐藤 健一')"_qs);
        exec(masters, u"insert into LOOK_SITEN (CD,NAME) values (2,'横浜支店')"_qs);

        // The three lines go in one transaction, committed before MainWindow is built.
        db::Transaction tx(session.local());
        insertLine(tx, test::pricedLine({1, 0, 0, 1}, u"内装工事"_qs, u"1"_qs));
        insertLine(tx, test::pricedLine({1, 1, 0, 1}, u"壁仕上げ"_qs, u"1"_qs));
        insertLine(tx, test::pricedLine({1, 1, 1, 1}, QString(), u"3"_qs));
        tx.commit();
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        window->activateWindow();
    }
    // Runs before the members are destroyed, so the window is told it closes itself while it still
    // exists; window then goes before messages, session and root, in reverse declaration order.
    ~PickerWindow() { window->setClosingItself(true); }

    // Processing events after the click lets work the click queued finish before the caller checks
    // the window.
    void click(const QString &button) const
    {
        window->findChild<QPushButton *>(button)->click();
        QCoreApplication::processEvents();
    }
    // Page 3 is the detail sheet, reached in the tests by three SB_DOWN clicks.
    sheet::SheetView *detailGrid() const { return window->sheetPage(3)->view(); }
    QLineEdit *field(const QString &name) const { return window->coverPage()->field(name); }
    // Reads in its own transaction, so it sees what the window has stored; the first two levels
    // are fixed at 1 and s picks the line.
    sheet::Line storedDetail(qint64 s)
    {
        db::Transaction tx(session.local());
        return test::lineAt(tx, 1, 1, s);
    }

    QTemporaryDir root;
    Session session;
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
};

void enterOn(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

} // namespace

class PickerWalkTest : public QObject
{
    Q_OBJECT
private slots:
    void aDetailLineIsFilledFromTheMaterialPickerAndCalculated();
    void theCoverPagesCustomerStaffAndBranchArePickedAndStored();
};

void PickerWalkTest::aDetailLineIsFilledFromTheMaterialPickerAndCalculated()
{
    PickerWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.click(u"SB_DOWN0"_qs);
    w.click(u"SB_DOWN1"_qs);
    w.click(u"SB_DOWN2"_qs);
    // Three SB_DOWN clicks take the window from the cover page down to the detail sheet, page 3.
    QCOMPARE(w.window->pages()->currentIndex(), 3);
    sheet::SheetView *grid = w.detailGrid();
    grid->setFocus();
    grid->focusCell(0, u"NAME01"_qs);

    // Enter on the empty name opens the picker; with one large work type it starts on the
    // middle page. The material page lists the materials of 壁, narrowed as the key is typed.
    whenOpen<masters::MaterialPicker>([](masters::MaterialPicker *picker) {
        QVERIFY(!picker->pages()->isTabVisible(0));
        QCOMPARE(picker->pages()->currentIndex(), 1);
        // Entry 1 is 壁, whose three materials fill the material page.
        picker->middleList()->setCurrentEntry(1);
        picker->pages()->setCurrentIndex(2);
        QCOMPARE(picker->materialList()->entryCount(), 3);
        test::typeAndEnter(picker->key1(), u"ボード"_qs);
        QCOMPARE(picker->materialList()->entryCount(), 2);
        picker->materialList()->setFocus();
        picker->materialList()->setCurrentEntry(0);
        enterOn(picker->materialList());
    });
    // This Enter on the empty name opens the picker, and the handler above works it while it is
    // shown.
    enterOn(grid);
    QCoreApplication::processEvents();

    // The line keeps its quantity 3 and takes 980 and 620 from the material: 3 × 980 = 2,940 and 3
    // × 620 = 1,860; the grid shows the first with a thousands separator.
    const sheet::Line filled = w.storedDetail(1);
    QCOMPARE(filled.name01, std::optional<QString>(u"石膏ボード"_qs));
    QCOMPARE(test::figures(filled), u"1 | 3 3 枚 | 980/620 | 2940/1860"_qs);
    QCOMPARE(test::cell(grid, 0, u"KIN_MITU"_qs), u"2,940"_qs);

    // A double-click on the name takes the picker again, which opens on the line's own work
    // type; two marked materials: the first replaces the line, the second follows it.
    whenOpen<masters::MaterialPicker>([](masters::MaterialPicker *picker) {
        QCOMPARE(picker->pages()->currentIndex(), 2);
        masters::SearchTable *list = picker->materialList();
        // Rows 1 and 2 are marked together, and accept takes both at once.
        list->selectRow(1);
        list->selectionModel()->select(list->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        picker->accept();
    });
    const QRect cell = grid->visualRect(grid->model()->index(0, sheet::columnOf(u"NAME01"_qs)));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCoreApplication::processEvents();
    // ビニルクロス replaces the line: 3 × 1,150 = 3,450 and 3 × 750 = 2,250; 強化石膏ボード becomes a new line
    // with cnt 2 right after it.
    QCOMPARE(w.storedDetail(1).name01, std::optional<QString>(u"ビニルクロス"_qs));
    QCOMPARE(test::figures(w.storedDetail(1)), u"3 | 3 3 ㎡ | 1150/750 | 3450/2250"_qs);
    QCOMPARE(w.storedDetail(2).name01, std::optional<QString>(u"強化石膏ボード"_qs));
    QCOMPARE(w.storedDetail(2).key.cnt, 2);
    // Neither pick may have shown a message.
    QVERIFY(w.messages.shown.isEmpty());
}

void PickerWalkTest::theCoverPagesCustomerStaffAndBranchArePickedAndStored()
{
    PickerWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));

    // Typing たなか finds the customer whose key is ﾀﾅｶ, so the search matches across kana forms; the
    // handler then takes that one with Enter on the list.
    whenOpen<masters::CustomerPicker>([](masters::CustomerPicker *picker) {
        QCOMPARE(picker->list()->entryCount(), 2);
        test::typeAndEnter(picker->keyField(), u"たなか"_qs);
        // Enter in the key box goes to the list; it takes nothing yet.
        QVERIFY(picker->isVisible());
        QVERIFY(picker->list()->hasFocus());
        QCOMPARE(picker->list()->entryCount(), 1);
        enterOn(picker->list());
    });
    // A double-click on the name field opens the customer picker; the name is joined from T_NAME01
    // and T_NAME02 with a space, and the code goes to E_T_CD.
    QTest::mouseDClick(w.field(u"E_NAME01"_qs), Qt::LeftButton);
    QCOMPARE(w.field(u"E_NAME01"_qs)->text(), u"田中 一郎 様"_qs);
    QCOMPARE(w.field(u"E_T_CD"_qs)->text(), u"12"_qs);

    whenOpen<masters::StaffPicker>([](masters::StaffPicker *picker) {
        QCOMPARE(picker->list()->entryCount(), 1);
        enterOn(picker->list());
    });
    // Enter on the staff field opens its picker, which lists the single staff row.
    w.field(u"E_NAME07"_qs)->setFocus();
    enterOn(w.field(u"E_NAME07"_qs));
    QCOMPARE(w.field(u"E_NAME07"_qs)->text(), u"佐藤 健一"_qs);
    QCOMPARE(w.field(u"E_TANTOU_CD1"_qs)->text(), u"3"_qs);

    // The branch list has one row; accept takes it, filling the code field and the branch name
    // label.
    whenOpen<masters::ReferenceList>([](masters::ReferenceList *list) {
        QCOMPARE(list->table()->rowCount(), 1);
        list->accept();
    });
    w.field(u"E_CD_SITEN"_qs)->setFocus();
    enterOn(w.field(u"E_CD_SITEN"_qs));
    QCOMPARE(w.field(u"E_CD_SITEN"_qs)->text(), u"2"_qs);
    QCOMPARE(w.window->findChild<QLabel *>(u"L_SITEN_NAME"_qs)->text(), u"横浜支店"_qs);

    // SB_HYOUSI is clicked before M_1 is read, and the values come back from the database, so they
    // must have been stored and not only shown in the fields.
    w.click(u"SB_HYOUSI"_qs);
    db::Transaction tx(w.session.local());
    const db::Row header
            = tx.queryOne(u"select T_CD,NAME01,NAME07,TANTOU_CD1,CD_SITEN from M_1"_qs);
    QCOMPARE(header.int64(u"T_CD"_qs), std::optional<qint64>(12));
    QCOMPARE(header.text(u"NAME01"_qs), std::optional<QString>(u"田中 一郎 様"_qs));
    QCOMPARE(header.text(u"NAME07"_qs), std::optional<QString>(u"佐藤 健一"_qs));
    QCOMPARE(header.int64(u"TANTOU_CD1"_qs), std::optional<qint64>(3));
    QCOMPARE(header.int64(u"CD_SITEN"_qs), std::optional<qint64>(2));
    QVERIFY(w.messages.shown.isEmpty());
}

QTEST_MAIN(PickerWalkTest)
#include "pickerwalktest.moc"
