/*
 * Tests reading and writing material master CSV files against a test database built from the
 * estimate schema. Before each test, MAS_BUZAI is reset to two rows under 1-1 and the BUZAI_ID
 * generator to 10. One test exports in Shift-JIS and in UTF-8, reads the file back, then imports a
 * hand-edited file. The others check that bad rows block the whole import, with each fault named
 * by its line, and that an unknown title column rejects the file. readLines reads lines from an
 * in-memory buffer, and writeLines writes them to disk in a chosen encoding.
 */
#include "output/exchange/mastercsv.h"

#include "db/transaction.h"
#include "fixedclock.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "scriptedmessages.h"
#include "testdatabase.h"
#include "tools/shiftjis.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::masters;
using namespace vela::output;
using vela::test::exec;
using vela::test::ScriptedMessages;

// Lets TextEncoding serve as a QTest data column.
Q_DECLARE_METATYPE(vela::output::TextEncoding)

namespace {

// MAS_BUZAI as "BL-BM-BS name spec unit price" in code order.
QStringList materialRows(db::Connection &c)
{
    db::Transaction tx(c);
    QStringList out;
    for (const db::Row &r : tx.query(u"select * from MAS_BUZAI order by BL_KUBUN,BM_KUBUN,"
                                     "BS_KUBUN"_qs))
        out.append(QStringLiteral("%1-%2-%3 %4 %5 %6 %7")
                           .arg(*r.int64(u"BL_KUBUN"_qs))
                           .arg(*r.int64(u"BM_KUBUN"_qs))
                           .arg(*r.int64(u"BS_KUBUN"_qs))
                           .arg(r.textOrEmpty(u"NAME01"_qs),
                                r.textOrEmpty(u"NAME02"_qs),
                                r.textOrEmpty(u"TANI"_qs))
                           .arg(qint64(r.real(u"KIN_02"_qs).value_or(-1))));
    return out;
}

void writeLines(const QString &path, const QStringList &lines, TextEncoding encoding)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (const QString &line : lines) {
        // Each line, the last included, ends in CRLF.
        const QString text = line + u"\r\n"_qs;
        if (encoding == TextEncoding::Utf8)
            file.write(text.toUtf8());
        else
            file.write(tools::encodeCp932(text).bytes);
    }
}

// A master file of these lines, read.
MasterFile readLines(const QStringList &lines, const MasterTable &table)
{
    // Always UTF-8 and read without a parent, unlike the path-based reads, which pass
    // board.parent.
    QByteArray bytes = (lines.join(u"\r\n"_qs) + u"\r\n"_qs).toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return readMasterCsv(buffer, table);
}

} // namespace

class MasterCsvTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_database = std::make_unique<test::TestDatabase>(u"mastercsv"_qs);
        for (const QString &ddl : schema::estimateDatabaseDdl())
            schema::runDdl(m_database->connection(), ddl);
    }
    void init()
    {
        exec(m_database->connection(), u"delete from MAS_BUZAI"_qs);
        // A row imported without a number is expected to appear as 1-1-11, one past this generator
        // value.
        exec(m_database->connection(), u"SET GENERATOR BUZAI_ID TO 10"_qs);
        exec(m_database->connection(),
             u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI,KIN_02) "
             "VALUES (1,1,1,'石膏ボード','12.5mm','枚',980)"_qs);
        exec(m_database->connection(),
             u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI,KIN_02) "
             "VALUES (1,1,2,'合板 \"特\"','構造用, 12mm','枚',2000)"_qs);
    }
    void cleanupTestCase() { m_database.reset(); }

    void anExportedFileImportsBackWithItsChanges_data();
    void anExportedFileImportsBackWithItsChanges();
    void aFileWithOneBadRowWritesNothingAndNamesTheLines();
    void aTitleThatIsNoColumnRefusesTheFile();

private:
    std::unique_ptr<test::TestDatabase> m_database;
};

void MasterCsvTest::anExportedFileImportsBackWithItsChanges_data()
{
    QTest::addColumn<TextEncoding>("encoding");
    QTest::newRow("Shift-JIS") << TextEncoding::ShiftJis;
    QTest::newRow("UTF-8") << TextEncoding::Utf8;
}

