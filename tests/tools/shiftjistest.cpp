/*
 * Checks the code page 932 encoder and the streaming Cp932Decoder. encodeCp932 returns the bytes
 * together with the string positions of the characters it could not encode, each written as '?'.
 * The decoder's decode appends text to a QString, returns how many bytes it consumed, and sets
 * failed() when it meets bytes that form no character. Passing false as the last argument lets a
 * trailing lead byte wait for the next piece, which the caller then resends.
 */
#include "tools/shiftjis.h"

#include <QTest>

using namespace vela::tools;

class ShiftJisTest : public QObject
{
    Q_OBJECT

private slots:
    void encodesWindowsCodePage_data();
    void encodesWindowsCodePage();
    void reportsCharactersWithoutCodePageForm();
    void stopsAtBytesThatAreNoCharacter_data();
    void stopsAtBytesThatAreNoCharacter();
    void keepsACharacterCutOffForTheNextPiece();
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
    Cp932Decoder decoder;
    QString back;
    // A return equal to bytes.size() means every byte was consumed and turned into text.
    QCOMPARE(decoder.decode(bytes, back, true), bytes.size());
    QCOMPARE(back, decoded);
    QVERIFY(!decoder.failed());
}

void ShiftJisTest::reportsCharactersWithoutCodePageForm()
{
    // Positions are QString indices: the surrogate pair of 𠮷 at 1 and 2 becomes one '?' reported
    // at 1, é sits at 4 and the lone surrogate at 5, so seven code units give six bytes.
    const QString text = QStringLiteral("A𠮷Bé") + QChar(0xD800) + QStringLiteral("C");
    const Cp932Encoded encoded = encodeCp932(text);
    QCOMPARE(encoded.bytes, QByteArray("A?B??C"));
    QCOMPARE(encoded.unencodablePositions, (QList<qsizetype>{1, 4, 5}));
}

void ShiftJisTest::stopsAtBytesThatAreNoCharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined byte") << QByteArray("A\x80"
                                                  "B")
                                    << QStringLiteral("A");
    QTest::newRow("lead byte at the end") << QByteArray("AB\x82") << QStringLiteral("AB");
    // A lead byte followed by CR forms no character, so decoding stops after x even though more
    // bytes follow.
    QTest::newRow("lead byte before a line end") << QByteArray("x\x82\r\nA") << QStringLiteral("x");
}

void ShiftJisTest::stopsAtBytesThatAreNoCharacter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Cp932Decoder decoder;
    QString decoded;
    // For these ASCII prefixes the bytes consumed equal the decoded length, so text.size() stands
    // for the count of bytes before the bad one.
    QCOMPARE(decoder.decode(bytes, decoded, true), text.size());
    QCOMPARE(decoded, text);
    QVERIFY(decoder.failed());
}

void ShiftJisTest::keepsACharacterCutOffForTheNextPiece()
{
    const QByteArray bytes("\x8C\xA9\x90\xCF");
    Cp932Decoder decoder;
    QString text;
    // The first three bytes end with half a character: only two are consumed and no failure is
    // raised, and the caller resends from byte 2 with the last piece flagged as final.
    QCOMPARE(decoder.decode(QByteArrayView(bytes).first(3), text, false), 2);
    QVERIFY(!decoder.failed());
    QCOMPARE(decoder.decode(QByteArrayView(bytes).sliced(2), text, true), 2);
    QCOMPARE(text, QStringLiteral("見積"));
}

QTEST_APPLESS_MAIN(ShiftJisTest)
#include "shiftjistest.moc"
