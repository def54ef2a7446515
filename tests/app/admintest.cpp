// vela-admin run as a process, as the administrator and cron run it.
#include "app/appsettings.h"
#include "db/transaction.h"
#include "office.h"
#include "smalldisk.h"
#include "tools/japanesetext.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace vela;
using namespace vela::test;

namespace {

// What one vela-admin run left: its exit code, and stdout and stderr as UTF-8 text.
struct Run
{
    // Stays -1 when the run timed out or did not exit normally, which no expected code in these
    // tests matches.
    int code = -1;
    QString out;
    QString err;
};

// Runs vela-admin from folder, so relative paths such as ../BACK_UP/night.zip resolve against it,
// and waits up to 120000 ms (two minutes); a run that takes longer yields the default Run.
Run admin(const QString &folder, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(VELA_ADMIN), arguments);
    // With stdin closed, any question the program asks reads end of input instead of hanging until
    // the timeout.
    p.closeWriteChannel(); // no one answers questions
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// Each slot starts vela-admin as a separate process and judges it only by exit code, output, and
// the files and database it leaves behind.
class AdminTest : public QObject
{
    Q_OBJECT
    // For the commands that must leave the database as it was.
    std::unique_ptr<Office> m_unchanged;

private slots:
    // One Office shared by the slots that must leave it as they found it; slots that change data
    // build their own.
    void initTestCase() { m_unchanged = std::make_unique<Office>(); }
    void cleanupTestCase() { m_unchanged.reset(); }
    void backupVerifyAndRestoreFromTheCommandLine();
    void twoBackupsAtOnceEachWriteAWholeArchive();
    void failuresEndWithAReasonAndCodeOne_data();
    void failuresEndWithAReasonAndCodeOne();
    void listShowsTheRegisteredEstimates_data();
    void listShowsTheRegisteredEstimates();
    void optimizeSweepsCountsAndValidates();
    void usageMistakesEndWithCodeTwoAndHelpWithZero_data();
    void usageMistakesEndWithCodeTwoAndHelpWithZero();
};

void AdminTest::backupVerifyAndRestoreFromTheCommandLine()
{
    // An Office of its own, since this slot restores over its database.
    Office o;
    // The database as it stood when backed up, compared with the restored one at the end.
    const Snapshot backedUp(o.settings.estimateParams());
    Run r = admin(o.program, {u"backup"_qs, u"../BACK_UP/night.zip"_qs});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"バックアップしました。\n"_qs);
    QCOMPARE(r.err, QString()); // no progress without a terminal: cron mails stay quiet

    // This time the archive is given by absolute path; the relative form is used again below.
    r = admin(o.program, {u"verify"_qs, o.path(u"BACK_UP/night.zip"_qs)});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(u"DAT_MITUMORI_M"_qs) && r.out.contains(u"36"_qs), qPrintable(r.out));
    QVERIFY(r.out.contains(u"正常"_qs));

    // The live database moving on says nothing about the backup: it is judged against what was
    // written with it.
    {
        // Changes the live database on a connection that closes at the end of the block, before
        // the archive is verified again.
        db::Connection c(o.settings.estimateParams());
        Office::registerEstimates(c, {9});
    }
    r = admin(o.program, {u"verify"_qs, u"../BACK_UP/night.zip"_qs});
    QCOMPARE(r.code, 0);
    // The trailing space keeps longer table names beginning with DAT_MITUMORI_H from matching;
    // when no line matches, value(0) gives an empty string and the check fails.
    const QString headers = r.out.split(u'\n').filter(u"DAT_MITUMORI_H "_qs).value(0);
    QVERIFY2(headers.contains(u"3"_qs) && headers.contains(u"一致"_qs), qPrintable(r.out));
    QVERIFY(r.out.endsWith(u"バックアップ時の記録と一致しました。\n"_qs));
    QCOMPARE(r.err, QString());

    // without a terminal to ask, nothing happens unless --yes says so
    r = admin(o.program, {u"restore"_qs, u"../BACK_UP/night.zip"_qs});
    // Code 1, and stderr names --yes as the way to go ahead.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(u"--yes"_qs), qPrintable(r.err));
    // No V_DEDEV_*.fdb appears in the data root, so the refused restore set nothing aside.
    QCOMPARE(QDir(o.root.path()).entryList({u"V_DEDEV_*.fdb"_qs}), QStringList());

    r = admin(o.program, {u"restore"_qs, u"--yes"_qs, u"../BACK_UP/night.zip"_qs});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(u"リストアが完了しました。\n以前のデータベースは "_qs),
             qPrintable(r.out));
    // After a real restore exactly one such file is there, matching the output that says where the
    // previous database went.
    QCOMPARE(QDir(o.root.path()).entryList({u"V_DEDEV_*.fdb"_qs}).size(), 1);
    // The restored database equals the snapshot taken before the backup, not the state after the
    // change above.
    QVERIFY(Snapshot(o.settings.estimateParams()) == backedUp);
}

