/*
 * Starts the built programs as real processes, or builds the main window and message box in
 * process, each against a throwaway workstation made under the test server root. It then checks
 * what they leave on disk, in the databases and in exit codes. The first process is kept alive
 * while a second start runs to its end. The termination test uses Firebird's monitoring table to
 * see when a program is attached and that it lets go. The demo test checks that the data root is
 * written only when it held nothing else. Message boxes are answered by zero-delay timers that
 * fire inside their modal loops.
 */
#include "app/appsettings.h"
#include "app/closebackup.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/messageform.h"
#include "db/transaction.h"
#include "scriptedmessages.h"
#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vela::app;

class ProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void aSecondStartEndsWithCodeOneAndLeavesTheFirstRunning();
    void messageBoxAnswersYesOnlyForHai();
    void mainWindowShowsFourPagesAndAsksBeforeClosing();
    void aRequestToEndClosesAsTheUserWould_data();
    void aRequestToEndClosesAsTheUserWould();
    void demoOfficeIsWrittenOnlyWhereItMayAndSaysWhere_data();
    void demoOfficeIsWrittenOnlyWhereItMayAndSaysWhere();
};

void ProgramTest::aSecondStartEndsWithCodeOneAndLeavesTheFirstRunning()
{
    // Each run gets its own data root, which the QTemporaryDir removes at scope end;
    // testWorkstation returns the program folder that serves as the working directory below.
    QTemporaryDir root(vela::test::testServerRoot() + u"/prog-XXXXXX"_qs);
    const QString program = vela::test::testWorkstation(root.path());
    QProcess first;
    first.setWorkingDirectory(program);
    first.start(QStringLiteral(VELA_PROGRAM), {});
    QVERIFY(first.waitForStarted());
    // the first process is up once it has made its local work database
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root.filePath(u"LOCAL/VELA_MITU64.FDB"_qs)), 20000);
    // After the local database appears, the pause gives the first process a moment before NET.txt
    // is read and the second start is tried. NET.txt must hold exactly one line: the absolute path
    // of V_DEDEV.FDB in the data root.
    QTest::qWait(500);
    QCOMPARE(readTextLines(QDir(program).filePath(u"NET.txt"_qs)),
             QStringList{QDir(root.path()).absolutePath() + u"/V_DEDEV.FDB"_qs});

    QProcess second;
    second.setWorkingDirectory(program);
    second.start(QStringLiteral(VELA_PROGRAM), {});
    // The second start has to finish by itself within 20 seconds with exit code 1, while the first
    // one keeps running.
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(first.state(), QProcess::Running);
    // The first process is ended and awaited here, before the temporary root is removed at scope
    // end.
    first.kill();
    first.waitForFinished();
}

void ProgramTest::messageBoxAnswersYesOnlyForHai()
{
    MessageForm box;
    QCOMPARE(box.objectName(), u"TMASSAGE_FORM"_qs);
    QCOMPARE(box.windowTitle(), u"確認"_qs);
    // press queues a zero-delay click on the named button. The timer can only fire once ask() runs
    // its own event loop, so each press must come right before the ask it answers. The name is a
    // string literal, so capturing its pointer by value stays valid.
    const auto press = [&](const char *button) {
        QTimer::singleShot(0, &box, [&box, button] {
            box.findChild<QPushButton *>(QLatin1String(button))->click();
        });
    };
    press("BitBtn_YES");
    QVERIFY(box.ask(u"登録しますか？"_qs));
    press("BitBtn_NO");
    QVERIFY(!box.ask(u"登録しますか？"_qs));
    // For this question the OK button is hidden and いいえ is the default, so Return alone makes
    // ask() return false.
    QTimer::singleShot(0, &box, [&box] {
        QVERIFY(!box.findChild<QPushButton *>(u"BitBtn_OK"_qs)->isVisible());
        QVERIFY(box.findChild<QPushButton *>(u"BitBtn_NO"_qs)->isDefault());
        QTest::keyClick(&box, Qt::Key_Return); // the default is いいえ
    });
    QVERIFY(!box.ask(u"終了しますか？"_qs));
    // notice() shows the OK button, captioned with full-width ＯＫ, and returns only once it is
    // clicked.
    QTimer::singleShot(0, &box, [&box] {
        QVERIFY(box.findChild<QPushButton *>(u"BitBtn_OK"_qs)->isVisible());
        QCOMPARE(box.findChild<QPushButton *>(u"BitBtn_OK"_qs)->text(), u"ＯＫ"_qs);
        box.findChild<QPushButton *>(u"BitBtn_OK"_qs)->click();
    });
    box.notice(u"登録しました。"_qs);
}

