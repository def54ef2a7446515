/*
 * Tests price changes made from the main window: the markup dialog opened from the cover page and
 * from the summary sheet, latest prices from the masters, and past prices from an earlier estimate
 * or from purchase records. PriceWindow sets up one work type with a breakdown line and two priced
 * details, rolled up, so the cover starts at 40,000 price and 27,000 cost. messages.script gives
 * the answers the next questions get, in order, and treeProblems stays empty only when no
 * invariant or roll-up violation is found afterwards.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/priceactions.h"

#include "db/transaction.h"
#include "masters/widgets/pastpricedialog.h"
#include "sheet/rollup.h"
#include "sheet/sheetdata.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/markupdialog.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "invariants.h"
#include "modaldialog.h"
#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace vela;
using namespace vela::app;

using vela::test::exec;
using vela::test::whenOpen;

namespace {

// A workstation whose working set holds 建築工事 with the breakdown line 内装 and two details,
// rolled up; the main window is shown on its cover page.
struct PriceWindow
{
    // root is declared before session so the workstation folder exists when loadSettings reads it.
    PriceWindow()
        : root(test::testServerRoot() + u"/prices-XXXXXX"_qs)
        , session(loadSettings(test::testWorkstation(root.path())))
    {
        session.open();
        db::Transaction tx(session.local());
        insertLine(tx, test::pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs));
        insertLine(tx, test::pricedLine({1, 1, 0, 1}, u"内装"_qs, u"1"_qs));
        // Board: 10 at 1,000 price and 700 cost gives 10,000 and 7,000; cloth: 20 at 1,500 and
        // 1,000 gives 30,000 and 20,000.
        sheet::Line board = test::pricedLine({1, 1, 1, 1}, u"石膏ボード"_qs, u"10"_qs, 1000, 700);
        board.name02 = u"12.5mm"_qs;
        board.tan = u"枚"_qs;
        insertLine(tx, board);
        sheet::Line cloth = test::pricedLine({1, 1, 2, 2}, u"クロス"_qs, u"20"_qs, 1500, 1000);
        cloth.tan = u"㎡"_qs;
        insertLine(tx, cloth);
        // Rolling up inside the same transaction fills the work type and breakdown totals before
        // the window reads them.
        sheet::rollUpEstimate(tx);
        tx.commit();
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        window->activateWindow();
    }
    // Runs before members are destroyed, so the window still exists when told it closes itself.
    ~PriceWindow() { window->setClosingItself(true); }

    QString coverShows(const QString &name) const
    {
        return window->coverPage()->field(name)->text();
    }
    QToolButton *toolButton(const QString &name) const
    {
        return window->findChild<QToolButton *>(name);
    }
    // Returns the visible SB_EDIT tool button with the given caption, or nullptr when none is
    // visible.
    QAbstractButton *editButton(const QString &caption) const
    {
        for (QToolButton *b : window->findChildren<QToolButton *>())
            if (b->objectName().startsWith(u"SB_EDIT"_qs) && b->text() == caption && b->isVisible())
                return b;
        return nullptr;
    }
    // Reads one line by its levels in its own transaction; m and s default to 0 for the upper
    // lines.
    sheet::Line line(qint64 l, qint64 m = 0, qint64 s = 0)
    {
        db::Transaction tx(session.local());
        return test::lineAt(tx, l, m, s);
    }
    // Both lists are joined into one string, so a test compares it with an empty QString to demand
    // none at all.
    QString treeProblems()
    {
        db::Transaction tx(session.local());
        return (test::invariantViolations(tx) + test::rollUpViolations(tx)).join(u"; "_qs);
    }

    QTemporaryDir root;
    Session session;
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class PriceWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void markupFromTheCoverPageChangesPricesAndTheCoverTotals();
    void markupFromTheSummarySheetTakesItsWorkTypeAndStaysOpenWhenDeclined();
    void latestAndPastPricesOnTheCoverPageRefreshTheLinesAndTotals();
    void pastPricesFillTheCursorLineOfASheet();
};

void PriceWindowTest::markupFromTheCoverPageChangesPricesAndTheCoverTotals()
{
    PriceWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // 40,000 = 10,000 + 30,000 and 27,000 = 7,000 + 20,000.
    QCOMPARE(w.coverShows(u"E_KIN_01"_qs), u"40,000"_qs);
    QCOMPARE(w.coverShows(u"E_KIN_05"_qs), u"27,000"_qs);

    // One yes answers the question asked after the action button.
    w.messages.script({true});
    whenOpen<sheet::MarkupDialog>([](sheet::MarkupDialog *d) {
        QCOMPARE(d->windowTitle(), u"掛率計算"_qs);
        QCOMPARE(d->findChild<QLabel *>(u"Label1"_qs)->text(), u"全工種を再計算します。"_qs);
        QCOMPARE(d->field(u"KIN_MITU_1"_qs)->text(), u"40,000"_qs);
        QCOMPARE(d->field(u"KIN_JITU_1"_qs)->text(), u"27,000"_qs);
        QCOMPARE(d->field(u"E_RITU_5"_qs)->text(), u"25"_qs);
        test::typeInto(d->field(u"E_RITU_1"_qs), u"85"_qs);
        // 85 % of 40,000 is 34,000, before any rounding of single prices.
        QCOMPARE(d->field(u"E_KIN_01"_qs)->text(), u"34,000"_qs);
        // 百円単位, 四捨五入
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            if (b->text() == u"百円単位"_qs || b->text() == u"四捨五入"_qs)
                b->click();
        d->actionButton(sheet::MarkupAction::PriceToPrice)->click();
    });
    QAbstractButton *markup = w.editButton(u"掛率変更"_qs);
    QVERIFY(markup);
    markup->click();

    QCOMPARE(w.messages.shown, QStringList{u"見積から掛け率で見積金額を再計算しますか？"_qs});
    // 1,000 × 85 % = 850, in tens below a thousand; 1,500 × 85 % = 1,275, in hundreds: 1,300.
    QCOMPARE(test::figures(w.line(1, 1, 1)), u"- | 10 10 枚 | 850/700 | 8500/7000"_qs);
    QCOMPARE(test::figures(w.line(1, 1, 2)), u"- | 20 20 ㎡ | 1300/1000 | 26000/20000"_qs);
    // 8,500 + 26,000 = 34,500, above the dialog's 34,000 because of the rounding; costs stay
    // 27,000, and the gross profit is 34,500 − 27,000 = 7,500.
    QCOMPARE(w.coverShows(u"E_KIN_01"_qs), u"34,500"_qs);
    QCOMPARE(w.coverShows(u"E_KIN_05"_qs), u"27,000"_qs);
    QCOMPARE(w.coverShows(u"E_ARARI"_qs), u"7,500"_qs);
    QCOMPARE(w.treeProblems(), QString());
}

void PriceWindowTest::markupFromTheSummarySheetTakesItsWorkTypeAndStaysOpenWhenDeclined()
{
    PriceWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QVERIFY(w.window->sheets().showSummary());
    // The first answer declines the question, the second accepts it.
    w.messages.script({false, true});
    bool stayedOpen = false;
    // The first CostToCost click is declined and the dialog must still be visible; the second is
    // accepted.
    whenOpen<sheet::MarkupDialog>([&stayedOpen](sheet::MarkupDialog *d) {
        QCOMPARE(d->findChild<QLabel *>(u"Label1"_qs)->text(), u"建築工事を再計算します。"_qs);
        test::typeInto(d->field(u"E_RITU_3"_qs), u"110"_qs);
        d->actionButton(sheet::MarkupAction::CostToCost)->click(); // declined
        stayedOpen = d->isVisible();
        d->actionButton(sheet::MarkupAction::CostToCost)->click();
    });
    w.editButton(u"掛率変更"_qs)->click();
    QVERIFY(stayedOpen);
    // Cost 700 × 110 % = 770 and 10 × 770 = 7,700; the price is untouched.
    QCOMPARE(test::figures(w.line(1, 1, 1)), u"- | 10 10 枚 | 1000/770 | 10000/7700"_qs);
    // The summary sheet shows its work type's new budget.
    QCOMPARE(test::cell(w.window->sheetPage(1)->view(), 0, u"KIN_JIKKO"_qs), u"29,700"_qs);
    QCOMPARE(w.treeProblems(), QString());
}

void PriceWindowTest::latestAndPastPricesOnTheCoverPageRefreshTheLinesAndTotals()
{
    PriceWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QCOMPARE(w.toolButton(u"SB_SAISIN"_qs)->text(), u"最新単価"_qs);
    QCOMPARE(w.toolButton(u"SB_KAKO"_qs)->text(), u"過去単価"_qs);
    // The inserted master row has the board's name, specification and unit, with 650 and 1,100.
    exec(w.session.estimate(),
         u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,NAME01,NAME02,TANI,KIN_01,KIN_02) "
         "values (1,1,'石膏ボード','12.5mm','枚',650,1100)"_qs);
    w.messages.script({true});
    w.toolButton(u"SB_SAISIN"_qs)->click();
    // 10 × 1,100 = 11,000 and 10 × 650 = 6,500; the totals become 11,000 + 30,000 = 41,000 and
    // 6,500 + 20,000 = 26,500.
    QCOMPARE(test::figures(w.line(1, 1, 1)), u"- | 10 10 枚 | 1100/650 | 11000/6500"_qs);
    QCOMPARE(w.coverShows(u"E_KIN_01"_qs), u"41,000"_qs);
    QCOMPARE(w.coverShows(u"E_KIN_05"_qs), u"26,500"_qs);

    // 過去単価: nothing when no estimate is chosen, else that estimate's prices.
    exec(w.session.estimate(),
         u"insert into DAT_MITUMORI_M (M_NO,CNT,L_KUBUN,M_KUBUN,S_KUBUN,NAME01,TAN,KIN_02,KIN_01) "
         "values (5,1,1,1,1,'クロス','㎡',1600,1)"_qs);
    std::optional<qint64> chosen;
    // The chooser returns chosen whenever asked, so the test decides which estimate is used: first
    // none, then 5.
    w.window->priceActions().setEstimateChooser([&chosen] { return chosen; });
    w.messages.script({true});
    w.toolButton(u"SB_KAKO"_qs)->click();
    // With no estimate chosen the cloth line keeps 1,500.
    QCOMPARE(test::figures(w.line(1, 1, 2)), u"- | 20 20 ㎡ | 1500/1000 | 30000/20000"_qs);
    chosen = 5;
    w.messages.script({true});
    w.toolButton(u"SB_KAKO"_qs)->click();
    // Estimate 5 prices クロス at 1,600: 20 × 1,600 = 32,000 while the cost stays 1,000; the price
    // total is 11,000 + 32,000 = 43,000, the board keeping its latest price.
    QCOMPARE(test::figures(w.line(1, 1, 2)), u"- | 20 20 ㎡ | 1600/1000 | 32000/20000"_qs);
    QCOMPARE(w.coverShows(u"E_KIN_01"_qs), u"43,000"_qs);
    QCOMPARE(w.treeProblems(), QString());
}

void PriceWindowTest::pastPricesFillTheCursorLineOfASheet()
{
    PriceWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    db::Connection &shared = w.session.estimate();
    exec(shared, u"insert into DAT_KOUJI (K_NO,K_NAME1) values ('K-7','山田邸新築工事')"_qs);
    exec(shared, u"insert into MAS_SIIRE (T_CD,T_NAME01) values (3,'内装建材株式会社')"_qs);
    // Three purchase-record rows from supplier 3 on job K-7: クロス without a specification, クロス with
    // 防火, and half-width ｸﾛｽ without one.
    for (const char16_t *row : {u"('クロス',null,'㎡',3,'K-7','2026-03-01',120,980,1400)",
                                u"('クロス','防火','㎡',3,'K-7','2026-03-05',80,1050,1500)",
                                u"('ｸﾛｽ',null,'m',3,'K-7','2026-02-01',50,900,1300)"})
        exec(shared,
             u"insert into DAT_JIKKOU_MEISAI (T_NAME01,T_NAME02,TAN,T_CD_2,K_NO,H_DATE,J_KAZU,"
             "KIN_01,KIN_02) values "_qs
                     + QString::fromUtf16(row));
    // On the summary sheet the same two buttons carry other captions.
    QVERIFY(w.window->sheets().showSummary());
    QCOMPARE(w.toolButton(u"SB_KAKO"_qs)->text(), u"過去単価参照"_qs);
    QCOMPARE(w.toolButton(u"SB_SAISIN"_qs)->text(), u"部材登録"_qs);
    // The work type is rolled up: no past price for it.
    w.messages.script({});
    w.toolButton(u"SB_KAKO"_qs)->click();
    QCOMPARE(w.messages.shown, QStringList{u"選択された行は工種の行です。"_qs});

    QVERIFY(w.window->sheets().goDown());
    QVERIFY(w.window->sheets().goDown());
    // Row 1 of the detail sheet is the cloth line.
    w.window->sheets().setCurrentRow(sheet::Level::Detail, 1);
    whenOpen<masters::PastPriceDialog>([](masters::PastPriceDialog *d) {
        QCOMPARE(d->nameKey()->text(), u"クロス"_qs);
        // Without a specification only the lines without one, in both widths, newest first.
        QCOMPARE(d->table()->rowCount(), 2);
        QCOMPARE(d->table()->item(0, 0)->text(), u"クロス"_qs);
        QCOMPARE(d->table()->item(1, 0)->text(), u"ｸﾛｽ"_qs);
        QCOMPARE(d->findChild<QLabel *>(u"L_KOUJI"_qs)->text(), u"山田邸新築工事"_qs);
        QCOMPARE(d->findChild<QLabel *>(u"L_GYOUSYA"_qs)->text(), u"内装建材株式会社"_qs);
        d->specificationKey()->setText(u"防火"_qs);
        d->search();
        QCOMPARE(d->table()->rowCount(), 1);
        // Clicking purchases unchecks orders and empties the table; clicking orders unchecks
        // purchases and brings the 防火 row back.
        d->purchasesBox()->click();
        QVERIFY(!d->ordersBox()->isChecked());
        QCOMPARE(d->table()->rowCount(), 0);
        d->ordersBox()->click();
        QVERIFY(!d->purchasesBox()->isChecked());
        QCOMPARE(d->table()->rowCount(), 1);
        d->accept();
    });
    w.toolButton(u"SB_KAKO"_qs)->click();
    // The line takes the specification 防火 and the cost 1,050: 20 × 1,050 = 21,000, while the price
    // stays 1,500.
    const sheet::Line taken = w.line(1, 1, 2);
    QCOMPARE(taken.name02, std::optional<QString>(u"防火"_qs));
    QCOMPARE(test::figures(taken), u"- | 20 20 ㎡ | 1500/1050 | 30000/21000"_qs);
    QCOMPARE(test::cell(w.window->sheetPage(3)->view(), 1, u"KIN_02"_qs), u"1,500"_qs);
}

QTEST_MAIN(PriceWindowTest)
#include "pricewindowtest.moc"
