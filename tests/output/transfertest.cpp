/*
 * Tests the transfer file that carries an estimate's working header and lines between
 * workstations, and the older comma-separated MIT import. A Workstation fills a work database with
 * a fixed cover and five lines. A test exports it, then refills, alters or damages the file, and
 * imports. workingSet snapshots the lines and the cover text before and after for comparison.
 * ScriptedMessages records each message shown and can answer questions with scripted yes or no.
 * Every refused or cancelled import must leave the snapshot equal, and must show exactly one
 * message naming the file line and, where known, the column.
 */
#include "output/exchange/estimatetransfer.h"
#include "output/exchange/exchangefile.h"
#include "output/exchange/mitimport.h"
#include "output/exchange/transferfile.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "register/loading.h"
#include "schema/catalog.h"
#include "schema/demodata.h"
#include "schema/estimatedatabase.h"
#include "schema/tablelayouts.h"
#include "sheet/cover.h"
#include "sheet/sheetdata.h"
#include "tools/csvreader.h"

#include "scriptedmessages.h"
#include "testlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::output;

class TransferTest : public QObject
{
    Q_OBJECT
private slots:
    void fullFileBringsBackTheLinesAndTheCover_data();
    void fullFileBringsBackTheLinesAndTheCover();
    void shortFileLeavesAmountsAndMemosAsTheyWere();
    void summaryFileReadsTheEstimateAmount();
    void faultyFileLeavesTheWorkingSetAsItWas_data();
    void faultyFileLeavesTheWorkingSetAsItWas();
    void declinedReplacementWritesNoFile();
    void failedCopyLeavesTheWorkCopy();
    void mitFileReplacesTheWorkingLines();
    void theFileCarriesTheMoneyBlockTheCoverShows();
    void aRoundTripOfTheDemoEstimatesComparesEqualFieldByField();
    void unitsShiftJisLacksTravelInTheirSpelling();
    void linesThatDoNotFormATreeAreRefusedAtTheirLine_data();
    void linesThatDoNotFormATreeAreRefusedAtTheirLine();
    void aCancelledImportLeavesTheWorkingSetAsItWas();
};

