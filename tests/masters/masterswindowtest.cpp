/*
 * Qt Test cases that drive the masters window through its real widgets against a fresh masters
 * database. Each case builds a Program, then seeds rows with SQL or the helpers. It acts through
 * grid editors, buttons, check boxes and a timer-answered modal form, and checks both what the
 * pages show and what the tables hold. ScriptedMessages records every message shown and supplies
 * the scripted answers to questions. One case also reads the edited master through MaterialPicker
 * on the same connection.
 */
#include "masters/widgets/masterswindow.h"
#include "masters/lookups.h"
#include "masters/mastereditor.h"
#include "masters/masters.h"
#include "masters/widgets/compositespage.h"
#include "masters/widgets/masterform.h"
#include "masters/widgets/mastermodel.h"
#include "masters/widgets/mastertablepage.h"
#include "masters/widgets/materialpicker.h"
#include "masters/widgets/searchtable.h"

#include "db/transaction.h"
#include "fixedclock.h"
#include "mastersdatabase.h"
#include "scriptedmessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::MastersDatabase;
using vela::test::ScriptedMessages;

namespace {

// The fixed time the Program's clock reports.
const QDateTime now(QDate(2026, 5, 1), QTime(10, 0));

// An office with two large work types, the middle ones of the first, and two boards.
void insertOffice(db::Connection &c)
{
    // Large types 1 and 2, with both middle types under large 1 only. Selecting large 2 therefore
    // leaves the middle page empty.
    exec(c, u"INSERT INTO MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) VALUES (1,1,'内装工事')"_qs);
    exec(c, u"INSERT INTO MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) VALUES (2,2,'塗装工事')"_qs);
    exec(c, u"INSERT INTO MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) VALUES (1,1,1,'ボード')"_qs);
    exec(c, u"INSERT INTO MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) VALUES (2,1,2,'クロス')"_qs);
    // Fields fill in TestMaterial order: bl, bm, bs, names, unit, cost, price. Both materials sit
    // under large 1 and middle 1, with BS 1 and 2, and are not retired.
    test::insertMaterials(c,
                          {{1, 1, 1, u"石膏ボード"_qs, u"12.5mm"_qs, u"枚"_qs, 600, 980},
                           {1, 1, 2, u"合板"_qs, u"構造用"_qs, u"枚"_qs, 1500, 2000}});
}

// Types into the cell's editor and presses Enter, as a user edits a grid cell.
void typeIntoCell(QTableView *view, int row, int column, const QString &text)
{
    // Making the cell current before edit() opens the delegate's editor on that exact cell.
    const QModelIndex index = view->model()->index(row, column);
    view->setCurrentIndex(index);
    view->edit(index);
    // the open editor: editors closed before wait hidden for their deletion
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    QVERIFY(editor);
    editor->selectAll();
    // insert types any text, where key clicks know only ASCII
    editor->insert(text);
    // Return ends the edit as a user would, so the page's own commit path runs.
    QTest::keyClick(editor, Qt::Key_Return);
    // the delegate commits the editor's text after the key
    QCoreApplication::processEvents();
}

// Finds the view column showing a database column by its field. Returns -1 when no field shows it.
int columnOf(const MasterModel *model, const QString &column)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->fieldOfColumn(c).column == column)
            return c;
    return -1;
}

// Answers the next modal form: the texts typed into its fields by column, then OK.
void answerForm(const QList<std::pair<QString, QString>> &typed)
{
    // The click that opens the form blocks in the form's modal loop. A zero-delay timer fires
    // inside that loop, when the form is the active modal widget. So answerForm must be called
    // before the click.
    QTimer::singleShot(0, [typed] {
        auto *form = qobject_cast<MasterForm *>(QApplication::activeModalWidget());
        QVERIFY(form);
        for (const auto &[column, text] : typed)
            qobject_cast<QLineEdit *>(form->input(column))->setText(text);
        // accept() ends the modal loop, and the click that opened the form returns.
        form->accept();
    });
}

