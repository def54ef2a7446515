/*
 * GUI tests of the estimate list window over a shared database holding five registered estimates.
 * OpenList builds and shows the window on a clock fixed at 13 December 2026, with scripted answers
 * to its questions. The free helpers click and double-click cells and header titles at their
 * on-screen positions, so the events pass through the views as a user's would. Each test opens its
 * own list and checks listed estimate numbers in row order, the values shown, stored database
 * changes, and what the window hands back once accepted. In reference mode, drilling down through
 * the line tabs and copying lines are tested as well.
 */
#include "register/widgets/estimatelistwindow.h"
#include "register/widgets/estimatestatusdialog.h"

#include "db/transaction.h"
#include "fixedclock.h"
#include "registeredestimates.h"
#include "scriptedmessages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace vela;
using vela::reg::EstimateListWindow;

namespace {

// The list as the cover page opens it, on a shared database with five estimates, on 13 December
// 2026.
struct OpenList
{
    test::RegisteredEstimates shared;
    test::ScriptedMessages messages;
    test::FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
    // Members are built in declaration order, so the connection, messages and clock exist before
    // the window that takes them.
    EstimateListWindow window{shared.connection(), messages, clock};

    explicit OpenList(bool reference = false)
    {
        // The mode is set before show so the first showing already uses it.
        window.setReferenceMode(reference);
        window.show();
    }

    QLineEdit *field(const QString &name) { return window.findChild<QLineEdit *>(name); }
    QComboBox *statusFilter() { return window.findChild<QComboBox *>(u"ComboBox1"_qs); }

    // Returns the first button with this exact caption. qFatal stops the test if there is none,
    // because the function must return a button.
    QPushButton *button(const QString &caption)
    {
        for (QPushButton *b : window.findChildren<QPushButton *>())
            if (b->text() == caption)
                return b;
        qFatal("no button");
    }
    void click(const QString &caption) { QTest::mouseClick(button(caption), Qt::LeftButton); }

    // Column 0 holds the estimate number. Row order is kept so that tests can check sorting.
    QList<qint64> listed()
    {
        QList<qint64> numbers;
        for (int r = 0; r < window.estimateTable()->rowCount(); ++r)
            numbers.append(window.estimateTable()->item(r, 0)->text().toLongLong());
        return numbers;
    }
    QStringList lineNames(EstimateListWindow::Tab tab)
    {
        QStringList names;
        QTableWidget *grid = window.lineTable(tab);
        for (int r = 0; r < grid->rowCount(); ++r)
            names.append(grid->item(r, 0)->text());
        return names;
    }
    QList<qint64> listedUnder(const QString &status)
    {
        // A new status takes effect only when the search button is clicked.
        statusFilter()->setCurrentText(status);
        click(u"検索絞込"_qs);
        return listed();
    }
};

QPoint cellCenter(QTableWidget *grid, int row, int column = 0)
{
    // Scrolling first keeps the cell inside the viewport, so its center is a point the click
    // actually reaches.
    grid->scrollTo(grid->model()->index(row, column));
    return grid->visualRect(grid->model()->index(row, column)).center();
}

void clickRow(QTableWidget *grid, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cellCenter(grid, row));
}

void doubleClickRow(QTableWidget *grid, int row)
{
    // The first click makes the row current before the double click, as a user's would.
    clickRow(grid, row);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCenter(grid, row));
}

void clickTitle(QTableWidget *grid, int column)
{
    QHeaderView *titles = grid->horizontalHeader();
    // Scrolling row 0 to the column brings its header section into view. The click lands 4 px
    // inside the section's left edge, at mid height.
    grid->scrollTo(grid->model()->index(0, column));
    QTest::mouseClick(titles->viewport(),
                      Qt::LeftButton,
                      {},
                      QPoint(titles->sectionViewportPosition(column) + 4, titles->height() / 2));
}

QStringList names(const std::vector<sheet::Line> &lines)
{
    QStringList n;
    for (const sheet::Line &l : lines)
        n.append(l.name01.value_or(QString()));
    return n;
}

constexpr int statusColumn = 11;
constexpr int profitColumn = 7;

} // namespace

class ListWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void openingStartsOnTheFirstOfTheMonthAYearBackAndListsTheValidEstimates();
    void aSearchOnAConnectionTheServerDroppedReconnectsAndListsQuietly();
    void thePanelNarrowsTheListAndResetWidensItAgain_data();
    void thePanelNarrowsTheListAndResetWidensItAgain();
    void theProfitTitleSortsByTheEstimateAmountAndASecondClickReverses();
    void deletingWithShiftHeldAsksAndOnYesTheEstimateLeavesEveryFilter_data();
    void deletingWithShiftHeldAsksAndOnYesTheEstimateLeavesEveryFilter();
    void theStatusChangeStoresTheCodeAndTheListShowsItOnTheSameRow();
    void takingAnEstimateHandsBackItsNumberLoadModeAndHeader_data();
    void takingAnEstimateHandsBackItsNumberLoadModeAndHeader();
    void referenceModeDrillsDownAndCopiesTheChosenLinesWithTheirColumns();
    void referenceModeTakesALeafRowAtOnceAndTakeAllTakesTheWholeTab_data();
    void referenceModeTakesALeafRowAtOnceAndTakeAllTakesTheWholeTab();
};

void ListWindowTest::openingStartsOnTheFirstOfTheMonthAYearBackAndListsTheValidEstimates()
{
    OpenList list;

    QVERIFY(list.window.windowState() & Qt::WindowMaximized);
    // From 13 December 2026, the first of the month a year back is 1 December 2025.
    QCOMPARE(list.field(u"NEN01"_qs)->text(), u"2025"_qs);
    QCOMPARE(list.field(u"TUKI01"_qs)->text(), u"12"_qs);
    QCOMPARE(list.field(u"HI01"_qs)->text(), u"1"_qs);
    QCOMPARE(list.window.focusWidget(), list.field(u"NEN01"_qs));
    QCOMPARE(list.window.tabs()->currentIndex(), int(EstimateListWindow::Estimates));
    // Estimate 4 is void, and the list opens under 有効, so 4 is not listed.
    QCOMPARE(list.listed(), (QList<qint64>{5, 3, 2, 1}));
    // 見積金額 is KIN_01 − KIN_02 and 粗利益 takes the budget off as well.
    QCOMPARE(list.window.estimateTable()->item(1, 5)->text(), u"600"_qs);
    // Row 1 is estimate 3: 700 − 100 = 600 shown, and taking its budget of 100 off leaves 500.
    QCOMPARE(list.window.estimateTable()->item(1, profitColumn)->text(), u"500"_qs);

    // Up and Down walk the panel's fields.
    QTest::keyClick(list.field(u"NEN01"_qs), Qt::Key_Down);
    QCOMPARE(list.window.focusWidget(), list.field(u"TUKI01"_qs));
    QTest::keyClick(list.field(u"TUKI01"_qs), Qt::Key_Up);
    QCOMPARE(list.window.focusWidget(), list.field(u"NEN01"_qs));
}

void ListWindowTest::aSearchOnAConnectionTheServerDroppedReconnectsAndListsQuietly()
{
    OpenList list;
    // The list's own attachment id is read here, and then a second connection deletes it from
    // mon$attachments, which ends that attachment on the server.
    qint64 attachment = 0;
    {
        db::Transaction tx(list.shared.connection());
        attachment = *tx.queryOne(u"select current_connection as ID from rdb$database"_qs)
                              .int64(u"ID"_qs);
    }
    db::Connection admin(list.shared.place.params());
    {
        db::Transaction tx(admin);
        tx.exec(u"delete from mon$attachments where mon$attachment_id = :ID"_qs,
                {{u"ID"_qs, attachment}});
        tx.commit();
    }

    // The search must notice the dropped attachment, reconnect and list without asking or telling
    // anything.
    list.click(u"検索絞込"_qs);

    QCOMPARE(list.listed(), (QList<qint64>{5, 3, 2, 1}));
    QCOMPARE(list.messages.shown, QStringList{});
}