void ProgramTest::mainWindowShowsFourPagesAndAsksBeforeClosing()
{
    QTemporaryDir root(vela::test::testServerRoot() + u"/win-XXXXXX"_qs);
    Session session(loadSettings(vela::test::testWorkstation(root.path())));
    session.open();
    // Answers in order: the first close question gets false, the second gets true.
    vela::test::ScriptedMessages messages({false, true});
    {
        MainWindow window(session, messages);
        QCOMPARE(window.objectName(), u"TForm1"_qs);
        auto *pages = window.findChild<QTabWidget *>(u"PageControl1"_qs);
        QVERIFY(pages);
        // Ten tab sheets exist, named TabSheet1 to TabSheet10, but only the four listed below are
        // visible.
        QCOMPARE(pages->count(), 10);
        QStringList visible;
        for (int i = 0; i < pages->count(); ++i) {
            QCOMPARE(pages->widget(i)->objectName(), u"TabSheet%1"_qs.arg(i + 1));
            if (pages->isTabVisible(i))
                visible << pages->tabText(i);
        }
        QCOMPARE(visible, (QStringList{u"表題"_qs, u"集計表"_qs, u"内訳書"_qs, u"明細書"_qs}));
        window.show();
        // The close starts from page 2, so the declined close can be seen to move back to the
        // cover page.
        pages->setCurrentIndex(2);
        QVERIFY(!window.close()); // いいえ: the window stays, on the cover page
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(window.close());
    }
    // Both closes asked the same question, and once the window is gone the session's local
    // connection is no longer open.
    QCOMPARE(messages.shown, (QStringList{u"終了しますか？"_qs, u"終了しますか？"_qs}));
    QVERIFY(!session.local().isConnected());
}

void ProgramTest::aRequestToEndClosesAsTheUserWould_data()
{
    // Each row runs one of the three built programs by its path.
    QTest::addColumn<QString>("program");
    QTest::newRow("vela") << QStringLiteral(VELA_PROGRAM);
    QTest::newRow("vela-masters") << QStringLiteral(VELA_MASTERS);
    QTest::newRow("vela-takeoff") << QStringLiteral(VELA_TAKEOFF);
}