// Members are built in declaration order, so the database, messages and clock exist before the
// editor that takes them, and the editor exists before the window.
struct Program
{
    MastersDatabase database;
    ScriptedMessages messages;
    test::FixedClock clock{now};
    // The workstation name; the customer test expects it stored in PC_NAME.
    MasterEditor editor{database.connection(), messages, clock, QStringLiteral("PC-2")};
    MastersWindow window{editor};
};

} // namespace

class MastersWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void aPriceEditedInTheMaterialPageIsWhatTheMaterialPickerShows();
    void anEditAnotherWorkstationOvertookShowsTheirsWhenNotOverwritten();
    void aCustomerAddedThroughTheDetailFormGetsItsCodeAndReading();
    void theWorkTypePageShowsTheMiddleTypesOfTheLargeOneAndKeepsTheirOrder();
    void retiredRowsShowAgainWithTheFilterAndAreRestored();
    void aLargeMasterShowsItsFirstRowsAndReadsTheRestWhenScrolledOrSearched();
    void componentsEditedOnTheCompositePageMakeTheHeadTheirSum();
};

// The page opens on the first large and middle types, where both seeded materials show. The price
// edit reaches the table, and the separately built picker reads it.
void MastersWindowTest::aPriceEditedInTheMaterialPageIsWhatTheMaterialPickerShows()
{
    Program p;
    insertOffice(p.database.connection());
    p.window.show();
    p.window.showPage(MasterPage::Materials);
    MasterTablePage *page = p.window.tablePage(MasterKind::Materials);
    QCOMPARE(page->largeBox()->currentText(), u"内装工事"_qs);
    QCOMPARE(page->middleBox()->currentText(), u"ボード"_qs);
    QCOMPARE(page->model()->rowCount(), 2);
    const int price = columnOf(page->model(), u"KIN_02"_qs);
    typeIntoCell(page->view(), 0, price, u"1250"_qs);
    // The model shows prices with a thousands separator.
    QCOMPARE(page->model()->index(0, price).data().toString(), u"1,250"_qs);
    QVERIFY(p.messages.shown.isEmpty());

    // The estimate program's picker reads the master afresh.
    Masters masters(p.database.connection(), p.messages);
    Lookups lookups(p.database.connection(), p.messages);
    MaterialPicker picker(masters, lookups);
    QVERIFY(picker.load(1, 1));
    QCOMPARE(picker.materialList()->item(0, 1)->text(), u"石膏ボード"_qs);
    QCOMPARE(picker.materialList()->item(0, 5)->text(), u"1,250"_qs);

    // The search keys narrow the page as in the picker: both must be found.
    page->key1()->setText(u"板"_qs);
    QCOMPARE(page->model()->rowCount(), 1);
    page->key2()->setText(u"12"_qs);
    QCOMPARE(page->model()->rowCount(), 0);
    page->key1()->clear();
    page->key2()->clear();
    page->allWorkTypesBox()->setChecked(true);
    QCOMPARE(page->model()->rowCount(), 2);
    page->allWorkTypesBox()->setChecked(false);
    // Middle index 1 is クロス, which has no materials.
    page->middleBox()->setCurrentIndex(1);
    QCOMPARE(page->model()->rowCount(), 0);
}

void MastersWindowTest::anEditAnotherWorkstationOvertookShowsTheirsWhenNotOverwritten()
{
    Program p;
    insertOffice(p.database.connection());
    p.window.show();
    p.window.showPage(MasterPage::Materials);
    MasterTablePage *page = p.window.tablePage(MasterKind::Materials);
    // The stored price changes after the page has read it, standing in for another workstation's
    // edit of row 0 (BS 1).
    exec(p.database.connection(), u"UPDATE MAS_BUZAI set KIN_02=1100 where BS_KUBUN=1"_qs);
    // The single question gets "no": keep the other workstation's value rather than overwrite it.
    // The cell then shows 1,100, not the typed 1250.
    p.messages.script({false});
    typeIntoCell(page->view(), 0, columnOf(page->model(), u"KIN_02"_qs), u"1250"_qs);
    QCOMPARE(p.messages.shown.size(), 1);
    QCOMPARE(page->model()->index(0, columnOf(page->model(), u"KIN_02"_qs)).data().toString(),
             u"1,100"_qs);
}

