/*
 * Checks the first-start setup of a workstation: findProgramFolder choosing between the current
 * folder and one recorded by rememberProgramFolder, dataRootRefusal judging a data root,
 * setUpOffice writing VELA.ini, NET.inf or PASS.inf by kind of office or throwing ConfigError, and
 * FirstStartDialog staying open until an answer can be used. Every test works inside its own
 * QTemporaryDir, so no case sees another's files. The helpers make empty files, list a folder's
 * whole tree and read CRLF lines, so a test compares every file written, not only the ones it
 * expects.
 */
#include "app/officesetup.h"
#include "app/startuperrors.h"
#include "app/widgets/firststartdialog.h"
#include "scriptedmessages.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vela::app;

// Where a workstation's program folder is, and what the first start's answers write.
class OfficeSetupTest : public QObject
{
    Q_OBJECT
private slots:
    void programFolderIsTheCurrentOneOrTheRememberedOne_data();
    void programFolderIsTheCurrentOneOrTheRememberedOne();
    void dataRootIsWrittenOnlyWhenEmptyOrOneAlready_data();
    void dataRootIsWrittenOnlyWhenEmptyOrOneAlready();
    void answersWriteTheirFilesOrAreRefusedWritingNothing_data();
    void answersWriteTheirFilesOrAreRefusedWritingNothing();
    void passwordIsReadableOnlyByItsOwner();
    void dialogKeepsAskingUntilAnAnswerCanBeUsed();
};

namespace {

// Creates the parent folders first, since QFile cannot create a file in a folder that does not
// exist; the file is left empty and is closed when f goes out of scope. A failed open fails the
// test but returns only from this helper.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Lists every entry under root as a path relative to it, folders included, so a new office gives
// office, office/VELA and office/VELA/VELA.ini. Hidden entries are left out, since the filter
// lacks QDir::Hidden.
QStringList tree(const QString &root)
{
    QStringList found;
    QDir dir(root);
    for (const QFileInfo &i : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        found << i.fileName();
        if (i.isDir())
            for (const QString &inner : tree(i.filePath()))
                found << i.fileName() + u'/' + inner;
    }
    return found;
}

// Splits on CRLF only and drops empty parts, so a trailing line end adds no entry, while text with
// bare LF line ends comes back as a single entry. A file that cannot be opened reads as the one
// line (missing), which a failed comparison then shows.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {u"(missing)"_qs};
    return QString::fromUtf8(f.readAll()).split(u"\r\n"_qs, Qt::SkipEmptyParts);
}

} // namespace

void OfficeSetupTest::programFolderIsTheCurrentOneOrTheRememberedOne_data()
{
    QTest::addColumn<QString>("currentHolds");    // a file in the current folder, or none
    QTest::addColumn<QString>("rememberedHolds"); // the same for the remembered one
    QTest::addColumn<QString>("found");           // current, remembered or none
    // The first row also remembers a folder holding NET.txt, so the current folder must win when
    // both qualify.
    QTest::newRow("current folder with NET.txt") << u"NET.txt"_qs << u"NET.txt"_qs << u"current"_qs;
    QTest::newRow("current folder with NET.inf") << u"NET.inf"_qs << QString() << u"current"_qs;
    QTest::newRow("current folder with VELA.ini") << u"VELA.ini"_qs << QString() << u"current"_qs;
    // Here the current folder holds only notes.txt, which does not mark a program folder, so the
    // remembered one is found.
    QTest::newRow("a home folder, the office remembered")
            << u"notes.txt"_qs << u"VELA.ini"_qs << u"remembered"_qs;
    // gone is recorded as remembered but nothing is created for it, so a recorded path that does
    // not exist must give no answer.
    QTest::newRow("the remembered office is gone") << QString() << u"gone"_qs << u"none"_qs;
    QTest::newRow("nothing remembered") << QString() << QString() << u"none"_qs;
}

