/*
 * Checks that a file is replaced only once its new content is complete. writeWholeFile returns an
 * empty optional on success and an error text otherwise. WholeFile writes to a temporary file that
 * commit() puts in place of the target, and one dropped without commit leaves the old file and no
 * temporary. expectSize lets content that other code wrote to temporaryPath() be checked before
 * commit, and checkFreeSpace reports a folder with too little room.
 */
#include "tools/wholefile.h"

#include "smalldisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela::tools;

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // "<missing>" keeps an absent file apart from an empty one in comparisons.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary would show up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class WholeFileTest : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheOldFileOnlyWhenTheNewOneIsWhole();
    void anUncommittedFileLeavesTheOldOneAndNoTemporary();
    void aFullDiskKeepsTheOldFileAndSaysSo();
    void aWriterThatWritesByPathIsCheckedAgainstItsSize();
    void tellsWhenAFolderHasTooLittleSpace();
};

void WholeFileTest::replacesTheOldFileOnlyWhenTheNewOneIsWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("見積.csv"));
    // writeWholeFile returns no error on success, hence the negation.
    QVERIFY(!writeWholeFile(path, "old"));
    QCOMPARE(contentOf(path), QByteArray("old"));
    QVERIFY(!writeWholeFile(path, "new content"));
    QCOMPARE(contentOf(path), QByteArray("new content"));
    // After two replacements only the target remains, and it can still be read by its owner.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("見積.csv")});
    QVERIFY(QFileInfo(path).permissions() & QFile::ReadOwner);
}

void WholeFileTest::anUncommittedFileLeavesTheOldOneAndNoTemporary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QVERIFY(!writeWholeFile(path, "old"));
    {
        WholeFile file(path);
        QVERIFY(file.open());
        QVERIFY(file.write("half of the new"));
    }
    // The scope ended without commit, so the old content stays and the half-written temporary is
    // gone.
    QCOMPARE(contentOf(path), QByteArray("old"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("a.txt")});
}

void WholeFileTest::aFullDiskKeepsTheOldFileAndSaysSo()
{
    SmallDisk disk(256 * 1024);
    // The slot needs a small mounted file system and is skipped when it cannot get one.
    if (!disk.mounted())
        QSKIP("a small file system can only be mounted as root");
    const QString path = disk.filePath(QStringLiteral("転送.MIZ"));
    QVERIFY(!writeWholeFile(path, QByteArray(1000, 'o')));
    disk.fill();

    // With the disk full the 100 KiB write cannot complete; the error must name the cause and the
    // file, and the old 1000 bytes must stay.
    const auto error = writeWholeFile(path, QByteArray(100 * 1024, 'n'));
    QVERIFY(error);
    QVERIFY2(error->startsWith(QStringLiteral("ファイルに書き込めませんでした。")),
             qPrintable(*error));
    QVERIFY2(error->contains(QStringLiteral("ディスクの空き容量が足りません。")),
             qPrintable(*error));
    QVERIFY2(error->contains(QStringLiteral("転送.MIZ")), qPrintable(*error));
    QCOMPARE(contentOf(path), QByteArray(1000, 'o'));
    disk.release();
    // Only the target file is left, so the failed write left no temporary behind.
    QCOMPARE(filesIn(disk.path()), QStringList{QStringLiteral("転送.MIZ")});
}

void WholeFileTest::aWriterThatWritesByPathIsCheckedAgainstItsSize()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QVERIFY(!writeWholeFile(path, "old"));

    WholeFile shortOne(path);
    QVERIFY(shortOne.open());
    {
        QFile other(shortOne.temporaryPath());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("12345");
    }
    // Five bytes against an expected ten make commit() fail and keep the old content.
    shortOne.expectSize(10);
    QVERIFY(!shortOne.commit());
    QVERIFY(shortOne.errorText().contains(QStringLiteral("合いません")));
    QCOMPARE(contentOf(path), QByteArray("old"));

    WholeFile whole(path);
    QVERIFY(whole.open());
    {
        QFile other(whole.temporaryPath());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("12345");
    }
    // With the size matching, commit() puts the bytes written by other code in place.
    whole.expectSize(5);
    QVERIFY(whole.commit());
    QCOMPARE(contentOf(path), QByteArray("12345"));
}

void WholeFileTest::tellsWhenAFolderHasTooLittleSpace()
{
    QTemporaryDir dir;
    QVERIFY(!checkFreeSpace(dir.path(), 1));
    // Half the largest qint64 is more than any folder offers, so the check refuses and names the
    // folder in native form.
    const auto refused = checkFreeSpace(dir.path(), std::numeric_limits<qint64>::max() / 2);
    QVERIFY(refused);
    QVERIFY(refused->contains(QDir::toNativeSeparators(dir.path())));
    QVERIFY(refused->contains(QStringLiteral("空き容量が足りません")));
}

QTEST_GUILESS_MAIN(WholeFileTest)
#include "wholefiletest.moc"
