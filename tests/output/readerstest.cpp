/*
 * These tests cover reading and writing the exchange formats. They check how gridTextField quotes
 * a field for CSV versus the tab-separated transfer table, and how CsvReader splits lines back
 * into fields. TransferReader and MitReader are checked to fail at the right line and column, and
 * a material list written by writeExchangeFile must be read back by readMappingFile. Other checks
 * cover which characters writeExchangeFile asks about, substitutes or respells on the way to
 * CP932, and which headers targetOfHeader maps. Inputs live in QBuffers or temporary files. The
 * parse helpers drop all rows once an error is reported, so every case sees either a clean result
 * or an error and no rows.
 */
#include "output/exchange/columnmapping.h"
#include "output/exchange/exchangefile.h"
#include "output/exchange/gridtext.h"
#include "output/exchange/mitfile.h"
#include "output/exchange/transferfile.h"

#include "scriptedmessages.h"
#include "tools/shiftjis.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::output;

class ReadersTest : public QObject
{
    Q_OBJECT
private slots:
    void writesEachFieldAsItsFormatWants_data();
    void writesEachFieldAsItsFormatWants();
    void splitsQuotedLinesBackIntoTheirTexts_data();
    void splitsQuotedLinesBackIntoTheirTexts();
    void refusesFaultyTransferFilesAtTheirPlace_data();
    void refusesFaultyTransferFilesAtTheirPlace();
    void shortTransferFileCarriesNeitherAmountsNorMemos();
    void refusesFaultyMitFilesAtTheirPlace_data();
    void refusesFaultyMitFilesAtTheirPlace();
    void readsMitFieldsByPosition();
    void refusesMaterialListsOfUnevenLines();
    void namesTheLineAndCharacterOfDamagedBytes();
    void namesCharactersShiftJisCannotHoldBeforeWriting();
    void tellsCharactersWrittenInTheirCustomarySpelling();
    void mapsKnownHeadersToTheirFields_data();
    void mapsKnownHeadersToTheirFields();
};

// CSV wraps every field in double quotes, doubles any quote inside and drops line breaks. The
// transfer table leaves text unquoted and drops tabs too, because a tab is its separator.
void ReadersTest::writesEachFieldAsItsFormatWants_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("table");
    QTest::newRow("plain") << u"床 仕上げ"_qs << u"\"床 仕上げ\""_qs << u"床 仕上げ"_qs;
    QTest::newRow("comma") << u"1,234"_qs << u"\"1,234\""_qs << u"1,234"_qs;
    QTest::newRow("quote doubled") << u"12\" 板"_qs << u"\"12\"\" 板\""_qs << u"12\" 板"_qs;
    QTest::newRow("tab") << u"a\tb"_qs << u"\"a\tb\""_qs << u"ab"_qs;
    QTest::newRow("line breaks removed") << u"a\r\nb\nc"_qs << u"\"abc\""_qs << u"abc"_qs;
    // An empty text still becomes a pair of quotes in CSV, so the field count survives, but it
    // stays empty in the table.
    QTest::newRow("empty") << QString() << u"\"\""_qs << QString();
}

void ReadersTest::writesEachFieldAsItsFormatWants()
{
    QFETCH(QString, text);
    QFETCH(QString, csv);
    QFETCH(QString, table);
    QCOMPARE(gridTextField(text, GridTextFormat::csv()), csv);
    QCOMPARE(gridTextField(text, GridTextFormat::transferTable()), table);
}

void ReadersTest::splitsQuotedLinesBackIntoTheirTexts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("quoted comma") << u"\"a,b\",c"_qs << QStringList{u"a,b"_qs, u"c"_qs};
    QTest::newRow("doubled quote") << u"\"x\"\"y\",\"\""_qs << QStringList{u"x\"y"_qs, QString()};
    // A quote inside an unquoted field is taken literally, and spaces around fields are kept as
    // they are.
    QTest::newRow("quote inside unquoted text")
            << u"12\" 板,2"_qs << QStringList{u"12\" 板"_qs, u"2"_qs};
    QTest::newRow("trailing empty field") << u"a,"_qs << QStringList{u"a"_qs, QString()};
    QTest::newRow("spaces stay") << u" a , b"_qs << QStringList{u" a "_qs, u" b"_qs};
}