void OfficeSetupTest::programFolderIsTheCurrentOneOrTheRememberedOne()
{
    QFETCH(QString, currentHolds);
    QFETCH(QString, rememberedHolds);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QString current = dir.filePath(u"home"_qs);
    const QString remembered = dir.filePath(u"office/VELA"_qs);
    const QString settings = dir.filePath(u"config/VELA/vela.ini"_qs);
    QDir().mkpath(current);
    if (!currentHolds.isEmpty())
        touch(current + u'/' + currentHolds);
    // rememberProgramFolder runs only when the row names something remembered; for gone the folder
    // is only written into the settings file, never created.
    if (!rememberedHolds.isEmpty()) {
        if (rememberedHolds != u"gone")
            touch(remembered + u'/' + rememberedHolds);
        rememberProgramFolder(settings, remembered);
    }
    // An empty optional becomes an empty string, which matches the expected value of the none
    // rows.
    const std::optional<QString> program = findProgramFolder(current, settings);
    const QString expected = found == u"current"      ? current
                             : found == u"remembered" ? remembered
                                                      : QString();
    QCOMPARE(program.value_or(QString()), expected);
}

void OfficeSetupTest::dataRootIsWrittenOnlyWhenEmptyOrOneAlready_data()
{
    QTest::addColumn<QStringList>("rootHolds");
    QTest::addColumn<bool>("refused");
    // The first three rows are accepted: only the program folder, the office database beside
    // another file, or a LOCAL folder holding a database. A lone ordinary file or a lone hidden
    // file is refused.
    QTest::newRow("empty but for the program folder") << QStringList{} << false;
    QTest::newRow("the office's database") << QStringList{u"V_DEDEV.FDB"_qs, u"x.txt"_qs} << false;
    QTest::newRow("a workstation's local data")
            << QStringList{u"LOCAL/VELA_MITU64.FDB"_qs} << false;
    QTest::newRow("someone's files") << QStringList{u"photo.jpg"_qs} << true;
    QTest::newRow("a hidden file") << QStringList{u".profile"_qs} << true;
}

void OfficeSetupTest::dataRootIsWrittenOnlyWhenEmptyOrOneAlready()
{
    QFETCH(QStringList, rootHolds);
    QFETCH(bool, refused);
    QTemporaryDir root;
    const QString program = root.filePath(u"VELA"_qs);
    QDir().mkpath(program);
    for (const QString &f : rootHolds)
        touch(root.filePath(f));
    // dataRootRefusal gets the program folder, not the root, and judges the folder above it; an
    // empty string means accepted. A refusal must name the root's absolute path, taken through
    // QDir so both sides have the same form.
    const QString refusal = dataRootRefusal(program);
    QCOMPARE(!refusal.isEmpty(), refused);
    if (refused)
        QVERIFY2(refusal.contains(QDir(root.path()).absolutePath()), qPrintable(refusal));
}

