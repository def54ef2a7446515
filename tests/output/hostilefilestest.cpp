#include "output/exchange/columnmapping.h"
#include "output/exchange/estimatetransfer.h"
#include "output/exchange/exchangefile.h"
#include "output/exchange/mappingfile.h"
#include "output/exchange/mastercsv.h"
#include "output/exchange/mitimport.h"

#include "db/transaction.h"
#include "fixedclock.h"
#include "hostiletext.h"
#include "masters/mastereditor.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "scriptedmessages.h"
#include "sheet/cover.h"
#include "sheet/line.h"
#include "sheet/sheetdata.h"
#include "testlines.h"
#include "tools/csvreader.h"
#include "tools/japanesetext.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::output;
using masters::MasterKind;
using test::keptOrCut;
using test::printable;

Q_DECLARE_METATYPE(vela::masters::MasterKind)

namespace {

const QString marker = QStringLiteral("MARK");

// Says yes to every question (characters Shift-JIS cannot hold are written as "?") and keeps
// what was shown.
class YesToAll : public base::Messages
{
public:
    void notice(const QString &text) override { shown.append(text); }
    bool ask(const QString &text) override
    {
        shown.append(text);
        return true;
    }
    QStringList shown;
};

// The lines of a file as the reader takes them, without splitting them into fields.
QStringList linesOf(const QString &path)
{
    tools::CsvReader reader(path, {u'\t', false, false, {}});
    QStringList lines;
    while (const auto line = reader.nextLine())
        lines.append(*line);
    return lines;
}

// The text as a Shift-JIS file holds it, when it stays on one line of the file.
std::optional<QString> asFileHolds(const QString &text)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("held.csv"));
    YesToAll yes;
    if (writeExchangeFile(path, {text}, yes) != WriteOutcome::Written)
        return std::nullopt;
    const QStringList lines = linesOf(path);
    if (lines.size() != 1)
        return std::nullopt;
    return lines.first();
}

// A CSV field as a spreadsheet program writes it.
QString quoted(const QString &text)
{
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void writeLines(const QString &path, const QStringList &lines)
{
    YesToAll yes;
    QCOMPARE(writeExchangeFile(path, lines, yes), WriteOutcome::Written);
}

// A refusal of a reader: the file's name, the place and that nothing changed.
void verifyRefusal(const QStringList &shown)
{
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().contains(QStringLiteral("を読み込めませんでした。"))
                     && shown.first().endsWith(QStringLiteral("編集中の見積は変わっていません。")),
             qPrintable(shown.first()));
}

QString cover(db::Connection &work)
{
    db::Transaction tx(work);
    const sheet::CoverHeader h = sheet::readCover(tx);
    QStringList texts(h.names.begin(), h.names.end());
    for (int n = 3; n <= 26; ++n)
        texts.append(h.memo(n));
    return texts.join(u'|');
}

QStringList lines(db::Connection &work, const QString &table = QStringLiteral("M_2W"))
{
    db::Transaction tx(work);
    QStringList all;
    for (const db::Row &r : tx.query(u"select * from "_qs + table + u" order by CNT"_qs)) {
        const sheet::Line l = sheet::lineFromRow(r);
        QStringList texts;
        for (const auto *text : {&l.name01, &l.name02, &l.name03, &l.tan, &l.bCd})
            texts.append(text->value_or(QString()));
        all.append(texts.join(u'|'));
    }
    return all;
}

// The working set of a workstation: a cover and lines named `name`, cut to their columns as the
// sheets cut what is typed.
void fill(db::Connection &work, const QString &name)
{
    const QString lineName = tools::cutToWidth(name, tools::nameWidth);
    sheet::CoverHeader h;
    h.estimateNo = 4711;
    h.names = {name, name, name, {}, {}, {}, {}, {}, {}};
    h.estimateDate = QDate(2026, 12, 1);
    h.rate = 10 * sheet::rateScale;
    sheet::Line work1 = test::pricedLine({1, 0, 0, 1}, lineName, u"1"_qs, 3000, 2000);
    sheet::Line part = test::pricedLine({1, 1, 0, 1}, lineName, u"1"_qs, 3000, 2000);
    sheet::Line detail = test::pricedLine({1, 1, 1, 1}, lineName, u"2"_qs, 1500, 1000);
    detail.name02 = lineName;
    detail.name03 = tools::cutToWidth(name, tools::remarkWidth);
    detail.tan = tools::cutToWidth(name, 8);
    db::Transaction tx(work);
    tx.exec(u"delete from M_2W"_qs);
    sheet::insertLines(tx, {work1, part, detail});
    sheet::storeCover(tx, sheet::confirmCover(tx, h));
    tx.commit();
}

