// vela-takeoff as scripts use it, and the takeoff file's reader.
#include "output/exchange/takeoff.h"
#include "app/appsettings.h"
#include "app/session.h"
#include "db/transaction.h"
#include "schema/demodata.h"
#include "sheet/calculation.h"
#include "sheet/sheetdata.h"
#include "sheet/workingsheets.h"
#include "tools/shiftjis.h"

#include "scriptedmessages.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace vela;

namespace {

// The outcome of one converter run. An exit code of -1 means the process crashed, or it did not
// finish and nothing was read.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the converter with `--csv` and the file, from the office's program folder. It waits up to
// 60 seconds. On a timeout it returns a default Run: exit code -1 with empty output. A crash also
// gives -1, so only a normal exit reports the program's own code. Standard output and standard
// error are decoded as UTF-8.
Run takeoff(const QString &folder, const QString &csv)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(VELA_TAKEOFF), {QStringLiteral("--csv"), csv});
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// The file's bytes in Shift-JIS (CP932), so a test can feed the reader and the converter the same
// text in either encoding.
QByteArray cp932(const QString &text)
{
    return tools::encodeCp932(text).bytes;
}

// A workstation of the demo office.
struct DemoOffice
{
    // Declared before the session so that the folder exists when the session's settings are built
    // from it. Members initialise in declaration order.
    QTemporaryDir root{test::testServerRoot() + u"/takeoff-XXXXXX"_qs};
    app::Session session{app::loadSettings(test::testWorkstation(root.path()))};
    DemoOffice()
    {
        // Opens the session, then fills the estimate database with the demo masters, so part and
        // set names in a takeoff can resolve.
        session.open();
        schema::loadDemoData(session.estimate(), u"佐藤 健一"_qs);
    }
    QString folder() const { return session.settings().programFolder; }
    // Every working line in key order as "l-m-s name: figures". Comparing two of these shows
    // whether a run changed anything.
    QStringList workingLines()
    {
        db::Transaction tx(session.local());
        QStringList out;
        for (const db::Row &r :
             tx.query(u"select * from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN"_qs)) {
            const sheet::Line l = sheet::lineFromRow(r);
            out.append(u"%1-%2-%3 %4: %5"_qs.arg(l.key.l).arg(l.key.m).arg(l.key.s).arg(
                    l.name01.value_or(QString()), test::figures(l)));
        }
        return out;
    }
};

} // namespace

class TakeoffTest : public QObject
{
    Q_OBJECT
private slots:
    void aTakeoffFileIsReadOrRefusedAtItsLineAndColumn_data();
    void aTakeoffFileIsReadOrRefusedAtItsLineAndColumn();
    void theSampleTakeoffBecomesTheWorkingSetOfFactorsTimesQuantities();
    void aFaultyTakeoffIsRefusedAndLeavesTheWorkingSetAsItWas_data();
    void aFaultyTakeoffIsRefusedAndLeavesTheWorkingSetAsItWas();
    void aPartTakesNoMoreRowsThanItsBreakdownHolds();
    void unregisteredWorkInTheWindowIsNeverReplaced();
};

void TakeoffTest::aTakeoffFileIsReadOrRefusedAtItsLineAndColumn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("error");

    const QString body
            = u"部位,仕上,数量,場所\r\n# コメント\r\n\r\n床,フローリング張り,18.5,LDK\r\n"
              "2,3,\"1,200.25\",\r\n"_qs;
    const QStringList rows = {u"4 床/フローリング張り 185000 LDK"_qs, u"5 2/3 12002500 "_qs};
    QTest::newRow("UTF-8 with a title line, a comment and a quoted quantity")
            << utf8(body) << rows << QString();
    QTest::newRow("UTF-8 with a byte order mark")
            << QByteArray("\xEF\xBB\xBF") + utf8(body) << rows << QString();
    QTest::newRow("Shift-JIS") << cp932(body) << rows << QString();
    // Errors name the file line and the column by its title, and carry no rows. A row with only
    // two columns is reported at the column it lacks (3). A part of only a space counts as empty.
    QTest::newRow("a quantity that is no number")
            << utf8(u"床,フローリング張り,18.5\n床,フローリング張り,十\n"_qs) << QStringList()
            << u"2 行目 3 列目（数量）: 数量が数値ではありません。"_qs;
    QTest::newRow("a missing column")
            << utf8(u"床,フローリング張り,18.5\n\n床,フローリング張り\n"_qs) << QStringList()
            << u"3 行目 3 列目（数量）: 部位・仕上・数量の3列が必要です。"_qs;
    QTest::newRow("an empty part") << utf8(u" ,フローリング張り,18.5\n"_qs) << QStringList()
                                   << u"1 行目 1 列目（部位）: 部位がありません。"_qs;
    // An unclosed quote is placed by character within the line rather than by column.
    QTest::newRow("a quote left open") << utf8(u"床,\"フローリング張り,18.5\n"_qs) << QStringList()
                                       << u"1 行目 3 文字目: 引用符（\"）が閉じていません。"_qs;
    // The location is limited to 20 half-width or 10 full-width characters.
    QTest::newRow("a location longer than a remark")
            << utf8(u"床,フローリング張り,18.5,リビングダイニングキッチン東側\n"_qs)
            << QStringList()
            << u"1 行目 4 列目（場所）: 「リビングダイニングキッチン東側」が半角 20 文字（全角 10 "
               u"文字）を"
               "超えています。"_qs;
    QTest::newRow("too many columns")
            << utf8(u"床,フローリング張り,18.5,LDK,余分\n"_qs) << QStringList()
            << u"1 行目 5 列目: 列が多すぎます（4列まで）。"_qs;
    // A file holding only the title line has no position to report, so the message stands alone.
    QTest::newRow("nothing to take")
            << utf8(u"部位,仕上,数量\n"_qs) << QStringList() << u"取り込む行がありません。"_qs;
}

