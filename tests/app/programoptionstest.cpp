/*
 * Runs every built program as a separate process, as a user or script would, and checks its exit
 * code, what it prints and that it writes nothing; it also checks that useJapanese translates Qt's
 * own texts and that vela-manpages writes pages groff formats without warnings. The tests run
 * under QTEST_GUILESS_MAIN, so the test process needs no screen either.
 */
#include "app/japaneselocale.h"
#include "app/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vela::app;

// The command line of every program, run as a user or a script would: without a screen, in a
// folder where nothing may be written.
class ProgramOptionsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyProgramAnswersHelpAndVersionAndRefusesWhatItDoesNotKnow_data();
    void everyProgramAnswersHelpAndVersionAndRefusesWhatItDoesNotKnow();
    void qtOwnDialogTextsAreJapanese();
    void manualPagesAreCleanRoff();
};

namespace {

// Each of these nine programs gets four rows: --help, -h, --version and an unknown option.
const QStringList programs = {QStringLiteral("vela"),
                              QStringLiteral("vela-print"),
                              QStringLiteral("vela-takeoff"),
                              QStringLiteral("vela-masters"),
                              QStringLiteral("vela-admin"),
                              QStringLiteral("vela-demo"),
                              QStringLiteral("vela-screenshots"),
                              QStringLiteral("vela-manpages"),
                              QStringLiteral("vela-manual")};

// VELA_BIN_DIR must be defined at build time as the folder holding the built programs.
QString programPath(const QString &name)
{
    return QStringLiteral(VELA_BIN_DIR) + u'/' + name;
}

} // namespace

void ProgramOptionsTest::everyProgramAnswersHelpAndVersionAndRefusesWhatItDoesNotKnow_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    // Every line of these is found in stdout (code 0) or stderr.
    QTest::addColumn<QStringList>("told");
    // The usage line starts with 使い方: and the program's name; --help must also print the options
    // heading on a line of its own and the -v, --version entry.
    for (const QString &p : programs) {
        const QString usage = QStringLiteral("使い方: ") + p;
        QTest::addRow("%s --help", qPrintable(p))
                << p << QStringList{u"--help"_qs} << 0
                << QStringList{usage, u"\nオプション:\n"_qs, u"  -v, --version"_qs};
        QTest::addRow("%s -h", qPrintable(p))
                << p << QStringList{u"-h"_qs} << 0 << QStringList{usage};
        QTest::addRow("%s --version", qPrintable(p))
                << p << QStringList{u"--version"_qs} << 0
                << QStringList{QStringLiteral("%1 (VELA 見積) %2\n").arg(p, productVersion())};
        // An unknown option exits with code 2 and names the option, repeats the usage line and
        // points to --help, all on stderr.
        QTest::addRow("%s --bogus", qPrintable(p))
                << p << QStringList{u"--bogus"_qs} << 2
                << QStringList{u"知らないオプションです: --bogus"_qs,
                               usage,
                               p + u" --help で説明を表示します。"_qs};
    }
    // Rows for other kinds of bad input, each exiting with 2, except an admin command's own
    // --help, which answers 0 on stdout.
    QTest::newRow("a value where a flag is") << u"vela-print"_qs << QStringList{u"--help=yes"_qs}
                                             << 2 << QStringList{u"--help は値を取りません。"_qs};
    QTest::newRow("an option without its value")
            << u"vela-takeoff"_qs << QStringList{u"--csv"_qs} << 2
            << QStringList{u"--csv にはファイルが必要です。"_qs, u"使い方: vela-takeoff"_qs};
    QTest::newRow("a plain argument no one asked for")
            << u"vela-masters"_qs << QStringList{u"materials"_qs} << 2
            << QStringList{u"余分な引数があります: materials"_qs};
    QTest::newRow("a missing plain argument")
            << u"vela-screenshots"_qs << QStringList{} << 2
            << QStringList{u"出力フォルダーを指定してください。"_qs};
    QTest::newRow("an unknown master page") << u"vela-masters"_qs << QStringList{u"--page=cars"_qs}
                                            << 2 << QStringList{u"cars"_qs, u"composites"_qs};
    QTest::newRow("an unknown document")
            << u"vela-print"_qs << QStringList{u"--document"_qs, u"invoice"_qs} << 2
            << QStringList{u"--document は estimate か budget です: invoice"_qs};
    QTest::newRow("help of an admin command")
            << u"vela-admin"_qs << QStringList{u"backup"_qs, u"--help"_qs} << 0
            << QStringList{u"使い方: vela-admin backup"_qs};
}