void OfficeSetupTest::answersWriteTheirFilesOrAreRefusedWritingNothing_data()
{
    // Each row gives the answers of one kind and the files before, then either the program folder
    // expected back with the files after, or words the ConfigError message must contain; refused
    // rows expect the files exactly as before.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("before");    // files in the temporary folder beforehand
    QTest::addColumn<QString>("dataRoot");      // relative to the temporary folder
    QTest::addColumn<QStringList>("fields");    // company, or server, database, programs
    QTest::addColumn<QString>("programFolder"); // relative; empty when refused
    QTest::addColumn<QStringList>("after");     // files afterwards
    QTest::addColumn<QString>("refusal");

    QTest::newRow("a new office in a new folder")
            << int(OfficeSetup::NewOffice) << QStringList{} << u"office"_qs
            << QStringList{u"株式会社 山田工務店"_qs} << u"office/VELA"_qs
            << QStringList{u"office"_qs, u"office/VELA"_qs, u"office/VELA/VELA.ini"_qs}
            << QString();
    // The folder already holds another file, so the answer is refused with a not-empty message and
    // letter.odt stays the only file.
    QTest::newRow("a new office in a folder of other files")
            << int(OfficeSetup::NewOffice) << QStringList{u"office/letter.odt"_qs} << u"office"_qs
            << QStringList{QString()} << QString()
            << QStringList{u"office"_qs, u"office/letter.odt"_qs}
            << u"空のフォルダーではありません"_qs;
    // For ThisMachine the root may be the folder with V_DEDEV.FDB, where an empty VELA folder is
    // added, or a program folder that already holds NET.txt, which is returned as it stands with
    // no new files.
    QTest::newRow("an office on this machine, by its data root")
            << int(OfficeSetup::ThisMachine) << QStringList{u"srv/V_DEDEV.FDB"_qs} << u"srv"_qs
            << QStringList{} << u"srv/VELA"_qs
            << QStringList{u"srv"_qs, u"srv/VELA"_qs, u"srv/V_DEDEV.FDB"_qs} << QString();
    QTest::newRow("an office on this machine, by its program folder")
            << int(OfficeSetup::ThisMachine) << QStringList{u"srv/PROG/NET.txt"_qs}
            << u"srv/PROG"_qs << QStringList{} << u"srv/PROG"_qs
            << QStringList{u"srv"_qs, u"srv/PROG"_qs, u"srv/PROG/NET.txt"_qs} << QString();
    // docs holds neither marker, so the refusal names the database file it looked for and nothing
    // is added.
    QTest::newRow("a folder without an office")
            << int(OfficeSetup::ThisMachine) << QStringList{u"docs/a.txt"_qs} << u"docs"_qs
            << QStringList{} << QString() << QStringList{u"docs"_qs, u"docs/a.txt"_qs}
            << u"V_DEDEV.FDB"_qs;
    // fields are server, database path and programs folder; the empty programs folder gives a
    // NET.inf of only two lines, checked below.
    QTest::newRow("another machine's server")
            << int(OfficeSetup::OtherServer) << QStringList{} << u"ws"_qs
            << QStringList{u"office-server"_qs, u"/srv/office/V_DEDEV.FDB"_qs, u""_qs}
            << u"ws/VELA"_qs << QStringList{u"ws"_qs, u"ws/VELA"_qs, u"ws/VELA/NET.inf"_qs}
            << QString();
    // A server name of only a space counts as missing, and the refusal leaves even ws uncreated.
    QTest::newRow("another machine's server, without its name")
            << int(OfficeSetup::OtherServer) << QStringList{} << u"ws"_qs
            << QStringList{u" "_qs, u"/srv/office/V_DEDEV.FDB"_qs, u""_qs} << QString()
            << QStringList{} << u"サーバー名"_qs;
    // A line break in the server name would put an extra line into NET.inf, so the answer is
    // refused.
    QTest::newRow("a server name that would add a line to NET.inf")
            << int(OfficeSetup::OtherServer) << QStringList{} << u"ws"_qs
            << QStringList{u"host\n/tmp/x.fdb"_qs, u"/srv/office/V_DEDEV.FDB"_qs, u""_qs}
            << QString() << QStringList{} << u"改行"_qs;
    // REL marks a relative data root, office, handed to setUpOffice as it is rather than placed
    // under the temporary folder; it must be refused before anything is created.
    QTest::newRow("a relative folder")
            << int(OfficeSetup::NewOffice) << QStringList{} << u"REL"_qs << QStringList{QString()}
            << QString() << QStringList{} << u"フォルダーを指定"_qs;
}

void OfficeSetupTest::answersWriteTheirFilesOrAreRefusedWritingNothing()
{
    QFETCH(int, kind);
    QFETCH(QStringList, before);
    QFETCH(QString, dataRoot);
    QFETCH(QStringList, fields);
    QFETCH(QString, programFolder);
    QFETCH(QStringList, after);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    for (const QString &f : before)
        touch(dir.filePath(f));
    OfficeSetup setup;
    setup.kind = OfficeSetup::Kind(kind);
    // Only REL leaves the root relative; every other row is placed inside the temporary folder.
    setup.dataRoot = dataRoot == u"REL" ? u"office"_qs : dir.filePath(dataRoot);
    if (setup.kind == OfficeSetup::NewOffice)
        setup.companyName = fields.value(0);
    if (setup.kind == OfficeSetup::OtherServer) {
        setup.server = fields.value(0);
        setup.databasePath = fields.value(1);
        setup.programsFolder = fields.value(2);
    }
    QString written;
    QString told;
    // setUpOffice returns the program folder it wrote or throws ConfigError with a message for the
    // user; on refusal written stays empty and told holds the message.
    try {
        written = setUpOffice(setup);
    } catch (const ConfigError &e) {
        told = e.message();
    }
    QCOMPARE(written, programFolder.isEmpty() ? QString() : dir.filePath(programFolder));
    QVERIFY2(refusal.isEmpty() ? told.isEmpty() : told.contains(refusal), qPrintable(told));
    // Both lists are sorted and compared whole, so a file left behind by a refused answer, or an
    // extra one written by an accepted answer, fails the row.
    QStringList found = tree(dir.path());
    found.sort();
    after.sort();
    QCOMPARE(found, after);

    // A new office's VELA.ini must carry port 3060 and the company name exactly as given,
    // non-ASCII characters included.
    if (setup.kind == OfficeSetup::NewOffice && !written.isEmpty()) {
        QSettings ini(written + u"/VELA.ini"_qs, QSettings::IniFormat);
        QCOMPARE(ini.value(u"server/port"_qs).toInt(), 3060);
        QCOMPARE(ini.value(u"office/name"_qs).toString(), fields.value(0));
    }
    // Two CRLF lines, server then database path; the empty programs folder adds no third line.
    if (setup.kind == OfficeSetup::OtherServer && !written.isEmpty())
        QCOMPARE(linesOf(written + u"/NET.inf"_qs),
                 (QStringList{u"office-server"_qs, u"/srv/office/V_DEDEV.FDB"_qs}));
}