void TakeoffTest::aTakeoffFileIsReadOrRefusedAtItsLineAndColumn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);
    QFETCH(QString, error);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The buffer's bytes go straight to the reader, so encoding detection (BOM, UTF-8 or
    // Shift-JIS) is tested without any file.
    const output::TakeoffRead read = output::readTakeoffFile(buffer);

    // With no error the text compares as empty. Every data row expects an empty message, and every
    // error row expects no rows.
    QCOMPARE(read.error ? read.error->text() : QString(), error);
    QStringList got;
    for (const output::TakeoffRow &r : read.rows)
        got.append(u"%1 %2/%3 %4 %5"_qs.arg(r.line)
                           .arg(r.part, r.set)
                           .arg(r.quantity)
                           .arg(r.location));
    QCOMPARE(got, rows);
}

void TakeoffTest::theSampleTakeoffBecomesTheWorkingSetOfFactorsTimesQuantities()
{
    DemoOffice office;

    const Run run
            = takeoff(office.folder(), QStringLiteral(VELA_SOURCE_DIR "/docs/takeoff-sample.csv"));

    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Every composite line carries its set's price and cost × the takeoff quantity; each
    // component the factor × the quantity (two decimals) × its own price and cost.
    db::Transaction work(office.session.local());
    db::Transaction masters(office.session.estimate());
    // The sample's quantities ×10000. Both the wall and the ceiling carry the set クロス張り, so its
    // key adds the part number from bmKubun ("/2", "/3").
    std::map<QString, qint64> takeoff = {{u"フローリング張り"_qs, 185000},
                                         {u"クッションフロア張り"_qs, 42000},
                                         {u"クロス張り/2"_qs, 624000},
                                         {u"EP塗装"_qs, 128000},
                                         {u"クロス張り/3"_qs, 185000},
                                         {u"岩綿吸音板張り"_qs, 60000}};
    int composites = 0;
    qint64 estimate = 0;
    // Composite lines are the breakdown lines (M_KUBUN>0, S_KUBUN=0). Each one is checked against
    // its set's head row in MAS_SIAGE01, found by part and set number.
    for (const db::Row &r : work.query(
                 u"select * from M_2W where M_KUBUN>0 and S_KUBUN=0 order by L_KUBUN,M_KUBUN"_qs)) {
        const sheet::Line line = sheet::lineFromRow(r);
        QCOMPARE(line.kamoku, std::optional<qint64>(777));
        ++composites;
        QString key = line.name01.value_or(QString());
        if (key == u"クロス張り"_qs)
            key += u"/"_qs + QString::number(*line.bmKubun);
        QVERIFY2(takeoff.contains(key), qPrintable(key));
        const qint64 quantity = takeoff[key];
        const auto head
                = masters.queryOne(u"select * from MAS_SIAGE01 where BUI=:B and BANGOU=:N"_qs,
                                   {{u"B"_qs, *line.bmKubun}, {u"N"_qs, *line.bsKubun}});
        QCOMPARE(line.mKazu, std::optional<qint64>(quantity));
        // kin04 comes from the master's KIN_02 and kin03 from its KIN_01, each through lineAmount
        // with the takeoff quantity.
        QCOMPARE(line.kin04, sheet::lineAmount(quantity, qint64(*head.real(u"KIN_02"_qs)), false));
        QCOMPARE(line.kin03, sheet::lineAmount(quantity, qint64(*head.real(u"KIN_01"_qs)), false));
        estimate += *line.kin04;
        // The set's components in CNT order. They must match the detail lines under the composite
        // one for one.
        const auto parts = masters.query(
                u"select * from MAS_SIAGE02 where BUI=:B and BANGOU=:N order by CNT"_qs,
                {{u"B"_qs, *line.bmKubun}, {u"N"_qs, *line.bsKubun}});
        const std::vector<sheet::Line> details
                = sheet::selectSheet(work, sheet::SheetPosition::detail(line.key.l, line.key.m));
        QCOMPARE(details.size(), parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            // The factor is scaled ×10000 and rounded. The product is then truncated to two
            // decimals of the ×10000 quantity. For example, factor 1.05 gives 10500, and with
            // quantity 185000: 10500×185000/10000 = 194250, and /100×100 = 194200, that is 19.42.
            const qint64 factor = qRound64(*parts[i].real(u"TAN_SUU"_qs) * 10000);
            const qint64 q = factor * quantity / 10000 / 100 * 100;
            QCOMPARE(details[i].mKazu, std::optional<qint64>(q));
            QCOMPARE(details[i].kin04,
                     sheet::lineAmount(q, qint64(*parts[i].real(u"KIN_02"_qs)), false));
            QCOMPARE(details[i].name01, parts[i].text(u"NAME_01"_qs));
        }
    }
    // One composite line for each of the sample's six rows.
    QCOMPARE(composites, 6);
    // One summary line per part in file order, rolled up from its composite lines; the header
    // carries the total.
    QStringList summary;
    for (const sheet::Line &l : sheet::selectSheet(work, sheet::SheetPosition::summary())) {
        qint64 sum = 0;
        for (const sheet::Line &b :
             sheet::selectSheet(work, sheet::SheetPosition::breakdown(l.key.l)))
            sum += b.kin04.value_or(0);
        QCOMPARE(l.kin04, std::optional<qint64>(sum));
        summary.append(l.name01.value_or(QString()) + u" "_qs
                       + QString::number(l.kamoku.value_or(0)));
    }
    QCOMPARE(summary, (QStringList{u"床 9999"_qs, u"壁 9999"_qs, u"天井 9999"_qs}));
    const db::Row header = work.queryOne(u"select * from M_1"_qs);
    // The header's KIN_01 is the total of every composite kin04. NAME02 is the fixed prefix plus
    // the file's base name.
    QCOMPARE(header.int64(u"KIN_01"_qs), std::optional<qint64>(estimate));
    QCOMPARE(header.textOrEmpty(u"NAME02"_qs), u"仕上積算 takeoff-sample"_qs);
    // The first row's location lands in name03 of the first breakdown line.
    QCOMPARE(test::lineAt(work, 1, 1).name03, std::optional<QString>(u"LDK"_qs));
    QVERIFY2(run.out.contains(u"仕上 6 行を見積に書き込みました。"_qs), qPrintable(run.out));
}