namespace {
// The records of a text as the one reader reads them.
QList<QStringList> recordsOf(const QString &text)
{
    // Reads until next() returns false. A fault is appended as a record holding "fault" and its
    // reason, so it makes any expected list compare unequal and shows up in the failure output.
    QByteArray bytes = text.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    tools::CsvReader reader(buffer);
    QList<QStringList> records;
    while (reader.next())
        records.append(reader.fields());
    if (reader.fault())
        records.append(QStringList{u"fault"_qs, reader.fault()->reason});
    return records;
}
} // namespace

void ReadersTest::splitsQuotedLinesBackIntoTheirTexts()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(recordsOf(line), QList<QStringList>{fields});
    // What the writer makes of the fields splits back into them.
    GridTable t{fields, {}};
    // Round trip: the first line gridTextLines writes for a table built from the fields must read
    // back as exactly those fields.
    QCOMPARE(recordsOf(gridTextLines(t, GridTextFormat::csv()).first()),
             QList<QStringList>{fields});
    // A quote still open at the end of the input is expected to produce a fault.
    QCOMPARE(recordsOf(u"\"open,"_qs).constFirst().constFirst(), u"fault"_qs);
}

namespace {
// A well-formed short transfer file with one line, to be damaged by the cases.
QStringList shortTransferFile()
{
    // Twenty-eight cover lines, indices 0 to 27, come first. Index 28 holds the tab-joined column
    // titles and index 29 one data row, so an index n here is line n+1 in error reports.
    QStringList lines
            = {u"12"_qs,    u"J-1"_qs,  u"2024"_qs,     u"5"_qs,    u"31"_qs,    u"山田㈱"_qs,
               u"7"_qs,     u"工事"_qs, u"場所"_qs,     u"期限"_qs, u"備考1"_qs, u"備考2"_qs,
               u"営業"_qs,  u"3"_qs,    u"見積"_qs,     u"4"_qs,    u"900"_qs,   u"1,000"_qs,
               u"100"_qs,   u"90"_qs,   u"990"_qs,      u"10"_qs,   u"600"_qs,   u"300"_qs,
               u"33.33"_qs, u"受注"_qs, u"四捨五入"_qs, u"→実行"_qs};
    lines.append(transferTableColumns().join(u'\t'));
    // Every field starts empty and only the ones set below are filled. Field 8 holds a comma and a
    // space, which must pass through a tab-separated row unchanged.
    QStringList fields(transferTableColumns().size());
    fields[0] = u"1"_qs; // CNT
    fields[2] = u"1"_qs; // L_KUBUN
    fields[3] = u"0"_qs; // M_KUBUN
    fields[4] = u"0"_qs; // S_KUBUN
    fields[8] = u"内装, 工事"_qs;
    fields[13] = u"2.5"_qs; // J_KAZU
    fields[30] = u"2024/05/31"_qs;
    lines.append(fields.join(u'\t'));
    return lines;
}

// Takes the lines by value, so each case damages its own copy.
QStringList withLine(QStringList lines, int n, const QString &text)
{
    lines[n] = text;
    return lines;
}

// Replaces one field of the data row only. The caller puts the row back at index 29 with withLine.
QString withField(int n, const QString &text)
{
    QStringList fields = shortTransferFile().last().split(u'\t');
    fields[n] = text;
    return fields.join(u'\t');
}

// A transfer file's lines read through its reader.
struct TransferParse
{
    TransferCover cover;
    std::vector<db::Params> lines;
    std::optional<FileError> error;
};
TransferParse parseTransferFile(const QStringList &lines, TransferKind kind)
{
    // Encoded to CP932 with a CRLF after every line, the last one included.
    QByteArray bytes = tools::encodeCp932(QString(lines.join(u"\r\n"_qs) + u"\r\n"_qs)).bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TransferReader reader(buffer, kind);
    TransferParse parse;
    if (reader.open())
        while (reader.next())
            parse.lines.push_back(reader.row());
    // The cover and error are taken even when open() fails, so cover faults are seen without any
    // rows being read.
    parse.cover = reader.cover();
    parse.error = reader.error();
    if (parse.error)
        parse.lines.clear();
    return parse;
}

struct MitParse
{
    std::vector<db::Params> lines;
    std::optional<FileError> error;
};
MitParse parseMitFile(const QStringList &lines)
{
    // These bytes are UTF-8, unlike the CP932 the transfer helper writes.
    QByteArray bytes = (lines.join(u"\r\n"_qs) + u"\r\n"_qs).toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    MitReader reader(buffer);
    MitParse parse;
    while (reader.next())
        parse.lines.push_back(reader.row());
    parse.error = reader.error();
    if (parse.error)
        parse.lines.clear();
    return parse;
}
} // namespace