void AdminTest::twoBackupsAtOnceEachWriteAWholeArchive()
{
    // The nightly backup and one from the maintenance window, at the same moment: each works in
    // a folder of its own, and neither zips the other's half-written file.
    Office &o = *m_unchanged;
    // Both processes are started before either is waited for, so the two backups run at the same
    // time.
    const QStringList archives = {u"../BACK_UP/night.zip"_qs, u"../BACK_UP/window.zip"_qs};
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QString &archive : archives) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(o.program);
        p->start(QStringLiteral(VELA_ADMIN), {u"backup"_qs, archive});
        running.push_back(std::move(p));
    }
    // Only the exit code is checked here; the archives themselves are judged by verify below.
    for (auto &p : running) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
    }
    for (const QString &archive : archives) {
        const Run r = admin(o.program, {u"verify"_qs, archive});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(u"正常"_qs), qPrintable(r.out + r.err));
    }
    // no work folder and no temporary archive is left behind
    QCOMPARE(QDir(o.path(u"BACK_UP"_qs))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .filter(QRegularExpression(u"^(\\.|backup-)"_qs)),
             QStringList());
    // Both archives are removed so that the shared Office's BACK_UP folder is left as it was for
    // the slots that follow.
    for (const QString &archive : archives)
        QFile::remove(QDir(o.program).filePath(archive));
}

void AdminTest::failuresEndWithAReasonAndCodeOne_data()
{
    // setup names what to prepare, arguments go to vela-admin, and told is text that stderr must
    // contain.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("told");
    QTest::newRow("verify of a damaged archive")
            << u"damaged"_qs << QStringList{u"verify"_qs, u"../BACK_UP/chosen.zip"_qs}
            << u"異常: このバックアップは使えません。"_qs;
    QTest::newRow("verify of a text file named .zip")
            << u"text"_qs << QStringList{u"verify"_qs, u"../BACK_UP/chosen.zip"_qs}
            << u"ZIP ファイルとして読めません"_qs;
    // The connection the test opens stands for the other workstation.
    QTest::newRow("restore of a missing file while another workstation is attached")
            << u"attached"_qs << QStringList{u"restore"_qs, u"--yes"_qs, u"gone.zip"_qs}
            << u"バックアップファイルが存在しません: "_qs;
    QTest::newRow("restore of a text file named .zip while another workstation is attached")
            << u"attached text"_qs
            << QStringList{u"restore"_qs, u"--yes"_qs, u"../BACK_UP/chosen.zip"_qs}
            << u"ZIP ファイルとして読めません"_qs;
    QTest::newRow("backup onto a full disk")
            << u"full"_qs << QStringList{u"backup"_qs, u"../full/night.zip"_qs}
            << u"空き容量が足りません"_qs;
    QTest::newRow("verify of an archive holding no backup")
            << u"readme"_qs << QStringList{u"verify"_qs, u"../BACK_UP/chosen.zip"_qs}
            << u"バックアップファイルではありません!"_qs;
    // An empty setup prepares nothing, so the named file simply does not exist.
    QTest::newRow("restore of a missing backup file")
            << QString() << QStringList{u"restore"_qs, u"--yes"_qs, u"gone.fbk"_qs}
            << u"バックアップファイルが存在しません: "_qs;
    // Runs from a separate workstation whose NET.inf names another server.
    QTest::newRow("backup on a workstation that does not hold the database")
            << u"remote"_qs << QStringList{u"backup"_qs, u"x.zip"_qs}
            << u"データーメンテナンスはサーバーで実行してください。"_qs;
    QTest::newRow("wrong database password")
            << u"password"_qs << QStringList{u"list"_qs} << u"パスワード"_qs;
}

