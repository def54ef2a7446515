// The one reader and the one writer of text files.
#include "tools/csvreader.h"
#include "tools/shiftjis.h"
#include "tools/textfilewriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela::tools;

using Records = QList<QStringList>;
// Lets Encoding serve as a QTest data column.
Q_DECLARE_METATYPE(vela::tools::Encoding)

namespace {

// Encodes test text as code page 932 bytes, dropping the list of unencodable positions.
QByteArray cp932(const QString &text)
{
    return encodeCp932(text).bytes;
}

// Holds everything a CsvReader yields for one input so a row can compare it all at once.
struct ReadBack
{
    Records records;
    QList<qint64> lines; // where each record began
    // Set when reading stopped on a fault.
    std::optional<CsvFault> fault;
    Encoding encoding = Encoding::Cp932;
};

// The bytes are taken by value because QBuffer needs a non-const array; fault and encoding are
// read after the loop, once next() has returned false.
ReadBack readAll(QByteArray bytes, CsvFormat format = {})
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer, format);
    ReadBack r;
    while (reader.next()) {
        r.records.append(reader.fields());
        r.lines.append(reader.line());
    }
    r.fault = reader.fault();
    r.encoding = reader.encoding();
    return r;
}

// Returns empty bytes when the file cannot be opened.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TextFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void readsRecordsAsTheFileHoldsThem_data();
    void readsRecordsAsTheFileHoldsThem();
    void refusesAFaultyFileAtItsLineAndColumn_data();
    void refusesAFaultyFileAtItsLineAndColumn();
    void refusesAFileOverTheSizeLimitBeforeReadingIt();
    void findsTheSeparatorAndPassesOverComments();
    void writesCodePage932WithCrLfAndReadsItBack();
    void writesCharactersCodePage932LacksInTheirSpellingOrAsQuestionMarks();
    void writesUtf8WithAByteOrderMark();
};

void TextFilesTest::readsRecordsAsTheFileHoldsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QList<qint64>>("lines");
    QTest::addColumn<Encoding>("encoding");
    const auto utf8 = [](const QString &text) {
        return text.toUtf8();
    };
    // Pure ASCII input reports Cp932, the encoding these rows expect when no byte goes beyond
    // ASCII.
    QTest::newRow("quoted commas")
            << utf8(u"a,\"b,c\",d\r\n"_qs) << Records{{u"a"_qs, u"b,c"_qs, u"d"_qs}}
            << QList<qint64>{1} << Encoding::Cp932;
    QTest::newRow("quoted line breaks")
            << utf8(u"\"x\r\ny\",z\r\n\"1\n2\"\r\nnext"_qs)
            << Records{{u"x\r\ny"_qs, u"z"_qs}, {u"1\n2"_qs}, {u"next"_qs}}
            << QList<qint64>{1, 3, 5} << Encoding::Cp932;
    // A doubled quote inside quotes yields one quote, and a field of just two quotes is empty.
    QTest::newRow("doubled quotes and an empty quoted field")
            << utf8(u"\"12\"\" 板\",\"\"\r\n"_qs) << Records{{u"12\" 板"_qs, QString()}}
            << QList<qint64>{1} << Encoding::Utf8;
    // A quote in a field that did not begin with one is kept as an ordinary character.
    QTest::newRow("a quote inside an unquoted field")
            << utf8(u"12\" 板,2\r\n"_qs) << Records{{u"12\" 板"_qs, u"2"_qs}} << QList<qint64>{1}
            << Encoding::Utf8;
    // An empty line is one record holding one empty field, a trailing comma adds an empty field,
    // spaces around a field are kept, and the last line needs no line end.
    QTest::newRow("an empty line, a trailing empty field, spaces kept")
            << utf8(u"a,\r\n\r\n b ,c"_qs)
            << Records{{u"a"_qs, QString()}, {QString()}, {u" b "_qs, u"c"_qs}}
            << QList<qint64>{1, 2, 3} << Encoding::Cp932;
    QTest::newRow("LF and a lone CR end lines too")
            << utf8(u"a\nb\rc\r\n"_qs) << Records{{u"a"_qs}, {u"b"_qs}, {u"c"_qs}}
            << QList<qint64>{1, 2, 3} << Encoding::Cp932;
    QTest::newRow("UTF-8 with a byte order mark")
            << QByteArray("\xEF\xBB\xBF") + utf8(u"見積,㈱\r\n"_qs)
            << Records{{u"見積"_qs, u"㈱"_qs}} << QList<qint64>{1} << Encoding::Utf8;
    QTest::newRow("UTF-8 without one")
            << utf8(u"名称,𠮷野家\r\n"_qs) << Records{{u"名称"_qs, u"𠮷野家"_qs}}
            << QList<qint64>{1} << Encoding::Utf8;
    // Vendor characters and half-width kana survive encoding, detection and reading, and the
    // quotes keep the comma inside the second field.
    QTest::newRow("code page 932 with its vendor characters")
            << cp932(u"見積,\"㈱ 髙 ① ～, ｶﾞｰ\"\r\n"_qs)
            << Records{{u"見積"_qs, u"㈱ 髙 ① ～, ｶﾞｰ"_qs}} << QList<qint64>{1} << Encoding::Cp932;
    // The first bytes beyond ASCII decide, however far into the file they are.
    QTest::newRow("code page 932 after a long ASCII beginning")
            << QByteArray(100000, 'a') + cp932(u"\r\nｱ,見積\r\n"_qs)
            << Records{{QString(100000, u'a')}, {u"ｱ"_qs, u"見積"_qs}} << QList<qint64>{1, 2}
            << Encoding::Cp932;
}