namespace {
// Fills every cover field with a fixed value, and puts the name in the first name and in every
// memo 3–26. A round trip then checks that the name's characters survive in many places. The rate
// of 10 × rateScale stands for 10 %.
sheet::CoverHeader coverNamed(const QString &name)
{
    sheet::CoverHeader h;
    h.estimateNo = 4711;
    h.customerCode = 21;
    h.names = {name,
               u"本社改修工事"_qs,
               u"東京都港区"_qs,
               u"30日"_qs,
               u"備考の一"_qs,
               u"備考の二"_qs,
               u"営業 太郎"_qs,
               u"見積 花子"_qs,
               u"入力 確認"_qs};
    for (int n = 3; n <= 26; ++n)
        h.memo(n) = u"メモ%1 "_qs.arg(n) + name;
    h.staff1 = 3;
    h.staff2 = 4;
    h.jobNumber = u"K-2024-07"_qs;
    h.estimate = 1'234'567;
    h.discount = 34'567;
    h.tax = 120'000;
    h.total = 1'320'000;
    h.budget = 900'000;
    h.rate = 10 * sheet::rateScale;
    h.rounding = sheet::TaxRounding::HalfUp;
    h.status = u"受注"_qs;
    h.estimateDate = QDate(2024, 7, 1);
    h.issueDate = QDate(2024, 7, 2);
    return h;
}

// Every field of a header that a transfer carries, in one text.
QString coverText(const sheet::CoverHeader &h)
{
    // A missing estimate number shows as -1. Only the first eight names are included, and the
    // parts are joined with '|'.
    QStringList parts = {QString::number(h.estimateNo.value_or(-1)),
                         QString::number(h.customerCode),
                         QString::number(h.staff1),
                         QString::number(h.staff2),
                         h.jobNumber,
                         QString::number(h.estimate),
                         QString::number(h.discount),
                         QString::number(h.tax),
                         QString::number(h.total),
                         QString::number(h.budget),
                         QString::number(h.rate),
                         sheet::taxRoundingCaption(h.rounding),
                         h.status,
                         h.estimateDate.toString(Qt::ISODate)};
    for (int i = 0; i < 8; ++i)
        parts.append(h.names[size_t(i)]);
    for (int n = 3; n <= 26; ++n)
        parts.append(h.memo(n));
    return parts.join(u'|');
}

// Five lines under work type 1: the summary line (1,0,0), its breakdown line (1,1,0), a detail
// (1,1,1) with nearly every field set, a subtotal (1,1,2) repeating the detail's amounts, and a
// line with a four-decimal quantity.
std::vector<sheet::Line> linesNamed(const QString &name)
{
    using test::pricedLine;
    sheet::Line work = pricedLine({1, 0, 0, 1}, u"内装工事"_qs, u"1"_qs, 3332, 2500);
    work.kamoku = sheet::summaryRollUp;
    work.tan = u"式"_qs;
    sheet::Line part = pricedLine({1, 1, 0, 1}, name, u"1"_qs, 3332, 2500);
    part.kamoku = sheet::breakdownRollUp;
    sheet::Line detail = pricedLine({1, 1, 1, 1}, name, u"2.5"_qs, 1333, 1000);
    // Leading and trailing spaces that a transfer must keep.
    detail.name02 = u" 前後の空白 "_qs;
    detail.name03 = name;
    detail.tan = u"㎡"_qs;
    detail.bCd = u"B-0012"_qs;
    detail.keisan1 = u"2*1.25"_qs;
    detail.kamoku = 12;
    detail.sCd = 5;
    detail.sName = u"仕入 ㈱"_qs;
    detail.kuTax = 1;
    detail.gMode = 1;
    detail.mNo = 4711;
    detail.eDate01 = QDate(2024, 6, 30);
    detail.eDate02 = QDate(2024, 7, 1);
    sheet::Line subtotal = test::subtotalLine({1, 1, 2, 2}, 1);
    subtotal.kin04 = detail.kin04;
    subtotal.kin03 = detail.kin03;
    sheet::Line quantity = pricedLine({1, 1, 3, 3}, u"端数"_qs, u"0.0625"_qs, 7, 3);
    // Quantities are kept ×10000, so 625 is 0.0625.
    quantity.mKazu = 625; // four decimals, as a formula may leave them
    return {work, part, detail, subtotal, quantity};
}

// Replaces the cover and all working lines in one committed transaction.
void fill(db::Connection &work,
          const sheet::CoverHeader &cover,
          const std::vector<sheet::Line> &lines)
{
    db::Transaction tx(work);
    sheet::storeCover(tx, cover);
    tx.exec(u"delete from M_2W"_qs);
    sheet::insertLines(tx, lines);
    tx.commit();
}

struct WorkingSet
{
    QStringList lines;
    QString cover;
};

WorkingSet workingSet(db::Connection &work)
{
    db::Transaction tx(work);
    return {test::tableDump(tx), coverText(sheet::readCover(tx))};
}

// A workstation's working set holding an estimate, and a folder for its files.
struct Workstation
{
    // The folder also holds the transfer's work file, found through transferWorkFile on its path.
    test::WorkDatabase db;
    QTemporaryDir folder;

    Workstation(const QString &name, const QString &lineName)
    {
        fill(db.connection(), coverNamed(name), linesNamed(lineName));
    }
    QString file(const QString &name) const { return folder.filePath(name); }
    bool transferTo(const QString &path,
                    base::Messages &messages,
                    const QString &viewCaption = u"→見積"_qs)
    {
        // The empty last option leaves the header to be read from the database.
        // theFileCarriesTheMoneyBlockTheCoverShows passes one instead.
        return exportTransfer(db.connection(), messages, {path, folder.path(), viewCaption, {}});
    }
    std::optional<QString> importFrom(const QString &path, base::Messages &messages)
    {
        // On success, returns the view caption the file carried.
        return importTransfer(db.connection(), messages, path, folder.path());
    }
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed QVERIFY here returns only from this helper, not from the calling test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The lines of a file as the reader reads them.
QStringList fileLines(const QString &path)
{
    // Splits on tabs, the transfer file's separator.
    tools::CsvReader reader(path, {u'\t', false, false, {}});
    QStringList lines;
    while (const auto line = reader.nextLine())
        lines.append(*line);
    return lines;
}

// The working header as the cover page shows it: its figures from the lines.
void confirmCover(db::Connection &work)
{
    db::Transaction tx(work);
    sheet::confirmCover(tx, sheet::readCover(tx));
    tx.commit();
}
} // namespace

void TransferTest::fullFileBringsBackTheLinesAndTheCover_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("comma") << u"内装, 工事"_qs;
    QTest::newRow("space") << u"ＰＢ 12.5mm 貼り"_qs;
    QTest::newRow("comma and space") << u"a, b c"_qs;
    QTest::newRow("single quote") << u"O'Brien 邸"_qs;
    QTest::newRow("double quote") << u"12\" 板 \"特注\""_qs;
    QTest::newRow("vendor characters") << u"㈱ 髙 ① ～ ｶﾅｶﾞ"_qs;
    QTest::newRow("the reader's old markers") << u"X?X?X?X !Z!Z!Z!Z!Z"_qs;
}

