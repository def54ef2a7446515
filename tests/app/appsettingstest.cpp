/*
 * Tests loadSettings and the small configuration helpers by writing files into a VELA folder under
 * a temporary data root and reading back the AppSettings produced. The rows cover NET.inf,
 * NET.txt, PASS.inf and VELA.ini, and how an absent file falls back to defaults while an unusable
 * one is refused with ConfigError. Further tests cover the writing of NET.txt and EXE_PATH.inf,
 * the import limit, the font-size file, registration-number checks and archive names. Each test
 * makes its own QTemporaryDir, so no file carries over between rows; only the import limit lives
 * on in the process and is set back.
 */
#include "app/appsettings.h"
#include "app/closebackup.h"
#include "app/workstation.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace vela::app;

using Files = QMap<QString, QString>;

class AppSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void connectionFollowsTheConfigurationFiles_data();
    void connectionFollowsTheConfigurationFiles();
    void unusableFilesAreRefusedWithAMessage_data();
    void unusableFilesAreRefusedWithAMessage();
    void netTxtOfAStartNamesTheDefaultDatabase();
    void programPathFromNetTxtIsKeptInExePathInf();
    void fontSizeFileReadsZeroWhenNotANumber();
    void aWrongRegistrationNumberIsSaidAndNotKept_data();
    void aWrongRegistrationNumberIsSaidAndNotKept();
    void theImportLimitHoldsForTheWholeProgram();
    void archivesAreNamedByWeekdayAndDayOfMonth_data();
    void archivesAreNamedByWeekdayAndDayOfMonth();

private:
    // A data root with a program folder VELA holding the given files.
    static QString programFolderWith(QTemporaryDir &root, const Files &files);
};

// Creates root/VELA and writes each map entry as a UTF-8 file named by its key; root then acts as
// the data root, as connectionFollowsTheConfigurationFiles checks. qFatal ends the whole run if a
// fixture cannot be written.
QString AppSettingsTest::programFolderWith(QTemporaryDir &root, const Files &files)
{
    const QString folder = root.filePath(u"VELA"_qs);
    QDir().mkpath(folder);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile f(QDir(folder).filePath(it.key()));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write a fixture file");
        f.write(it.value().toUtf8());
    }
    return folder;
}

void AppSettingsTest::connectionFollowsTheConfigurationFiles_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("database"); // "@" stands for the data root
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("remote");
    QTest::addColumn<QString>("password");

    QTest::newRow("no files") << Files{} << u"@/VELANTIS.FDB"_qs << u"127.0.0.1"_qs << 0
                              << u"qzvmkrtal"_qs;
    // The trailing CR LF is stripped from the password.
    QTest::newRow("password file") << Files{{u"PASS.inf"_qs, u"秘密pw\r\n"_qs}}
                                   << u"@/VELANTIS.FDB"_qs << u"127.0.0.1"_qs << 0 << u"秘密pw"_qs;
    // NET.inf's three lines give the server, the database path and a third line; a named server
    // makes remote 1.
    QTest::newRow("NET.inf names the server")
            << Files{{u"NET.inf"_qs, u"srv01\r\n/data/V_DEDEV.FDB\r\n/opt/vela\r\n"_qs}}
            << u"/data/V_DEDEV.FDB"_qs << u"srv01"_qs << 1 << u"qzvmkrtal"_qs;
    // When both files exist, NET.txt is ignored.
    QTest::newRow("NET.inf wins over NET.txt")
            << Files{{u"NET.inf"_qs, u"srv01\n/data/A.FDB\n/opt\n"_qs},
                     {u"NET.txt"_qs, u"/elsewhere/B.FDB\n"_qs}}
            << u"/data/A.FDB"_qs << u"srv01"_qs << 1 << u"qzvmkrtal"_qs;
    // A relative Windows path is resolved against the program folder: root/VELA with ..\DATA\V.FDB
    // gives root/DATA/V.FDB, still on this server.
    QTest::newRow("relative path alone stays on this server")
            << Files{{u"NET.txt"_qs, u"..\\DATA\\V.FDB\r\n"_qs}} << u"@/DATA/V.FDB"_qs
            << u"127.0.0.1"_qs << 0 << u"qzvmkrtal"_qs;
    // A second NET.txt line names the host, which makes remote 1.
    QTest::newRow("relative path with a host")
            << Files{{u"NET.txt"_qs, u"..\\DATA\\V.FDB\r\nsrv02\r\n"_qs}} << u"@/DATA/V.FDB"_qs
            << u"srv02"_qs << 1 << u"qzvmkrtal"_qs;
    QTest::newRow("unix relative path")
            << Files{{u"NET.txt"_qs, u"../DATA/V.FDB\n"_qs}} << u"@/DATA/V.FDB"_qs
            << u"127.0.0.1"_qs << 0 << u"qzvmkrtal"_qs;
    // server:path written on one line is split at the colon.
    QTest::newRow("host:/path form") << Files{{u"NET.txt"_qs, u"srv03:/var/db/V.FDB\n"_qs}}
                                     << u"/var/db/V.FDB"_qs << u"srv03"_qs << 1 << u"qzvmkrtal"_qs;
}