void ProgramOptionsTest::everyProgramAnswersHelpAndVersionAndRefusesWhatItDoesNotKnow()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QStringList, told);

    QTemporaryDir root;
    // The program starts in an empty folder named VELA inside the temporary one, so anything it
    // writes, here or one level up, is seen below.
    const QString folder = root.filePath(u"VELA"_qs);
    QVERIFY(QDir().mkpath(folder));
    QProcess p;
    p.setWorkingDirectory(folder);
    // No screen: the answer must not need one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing the display variables leaves no screen to connect to, and removing QT_QPA_PLATFORM
    // keeps an inherited platform choice from supplying one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    // Settings that follow XDG_CONFIG_HOME would land in the watched folder, where the emptiness
    // check catches them.
    env.insert(u"XDG_CONFIG_HOME"_qs, root.filePath(u"VELA"_qs));
    p.setProcessEnvironment(env);
    p.start(programPath(program), arguments);
    // A program still running after 20 seconds fails here.
    QVERIFY(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // NormalExit rules out a crash, so exitCode is meaningful.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == code, qPrintable(err + out));
    // Answers with code 0 go to stdout and errors to stderr; the other stream is not checked.
    const QString &shown = code == 0 ? out : err;
    for (const QString &text : told)
        QVERIFY2(shown.contains(text), qPrintable(shown));
    // No English usage or options heading may appear in what was shown.
    QVERIFY2(!shown.contains(u"Usage"_qs) && !shown.contains(u"Options"_qs), qPrintable(shown));
    // Nothing written: not into the folder, not into the one above it.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"VELA"_qs});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
}

void ProgramOptionsTest::qtOwnDialogTextsAreJapanese()
{
    // QCoreApplication::translate returns the source text when no translation is found, so a
    // different, non-empty result shows useJapanese installed translations for these contexts.
    useJapanese(*QCoreApplication::instance());
    for (const auto &[context, text] : {std::pair("QFileDialog", "Look in:"),
                                        std::pair("QFileDialog", "File &name:"),
                                        std::pair("QPlatformTheme", "Cancel"),
                                        std::pair("QCommandLineParser", "Options:")}) {
        const QString translated = QCoreApplication::translate(context, text);
        QVERIFY2(translated != QLatin1String(text) && !translated.isEmpty(),
                 qPrintable(QLatin1String(context) + u' ' + QLatin1String(text)));
    }
}

// Skipped where groff is missing. vela-manpages writes into the folder given as its argument; only
// the five section 1 pages are expected, in the name order entryList returns by default.
void ProgramOptionsTest::manualPagesAreCleanRoff()
{
    const QString groff = QStandardPaths::findExecutable(u"groff"_qs);
    if (groff.isEmpty())
        QSKIP("groff is not installed");
    QTemporaryDir out;
    QProcess writer;
    writer.start(programPath(u"vela-manpages"_qs), {out.path()});
    QVERIFY(writer.waitForFinished(20000));
    QCOMPARE(writer.exitCode(), 0);
    const QStringList pages = QDir(out.path()).entryList({u"*.1"_qs});
    QCOMPARE(pages,
             (QStringList{u"vela-admin.1"_qs,
                          u"vela-masters.1"_qs,
                          u"vela-print.1"_qs,
                          u"vela-takeoff.1"_qs,
                          u"vela.1"_qs}));
    for (const QString &page : pages) {
        QProcess roff;
        // -ww turns on all groff warnings and -K utf8 reads the Japanese text as UTF-8, so any
        // warning on stderr fails the page.
        roff.start(groff,
                   {u"-man"_qs,
                    u"-Tutf8"_qs,
                    u"-K"_qs,
                    u"utf8"_qs,
                    u"-ww"_qs,
                    u"-P-cbou"_qs,
                    QDir(out.path()).filePath(page)});
        QVERIFY(roff.waitForFinished(20000));
        const QString warnings = QString::fromUtf8(roff.readAllStandardError());
        QVERIFY2(roff.exitCode() == 0 && warnings.isEmpty(),
                 qPrintable(page + u": "_qs + warnings));
        const QString text = QString::fromUtf8(roff.readAllStandardOutput());
        // Each formatted page must contain the options heading and the word version.
        QVERIFY2(text.contains(u"オプション"_qs) && text.contains(u"version"_qs), qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(ProgramOptionsTest)
#include "programoptionstest.moc"