void ReadersTest::refusesFaultyTransferFilesAtTheirPlace_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qsizetype>("line");
    QTest::addColumn<QString>("place");
    // Every case damages one line of the same good file. Cover and title faults carry an empty
    // place, while a faulty field names its 1-based column and title. For example, field index 14
    // is reported as "15 列目（M_KAZU）".
    const QStringList good = shortTransferFile();
    QTest::newRow("truncated before the title line")
            << good.mid(0, 20) << qsizetype(21) << QString();
    QTest::newRow("title line of another file")
            << withLine(good, 28, u"CNT,M_NO"_qs) << qsizetype(29) << QString();
    QTest::newRow("line with too few fields")
            << withLine(good, 29, u"1\t2\t3"_qs) << qsizetype(30) << QString();
    QTest::newRow("line with a field too many")
            << withLine(good, 29, good.last() + u"\tx"_qs) << qsizetype(30) << QString();
    QTest::newRow("letters in a number column") << withLine(good, 29, withField(14, u"2.5x"_qs))
                                                << qsizetype(30) << u"15 列目（M_KAZU）"_qs;
    QTest::newRow("key beyond its column") << withLine(good, 29, withField(2, u"40000"_qs))
                                           << qsizetype(30) << u"3 列目（L_KUBUN）"_qs;
    // Five decimals are one more than the four kept, which the Numeric{25000, 4} for 2.5 below
    // shows.
    QTest::newRow("quantity with five decimals") << withLine(good, 29, withField(13, u"1.00001"_qs))
                                                 << qsizetype(30) << u"14 列目（J_KAZU）"_qs;
    QTest::newRow("no date") << withLine(good, 29, withField(30, u"2024/02/30"_qs)) << qsizetype(30)
                             << u"31 列目（E_DATE01）"_qs;
    QTest::newRow("name longer than the table holds")
            << withLine(good, 29, withField(10, QString(51, u'あ'))) << qsizetype(30)
            << u"11 列目（NAME03）"_qs;
    QTest::newRow("month 13 on the cover")
            << withLine(good, 3, u"13"_qs) << qsizetype(3) << QString();
    QTest::newRow("customer code that is no number")
            << withLine(good, 6, u"七"_qs) << qsizetype(7) << QString();
    QTest::newRow("unknown tax rounding")
            << withLine(good, 26, u"切捨"_qs) << qsizetype(27) << QString();
}

void ReadersTest::refusesFaultyTransferFilesAtTheirPlace()
{
    QFETCH(QStringList, lines);
    QFETCH(qsizetype, line);
    QFETCH(QString, place);
    // Checks first that the undamaged file reads clean, so each failure can be put down to the one
    // damaged line.
    QVERIFY(!parseTransferFile(shortTransferFile(), TransferKind::Short).error);
    const TransferParse parse = parseTransferFile(lines, TransferKind::Short);
    QVERIFY(parse.error);
    QCOMPARE(parse.error->line, line);
    QCOMPARE(parse.error->place, place);
    // The error text must begin with the same 1-based line number that is stored in line.
    QVERIFY(parse.error->text().startsWith(QStringLiteral("%1 行目").arg(line)));
    QVERIFY(parse.lines.empty());
}