void ListWindowTest::thePanelNarrowsTheListAndResetWidensItAgain_data()
{
    // Each entry is a field's object name, then '=', then the text to type.
    QTest::addColumn<QStringList>("typed"); // field=text
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<qint64>>("found");

    // The customer name contains a single quote, which the search must handle and still match
    // estimate 3.
    QTest::newRow("a name with a single quote")
            << QStringList{u"E_TOKUISAKI=O'B"_qs} << u"有効"_qs << QList<qint64>{3};
    QTest::newRow("有効 hides the void one")
            << QStringList{} << u"有効"_qs << QList<qint64>{5, 3, 2, 1};
    // An estimate with no status set counts as 営業中.
    QTest::newRow("営業中 includes an unset status")
            << QStringList{} << u"営業中"_qs << QList<qint64>{2, 1};
    QTest::newRow("無効") << QStringList{} << u"無効"_qs << QList<qint64>{4};
    // A from-date without a day sets no lower bound, so all four estimates are still listed.
    QTest::newRow("a from-date with an empty day adds no bound")
            << QStringList{u"NEN01=2026"_qs, u"TUKI01=4"_qs, u"HI01="_qs} << u"有効"_qs
            << QList<qint64>{5, 3, 2, 1};
    // From 10 March 2026, only estimates 5 and 3 remain.
    QTest::newRow("a full from-date does")
            << QStringList{u"NEN01=2026"_qs, u"TUKI01=3"_qs, u"HI01=10"_qs} << u"有効"_qs
            << QList<qint64>{5, 3};
    QTest::newRow("job name, number range and place") << QStringList{u"E_KOUJI_NAME=改修"_qs,
                                                                     u"MITU_NO1=2"_qs,
                                                                     u"MITU_NO2=5"_qs,
                                                                     u"E_BASYO=市5"_qs}
                                                      << u"有効"_qs << QList<qint64>{5};
}

void ListWindowTest::thePanelNarrowsTheListAndResetWidensItAgain()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, status);
    OpenList list;

    for (const QString &t : typed)
        list.field(t.section(u'=', 0, 0))->setText(t.section(u'=', 1));
    QTEST(list.listedUnder(status), "found");

    // The filter is set back to 有効 so that the reset's list can be compared with the one shown at
    // opening.
    list.statusFilter()->setCurrentText(u"有効"_qs);
    list.click(u"リセット"_qs);
    // Only direct children are checked, which are the panel's fields; all of them, the dates
    // included, must be empty after the reset.
    for (QLineEdit *f : list.window.findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(f->text().isEmpty(), qPrintable(f->objectName()));
    QCOMPARE(list.listed(), (QList<qint64>{5, 3, 2, 1}));
}

void ListWindowTest::theProfitTitleSortsByTheEstimateAmountAndASecondClickReverses()
{
    OpenList list;
    // KIN_01: 1 900, 2 500, 3 700, 5 800; the profit shown would order 5, 2, 3, 1.
    // The first click sorts downwards.
    clickTitle(list.window.estimateTable(), profitColumn);
    QCOMPARE(list.listed(), (QList<qint64>{1, 5, 3, 2}));
    // The second click sorts upwards: 2 (500), 3 (700), 5 (800), 1 (900).
    clickTitle(list.window.estimateTable(), profitColumn);
    QCOMPARE(list.listed(), (QList<qint64>{2, 3, 5, 1}));
}

void ListWindowTest::deletingWithShiftHeldAsksAndOnYesTheEstimateLeavesEveryFilter_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<qint64>>("left");

    // Row 1 is estimate 3, so はい leaves 5, 2 and 1.
    QTest::newRow("はい") << true << QList<qint64>{5, 2, 1};
    QTest::newRow("いいえ") << false << QList<qint64>{5, 3, 2, 1};
}

void ListWindowTest::deletingWithShiftHeldAsksAndOnYesTheEstimateLeavesEveryFilter()
{
    QFETCH(bool, yes);
    OpenList list;
    // The scripted answer goes to the single delete question.
    list.messages.script({yes});
    QTableWidget *grid = list.window.estimateTable();
    clickRow(grid, 1);
    QPushButton *load = list.button(u"読　込"_qs);
    QPushButton *remove = list.button(u"見積削除"_qs);
    QVERIFY(load->isVisible() && !remove->isVisible());

    QTest::keyPress(grid, Qt::Key_Shift);
    QVERIFY(!load->isVisible() && remove->isVisible());
    QTest::mouseClick(remove, Qt::LeftButton, Qt::ShiftModifier);
    QTest::keyRelease(grid, Qt::Key_Shift);

    QCOMPARE(list.messages.shown, QStringList{u"3 指定の見積書を削除しますか？"_qs});
    QTEST(list.listed(), "left");
    // The current row stays at index 1 after the delete, which on はい is now estimate 2.
    QCOMPARE(grid->currentRow(), 1);
    QVERIFY(load->isVisible() && !remove->isVisible());
    if (yes) {
        // On はい, estimate 3 must be absent under every filter. On いいえ, it is still found under 受注.
        for (const QString &status : reg::statusFilters())
            QVERIFY2(!list.listedUnder(status).contains(3), qPrintable(status));
    } else {
        QVERIFY(list.listedUnder(u"受注"_qs).contains(3));
    }
}

