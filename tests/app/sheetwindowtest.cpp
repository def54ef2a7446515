/*
 * Drives the main window through the cover page and its three sheet levels (summary, breakdown and
 * detail), typing into grid cells and checking what the window shows and what reaches the local
 * M_2W table. One test types a whole estimate and follows the roll-up upward. One checks that the
 * window is fitted to the screen and that zoom steps behave. The other two start from the
 * TwoWorkTypes fixture, which seeds lines directly through a transaction. main sets up a fixed
 * offscreen screen, so the sizes the tests see do not depend on the machine.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vela;
using namespace vela::app;

// Each slot builds its own session under a temporary data root, so the tests share no database
// state.
class SheetWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void typedDetailLineRollsUpToBreakdownAndSummary();
    void windowFitsTheScreenAndItsSheetsScrollInsteadOfWidening();
    void theStripShowsNoOldCopyOfTheTotalsAfterAnEdit();
    void theAccountColumnIsAsWideAsItsLongestName();
};

namespace {

// A workstation whose working set holds two work types, the first with one breakdown line of
// 100,000 (cost 60,000), the second worth 50,000 (30,000), and a detail line under the first
// filed under the account `account`; the window shows the breakdown sheet of the first.
struct TwoWorkTypes
{
    // The lines are inserted and committed before the window is built, so the window finds them
    // when it first reads the working set.
    explicit TwoWorkTypes(std::optional<qint64> account = std::nullopt)
        : root(test::testServerRoot() + u"/strip-XXXXXX"_qs)
        , session(loadSettings(vela::test::testWorkstation(root.path())))
    {
        session.open();
        db::Transaction tx(session.local());
        sheet::Line first = test::pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 100000, 60000);
        // The work type's account is set by hand and is left unchanged by the rest of the fixture.
        first.kamoku = 9999;
        insertLine(tx, first);
        insertLine(tx, test::pricedLine({2, 0, 0, 2}, u"内装工事"_qs, u"1"_qs, 50000, 30000));
        insertLine(tx, test::pricedLine({1, 1, 0, 1}, u"足場"_qs, u"1"_qs, 100000, 60000));
        sheet::Line detail = test::pricedLine({1, 1, 1, 1}, u"単管"_qs, u"1"_qs, 100, 60);
        // With the default nullopt, the detail line carries no account at all.
        detail.kamoku = account;
        insertLine(tx, detail);
        tx.commit();
        // The window is declared last among the members, so it is destroyed first, before the
        // session and messages it was built with.
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        window->activateWindow();
    }
    // This flag is set on the window before the unique_ptr destroys it, as each test in this file
    // does at its end.
    ~TwoWorkTypes() { window->setClosingItself(true); }

    QTemporaryDir root;
    Session session;
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
};

// The texts the page shows outside its grid.
QStringList stripTexts(sheet::SheetPage *page)
{
    // Labels are collected first and line edits after them, and only those that are visible and
    // lie outside the grid view. Cell editors and grid headers are therefore left out.
    QStringList texts;
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->isVisible() && !page->view()->isAncestorOf(label))
            texts.append(label->text());
    for (QLineEdit *field : page->findChildren<QLineEdit *>())
        if (field->isVisible() && !page->view()->isAncestorOf(field))
            texts.append(field->text());
    return texts;
}

} // namespace

using test::cell;
using test::typeInto;

void SheetWindowTest::typedDetailLineRollsUpToBreakdownAndSummary()
{
    QTemporaryDir root(test::testServerRoot() + u"/sheet-XXXXXX"_qs);
    Session session(loadSettings(vela::test::testWorkstation(root.path())));
    session.open();
    test::ScriptedMessages messages;
    MainWindow window(session, messages);
    window.show();
    window.activateWindow();
    // The window must be active before the clicks and typing below, or the input could go astray.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *pages = window.pages();

    // The cover page's down button opens the summary sheet at page index 1. Each down button goes
    // one level deeper and each up button one level back.
    window.findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    QCOMPARE(pages->currentIndex(), 1);
    auto *summary = window.sheetPage(1)->view();
    QCOMPARE(summary->objectName(), u"DBGrid1"_qs);
    // A fresh estimate starts with a single summary row, which the next line fills in.
    QCOMPARE(summary->model()->rowCount(), 1);
    typeInto(summary, 0, u"NAME01"_qs, u"内装工事"_qs);

    window.sheetPage(1)->downButton()->click();
    QCOMPARE(pages->currentIndex(), 2);
    auto *breakdown = window.sheetPage(2)->view();
    QCOMPARE(window.sheetPage(2)->workTypeField()->text(), u"内装工事"_qs);
    typeInto(breakdown, 0, u"NAME01"_qs, u"床仕上げ"_qs);
    typeInto(breakdown, 0, u"M_KAZU"_qs, u"2"_qs);

    window.sheetPage(2)->downButton()->click();
    QCOMPARE(pages->currentIndex(), 3);
    auto *detail = window.sheetPage(3)->view();
    typeInto(detail, 0, u"NAME01"_qs, u"フローリング"_qs);
    typeInto(detail, 0, u"M_KAZU"_qs, u"2.5"_qs);
    typeInto(detail, 0, u"KIN_02"_qs, u"1333"_qs);
    typeInto(detail, 0, u"KIN_01"_qs, u"1000"_qs);
    // The amount is 2.5 × 1333 = 3332.5, and it is expected as 3,332, so the half unit is dropped
    // rather than rounded up.
    QCOMPARE(cell(detail, 0, u"KIN_MITU"_qs), u"3,332"_qs);
    QCOMPARE(cell(detail, 0, u"J_KAZU"_qs), u"2.50"_qs);
    QCOMPARE(cell(detail, 0, u"KIN_JIKKO"_qs), u"2,500"_qs);
    // The rate is (3,332 − 2,500) / 3,332 = 832 / 3,332 ≈ 0.24970, shown to two decimals.
    QCOMPARE(cell(detail, 0, u"KIN_RIEKIRITU"_qs), u"24.97"_qs);

    window.sheetPage(3)->upButton()->click();
    QCOMPARE(pages->currentIndex(), 2);
    // Going back up is enough for the breakdown row to show the detail's amount. The test does not
    // confirm anything first.
    QCOMPARE(cell(breakdown, 0, u"KIN_MITU"_qs), u"3,332"_qs);
    QCOMPARE(cell(breakdown, 0, u"KAMOKU_NAME"_qs), u"集計"_qs);

    window.sheetPage(2)->upButton()->click();
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(cell(summary, 0, u"KIN_MITU"_qs), u"3,332"_qs);
    QCOMPARE(cell(summary, 0, u"KIN_JIKKO"_qs), u"2,500"_qs);

    // All three stored lines (work type, breakdown, detail) are expected to carry the same
    // estimate amount in KIN_04 and the same cost in KIN_03.
    db::Transaction tx(session.local());
    const auto rows = tx.query(u"select L_KUBUN,M_KUBUN,S_KUBUN,KAMOKU,KIN_03,KIN_04 from M_2W "
                               "order by L_KUBUN,M_KUBUN,S_KUBUN"_qs);
    QCOMPARE(rows.size(), size_t(3));
    for (const db::Row &row : rows) {
        QCOMPARE(row.int64(u"KIN_04"_qs), std::optional<qint64>(3332));
        QCOMPARE(row.int64(u"KIN_03"_qs), std::optional<qint64>(2500));
    }
    // Rows come back ordered by the three kubun columns, so rows[0] is the work type and rows[1]
    // its breakdown line. The test expects the accounts 9999 and 9998 on them.
    QCOMPARE(rows[0].int64(u"KAMOKU"_qs), std::optional<qint64>(9999));
    QCOMPARE(rows[1].int64(u"KAMOKU"_qs), std::optional<qint64>(9998));
    tx.commit();
    QVERIFY(messages.shown.isEmpty());
    window.setClosingItself(true);
}

void SheetWindowTest::windowFitsTheScreenAndItsSheetsScrollInsteadOfWidening()
{
    QTemporaryDir root(test::testServerRoot() + u"/fit-XXXXXX"_qs);
    Session session(loadSettings(vela::test::testWorkstation(root.path())));
    session.open();
    test::ScriptedMessages messages;
    // The font is captured before the window exists, so the test can later show that fitting and
    // zooming leave the application font alone.
    const QFont applicationFont = QApplication::font();
    MainWindow window(session, messages);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QRect area = window.screen()->availableGeometry();
    // The work area comes from the 1920 × 1080 screen that main sets up.
    QVERIFY2(area.contains(window.frameGeometry()), "the frame lies within the work area");
    // The layout is scaled to the work area on first show; other windows keep their font.
    const double fitted = window.scale();
    // A fitted scale of exactly 100 would mean no fitting took place on this screen.
    QVERIFY(fitted != 100);
    QCOMPARE(QApplication::font(), applicationFont);

    // A detail line of ten-digit amounts fills the strips' amount lines with long text.
    window.findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    typeInto(window.sheetPage(1)->view(), 0, u"NAME01"_qs, u"内装工事"_qs);
    window.sheetPage(1)->downButton()->click();
    typeInto(window.sheetPage(2)->view(), 0, u"NAME01"_qs, u"床仕上げ"_qs);
    window.sheetPage(2)->downButton()->click();
    auto *detail = window.sheetPage(3)->view();
    typeInto(detail, 0, u"NAME01"_qs, u"フローリング"_qs);
    typeInto(detail, 0, u"M_KAZU"_qs, u"9999"_qs);
    typeInto(detail, 0, u"KIN_02"_qs, u"999999"_qs);
    typeInto(detail, 0, u"KIN_01"_qs, u"888888"_qs);
    // 9999 × 999999 = 9,998,990,001, a ten-digit amount that then appears in the strips of every
    // level.
    QCOMPARE(cell(detail, 0, u"KIN_MITU"_qs), u"9,998,990,001"_qs);
    // Each sheet's minimum width must stay within the window. Long amounts must therefore not
    // force the window wider.
    for (int level = 1; level <= 3; ++level)
        QVERIFY2(window.sheetPage(level)->minimumSizeHint().width() <= window.width(),
                 qPrintable(u"sheet %1 needs %2 px of a %3 px window"_qs.arg(level)
                                    .arg(window.sheetPage(level)->minimumSizeHint().width())
                                    .arg(window.width())));
    QVERIFY(area.contains(window.frameGeometry()));

    // Zooming out and back in returns to the fitted scale; a step the screen cannot hold is
    // refused with the program's notice.
    auto *smaller = window.findChild<QToolButton *>(u"SB_ZOOMOUT"_qs);
    auto *larger = window.findChild<QToolButton *>(u"SB_ZOOMIN"_qs);
    smaller->click();
    // One step out multiplies the scale by 0.9.
    QCOMPARE(window.scale(), fitted * 0.9);
    larger->click();
    // One step in multiplies by 1.1, so the scale goes to 0.9 × 1.1 = 0.99 of the fitted value,
    // not back to it. A tolerance absorbs the floating-point error.
    QVERIFY(qAbs(window.scale() - fitted * 0.99) < 0.001);
    QVERIFY(messages.shown.isEmpty());
    // Two more steps in bring the window past what the screen holds. The first message shown must
    // be the refusal.
    larger->click();
    larger->click();
    QCOMPARE(messages.shown.value(0), u"これ以上拡大できません。"_qs);
    QCOMPARE(QApplication::font(), applicationFont);
    window.setClosingItself(true);
}

void SheetWindowTest::theStripShowsNoOldCopyOfTheTotalsAfterAnEdit()
{
    // The fixture is built without an account, so the detail line has none.
    TwoWorkTypes w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.window->findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    w.window->sheetPage(1)->downButton()->click();
    QCOMPARE(w.window->pages()->currentIndex(), 2);
    sheet::SheetPage *page = w.window->sheetPage(2);
    typeInto(page->view(), 0, u"M_KAZU"_qs, u"2"_qs);
    // The breakdown line's 100,000 times a quantity of 2 gives 200,000.
    QCOMPARE(cell(page->view(), 0, u"KIN_MITU"_qs), u"200,000"_qs);

    // The sheet's totals follow the edit; the work type's amounts as last confirmed (100,000)
    // are shown nowhere beside them. The estimate's figures are those of the summary sheet.
    const QString all = stripTexts(page).join(u'|');
    QVERIFY2(!all.contains(u"100,000"_qs), qPrintable(all));
    auto *totals = page->findChild<QLabel *>(u"L_TOTAL2"_qs);
    // From the fixture: cost 60,000 × 2 = 120,000, profit 200,000 − 120,000 = 80,000, and rate
    // 80,000 / 200,000 = 40.00%.
    QCOMPARE(totals->text(),
             u"仮設工事 計　見積金額 200,000　実行予算 120,000　粗利 80,000　利益率 40.00%"_qs);
    // and it is shown whole
    QVERIFY(totals->width() >= totals->sizeHint().width());
    // 150,000 is the two work types' confirmed amounts, 100,000 + 50,000. The edit has not reached
    // it yet.
    QCOMPARE(page->findChild<QLineEdit *>(u"E_KIN_01_3"_qs)->text(), u"150,000"_qs);

    // Confirmed into the work type, the estimate's figures follow.
    page->upButton()->click();
    // Going up and back down confirms the edit into the work type, so the total becomes 200,000 +
    // 50,000 = 250,000.
    w.window->sheetPage(1)->downButton()->click();
    QCOMPARE(page->findChild<QLineEdit *>(u"E_KIN_01_3"_qs)->text(), u"250,000"_qs);
    QVERIFY(w.messages.shown.isEmpty());
}

void SheetWindowTest::theAccountColumnIsAsWideAsItsLongestName()
{
    // The detail line is filed under account 1.
    TwoWorkTypes w(1); // 材料費
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.window->findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    w.window->sheetPage(1)->downButton()->click();
    w.window->sheetPage(2)->downButton()->click();
    QCOMPARE(w.window->pages()->currentIndex(), 3);
    sheet::SheetView *grid = w.window->sheetPage(3)->view();
    QCOMPARE(cell(grid, 0, u"KAMOKU_NAME"_qs), u"材料費"_qs);
    const int column = sheet::columnOf(u"KAMOKU_NAME"_qs);
    // Every account name fits the column in the face of the rows, with the cell's margins.
    QFont face = grid->model()->index(0, column).data(Qt::FontRole).value<QFont>();
    // The check runs at the grid's current point size and again at 16. setSheetFont must therefore
    // widen the column as the font grows.
    for (const int size : {grid->font().pointSize(), 16}) {
        grid->setSheetFont(size);
        face.setPointSize(size);
        for (const QString &name : {u"材料費"_qs, u"経　費"_qs, u"その他"_qs})
            QVERIFY2(QFontMetrics(face).horizontalAdvance(name) + 8 <= grid->columnWidth(column),
                     qPrintable(name));
    }
}

// The window is fitted to a full-HD work area, the screen of a typical office, rather than the
// small default screen of the offscreen platform.
int main(int argc, char **argv)
{
    // QTemporaryDir removes the config folder when main returns.
    QTemporaryDir config;
    QFile screens(config.filePath(u"screens.json"_qs));
    if (!screens.open(QIODevice::WriteOnly))
        return 1;
    screens.write(R"({"windowFrameMargins": true, "screens": [{"name": "office",
        "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96,
        "dpr": 1}]})");
    screens.close();
    // This must be set before QApplication is constructed, because the platform plugin and its
    // screen file are read at that point.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    QApplication application(argc, argv);
    SheetWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "sheetwindowtest.moc"