void MastersWindowTest::aCustomerAddedThroughTheDetailFormGetsItsCodeAndReading()
{
    Program p;
    // With code 41 taken, the new customer is expected at T_CD 42.
    exec(p.database.connection(), u"INSERT INTO MAS_TOKUI (T_CD,T_NAME01) VALUES (41,'既存')"_qs);
    p.window.show();
    p.window.showPage(MasterPage::Customers);
    MasterTablePage *page = p.window.tablePage(MasterKind::Customers);
    answerForm({{u"T_NAME01"_qs, u"ヤマダ ハウス"_qs}, {u"T_TEL"_qs, u"03-1111-2222"_qs}});
    page->button(u"BT_ADD"_qs)->click();
    QVERIFY2(p.messages.shown.isEmpty(), qPrintable(p.messages.shown.join(u'|')));
    QCOMPARE(page->model()->rowCount(), 2);
    // The added customer is the second row and becomes the current one.
    QCOMPARE(page->currentRow(), 1);
    db::Transaction tx(p.database.connection());
    const db::Row row = tx.queryOne(u"select * from MAS_TOKUI where T_CD=42"_qs);
    // The reading is expected in half-width katakana with the space dropped: "ヤマダ ハウス" becomes
    // "ﾔﾏﾀﾞﾊｳｽ".
    QCOMPARE(row.textOrEmpty(u"T_KEY"_qs), u"ﾔﾏﾀﾞﾊｳｽ"_qs);
    QCOMPARE(row.textOrEmpty(u"T_TEL"_qs), u"03-1111-2222"_qs);
    QCOMPARE(row.textOrEmpty(u"PC_NAME"_qs), u"PC-2"_qs);
}

void MastersWindowTest::theWorkTypePageShowsTheMiddleTypesOfTheLargeOneAndKeepsTheirOrder()
{
    Program p;
    insertOffice(p.database.connection());
    p.window.show();
    p.window.showPage(MasterPage::WorkTypes);
    MasterTablePage *large = p.window.tablePage(MasterKind::LargeWorkTypes);
    MasterTablePage *middle = p.window.tablePage(MasterKind::MiddleWorkTypes);
    QCOMPARE(large->model()->rowCount(), 2);
    QCOMPARE(middle->model()->rowCount(), 2);
    // Row 1 is クロス (CNT 2). Moving it up puts it first, and it must stay first after switching to
    // large 2 and back. Its stored CNT must become 1.
    middle->setCurrentRow(1);
    middle->button(u"BT_UP"_qs)->click();
    QCOMPARE(middle->model()->index(0, 1).data().toString(), u"クロス"_qs);
    large->setCurrentRow(1);
    QCOMPARE(middle->model()->rowCount(), 0);
    large->setCurrentRow(0);
    QCOMPARE(middle->model()->index(0, 1).data().toString(), u"クロス"_qs);
    db::Transaction tx(p.database.connection());
    QCOMPARE(tx.queryOne(u"select CNT from MAS_KOUSYU_02 where BM_KUBUN=2"_qs).int64(u"CNT"_qs),
             std::optional<qint64>(1));
}

void MastersWindowTest::retiredRowsShowAgainWithTheFilterAndAreRestored()
{
    Program p;
    insertOffice(p.database.connection());
    p.window.show();
    p.window.showPage(MasterPage::Materials);
    MasterTablePage *page = p.window.tablePage(MasterKind::Materials);
    // Row 0 is 石膏ボード, the lower BS. Retiring it hides it until the retired filter is checked,
    // where it reappears first and can be restored. After the filter is cleared, both rows show
    // again.
    page->setCurrentRow(0);
    page->button(u"BT_RETIRE"_qs)->click();
    QCOMPARE(page->model()->rowCount(), 1);
    page->retiredBox()->setChecked(true);
    QCOMPARE(page->model()->rowCount(), 2);
    page->setCurrentRow(0);
    QVERIFY(page->model()->record(0).retired);
    QVERIFY(page->button(u"BT_RESTORE"_qs)->isEnabled());
    page->button(u"BT_RESTORE"_qs)->click();
    page->retiredBox()->setChecked(false);
    QCOMPARE(page->model()->rowCount(), 2);
}

