/*
 * Tests the Japanese text helpers in tools through data-driven slots. They cover width in
 * half-width units, cutting to a width, and moving the overflow of a line's first name into its
 * specification. They also cover removing line breaks and tabs, converting between full and half
 * width and between hiragana and katakana, and shortening customer names.
 */
#include "tools/japanesetext.h"

#include <QTest>

using namespace vela::tools;

class JapaneseTextTest : public QObject
{
    Q_OBJECT

private slots:
    void measuresHalfWidthUnits_data();
    void measuresHalfWidthUnits();
    void cutsWithoutSplittingCharacters_data();
    void cutsWithoutSplittingCharacters();
    void spillsLongNamesIntoTheSpecification_data();
    void spillsLongNamesIntoTheSpecification();
    void removesLineBreaksAndTabs();
    void mapsCharacterWidthsAndKana_data();
    void mapsCharacterWidthsAndKana();
    void shortensCustomerNames_data();
    void shortensCustomerNames();
};

void JapaneseTextTest::measuresHalfWidthUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("ASCII") << QStringLiteral("ABC 1") << 5;
    QTest::newRow("hiragana") << QStringLiteral("あいう") << 6;
    // Half-width katakana and a separate voiced mark count one unit each, so ｶﾞｰ is three
    // characters and three units.
    QTest::newRow("half-width katakana") << QStringLiteral("ｶﾞｰ") << 3;
    QTest::newRow("full-width space") << QStringLiteral("A　B") << 4;
    // Other characters count two, including vendor characters and one stored as a surrogate pair.
    QTest::newRow("vendor characters") << QStringLiteral("㈱髙①") << 6;
    QTest::newRow("outside the BMP") << QStringLiteral("𠮷") << 2;
    QTest::newRow("empty") << QString() << 0;
}

void JapaneseTextTest::measuresHalfWidthUnits()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QCOMPARE(textWidth(text), width);
}

void JapaneseTextTest::cutsWithoutSplittingCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << QStringLiteral("あいう") << 6 << QStringLiteral("あいう");
    // The cut keeps whole characters while the width stays within the limit: two full-width
    // characters make 4, and a third would make 6 against 5.
    QTest::newRow("full-width on the limit")
            << QStringLiteral("あいうえお") << 5 << QStringLiteral("あい");
    QTest::newRow("mixed") << QStringLiteral("ABあC") << 4 << QStringLiteral("ABあ");
    // A surrogate pair is kept or dropped whole: 𠮷 would bring the width to 3, so only A remains.
    QTest::newRow("surrogate pair kept whole")
            << QStringLiteral("A𠮷B") << 2 << QStringLiteral("A");
    // At remarkWidth this text keeps its first ten full-width characters.
    QTest::newRow("remark width") << QStringLiteral("備考欄に書いた長いメモです") << remarkWidth
                                  << QStringLiteral("備考欄に書いた長いメ");
}

void JapaneseTextTest::cutsWithoutSplittingCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(cutToWidth(text, width), expected);
}

void JapaneseTextTest::spillsLongNamesIntoTheSpecification_data()
{
    QTest::addColumn<QString>("name01");
    QTest::addColumn<QString>("name02");
    QTest::addColumn<QString>("expected01");
    QTest::addColumn<QString>("expected02");

    // The first name holds 40 half-width units, forty ASCII letters or twenty full-width
    // characters, and the rest moves to the specification.
    const QString forty = QString(40, u'A');
    const QString twentyWide = QString(20, u'あ');
    QTest::newRow("41st half-width position moves")
            << forty + QStringLiteral("BC") << QString() << forty << QStringLiteral("BC");
    QTest::newRow("21st full-width character moves")
            << twentyWide + QStringLiteral("い") << QString() << twentyWide << QStringLiteral("い");
    // A plus twenty あ is 41 units: nineteen あ bring it to 39, the twentieth would make 41, so that
    // one moves whole.
    QTest::newRow("straddling character moves whole")
            << QStringLiteral("A") + twentyWide << QString()
            << QStringLiteral("A") + QString(19, u'あ') << QStringLiteral("あ");
    // A specification of only half- and full-width spaces counts as blank and is replaced by the
    // overflow.
    QTest::newRow("blank specification is replaced")
            << forty + QStringLiteral("B") << QStringLiteral(" 　") << forty << QStringLiteral("B");
    QTest::newRow("exactly forty stays") << twentyWide << QString() << twentyWide << QString();
    // When the specification has text, nothing moves and the first name keeps its excess.
    QTest::newRow("specification present") << forty + QStringLiteral("B") << QStringLiteral("仕様")
                                           << forty + QStringLiteral("B") << QStringLiteral("仕様");
}