// Setup words combine by prefix and suffix: "attached text" both opens a connection and writes the
// text file, while an empty setup does neither. Every row must end with code 1, nothing on stdout,
// the reason on stderr and the shared database unchanged.
void AdminTest::failuresEndWithAReasonAndCodeOne()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);
    Office &o = *m_unchanged;
    const Snapshot before(o.settings.estimateParams());
    // a workstation of its own for a configuration of its own
    QTemporaryDir other(testServerRoot() + u"/other-XXXXXX"_qs);
    // The shared program folder, unless setup builds a workstation of its own.
    QString folder = o.program;
    // Created for every row but connected only in the attached rows; it is disconnected after the
    // run.
    db::Connection attached(o.settings.estimateParams());
    SmallDisk disk;
    if (setup.startsWith(u"attached"_qs))
        attached.connect();
    if (setup.endsWith(u"text"_qs))
        writeBytes(o.path(u"BACK_UP/chosen.zip"_qs), "not an archive at all");
    if (setup == u"full"_qs) {
        // Mounting the small disk needs root; without it this row is skipped rather than failed.
        if (!disk.mounted())
            QSKIP("a small disk can be mounted only by root");
        // o.path("full") becomes a link onto the small disk, so ../full/night.zip lands there, and
        // fill leaves no room for the archive.
        QVERIFY(QFile::link(disk.path(), o.path(u"full"_qs)));
        disk.fill();
    }
    if (setup == u"damaged"_qs) {
        // Half of a real backup file, zipped under the entry name backup.fbk, gives an archive
        // that opens but cannot be used.
        QByteArray fbk = fileBytes(o.backupFile(u"office.fbk"_qs));
        fbk.truncate(fbk.size() / 2);
        writeZipEntry(o.path(u"BACK_UP/chosen.zip"_qs), u"backup.fbk"_qs, fbk);
    } else if (setup == u"readme"_qs) {
        // A valid zip that holds only readme.txt.
        writeZipEntry(o.path(u"BACK_UP/chosen.zip"_qs), u"readme.txt"_qs, "hello");
    } else if (setup == u"remote"_qs) {
        // NET.inf gets three lines, server, database and an empty third, since AppSettingsTest
        // shows that a two-line NET.inf is refused.
        folder = testWorkstation(other.path());
        app::writeTextLines(QDir(folder).filePath(u"NET.inf"_qs),
                            {u"192.0.2.7"_qs, o.database(), QString()});
    } else if (setup == u"password"_qs) {
        folder = testWorkstation(other.path());
        app::writeTextLines(QDir(folder).filePath(u"NET.inf"_qs),
                            {u"127.0.0.1"_qs, o.database(), QString()});
        app::writeTextLines(QDir(folder).filePath(u"PASS.inf"_qs), {u"not-it"_qs});
    }
    const Run r = admin(folder, arguments);
    QCOMPARE(r.code, 1);
    // Nothing reaches stdout on failure; the reason goes to stderr only.
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(told), qPrintable(r.err));
    attached.disconnect();
    // No failure changes the shared database, including the rows where a connection was made
    // first.
    QVERIFY(Snapshot(o.settings.estimateParams()) == before);
    if (setup == u"full"_qs) {
        // Only the filler file stays on the full disk, so the failed backup left no partial
        // archive; after that the disk is released and the link removed.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u".filler"_qs});
        disk.release();
        QFile::remove(o.path(u"full"_qs));
    }
}

void AdminTest::listShowsTheRegisteredEstimates_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("numbers");
    // Without filters all three estimates are listed, highest number first.
    QTest::newRow("all") << QStringList{} << QStringList{u"3"_qs, u"2"_qs, u"1"_qs};
    QTest::newRow("by job name") << QStringList{u"--name"_qs, u"工事 2"_qs} << QStringList{u"2"_qs};
    // Two spellings of a date are accepted for the bounds, with slashes and with digits only.
    QTest::newRow("by date") << QStringList{u"--from"_qs,
                                            u"2026/04/02"_qs,
                                            u"--to"_qs,
                                            u"20260403"_qs}
                             << QStringList{u"3"_qs, u"2"_qs};
    // A valid status that no estimate has gives an empty list and still exit code 0.
    QTest::newRow("by status") << QStringList{u"--status"_qs, u"無効"_qs} << QStringList{};
}