void TakeoffTest::aFaultyTakeoffIsRefusedAndLeavesTheWorkingSetAsItWas_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("a quantity that is no number")
            << u"床,フローリング張り,18.5\n壁,クロス張り,abc\n"_qs
            << u"2 行目 3 列目（数量）: 数量が数値ではありません。"_qs;
    // These errors come from matching against the masters, not from reading. The line numbers
    // still count the blank line, as in "3 行目".
    QTest::newRow("a part the master does not have")
            << u"床,フローリング張り,18.5\n屋根,クロス張り,3\n"_qs
            << u"2 行目 1 列目（部位）: 部位「屋根」が部位マスターにありません。"_qs;
    QTest::newRow("a set the part does not have")
            << u"床,フローリング張り,18.5\n\n床,EP塗装,3\n"_qs
            << u"3 行目 2 列目（仕上）: 仕上「EP塗装」が部位「床」の仕上マスターにありません。"_qs;
}

void TakeoffTest::aFaultyTakeoffIsRefusedAndLeavesTheWorkingSetAsItWas()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    DemoOffice office;
    {
        db::Transaction tx(office.session.local());
        // A committed line that a refused takeoff must leave in place.
        sheet::insertLine(tx, test::pricedLine({1, 0, 0, 1}, u"既存の工事"_qs, u"1"_qs, 1000, 800));
        tx.commit();
    }
    const QStringList before = office.workingLines();
    const QString path = office.root.filePath(u"faulty.csv"_qs);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written in Shift-JIS, so the converter's encoding detection is part of the run.
    file.write(cp932(text));
    file.close();

    const Run run = takeoff(office.folder(), path);

    // Exit code 1 with the reason on standard error. The working lines must match the snapshot
    // exactly, so a refusal is all or nothing.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QCOMPARE(office.workingLines(), before);
}

