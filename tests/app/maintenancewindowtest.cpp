/*
 * Exercises the maintenance window opened by the main window's SpeedButton24 tool button. One test
 * shows that a workstation using a database held by another machine gets a message and no window.
 * The other test drives backup, optimize and restore through the window's buttons. The
 * inMaintenanceWindow helper schedules a zero-delay timer before the click, so the callback runs
 * inside the modal window's event loop, finds the form as the active modal widget, drives it, and
 * closes it if it is still open. The file chooser is replaced so that no dialog appears, and
 * ScriptedMessages records every message shown.
 */
#include "app/appsettings.h"
#include "app/maintenance.h"
#include "app/session.h"
#include "app/widgets/maintenanceform.h"
#include "app/widgets/mainwindow.h"

#include "office.h"
#include "scriptedmessages.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vela;
using namespace vela::app;
using namespace vela::test;

namespace {

// Presses メンテナンス and runs `drive` on the maintenance window it opens; returns when the
// window has closed again.
void inMaintenanceWindow(MainWindow &window, const std::function<void(MaintenanceForm &)> &drive)
{
    // Set only when the callback finds a MaintenanceForm, so a click that opens no window, or some
    // other modal widget, fails the check after the click.
    bool opened = false;
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop the
    // click starts, so it has to be scheduled before the click.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<MaintenanceForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        opened = true;
        drive(*form);
        // Closing a window the drive left open lets click() return; a backup or restore that
        // closes the window itself skips this.
        if (form->isVisible())
            form->reject();
    });
    window.findChild<QToolButton *>(u"SpeedButton24"_qs)->click();
    QVERIFY(opened);
}

QPushButton *button(MaintenanceForm &form, const char *name)
{
    // Searches all of the form's descendants for a push button with that object name.
    return form.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

class MaintenanceWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void maintenanceOpensOnlyWhereTheDatabaseIs();
    void backupOptimizeAndRestoreThroughTheWindow();
};

void MaintenanceWindowTest::maintenanceOpensOnlyWhereTheDatabaseIs()
{
    // another workstation of the office, using the database the first one holds
    Office o;
    QTemporaryDir root(testServerRoot() + u"/ws-XXXXXX"_qs);
    const QString program = testWorkstation(root.path());
    // The loopback address and the office's database path make this workstation use the database
    // that the office workstation holds.
    writeTextLines(QDir(program).filePath(u"NET.inf"_qs),
                   {u"127.0.0.1"_qs, o.database(), QString()});
    Session session(loadSettings(program));
    session.open();
    ScriptedMessages messages;
    MainWindow window(session, messages);
    window.show();
    bool opened = false;
    // Here the window must not open: any modal widget that is up when the timer fires is recorded
    // and closed so the test cannot hang.
    QTimer::singleShot(0, [&opened] {
        opened = QApplication::activeModalWidget() != nullptr;
        if (opened)
            QApplication::activeModalWidget()->close();
    });
    window.findChild<QToolButton *>(u"SpeedButton24"_qs)->click();
    // Runs the timer even when the click started no modal loop, so the opened flag is final before
    // it is checked.
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    QCOMPARE(messages.shown, QStringList{u"データーメンテナンスはサーバーで実行してください。"_qs});
    // Refusing maintenance leaves the session connected.
    QVERIFY(session.estimate().isConnected());
    session.disconnect();
}

void MaintenanceWindowTest::backupOptimizeAndRestoreThroughTheWindow()
{
    Office o;
    // The state with estimates 1 to 3 only, which the restore at the end must bring back.
    const Snapshot backedUp(o.settings.estimateParams());
    Session session(o.settings);
    session.open();
    // Scripted with a single true answer; the only question shown in this test is the restore
    // confirmation.
    ScriptedMessages messages({true});
    MainWindow window(session, messages);
    window.show();
    const QString zip = o.path(u"BACK_UP/P_BACK9.zip"_qs);

    inMaintenanceWindow(window, [&](MaintenanceForm &form) {
        QCOMPARE(form.objectName(), u"TForm_mente"_qs);
        QCOMPARE(form.windowTitle(), u"メンテナンス"_qs);
        QString proposed;
        // Records the name the form proposes and returns a fixed zip path instead of opening a
        // dialog.
        form.setFileChooser([&](MaintenanceForm::FileChoice, const QString &name) {
            proposed = name;
            return zip;
        });
        button(form, "BitBtn1")->click();
        QCOMPARE(QFileInfo(proposed).fileName(),
                 proposedBackupName(QDate::currentDate()) + u".zip"_qs);
        QVERIFY(!form.isVisible()); // a backup closes the window
    });
    QCOMPARE(messages.shown, QStringList{u"バックアップしました。"_qs});
    QVERIFY(QFileInfo::exists(zip));

    {
        // Estimate 9 is added after the backup, so the restore must remove it; the block destroys
        // the connection before the window's optimize runs.
        db::Connection c(o.settings.estimateParams());
        Office::registerEstimates(c, {9});
    }
    inMaintenanceWindow(window, [&](MaintenanceForm &form) {
        form.setAdminProgram(QStringLiteral(VELA_ADMIN));
        button(form, "BitBtn3")->click();
        // The backup button stays disabled while the optimize runs; QTRY polls events for up to 60
        // seconds until it is enabled again, which marks the end.
        QVERIFY(!button(form, "BitBtn1")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(button(form, "BitBtn1")->isEnabled(), 60000);
        const QString log = form.findChild<QPlainTextEdit *>(u"Memo_LOG"_qs)->toPlainText();
        QVERIFY2(log.contains(u"[3/3]"_qs) && log.endsWith(u"データー最適化が完了しました。"_qs),
                 qPrintable(log));
        auto *bar = form.findChild<QProgressBar *>(u"ProgressBar1"_qs);
        QCOMPARE(bar->value(), bar->maximum());
    });
    // The optimize showed no message, so only the backup's message is recorded.
    QCOMPARE(messages.shown.size(), 1);

    inMaintenanceWindow(window, [&](MaintenanceForm &form) {
        form.setFileChooser([&](MaintenanceForm::FileChoice, const QString &) { return zip; });
        button(form, "BitBtn2")->click();
        QVERIFY(form.restoreDone());
    });
    // the window closed itself without asking, to be started again on the restored database
    QCOMPARE(messages.shown.mid(1),
             (QStringList{u"レストアの実行はメニュー以外のプログラムをすべて終了させて実行して"
                          "ください。\nレストアを実行しますか？"_qs,
                          u"リストアが完了しました。"_qs}));
    QVERIFY(!window.isVisible());
    // Equal counts and line checksum mean estimate 9 is gone and every line is back as it was
    // backed up.
    QVERIFY(Snapshot(o.settings.estimateParams()) == backedUp);
    QCOMPARE(QDir(o.root.path()).entryList({u"V_DEDEV_*.fdb"_qs}).size(), 1);
}

QTEST_MAIN(MaintenanceWindowTest)
#include "maintenancewindowtest.moc"
