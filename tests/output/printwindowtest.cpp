// Printing from the estimate window and the estimate list, driven through their buttons; the
// print programs are small scripts in the program folder that note how they were started.
#include "output/printing/widgets/printwindow.h"
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/registeractions.h"
#include "db/transaction.h"
#include "output/printing/listreport.h"
#include "register/widgets/estimatelistwindow.h"
#include "sheet/sheetdata.h"
#include "sheet/widgets/coverpage.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vela;

namespace {

// A program that notes the estimate number it was started for, in the folder it runs in.
const QByteArray notingProgram = "#!/bin/sh\ncat 見積印刷番号.TXT > started.txt\nsleep 1\n";

// Writes the script into the folder and adds the owner's execute bit so it can be started as a
// program. A failed open is recorded by QVERIFY as a test failure, but it returns only from this
// helper, so the caller carries on.
void install(const QString &folder, const QString &name, const QByteArray &content)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Presses the button of that caption in the modal window that opens next.
void pressInNextDialog(const QString &caption)
{
    // The zero-delay timer fires only once an event loop runs, which is inside the modal dialog
    // that the caller opens next. Only a visible button whose text matches exactly, & mnemonic
    // included, is clicked. If no modal widget is active when the timer fires, nothing happens.
    QTimer::singleShot(0, [caption] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            for (auto *b : dialog->findChildren<QPushButton *>())
                if (b->text() == caption && b->isVisible()) {
                    b->click();
                    return;
                }
    });
}

// Returns an empty string when the file cannot be opened, so a program that never ran makes the
// comparison fail instead of this helper.
QString contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One workstation with the estimate window open on a registered estimate.
struct Desk
{
    // The workstation's program folder is built inside this temporary folder under the test server
    // root, and QTemporaryDir removes it with the Desk.
    QTemporaryDir root{test::testServerRoot() + u"/printwin-XXXXXX"_qs};
    QString program;
    std::unique_ptr<app::Session> session;
    test::ScriptedMessages messages;
    // Declared last so that it is destroyed first, while the session and messages it was built on
    // still exist.
    std::unique_ptr<app::MainWindow> window;

    explicit Desk(const QString &sharedFolder = {})
    {
        program = test::testWorkstation(root.path());
        // When a shared folder is given, it becomes the one line of EXE_PATH.inf in the program
        // folder. The shared-folder test relies on this to have vela-print taken from there.
        if (!sharedFolder.isEmpty())
            app::writeTextLines(QDir(program).filePath(u"EXE_PATH.inf"_qs), {sharedFolder});
        session = std::make_unique<app::Session>(app::loadSettings(program));
        session->setWorkstationName(u"PC-PRINT"_qs);
        session->open();
        window = std::make_unique<app::MainWindow>(*session, messages);
        window->show();
    }

    ~Desk()
    {
        window->setClosingItself(true);
        window->close();
    }

    // The lines are inserted in their own scope so the transaction is committed and ended before
    // registration works on the same local connection.
    void registerEstimate()
    {
        {
            db::Transaction tx(session->local());
            sheet::insertLines(
                    tx,
                    {test::pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 20000, 15000),
                     test::pricedLine({2, 0, 0, 2}, u"土工事"_qs, u"2"_qs, 5000, 4000)});
            tx.commit();
        }
        sheet::CoverPage *cover = window->coverPage();
        test::typeInto(cover->field(u"E_NAME01"_qs), u"青葉建設"_qs);
        test::typeInto(cover->field(u"E_NAME02"_qs), u"倉庫新築工事"_qs);
        // The questions registration asks are answered yes, then no. The script is emptied
        // afterwards so no leftover answer reaches a later step of the test.
        messages.script({true, false});
        window->registerActions().registerEstimate();
        QCOMPARE(messages.shown.last(), u"登録しました。"_qs);
        messages.script({});
    }

    QToolButton *button(const QString &name) const
    {
        return window->findChild<QToolButton *>(name);
    }
};

} // namespace

class PrintWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void printWaitsForTheProgramWithTheWindowPutAwayAndGivesItBack()
    {
        Desk desk;
        desk.registerEstimate();
        install(desk.program, u"vela-print"_qs, notingProgram);
        bool enabledMeanwhile = true;
        bool minimizedMeanwhile = false;
        // Fires at 400 ms while the script is still in its one-second sleep. The window state can
        // be sampled then only because click() keeps the event loop running while it waits for the
        // program.
        QTimer::singleShot(400, [&] {
            enabledMeanwhile = desk.window->isEnabled();
            minimizedMeanwhile = desk.window->isMinimized();
        });
        desk.button(u"SB_PRINT"_qs)->click();

        // Just registered: nothing to ask.
        QCOMPARE(desk.messages.shown, QStringList());
        // Compared straight after click() with no retry, which shows the click returns only after
        // the program has written started.txt. "1\r\n" is estimate number 1 with a CRLF, copied
        // from 見積印刷番号.TXT.
        QCOMPARE(contentOf(QDir(desk.program).filePath(u"started.txt"_qs)), u"1\r\n"_qs);
        QVERIFY(!enabledMeanwhile);
        QVERIFY(minimizedMeanwhile);
        QVERIFY(desk.window->isEnabled());
        QVERIFY(!desk.window->isMinimized());
        // Two rows for estimate 1 match the two lines registerEstimate inserted, so printing
        // leaves the registered lines as they were.
        db::Transaction tx(desk.session->local());
        QCOMPARE(tx.queryOne(u"select count(*) as N from DAT_MITUMORI_M where M_NO=1"_qs)
                         .int64(u"N"_qs),
                 2);
    }

    void theCoverShowsTheIssueDateThePrintStampedAndTheWindowComesBackMaximised()
    {
        Desk desk;
        sheet::CoverPage *cover = desk.window->coverPage();
        // The cover is made to show an older date before registering, so the assertions below can
        // only pass if printing replaces it with today's date.
        cover->showIssueDate(QDate(2020, 4, 1));
        desk.registerEstimate();
        install(desk.program, u"vela-print"_qs, notingProgram);
        desk.window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(desk.window.get()));
        desk.button(u"SB_PRINT"_qs)->click();
        QCOMPARE(desk.messages.shown, QStringList());
        // Retried until the timeout, because the maximised state may be restored after click() has
        // returned.
        QTRY_VERIFY(desk.window->isMaximized());

        const QDate today = QDate::currentDate();
        // Reads E_DATE01 of estimate 1 from the named table, which lets the same check cover the
        // estimate database header and the local M_1 table.
        const auto stored = [&](db::Connection &c, const QString &table) {
            db::Transaction tx(c);
            return tx.queryOne(u"select E_DATE01 from "_qs + table + u" where M_NO=1"_qs)
                    .date(u"E_DATE01"_qs);
        };
        QCOMPARE(cover->header()->issueDate, today);
        QCOMPARE(stored(desk.session->estimate(), u"DAT_MITUMORI_H"_qs), today);
        QCOMPARE(stored(desk.session->local(), u"M_1"_qs), today);

        // Registering it again keeps the date the print shows.
        desk.messages.script({true, true});
        // Queued before registering so the zero-delay timer fires inside the dialog that
        // registration opens for an existing estimate, choosing the overwrite button.
        pressInNextDialog(u"上書登録 &U"_qs);
        desk.window->registerActions().registerEstimate();
        QCOMPARE(desk.messages.shown.last(), u"登録しました。"_qs);
        QCOMPARE(stored(desk.session->estimate(), u"DAT_MITUMORI_H"_qs), today);
    }

    void theFolderOfTheOtherProgramsSuppliesThePrintProgram()
    {
        QTemporaryDir shared;
        // Both scripts write into their working folder. The expected "shared" in desk.program's
        // started.txt shows the shared copy is run, but with the program folder as its working
        // folder.
        install(shared.path(), u"vela-print"_qs, "#!/bin/sh\nprintf shared > started.txt\n");
        Desk desk(shared.path());
        desk.registerEstimate();
        install(desk.program, u"vela-print"_qs, "#!/bin/sh\nprintf local > started.txt\n");
        desk.window->findChild<QAction *>(u"MN_PRINT"_qs)->trigger();
        QCOMPARE(contentOf(QDir(desk.program).filePath(u"started.txt"_qs)), u"shared"_qs);
    }

    void aProgramThatCannotStartIsSaidAndTheWindowComesBack()
    {
        Desk desk;
        desk.registerEstimate();
        // Text without a #! line cannot be executed even with the execute bit set. Exactly one
        // message is expected, and the window must be enabled and not minimised afterwards.
        install(desk.program, u"vela-print"_qs, "not a program\n");
        desk.button(u"SB_PRINT"_qs)->click();
        QCOMPARE(desk.messages.shown.size(), 1);
        QVERIFY2(desk.messages.shown.front().startsWith(u"vela-print を起動できません。"_qs),
                 qPrintable(desk.messages.shown.front()));
        QVERIFY(desk.window->isEnabled());
        QVERIFY(!desk.window->isMinimized());
    }

    void orderPrintSaysWhatIsMissing()
    {
        Desk desk;
        // No vela-order-print is installed in this desk's folders, so the order print is expected
        // to report just that.
        desk.button(u"SB_HACHU"_qs)->click();
        QCOMPARE(desk.messages.shown.size(), 1);
        QVERIFY(desk.messages.shown[0].startsWith(
                u"発注印刷のプログラム vela-order-print がインストールされていません。"_qs));
    }

    void ctrlPPrintsFromTheEstimateWindowAndTheList();
    void theDocumentWindowAnswersToTheKeysOfADocument_data();
    void theDocumentWindowAnswersToTheKeysOfADocument();

    void theListPrintsTheChosenEstimateAndItself()
    {
        Desk desk;
        desk.registerEstimate();
        install(desk.program, u"vela-print"_qs, notingProgram);
        QString previewTitle;
        // SB_YOBIDASI opens the estimate list as a modal window, so this timer runs inside its
        // loop. It prints the chosen first row, then leaves only the preview box ticked so the
        // list print opens a preview instead of printing.
        QTimer::singleShot(0, [&] {
            auto *list = qobject_cast<reg::EstimateListWindow *>(QApplication::activeModalWidget());
            QVERIFY(list);
            list->estimateTable()->setCurrentCell(0, 0);
            list->findChild<QPushButton *>(u"BT_MITU_PRINT"_qs)->click();
            for (QCheckBox *box : list->findChildren<QCheckBox *>())
                box->setChecked(box->text() == u"プレビュー"_qs);
            // Queued before BT_LIST_PRINT is clicked so that it fires inside the preview dialog's
            // loop. It records the title and rejects the preview so the click can return.
            QTimer::singleShot(0, [&] {
                auto *preview
                        = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
                QVERIFY(preview);
                previewTitle = preview->windowTitle();
                preview->reject();
            });
            list->findChild<QPushButton *>(u"BT_LIST_PRINT"_qs)->click();
            list->reject();
        });
        desk.button(u"SB_YOBIDASI"_qs)->click();

        // Not waited for: the program notes the number when it gets to it.
        QTRY_COMPARE(contentOf(QDir(desk.program).filePath(u"started.txt"_qs)), u"1\r\n"_qs);
        // The expected title is the list title for a search starting on day 1 of the month 365
        // days back, with no end date. That is why it ends in "日～".
        const QDate yearAgo = QDate::currentDate().addDays(-365);
        reg::EstimateSearch from;
        from.fromYear = yearAgo.year();
        from.fromMonth = yearAgo.month();
        from.fromDay = 1;
        QCOMPARE(previewTitle, output::listTitle(from));
        QVERIFY(previewTitle.endsWith(u"日～"_qs));
    }
};

