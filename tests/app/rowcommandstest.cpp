/*
 * Checks the row commands of the estimate sheets through the main window: which edit buttons and
 * menu entries each page offers, where the cursor lands after an insert or a copy, how cut rows
 * are pasted, that a declined delete keeps every row, and how the cover's rebuild renumbers work
 * types. OpenWindow sets up a workstation, a session and a shown MainWindow. Its helpers move
 * between pages, type rows into the summary grid and read lines from the local M_2W table. The
 * page-layout test reuses one OpenWindow across its data rows; each other test makes its own,
 * answering questions from the deque given to it.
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

#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vela;
using namespace vela::app;
using test::cell;
using test::typeInto;

// Declared ahead so the test class can hold it through a unique_ptr before the struct is defined.
struct OpenWindow;

class RowCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void editButtonsAndMenuFollowThePageShown_data();
    void editButtonsAndMenuFollowThePageShown();
    void insertedAndCopiedRowsTakeTheCursor();
    void cutRowsArePastedInOrderAndADeclinedDeleteKeepsEverything();
    void rebuildOnTheCoverNumbersTheSheetsFromOne();
    void cleanupTestCase();

private:
    // One window serves every page of the table; a workstation takes seconds to set up.
    std::unique_ptr<OpenWindow> m_pagesWindow;
};

namespace {
// The name column, used by most grid calls below.
const QString name01 = QStringLiteral("NAME01");
} // namespace

// A workstation of its own with the main window shown on its cover page; questions are
// answered from the script.
struct OpenWindow
{
    // Members are built in declaration order, so root exists before session reads its path; the
    // answers are moved into the message script.
    explicit OpenWindow(std::deque<bool> answers = {})
        : root(test::testServerRoot() + u"/rows-XXXXXX"_qs)
        , session(loadSettings(test::testWorkstation(root.path())))
        , messages(std::move(answers))
    {
        session.open();
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        window->activateWindow();
    }
    // Sets closing-itself before the window is destroyed. Since window is declared last, it is
    // destroyed before messages, session and root.
    ~OpenWindow() { window->setClosingItself(true); }

    sheet::SheetView *grid(int level) const { return window->sheetPage(level)->view(); }
    void click(const QString &button) const
    {
        // processEvents lets work queued by the click finish before the caller checks anything.
        window->findChild<QAbstractButton *>(button)->click();
        QCoreApplication::processEvents();
    }
    QAction *menu(const QString &name) const { return window->findChild<QAction *>(name); }
    // Climbs to the cover page, then goes down to the page through the page buttons.
    void showPage(int page) const
    {
        // Up buttons are numbered by the page they sit on, down buttons by the page they leave.
        // Going from page 3 to page 2 clicks SB_UP3, SB_UP2, SB_UP1, then SB_DOWN0 and SB_DOWN1.
        for (int up = window->pages()->currentIndex(); up > 0; --up)
            click(u"SB_UP%1"_qs.arg(up));
        for (int down = 0; down < page; ++down)
            click(u"SB_DOWN%1"_qs.arg(down));
    }

    // The captions of the edit toolbar's buttons shown, left to right.
    QStringList editCaptions() const
    {
        // Hidden buttons are skipped, so the list is exactly what the page shows.
        QStringList captions;
        for (int i = 1; i <= sheet::editButtonCount; ++i) {
            const auto *b = editButton(i);
            if (b->isVisible())
                captions.append(b->text());
        }
        return captions;
    }
    QToolButton *editButton(int number) const
    {
        // Names run from SB_EDIT01 upward, with the number zero-padded to two digits.
        return window->findChild<QToolButton *>(
                QStringLiteral("SB_EDIT%1").arg(number, 2, 10, QLatin1Char('0')));
    }
    QToolButton *editButton(const QString &caption) const
    {
        for (int i = 1; i <= sheet::editButtonCount; ++i)
            if (editButton(i)->isVisible() && editButton(i)->text() == caption)
                return editButton(i);
        // nullptr when no visible button has that caption; callers use this to test whether a
        // button is shown.
        return nullptr;
    }

    // The summary sheet with the names typed into its rows, one row each.
    sheet::SheetView *summaryWith(const QStringList &names)
    {
        // Expects the window to be on the cover, since SB_DOWN0 leaves page 0.
        click(u"SB_DOWN0"_qs);
        sheet::SheetView *summary = grid(1);
        // Row 0 exists already, and each further row is appended by pressing Down on the row above
        // it.
        for (int row = 0; row < names.size(); ++row) {
            if (row > 0) {
                // Down on the last row appends one.
                summary->focusCell(row - 1, name01);
                QTest::keyClick(summary, Qt::Key_Down);
            }
            typeInto(summary, row, name01, names[row]);
        }
        return summary;
    }

    // "L-M-S CNT NAME01" of the stored lines the condition picks, in sheet order.
    QStringList storedLines(const QString &condition)
    {
        // The condition is pasted into the SQL as is. Rows come in CNT order, with missing numbers
        // read as 0 and a missing name as empty.
        QStringList lines;
        db::Transaction tx(session.local());
        for (const db::Row &row :
             tx.query(u"select L_KUBUN,M_KUBUN,S_KUBUN,CNT,NAME01 from M_2W where "_qs + condition
                      + u" order by CNT"_qs)) {
            lines.append(u"%1-%2-%3 %4 %5"_qs.arg(row.int64(u"L_KUBUN"_qs).value_or(0))
                                 .arg(row.int64(u"M_KUBUN"_qs).value_or(0))
                                 .arg(row.int64(u"S_KUBUN"_qs).value_or(0))
                                 .arg(row.int64(u"CNT"_qs).value_or(0))
                                 .arg(row.text(u"NAME01"_qs).value_or(QString())));
        }
        tx.commit();
        return lines;
    }

    QTemporaryDir root;
    Session session;
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
};

namespace {

QStringList names(sheet::SheetView *grid)
{
    QStringList names;
    // One name per model row, blank rows included.
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        names.append(cell(grid, row, name01));
    return names;
}

// Where the grid's cursor stands, as "row field".
QString cursor(sheet::SheetView *grid)
{
    // The column appears by field name, so a cursor left in another column shows up in the text.
    return u"%1 %2"_qs.arg(grid->currentIndex().row()).arg(grid->currentField());
}

QString at(int row)
{
    // The cursor() text for column NAME01 of that row.
    return u"%1 NAME01"_qs.arg(row);
}

} // namespace

void RowCommandsTest::cleanupTestCase()
{
    // Closes the shared window once every test function has run.
    m_pagesWindow.reset();
}

void RowCommandsTest::editButtonsAndMenuFollowThePageShown_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("confirmClearHint");
    QTest::addColumn<QString>("markAllHint");

    // The full set, as the summary and breakdown pages show it.
    const QStringList all = {u"行挿入"_qs,
                             u"前行ｺﾋﾟｰ"_qs,
                             u"行削除"_qs,
                             u"小 計"_qs,
                             u"全選択"_qs,
                             u"最適化"_qs,
                             u"部材合算1"_qs,
                             u"部材合算2"_qs,
                             u"複合部材 &h"_qs,
                             u"歩掛登録"_qs,
                             u"数量０削除 &0"_qs,
                             u"部材登録"_qs,
                             u"部材ALL"_qs,
                             u"掛率変更"_qs,
                             u"確認解除"_qs,
                             u"変更解除"_qs};
    // The detail page shows all but these four.
    QStringList detail = all;
    detail.removeOne(u"最適化"_qs);
    detail.removeOne(u"複合部材 &h"_qs);
    detail.removeOne(u"歩掛登録"_qs);
    detail.removeOne(u"掛率変更"_qs);
    // The cover shows its own five buttons and has no 全選択, so markAllHint is empty there and goes
    // unchecked.
    QTest::newRow("cover") << 0
                           << QStringList{u"復 旧"_qs,
                                          u"別工登録"_qs,
                                          u"掛率変更"_qs,
                                          u"確認解除"_qs,
                                          u"変更解除"_qs}
                           << u"確認日付を全てクリアーします。"_qs << QString();
    QTest::newRow("summary") << 1 << all << u"全ての確認日付を解除します。"_qs
                             << u"集計表の行を全て選択した状態にします。"_qs;
    QTest::newRow("breakdown") << 2 << all << u"全ての確認日付を解除します。"_qs
                               << u"内訳書の行を全て選択した状態にします。"_qs;
    QTest::newRow("detail") << 3 << detail << u"全ての確認日付を解除します。"_qs
                            << u"明細書の行を全て選択した状態にします。"_qs;
}

void RowCommandsTest::editButtonsAndMenuFollowThePageShown()
{
    QFETCH(int, page);
    QFETCH(QStringList, captions);
    QFETCH(QString, confirmClearHint);
    QFETCH(QString, markAllHint);

    // Created for the first data row and kept for the next ones, so each row only moves between
    // pages.
    if (!m_pagesWindow)
        m_pagesWindow = std::make_unique<OpenWindow>();
    OpenWindow &w = *m_pagesWindow;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.showPage(page);
    QCOMPARE(w.window->pages()->currentIndex(), page);

    // QTRY lets the captions settle after the page change.
    QTRY_COMPARE(w.editCaptions(), captions);
    QCOMPARE(w.editButton(u"確認解除"_qs)->toolTip(), confirmClearHint);
    QCOMPARE(w.editButton(u"確認解除"_qs)->statusTip(), confirmClearHint);
    if (page > 0)
        QCOMPARE(w.editButton(u"全選択"_qs)->toolTip(), markAllHint);
    // The sheet commands wait for a sheet, the rebuild for the cover page.
    QCOMPARE(w.menu(u"MN_INSERT_ROW"_qs)->isEnabled(), page > 0);
    QCOMPARE(w.menu(u"MN_PASTE"_qs)->isEnabled(), page > 0);
    QCOMPARE(w.menu(u"MN_REBUILD"_qs)->isEnabled(), page == 0);
    // Matches the 掛率変更 caption, which pages 0 to 2 show and the detail page does not.
    QCOMPARE(w.menu(u"MN_KAKERITU"_qs)->isEnabled(), page < 3);
    QCOMPARE(w.menu(u"MN_SWAP_MATERIAL"_qs)->isEnabled(), page > 0);
    // 複合部材 is shown only on the summary and breakdown pages; where it is shown, it must be
    // enabled.
    if (QToolButton *composite = w.editButton(u"複合部材 &h"_qs))
        QVERIFY(composite->isEnabled());
    // Moving between pages must raise no question.
    QVERIFY(w.messages.shown.isEmpty());
}

void RowCommandsTest::insertedAndCopiedRowsTakeTheCursor()
{
    OpenWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    sheet::SheetView *summary = w.summaryWith({u"仮設工事"_qs, u"内装工事"_qs});

    // The cursor starts in row 1, M_KAZU. Inserting puts a blank row at 1, moves the cursor to its
    // NAME01, and makes row 1 the sheets' current summary row.
    summary->focusCell(1, u"M_KAZU"_qs);
    w.editButton(u"行挿入"_qs)->click();
    QCOMPARE(names(summary), (QStringList{u"仮設工事"_qs, QString(), u"内装工事"_qs}));
    QCOMPARE(cursor(summary), at(1));
    QCOMPARE(w.window->sheets().currentRow(sheet::Level::Summary), 1);

    typeInto(summary, 1, name01, u"電気工事"_qs);
    // With the cursor on row 2 (内装工事), Alt+Z puts a copy of row 1 (電気工事) at row 2, which moves
    // 内装工事 to row 3. The cursor goes to row 2, NAME01, and the grid keeps the focus.
    summary->focusCell(2, u"M_KAZU"_qs);
    // The menu's shortcut reaches the command while the grid has the focus.
    QTest::keyClick(summary, Qt::Key_Z, Qt::AltModifier);
    QCOMPARE(names(summary),
             (QStringList{u"仮設工事"_qs, u"電気工事"_qs, u"電気工事"_qs, u"内装工事"_qs}));
    QCOMPARE(cursor(summary), at(2));
    QVERIFY(summary->hasFocus());
    QCOMPARE(w.messages.shown, QStringList());
}

void RowCommandsTest::cutRowsArePastedInOrderAndADeclinedDeleteKeepsEverything()
{
    // true confirms the cut; false declines the later delete.
    OpenWindow w({true, false});
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    sheet::SheetView *summary
            = w.summaryWith({u"仮設工事"_qs, u"基礎工事"_qs, u"躯体工事"_qs, u"内装工事"_qs});

    // The № cells mark whole rows.
    for (const int row : {1, 0})
        QTest::mouseClick(summary->viewport(),
                          Qt::LeftButton,
                          {},
                          summary->visualRect(summary->model()->index(row, 0)).center());
    // The rows were marked in the order 1, then 0, but markedRows returns them sorted.
    QCOMPARE(summary->markedRows(), (std::vector<int>{0, 1}));
    // The cut asks once, removes rows 0 and 1, and clears the marks.
    w.menu(u"MN_CUT"_qs)->trigger();
    QCOMPARE(w.messages.shown, QStringList{u"選択された指定の行を切り取りますか？"_qs});
    QCOMPARE(names(summary), (QStringList{u"躯体工事"_qs, u"内装工事"_qs}));
    QVERIFY(summary->markedRows().empty());

    // Pasting with the cursor on row 1 inserts the cut rows there in their original order. The
    // cursor lands in NAME01 of the sheets' current row, although it started in NAME02.
    summary->focusCell(1, u"NAME02"_qs);
    QTest::keyClick(summary, Qt::Key_V, Qt::AltModifier);
    const QStringList pasted = {u"躯体工事"_qs, u"仮設工事"_qs, u"基礎工事"_qs, u"内装工事"_qs};
    QCOMPARE(names(summary), pasted);
    QCOMPARE(cursor(summary), at(w.window->sheets().currentRow(sheet::Level::Summary)));

    // Ctrl+Delete deletes the row even in a column that the Delete key clears.
    summary->focusCell(3, u"E_DATE02"_qs);
    // The question starts with the row's name. Declining keeps all four rows and moves the cursor
    // to NAME01 of row 3.
    QTest::keyClick(summary, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(w.messages.shown.size(), 2);
    QVERIFY(w.messages.shown[1].startsWith(u"内装工事 指定の行を削除しますか？"_qs));
    QCOMPARE(names(summary), pasted);
    QCOMPARE(cursor(summary), at(3));

    // This condition picks the work-type lines, and in CNT order their names follow the pasted
    // sheet order.
    const QStringList stored = w.storedLines(u"M_KUBUN=0 and S_KUBUN=0"_qs);
    QCOMPARE(stored.size(), pasted.size());
    for (int i = 0; i < stored.size(); ++i)
        QVERIFY2(stored[i].endsWith(u' ' + pasted[i]), qPrintable(stored.join(u", ")));
}

void RowCommandsTest::rebuildOnTheCoverNumbersTheSheetsFromOne()
{
    OpenWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    sheet::SheetView *summary = w.summaryWith({u"仮設工事"_qs, u"内装工事"_qs});
    // A row inserted in between takes the next free work type number: the numbers leave the
    // sheet order.
    summary->focusCell(1, name01);
    // Inserts at row 1, between the two typed work types.
    w.editButton(u"行挿入"_qs)->click();
    typeInto(summary, 1, name01, u"電気工事"_qs);
    // Row 1 is made current so that SB_DOWN1 opens the breakdown of 電気工事, where 配線 is typed.
    summary->focusCell(1, name01);
    w.click(u"SB_DOWN1"_qs);
    typeInto(w.grid(2), 0, name01, u"配線"_qs);
    w.click(u"SB_UP2"_qs);
    w.click(u"SB_UP1"_qs);
    QCOMPARE(w.window->pages()->currentIndex(), 0);
    const QStringList workTypes
            = {u"1-0-0 1 仮設工事"_qs, u"2-0-0 2 電気工事"_qs, u"3-0-0 3 内装工事"_qs};
    // The inserted work type took the next free number, so the stored lines in CNT order do not
    // yet read 1, 2, 3.
    QVERIFY(w.storedLines(u"M_KUBUN=0"_qs) != workTypes);

    w.menu(u"MN_REBUILD"_qs)->trigger();
    // Rebuild numbers L_KUBUN and CNT from 1 in sheet order, and the breakdown line follows its
    // work type to 2-1-0.
    QCOMPARE(w.storedLines(u"M_KUBUN=0"_qs), workTypes);
    QCOMPARE(w.storedLines(u"M_KUBUN>0 and S_KUBUN=0"_qs), QStringList{u"2-1-0 1 配線"_qs});
    const auto *progress = w.window->findChild<QProgressBar *>(u"ProgressBar1"_qs);
    // The progress bar ends at 3 of 3, one per work type here, and is hidden again; the rebuild
    // asks no question.
    QCOMPARE(progress->maximum(), 3);
    QCOMPARE(progress->value(), 3);
    QVERIFY(!progress->isVisible());
    QCOMPARE(w.messages.shown, QStringList());
}

QTEST_MAIN(RowCommandsTest)
#include "rowcommandstest.moc"
