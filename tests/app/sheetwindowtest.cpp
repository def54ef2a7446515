#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::app;

class SheetWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void typedDetailLineRollsUpToBreakdownAndSummary();
};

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
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *pages = window.pages();

    window.findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    QCOMPARE(pages->currentIndex(), 1);
    auto *summary = window.sheetPage(1)->view();
    QCOMPARE(summary->objectName(), u"DBGrid1"_qs);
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
    QCOMPARE(cell(detail, 0, u"KIN_MITU"_qs), u"3,332"_qs);
    QCOMPARE(cell(detail, 0, u"J_KAZU"_qs), u"2.50"_qs);
    QCOMPARE(cell(detail, 0, u"KIN_JIKKO"_qs), u"2,500"_qs);
    QCOMPARE(cell(detail, 0, u"KIN_RIEKIRITU"_qs), u"24.97"_qs);

    window.sheetPage(3)->upButton()->click();
    QCOMPARE(pages->currentIndex(), 2);
    QCOMPARE(cell(breakdown, 0, u"KIN_MITU"_qs), u"3,332"_qs);
    QCOMPARE(cell(breakdown, 0, u"KAMOKU_NAME"_qs), u"集計"_qs);

    window.sheetPage(2)->upButton()->click();
    QCOMPARE(pages->currentIndex(), 1);
    QCOMPARE(cell(summary, 0, u"KIN_MITU"_qs), u"3,332"_qs);
    QCOMPARE(cell(summary, 0, u"KIN_JIKKO"_qs), u"2,500"_qs);

    db::Transaction tx(session.local());
    const auto rows = tx.query(u"select L_KUBUN,M_KUBUN,S_KUBUN,KAMOKU,KIN_03,KIN_04 from M_2W "
                               "order by L_KUBUN,M_KUBUN,S_KUBUN"_qs);
    QCOMPARE(rows.size(), size_t(3));
    for (const db::Row &row : rows) {
        QCOMPARE(row.int64(u"KIN_04"_qs), std::optional<qint64>(3332));
        QCOMPARE(row.int64(u"KIN_03"_qs), std::optional<qint64>(2500));
    }
    QCOMPARE(rows[0].int64(u"KAMOKU"_qs), std::optional<qint64>(9999));
    QCOMPARE(rows[1].int64(u"KAMOKU"_qs), std::optional<qint64>(9998));
    tx.commit();
    QVERIFY(messages.shown.isEmpty());
    window.setClosingItself(true);
}

QTEST_MAIN(SheetWindowTest)
#include "sheetwindowtest.moc"