// With every server field set, setUpOffice also writes PASS.inf holding the password as its one
// line, with no read or write bits for group or others, and NET.inf gets the programs folder as
// its third line.
void OfficeSetupTest::passwordIsReadableOnlyByItsOwner()
{
    QTemporaryDir dir;
    OfficeSetup setup;
    setup.kind = OfficeSetup::OtherServer;
    setup.dataRoot = dir.filePath(u"ws"_qs);
    setup.server = u"192.168.1.10"_qs;
    setup.databasePath = u"/srv/office/V_DEDEV.FDB"_qs;
    setup.programsFolder = u"/srv/office/VELA"_qs;
    setup.password = u"事務所の鍵"_qs;
    const QString program = setUpOffice(setup);
    QCOMPARE(linesOf(program + u"/PASS.inf"_qs), QStringList{u"事務所の鍵"_qs});
    QCOMPARE(
            QFile::permissions(program + u"/PASS.inf"_qs)
                    & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
    QCOMPARE(linesOf(program + u"/NET.inf"_qs).value(2), u"/srv/office/VELA"_qs);
}

// ScriptedMessages records the messages the dialog shows, so a refusal can be read as text.
// Starting with a folder that holds a file is refused while the dialog stays visible; then the
// radio buttons switch which fields are enabled, and a new folder with a company name is accepted,
// leaving VELA.ini in new/VELA.
void OfficeSetupTest::dialogKeepsAskingUntilAnAnswerCanBeUsed()
{
    QTemporaryDir dir;
    touch(dir.filePath(u"busy/letter.odt"_qs));
    vela::test::ScriptedMessages messages;
    FirstStartDialog dialog(messages);
    dialog.show();
    auto *root = dialog.findChild<QLineEdit *>(u"newRoot"_qs);
    // The new-office choice is selected on opening: its root field is enabled and the server field
    // is not.
    QVERIFY(root && root->isEnabled());
    QVERIFY(!dialog.findChild<QLineEdit *>(u"server"_qs)->isEnabled());
    root->setText(dir.filePath(u"busy"_qs));
    dialog.findChild<QPushButton *>(u"start"_qs)->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown.first().contains(u"空のフォルダーではありません"_qs));

    // The server's fields open with their choice.
    dialog.findChild<QRadioButton *>(u"otherServer"_qs)->click();
    QVERIFY(dialog.findChild<QLineEdit *>(u"server"_qs)->isEnabled());
    QVERIFY(!root->isEnabled());
    dialog.findChild<QRadioButton *>(u"newOffice"_qs)->click();
    // new does not exist yet; accepting creates it along with its VELA folder and VELA.ini.
    root->setText(dir.filePath(u"new"_qs));
    dialog.findChild<QLineEdit *>(u"companyName"_qs)->setText(u"ベラ建設"_qs);
    dialog.findChild<QPushButton *>(u"start"_qs)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.programFolder(), dir.filePath(u"new/VELA"_qs));
    QVERIFY(QFileInfo::exists(dir.filePath(u"new/VELA/VELA.ini"_qs)));
}

QTEST_MAIN(OfficeSetupTest)
#include "officesetuptest.moc"