void ProgramTest::aRequestToEndClosesAsTheUserWould()
{
    QFETCH(QString, program);
    QTemporaryDir root(vela::test::testServerRoot() + u"/term-XXXXXX"_qs);
    const QString folder = vela::test::testWorkstation(root.path());
    writeNetTxt(folder, root.path());
    const AppSettings settings = loadSettings(folder);
    {
        Session session(settings);
        // A work-type row goes into the local working table, and the session disconnects so that
        // no attachment of the test's own remains when the program starts.
        session.open();
        vela::db::Transaction tx(session.local());
        tx.exec(u"insert into M_2W (CNT, L_KUBUN, M_KUBUN, S_KUBUN, NAME01) "
                "values (1, 1, 0, 0, '仮設工事')"_qs);
        tx.commit();
        session.disconnect();
    }
    // Counts user attachments to the estimate database. Each call opens its own connection, so
    // CURRENT_CONNECTION is left out, and MON$SYSTEM_FLAG = 0 leaves out Firebird's system
    // attachments.
    const auto attachments = [&settings] {
        vela::db::Connection c(settings.estimateParams());
        vela::db::Transaction tx(c);
        return *tx.queryOne(u"select count(*) as N from MON$ATTACHMENTS "
                            "where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "and MON$SYSTEM_FLAG = 0"_qs)
                        .int64(u"N"_qs);
    };
    QProcess running;
    running.setWorkingDirectory(folder);
    running.start(program, {});
    QVERIFY(running.waitForStarted());
    // up once it is attached, and a moment later in its event loop
    QTRY_VERIFY_WITH_TIMEOUT(attachments() > 0, 30000);
    // Once attached, 1.5 s more lets the program reach its event loop before terminate() sends
    // SIGTERM. It must then end normally with code 0 and drop every attachment.
    QTest::qWait(1500);
    running.terminate();
    QVERIFY2(running.waitForFinished(30000), "still running after SIGTERM");
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.exitCode(), 0);
    QCOMPARE(attachments(), 0);

    // The local working database must still hold the row typed in before the start.
    vela::db::Connection local(settings.localParams());
    vela::db::Transaction tx(local);
    // the working set is kept, and the estimate program closed as 終了 does
    QCOMPARE(tx.queryOne(u"select NAME01 from M_2W"_qs).text(u"NAME01"_qs), u"仮設工事"_qs);
    // Only the row whose path ends in /vela is expected to leave one DAT_M_M row and both of
    // today's archives, weekly and daily, under BACK_UP.
    if (program.endsWith(u"/vela"_qs)) {
        QCOMPARE(tx.queryOne(u"select count(*) as N from DAT_M_M"_qs).int64(u"N"_qs), 1);
        const QDate today = QDate::currentDate();
        QVERIFY(QFileInfo::exists(root.filePath(u"BACK_UP/"_qs + weeklyArchiveName(today))));
        QVERIFY(QFileInfo::exists(root.filePath(u"BACK_UP/"_qs + dailyArchiveName(today))));
    }
    tx.commit();
}

void ProgramTest::demoOfficeIsWrittenOnlyWhereItMayAndSaysWhere_data()
{
    QTest::addColumn<QString>("stray"); // a file of someone else's in the data root
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("told");
    // With nothing in the root, the demo exits with 0 and reports on standard output; a foreign
    // file makes it exit with 2 and name that file on standard error.
    QTest::newRow("an empty data root") << QString() << 0 << u"デモの事務所を作りました。"_qs;
    QTest::newRow("a folder of other files") << u"photo.jpg"_qs << 2 << u"photo.jpg"_qs;
}

void ProgramTest::demoOfficeIsWrittenOnlyWhereItMayAndSaysWhere()
{
    QFETCH(QString, stray);
    QFETCH(int, code);
    QFETCH(QString, told);
    QTemporaryDir root(vela::test::testServerRoot() + u"/demo-XXXXXX"_qs);
    const QString program = vela::test::testWorkstation(root.path());
    // The stray file is created empty, and the listing taken below already includes it.
    if (!stray.isEmpty()) {
        QFile f(root.filePath(stray));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QStringList before = QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QProcess demo;
    demo.setWorkingDirectory(program);
    demo.start(QStringLiteral(VELA_DEMO), {});
    QVERIFY(demo.waitForFinished(60000));
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    const QString err = QString::fromUtf8(demo.readAllStandardError());
    // On failure, both output streams are printed to show what the program said.
    QVERIFY2(demo.exitCode() == code, qPrintable(out + err));
    const QString rootPath = QDir(root.path()).absolutePath();
    // The expected text and the absolute root path go to stdout on success and to stderr on
    // refusal.
    QVERIFY2((code == 0 ? out : err).contains(told), qPrintable(out + err));
    QVERIFY2((code == 0 ? out : err).contains(rootPath), qPrintable(out + err));
    if (code == 0) {
        QVERIFY(QFileInfo::exists(root.filePath(u"V_DEDEV.FDB"_qs)));
    } else {
        // A refusal must leave the root listing unchanged and must write no NET.txt into the
        // workstation folder.
        QCOMPARE(QDir(root.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
        QVERIFY(!QFileInfo::exists(QDir(program).filePath(u"NET.txt"_qs)));
    }
}

QTEST_MAIN(ProgramTest)
#include "programtest.moc"
