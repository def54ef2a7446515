/*
 * Drives the composite-material flows of the main window end to end against a seeded workstation.
 * CompositeWindow builds a temporary workstation, fills its Estimate masters with one part, two
 * specification heads and their component rows, and puts a work type with a 10 ㎡ breakdown line in
 * the local working set before showing the window. Each test walks down to the breakdown sheet and
 * registers a whenOpen callback for the modal picker or registration dialog before pressing the
 * edit-toolbar button that opens it. It then reads the results back from the databases through the
 * fixture's query helpers.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "masters/widgets/compositepicker.h"
#include "masters/widgets/compositeregistrationdialog.h"
#include "masters/widgets/partfield.h"
#include "sheet/sheetdata.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "modaldialog.h"
#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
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

// A workstation whose Estimate database has the part 壁 with two wall finishes; the working
// set holds the work type 内装工事 with a breakdown line 壁 of 10 ㎡.
struct CompositeWindow
{
    // Order matters: the session is opened and both databases are seeded and committed before
    // MainWindow is built, so the window's first load already sees the part, heads, components and
    // lines.
    CompositeWindow()
        : root(test::testServerRoot() + u"/composites-XXXXXX"_qs)
        , session(loadSettings(test::testWorkstation(root.path())))
    {
        session.open();
        db::Connection &masters = session.estimate();
        // Part 2 is the BUI that every head and component row below refers to.
        exec(masters, u"insert into MAS_BUI (BUI,NAME_01,CNT) values (2,'壁',1)"_qs);
        // Head 2-1 carries KIN_01 1401 and KIN_02 2209, exactly the per-㎡ sums of its two
        // components (651 + 750 and 1029 + 1180), so a head recomputed from components matches it.
        exec(masters,
             u"insert into MAS_SIAGE01 (CNT,BUI,BANGOU,NAME_01,NAME_02,KIN_01,KIN_02,TAN) "
             "values (1,2,1,'クロス張り','石膏ボード下地共',1401,2209,'㎡')"_qs);
        exec(masters,
             u"insert into MAS_SIAGE01 (CNT,BUI,BANGOU,NAME_01,NAME_02,KIN_01,KIN_02,TAN) "
             "values (2,2,2,'EP塗装','2回塗',800,1200,'㎡')"_qs);
        // Rows 1 and 2 belong to head 2-1 and row 3 to head 2-2; KIN_03 and KIN_04 are TAN_SUU
        // times KIN_01 and KIN_02, e.g. 1.05 × 620 = 651 and 1.05 × 980 = 1029 for 石膏ボード.
        for (const char16_t *row : {u"(1,2,1,1,'石膏ボード','12.5mm',1.05,'枚',620,980,651,1029)",
                                    u"(2,2,1,3,'ビニルクロス','量産品',1,'㎡',750,1180,750,1180)",
                                    u"(1,2,2,1,'塗料','EP',1,'㎡',800,1200,800,1200)"})
            exec(masters,
                 u"insert into MAS_SIAGE02 (CNT,BUI,BANGOU,KAMOKU,NAME_01,NAME_02,TAN_SUU,TAN,"
                 "KIN_01,KIN_02,KIN_03,KIN_04) values "_qs
                         + QString::fromUtf16(row));
        db::Transaction tx(session.local());
        // The second line is the breakdown line 壁 with quantity 10 that breakdown(1) reads back.
        insertLine(tx, test::pricedLine({1, 0, 0, 1}, u"内装工事"_qs, u"1"_qs));
        insertLine(tx, test::pricedLine({1, 1, 0, 1}, u"壁"_qs, u"10"_qs));
        tx.commit();
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        window->activateWindow();
    }
    // window is declared last, so it is destroyed before messages, session and the temporary
    // directory it was built on.
    ~CompositeWindow() { window->setClosingItself(true); }

    void click(const QString &button) const
    {
        window->findChild<QAbstractButton *>(button)->click();
        // processEvents lets work queued by the click run before the caller checks the result.
        QCoreApplication::processEvents();
    }
    // The edit toolbar's button that the page shows with this caption.
    void clickEdit(const QString &caption) const
    {
        for (QToolButton *b : window->findChildren<QToolButton *>())
            if (b->objectName().startsWith(u"SB_EDIT"_qs) && b->text() == caption) {
                b->click();
                QCoreApplication::processEvents();
                return;
            }
        // QFAIL records the failure and returns from this helper only; the calling test goes on to
        // its next step.
        QFAIL(qPrintable(u"no edit button "_qs + caption));
    }
    sheet::SheetView *grid(int level) const { return window->sheetPage(level)->view(); }
    // "name: figures" of the lines under the breakdown line m, in order.
    QStringList details(qint64 m)
    {
        db::Transaction tx(session.local());
        QStringList out;
        for (const sheet::Line &l : sheet::selectSheet(tx, sheet::SheetPosition::detail(1, m)))
            out.append(l.name01.value_or(u"_"_qs) + u": "_qs + test::figures(l));
        return out;
    }
    sheet::Line breakdown(qint64 m)
    {
        db::Transaction tx(session.local());
        return test::lineAt(tx, 1, m);
    }
    // Lists every head as BUI-BANGOU NAME_01/NAME_02 KIN_02/KIN_01, with KIN_02 first as in the
    // sheet figures.
    QStringList heads()
    {
        db::Transaction tx(session.estimate());
        QStringList out;
        for (const db::Row &r : tx.query(u"select * from MAS_SIAGE01 order by BUI,BANGOU"_qs))
            out.append(u"%1-%2 %3/%4 %5/%6"_qs.arg(*r.int64(u"BUI"_qs))
                               .arg(*r.int64(u"BANGOU"_qs))
                               .arg(r.textOrEmpty(u"NAME_01"_qs), r.textOrEmpty(u"NAME_02"_qs))
                               .arg(*r.real(u"KIN_02"_qs))
                               .arg(*r.real(u"KIN_01"_qs)));
        return out;
    }

    // One head's component rows by CNT, as NAME_01 TAN_SUU KIN_01/KIN_02 KIN_03/KIN_04, the
    // reverse pair order from heads().
    QStringList components(qint64 bui, qint64 bangou)
    {
        db::Transaction tx(session.estimate());
        QStringList out;
        for (const db::Row &r :
             tx.query(u"select * from MAS_SIAGE02 where BUI=:B and BANGOU=:N order by CNT"_qs,
                      {{u"B"_qs, bui}, {u"N"_qs, bangou}}))
            out.append(u"%1 %2 %3/%4 %5/%6"_qs.arg(r.textOrEmpty(u"NAME_01"_qs))
                               .arg(*r.real(u"TAN_SUU"_qs))
                               .arg(*r.real(u"KIN_01"_qs))
                               .arg(*r.real(u"KIN_02"_qs))
                               .arg(*r.real(u"KIN_03"_qs))
                               .arg(*r.real(u"KIN_04"_qs)));
        return out;
    }

    // The XXXXXX template gives each fixture its own directory, so tests never share a
    // workstation.
    QTemporaryDir root;
    Session session;
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class CompositeWalkTest : public QObject
{
    Q_OBJECT
private slots:
    void aPickedCompositeFillsTheLineWithItsComponentsAndIsRegisteredBack();
    void severalMarkedCompositesEachBecomeALine();
};

void CompositeWalkTest::aPickedCompositeFillsTheLineWithItsComponentsAndIsRegisteredBack()
{
    CompositeWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // Two steps down from the cover reach page 2, the breakdown sheet that grid(2) reads.
    w.click(u"SB_DOWN0"_qs);
    w.click(u"SB_DOWN1"_qs);
    QCOMPARE(w.window->pages()->currentIndex(), 2);

    // The key narrows the list in both widths; the components of the current one show below.
    whenOpen<masters::CompositePicker>([](masters::CompositePicker *picker) {
        QCOMPARE(picker->heads()->rowCount(), 2);
        // Both heads of part 2 are listed until the half-width key leaves only クロス張り; column 3
        // shows its KIN_02 and the component grid's column 2 the board's TAN_SUU.
        picker->key1()->setText(u"ｸﾛｽ"_qs);
        QCOMPARE(picker->heads()->rowCount(), 1);
        QCOMPARE(picker->heads()->item(0, 0)->text(), u"クロス張り"_qs);
        QCOMPARE(picker->heads()->item(0, 3)->text(), u"2,209"_qs);
        QCOMPARE(picker->components()->rowCount(), 2);
        QCOMPARE(picker->components()->item(0, 2)->text(), u"1.0500"_qs);
        picker->heads()->setFocus();
        // Return on the head list accepts the current head and closes the picker, letting
        // clickEdit return.
        QTest::keyClick(picker->heads(), Qt::Key_Return);
    });
    // The whenOpen callback above is registered first because the picker opens inside this click.
    w.clickEdit(u"複合部材 &h"_qs);

    const sheet::Line line = w.breakdown(1);
    // Quantity 10 × 2209/1401 per ㎡ gives 22090/14010, equal to the details summed: 10290 + 11800
    // and 6510 + 7500.
    QCOMPARE(test::figures(line), u"777 | 10 10 ㎡ | 2209/1401 | 22090/14010"_qs);
    // The line keeps the picked head's BUI 2 and BANGOU 1.
    QCOMPARE(line.bmKubun, std::optional<qint64>(2));
    QCOMPARE(line.bsKubun, std::optional<qint64>(1));
    // Each detail quantity is TAN_SUU × 10: the board gets 10.5 sheets, 10.5 × 980 = 10290.
    QCOMPARE(w.details(1),
             (QStringList{u"石膏ボード: 1 | 10.5 10.5 枚 | 980/620 | 10290/6510"_qs,
                          u"ビニルクロス: 3 | 10 10 ㎡ | 1180/750 | 11800/7500"_qs}));
    QCOMPARE(test::cell(w.grid(2), 0, u"KIN_MITU"_qs), u"22,090"_qs);
    QCOMPARE(test::cell(w.grid(2), 0, u"NAME01"_qs), u"クロス張り"_qs);

    // 部材登録 on the composite line files it with its components under a new specification:
    // the head is the sum of the components per ㎡, whatever the price field says.
    whenOpen<masters::CompositeRegistrationDialog>([](masters::CompositeRegistrationDialog *d) {
        QCOMPARE(d->part()->bui(), 2);
        QCOMPARE(d->part()->name()->text(), u"壁"_qs);
        QCOMPARE(d->field(u"E_NAME01"_qs)->text(), u"クロス張り"_qs);
        QCOMPARE(d->field(u"E_KIN_02"_qs)->text(), u"2,209"_qs);
        d->field(u"E_NAME02"_qs)->setText(u"不燃下地共"_qs);
        // This price is not used: the stored head 2-3 still shows 2209/1401, the component sums.
        d->field(u"E_KIN_02"_qs)->setText(u"1"_qs);
        d->registerButton()->click();
    });
    // Focusing row 0 chooses the line 部材登録 acts on.
    w.grid(2)->focusCell(0, u"NAME01"_qs);
    w.clickEdit(u"部材登録"_qs);

    QCOMPARE(w.messages.shown, QStringList{u"登録しました。"_qs});
    QCOMPARE(w.heads(),
             (QStringList{u"2-1 クロス張り/石膏ボード下地共 2209/1401"_qs,
                          u"2-2 EP塗装/2回塗 1200/800"_qs,
                          u"2-3 クロス張り/不燃下地共 2209/1401"_qs}));

    // 歩掛登録 files the line's details per ㎡ as the components of its set again, after the
    // master lost one meanwhile.
    exec(w.session.estimate(), u"delete from MAS_SIAGE02 where BUI=2 and BANGOU=1 and CNT=2"_qs);
    // Dropping ビニルクロス and spoiling head 2-1's KIN_02 make the checks below prove that 歩掛登録 rewrote
    // both from the line.
    exec(w.session.estimate(), u"update MAS_SIAGE01 set KIN_02=1 where BUI=2 and BANGOU=1"_qs);
    // Answers yes to the confirmation 歩掛登録 asks before it writes.
    w.messages.script({true});
    w.clickEdit(u"歩掛登録"_qs);

    QCOMPARE(w.messages.shown,
             (QStringList{u"クロス張り\n\r　　　\n\r指定区分の歩掛マスターを登録しますか？"_qs,
                          u"登録しました。"_qs}));
    // TAN_SUU comes back as detail quantity over the line's 10 ㎡, 10.5 / 10 = 1.05.
    QCOMPARE(w.components(2, 1),
             (QStringList{u"石膏ボード 1.05 620/980 651/1029"_qs,
                          u"ビニルクロス 1 750/1180 750/1180"_qs}));
    QCOMPARE(w.heads().front(), u"2-1 クロス張り/石膏ボード下地共 2209/1401"_qs);
}

void CompositeWalkTest::severalMarkedCompositesEachBecomeALine()
{
    CompositeWindow w;
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.click(u"SB_DOWN0"_qs);
    w.click(u"SB_DOWN1"_qs);

    whenOpen<masters::CompositePicker>([](masters::CompositePicker *picker) {
        // Marking every head makes a pick of several; accept() closes the picker with all of them.
        picker->heads()->selectAll();
        const auto pick = picker->currentPick();
        QVERIFY(pick.several());
        picker->accept();
    });
    w.clickEdit(u"複合部材 &h"_qs);

    // In the list's order (by name): EP塗装 fills the line and keeps its 10 ㎡; クロス張り
    // follows it with one ㎡.
    QCOMPARE(test::figures(w.breakdown(1)), u"777 | 10 10 ㎡ | 1200/800 | 12000/8000"_qs);
    // EP塗装 at 10 ㎡ gives 12000/8000, and its one component 塗料 follows at 10 × 1200.
    QCOMPARE(w.details(1), QStringList{u"塗料: 1 | 10 10 ㎡ | 1200/800 | 12000/8000"_qs});
    // The added line takes quantity 1, so its amounts equal head 2-1's per-㎡ prices.
    QCOMPARE(test::figures(w.breakdown(2)), u"777 | 1 1 ㎡ | 2209/1401 | 2209/1401"_qs);
    QCOMPARE(w.details(2).size(), 2);
    // The second composite's line gets CNT 2, right after the filled line.
    QCOMPARE(w.breakdown(2).key.cnt, 2);
    QCOMPARE(w.grid(2)->model()->rowCount() >= 2, true);
    QVERIFY(w.messages.shown.isEmpty());
}

// QTEST_MAIN supplies main() with the QApplication the widgets need; the .moc include is required
// because the QObject class is declared in this .cpp.
QTEST_MAIN(CompositeWalkTest)
#include "compositewalktest.moc"