void TextFilesTest::readsRecordsAsTheFileHoldsThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Records, records);
    QFETCH(QList<qint64>, lines);
    QFETCH(Encoding, encoding);
    const ReadBack read = readAll(bytes);
    QVERIFY2(!read.fault, qPrintable(read.fault ? read.fault->reason : QString()));
    QCOMPARE(read.records, records);
    QCOMPARE(read.lines, lines);
    QCOMPARE(read.encoding, encoding);
}

void TextFilesTest::refusesAFaultyFileAtItsLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a quote left open") << QByteArray("ok\r\nx,\"open\r\nmore\r\n") << qint64(2)
                                       << qint64(3) << u"引用符（\"）が閉じていません。"_qs;
    // A later line with quotes of its own does not hide the open one; the fault still names where
    // it opened.
    QTest::newRow("a quote left open that a later line closes")
            << QByteArray("ok\r\nx,\"open\r\n1,\"2\",3\r\n") << qint64(2) << qint64(3)
            << u"引用符（\"）が閉じていません。"_qs;
    // Column 4 is the b that follows the closing quote.
    QTest::newRow("text after a closing quote")
            << QByteArray("\"a\"b,c\r\n") << qint64(1) << qint64(4) << u"区切りがありません"_qs;
    QTest::newRow("a byte that is no Shift-JIS") << QByteArray("OK\r\nA\x80"
                                                               "B\r\n")
                                                 << qint64(2) << qint64(2) << u"Shift-JIS"_qs;
    QTest::newRow("a Shift-JIS character cut off at the end")
            << cp932(u"見積\r\n"_qs) + "ab\x82" << qint64(2) << qint64(3) << u"Shift-JIS"_qs;
    QTest::newRow("a byte that is no UTF-8") << QByteArray("\xEF\xBB\xBF"
                                                           "ab\r\n\xE8\xA6\x8B\xC3(")
                                             << qint64(2) << qint64(2) << u"UTF-8"_qs;
    // An overlong line is refused at the first character beyond the limit, column
    // maxRecordCharacters + 1, without waiting for a line end.
    QTest::newRow("a line without end longer than a record may be")
            << QByteArray("title\r\n") + QByteArray(maxRecordCharacters + 10, 'x') << qint64(2)
            << qint64(maxRecordCharacters + 1) << u"行が長すぎます"_qs;
}

void TextFilesTest::refusesAFaultyFileAtItsLineAndColumn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, line);
    QFETCH(qint64, column);
    QFETCH(QString, reason);
    const ReadBack read = readAll(bytes);
    QVERIFY(read.fault);
    QCOMPARE(read.fault->line, line);
    QCOMPARE(read.fault->column, column);
    // The reason is checked by containment, so the message may carry more text around the key
    // phrase.
    QVERIFY2(read.fault->reason.contains(reason), qPrintable(read.fault->reason));
}

void TextFilesTest::refusesAFileOverTheSizeLimitBeforeReadingIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"large.csv"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 * 1024 * 1024 + 1, 'x'));
    file.close();

    // The limit set here outlives this reader, so it is restored right after the read, before any
    // check that could end the slot early and leave it at 2.
    setReadLimitMegabytes(2);
    CsvReader reader(path);
    QVERIFY(!reader.next());
    setReadLimitMegabytes(defaultReadLimitMegabytes);
    QVERIFY(reader.fault());
    QCOMPARE(reader.fault()->line, 0);
    QVERIFY2(reader.fault()->reason.contains(u"大きすぎます（3 MB）"_qs),
             qPrintable(reader.fault()->reason));
    QVERIFY(reader.fault()->reason.contains(u"maxImportMegabytes"_qs));
    QCOMPARE(reader.bytesRead(), 0);

    // A missing file fails at open() and leaves a fault too.
    CsvReader missing(dir.filePath(u"missing.csv"_qs));
    QVERIFY(!missing.open());
    QVERIFY(missing.fault());
}