void TransferTest::fullFileBringsBackTheLinesAndTheCover()
{
    QFETCH(QString, name);
    Workstation w(name, name);
    // Confirming first makes the header's figures come from the lines, so the snapshot matches
    // what an import writes back.
    confirmCover(w.db.connection());
    const WorkingSet before = workingSet(w.db.connection());
    const QString path = w.file(u"4711.MIZ"_qs);

    test::ScriptedMessages messages;
    QVERIFY(w.transferTo(path, messages, u"→実行"_qs));
    QCOMPARE(messages.shown, QStringList{u"転送が終了しました。"_qs});
    // The file at the destination is a copy of the work file in the working folder.
    QCOMPARE(contents(transferWorkFile(w.folder.path())), contents(path));
    QVERIFY(contents(path).endsWith("\r\n"));

    // A different working set, so equality after the import proves the file restored every line
    // and field.
    fill(w.db.connection(), coverNamed(u"別の見積"_qs), {test::pricedLine({1, 0, 0, 1}, u"x"_qs)});
    QCOMPARE(w.importFrom(path, messages), u"→実行"_qs);
    QCOMPARE(messages.shown.last(), u"取込が終了しました。"_qs);
    const WorkingSet after = workingSet(w.db.connection());
    QCOMPARE(after.lines, before.lines);
    QCOMPARE(after.cover, before.cover);
    // A successful import removes the work file.
    QVERIFY(!QFile::exists(transferWorkFile(w.folder.path())));
}

void TransferTest::shortFileLeavesAmountsAndMemosAsTheyWere()
{
    Workstation w(u"転送元"_qs, u"明細"_qs);
    const QString path = w.file(u"4711.MIT"_qs);
    test::ScriptedMessages messages;
    QVERIFY(w.transferTo(path, messages));
    // A short file has 28 cover lines, a title line and the five lines, so it contains 34 CRLFs.
    QCOMPARE(QString::fromLatin1(contents(path)).count(u"\r\n"_qs), 28 + 1 + 5);

    sheet::CoverHeader here = coverNamed(u"転送先"_qs);
    here.estimate = 5;
    here.discount = 6;
    here.total = 7;
    for (int n = 3; n <= 26; ++n)
        here.memo(n) = u"ここのメモ%1"_qs.arg(n);
    fill(w.db.connection(), here, {});
    // The short file brings the names and the lines. The local amounts and memos stay as they
    // were.
    QVERIFY(w.importFrom(path, messages));

    db::Transaction tx(w.db.connection());
    const sheet::CoverHeader h = sheet::readCover(tx);
    QCOMPARE(h.names[0], u"転送元"_qs);
    QCOMPARE(h.estimate, 5);
    QCOMPARE(h.discount, 6);
    QCOMPARE(h.total, 7);
    QCOMPARE(h.memo(3), u"ここのメモ3"_qs);
    QCOMPARE(h.memo(26), u"ここのメモ26"_qs);
    QCOMPARE(test::tableDump(tx).size(), 5);
}

void TransferTest::summaryFileReadsTheEstimateAmount()
{
    Workstation w(u"元"_qs, u"明細"_qs);
    confirmCover(w.db.connection());
    const qint64 shown = [&] {
        db::Transaction tx(w.db.connection());
        return sheet::readCover(tx).estimate;
    }();
    test::ScriptedMessages messages;
    const QString shortFile = w.file(u"a.MIT"_qs);
    QVERIFY(w.transferTo(shortFile, messages));
    const QString summaryFile = w.file(u"a.MIS"_qs);
    // The summary file has the same bytes as the short one. The extension alone makes the import
    // take the estimate amount from it, while the discount stays local.
    QVERIFY(QFile::copy(shortFile, summaryFile));

    sheet::CoverHeader here = coverNamed(u"先"_qs);
    here.estimate = 5;
    here.discount = 6;
    fill(w.db.connection(), here, {});
    QVERIFY(w.importFrom(summaryFile, messages));
    db::Transaction tx(w.db.connection());
    const sheet::CoverHeader h = sheet::readCover(tx);
    QCOMPARE(h.estimate, shown);
    QCOMPARE(h.discount, 6);
    QCOMPARE(test::tableDump(tx).size(), 5);
}

