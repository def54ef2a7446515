/*
 * Checks ColumnMapping, which reads a delimited material list, proposes a target column for each
 * header, lets the caller change targets, and imports the records into M_2X2. Each test builds a
 * Prepared (work database, scripted messages, temporary folder), writes its list through fileOf,
 * opens a mapping over it and inspects targets, examples, record counts or the imported rows.
 * prepareFileImport has to succeed before each mapping is built. Whether a saved correspondence
 * applies on open depends on the marker file inside the test's folder.
 */
#include "output/exchange/columnmapping.h"

#include "db/transaction.h"
#include "sheet/clipboard.h"
#include "sheet/line.h"
#include "sheet/sheetdata.h"

#include "scriptedmessages.h"
#include "testlines.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::output;

class ColumnMappingTest : public QObject
{
    Q_OBJECT
private slots:
    void knownHeadersMapThemselves();
    void savedCorrespondenceAppliesOnlyWhileTheMarkerExists();
    void firstLineAsDataMakesItRecordOne();
    void importWritesEveryRecordIntoTheClipboard();
    void numberFieldThatIsNoNumberRefusesTheImport();
    void theImportLeavesWhatWasCutOnTheClipboard();
};

namespace {
// A material list of these lines, written as Shift-JIS and read; each a file of its own, which
// lives as long as the test program.
MappingFile fileOf(const QStringList &lines, QString name = {})
{
    // Static, so every list file written during the run shares one folder, and the counter gives
    // distinct default names list-1.csv, list-2.csv and so on.
    static QTemporaryDir folder;
    static int files = 0;
    if (name.isEmpty())
        name = u"list-%1.csv"_qs.arg(++files);
    const QString path = folder.filePath(name);
    // Own message sink, so that writing the fixture leaves the test's recorded messages untouched.
    test::ScriptedMessages quiet;
    // qFatal ends the whole test program, because no test can go on without its list.
    if (writeExchangeFile(path, lines, quiet) != WriteOutcome::Written)
        qFatal("could not write %s", qPrintable(path));
    const MappingParse parse = readMappingFile(path);
    if (parse.error)
        qFatal("%s", qPrintable(parse.error->text()));
    return parse.file;
}

// Flattens the columns into (name, target) pairs so that QCOMPARE prints both sides of a mismatch
// readably.
std::vector<std::pair<QString, int>> targets(ColumnMapping &mapping)
{
    std::vector<std::pair<QString, int>> list;
    for (const MappingColumn &c : mapping.columns())
        list.emplace_back(c.name, c.target);
    return list;
}

// Members are built in declaration order, so the database exists before the constructor prepares
// the import on it.
struct Prepared
{
    test::WorkDatabase db;
    test::ScriptedMessages messages;
    QTemporaryDir folder;
    Prepared() { QVERIFY(prepareFileImport(db.connection(), messages)); }
    // The marker lives in the per-test folder, so each test starts without one until
    // saveCorrespondence creates it.
    QString marker() const { return folder.filePath(u"部材CSV.OK"_qs); }
};

const QStringList materials = {u"品番,名称,数　量,単位,単価,メーカー"_qs,
                               u"A-1,\"石膏ボード, 12.5\",10,枚,\"1,200\",甲社"_qs,
                               u"A-2,ビス,2.555,箱,850,乙社"_qs};
} // namespace

void ColumnMappingTest::knownHeadersMapThemselves()
{
    Prepared p;
    ColumnMapping mapping(p.db.connection(), p.messages, fileOf(materials), p.marker());
    QVERIFY(mapping.open());
    using Target = std::pair<QString, int>;
    // Known headers get their target numbers. 品番 and メーカー stay at 0 because no correspondence has
    // been saved.
    QCOMPARE(targets(mapping),
             (std::vector<Target>{{u"品番"_qs, 0},
                                  {u"名称"_qs, 2},
                                  {u"数　量"_qs, 5},
                                  {u"単位"_qs, 4},
                                  {u"単価"_qs, 7},
                                  {u"メーカー"_qs, 0}}));
    const std::vector<MappingColumn> columns = mapping.columns();
    // The example shows record 1, with the quotes stripped and the inner comma kept.
    QCOMPARE(columns[1].example, u"石膏ボード, 12.5"_qs);
    QCOMPARE(columns[2].targetName, u"見積数量"_qs);
    // The header line is not a record: three lines give 2.
    QCOMPARE(mapping.recordCount(), 2);
    // Records are numbered from 1, so 2 is the last one and 3 is refused.
    QVERIFY(mapping.showRecord(2));
    QCOMPARE(mapping.columns()[1].example, u"ビス"_qs);
    QVERIFY(!mapping.showRecord(3));
}