void TakeoffTest::aPartTakesNoMoreRowsThanItsBreakdownHolds()
{
    // Each row of a part becomes a line of the part's breakdown, whose line numbers are small
    // integers: a row past them is refused at its line, before anything is written.
    DemoOffice office;
    std::vector<output::TakeoffRow> rows = {{1, u"壁"_qs, u"クロス張り"_qs, 20000, {}}};
    for (qsizetype line = 2; line <= 32768; ++line)
        rows.push_back({line, u"床"_qs, u"フローリング張り"_qs, 10000, {}});
    db::Transaction estimate(office.session.estimate());

    output::TakeoffResolved resolved = output::resolveTakeoff(estimate, rows);
    QVERIFY(!resolved.error);
    QCOMPARE(resolved.entries.size(), rows.size());

    rows.push_back({32769, u"床"_qs, u"フローリング張り"_qs, 10000, {}});
    resolved = output::resolveTakeoff(estimate, rows);
    QCOMPARE(
            resolved.error ? resolved.error->text() : QString(),
            u"32769 行目 1 列目（部位）: 部位「床」の行が多すぎます（1つの部位に32767行まで）。"_qs);
    QVERIFY(resolved.entries.empty());
}

// The estimate window's working set as the window's logic holds it: while it has edits that
// are not registered the converter refuses and changes nothing; once they are registered it
// writes, and the window notices, starts again from the cover page and says so. A window that
// closed, or whose process ended, holds nothing back.
void TakeoffTest::unregisteredWorkInTheWindowIsNeverReplaced()
{
    DemoOffice office;
    const QString sample = QStringLiteral(VELA_SOURCE_DIR "/docs/takeoff-sample.csv");
    test::ScriptedMessages messages;
    sheet::WorkingSheets window(office.session.local(), messages);
    // Marks the window open. Its unregistered edit is what the converter checks before writing.
    QVERIFY(window.watch().open(false));
    QVERIFY(window.write([](db::Transaction &tx) {
        sheet::insertLine(tx, test::pricedLine({1, 0, 0, 1}, u"手元の工事"_qs, u"1"_qs, 5000));
    }));
    QVERIFY(window.watch().unregistered());
    const QStringList before = office.workingLines();

    const Run refused = takeoff(office.folder(), sample);

    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(sheet::unregisteredWorkMessage()), qPrintable(refused.err));
    QCOMPARE(office.workingLines(), before);
    // The refused run replaced nothing, so the window has nothing to reload.
    QVERIFY(!window.reloadIfReplaced());

    // Registered: nothing of the window's would be lost.
    window.watch().setUnregistered(false);
    // Leaves the cover page, so the later check that the window returned to the cover proves it
    // started again.
    QVERIFY(window.showSummary());
    // Connected before the run, so the one replacement signal is counted.
    QSignalSpy replaced(&window, &sheet::WorkingSheets::workingSetReplaced);
    const Run written = takeoff(office.folder(), sample);
    QVERIFY2(written.exitCode == 0, qPrintable(written.err));
    const QStringList taken = office.workingLines();
    QVERIFY(taken != before);

    QVERIFY(window.reloadIfReplaced());
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(window.page(), sheet::Page::Cover);
    QCOMPARE(messages.shown.last(), sheet::replacedUnderWindowMessage());
    // A replacement is reported once: a second check finds nothing new.
    QVERIFY(!window.reloadIfReplaced());

    // Unregistered work the window gave up on closing (or handing over), and the mark of a
    // window whose process has ended, keep no takeoff out.
    QVERIFY(window.write([](db::Transaction &tx) {
        tx.exec(u"delete from M_2W where L_KUBUN=1 and M_KUBUN>0"_qs);
    }));
    // Closing the watch drops its unregistered mark, so the run that follows may write despite the
    // deletion.
    window.watch().close();
    QCOMPARE(takeoff(office.folder(), sample).exitCode, 0);
    // A process that has already ended gives a pid that belongs to no window. A watch opened under
    // that pid, with unregistered work, must not block the converter.
    QProcess ended;
    ended.start(u"true"_qs);
    QVERIFY(ended.waitForStarted());
    const qint64 gone = ended.processId();
    QVERIFY(ended.waitForFinished());
    sheet::WorkingSetWatch crashed(office.session.local(), messages, gone);
    QVERIFY(crashed.open(true));
    const Run afterCrash = takeoff(office.folder(), sample);
    QVERIFY2(afterCrash.exitCode == 0, qPrintable(afterCrash.err));
    // The same sample written again gives the same working lines as the first successful run.
    QCOMPARE(office.workingLines(), taken);
}

QTEST_GUILESS_MAIN(TakeoffTest)
#include "takeofftest.moc"
