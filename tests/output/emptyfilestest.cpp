// Files that are not what they claim, for every reader: empty, one line, a line without end, over
// the size limit.
#include "output/exchange/columnmapping.h"
#include "output/exchange/estimatetransfer.h"
#include "output/exchange/mappingfile.h"
#include "output/exchange/mastercsv.h"
#include "output/exchange/mitimport.h"
#include "output/exchange/takeoff.h"

#include "db/transaction.h"
#include "fixedclock.h"
#include "masters/masters.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "scriptedmessages.h"
#include "sheet/cover.h"
#include "sheet/sheetdata.h"
#include "testlines.h"
#include "tools/csvreader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::output;

namespace {

// The value selects both the import path that import runs and the tables that state snapshots for
// the same row.
enum class Reader { Transfer, Mit, MaterialList, MasterCsv, PostalCodes, Takeoff };

// Each row becomes one string, its cells in toDebugString form joined by '|', so a before and
// after snapshot compare with a single QCOMPARE; row order is whatever the SQL gives.
QStringList rowsOf(db::Connection &c, const QString &sql)
{
    db::Transaction tx(c);
    QStringList rows;
    for (const db::Row &row : tx.query(sql)) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells.append(row.at(i).toDebugString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

} // namespace

// Lets QTest::addColumn<Reader> and QFETCH carry the enum through the data table.
Q_DECLARE_METATYPE(Reader)

// A file with no data lines, a 10 MB line without a line end, or a file over the size limit is
// refused by every reader with its message, and whatever the reader would replace stays as it
// was: the working set, the clipboard, a master, the postal-code dictionary.
class EmptyFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all rows, and no row resets the databases, so every refused import must
    // leave the seeded rows for the rows that follow.
    void initTestCase();
    void aFileWithoutDataIsRefusedAndChangesNothing_data();
    void aFileWithoutDataIsRefusedAndChangesNothing();

private:
    // What the reader of the row would change, as text; and the import run, its notices kept.
    QStringList state(Reader reader);
    bool import(Reader reader, const QString &path, test::ScriptedMessages &messages);

    std::unique_ptr<test::WorkDatabase> m_work;
    std::unique_ptr<test::TestDatabase> m_estimate;
    // Test files are written here, and the transfer and mapping readers are given this folder or a
    // file inside it.
    QTemporaryDir m_folder;
};

void EmptyFilesTest::initTestCase()
{
    m_work = std::make_unique<test::WorkDatabase>(u"emptyfiles"_qs);
    m_estimate = std::make_unique<test::TestDatabase>(u"emptyfilesmasters"_qs);
    // The estimate database starts without tables; every schema statement is run so that MAS_BUZAI
    // and LOOK_ZIP exist.
    for (const QString &ddl : schema::estimateDatabaseDdl())
        schema::runDdl(m_estimate->connection(), ddl);
    test::ScriptedMessages messages;
    // A failure here aborts the test case, since no reader of the working set can run unprepared.
    QVERIFY(prepareFileImport(m_work->connection(), messages));

    // Something of each kind that a refused file must leave alone.
    db::Transaction tx(m_work->connection());
    // A cover and two lines give the Transfer, Mit and Takeoff snapshots something that a
    // replacement would visibly change.
    sheet::CoverHeader h;
    h.names[0] = u"手元の見積"_qs;
    sheet::storeCover(tx, h);
    sheet::insertLines(tx,
                       {test::pricedLine({1, 0, 0, 1}, u"手元の工事"_qs, u"1"_qs, 3000, 2000),
                        test::pricedLine({1, 1, 0, 1}, u"手元の内訳"_qs, u"1"_qs, 3000, 2000)});
    // The clipboard row that the MaterialList snapshot reads.
    tx.exec(u"insert into M_2X2 (CNT,NAME01) values (1,'手元のクリップボード')"_qs);
    tx.commit();
    db::Transaction masters(m_estimate->connection());
    masters.exec(u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01) VALUES "
                 "(1,1,1,'石膏ボード')"_qs);
    // One postal code with an old name, read back by the PostalCodes snapshot.
    masters.exec(u"INSERT INTO LOOK_ZIP (ZIP_CD,KEN_NAME) VALUES ('9999999','古い')"_qs);
    masters.commit();
}

QStringList EmptyFilesTest::state(Reader reader)
{
    switch (reader) {
    case Reader::Transfer:
    case Reader::Mit:
    case Reader::Takeoff:
        // Transfer, Mit and Takeoff all write the working set, so they share one snapshot of M_1
        // followed by the lines of M_2W.
        return rowsOf(m_work->connection(), u"select * from M_1"_qs)
               + rowsOf(m_work->connection(), u"select * from M_2W order by L_KUBUN,M_KUBUN"_qs);
    case Reader::MaterialList:
        return rowsOf(m_work->connection(), u"select * from M_2X2 order by CNT"_qs);
    case Reader::MasterCsv:
        return rowsOf(m_estimate->connection(), u"select * from MAS_BUZAI"_qs);
    case Reader::PostalCodes:
        return rowsOf(m_estimate->connection(), u"select * from LOOK_ZIP order by ZIP_CD"_qs);
    }
    return {};
}