void ColumnMappingTest::savedCorrespondenceAppliesOnlyWhileTheMarkerExists()
{
    Prepared p;
    {
        ColumnMapping mapping(p.db.connection(), p.messages, fileOf(materials), p.marker());
        QVERIFY(mapping.open());
        // Column numbers count from 1 in file order: 1 is 品番 and 6 is メーカー.
        mapping.setTarget(1, 13); // 品番 → 部材CD
        mapping.setTarget(6, 12); // メーカー → 発注先名
        QVERIFY(mapping.saveCorrespondence());
        QVERIFY(QFile::exists(p.marker()));
    }
    // Another file with the same columns in another order finds them by name.
    const QStringList reordered = {u"メーカー,名称,品番"_qs, u"甲社,板,A-9"_qs};
    // Each new mapping session is prepared again before it is built.
    QVERIFY(prepareFileImport(p.db.connection(), p.messages));
    {
        ColumnMapping mapping(p.db.connection(), p.messages, fileOf(reordered), p.marker());
        QVERIFY(mapping.open());
        using Target = std::pair<QString, int>;
        // Matching by name: メーカー takes 12 and 品番 takes 13, although they now stand in columns 1
        // and 3.
        QCOMPARE(targets(mapping),
                 (std::vector<Target>{{u"メーカー"_qs, 12}, {u"名称"_qs, 2}, {u"品番"_qs, 13}}));
        // 対応CD呼出 takes the saved targets by column number instead.
        QVERIFY(mapping.recallCorrespondence());
        QCOMPARE(targets(mapping),
                 (std::vector<Target>{{u"メーカー"_qs, 13}, {u"名称"_qs, 2}, {u"品番"_qs, 5}}));
    }
    // Without the marker, the saved names are ignored and the unknown headers fall back to 0.
    QVERIFY(QFile::remove(p.marker()));
    QVERIFY(prepareFileImport(p.db.connection(), p.messages));
    ColumnMapping mapping(p.db.connection(), p.messages, fileOf(reordered), p.marker());
    QVERIFY(mapping.open());
    using Target = std::pair<QString, int>;
    QCOMPARE(targets(mapping),
             (std::vector<Target>{{u"メーカー"_qs, 0}, {u"名称"_qs, 2}, {u"品番"_qs, 0}}));
}

void ColumnMappingTest::firstLineAsDataMakesItRecordOne()
{
    Prepared p;
    // Tab-separated lines with no header line.
    const QStringList headless = {u"A-1\t石膏ボード\t10"_qs, u"A-2\tビス\t3"_qs};
    ColumnMapping mapping(p.db.connection(), p.messages, fileOf(headless), p.marker());
    QVERIFY(mapping.open());
    // By default the first line is taken as the header, leaving one record.
    QCOMPARE(mapping.recordCount(), 1);
    mapping.setFirstLineIsData(true);
    QCOMPARE(mapping.recordCount(), 2);
    const std::vector<MappingColumn> columns = mapping.columns();
    // Once the first line is data, columns are named by their number.
    QCOMPARE(columns[1].name, u"2"_qs);
    QCOMPARE(columns[1].example, u"石膏ボード"_qs);
    mapping.setTarget(2, 2);
    mapping.setTarget(3, 5);
    // importRecords returns the number of records written, and CNT numbers them from 1 in file
    // order.
    QCOMPARE(mapping.importRecords(), 2);
    db::Transaction tx(p.db.connection());
    const auto rows = tx.query(u"select CNT,NAME01,M_KAZU from M_2X2 order by CNT"_qs);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].text(u"NAME01"_qs), u"石膏ボード"_qs);
    QCOMPARE(rows[1].int64(u"CNT"_qs), 2);
}

