#include "tools/shiftjis.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela::tools;

class ShiftJisTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesWindowsCodePage_data();
    void encodesWindowsCodePage();
    void reportsCharactersWithoutCodePageForm();
    void marksBytesThatAreNoCharacter_data();
    void marksBytesThatAreNoCharacter();
    void splitsLinesAtAnyLineEnd_data();
    void splitsLinesAtAnyLineEnd();
    void writesAndReadsFilesWithCrLf();
    void locatesDamagedBytesByLineAndColumn();
    void refusesOrSubstitutesUnencodableCharacters();
    void reportsUnreadableFiles();

private:
    QTemporaryDir m_dir;
};

void ShiftJisTest::encodesWindowsCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("decoded");
    const auto same = [](const char16_t *s) {
        return QString::fromUtf16(s);
    };
    QTest::newRow("ASCII") << same(u"A,1") << QByteArray("A,1") << same(u"A,1");
    QTest::newRow("㈱") << same(u"㈱") << QByteArray("\x87\x8A") << same(u"㈱");
    QTest::newRow("髙") << same(u"髙") << QByteArray("\xFB\xFC") << same(u"髙");
    QTest::newRow("①") << same(u"①") << QByteArray("\x87\x40") << same(u"①");
    QTest::newRow("～") << same(u"～") << QByteArray("\x81\x60") << same(u"～");
    QTest::newRow("half-width kana") << same(u"ｶﾞｰ") << QByteArray("\xB6\xDE\xB0") << same(u"ｶﾞｰ");
    QTest::newRow("kanji") << same(u"見積") << QByteArray("\x8C\xA9\x90\xCF") << same(u"見積");
    // Twins that CP932 shares: written as the Windows form, read back as it.
    QTest::newRow("wave dash") << same(u"〜") << QByteArray("\x81\x60") << same(u"～");
}

void ShiftJisTest::encodesWindowsCodePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);
    const Cp932Encoded encoded = encodeCp932(text);
    QCOMPARE(encoded.bytes, bytes);
    QVERIFY(encoded.unencodablePositions.isEmpty());
    const Cp932Decoded back = decodeCp932(bytes);
    QCOMPARE(back.text, decoded);
    QVERIFY(back.invalidPositions.isEmpty());
}

void ShiftJisTest::reportsCharactersWithoutCodePageForm()
{
    const QString text = QStringLiteral("A𠮷Bé") + QChar(0xD800) + QStringLiteral("C");
    const Cp932Encoded encoded = encodeCp932(text);
    QCOMPARE(encoded.bytes, QByteArray("A?B??C"));
    QCOMPARE(encoded.unencodablePositions, (QList<qsizetype>{1, 4, 5}));
}

void ShiftJisTest::marksBytesThatAreNoCharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("invalid");
    const QString bad(QChar::ReplacementCharacter);
    QTest::newRow("undefined byte")
            << QByteArray("A\x80"
                          "B")
            << QStringLiteral("A") + bad + QStringLiteral("B") << QList<qsizetype>{1};
    QTest::newRow("lead byte at the end")
            << QByteArray("AB\x82") << QStringLiteral("AB") + bad << QList<qsizetype>{2};
    QTest::newRow("lead byte keeps the line end")
            << QByteArray("\x82\r\nA") << bad + QStringLiteral("\r\nA") << QList<qsizetype>{0};
}

void ShiftJisTest::marksBytesThatAreNoCharacter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, invalid);
    const Cp932Decoded decoded = decodeCp932(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.invalidPositions, invalid);
}

void ShiftJisTest::splitsLinesAtAnyLineEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << QStringList{a, b};
    QTest::newRow("LF") << QStringLiteral("a\nb") << QStringList{a, b};
    QTest::newRow("CR") << QStringLiteral("a\rb") << QStringList{a, b};
    QTest::newRow("empty line kept")
            << QStringLiteral("a\r\n\r\nb") << QStringList{a, QString(), b};
    QTest::newRow("only a line end") << QStringLiteral("\r\n") << QStringList{QString()};
    QTest::newRow("empty text") << QString() << QStringList{};
}

void ShiftJisTest::splitsLinesAtAnyLineEnd()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(splitLines(text), lines);
}

void ShiftJisTest::writesAndReadsFilesWithCrLf()
{
    const QString path = m_dir.filePath(QStringLiteral("transfer.csv"));
    const QStringList lines{QStringLiteral("見積,㈱髙①～"), QStringLiteral("ｶﾞｰ\tTAB"), QString()};
    const Cp932WriteResult written = writeCp932Lines(path, lines);
    QVERIFY2(written.written, qPrintable(written.error));
    QVERIFY(written.unencodable.isEmpty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\x8C\xA9\x90\xCF,\x87\x8A\xFB\xFC\x87\x40\x81\x60\r\n"));
    QVERIFY(bytes.endsWith("TAB\r\n\r\n"));
    QCOMPARE(bytes.count('\n'), 3);

    const Cp932ReadResult read = readCp932Lines(path);
    QVERIFY(read.ok());
    QCOMPARE(read.lines, lines);
    QVERIFY(read.invalid.isEmpty());
}

void ShiftJisTest::locatesDamagedBytesByLineAndColumn()
{
    const QString path = m_dir.filePath(QStringLiteral("damaged.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("OK\r\nA\x80"
               "B\r\n");
    file.close();
    const Cp932ReadResult damaged = readCp932Lines(path);
    QVERIFY(damaged.ok());
    QCOMPARE(damaged.lines.value(1), QStringLiteral("A\uFFFDB"));
    QCOMPARE(damaged.invalid, (QList<TextPosition>{{1, 1}}));
}

void ShiftJisTest::refusesOrSubstitutesUnencodableCharacters()
{
    const QString path = m_dir.filePath(QStringLiteral("refused.csv"));
    const QStringList lines{QStringLiteral("ok"), QStringLiteral("名前𠮷")};

    const Cp932WriteResult refused = writeCp932Lines(path, lines);
    QVERIFY(!refused.written);
    QVERIFY(!refused.error.isEmpty());
    QCOMPARE(refused.unencodable, (QList<TextPosition>{{1, 2}}));
    QVERIFY(!QFile::exists(path));

    const Cp932WriteResult substituted
            = writeCp932Lines(path, lines, UnencodablePolicy::WriteQuestionMark);
    QVERIFY(substituted.written);
    QCOMPARE(substituted.unencodable, (QList<TextPosition>{{1, 2}}));
    QCOMPARE(readCp932Lines(path).lines,
             (QStringList{QStringLiteral("ok"), QStringLiteral("名前?")}));
}

void ShiftJisTest::reportsUnreadableFiles()
{
    const Cp932ReadResult read = readCp932Lines(m_dir.filePath(QStringLiteral("missing.csv")));
    QVERIFY(!read.ok());
    QVERIFY(read.lines.isEmpty());
    const Cp932WriteResult written
            = writeCp932Lines(m_dir.filePath(QStringLiteral("no/such/folder.csv")), {});
    QVERIFY(!written.written);
    QVERIFY(!written.error.isEmpty());
}

QTEST_APPLESS_MAIN(ShiftJisTest)
#include "shiftjistest.moc"