bool EmptyFilesTest::import(Reader reader, const QString &path, test::ScriptedMessages &messages)
{
    db::Connection &work = m_work->connection();
    db::Connection &estimate = m_estimate->connection();
    switch (reader) {
    case Reader::Transfer:
        return bool(importTransfer(work, messages, path, m_folder.path()));
    case Reader::Mit:
        return bool(importMitFile(work, messages, path));
    case Reader::MaterialList: {
        // The material list and the master CSV are parsed first; a parse error is turned into a
        // notice here through readRefusal, so the test still expects exactly one shown message,
        // and only a parsed file reaches the importer.
        const MappingParse parse = readMappingFile(path);
        if (parse.error) {
            messages.notice(readRefusal(path, *parse.error));
            return false;
        }
        ColumnMapping mapping(work, messages, parse.file, m_folder.filePath(u"部材CSV.OK"_qs));
        // importRecords runs only if open succeeded, because && stops at the first false.
        return mapping.open() && mapping.importRecords();
    }
    case Reader::MasterCsv: {
        const masters::MasterTable &table = masters::masterTable(masters::MasterKind::Materials);
        const MasterFile file = readMasterCsv(path, table, {qint64(1), qint64(1)});
        if (file.error) {
            messages.notice(readRefusal(path, *file.error));
            return false;
        }
        test::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
        masters::MasterEditor editor(estimate, messages, clock, u"PC-3"_qs);
        return bool(editor.import(table, file.columns, file.rows));
    }
    case Reader::PostalCodes:
        return bool(masters::Masters(estimate, messages).importPostalFile(path));
    case Reader::Takeoff:
        return bool(TakeoffDesk(work, estimate, messages).importFile(path, u"仕上積算"_qs));
    }
    return false;
}

// Each of the 6 readers gets an empty, a long-line and an oversized row, plus a one-line row when
// it has a title line; PostalCodes has none, giving 6 × 3 + 5 = 23 rows.
void EmptyFilesTest::aFileWithoutDataIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("limit"); // megabytes
    const std::vector<std::tuple<Reader, const char *, QByteArray>> readers = {
            {Reader::Transfer, "a.MIZ", QByteArray("4711\r\n")},
            {Reader::Mit, "a.CSV", QByteArray("M_NO,L_KUBUN,M_KUBUN\r\n")},
            {Reader::MaterialList, "list.CSV", u"品番,名称,単価\r\n"_qs.toUtf8()},
            {Reader::MasterCsv, "部材.csv", u"名称,単価\r\n"_qs.toUtf8()},
            {Reader::PostalCodes, "KEN_ALL.CSV", QByteArray()},
            {Reader::Takeoff, "takeoff.csv", u"部位,仕上,数量\r\n"_qs.toUtf8()},
    };
    // 10 × 1024 × 1024 bytes of 'x' with no line end at all, refused under the usual limit.
    const QByteArray longLine(10 * 1024 * 1024, 'x');
    QByteArray large;
    // The copies stop once the size reaches 1536 × 1024 bytes, just over 1.5 MiB, which exceeds
    // the 1 MB limit set for that row.
    while (large.size() < 1536 * 1024)
        large += "7,1,0,0,,,,x,,,,,1,1,,,,,,,,1,0\r\n";
    for (const auto &[reader, name, oneLine] : readers) {
        const QString file = QString::fromUtf8(name);
        const qint64 usual = tools::defaultReadLimitMegabytes;
        // The empty and one-line rows expect an empty reason; QString::contains on an empty string
        // is always true, so for them only the refusal, the single message and the unchanged state
        // are checked.
        QTest::addRow("%s empty", name) << reader << file << QByteArray() << QString() << usual;
        if (!oneLine.isEmpty())
            QTest::addRow("%s one line", name) << reader << file << oneLine << QString() << usual;
        QTest::addRow("%s 10 MB line without end", name)
                << reader << file << longLine << u"行が長すぎます"_qs << usual;
        QTest::addRow("%s over the size limit", name)
                << reader << file << large << u"大きすぎます"_qs << qint64(1);
    }
}

void EmptyFilesTest::aFileWithoutDataIsRefusedAndChangesNothing()
{
    QFETCH(Reader, reader);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(qint64, limit);
    const QString path = m_folder.filePath(name);
    QFile file(path);
    // Truncate matters because every reader reuses its file name across rows, and a shorter file
    // must not keep the tail of the previous one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    const QStringList before = state(reader);

    // The limit is put back before any check runs, so a failing check cannot leave the 1 MB limit
    // in force for later rows.
    tools::setReadLimitMegabytes(limit);
    test::ScriptedMessages messages;
    const bool imported = import(reader, path, messages);
    tools::setReadLimitMegabytes(tools::defaultReadLimitMegabytes);

    QVERIFY(!imported);
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.first().contains(reason), qPrintable(messages.shown.first()));
    // The message must stay under 400 characters; one that quoted the 10 MB line back would fail
    // here.
    QVERIFY2(messages.shown.first().size() < 400, qPrintable(messages.shown.first()));
    // The same snapshot after the import must equal the one taken before it.
    QCOMPARE(state(reader), before);
}

QTEST_GUILESS_MAIN(EmptyFilesTest)
#include "emptyfilestest.moc"