// A stored text against the text as the file held it: as held, or cut to its column.
bool heldOrCut(const QString &stored, const QString &text)
{
    const std::optional<QString> held = asFileHolds(text);
    return held && keptOrCut(stored, *held);
}

} // namespace

// Hostile text inside the fields of the files the program reads — transfer files (見積取込),
// MIT line files, material lists (ファイル取込) and master CSV files: each value is stored as
// the file holds it (cut where the reader cuts) or the file is refused with the reader's
// message and nothing changed; never a database error, a crash or another row changed.
class HostileFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachTextInATransferFileIsImportedOrRefused_data();
    void eachTextInATransferFileIsImportedOrRefused();
    void eachTextOfAWorkingSetTravelsInATransferFile_data();
    void eachTextOfAWorkingSetTravelsInATransferFile();
    void eachTextInAnMitFileIsImportedOrRefused_data();
    void eachTextInAnMitFileIsImportedOrRefused();
    void eachTextInAMaterialListIsImportedOrRefused_data();
    void eachTextInAMaterialListIsImportedOrRefused();
    void eachTextInAMasterFileIsImportedOrRefused_data();
    void eachTextInAMasterFileIsImportedOrRefused();

private:
    static void textRows();
    std::unique_ptr<test::WorkDatabase> m_work;
    std::unique_ptr<test::TestDatabase> m_estimate;
    QTemporaryDir m_folder;
};

void HostileFilesTest::initTestCase()
{
    m_work = std::make_unique<test::WorkDatabase>(QStringLiteral("hostilefiles"));
    m_estimate = std::make_unique<test::TestDatabase>(QStringLiteral("hostilemasters"));
    for (const QString &ddl : schema::estimateDatabaseDdl())
        schema::runDdl(m_estimate->connection(), ddl);
    test::ScriptedMessages messages;
    QVERIFY(prepareFileImport(m_work->connection(), messages));
}

void HostileFilesTest::textRows()
{
    QTest::addColumn<QString>("text");
    const QStringList texts = test::hostileTexts();
    for (int i = 0; i < texts.size(); ++i)
        QTest::addRow("%d %s", i, qPrintable(printable(texts[i]))) << texts[i];
}

void HostileFilesTest::eachTextInATransferFileIsImportedOrRefused_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("text");
    const QStringList texts = test::hostileTexts();
    for (const char *extension : {"MIZ", "MIT"})
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %d %s", extension, i, qPrintable(printable(texts[i])))
                    << QString::fromLatin1(extension) << texts[i];
}

void HostileFilesTest::eachTextInATransferFileIsImportedOrRefused()
{
    QFETCH(QString, extension);
    QFETCH(QString, text);
    db::Connection &work = m_work->connection();
    const QString path = m_folder.filePath(u"hostile."_qs + extension);

    // The file another workstation wrote, with the text in the cover's names and the lines'
    // texts; then the file as the text makes it (a line break or a TAB changes its shape).
    fill(work, marker);
    YesToAll messages;
    QVERIFY(exportTransfer(work, messages, {path, m_folder.path(), defaultViewCaption(), {}}));
    QStringList fileLines = linesOf(path);
    fileLines.replaceInStrings(marker, text);
    writeLines(path, fileLines);

    // A transfer file whose text makes it to the working set, or a refusal.
    fill(work, QStringLiteral("手元"));
    const QString coverBefore = cover(work);
    const QStringList linesBefore = lines(work);
    messages.shown.clear();
    const std::optional<QString> imported
            = importTransfer(work, messages, path, m_folder.path(), std::nullopt);
    if (!imported) {
        verifyRefusal(messages.shown);
        QCOMPARE(cover(work), coverBefore);
        QCOMPARE(lines(work), linesBefore);
        return;
    }
    QCOMPARE(messages.shown, QStringList{u"取込が終了しました。"_qs});
    db::Transaction tx(work);
    const sheet::CoverHeader h = sheet::readCover(tx);
    tx.commit();
    QVERIFY2(heldOrCut(h.names[1], text), qPrintable(printable(h.names[1])));
    for (const QString &line : lines(work))
        for (const QString &field : line.split(u'|').mid(0, 4))
            QVERIFY2(field.isEmpty() || heldOrCut(field, text), qPrintable(printable(line)));
}