void JapaneseTextTest::spillsLongNamesIntoTheSpecification()
{
    QFETCH(QString, name01);
    QFETCH(QString, name02);
    QFETCH(QString, expected01);
    QFETCH(QString, expected02);
    QCOMPARE(spillNameOverflow(name01, name02), (LineNames{expected01, expected02}));
}

void JapaneseTextTest::removesLineBreaksAndTabs()
{
    // Carriage returns, line feeds and tabs are dropped with nothing in their place, so the pieces
    // run together.
    QCOMPARE(removeLineBreaksAndTabs(u"基礎\r\n工事\t一式\n"), QStringLiteral("基礎工事一式"));
}

void JapaneseTextTest::mapsCharacterWidthsAndKana_data()
{
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString half = QStringLiteral("half");
    const QString full = QStringLiteral("full");
    const QString hiragana = QStringLiteral("hiragana");
    const QString katakana = QStringLiteral("katakana");
    QTest::newRow("full-width ASCII to half")
            << half << QStringLiteral("ＡＢＣ１２３　－") << QStringLiteral("ABC123 -");
    // Voiced and semi-voiced katakana split into a base character and a separate mark; the middle
    // dot and prolonged sound mark get half-width forms too.
    QTest::newRow("katakana to half")
            << half << QStringLiteral("ガギグ・パー") << QStringLiteral("ｶﾞｷﾞｸﾞ･ﾊﾟｰ");
    QTest::newRow("brackets to half")
            << half << QStringLiteral("「テスト」。") << QStringLiteral("｢ﾃｽﾄ｣｡");
    // Characters without a half-width form, such as hiragana, kanji, ㈱ and the full-width yen
    // sign, are left as they are.
    QTest::newRow("no half-width form")
            << half << QStringLiteral("かな漢字㈱￥") << QStringLiteral("かな漢字㈱￥");
    QTest::newRow("ASCII to full")
            << full << QStringLiteral("AB 12~") << QStringLiteral("ＡＢ　１２～");
    // Going to full width, a half-width kana and the voiced mark after it compose into one
    // character, and the same composing happens on the way to hiragana.
    QTest::newRow("half-width kana composed")
            << full << QStringLiteral("ｶﾞｷﾞﾊﾟ") << QStringLiteral("ガギパ");
    QTest::newRow("half-width katakana to hiragana")
            << hiragana << QStringLiteral("ｶﾌﾞｼｷ") << QStringLiteral("かぶしき");
    QTest::newRow("katakana to hiragana")
            << hiragana << QStringLiteral("カードABC") << QStringLiteral("かーどABC");
    QTest::newRow("hiragana to katakana")
            << katakana << QStringLiteral("かぶしき かーど") << QStringLiteral("カブシキ カード");
}

void JapaneseTextTest::mapsCharacterWidthsAndKana()
{
    QFETCH(QString, mapping);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString mapped;
    // Each row names the function by a word; any word other than half, full or hiragana tests
    // toKatakana.
    if (mapping == u"half")
        mapped = toHalfWidth(text);
    else if (mapping == u"full")
        mapped = toFullWidth(text);
    else if (mapping == u"hiragana")
        mapped = toHiragana(text);
    else
        mapped = toKatakana(text);
    QCOMPARE(mapped, expected);
}

void JapaneseTextTest::shortensCustomerNames_data()
{
    QTest::addColumn<QString>("name01");
    QTest::addColumn<QString>("name03");
    QTest::addColumn<QString>("expected");
    // Without a short name, 株式会社 and 有限会社 become ㈱ and ㈲ wherever they stand, and ASCII spaces are
    // removed while full-width ones stay.
    QTest::newRow("株式会社 to ㈱")
            << QStringLiteral("株式会社 山田建設") << QString() << QStringLiteral("㈱山田建設");
    QTest::newRow("有限会社 to ㈲")
            << QStringLiteral("田中工務店 有限会社") << QString() << QStringLiteral("田中工務店㈲");
    QTest::newRow("full-width space stays")
            << QStringLiteral("山田　太郎") << QString() << QStringLiteral("山田　太郎");
    // A short name with text is returned instead; a blank one is ignored.
    QTest::newRow("short name wins") << QStringLiteral("株式会社 山田建設")
                                     << QStringLiteral("山田建設") << QStringLiteral("山田建設");
    QTest::newRow("blank short name ignored")
            << QStringLiteral("株式会社 A B") << QStringLiteral("  ") << QStringLiteral("㈱AB");
}

void JapaneseTextTest::shortensCustomerNames()
{
    QFETCH(QString, name01);
    QFETCH(QString, name03);
    QFETCH(QString, expected);
    QCOMPARE(customerDisplayName(name01, name03), expected);
}

QTEST_APPLESS_MAIN(JapaneseTextTest)
#include "japanesetexttest.moc"