void MasterCsvTest::anExportedFileImportsBackWithItsChanges()
{
    QFETCH(TextEncoding, encoding);
    db::Connection &c = m_database->connection();
    ScriptedMessages messages;
    test::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    MasterEditor editor(c, messages, clock, u"PC-3"_qs);
    const MasterTable &table = masterTable(MasterKind::Materials);
    // Rows under BL 1 and BM 1 without retired ones; the same parent is given to readMasterCsv, so
    // rows from a file without those columns land under 1-1.
    const MasterFilter board{.parent = {qint64(1), qint64(1)}, .withRetired = false};

    QTemporaryDir dir;
    const QString path = dir.filePath(u"部材.csv"_qs);
    QCOMPARE(writeMasterCsv(path, table, *editor.read(table, board), encoding, messages),
             WriteOutcome::Written);
    MasterFile file = readMasterCsv(path, table, board.parent);
    QVERIFY(!file.error);
    QVERIFY2(file.faults.isEmpty(), qPrintable(file.faults.join(u'|')));
    QCOMPARE(file.rows.size(), size_t(2));
    // The first read-back record equals the database's first record, so every exported column
    // survives the encoding.
    QCOMPARE(file.rows.front().record, editor.read(table, board)->front());

    // A price changed by hand and a new row with only a name, a unit and a price.
    QStringList lines = {u"名称,単位,単価,番号"_qs,
                         u"\"石膏ボード\",枚,\"1,050\",1"_qs,
                         u"ケイカル板,枚,1800,"_qs};
    writeLines(path, lines, encoding);
    file = readMasterCsv(path, table, board.parent);
    QVERIFY2(file.faults.isEmpty(), qPrintable(file.faults.join(u'|')));
    // Two rows are written, the changed price and the new row; the 合板 row, absent from the file,
    // stays as it was.
    QCOMPARE(editor.import(table, file.columns, file.rows), std::optional<int>(2));
    // "1,050" becomes 1050, and the new row's empty NAME02 leaves two spaces.
    QCOMPARE(materialRows(c),
             (QStringList{u"1-1-1 石膏ボード 12.5mm 枚 1050"_qs,
                          u"1-1-2 合板 \"特\" 構造用, 12mm 枚 2000"_qs,
                          u"1-1-11 ケイカル板  枚 1800"_qs}));
    QVERIFY(messages.shown.isEmpty());
}

void MasterCsvTest::aFileWithOneBadRowWritesNothingAndNamesTheLines()
{
    db::Connection &c = m_database->connection();
    const QStringList before = materialRows(c);
    ScriptedMessages messages;
    test::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    MasterEditor editor(c, messages, clock, u"PC-3"_qs);
    const MasterTable &table = masterTable(MasterKind::Materials);
    const QStringList lines = {u"大区分,中区分,番号,名称,単価"_qs,
                               u"1,1,1,石膏ボード,990"_qs,
                               u"1,1,5,新しい部材,abc"_qs,
                               u"1,1,,,100"_qs,
                               u"1,1,7,ケイカル板,1800"_qs,
                               u"1,1,7,ケイカル板,1900"_qs};
    MasterFile file = readLines(lines, table);
    QCOMPARE(file.faults, QStringList{u"3 行目: 単価に「abc」は入力できません。"_qs});
    // The unreadable row is dropped, leaving four of the five data rows.
    QCOMPARE(file.rows.size(), size_t(4));
    // One bad row makes import return no count; comparing with `before` shows nothing was written,
    // not even the good rows.
    QVERIFY(!editor.import(table, file.columns, file.rows));
    QCOMPARE(messages.shown.size(), 1);
    const QString notice = messages.shown.front();
    QVERIFY2(notice.contains(u"4 行目: 名称を入力して下さい。"_qs), qPrintable(notice));
    QVERIFY2(notice.contains(u"6 行目: 番号 7 はファイルに二度あります。"_qs), qPrintable(notice));
    QCOMPARE(materialRows(c), before);
}

void MasterCsvTest::aTitleThatIsNoColumnRefusesTheFile()
{
    const MasterFile file
            = readLines({u"名称,色"_qs, u"A,赤"_qs}, masterTable(MasterKind::Materials));
    QVERIFY(file.error);
    QCOMPARE(file.error->text(), u"1 行目 「色」: 部材マスターの列ではありません。"_qs);
}

QTEST_GUILESS_MAIN(MasterCsvTest)
#include "mastercsvtest.moc"