void HostileFilesTest::eachTextOfAWorkingSetTravelsInATransferFile_data()
{
    textRows();
}

void HostileFilesTest::eachTextOfAWorkingSetTravelsInATransferFile()
{
    QFETCH(QString, text);
    db::Connection &work = m_work->connection();
    const QString path = m_folder.filePath(u"travel.MIZ"_qs);
    fill(work, text);
    YesToAll messages;
    QVERIFY(exportTransfer(work, messages, {path, m_folder.path(), defaultViewCaption(), {}}));
    QCOMPARE(messages.shown.last(), u"転送が終了しました。"_qs);

    // The other workstation gets the texts as the file can hold them: line breaks and tabs,
    // which would change the file's shape, are taken out.
    fill(work, QStringLiteral("手元"));
    messages.shown.clear();
    QVERIFY2(importTransfer(work, messages, path, m_folder.path(), std::nullopt),
             qPrintable(messages.shown.join(u'|')));
    db::Transaction tx(work);
    const sheet::CoverHeader h = sheet::readCover(tx);
    tx.commit();
    const QString coverText = QString(text).remove(QRegularExpression(u"[\\r\\n]"_qs));
    QVERIFY2(heldOrCut(h.names[1], coverText), qPrintable(printable(h.names[1])));
    const QString lineText = QString(text).remove(QRegularExpression(u"[\\r\\n\\t]"_qs));
    for (const QString &line : lines(work))
        for (const QString &field : line.split(u'|').mid(0, 4))
            QVERIFY2(field.isEmpty() || heldOrCut(field, lineText), qPrintable(printable(line)));
}

void HostileFilesTest::eachTextInAnMitFileIsImportedOrRefused_data()
{
    textRows();
}

void HostileFilesTest::eachTextInAnMitFileIsImportedOrRefused()
{
    QFETCH(QString, text);
    db::Connection &work = m_work->connection();
    const QString path = m_folder.filePath(u"hostile.CSV"_qs);
    const QString t = quoted(text);
    writeLines(path,
               {u"見出し"_qs,
                u"7,1,0,0,,,,%1,,,,%1,1,1,2500,3332,2500,3332,,,,1,0"_qs.arg(t),
                u"7,1,1,0,,,,%1,,,,%1,1,1,2500,3332,2500,3332,,,,1,0"_qs.arg(t),
                u"7,1,1,1,,,,%1,%1,%1,%1,%1,2.5,2.5,1000,1333,2500,3332,,,,1,0"_qs.arg(t)});
    fill(work, QStringLiteral("手元"));
    const QStringList before = lines(work);
    test::ScriptedMessages messages;
    const std::optional<int> imported = importMitFile(work, messages, path);
    if (!imported) {
        verifyRefusal(messages.shown);
        QCOMPARE(lines(work), before);
        return;
    }
    QCOMPARE(*imported, 3);
    // A quoted field may hold line breaks and tabs; the texts lose them as the sheets do.
    const QString cleaned = QString(text).remove(QRegularExpression(u"[\\r\\n\\t]"_qs));
    for (const QString &line : lines(work))
        for (const QString &field : line.split(u'|'))
            QVERIFY2(field.isEmpty() || heldOrCut(field, cleaned), qPrintable(printable(line)));
}

void HostileFilesTest::eachTextInAMaterialListIsImportedOrRefused_data()
{
    textRows();
}

void HostileFilesTest::eachTextInAMaterialListIsImportedOrRefused()
{
    QFETCH(QString, text);
    db::Connection &work = m_work->connection();
    const QString path = m_folder.filePath(u"hostile-list.CSV"_qs);
    const QString t = quoted(text);
    writeLines(path,
               {u"品番,名称,摘要,数量,単位,単価,メーカー"_qs,
                u"%1,%1,%1,1,%1,100,%1"_qs.arg(t),
                u"A-2,ビス,,2,箱,850,乙社"_qs});
    const MappingParse parse = readMappingFile(path);
    if (parse.error) {
        QVERIFY(!parse.error->reason.isEmpty());
        return;
    }
    test::ScriptedMessages messages;
    QVERIFY(prepareFileImport(work, messages));
    ColumnMapping mapping(work, messages, parse.file, m_folder.filePath(u"部材CSV.OK"_qs));
    QVERIFY(mapping.open());
    const std::optional<int> imported = mapping.importRecords();
    if (!imported) {
        verifyRefusal(messages.shown);
        return;
    }
    QCOMPARE(*imported, 2);
    const QStringList stored = lines(work, u"M_2X2"_qs);
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.last(), u"ビス|||箱|"_qs);
    // The list's texts lose their line breaks and tabs and the spaces around them; a name over
    // 40 half-width units continues in the specification.
    const QString cleaned = QString(text).remove(QRegularExpression(u"[\\r\\n\\t]"_qs)).trimmed();
    QVERIFY2(heldOrCut(stored.first().section(u'|', 0, 0), cleaned), qPrintable(stored.first()));
}