void PrintWindowTest::ctrlPPrintsFromTheEstimateWindowAndTheList()
{
    Desk desk;
    desk.registerEstimate();
    install(desk.program, u"vela-print"_qs, notingProgram);
    const QString started = QDir(desk.program).filePath(u"started.txt"_qs);
    QVERIFY(QTest::qWaitForWindowActive(desk.window.get()));
    // Sent to the focused widget so the window's shortcut handling sees it. The immediate
    // comparison shows the print has finished by the time keyClick returns.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(contentOf(started), u"1\r\n"_qs);
    // Removed so that the second check can only pass if the list's Ctrl+P starts the program
    // again.
    QVERIFY(QFile::remove(started));

    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<reg::EstimateListWindow *>(QApplication::activeModalWidget());
        QVERIFY(list);
        // The list is closed whatever the checks find, so that a failure does not hang the test.
        const auto press = [&] {
            // The list must be the active window before the key is sent, or the shortcut would not
            // reach it.
            list->activateWindow();
            QTRY_VERIFY(QApplication::activeWindow() == list);
            list->estimateTable()->setCurrentCell(0, 0);
            QTest::keyClick(list->estimateTable(), Qt::Key_P, Qt::ControlModifier);
            // A button's key presses it as a click does, a moment later.
            QTRY_COMPARE(contentOf(started), u"1\r\n"_qs);
        };
        press();
        list->reject();
    });
    desk.button(u"SB_YOBIDASI"_qs)->click();
    QTRY_COMPARE(contentOf(started), u"1\r\n"_qs);
    // Neither path may show a message, such as a question or an error.
    QCOMPARE(desk.messages.shown, QStringList());
}