void ReadersTest::shortTransferFileCarriesNeitherAmountsNorMemos()
{
    const TransferParse parse = parseTransferFile(shortTransferFile(), TransferKind::Short);
    QVERIFY(!parse.error);
    const TransferCover &c = parse.cover;
    QCOMPARE(c.estimateNo, 12);
    QCOMPARE(c.estimateDate, QDate(2024, 5, 31));
    QCOMPARE(c.names[0], u"山田㈱"_qs);
    QCOMPARE(c.names[7], u"見積"_qs);
    // The rate line holds "10", which is expected to be stored multiplied by sheet::rateScale.
    QCOMPARE(c.rate, 10 * sheet::rateScale);
    QCOMPARE(c.rounding, sheet::TaxRounding::HalfUp);
    QCOMPARE(c.viewCaption, u"→実行"_qs);
    QVERIFY(!c.estimate && !c.discount && !c.total && !c.memos);
    // Lines 16 to 24 hold amounts, which only a .MIZ or .MIS gives back.
    const TransferParse summary = parseTransferFile(shortTransferFile(), TransferKind::Summary);
    // In the summary kind, "1,000" on the cover reads as 1000 despite its thousands comma.
    QCOMPARE(summary.cover.estimate, 1000);
    QVERIFY(!summary.cover.discount);

    QCOMPARE(parse.lines.size(), size_t(1));
    const db::Params &line = parse.lines.front();
    QCOMPARE(line.size(), size_t(34));
    QCOMPARE(line[8].second, db::Value(u"内装, 工事"_qs));
    // "2.5" kept with four decimals is 2.5 × 10^4 = 25000 at scale 4. The empty field at index 14
    // reads as null, not zero.
    QCOMPARE(line[13].second, db::Value(db::Numeric{25000, 4}));
    QVERIFY(line[14].second.isNull());
}

void ReadersTest::refusesFaultyMitFilesAtTheirPlace_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("place");
    // A good line has 23 fields. Each case replaces one part of it, and only faults within a field
    // carry a place.
    const QString good = u"0,1,0,0,,,,名称,,,,式,1,1,,100,,100,,,,1,0"_qs;
    QTest::newRow("short line") << u"0,1,0,0,,名称"_qs << QString();
    // The first eleven characters are "0,1,0,0,,,,", so the unopened quote is the 12th character.
    // The place is therefore given in characters, not columns.
    QTest::newRow("unclosed quote") << u"0,1,0,0,,,,\"名称,,,"_qs << u"12 文字目"_qs;
    QTest::newRow("price that is no number")
            << QString(good).replace(u",100,,100,"_qs, u",百,,100,"_qs) << u"16 列目（KIN_02）"_qs;
    // Nineteen nines exceed the largest qint64, 9223372036854775807.
    QTest::newRow("amount of nineteen digits")
            << QString(good).replace(u",100,,,,1,0"_qs, u",9999999999999999999,,,,1,0"_qs)
            << u"18 列目（KIN_04）"_qs;
    QTest::newRow("group beyond a small integer")
            << good.chopped(1) + u"99999"_qs << u"23 列目（S_KETA）"_qs;
}

void ReadersTest::refusesFaultyMitFilesAtTheirPlace()
{
    QFETCH(QString, line);
    QFETCH(QString, place);
    const MitParse parse
            = parseMitFile({u"title"_qs, u"0,1,0,0,,,,名称,,,,式,1,1,,100,,100,,,,1,0"_qs, line});
    QVERIFY(parse.error);
    QCOMPARE(parse.error->line, qsizetype(3));
    QCOMPARE(parse.error->place, place);
    QVERIFY(parse.lines.empty());
}