void TextFilesTest::findsTheSeparatorAndPassesOverComments()
{
    CsvFormat detect;
    detect.detectTabs = true;
    // With detectTabs a tab in the first line with text selects tab as the separator, so the
    // commas in 板, 12 and 1,200 stay inside their fields; the leading empty line still yields one
    // empty record.
    QCOMPARE(readAll(u"\r\n名称\t単価\r\n板, 12\t1,200\r\n"_qs.toUtf8(), detect).records,
             (Records{{QString()}, {u"名称"_qs, u"単価"_qs}, {u"板, 12"_qs, u"1,200"_qs}}));
    // Here the first line has a comma, so the separator stays a comma and the later tab is plain
    // text.
    QCOMPARE(readAll(QByteArray("a,b\r\nc\td\r\n"), detect).records,
             (Records{{u"a"_qs, u"b"_qs}, {u"c\td"_qs}}));

    CsvFormat comments;
    comments.comment = u'#';
    const ReadBack read
            = readAll(QByteArray("# note, \"open\r\n  # indented\r\na,#b\r\n"), comments);
    QCOMPARE(read.records, (Records{{u"a"_qs, u"#b"_qs}}));
    QCOMPARE(read.lines, QList<qint64>{3});

    // With this format quotes have no meaning: the tab between them splits the field and the quote
    // marks stay in the text.
    CsvFormat plain{u'\t', false, false, {}};
    QCOMPARE(readAll(QByteArray("\"a\tb\"\r\n"), plain).records, (Records{{u"\"a"_qs, u"b\""_qs}}));
}

void TextFilesTest::writesCodePage932WithCrLfAndReadsItBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"transfer.csv"_qs);
    const QStringList lines{u"見積,㈱髙①～"_qs, u"ｶﾞｰ\tTAB"_qs, QString()};
    TextFileWriter writer(path, Encoding::Cp932);
    QVERIFY(writer.open());
    for (const QString &line : lines)
        QVERIFY(writer.writeLine(line));
    // Nothing exists at the target path until commit() succeeds.
    QVERIFY(!QFile::exists(path));
    QVERIFY2(writer.commit(), qPrintable(writer.errorText()));
    // Every character here has a code page 932 form, so nothing is respelled or replaced.
    QCOMPARE(writer.unwritableCount() + writer.respelledCount(), 0);

    const QByteArray bytes = contentOf(path);
    // Every line, the empty last one included, ends in CRLF.
    QCOMPARE(bytes,
             QByteArray("\x8C\xA9\x90\xCF,\x87\x8A\xFB\xFC\x87\x40\x81\x60\r\n"
                        "\xB6\xDE\xB0\tTAB\r\n\r\n"));
    // nextLine returns each physical line without its line end, so the three written lines come
    // back unchanged, tab included.
    CsvReader reader(path, {u'\t', false, false, {}});
    QStringList back;
    while (const auto line = reader.nextLine())
        back.append(*line);
    QCOMPARE(back, lines);

    // open() fails when the folder does not exist, and errorText begins with the fixed message.
    TextFileWriter nowhere(dir.filePath(u"no/such/folder.csv"_qs), Encoding::Cp932);
    QVERIFY(!nowhere.open());
    QVERIFY(nowhere.errorText().startsWith(u"ファイルに書き込めませんでした。"_qs));
}

void TextFilesTest::writesCharactersCodePage932LacksInTheirSpellingOrAsQuestionMarks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"units.csv"_qs);
    TextFileWriter writer(path, Encoding::Cp932);
    QVERIFY(writer.open());
    QVERIFY(writer.writeLine(u"生コン,㎥,10㎡"_qs));
    QVERIFY(writer.writeLine(u"𠮷野家 改修,x²,½"_qs));
    QVERIFY(writer.commit());

    // Characters code page 932 lacks are respelled where they have a plain spelling (㎥ as m3, ² as
    // 2, ½ as 1/2) and written as ? otherwise, while ㎡ has a code page form and is kept.
    QCOMPARE(contentOf(path), cp932(u"生コン,m3,10㎡\r\n?野家 改修,x2,1/2\r\n"_qs));
    QCOMPARE(writer.respelledCount(), 3);
    const Substitution &cubic = writer.respelled().front();
    // Line and column are 1-based and count characters: 生, コ, ン and the comma come before ㎥, so it
    // is column 5.
    QCOMPARE(cubic.line, 1);
    QCOMPARE(cubic.column, 5);
    QCOMPARE(cubic.character, u"㎥"_qs);
    QCOMPARE(cubic.writtenAs, u"m3"_qs);
    QCOMPARE(writer.unwritableCount(), 1);
    const Substitution &unwritable = writer.unwritable().front();
    QCOMPARE(unwritable.line, 2);
    QCOMPARE(unwritable.column, 1);
    QCOMPARE(unwritable.character, u"𠮷"_qs);
    QCOMPARE(unwritable.writtenAs, u"?"_qs);
    // The context is the whole field the character sat in.
    QCOMPARE(unwritable.context, u"𠮷野家 改修"_qs);
}

void TextFilesTest::writesUtf8WithAByteOrderMark()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"master.csv"_qs);
    TextFileWriter writer(path, Encoding::Utf8);
    QVERIFY(writer.open());
    QVERIFY(writer.writeLine(u"𠮷野家,㎥"_qs));
    QVERIFY(writer.commit());
    // UTF-8 output starts with a byte order mark and ends lines in CRLF; it can hold every
    // character, so nothing is substituted.
    QCOMPARE(contentOf(path), QByteArray("\xEF\xBB\xBF") + u"𠮷野家,㎥\r\n"_qs.toUtf8());
    QCOMPARE(writer.unwritableCount() + writer.respelledCount(), 0);
}

QTEST_GUILESS_MAIN(TextFilesTest)
#include "textfilestest.moc"
