/*
 * Runs a takeoff from entry to registration. In the takeoff window, a part and a finishing set are
 * picked and their row is typed in, then a sample CSV is read. createEstimate is expected to turn
 * the rows into lines in the local M_2W table. A main window then opens that working set like any
 * other estimate and registers it. The check at the end compares the registered line count with
 * M_2W.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "output/exchange/takeoff.h"
#include "output/exchange/widgets/takeoffwindow.h"
#include "schema/demodata.h"
#include "sheet/widgets/coverpage.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vela;

namespace {

// The query must name its count N. A row without it yields −1, which no expected count matches.
qint64 count(db::Connection &c, const QString &sql)
{
    db::Transaction tx(c);
    return tx.queryOne(sql).int64(u"N"_qs).value_or(-1);
}

} // namespace

class TakeoffWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void aTakeoffTypedAndReadBecomesAnEstimateThatRegistersLikeAnyOther();
};

void TakeoffWindowTest::aTakeoffTypedAndReadBecomesAnEstimateThatRegistersLikeAnyOther()
{
    QTemporaryDir root(test::testServerRoot() + u"/takeoffwindow-XXXXXX"_qs);
    app::Session session(app::loadSettings(test::testWorkstation(root.path())));
    // The staff code is set before open().
    session.settings().staffCode = 1;
    session.open();
    // The demo data fills the estimate database with the parts and finishing sets the takeoff
    // window offers.
    schema::loadDemoData(session.estimate(), u"佐藤 健一"_qs);
    test::ScriptedMessages messages;
    output::TakeoffDesk desk(session.local(), session.estimate(), messages);
    output::TakeoffWindow window(desk, messages);
    window.show();

    // 壁 → EP塗装, 20 ㎡ in 寝室, typed; then the sample takeoff read behind it.
    QCOMPARE(window.parts()->count(), 3);
    window.parts()->setCurrentRow(1);
    QCOMPARE(window.sets()->rowCount(), 2);
    QCOMPARE(window.sets()->item(0, 0)->text(), u"EP塗装"_qs);
    window.sets()->setCurrentCell(0, 0);
    window.addCurrentSet();
    QTableWidget *takeoff = window.takeoff();
    QCOMPARE(takeoff->rowCount(), 1);
    // A quantity that is not a number stops createEstimate with a message naming the row. After
    // the error the row stays in place and the test corrects it.
    takeoff->item(0, 4)->setText(u"abc"_qs);
    QVERIFY(!window.createEstimate());
    QCOMPARE(messages.shown, QStringList{u"1 行目の数量が数値ではありません。"_qs});
    takeoff->item(0, 4)->setText(u"20"_qs);
    takeoff->item(0, 5)->setText(u"寝室"_qs);
    // The sample's rows are added below the typed row, giving 1 + 6 = 7 rows.
    QVERIFY(window.readFile(QStringLiteral(VELA_SOURCE_DIR "/docs/takeoff-sample.csv")));
    QCOMPARE(takeoff->rowCount(), 7);
    QCOMPARE(takeoff->item(3, 1)->text(), u"クロス張り"_qs);
    QCOMPARE(takeoff->item(3, 4)->text(), u"62.4"_qs);
    QSignalSpy created(&window, &output::TakeoffWindow::estimateCreated);

    QVERIFY(window.createEstimate());

    QCOMPARE(created.count(), 1);
    // 壁 first: its EP塗装 line leads the part, the sample's floor follows as the second part.
    QCOMPARE(count(session.local(),
                   u"select count(*) as N from M_2W where L_KUBUN>0 and M_KUBUN=0"_qs),
             3);
    // Seven second-level lines with account 777 are expected, one for each takeoff row.
    QCOMPARE(
            count(session.local(),
                  u"select count(*) as N from M_2W where M_KUBUN>0 and S_KUBUN=0 and KAMOKU=777"_qs),
            7);
    {
        db::Transaction tx(session.local());
        const db::Row first
                = tx.queryOne(u"select * from M_2W where L_KUBUN=1 and M_KUBUN=1 and S_KUBUN=0"_qs);
        QCOMPARE(first.textOrEmpty(u"NAME01"_qs), u"EP塗装"_qs);
        QCOMPARE(first.textOrEmpty(u"NAME03"_qs), u"寝室"_qs);
    }

    // The estimate program opens it like any other and registers it.
    messages.script({});
    app::MainWindow estimate(session, messages);
    estimate.show();
    sheet::CoverPage *cover = estimate.coverPage();
    QCOMPARE(cover->field(u"E_NAME02"_qs)->text(), u"仕上積算表"_qs);
    QVERIFY(!cover->field(u"E_KIN_01"_qs)->text().isEmpty());
    test::typeInto(cover->field(u"E_NAME01"_qs), u"青葉建設"_qs);
    // The two scripted answers cover the two questions registration asks, in order.
    messages.script({true, false});
    estimate.findChild<QToolButton *>(u"SB_TOUROKU"_qs)->click();
    QCOMPARE(messages.shown.last(), u"登録しました。"_qs);
    // Total rows minus rows under other estimate numbers leaves the rows under the newest header.
    // These must match the lines in M_2W one for one.
    QCOMPARE(count(session.estimate(), u"select count(*) as N from DAT_MITUMORI_M"_qs)
                     - count(session.estimate(),
                             u"select count(*) as N from DAT_MITUMORI_M where M_NO<>"
                             "(select max(M_NO) from DAT_MITUMORI_H)"_qs),
             count(session.local(), u"select count(*) as N from M_2W"_qs));
    estimate.setClosingItself(true);
}

QTEST_MAIN(TakeoffWindowTest)
#include "takeoffwindowtest.moc"