void ReadersTest::readsMitFieldsByPosition()
{
    // Fields map by position and not by the title line, which names only two columns here. Index
    // 17 is KIN_04 = 3000, index 21 is CNT = 7 and index 22 is S_KETA = 2.
    const MitParse parse = parseMitFile(
            {u"M_NO,L"_qs,
             u"5,2,1,0,3,4,6,\"石膏ボード, 12.5\",摘要,備考,B-1,枚,2.5,3,800,1000,2000,3000,x,y,z,"
             "7,2"_qs});
    QVERIFY(!parse.error);
    QCOMPARE(parse.lines.size(), size_t(1));
    // Copied into a map so values can be looked up by column name. If a name repeated, the map
    // would keep only its first value.
    std::map<QString, db::Value> v(parse.lines.front().cbegin(), parse.lines.front().cend());
    QCOMPARE(v[u"NAME01"_qs], db::Value(u"石膏ボード, 12.5"_qs));
    QCOMPARE(v[u"J_KAZU"_qs], db::Value(db::Numeric{25000, 4}));
    QCOMPARE(v[u"KIN_04"_qs], db::Value(qint64(3000)));
    QCOMPARE(v[u"CNT"_qs], db::Value(qint64(7)));
    QCOMPARE(v[u"S_KETA"_qs], db::Value(qint64(2)));
    QCOMPARE(v[u"G_MODE"_qs], db::Value(qint64(2)));
    QVERIFY(!v.count(u"KIN_05"_qs));
}

void ReadersTest::refusesMaterialListsOfUnevenLines()
{
    QTemporaryDir dir;
    // Each list is written through writeExchangeFile with a ScriptedMessages that has no answers,
    // then read back from disk.
    const auto parse = [&](const QStringList &lines) {
        const QString path = dir.filePath(u"list.csv"_qs);
        test::ScriptedMessages quiet;
        writeExchangeFile(path, lines, quiet);
        return readMappingFile(path);
    };
    // The tab in the header makes tab the separator, so the commas inside "板, 12" and "1,200" stay
    // inside their fields. The trailing empty line is not counted, which leaves two records.
    const MappingParse tabbed = parse({u"名称\t単価"_qs, u"板, 12\t1,200"_qs, QString()});
    QVERIFY(!tabbed.error);
    QCOMPARE(tabbed.file.separator, QChar(u'\t'));
    QCOMPARE(tabbed.file.recordCount, 2);
    MappingRecords records(tabbed.file);
    QVERIFY(records.next() && records.next());
    QCOMPARE(records.fields(), QStringList({u"板, 12"_qs, u"1,200"_qs}));
    QCOMPARE(records.line(), 2);
    QVERIFY(!records.next() && !records.error());

    // The third line has one field against the header's two, and the error names that line.
    const MappingParse uneven = parse({u"名称,単価"_qs, u"板,1"_qs, u"釘"_qs});
    QVERIFY(uneven.error);
    QCOMPARE(uneven.error->line, qsizetype(3));
}

void ReadersTest::namesTheLineAndCharacterOfDamagedBytes()
{
    // 0x81 is a lead byte that a space cannot follow; 0xFF starts no character.
    const auto firstFault = [](QByteArray bytes) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        tools::CsvReader reader(buffer);
        while (reader.next()) {
        }
        return reader.fault() ? std::optional<FileError>(fileError(*reader.fault())) : std::nullopt;
    };
    const auto error = firstFault(QByteArray("ok\r\nab\x81 c\r\nx\xff\r\n"));
    QVERIFY(error);
    QCOMPARE(error->line, qsizetype(2));
    QCOMPARE(error->place, u"3 文字目"_qs);
    // A text whose bytes all decode is expected to read with no fault.
    QVERIFY(!firstFault(QByteArray("ab\r\n\x8a\xbf\r\n")));
}