// Esc and Ctrl+W must close the window without a print dialog. Ctrl+P must open a print dialog and
// leave the window open.
void PrintWindowTest::theDocumentWindowAnswersToTheKeysOfADocument_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("prints");
    QTest::newRow("Esc closes") << Qt::Key_Escape << Qt::KeyboardModifiers() << true << false;
    QTest::newRow("Ctrl+W closes")
            << Qt::Key_W << Qt::KeyboardModifiers(Qt::ControlModifier) << true << false;
    QTest::newRow("Ctrl+P prints")
            << Qt::Key_P << Qt::KeyboardModifiers(Qt::ControlModifier) << false << true;
}

void PrintWindowTest::theDocumentWindowAnswersToTheKeysOfADocument()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);
    QFETCH(bool, prints);
    test::ScriptedMessages messages;
    // The window is built straight from a minimal estimate and a default Office, with no session
    // or database involved.
    output::PrintEstimate estimate;
    estimate.header.estimateNo = 1;
    estimate.header.names[1] = u"倉庫新築工事"_qs;
    output::PrintWindow window(estimate, output::Office{}, messages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    bool printDialog = false;
    QTimer poll;
    poll.setInterval(20);
    // A polling timer is used because the print dialog opens an unknown moment after the key. Its
    // 20 ms ticks also run inside the dialog's own loop, where it records the dialog and rejects
    // it so the test can continue.
    QObject::connect(&poll, &QTimer::timeout, [&printDialog] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            printDialog = true;
            dialog->reject();
        }
    });
    poll.start();
    QWidget *keys = QApplication::focusWidget();
    // Falls back to the window itself when nothing has focus, so the key is never sent to a null
    // widget.
    QTest::keyClick(keys ? keys : &window, key, modifiers);
    // A button's key presses it as a click does, a moment later.
    QTest::qWait(300);
    QCOMPARE(!window.isVisible(), closes);
    QCOMPARE(printDialog, prints);
    QVERIFY(messages.shown.isEmpty());
}

QTEST_MAIN(PrintWindowTest)
#include "printwindowtest.moc"