void MastersWindowTest::aLargeMasterShowsItsFirstRowsAndReadsTheRestWhenScrolledOrSearched()
{
    Program p;
    std::vector<test::TestMaterial> many;
    // bl = 1 + i % 3 spreads materials over large types 1 to 3, so the all-work-types box is
    // needed to see them all. bs = i keeps every code distinct.
    for (int i = 1; i <= MasterModel::chunk + 500; ++i)
        many.push_back({1 + i % 3, 1, i, QStringLiteral("部材%1").arg(i), {}, u"個"_qs, 1, 2});
    test::insertMaterials(p.database.connection(), many);
    p.window.show();
    p.window.showPage(MasterPage::Materials);
    MasterTablePage *page = p.window.tablePage(MasterKind::Materials);
    page->allWorkTypesBox()->setChecked(true);
    MasterModel *model = page->model();
    QCOMPARE(model->rowCount(), MasterModel::chunk);
    QVERIFY(model->canFetchMore({}));
    // Scrolling to the bottom makes the view ask the model for more rows. QTRY_COMPARE keeps
    // processing events until all rows have been read.
    page->view()->scrollToBottom();
    QTRY_COMPARE(model->rowCount(), MasterModel::chunk + 500);
    QVERIFY(!model->canFetchMore({}));

    // Turning the filter off and on again reloads only the first chunk.
    page->allWorkTypesBox()->setChecked(false);
    page->allWorkTypesBox()->setChecked(true);
    QCOMPARE(model->rowCount(), MasterModel::chunk);
    // The key finds a row among those not read yet.
    page->key1()->setText(u"部材1499"_qs);
    QCOMPARE(model->rowCount(), 1);
    // A key search reads past the loaded chunk, so the model reports itself complete.
    QVERIFY(model->complete());
}