void HostileFilesTest::eachTextInAMasterFileIsImportedOrRefused_data()
{
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QString>("text");
    const QStringList texts = test::hostileTexts();
    for (const MasterKind kind : {MasterKind::Materials,
                                  MasterKind::Units,
                                  MasterKind::Customers,
                                  MasterKind::Suppliers,
                                  MasterKind::Staff,
                                  MasterKind::Branches})
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %d %s",
                          qPrintable(masters::masterTable(kind).table),
                          i,
                          qPrintable(printable(texts[i])))
                    << kind << texts[i];
}

void HostileFilesTest::eachTextInAMasterFileIsImportedOrRefused()
{
    QFETCH(MasterKind, kind);
    QFETCH(QString, text);
    const masters::MasterTable &table = masters::masterTable(kind);
    db::Connection &estimate = m_estimate->connection();
    {
        db::Transaction tx(estimate);
        tx.exec(u"delete from "_qs + table.table);
        tx.commit();
    }
    test::ScriptedMessages messages;
    test::FixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    masters::MasterEditor editor(estimate, messages, clock, QStringLiteral("PC-HOSTILE"));
    const auto kept = editor.add(table, test::typedRecord(table, QStringLiteral("基準の行")));
    QVERIFY(kept);

    // A file of one row whose texts are the text, as UTF-8 and as Shift-JIS.
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::ShiftJis}) {
        masters::MasterRecord typed = test::typedRecord(table, QStringLiteral("仮"));
        const int code = table.fieldIndex(table.codeColumn);
        if (code >= 0)
            typed.values[size_t(code)] = db::Value();
        QStringList fileLines;
        const GridTable grid = masterGrid(table, {typed});
        fileLines.append(grid.titles.join(u','));
        QStringList fields;
        for (size_t i = 0; i < table.fields.size(); ++i)
            fields.append(table.fields[i].kind == masters::FieldKind::Text
                                  ? quoted(text)
                                  : grid.rows.front().value(qsizetype(i)));
        fileLines.append(fields.join(u','));
        const QString path = m_folder.filePath(u"master.csv"_qs);
        if (encoding == TextEncoding::ShiftJis) {
            writeLines(path, fileLines);
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("\xEF\xBB\xBF" + fileLines.join(u"\r\n"_qs).toUtf8() + "\r\n");
        }

        const MasterFile file
                = readMasterCsv(path, table, {db::Value(qint64(1)), db::Value(qint64(1))});
        if (file.error || !file.faults.isEmpty() || file.rows.empty())
            continue;
        messages.shown.clear();
        const std::optional<int> written = editor.import(table, file.columns, file.rows);
        if (!written) {
            QCOMPARE(messages.shown.size(), 1);
            QVERIFY2(messages.shown.first().endsWith(u"マスターは変わっていません。"_qs),
                     qPrintable(messages.shown.first()));
            continue;
        }
        QCOMPARE(*written, int(file.rows.size()));
        const auto rows = editor.read(table, {{}, true});
        QVERIFY(rows);
        QVERIFY(std::find(rows->begin(), rows->end(), *kept) != rows->end());
        // The reader takes each text as the editor takes it typed, and the row is stored so.
        const std::optional<QString> held
                = encoding == TextEncoding::Utf8 ? std::optional(text) : asFileHolds(text);
        const masters::MasterRecord &read = file.rows.front().record;
        for (size_t i = 0; i < table.fields.size(); ++i)
            if (held && table.fields[i].kind == masters::FieldKind::Text)
                QCOMPARE(read.values[i], masters::parseField(table.fields[i], *held).value);
        QVERIFY(std::any_of(rows->begin(), rows->end(), [&](const masters::MasterRecord &r) {
            for (size_t i = 0; i < table.fields.size(); ++i)
                if (table.fields[i].kind == masters::FieldKind::Text && !read.values[i].isNull()
                    && r.values[i] != read.values[i])
                    return false;
            return true;
        }));
    }
}

QTEST_GUILESS_MAIN(HostileFilesTest)
#include "hostilefilestest.moc"