void ColumnMappingTest::importWritesEveryRecordIntoTheClipboard()
{
    Prepared p;
    QStringList file = materials;
    // Adds a name longer than one field, a full-width digit as quantity and an empty unit price.
    file.append(u"A-3,\"とても長い名称の部材でございます一二三四五六七八九十\",１,式,,丙社"_qs);
    ColumnMapping mapping(p.db.connection(), p.messages, fileOf(file), p.marker());
    QVERIFY(mapping.open());
    mapping.setTarget(1, 13);
    mapping.setTarget(6, 12);
    std::vector<int> progress;
    // The callback gets each record number from 1, and returning true lets the import go on.
    QCOMPARE(mapping.importRecords([&](int record, int) {
        progress.push_back(record);
        return true;
    }),
             3);
    QCOMPARE(progress, (std::vector<int>{1, 2, 3}));
    db::Transaction tx(p.db.connection());
    std::vector<sheet::Line> lines;
    for (const db::Row &r : tx.query(u"select * from M_2X2 order by CNT"_qs))
        lines.push_back(sheet::lineFromRow(r));
    QCOMPARE(lines.size(), size_t(3));
    QCOMPARE(lines[0].name01, u"石膏ボード, 12.5"_qs);
    QCOMPARE(lines[0].bCd, u"A-1"_qs);
    QCOMPARE(lines[0].sName, u"甲社"_qs);
    // The quoted "1,200" is read as 1200.
    QCOMPARE(lines[0].kin02, 1200);
    // The budget quantity follows the estimate quantity; quantities keep two decimals.
    QCOMPARE(lines[1].mKazu, 25500);
    // 2.555 becomes 25500: with 1 stored as 10000 (see below), that is 2.55, the third decimal
    // dropped rather than rounded up.
    QCOMPARE(lines[1].jKazu, 25500);
    // A name beyond 40 half-width units continues in the specification.
    QCOMPARE(lines[2].name01, u"とても長い名称の部材でございます一二三四"_qs);
    // The first 20 full-width characters fill the 40 half-width units. The remaining 6 go to
    // name02.
    QCOMPARE(lines[2].name02, u"五六七八九十"_qs);
    QCOMPARE(lines[2].mKazu, 10000);
    // An empty unit-price field leaves the price unset.
    QVERIFY(!lines[2].kin02);
}

void ColumnMappingTest::numberFieldThatIsNoNumberRefusesTheImport()
{
    Prepared p;
    {
        db::Transaction tx(p.db.connection());
        // A row already present, to show that a refused import leaves M_2X2 as it was.
        tx.exec(u"insert into M_2X2 (CNT,NAME01) values (1,'残す')"_qs);
        tx.commit();
    }
    QStringList file = materials;
    // The kanji numeral 十 is not accepted as a quantity, unlike the full-width １ above.
    file.append(u"A-4,釘,十,本,5,丁社"_qs);
    ColumnMapping mapping(p.db.connection(), p.messages, fileOf(file, u"資材.csv"_qs), p.marker());
    QVERIFY(mapping.open());
    QVERIFY(!mapping.importRecords());
    QVERIFY2(p.messages.shown.last().contains(u"「資材.csv」"_qs),
             qPrintable(p.messages.shown.last()));
    QVERIFY(p.messages.shown.last().contains(u"4 行目 3 列目（数　量）"_qs));
    db::Transaction tx(p.db.connection());
    // Only the earlier row remains, so nothing of the two valid records was written.
    QCOMPARE(tx.queryOne(u"select count(*) as N from M_2X2"_qs).int64(u"N"_qs), 1);
}

// ファイル取込 hands its lines over through M_2X2; what the user cut meanwhile waits on the
// clipboard and is pasted afterwards with its lower sheet.
void ColumnMappingTest::theImportLeavesWhatWasCutOnTheClipboard()
{
    Prepared p;
    const sheet::SheetPosition summary = sheet::SheetPosition::summary();
    {
        db::Transaction tx(p.db.connection());
        // A work type with one breakdown line under it.
        sheet::insertLines(tx,
                           {test::pricedLine({1, 0, 0, 1}, u"切った工事"_qs, u"1"_qs, 500),
                            test::pricedLine({1, 1, 0, 1}, u"切った内訳"_qs, u"1"_qs, 500)});
        test::ScriptedMessages yes({true});
        // The confirmation is answered yes. One summary row is cut, and its breakdown line goes
        // along with it.
        QCOMPARE(sheet::cutRows(tx, summary, {{1, 0, 0, 1}}, yes), std::optional(1));
        tx.commit();
    }
    ColumnMapping mapping(p.db.connection(), p.messages, fileOf(materials), p.marker());
    QVERIFY(mapping.open());
    // No setTarget calls here: the known headers alone carry the import.
    QCOMPARE(mapping.importRecords(), 2);

    db::Transaction tx(p.db.connection());
    // The imported lines are pasted first, then the ordinary paste brings back the cut work type.
    QCOMPARE(sheet::pasteRows(
                     tx, summary, std::nullopt, p.messages, sheet::PasteFrom::ImportedLines),
             std::optional(2));
    QCOMPARE(sheet::pasteRows(tx, summary, std::nullopt, p.messages), std::optional(1));
    QStringList names;
    for (const db::Row &r :
         tx.query(u"select NAME01 from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN"_qs))
        names.append(r.text(u"NAME01"_qs).value_or(QString()));
    // The imported rows come first, then the cut work type followed by its breakdown line.
    QCOMPARE(names,
             (QStringList{u"石膏ボード, 12.5"_qs, u"ビス"_qs, u"切った工事"_qs, u"切った内訳"_qs}));
}

QTEST_GUILESS_MAIN(ColumnMappingTest)
#include "columnmappingtest.moc"