void AppSettingsTest::connectionFollowsTheConfigurationFiles()
{
    QFETCH(Files, files);
    QFETCH(QString, database);
    QFETCH(QString, server);
    QFETCH(int, remote);
    QFETCH(QString, password);
    QTemporaryDir root;
    const AppSettings s = loadSettings(programFolderWith(root, files));
    QCOMPARE(s.dataRoot, QDir(root.path()).absolutePath());
    const auto params = s.estimateParams();
    // The @ can be replaced only now, because the data root is known only from the loaded
    // settings.
    QCOMPARE(params.database, QString(database).replace(u'@', s.dataRoot));
    QCOMPARE(params.server, server);
    // Port, lock timeout and user keep their defaults in every row, since no row writes VELA.ini.
    QCOMPARE(params.port, 3060);
    QCOMPARE(params.lockTimeoutSeconds, 10);
    QCOMPARE(params.user, u"SYSDBA"_qs);
    QCOMPARE(params.password, password);
    QCOMPARE(s.remote, remote);
    QCOMPARE(s.localParams().database, s.dataRoot + u"/LOCAL/VELA_MITU64.FDB"_qs);
    QCOMPARE(s.localParams().server, u"127.0.0.1"_qs);
}

void AppSettingsTest::unusableFilesAreRefusedWithAMessage_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("mentions");
    // A NET.inf short of its third line is refused, not padded.
    QTest::newRow("NET.inf of two lines")
            << Files{{u"NET.inf"_qs, u"srv01\n/data/V.FDB\n"_qs}} << u"NET.inf"_qs;
    // An empty PASS.inf is refused rather than falling back to the built-in password.
    QTest::newRow("empty PASS.inf") << Files{{u"PASS.inf"_qs, u""_qs}} << u"PASS.inf"_qs;
    QTest::newRow("port that is no number")
            << Files{{u"VELA.ini"_qs, u"[server]\nport=abc\n"_qs}} << u"port"_qs;
    QTest::newRow("lock timeout below zero")
            << Files{{u"VELA.ini"_qs, u"[server]\nlockTimeout=-1\n"_qs}} << u"lockTimeout"_qs;
    // A limit of 0 is refused, just as a value that is not a number would be.
    QTest::newRow("import limit that is no number of megabytes")
            << Files{{u"VELA.ini"_qs, u"[files]\nmaxImportMegabytes=0\n"_qs}}
            << u"maxImportMegabytes"_qs;
}

void AppSettingsTest::unusableFilesAreRefusedWithAMessage()
{
    QFETCH(Files, files);
    QFETCH(QString, mentions);
    QTemporaryDir root;
    const QString folder = programFolderWith(root, files);
    // loadSettings must throw ConfigError with a message naming the offending file or key;
    // returning normally fails the row.
    try {
        loadSettings(folder);
        QFAIL("accepted an unusable configuration");
    } catch (const ConfigError &e) {
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
    }
}

void AppSettingsTest::netTxtOfAStartNamesTheDefaultDatabase()
{
    QTemporaryDir root;
    // An older NET.txt naming another host is present before writeNetTxt runs.
    const QString folder = programFolderWith(root, {{u"NET.txt"_qs, u"srv9:/old.fdb\nx\n"_qs}});
    const QString dataRoot = QDir(root.path()).absolutePath();
    // writeNetTxt replaces it, so the settings point at V_DEDEV.FDB in the data root and count as
    // local.
    writeNetTxt(folder, dataRoot);
    const AppSettings s = loadSettings(folder);
    QCOMPARE(s.databasePath, dataRoot + u"/V_DEDEV.FDB"_qs);
    QCOMPARE(s.remote, 0);
    QVERIFY(s.estimateDatabaseIsLocal());
}

void AppSettingsTest::programPathFromNetTxtIsKeptInExePathInf()
{
    QTemporaryDir root;
    const QString folder
            = programFolderWith(root, {{u"NET.txt"_qs, u"../V.FDB\n\n\\\\srv\\C\\VELA\\bin\n"_qs}});
    const AppSettings s = loadSettings(folder);
    // Once read, the path has lost its C segment, and that same text is written to EXE_PATH.inf.
    QCOMPARE(s.programPath, u"\\\\srv\\VELA\\bin"_qs);
    QCOMPARE(readTextLines(QDir(folder).filePath(u"EXE_PATH.inf"_qs)),
             QStringList{u"\\\\srv\\VELA\\bin"_qs});

    // an existing EXE_PATH.inf is never overwritten and always wins
    writeTextLines(QDir(folder).filePath(u"EXE_PATH.inf"_qs), {u"/opt/vela"_qs});
    QCOMPARE(loadSettings(folder).programPath, u"/opt/vela"_qs);
}

