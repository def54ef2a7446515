/*
 * Shows MainWindow for a fresh workstation and drives its sheet grids with keys and buttons the
 * way a user would. DetailWindow fills in a work type on page 1 and a breakdown line on page 2,
 * then goes down to the detail grid on page 3. The tests then check what Enter, Down, Tab,
 * Backtab, Alt+A and Ctrl+arrows do to the current cell, the stored rows, the row marks and the
 * shown page. Cell moves are checked after processEvents, page changes with QTRY_COMPARE.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vela;
using namespace vela::app;
using test::cell;

namespace {

// A workstation of its own, its main window shown on the detail sheet of one work type and
// one breakdown line.
struct DetailWindow
{
    // The initializers run in member order: root is declared before session because the session's
    // settings are loaded from root's path.
    DetailWindow()
        : root(test::testServerRoot() + u"/keys-XXXXXX"_qs)
        , session(loadSettings(test::testWorkstation(root.path())))
    {
        session.open();
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        window->activateWindow();
    }
    // The destructor body runs before the members are destroyed, so the window is flagged while it
    // still exists and is destroyed before the session it was given.
    ~DetailWindow() { window->setClosingItself(true); }

    // Returns false if the window never becomes active, because key clicks then reach no widget.
    // Each SB_DOWN button goes one page down, and each sheet gets a name before it is left. The
    // result is true only when page 3 is shown.
    bool openDetail()
    {
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        window->findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
        test::typeInto(grid(1), 0, u"NAME01"_qs, u"内装工事"_qs);
        window->findChild<QPushButton *>(u"SB_DOWN1"_qs)->click();
        test::typeInto(grid(2), 0, u"NAME01"_qs, u"床"_qs);
        window->findChild<QPushButton *>(u"SB_DOWN2"_qs)->click();
        return window->pages()->currentIndex() == 3;
    }
    // level is the page index, 0 to 3; grid(3) is the detail sheet.
    sheet::SheetView *grid(int level) const { return window->sheetPage(level)->view(); }
    QString currentField() const { return grid(3)->currentField(); }
    int currentRow() const { return grid(3)->currentIndex().row(); }
    // Opens the cell as a user does by typing into it, then types the rest.
    QLineEdit *startTyping(int row, const QString &field, const QString &text)
    {
        sheet::SheetView *view = grid(3);
        view->setFocus();
        view->focusCell(row, field);
        // F2 opens the cell's editor. The editor is taken from the focus widget, so null is
        // returned and nothing is typed if no QLineEdit took focus.
        QTest::keyClick(view, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (editor)
            QTest::keyClicks(editor, text);
        return editor;
    }
    db::Row storedDetail(int row)
    {
        db::Transaction tx(session.local());
        // Only detail rows (S_KUBUN above 0) are read, in CNT order. at throws when fewer rows are
        // stored.
        return tx.query(u"select * from M_2W where S_KUBUN>0 order by CNT"_qs).at(size_t(row));
    }

    QTemporaryDir root;
    Session session;
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class SheetKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void enterAfterTypingPostsTheCellAndMovesExactlyOneCell_data();
    void enterAfterTypingPostsTheCellAndMovesExactlyOneCell();
    void theLastCellOfTheLastRowIsPostedBeforeARowIsAdded();
    void tabMovesBetweenCellsAndTheFocusStaysInTheGrid();
    void markingAllRowsMarksTheCursorRowToo();
    void controlArrowsWalkThePagesDownAndUp();
};

void SheetKeysTest::enterAfterTypingPostsTheCellAndMovesExactlyOneCell_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("shown");

    // Each row gives the field typed into, the text typed, the field Enter should move to and the
    // text the cell then shows: for example a quantity of 3 shows as 3.00 and a price of 33.3 as
    // 33.
    QTest::newRow("name") << u"NAME01"_qs << u"PB"_qs << u"NAME02"_qs << u"PB"_qs;
    QTest::newRow("quantity") << u"M_KAZU"_qs << u"3"_qs << u"TAN"_qs << u"3.00"_qs;
    QTest::newRow("a typed unit stays") << u"TAN"_qs << u"m2"_qs << u"KIN_02"_qs << u"m2"_qs;
    QTest::newRow("a price with decimals is cut to whole yen")
            << u"KIN_02"_qs << u"33.3"_qs << u"KIN_MITU"_qs << u"33"_qs;
}

void SheetKeysTest::enterAfterTypingPostsTheCellAndMovesExactlyOneCell()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, next);
    QFETCH(QString, shown);
    // Any warning matching this text fails the test, so a commit reaching the wrong editor is
    // caught.
    QTest::failOnWarning(QRegularExpression(u"commitData called with an editor"_qs));
    DetailWindow w;
    QVERIFY(w.openDetail());

    QLineEdit *editor = w.startTyping(0, field, typed);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the queued commit and cursor move finish before the checks.
    QCoreApplication::processEvents();

    QCOMPARE(w.currentField(), next);
    // Enter moves along the row only; the row must stay 0.
    QCOMPARE(w.currentRow(), 0);
    QCOMPARE(cell(w.grid(3), 0, field), shown);
    // No list opened over the typed unit: the next Enter walks on.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void SheetKeysTest::theLastCellOfTheLastRowIsPostedBeforeARowIsAdded()
{
    DetailWindow w;
    QVERIFY(w.openDetail());
    test::typeInto(w.grid(3), 0, u"NAME01"_qs, u"フローリング"_qs);

    // KU_TAX is the last cell of the only row, so Enter must post the value and then add row 1
    // with the cursor on its NAME01.
    QLineEdit *editor = w.startTyping(0, u"KU_TAX"_qs, u"1"_qs);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Reads the database, not the grid, so the value must really have been posted before the new
    // row.
    QCOMPARE(w.storedDetail(0).int64(u"KU_TAX"_qs), std::optional<qint64>(1));
    QCOMPARE(w.grid(3)->model()->rowCount(), 2);
    QCOMPARE(w.currentRow(), 1);
    QCOMPARE(w.currentField(), u"NAME01"_qs);

    // Down out of an open editor on the last row adds a row too, after posting the cell.
    editor = w.startTyping(1, u"NAME02"_qs, u"t12"_qs);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Down);
    QCoreApplication::processEvents();
    QCOMPARE(w.storedDetail(1).text(u"NAME02"_qs), std::optional<QString>(u"t12"_qs));
    QCOMPARE(w.currentRow(), 2);
}

void SheetKeysTest::tabMovesBetweenCellsAndTheFocusStaysInTheGrid()
{
    DetailWindow w;
    QVERIFY(w.openDetail());
    sheet::SheetView *grid = w.grid(3);

    QLineEdit *editor = w.startTyping(0, u"NAME01"_qs, u"PB"_qs);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    QCoreApplication::processEvents();
    // An editor open inside the grid counts as focus in the grid.
    const auto focusInGrid = [grid] {
        const QWidget *focus = QApplication::focusWidget();
        return focus && (focus == grid || grid->isAncestorOf(focus));
    };
    QVERIFY(focusInGrid());
    QCOMPARE(w.currentField(), u"NAME02"_qs);
    QCOMPARE(cell(grid, 0, u"NAME01"_qs), u"PB"_qs);

    // Escape closes whatever editor Tab left open before Backtab is sent to the grid itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(focusInGrid());
    QCOMPARE(w.currentField(), u"NAME01"_qs);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(w.currentField(), u"NAME02"_qs);
}

void SheetKeysTest::markingAllRowsMarksTheCursorRowToo()
{
    DetailWindow w;
    QVERIFY(w.openDetail());
    sheet::SheetView *grid = w.grid(3);
    // Down after each of the first two rows gives three named rows, 0 to 2.
    for (int row = 0; row < 3; ++row) {
        test::typeInto(grid, row, u"NAME01"_qs, u"部材%1"_qs.arg(row));
        if (row < 2)
            QTest::keyClick(grid, Qt::Key_Down);
    }
    grid->focusCell(1, u"NAME01"_qs);
    grid->setFocus();

    // The cursor sits on row 1; Alt+A must mark that row as well as the others.
    QTest::keyClick(grid, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(grid->markedRows(), (std::vector<int>{0, 1, 2}));
    grid->clearMarks();
    // The SB_ALL3 button must mark the same rows as Alt+A.
    w.window->findChild<QPushButton *>(u"SB_ALL3"_qs)->click();
    QCOMPARE(grid->markedRows(), (std::vector<int>{0, 1, 2}));
}

void SheetKeysTest::controlArrowsWalkThePagesDownAndUp()
{
    DetailWindow w;
    // No openDetail here: the test starts on page 0 and moves only with Ctrl+Down and Ctrl+Up.
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    };
    press(Qt::Key_Down);
    // QTRY_COMPARE keeps checking until the page change has happened.
    QTRY_COMPARE(w.window->pages()->currentIndex(), 1);
    test::typeInto(w.grid(1), 0, u"NAME01"_qs, u"内装工事"_qs);
    press(Qt::Key_Down);
    QTRY_COMPARE(w.window->pages()->currentIndex(), 2);
    // The work type typed on page 1 is shown on page 2.
    QCOMPARE(w.window->sheetPage(2)->workTypeField()->text(), u"内装工事"_qs);
    press(Qt::Key_Up);
    QTRY_COMPARE(w.window->pages()->currentIndex(), 1);
    press(Qt::Key_Up);
    QTRY_COMPARE(w.window->pages()->currentIndex(), 0);
}

QTEST_MAIN(SheetKeysTest)
#include "sheetkeystest.moc"