void MastersWindowTest::componentsEditedOnTheCompositePageMakeTheHeadTheirSum()
{
    Program p;
    db::Connection &c = p.database.connection();
    exec(c, u"INSERT INTO MAS_BUI (BUI,NAME_01,CNT) VALUES (1,'床',1)"_qs);
    exec(c, u"INSERT INTO MAS_BUI (BUI,NAME_01,CNT) VALUES (2,'壁',2)"_qs);
    // The head's 825 and 1265 are the one component's 1.1 × 750 and 1.1 × 1,150.
    exec(c,
         u"INSERT INTO MAS_SIAGE01 (CNT,BUI,BANGOU,NAME_01,NAME_02,KIN_01,KIN_02,TAN) "
         "VALUES (1,2,1,'クロス張り','量産品',825,1265,'㎡')"_qs);
    exec(c,
         u"INSERT INTO MAS_SIAGE02 (CNT,BUI,BANGOU,KAMOKU,NAME_01,TAN_SUU,KIN_01,KIN_02,KIN_03,"
         "KIN_04,TAN) VALUES (1,2,1,1,'クロス',1.1,750,1150,825,1265,'㎡')"_qs);
    // Reads the stored head totals; arg(double) prints 920.0 as "920".
    const auto head = [&] {
        db::Transaction tx(c);
        const db::Row r = tx.queryOne(u"select * from MAS_SIAGE01 where BUI=2 and BANGOU=1"_qs);
        return u"%1 %2"_qs.arg(*r.real(u"KIN_01"_qs)).arg(*r.real(u"KIN_02"_qs));
    };
    p.window.show();
    p.window.showPage(MasterPage::Composites);
    CompositesPage *page = p.window.compositesPage();
    QCOMPARE(page->headList()->rowCount(), 0);
    // Row 1 is the part 壁 (CNT 2), which owns the seeded composite.
    page->partsPage()->setCurrentRow(1);
    QCOMPARE(page->headList()->rowCount(), 1);
    QCOMPARE(page->field(u"E_NAME01"_qs)->text(), u"クロス張り"_qs);
    QTableWidget *grid = page->componentGrid();
    QCOMPARE(grid->rowCount(), 1);

    // 1.2 × 750 = 900, 1.2 × 1,150 = 1,380; then a second component 1 × 20 / 30.
    typeIntoCell(grid, 0, 3, u"1.2"_qs);
    QCOMPARE(page->field(u"E_KIN_01"_qs)->text(), u"900"_qs);
    QCOMPARE(page->field(u"E_KIN_02"_qs)->text(), u"1,380"_qs);
    QTest::mouseClick(page->button(u"BT_ADD_ROW"_qs), Qt::LeftButton);
    typeIntoCell(grid, 1, 1, u"糊"_qs);
    typeIntoCell(grid, 1, 3, u"1"_qs);
    // Grid columns used here: 1 name, 3 quantity, 5 cost, 6 price, 8 price amount. The second
    // component adds 20 to the cost and 30 to the price: 900 + 20 = 920 and 1,380 + 30 = 1,410.
    typeIntoCell(grid, 1, 5, u"20"_qs);
    typeIntoCell(grid, 1, 6, u"30"_qs);
    QCOMPARE(grid->item(1, 8)->text(), u"30"_qs);
    QCOMPARE(page->field(u"E_KIN_02"_qs)->text(), u"1,410"_qs);
    // The head in the table keeps its old totals until BT_STORE is clicked.
    QCOMPARE(head(), u"825 1265"_qs);
    QTest::mouseClick(page->button(u"BT_STORE"_qs), Qt::LeftButton);
    QCOMPARE(head(), u"920 1410"_qs);
    QCOMPARE(p.messages.shown, QStringList());

    // A number that is none is refused and the cell shows what was kept.
    typeIntoCell(grid, 1, 5, u"abc"_qs);
    QCOMPARE(p.messages.shown, QStringList{u"原価に「abc」は入力できません。"_qs});
    QCOMPARE(grid->item(1, 5)->text(), u"20"_qs);

    // Leaving a changed composite asks; いいえ drops the change.
    typeIntoCell(grid, 0, 3, u"2"_qs);
    p.messages.script({false});
    // Leaving for part 床 (row 0) asks the question, and the scripted "no" drops the quantity 2.
    // The stored head stays 920 / 1410, and 床 shows no composites yet.
    page->partsPage()->setCurrentRow(0);
    QCOMPARE(p.messages.shown.last(), u"複合部材の変更を登録しますか？"_qs);
    QCOMPARE(head(), u"920 1410"_qs);
    QCOMPARE(page->headList()->rowCount(), 0);

    // A new composite of the part 床 is numbered 1 there.
    QTest::mouseClick(page->button(u"BT_NEW"_qs), Qt::LeftButton);
    page->field(u"E_NAME01"_qs)->insert(u"床張り"_qs);
    QTest::mouseClick(page->button(u"BT_ADD_ROW"_qs), Qt::LeftButton);
    typeIntoCell(grid, 0, 1, u"合板"_qs);
    typeIntoCell(grid, 0, 3, u"1.05"_qs);
    typeIntoCell(grid, 0, 6, u"980"_qs);
    QTest::mouseClick(page->button(u"BT_STORE"_qs), Qt::LeftButton);
    QCOMPARE(page->headList()->rowCount(), 1);
    QCOMPARE(page->headList()->item(0, 1)->text(), u"床張り"_qs);
    // The new head's price is 1.05 × 980 = 1,029.
    QCOMPARE(page->headList()->item(0, 5)->text(), u"1,029"_qs);
}

// QTEST_MAIN creates the application object and runs the private slots in declaration order. The
// moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(MastersWindowTest)
#include "masterswindowtest.moc"