void TransferTest::faultyFileLeavesTheWorkingSetAsItWas_data()
{
    QTest::addColumn<QByteArray>("damage"); // what replaces the bytes from the marker on
    QTest::addColumn<QString>("where");
    QTest::newRow("truncated in the cover lines") << QByteArray() << u"3 行目"_qs;
    // 52 cover lines, the title line and five lines: the last one is line 58.
    QTest::newRow("a line short of its fields") << QByteArray("1\t2\t3\r\n") << u"58 行目"_qs;
    // 0x81 is a Shift-JIS lead byte, and a space cannot follow it. The error is placed at the
    // line's first character.
    QTest::newRow("damaged Shift-JIS") << QByteArray("\x81\x20\r\n") << u"58 行目 1 文字目"_qs;
}

void TransferTest::faultyFileLeavesTheWorkingSetAsItWas()
{
    QFETCH(QByteArray, damage);
    QFETCH(QString, where);
    Workstation w(u"元"_qs, u"明細"_qs);
    test::ScriptedMessages messages;
    const QString path = w.file(u"a.MIZ"_qs);
    QVERIFY(w.transferTo(path, messages));
    QByteArray bytes = contents(path);
    if (damage.isEmpty()) {
        bytes = bytes.left(bytes.indexOf("\r\n2024\r\n") + 2); // two lines, then nothing
    } else {
        // The damage takes the place of the last line.
        bytes.chop(2);
        bytes = bytes.left(bytes.lastIndexOf("\r\n") + 2) + damage;
    }
    writeFile(path, bytes);

    // Refilled after the export, so the refused import has a different set to keep intact.
    fill(w.db.connection(), coverNamed(u"手元"_qs), linesNamed(u"手元の明細"_qs));
    const WorkingSet before = workingSet(w.db.connection());
    messages.shown.clear();
    QVERIFY(!w.importFrom(path, messages));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.first().contains(where), qPrintable(messages.shown.first()));
    QVERIFY(messages.shown.first().contains(u"編集中の見積は変わっていません。"_qs));
    const WorkingSet after = workingSet(w.db.connection());
    QCOMPARE(after.lines, before.lines);
    QCOMPARE(after.cover, before.cover);
}

void TransferTest::declinedReplacementWritesNoFile()
{
    // Both names hold characters that Shift-JIS lacks.
    Workstation w(u"𠮷野家"_qs, u"明細 😀"_qs);
    const QString path = w.file(u"a.MIZ"_qs);
    test::ScriptedMessages no({false});
    // Answering no to the replacement question writes no file. The question names the first such
    // character and its file line, 6.
    QVERIFY(!w.transferTo(path, no));
    QVERIFY(!QFile::exists(path));
    QVERIFY(no.shown.first().contains(u"6 行目 「𠮷」"_qs));

    test::ScriptedMessages yes({true});
    QVERIFY(w.transferTo(path, yes));
    // Answering yes writes the file with '?' in place of the character.
    QCOMPARE(fileLines(path).at(5), u"?野家"_qs);
}

void TransferTest::failedCopyLeavesTheWorkCopy()
{
    Workstation w(u"元"_qs, u"明細"_qs);
    test::ScriptedMessages messages;
    // The destination folder does not exist. The single message reports the failed copy and the
    // write error for the file name.
    QVERIFY(!w.transferTo(w.file(u"no-such-folder/a.MIZ"_qs), messages));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.first().startsWith(u"転送ファイルのコピーができませんでした。\n"
                                               "ファイルに書き込めませんでした。\na.MIZ: "_qs),
             qPrintable(messages.shown.first()));
    // The work file stays in the working folder, starting with the estimate number and job number.
    QVERIFY(contents(transferWorkFile(w.folder.path())).startsWith("4711\r\nK-2024-07\r\n"));
}