void AppSettingsTest::theImportLimitHoldsForTheWholeProgram()
{
    QTemporaryDir root;
    // Loading settings also sets the process-wide read limit: by default it is
    // defaultReadLimitMegabytes, and with maxImportMegabytes=5 it becomes 5 × 1024 × 1024 =
    // 5242880 bytes.
    QCOMPARE(loadSettings(programFolderWith(root, {})).maxImportMegabytes,
             vela::tools::defaultReadLimitMegabytes);
    QCOMPARE(vela::tools::readLimitBytes(), vela::tools::defaultReadLimitMegabytes * 1024 * 1024);
    QTemporaryDir other;
    const QString folder
            = programFolderWith(other, {{u"VELA.ini"_qs, u"[files]\nmaxImportMegabytes=5\n"_qs}});
    QCOMPARE(loadSettings(folder).maxImportMegabytes, 5);
    QCOMPARE(vela::tools::readLimitBytes(), 5 * 1024 * 1024);
    // The limit outlives the settings object, so it is set back for the slots that follow.
    vela::tools::setReadLimitMegabytes(vela::tools::defaultReadLimitMegabytes);
}

void AppSettingsTest::fontSizeFileReadsZeroWhenNotANumber()
{
    QTemporaryDir root;
    const QString folder = programFolderWith(root, {});
    // No MITU_FONT.inf gives nullopt, while a file that is not a number gives 0, which is distinct
    // from absent.
    QCOMPARE(readFontSize(folder), std::nullopt);
    writeTextLines(QDir(folder).filePath(u"MITU_FONT.inf"_qs), {u"abc"_qs});
    QCOMPARE(readFontSize(folder), 0);
    // writeFontSize followed by readFontSize gives back the same value.
    writeFontSize(folder, 17);
    QCOMPARE(readFontSize(folder), 17);
}

void AppSettingsTest::aWrongRegistrationNumberIsSaidAndNotKept_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("said");
    // Surrounding spaces are trimmed before the number is checked and kept.
    QTest::newRow("valid") << u" T8999900000001 "_qs << u"T8999900000001"_qs << false;
    // An invalid number is dropped and gives exactly one notice that quotes the text as written.
    QTest::newRow("check digit wrong") << u"T8999900000002"_qs << QString() << true;
    QTest::newRow("no T") << u"8999900000001"_qs << QString() << true;
    // When no number is given at all, nothing is kept and no notice is given.
    QTest::newRow("none") << QString() << QString() << false;
}

void AppSettingsTest::aWrongRegistrationNumberIsSaidAndNotKept()
{
    QFETCH(QString, written);
    QFETCH(QString, kept);
    QFETCH(bool, said);
    QTemporaryDir root;
    // The seal path is kept as written, relative, whatever happens to the number.
    const QString folder = programFolderWith(
            root,
            {{u"VELA.ini"_qs,
              u"[office]\nname=ベラ建設\nseal=seals/company.png\nregistrationNumber="_qs + written
                      + u"\n"_qs}});
    const AppSettings s = loadSettings(folder);
    QCOMPARE(s.registrationNumber, kept);
    QCOMPARE(s.companySeal, u"seals/company.png"_qs);
    QCOMPARE(s.notices.size(), said ? 1 : 0);
    if (said)
        QVERIFY2(s.notices.front().contains(written), qPrintable(s.notices.front()));
}

void AppSettingsTest::archivesAreNamedByWeekdayAndDayOfMonth_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("weekly");
    QTest::addColumn<QString>("daily");
    // The weekly name carries the weekday's kanji and the daily one the day of the month without
    // padding, so the 5th gives VELA-5.ZIP.
    QTest::newRow("Sunday the 13th") << QDate(2026, 12, 13) << u"P-日.ZIP"_qs << u"VELA-13.ZIP"_qs;
    QTest::newRow("Saturday the 5th") << QDate(2026, 12, 5) << u"P-土.ZIP"_qs << u"VELA-5.ZIP"_qs;
    QTest::newRow("Monday the 1st") << QDate(2026, 6, 1) << u"P-月.ZIP"_qs << u"VELA-1.ZIP"_qs;
    QTest::newRow("Thursday the 31st")
            << QDate(2026, 12, 31) << u"P-木.ZIP"_qs << u"VELA-31.ZIP"_qs;
}

void AppSettingsTest::archivesAreNamedByWeekdayAndDayOfMonth()
{
    QFETCH(QDate, day);
    QFETCH(QString, weekly);
    QFETCH(QString, daily);
    QCOMPARE(weeklyArchiveName(day), weekly);
    QCOMPARE(dailyArchiveName(day), daily);
}

// These tests need no GUI, so the application object is a QCoreApplication.
QTEST_GUILESS_MAIN(AppSettingsTest)
#include "appsettingstest.moc"
