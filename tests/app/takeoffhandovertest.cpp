/*
 * Tests the hand-over from the estimate program to the takeoff converter. It covers the button's
 * caption and hint as chosen from the configured CAD folders, and what handOverToTakeoff does to
 * the exchange and caller files. It also covers how the main window reports a converter that
 * cannot start. Folders lays out a throwaway program folder and LOCAL folder side by side and can
 * place a converter script in the program folder.
 */
#include "app/takeoffhandover.h"
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "base/usererror.h"

#include "scriptedmessages.h"
#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vela;
using namespace vela::app;

namespace {

// QVERIFY inside a void helper only returns from the helper. The calling test goes on after a
// failed open.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The owner's execute bit is added so the script can be started as a program.
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty. A missing file therefore compares unequal to
    // any expected contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder VELA with its data root's LOCAL folder, as a workstation has them.
struct Folders
{
    QTemporaryDir root;
    QString program = root.filePath(u"VELA"_qs);
    // LOCAL sits beside VELA under the same root, which is where the exchange file is expected.
    Folders()
    {
        QDir(root.path()).mkpath(u"VELA"_qs);
        QDir(root.path()).mkpath(u"LOCAL"_qs);
    }
    AppSettings settings() const
    {
        AppSettings s;
        s.programFolder = program;
        return s;
    }
    // The converter in the program folder: a script that notes its start, or one whose
    // interpreter does not exist.
    void converter(bool startable) const
    {
        // The startable script writes started.txt into its working directory. The test looks for
        // it in the program folder.
        writeFile(QDir(program).filePath(u"vela-takeoff"_qs),
                  startable ? "#!/bin/sh\necho started > started.txt\n"
                            : "#!/nonexistent/interpreter\n",
                  true);
    }
};

} // namespace

class TakeoffHandOverTest : public QObject
{
    Q_OBJECT
private slots:
    void theButtonIsNamedAfterTheCadFolders_data();
    void theButtonIsNamedAfterTheCadFolders();
    void theHandOverNamesItsCallerInOneLineAndStartsTheConverter();
    void aConverterThatCannotStartIsReportedAndTheWindowStays();
};

void TakeoffHandOverTest::theButtonIsNamedAfterTheCadFolders_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");

    const QString sheet = u"仕上積算表"_qs;
    const QString sheetHint = u"仕上表に拾い出し数量を設定し積算します。"_qs;
    // With no VELA.ini, loadSettings uses its default folders. They do not exist on the test
    // machine, so the plain caption is expected.
    QTest::newRow("the default folders do not exist here") << QString() << sheet << sheetHint;
    QTest::newRow("a configured folder that does not exist")
            << u"[cad]\nfolders=/nonexistent/cad\n"_qs << sheet << sheetHint;
    // %1 is replaced by the real LOCAL folder, so the second entry exists. The caption and hint
    // then change to those named in this row.
    QTest::newRow("the second configured folder exists")
            << u"[cad]\nfolders=/nonexistent/cad, %1\n"_qs << u"Hausplan 取込"_qs
            << u"Hausplan 拾い出し数量を仕上表に取り込み積算します。"_qs;
}

void TakeoffHandOverTest::theButtonIsNamedAfterTheCadFolders()
{
    QFETCH(QString, ini);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    Folders folders;
    // An empty row writes no ini, so loadSettings runs on defaults.
    if (!ini.isEmpty())
        writeFile(QDir(folders.program).filePath(u"VELA.ini"_qs),
                  ini.arg(folders.root.filePath(u"LOCAL"_qs)).toUtf8());

    const AppSettings settings = loadSettings(folders.program);
    const HandOverButton button = handOverButton(settings.cadFolders);

    QCOMPARE(button.caption, caption);
    QCOMPARE(button.hint, hint);
}

void TakeoffHandOverTest::theHandOverNamesItsCallerInOneLineAndStartsTheConverter()
{
    Folders folders;
    // Both files are seeded with stale contents, so the test can show that the hand-over deletes
    // the first one and rewrites the second.
    const QString exchange = folders.root.filePath(u"LOCAL/HP04.FDB"_qs);
    const QString caller = QDir(folders.program).filePath(u"MITU_NAME.inf"_qs);
    writeFile(exchange, "old exchange");
    writeFile(caller, "OLD\r\nSECOND\r\nTHIRD\r\n");
    folders.converter(true);

    handOverToTakeoff(folders.settings(), u"/opt/vela/bin/vela.bin"_qs);

    QVERIFY(!QFile::exists(exchange));
    // The caller file's three old lines are replaced by one line, still ending in CRLF.
    QCOMPARE(fileBytes(caller), QByteArray("VELA\r\n"));
    // The converter runs on its own after the call returns, so QTRY_COMPARE polls until
    // started.txt appears or the timeout passes.
    QTRY_COMPARE(fileBytes(QDir(folders.program).filePath(u"started.txt"_qs)),
                 QByteArray("started\n"));
}

void TakeoffHandOverTest::aConverterThatCannotStartIsReportedAndTheWindowStays()
{
    QTemporaryDir root(test::testServerRoot() + u"/handover-XXXXXX"_qs);
    Session session(loadSettings(test::testWorkstation(root.path())));
    session.open();
    writeFile(QDir(session.settings().programFolder).filePath(u"vela-takeoff"_qs),
              "#!/nonexistent/interpreter\n",
              true);
    // The scripted answer true says yes to the hand-over question. Only then is the converter
    // tried.
    test::ScriptedMessages messages({true});
    auto window = std::make_unique<MainWindow>(session, messages);
    window->show();
    auto *button = window->findChild<QToolButton *>(u"SB_CAD"_qs);
    QVERIFY(button);
    QCOMPARE(button->text(), u"仕上積算表"_qs);

    button->click();

    // Exactly two messages are expected: the question, then a failure report that names the
    // converter.
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[0], handOverQuestion());
    QVERIFY2(messages.shown[1].contains(u"vela-takeoff"_qs), qPrintable(messages.shown[1]));
    QVERIFY(window->isVisible());
    // The caller file still ends up as a single line even though the converter never started.
    QCOMPARE(fileBytes(QDir(session.settings().programFolder).filePath(u"MITU_NAME.inf"_qs))
                     .count("\r\n"),
             1);
    // The window works on: its connections come back with their next use.
    QVERIFY(window->sheets().showSummary());
    window->setClosingItself(true);
}

QTEST_MAIN(TakeoffHandOverTest)
#include "takeoffhandovertest.moc"