void TransferTest::mitFileReplacesTheWorkingLines()
{
    Workstation w(u"元"_qs, u"明細"_qs);
    const WorkingSet before = workingSet(w.db.connection());
    const QString path = w.file(u"old.CSV"_qs);
    // Each call overwrites the same file. The MIT import reads comma-separated lines after a title
    // line.
    const auto write = [&](const QStringList &lines) {
        test::ScriptedMessages quiet;
        QCOMPARE(writeExchangeFile(path, lines, quiet), WriteOutcome::Written);
    };
    write({u"見出し"_qs,
           u"7,1,0,0,,,,\"内装, 工事\",,,,式,1,1,2500,3332,2500,3332,,,,1,0"_qs,
           u"7,1,1,0,,,,床,,,,式,1,1,2500,3332,2500,3332,,,,1,0"_qs,
           u"7,1,1,1,,,,フローリング,12\" 幅,,B-1,㎡,2.5,2.5,1000,1333,2500,3332,,,,1,0"_qs,
           u"7,1,1,2,,,,フローリング,12\" 幅,,B-1,㎡,2.5,2.5,1000,百,2500,3332,,,,2,0"_qs});
    test::ScriptedMessages messages;
    QVERIFY(!importMitFile(w.db.connection(), messages, path));
    QVERIFY(messages.shown.first().contains(u"5 行目 16 列目（KIN_02）"_qs));
    QCOMPARE(workingSet(w.db.connection()).lines, before.lines);

    // A detail line whose breakdown line the file does not have.
    write({u"見出し"_qs,
           u"7,1,0,0,,,,\"内装, 工事\",,,,式,1,1,2500,3332,2500,3332,,,,1,0"_qs,
           u"7,1,1,1,,,,フローリング,12\" 幅,,B-1,㎡,2.5,2.5,1000,1333,2500,3332,,,,1,3"_qs});
    messages.shown.clear();
    QVERIFY(!importMitFile(w.db.connection(), messages, path));
    QVERIFY2(messages.shown.first().contains(u"3 行目: 明細書の行（区分 1-1-1）の内訳書の行"_qs),
             qPrintable(messages.shown.first()));
    QCOMPARE(workingSet(w.db.connection()).lines, before.lines);

    write({u"見出し"_qs,
           u"7,1,0,0,,,,\"内装, 工事\",,,,式,1,1,2500,3332,2500,3332,,,,1,0"_qs,
           u"7,1,1,0,,,,床,,,,式,1,1,2500,3332,2500,3332,,,,1,0"_qs,
           u"7,1,1,1,,,,フローリング,12\" 幅,,B-1,㎡,2.5,2.5,1000,1333,2500,3332,,,,1,3"_qs});
    // On success the import returns the number of lines taken.
    QCOMPARE(importMitFile(w.db.connection(), messages, path), 3);
    db::Transaction tx(w.db.connection());
    const sheet::Line work = test::lineAt(tx, 1);
    // A quoted comma stays part of the name. The unquoted `12" 幅` keeps its quote.
    QCOMPARE(work.name01, u"内装, 工事"_qs);
    const sheet::Line detail = test::lineAt(tx, 1, 1, 1);
    QCOMPARE(detail.name02, u"12\" 幅"_qs);
    // 2.5 becomes 25000 in the ×10000 scale.
    QCOMPARE(detail.mKazu, 25000);
    QCOMPARE(detail.kin04, 3332);
    QCOMPARE(detail.gMode, 3);
    QCOMPARE(detail.sKeta, 3);
    QVERIFY(!detail.kin05);
    // The MIT import replaces only lines. The cover keeps its first name.
    QCOMPARE(sheet::readCover(tx).names[0], u"元"_qs);
}