void ListWindowTest::theStatusChangeStoresTheCodeAndTheListShowsItOnTheSameRow()
{
    OpenList list;
    QTableWidget *grid = list.window.estimateTable();
    clickRow(grid, 2); // estimate 2, 営業中
    reg::EstimateStatusDialog *dialog = list.window.statusDialog();
    QString shownStatus;
    // Queued before the click, so it runs once the dialog is open within the click. It records the
    // status the dialog starts on, picks 請求書 and presses OK.
    QTimer::singleShot(0, dialog, [&] {
        shownStatus = dialog->statusBox()->currentText();
        dialog->statusBox()->setCurrentText(u"請求書"_qs);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    list.click(u"区分変更"_qs);

    QCOMPARE(shownStatus, u"営業中"_qs);
    db::Transaction tx(list.shared.connection());
    // The stored code in the header row is checked, not only the text the list shows.
    QCOMPARE(
            tx.queryOne(u"select MITU_KU from DAT_MITUMORI_H where M_NO=2"_qs).int64(u"MITU_KU"_qs),
            std::optional<qint64>(-2));
    // After the change, the row keeps its place and the selection stays on it.
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(grid->item(2, 0)->text(), u"2"_qs);
    QCOMPARE(grid->item(2, statusColumn)->text(), u"請求書"_qs);
}

void ListWindowTest::takingAnEstimateHandsBackItsNumberLoadModeAndHeader_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("mode");

    QTest::newRow("double click") << u"double click"_qs << int(reg::LoadMode::Normal);
    QTest::newRow("Enter") << u"Enter"_qs << int(reg::LoadMode::Normal);
    QTest::newRow("読　込") << u"読　込"_qs << int(reg::LoadMode::Normal);
    QTest::newRow("テンプレート読込") << u"テンプレート読込"_qs << int(reg::LoadMode::Template);
}

void ListWindowTest::takingAnEstimateHandsBackItsNumberLoadModeAndHeader()
{
    QFETCH(QString, how);
    OpenList list;
    QTableWidget *grid = list.window.estimateTable();
    // Each of the four ways takes the current row, estimate 3.
    clickRow(grid, 1); // estimate 3

    if (how == u"double click"_qs)
        doubleClickRow(grid, 1);
    else if (how == u"Enter"_qs)
        QTest::keyClick(grid, Qt::Key_Return);
    else
        list.click(how);

    // Taking closes the window as accepted and carries estimate 3's header values in the choice.
    QCOMPARE(list.window.result(), int(QDialog::Accepted));
    const reg::EstimateChoice &c = list.window.choice();
    QCOMPARE(c.number, qint64(3));
    QTEST(int(c.mode), "mode");
    QCOMPARE(c.jobName, u"店舗内装工事"_qs);
    QCOMPARE(c.place, u"横浜市3"_qs);
    QCOMPARE(c.customerCode, std::optional<qint64>(30));
    QCOMPARE(c.salesStaffCode, std::optional<qint64>(23));
    QCOMPARE(c.estimatorCode, std::optional<qint64>(33));
    QCOMPARE(c.amount, qint64(700));
    QCOMPARE(c.discount, qint64(100));
    QCOMPARE(c.budget, qint64(100));

    // The next showing starts with nothing taken.
    list.window.show();
    QCOMPARE(list.window.choice().number, qint64(0));
    QCOMPARE(int(list.window.choice().mode), int(reg::LoadMode::Normal));
}

void ListWindowTest::referenceModeDrillsDownAndCopiesTheChosenLinesWithTheirColumns()
{
    OpenList list(true);
    QPushButton *takeAll = list.button(u"全選択取込"_qs);
    // 全選択取込 stays hidden while the estimate list is shown, and appears on the line tabs.
    QVERIFY(!takeAll->isVisible());

    // Row 3 is the last of 5, 3, 2, 1. In reference mode a double click opens the estimate's
    // Summary tab instead of taking it.
    doubleClickRow(list.window.estimateTable(), 3); // estimate 1
    QCOMPARE(list.window.tabs()->currentIndex(), int(EstimateListWindow::Summary));
    QVERIFY(takeAll->isVisible());
    QCOMPARE(list.lineNames(EstimateListWindow::Summary),
             (QStringList{u"仮設工事"_qs, u"諸経費"_qs}));

    // Double-clicking a row that has lines under it drills down to the Breakdown tab.
    doubleClickRow(list.window.lineTable(EstimateListWindow::Summary), 0); // account 9999
    QCOMPARE(list.window.tabs()->currentIndex(), int(EstimateListWindow::Breakdown));
    QCOMPARE(list.lineNames(EstimateListWindow::Breakdown), (QStringList{u"足場"_qs, u"養生"_qs}));
    QTableWidget *breakdown = list.window.lineTable(EstimateListWindow::Breakdown);
    // The caption over the breakdown names the customer, the job and the line being drilled into.
    const QString caption = breakdown->parentWidget()->findChild<QLabel *>()->text();
    QVERIFY2(caption.contains(u"山田 太郎"_qs) && caption.contains(u"邸新築工事"_qs)
                     && caption.contains(u"仮設工事"_qs),
             qPrintable(caption));
    QCOMPARE(breakdown->item(0, 2)->text(), u"12.35"_qs);
    clickRow(breakdown, 0);
    clickRow(breakdown, 1, Qt::ControlModifier);
    list.click(u"読　込"_qs);

    QCOMPARE(list.window.result(), int(QDialog::Accepted));
    const std::vector<sheet::Line> &copied = list.window.chosenLines();
    QCOMPARE(names(copied), (QStringList{u"足場"_qs, u"養生"_qs}));
    // Taken as a copy, so the reference stays valid for the comparisons below.
    const sheet::Line from = test::registeredLines()[2]; // 足場
    const sheet::Line &to = copied[0];
    QCOMPARE(to.key.cnt, from.key.cnt);
    QCOMPARE(to.blKubun, from.blKubun);
    QCOMPARE(to.bmKubun, from.bmKubun);
    QCOMPARE(to.bsKubun, from.bsKubun);
    QCOMPARE(to.name02, from.name02);
    QCOMPARE(to.name03, from.name03);
    QCOMPARE(to.bCd, from.bCd);
    QCOMPARE(to.tan, from.tan);
    QCOMPARE(to.mKazu, std::optional<qint64>(123456));
    QCOMPARE(to.jKazu, std::optional<qint64>(120001));
    QCOMPARE(to.keisan1, from.keisan1);
    QCOMPARE(to.keisan2, from.keisan2);
    QCOMPARE(to.kin01, from.kin01);
    QCOMPARE(to.kin02, from.kin02);
    QCOMPARE(to.kamoku, from.kamoku);
    QCOMPARE(to.sCd, from.sCd);
    // Amounts and keys are the paste's to work out.
    QCOMPARE(to.kin04, std::nullopt);
    QCOMPARE(to.key.l, qint64(0));
}

void ListWindowTest::referenceModeTakesALeafRowAtOnceAndTakeAllTakesTheWholeTab_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("copied");

    // Row 1, 諸経費, has nothing under it, so a double click takes it at once.
    QTest::newRow("double click on an account-0 row")
            << u"double click"_qs << QStringList{u"諸経費"_qs};
    QTest::newRow("全選択取込") << u"全選択取込"_qs << QStringList{u"仮設工事"_qs, u"諸経費"_qs};
}

void ListWindowTest::referenceModeTakesALeafRowAtOnceAndTakeAllTakesTheWholeTab()
{
    QFETCH(QString, how);
    OpenList list(true);
    clickRow(list.window.estimateTable(), 3); // estimate 1
    // The tab is switched directly, without drilling down, so that both ways take lines from
    // Summary.
    list.window.tabs()->setCurrentIndex(EstimateListWindow::Summary);

    if (how == u"double click"_qs)
        doubleClickRow(list.window.lineTable(EstimateListWindow::Summary), 1);
    else
        list.click(how);

    QCOMPARE(list.window.result(), int(QDialog::Accepted));
    QTEST(names(list.window.chosenLines()), "copied");
}

// QTEST_MAIN creates the application object that the widgets need, then runs the slots.
QTEST_MAIN(ListWindowTest)
#include "listwindowtest.moc"
