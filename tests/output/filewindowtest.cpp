/*
 * GUI tests that drive a real MainWindow over a session on a temporary server root, pressing
 * buttons and triggering menu actions by object name, and then reading the written CSV back
 * through python3 and a readcsv.py script. The Window fixture seeds lines into the local database
 * before the window is built and replaces the file dialog with a chooser that returns the member
 * chosen, so each test sets the path before the click that asks for it. A modal dialog is driven
 * from a QTimer::singleShot(0) callback queued before the click that opens it, because that click
 * returns only once the dialog closes. The expected values are taken from the grid or list as
 * shown on screen, cell by cell, so the file must match what the user sees.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "output/exchange/exchangefile.h"
#include "output/exchange/widgets/columnmappingdialog.h"
#include "output/exchange/widgets/fileactions.h"
#include "register/widgets/estimatelistwindow.h"
#include "sheet/cover.h"
#include "sheet/sheetdata.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vela;
using namespace vela::app;

class FileWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void sheetCsvAndTransferFileLeaveAndComeBackAsShown();
    void materialListMapsItselfAndIsPastedWithAmounts();
    void estimateListIsWrittenAsItShows();
};

namespace {
// What Python's csv module reads from the file.
std::vector<QStringList> readCsv(const QString &path)
{
    // The script must finish within 30 seconds with exit code 0; otherwise qFatal ends the whole
    // test run and prints the script's stderr.
    QProcess python;
    python.start(u"python3"_qs, {QStringLiteral(VELA_OUTPUT_TESTS) + u"/readcsv.py"_qs, path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        qFatal("readcsv.py failed: %s", python.readAllStandardError().constData());
    std::vector<QStringList> rows;
    // The script prints a JSON array of rows; output that is not a JSON array gives no rows rather
    // than an error.
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        rows.push_back(row.toVariant().toStringList());
    return rows;
}

// Members are initialised in declaration order, and that order matters: the settings for the
// session are built from root's path, and messages must exist before the window that receives it.
struct Window
{
    QTemporaryDir root{test::testServerRoot() + u"/files-XXXXXX"_qs};
    Session session{loadSettings(test::testWorkstation(root.path()))};
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
    QString chosen;

    // answers are the queued replies that ScriptedMessages gives to questions, in order; the
    // material list test queues one yes.
    explicit Window(const std::vector<sheet::Line> &lines, std::deque<bool> answers = {})
        : messages(std::move(answers))
    {
        session.open();
        {
            db::Transaction tx(session.local());
            sheet::insertLines(tx, lines);
            tx.commit();
        }
        // The window is built only after the lines are committed, so it opens showing them.
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        // The lambda reads chosen at the moment of each request, so a later assignment to chosen
        // redirects the next file action.
        window->fileActions().setFileChooser(
                [this](const output::FileRequest &) { return chosen; });
    }
};
} // namespace

void FileWindowTest::sheetCsvAndTransferFileLeaveAndComeBackAsShown()
{
    sheet::Line quoted
            = test::pricedLine({1, 0, 0, 1}, u"12\" 板, \"特注\""_qs, u"1234.5"_qs, 1500, 1000);
    quoted.name02 = u"㈱髙橋 ①～"_qs;
    quoted.tan = u"枚"_qs;
    const sheet::Line second = test::pricedLine({2, 0, 0, 2}, u"ｶﾅ 工事"_qs, u"2"_qs, 500, 600);
    Window w({quoted, second});
    QTemporaryDir files;

    w.window->findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    // sheetPage(1) is the grid whose CSV is written, so its visible columns are the expected
    // header and rows.
    auto *grid = w.window->sheetPage(1)->view();
    auto *fileOut = w.window->findChild<QToolButton *>(u"SB_FILE_OUT"_qs);
    QCOMPARE(fileOut->toolTip(), u"集計表をＣＳＶファイルに出力します。"_qs);
    w.chosen = files.filePath(u"sheet.CSV"_qs);
    fileOut->click();

    const std::vector<QStringList> rows = readCsv(w.chosen);
    // One header row plus the two seeded lines.
    QCOMPARE(rows.size(), size_t(3));
    QStringList titles;
    // Hidden columns are skipped, so the file must carry only the visible ones, in view order.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            titles.append(grid->model()->headerData(c, Qt::Horizontal).toString());
    QCOMPARE(rows[0], titles);
    for (int r = 0; r < 2; ++r) {
        QStringList shown;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                shown.append(grid->model()->index(r, c).data().toString());
        QCOMPARE(rows[size_t(r) + 1], shown);
    }
    QCOMPARE(rows[1][1], u"12\" 板, \"特注\""_qs);
    // The quantity is written as displayed: 1234.5 becomes "1,234.50", and 1234.5 × 1500 =
    // 1,851,750 is the amount.
    QCOMPARE(rows[1][3], u"1,234.50"_qs);
    QCOMPARE(rows[1][6], u"1,851,750"_qs);
    // Every field is quoted, the numbers too.
    QFile raw(w.chosen);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The first title is empty, so a file that quotes every field starts with an empty quoted
    // field, a comma and another quote.
    QVERIFY(raw.readAll().startsWith("\"\",\""));

    // 見積転送 and 見積取込 through the menu bring the lines and the view back.
    w.window->findChild<QToolButton *>(u"SB_VIEW"_qs)->click(); // → the estimate view
    const QString viewCaption = w.window->findChild<QToolButton *>(u"SB_VIEW"_qs)->text();
    w.window->coverPage()->field(u"E_NAME02"_qs)->setText(u"転送する工事"_qs);
    w.chosen = files.filePath(u"a.MIZ"_qs);
    // MN_TENSOU writes the transfer file to a.MIZ through the chooser and returns the window to
    // page 0.
    w.window->findChild<QAction *>(u"MN_TENSOU"_qs)->trigger();
    QCOMPARE(w.messages.shown.last(), u"転送が終了しました。"_qs);
    QCOMPARE(w.window->pages()->currentIndex(), 0);

    {
        db::Transaction tx(w.session.local());
        // The lines are deleted, and below the cover name is changed, so only an import from the
        // file can bring back both the lines and "転送する工事".
        tx.exec(u"delete from M_2W"_qs);
        tx.commit();
    }
    w.window->findChild<QToolButton *>(u"SB_VIEW"_qs)->click();
    w.window->coverPage()->field(u"E_NAME02"_qs)->setText(u"別の工事"_qs);
    w.window->findChild<QAction *>(u"MN_TORIKOMI"_qs)->trigger();
    QCOMPARE(w.messages.shown.last(), u"取込が終了しました。"_qs);
    QCOMPARE(w.window->coverPage()->field(u"E_NAME02"_qs)->text(), u"転送する工事"_qs);
    QCOMPARE(w.window->findChild<QToolButton *>(u"SB_VIEW"_qs)->text(), viewCaption);
    // The cover total is 1,851,750 for the first line plus 2 × 500 = 1,000 for the second, giving
    // 1,852,750.
    QCOMPARE(w.window->coverPage()->field(u"E_KIN_01"_qs)->text(), u"1,852,750"_qs);
}

void FileWindowTest::materialListMapsItselfAndIsPastedWithAmounts()
{
    Window w({test::pricedLine({1, 0, 0, 1}, u"内装工事"_qs)}, {true});
    QTemporaryDir files;
    w.chosen = files.filePath(u"部材.csv"_qs);
    test::ScriptedMessages quiet;
    QCOMPARE(output::writeExchangeFile(w.chosen,
                                       {u"品番,名称,数　量,単位,単価,原価"_qs,
                                        u"A-1,\"石膏ボード, 12.5\",2.5,枚,1333,1000"_qs,
                                        u"A-2,ビス,3,箱,850,600"_qs},
                                       quiet),
             output::WriteOutcome::Written);

    w.window->findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    // Two steps down reach page 2, the breakdown grid that the list is pasted into.
    w.window->sheetPage(1)->downButton()->click();
    QCOMPARE(w.window->pages()->currentIndex(), 2);
    auto *breakdown = w.window->sheetPage(2)->view();

    QStringList mapped;
    QString record;
    // Queued before the SB_FILE_IN click, this runs inside the mapping dialog's modal loop and
    // finishes it with SB_START.
    QTimer::singleShot(0, [&] {
        auto *dialog
                = qobject_cast<output::ColumnMappingDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTableWidget *columns = dialog->columnTable();
        for (int r = 0; r < columns->rowCount(); ++r)
            mapped.append(columns->item(r, 3)->text());
        // SB_NEXT steps to the second record, so the label must read 2 of 2.
        dialog->findChild<QPushButton *>(u"SB_NEXT"_qs)->click();
        record = dialog->recordLabel()->text();
        dialog->findChild<QPushButton *>(u"SB_START"_qs)->click();
    });
    w.window->findChild<QToolButton *>(u"SB_FILE_IN"_qs)->click();

    QCOMPARE(mapped,
             QStringList(
                     {QString(), u"名称"_qs, u"見積数量"_qs, u"単位"_qs, u"単価"_qs, u"原価"_qs}));
    QCOMPARE(record, u"レコード№=2/2"_qs);
    QVERIFY(breakdown->model()->rowCount() >= 2);
    QCOMPARE(test::cell(breakdown, 0, u"NAME01"_qs), u"石膏ボード, 12.5"_qs);
    // 2.5 × 1333 = 3,332.5, shown and stored as 3,332; the cost is 2.5 × 1000 = 2,500; the second
    // row is 3 × 850 = 2,550.
    QCOMPARE(test::cell(breakdown, 0, u"KIN_MITU"_qs), u"3,332"_qs);
    QCOMPARE(test::cell(breakdown, 0, u"KIN_JIKKO"_qs), u"2,500"_qs);
    QCOMPARE(test::cell(breakdown, 1, u"KIN_MITU"_qs), u"2,550"_qs);
    db::Transaction tx(w.session.local());
    const sheet::Line stored = sheet::lineFromRow(
            tx.queryOne(u"select * from M_2W where NAME01='石膏ボード, 12.5'"_qs));
    QCOMPARE(stored.kin04, 3332);
    QCOMPARE(stored.kin03, 2500);
    // The quantity 2.5 is stored as the integer 25000.
    QCOMPARE(stored.jKazu, 25000);
}

void FileWindowTest::estimateListIsWrittenAsItShows()
{
    Window w({});
    {
        db::Transaction tx(w.session.estimate());
        // The doubled quote in SQL stores O'Brien, and the name also holds a comma while NAME02
        // holds double quotes, so both need CSV quoting; the date is bound to today through :D.
        tx.exec(u"insert into DAT_MITUMORI_H (M_NO,NAME01,NAME02,KIN_01,KIN_02,KIN_05,MITU_KU,"
                "E_DATE03) values (17,'O''Brien, 邸','改修 \"A\" 工事',1234567,0,1000000,0,"
                ":D)"_qs,
                {{u"D"_qs, QDate::currentDate()}});
        tx.commit();
    }
    QTemporaryDir files;
    w.chosen = files.filePath(u"list.CSV"_qs);
    QStringList shown;
    // The estimate list is modal: the callback copies row 0's visible cells, writes the file with
    // its SB_FILE_OUT, then rejects the list so that the SB_YOBIDASI click can return.
    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<reg::EstimateListWindow *>(QApplication::activeModalWidget());
        QVERIFY(list);
        QTableWidget *grid = list->estimateTable();
        for (int c = 0; c < grid->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                shown.append(grid->item(0, c) ? grid->item(0, c)->text() : QString());
        list->findChild<QPushButton *>(u"SB_FILE_OUT"_qs)->click();
        list->reject();
    });
    w.window->findChild<QToolButton *>(u"SB_YOBIDASI"_qs)->click();

    const std::vector<QStringList> rows = readCsv(w.chosen);
    // One header row plus the single inserted estimate.
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1], shown);
    QVERIFY(rows[1].contains(u"O'Brien, 邸"_qs));
    QVERIFY(rows[1].contains(u"1,234,567"_qs));
}

QTEST_MAIN(FileWindowTest)
#include "filewindowtest.moc"