void AdminTest::listShowsTheRegisteredEstimates()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, numbers);
    Office &o = *m_unchanged;
    // --tsv gives one header line and tab-separated rows; the row's filter arguments are appended.
    Run r = admin(o.program, QStringList{u"list"_qs, u"--tsv"_qs} + arguments);
    QCOMPARE(r.code, 0);
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // takeFirst both checks the header and leaves only data rows in lines.
    QCOMPARE(lines.takeFirst(), u"見積№\t見積日\t区分\t得意先\t工事名称\t見積金額\t税込合計"_qs);
    QStringList listed;
    for (const QString &line : lines)
        listed << line.section(u'\t', 0, 0);
    QCOMPARE(listed, numbers);
    // In the single-row case the next five columns are checked too: the date in ISO form, an empty
    // 区分, the client, the job name and the amount without grouping.
    if (numbers == QStringList{u"2"_qs})
        QCOMPARE(lines[0].split(u'\t').mid(1, 5),
                 (QStringList{u"2026-04-02"_qs,
                              QString(),
                              u"青葉建設"_qs,
                              u"倉庫改修工事 2"_qs,
                              u"2000000"_qs}));

    // the table for people: aligned columns, grouped figures and a count
    r = admin(o.program, QStringList{u"list"_qs} + arguments);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.endsWith(u"%1 件\n"_qs.arg(numbers.size())), qPrintable(r.out));
    // The header plus one line per estimate; split keeps empty pieces, so the count line follows
    // them and is left out.
    const QStringList table = r.out.split(u'\n').mid(0, numbers.size() + 1);
    for (const QString &row : table) // the last column is right-aligned: every row is as wide
        QCOMPARE(tools::textWidth(row), tools::textWidth(table[0]));
    // Figures are grouped: when the first number is 3, the output must contain 3,000,000.
    if (!numbers.isEmpty())
        QVERIFY(r.out.contains(u"%1,000,000"_qs.arg(numbers.first())));
}

void AdminTest::optimizeSweepsCountsAndValidates()
{
    Office &o = *m_unchanged;
    const Run r = admin(o.program, {u"optimize"_qs});
    QCOMPARE(r.code, 0);
    // Each of the three steps prints its own [n/3] marker.
    QVERIFY2(r.out.contains(u"[1/3]"_qs) && r.out.contains(u"[2/3]"_qs)
                     && r.out.contains(u"[3/3]"_qs),
             qPrintable(r.out));
    QVERIFY(r.out.contains(u"DAT_MITUMORI_M_M_NO"_qs));
    QVERIFY2(r.out.contains(u"表 DAT_MITUMORI_M: 正常"_qs), qPrintable(r.out));
    QVERIFY(!r.out.contains(u"Relation"_qs));
    QVERIFY(r.out.endsWith(u"データー最適化が完了しました。\n"_qs));
}

void AdminTest::usageMistakesEndWithCodeTwoAndHelpWithZero_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("told");
    // Each mistake ends with code 2 and its text on stderr; each form of help ends with code 0 and
    // its text on stdout.
    QTest::newRow("no command") << QStringList{} << 2 << u"使い方: vela-admin"_qs;
    QTest::newRow("unknown command")
            << QStringList{u"frobnicate"_qs} << 2 << u"知らないコマンド"_qs;
    QTest::newRow("backup without a file") << QStringList{u"backup"_qs} << 2 << u"ファイルを1つ"_qs;
    // A .txt name is a usage mistake, and the message mentions .fbk.
    QTest::newRow("restore of a text file")
            << QStringList{u"restore"_qs, u"--yes"_qs, u"notes.txt"_qs} << 2 << u".fbk"_qs;
    QTest::newRow("unknown option")
            << QStringList{u"list"_qs, u"--colour"_qs} << 2 << u"--colour"_qs;
    QTest::newRow("unknown status")
            << QStringList{u"list"_qs, u"--status"_qs, u"保留"_qs} << 2 << u"請求書"_qs;
    QTest::newRow("impossible date")
            << QStringList{u"list"_qs, u"--from"_qs, u"2026-13-45"_qs} << 2 << u"2026-13-45"_qs;
    QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << u"コマンド:"_qs;
    QTest::newRow("help of a command")
            << QStringList{u"restore"_qs, u"--help"_qs} << 0 << u"使い方: vela-admin restore"_qs;
    QTest::newRow("help command") << QStringList{u"help"_qs, u"backup"_qs} << 0 << u"cron"_qs;
}

void AdminTest::usageMistakesEndWithCodeTwoAndHelpWithZero()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, told);
    // A fresh workstation for each row, so usage handling is tested away from the shared Office.
    QTemporaryDir root(testServerRoot() + u"/usage-XXXXXX"_qs);
    const Run r = admin(testWorkstation(root.path()), arguments);
    QCOMPARE(r.code, code);
    // The stream follows the expected code: the row restore --help expects 0, so stdout is
    // searched for 使い方: vela-admin restore.
    const QString &shown = code == 0 ? r.out : r.err;
    QVERIFY2(shown.contains(told), qPrintable(shown));
}

QTEST_MAIN(AdminTest)
#include "admintest.moc"