void TransferTest::theFileCarriesTheMoneyBlockTheCoverShows()
{
    // The estimate the wrong figures were found on: its cover showed 改め計 1,456,615,
    // 見積金額 1,468,960, 消費税額 145,662, 合計金額 1,602,277, 実行予算 906,097 and 粗利益 550,518
    // (値引 12,345). The window hands over the cover's fields without the amounts.
    test::WorkDatabase source(u"moneysource"_qs);
    sheet::CoverHeader h = coverNamed(u"山田 太郎"_qs);
    // The header passed to the export has its amounts zeroed. The file's money block must
    // therefore be worked out from the lines, the discount, the rate and the rounding.
    h.estimate = h.tax = h.total = h.budget = 0;
    h.discount = 12'345;
    h.rate = 10 * sheet::rateScale;
    h.rounding = sheet::TaxRounding::HalfUp;
    fill(source.connection(),
         h,
         {test::pricedLine({1, 0, 0, 1}, u"建築工事"_qs, u"1"_qs, 1'468'960, 906'097)});
    QTemporaryDir folder;
    const QString path = folder.filePath(u"4711.MIZ"_qs);
    test::ScriptedMessages messages;
    QVERIFY(exportTransfer(source.connection(), messages, {path, folder.path(), u"→見積"_qs, h}));
    QCOMPARE(fileLines(path).mid(16, 9),
             (QStringList{u"1,456,615"_qs,
                          u"1,468,960"_qs,
                          u"12,345"_qs,
                          u"145,662"_qs,
                          u"1,602,277"_qs,
                          u"10"_qs,
                          u"906,097"_qs,
                          u"550,518"_qs,
                          u"37.79"_qs}));

    // Another workstation's working header holds them as the file does.
    test::WorkDatabase target(u"moneytarget"_qs);
    // A fresh workstation with no lines of its own takes the amounts exactly as the file holds
    // them.
    QVERIFY(importTransfer(target.connection(), messages, path, folder.path()));
    db::Transaction tx(target.connection());
    const sheet::CoverHeader got = sheet::readCover(tx);
    QCOMPARE(got.estimate, 1'468'960);
    QCOMPARE(got.discount, 12'345);
    QCOMPARE(got.tax, 145'662);
    QCOMPARE(got.total, 1'602'277);
    QCOMPARE(got.budget, 906'097);
}

namespace {
// Every field of the working header that the cover page shows and M_1 keeps, one a line, so
// that a comparison names the field that differs.
QStringList coverFields(db::Connection &work)
{
    db::Transaction tx(work);
    const sheet::CoverHeader h = sheet::readCover(tx);
    QStringList fields = {u"M_NO=%1"_qs.arg(h.estimateNo.value_or(-1)),
                          u"T_CD=%1"_qs.arg(h.customerCode),
                          u"CD_SITEN=%1"_qs.arg(h.branchCode),
                          u"TANTOU_CD1=%1"_qs.arg(h.staff1),
                          u"TANTOU_CD2=%1"_qs.arg(h.staff2),
                          u"JU_BAN="_qs + h.jobNumber,
                          u"KIN_01=%1"_qs.arg(h.estimate),
                          u"KIN_02=%1"_qs.arg(h.discount),
                          u"KIN_03=%1"_qs.arg(h.tax),
                          u"KIN_04=%1"_qs.arg(h.total),
                          u"KIN_05=%1"_qs.arg(h.budget),
                          u"ZEI_RITU=%1"_qs.arg(h.rate),
                          u"KU_TAX_K="_qs + sheet::taxRoundingCaption(h.rounding),
                          u"MITU_KU="_qs + h.status,
                          u"E_DATE01="_qs + h.issueDate.toString(Qt::ISODate),
                          u"E_DATE02="_qs + h.changedDate.toString(Qt::ISODate),
                          u"E_DATE03="_qs + h.estimateDate.toString(Qt::ISODate)};
    for (int i = 0; i < 9; ++i)
        fields.append(u"NAME%1="_qs.arg(i + 1, 2, 10, QLatin1Char('0')) + h.names[size_t(i)]);
    for (int n = 3; n <= 26; ++n)
        fields.append(u"MEMO%1="_qs.arg(n, 2, 10, QLatin1Char('0')) + h.memo(n));
    return fields;
}

// The working lines as the 34 columns a transfer file carries.
QStringList transferredLines(db::Connection &work)
{
    db::Transaction tx(work);
    QStringList rows;
    // Ordered by the keys and CNT, so both sides list the lines in the same order.
    for (const db::Row &row : tx.query(u"select "_qs + transferTableColumns().join(u',')
                                       + u" from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN,CNT"_qs)) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells.append(transferTableColumns().at(i) + u'=' + row.at(i).toDebugString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}
} // namespace

void TransferTest::aRoundTripOfTheDemoEstimatesComparesEqualFieldByField()
{
    // An office estimate database built from the schema DDL and filled with the demo estimates.
    // There must be at least three of them.
    test::TestDatabase office(u"demooffice"_qs);
    for (const QString &ddl : schema::estimateDatabaseDdl())
        schema::runDdl(office.connection(), ddl);
    QVERIFY(schema::loadDemoData(office.connection(), u"佐藤 健一"_qs));
    std::vector<qint64> numbers;
    {
        db::Transaction tx(office.connection());
        for (const db::Row &r : tx.query(u"select M_NO from DAT_MITUMORI_H order by M_NO"_qs))
            numbers.push_back(*r.int64(u"M_NO"_qs));
    }
    QVERIFY(numbers.size() >= 3);

    test::WorkDatabase here(u"roundtriphere"_qs);
    test::WorkDatabase there(u"roundtripthere"_qs);
    QTemporaryDir folder;
    for (const qint64 number : numbers) {
        // Each demo estimate is loaded into one working set, exported, and imported into the other
        // working set, then compared field by field.
        const auto loaded = reg::loadEstimate({here.connection(),
                                               office.connection(),
                                               number,
                                               reg::LoadMode::Normal,
                                               u"PC-1"_qs,
                                               {}});
        QVERIFY(loaded);
        // The cover as its page shows it after 表紙確定, with every field of it filled.
        sheet::CoverHeader shown = *loaded;
        // Fields the loaded cover leaves empty are filled, so the comparison covers every one of
        // them.
        shown.jobNumber = u"K-%1"_qs.arg(number);
        shown.branchCode = 2;
        shown.issueDate = QDate(2026, 4, 1);
        shown.changedDate = QDate(2026, 4, 2);
        shown.names[8] = u"入力 確認"_qs;
        for (int n = 3; n <= 26; ++n)
            shown.memo(n) = u"メモ%1"_qs.arg(n);
        {
            db::Transaction tx(here.connection());
            sheet::confirmCover(tx, shown);
            tx.commit();
        }
        const QString path = folder.filePath(u"%1.MIZ"_qs.arg(number));
        test::ScriptedMessages messages;
        QVERIFY2(
                exportTransfer(here.connection(), messages, {path, folder.path(), u"→見積"_qs, {}}),
                qPrintable(messages.shown.join(u'|')));
        QVERIFY2(importTransfer(there.connection(), messages, path, folder.path()),
                 qPrintable(messages.shown.join(u'|')));
        // The messages object is fresh for each estimate, so only the two completion messages may
        // appear.
        QCOMPARE(messages.shown,
                 (QStringList{u"転送が終了しました。"_qs, u"取込が終了しました。"_qs}));
        QCOMPARE(coverFields(there.connection()), coverFields(here.connection()));
        QCOMPARE(transferredLines(there.connection()), transferredLines(here.connection()));
    }
}

void TransferTest::unitsShiftJisLacksTravelInTheirSpelling()
{
    Workstation w(u"元"_qs, u"生コンクリート"_qs);
    {
        db::Transaction tx(w.db.connection());
        // Every line below the breakdown lines gets the unit ㎥.
        tx.exec(u"update M_2W set TAN='㎥' where S_KUBUN>0"_qs);
        tx.commit();
    }
    const QString path = w.file(u"a.MIZ"_qs);
    test::ScriptedMessages messages;
    QVERIFY(w.transferTo(path, messages));
    // One warning names the spelling that replaces the unit, and the completion message follows
    // it.
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY2(messages.shown.first().contains(u"「㎥」→「m3」"_qs),
             qPrintable(messages.shown.first()));
    QCOMPARE(messages.shown.last(), u"転送が終了しました。"_qs);

    QVERIFY(w.importFrom(path, messages));
    db::Transaction tx(w.db.connection());
    // The import keeps the replaced spelling. It does not restore ㎥.
    QCOMPARE(test::lineAt(tx, 1, 1, 1).tan, std::optional<QString>(u"m3"_qs));
}

namespace {
// A line of the table of a transfer file: its keys and a name, the other columns empty.
QString tableLine(const QString &l, qint64 m, qint64 s, qint64 cnt)
{
    // Column 0 is CNT, 2 is L_KUBUN, 3 is M_KUBUN, 4 is S_KUBUN and 8 is the name. L_KUBUN is
    // taken as text so a case can leave it empty.
    QStringList fields(transferTableColumns().size());
    fields[0] = QString::number(cnt);
    fields[2] = l;
    fields[3] = QString::number(m);
    fields[4] = QString::number(s);
    fields[8] = u"行"_qs;
    return fields.join(u'\t');
}
} // namespace

void TransferTest::linesThatDoNotFormATreeAreRefusedAtTheirLine_data()
{
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");
    // The table's title line is line 53; its first line is line 54.
    QTest::newRow("two lines with one key")
            << QStringList{tableLine(u"1"_qs, 0, 0, 1),
                           tableLine(u"1"_qs, 1, 0, 1),
                           tableLine(u"1"_qs, 1, 1, 1),
                           tableLine(u"1"_qs, 1, 1, 2)}
            << u"57 行目: "_qs << u"区分 1-1-1 の行が二つあります。"_qs;
    QTest::newRow("a detail line without its breakdown line")
            << QStringList{tableLine(u"1"_qs, 0, 0, 1),
                           tableLine(u"1"_qs, 1, 0, 1),
                           tableLine(u"1"_qs, 2, 1, 1)}
            << u"56 行目: "_qs << u"内訳書の行（区分 1-2）がありません。"_qs;
    // Work type 2 has no summary line (2,0,0), so its breakdown line is refused.
    QTest::newRow("a breakdown line without its work type")
            << QStringList{tableLine(u"1"_qs, 0, 0, 1), tableLine(u"2"_qs, 1, 0, 1)}
            << u"55 行目: "_qs << u"集計表の行（区分 2）がありません。"_qs;
    // Two summary lines share CNT 1, the same place on one sheet.
    QTest::newRow("two lines of one sheet in one place")
            << QStringList{tableLine(u"1"_qs, 0, 0, 1), tableLine(u"2"_qs, 0, 0, 1)}
            << u"55 行目: "_qs << u"並び順（CNT）1 の行が二つあります。"_qs;
    // A detail under M_KUBUN 0 is refused at the M_KUBUN column.
    QTest::newRow("a detail line on the summary sheet")
            << QStringList{tableLine(u"1"_qs, 0, 1, 1)} << u"54 行目 4 列目（M_KUBUN）: "_qs
            << u"内訳書の行の下にしか置けません"_qs;
    QTest::newRow("a line without its work type")
            << QStringList{tableLine(QString(), 0, 0, 1)} << u"54 行目 3 列目（L_KUBUN）: "_qs
            << u"行の区分がありません。"_qs;
}

void TransferTest::linesThatDoNotFormATreeAreRefusedAtTheirLine()
{
    QFETCH(QStringList, table);
    QFETCH(QString, where);
    QFETCH(QString, reason);
    Workstation w(u"手元"_qs, u"手元の明細"_qs);
    const sheet::CoverHeader cover = coverNamed(u"元"_qs);
    const QString path = w.file(u"tree.MIZ"_qs);
    test::ScriptedMessages quiet;
    // A full transfer file built from its cover lines, its title line and the case's table lines.
    // The table alone carries the fault.
    QCOMPARE(writeExchangeFile(path,
                               transferCoverLines(cover, u"→見積"_qs, TransferKind::Full)
                                       + QStringList{transferTitleLine(cover)} + table,
                               quiet),
             WriteOutcome::Written);

    const WorkingSet before = workingSet(w.db.connection());
    test::ScriptedMessages messages;
    QVERIFY(!w.importFrom(path, messages));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.shown.first().contains(where) && messages.shown.first().contains(reason),
             qPrintable(messages.shown.first()));
    const WorkingSet after = workingSet(w.db.connection());
    QCOMPARE(after.lines, before.lines);
    QCOMPARE(after.cover, before.cover);
}

void TransferTest::aCancelledImportLeavesTheWorkingSetAsItWas()
{
    Workstation w(u"元"_qs, u"明細"_qs);
    {
        // Enough lines for the import to ask the progress several times.
        db::Transaction tx(w.db.connection());
        std::vector<sheet::Line> lines;
        // 999 more breakdown lines under work type 1, which makes the file large.
        for (qint64 m = 2; m <= 1000; ++m)
            lines.push_back(test::pricedLine({1, m, 0, m}, u"内訳%1"_qs.arg(m), u"1"_qs, 100, 80));
        sheet::insertLines(tx, lines);
        tx.commit();
    }
    const QString path = w.file(u"large.MIZ"_qs);
    test::ScriptedMessages messages;
    QVERIFY(w.transferTo(path, messages));
    // Refilled after the export, so the cancelled import has a different set to keep intact.
    fill(w.db.connection(), coverNamed(u"手元"_qs), linesNamed(u"手元の明細"_qs));
    const WorkingSet before = workingSet(w.db.connection());

    messages.shown.clear();
    std::vector<std::pair<qint64, qint64>> reported;
    // Records each progress report and returns false on the second, which cancels the import.
    const auto cancelSecond = [&](qint64 done, qint64 total) {
        reported.emplace_back(done, total);
        return reported.size() < 2;
    };
    QVERIFY(!importTransfer(w.db.connection(), messages, path, w.folder.path(), {}, cancelSecond));
    QCOMPARE(reported.size(), size_t(2));
    // Progress is counted in bytes: the total is the file's size.
    QCOMPARE(reported.back().second, QFileInfo(path).size());
    QCOMPARE(messages.shown,
             QStringList{u"取込を中止しました。編集中の見積は変わっていません。"_qs});
    const WorkingSet after = workingSet(w.db.connection());
    QCOMPARE(after.lines, before.lines);
    QCOMPARE(after.cover, before.cover);
}

QTEST_GUILESS_MAIN(TransferTest)
#include "transfertest.moc"