namespace {
// Byte-level counterpart of the print test's contentOf, returning an empty array when the file
// cannot be opened.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void ReadersTest::namesCharactersShiftJisCannotHoldBeforeWriting()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.csv"_qs);
    const QStringList lines = {u"title"_qs, u"1,\"𠮷野家 改修\",😀"_qs};
    // Answered no: writing is cancelled before any file is created. The one question names each
    // character with its line and the field text it sits in.
    test::ScriptedMessages no({false});
    QCOMPARE(writeExchangeFile(path, lines, no), WriteOutcome::Cancelled);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(no.shown.size(), 1);
    QVERIFY(no.shown.first().contains(u"2 行目 「𠮷」（𠮷野家 改修）"_qs));
    QVERIFY(no.shown.first().contains(u"2 行目 「😀」"_qs));

    test::ScriptedMessages yes({true});
    QCOMPARE(writeExchangeFile(path, lines, yes), WriteOutcome::Written);
    // Answered yes: each character Shift JIS cannot hold is written as "?" and the rest is encoded
    // normally.
    QCOMPARE(contentOf(path),
             QByteArray("title\r\n1,\"?") + tools::encodeCp932(u"野家 改修"_qs).bytes
                     + QByteArray("\",?\r\n"));

    test::ScriptedMessages none;
    // These characters are expected to be written as they are, with no question at all.
    QCOMPARE(writeExchangeFile(path, {u"㈱ 髙 ① ～ ｶﾅ"_qs}, none), WriteOutcome::Written);
    QVERIFY(none.shown.isEmpty());
}

void ReadersTest::tellsCharactersWrittenInTheirCustomarySpelling()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.csv"_qs);
    // Written without a question, and told once the file is written.
    test::ScriptedMessages told;
    QCOMPARE(writeExchangeFile(path, {u"名称,単位"_qs, u"生コン,㎥"_qs}, told),
             WriteOutcome::Written);
    QCOMPARE(told.shown.size(), 1);
    QVERIFY2(told.shown.first().contains(u"2 行目 「㎥」→「m3」（㎥）"_qs),
             qPrintable(told.shown.first()));
    QCOMPARE(contentOf(path), tools::encodeCp932(u"名称,単位\r\n生コン,m3\r\n"_qs).bytes);

    // Beside a character without a spelling, the question names both.
    test::ScriptedMessages asked({false});
    // A character with no spelling still forces the question, which lists both. Answering no
    // leaves the earlier file exactly as it was.
    QCOMPARE(writeExchangeFile(path, {u"㎥,𠮷"_qs}, asked), WriteOutcome::Cancelled);
    QVERIFY(asked.shown.first().contains(u"「𠮷」"_qs));
    QVERIFY(asked.shown.first().contains(u"「㎥」→「m3」"_qs));
    QCOMPARE(contentOf(path), tools::encodeCp932(u"名称,単位\r\n生コン,m3\r\n"_qs).bytes);
}

void ReadersTest::mapsKnownHeadersToTheirFields_data()
{
    // A target of 0 means the header is not imported. Full-width and half-width forms, and spacing
    // inside a header, map to the same target.
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("target");
    QTest::newRow("名称") << u"名称"_qs << 2;
    QTest::newRow("数量") << u"数量"_qs << 5;
    QTest::newRow("数　量") << u"数　量"_qs << 5;
    QTest::newRow("数 量") << u"数 量"_qs << 5;
    QTest::newRow("実行数量") << u"実行数量"_qs << 6;
    QTest::newRow("発注先ＣＤ half-width") << u"発注先CD"_qs << 11;
    QTest::newRow("発注先") << u"発注先"_qs << 12;
    QTest::newRow("ＣＤ") << u"ＣＤ"_qs << 11;
    QTest::newRow("部材CD") << u"部材ＣＤ"_qs << 13;
    QTest::newRow("№ is not imported") << u"№"_qs << 0;
    QTest::newRow("unknown") << u"メーカー"_qs << 0;
}

void ReadersTest::mapsKnownHeadersToTheirFields()
{
    QFETCH(QString, header);
    QFETCH(int, target);
    QCOMPARE(targetOfHeader(header), target);
}

// GUI-less main, since these tests use no widgets and report to ScriptedMessages instead of
// dialogs.
QTEST_GUILESS_MAIN(ReadersTest)
#include "readerstest.moc"
