// The files of the exchange written onto a full disk.
#include "output/exchange/estimatetransfer.h"
#include "output/exchange/mastercsv.h"
#include "output/exchange/sheetcsv.h"
#include "output/exchange/workbook.h"

#include "db/transaction.h"
#include "scriptedmessages.h"
#include "sheet/cover.h"
#include "sheet/sheetdata.h"
#include "smalldisk.h"
#include "testlines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::output;

namespace {

// The value selects which exporter write calls for the row.
enum class Writer { Transfer, SheetCsv, MasterCsv, Workbook };

// An unreadable or missing file yields an empty array, so the first write's non-empty check also
// proves the file exists.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Lets the data table and QFETCH carry Writer.
Q_DECLARE_METATYPE(Writer)

// Each writer of the exchange, onto a disk without room over a file it wrote before: the old
// file stays as it was, no temporary file is left, and the user reads
// "ファイルに書き込めませんでした。" with the disk named as full — never that all went well.
class FullDiskTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void aFullDiskKeepsTheOldFileAndSaysSo_data();
    void aFullDiskKeepsTheOldFileAndSaysSo();

private:
    // Exporters that return a testable result rather than a WriteOutcome are mapped to Written or
    // Failed, so each row compares one type.
    WriteOutcome write(Writer writer, const QString &path, test::ScriptedMessages &messages);

    std::unique_ptr<test::WorkDatabase> m_work;
    QTemporaryDir m_workFolder;
};

void FullDiskTest::initTestCase()
{
    // Cover number 12 and 200 priced lines give the transfer file and the workbook content to
    // write.
    m_work = std::make_unique<test::WorkDatabase>(u"fulldisk"_qs);
    db::Transaction tx(m_work->connection());
    sheet::CoverHeader h;
    h.estimateNo = 12;
    h.names[0] = u"山田 太郎"_qs;
    h.estimateDate = QDate(2026, 4, 1);
    sheet::storeCover(tx, h);
    std::vector<sheet::Line> lines;
    for (qint64 l = 1; l <= 200; ++l)
        lines.push_back(test::pricedLine({l, 0, 0, l}, u"工事 %1"_qs.arg(l), u"1"_qs, 1000, 800));
    sheet::insertLines(tx, lines);
    tx.commit();
}

WriteOutcome
FullDiskTest::write(Writer writer, const QString &path, test::ScriptedMessages &messages)
{
    switch (writer) {
    case Writer::Transfer:
        return exportTransfer(m_work->connection(),
                              messages,
                              {path, m_workFolder.path(), defaultViewCaption(), {}})
                       ? WriteOutcome::Written
                       : WriteOutcome::Failed;
    case Writer::SheetCsv: {
        GridTable grid{{u"名称"_qs, u"金額"_qs}, {}};
        // 2000 rows make a file of some size for the full disk to refuse.
        for (int i = 0; i < 2000; ++i)
            grid.rows.push_back({u"工事 %1"_qs.arg(i), u"1,000"_qs});
        return writeGridCsv(path, grid, messages);
    }
    case Writer::MasterCsv: {
        const masters::MasterTable &table = masters::masterTable(masters::MasterKind::Units);
        std::vector<masters::MasterRecord> records;
        for (int i = 0; i < 2000; ++i) {
            masters::MasterRecord r = masters::newRecord(table, {});
            r.values[size_t(table.fieldIndex(u"NAME"_qs))] = u"単位 %1"_qs.arg(i);
            records.push_back(r);
        }
        return writeMasterCsv(path, table, records, TextEncoding::Utf8, messages);
    }
    case Writer::Workbook:
        return exportWorkbook(m_work->connection(), messages, {path, {}, {}, {}})
                       ? WriteOutcome::Written
                       : WriteOutcome::Failed;
    }
    return WriteOutcome::Failed;
}

void FullDiskTest::aFullDiskKeepsTheOldFileAndSaysSo_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QString>("name");
    QTest::newRow("transfer") << Writer::Transfer << u"12.MIZ"_qs;
    QTest::newRow("sheet CSV") << Writer::SheetCsv << u"見積 12 集計表.CSV"_qs;
    QTest::newRow("master CSV") << Writer::MasterCsv << u"単位マスター.csv"_qs;
    QTest::newRow("workbook") << Writer::Workbook << u"見積 12.xlsx"_qs;
}

void FullDiskTest::aFullDiskKeepsTheOldFileAndSaysSo()
{
    QFETCH(Writer, writer);
    QFETCH(QString, name);
    // A 1 MiB file system; mounting it needs root, so without it the row is skipped rather than
    // failed.
    SmallDisk disk(1024 * 1024);
    if (!disk.mounted())
        QSKIP("a small file system can only be mounted as root");
    const QString path = disk.filePath(name);
    test::ScriptedMessages messages;
    // The first write onto the empty disk must succeed, leaving the old file that the failed write
    // must not touch.
    QCOMPARE(write(writer, path, messages), WriteOutcome::Written);
    const QByteArray old = contentOf(path);
    QVERIFY(!old.isEmpty());

    disk.fill();
    // Clearing the messages makes the count below see only the failed write's messages.
    messages.shown.clear();
    QCOMPARE(write(writer, path, messages), WriteOutcome::Failed);
    QCOMPARE(messages.shown.size(), 1);
    const QString &told = messages.shown.first();
    QVERIFY2(told.contains(u"ファイルに書き込めませんでした。"_qs), qPrintable(told));
    QVERIFY2(told.contains(u"ディスクの空き容量が足りません。"_qs), qPrintable(told));
    QVERIFY2(told.contains(name), qPrintable(told));
    QCOMPARE(contentOf(path), old);
    disk.release();
    // After release only the target file may remain; QDir::Hidden also lists dot-named files, so a
    // leftover temporary file would show up here.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

QTEST_GUILESS_MAIN(FullDiskTest)
#include "fulldisktest.moc"
