#include "output/exchange/estimatetransfer.h"
#include "output/exchange/exchangefile.h"
#include "output/exchange/mitimport.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "sheet/cover.h"
#include "sheet/sheetdata.h"

#include "scriptedmessages.h"
#include "testlines.h"

#include <QDir>
#include <QFile>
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
};

namespace {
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

std::vector<sheet::Line> linesNamed(const QString &name)
{
    using test::pricedLine;
    sheet::Line work = pricedLine({1, 0, 0, 1}, u"内装工事"_qs, u"1"_qs, 3332, 2500);
    work.kamoku = sheet::summaryRollUp;
    work.tan = u"式"_qs;
    sheet::Line part = pricedLine({1, 1, 0, 1}, name, u"1"_qs, 3332, 2500);
    part.kamoku = sheet::breakdownRollUp;
    sheet::Line detail = pricedLine({1, 1, 1, 1}, name, u"2.5"_qs, 1333, 1000);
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
    quantity.mKazu = 625; // four decimals, as a formula may leave them
    return {work, part, detail, subtotal, quantity};
}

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
        return exportTransfer(db.connection(), messages, {path, folder.path(), viewCaption, {}});
    }
    std::optional<QString> importFrom(const QString &path, base::Messages &messages)
    {
        return importTransfer(db.connection(), messages, path, folder.path());
    }
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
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
    const WorkingSet before = workingSet(w.db.connection());
    const QString path = w.file(u"4711.MIZ"_qs);

    test::ScriptedMessages messages;
    QVERIFY(w.transferTo(path, messages, u"→実行"_qs));
    QCOMPARE(messages.shown, QStringList{u"転送が終了しました。"_qs});
    QCOMPARE(contents(transferWorkFile(w.folder.path())), contents(path));
    QVERIFY(contents(path).endsWith("\r\n"));

    fill(w.db.connection(), coverNamed(u"別の見積"_qs), {test::pricedLine({1, 0, 0, 1}, u"x"_qs)});
    QCOMPARE(w.importFrom(path, messages), u"→実行"_qs);
    QCOMPARE(messages.shown.last(), u"取込が終了しました。"_qs);
    const WorkingSet after = workingSet(w.db.connection());
    QCOMPARE(after.lines, before.lines);
    QCOMPARE(after.cover, before.cover);
    QVERIFY(!QFile::exists(transferWorkFile(w.folder.path())));
}

void TransferTest::shortFileLeavesAmountsAndMemosAsTheyWere()
{
    Workstation w(u"転送元"_qs, u"明細"_qs);
    const QString path = w.file(u"4711.MIT"_qs);
    test::ScriptedMessages messages;
    QVERIFY(w.transferTo(path, messages));
    QCOMPARE(QString::fromLatin1(contents(path)).count(u"\r\n"_qs), 28 + 1 + 5);

    sheet::CoverHeader here = coverNamed(u"転送先"_qs);
    here.estimate = 5;
    here.discount = 6;
    here.total = 7;
    for (int n = 3; n <= 26; ++n)
        here.memo(n) = u"ここのメモ%1"_qs.arg(n);
    fill(w.db.connection(), here, {});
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
    test::ScriptedMessages messages;
    const QString shortFile = w.file(u"a.MIT"_qs);
    QVERIFY(w.transferTo(shortFile, messages));
    const QString summaryFile = w.file(u"a.MIS"_qs);
    QVERIFY(QFile::copy(shortFile, summaryFile));

    sheet::CoverHeader here = coverNamed(u"先"_qs);
    here.estimate = 5;
    here.discount = 6;
    fill(w.db.connection(), here, {});
    QVERIFY(w.importFrom(summaryFile, messages));
    db::Transaction tx(w.db.connection());
    const sheet::CoverHeader h = sheet::readCover(tx);
    QCOMPARE(h.estimate, 1'234'567);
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
    Workstation w(u"𠮷野家"_qs, u"明細 😀"_qs);
    const QString path = w.file(u"a.MIZ"_qs);
    test::ScriptedMessages no({false});
    QVERIFY(!w.transferTo(path, no));
    QVERIFY(!QFile::exists(path));
    QVERIFY(no.shown.first().contains(u"6 行目 「𠮷」"_qs));

    test::ScriptedMessages yes({true});
    QVERIFY(w.transferTo(path, yes));
    QCOMPARE(decodeExchangeFile(contents(path)).lines.at(5), u"?野家"_qs);
}

void TransferTest::failedCopyLeavesTheWorkCopy()
{
    Workstation w(u"元"_qs, u"明細"_qs);
    test::ScriptedMessages messages;
    QVERIFY(!w.transferTo(w.file(u"no-such-folder/a.MIZ"_qs), messages));
    QCOMPARE(messages.shown, QStringList{u"転送ファイルのコピーができませんでした。"_qs});
    QVERIFY(contents(transferWorkFile(w.folder.path())).startsWith("4711\r\nK-2024-07\r\n"));
}

void TransferTest::mitFileReplacesTheWorkingLines()
{
    Workstation w(u"元"_qs, u"明細"_qs);
    const WorkingSet before = workingSet(w.db.connection());
    const QString path = w.file(u"old.CSV"_qs);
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

    write({u"見出し"_qs,
           u"7,1,0,0,,,,\"内装, 工事\",,,,式,1,1,2500,3332,2500,3332,,,,1,0"_qs,
           u"7,1,1,1,,,,フローリング,12\" 幅,,B-1,㎡,2.5,2.5,1000,1333,2500,3332,,,,1,3"_qs});
    QCOMPARE(importMitFile(w.db.connection(), messages, path), 2);
    db::Transaction tx(w.db.connection());
    const sheet::Line work = test::lineAt(tx, 1);
    QCOMPARE(work.name01, u"内装, 工事"_qs);
    const sheet::Line detail = test::lineAt(tx, 1, 1, 1);
    QCOMPARE(detail.name02, u"12\" 幅"_qs);
    QCOMPARE(detail.mKazu, 25000);
    QCOMPARE(detail.kin04, 3332);
    QCOMPARE(detail.gMode, 3);
    QCOMPARE(detail.sKeta, 3);
    QVERIFY(!detail.kin05);
    QCOMPARE(sheet::readCover(tx).names[0], u"元"_qs);
}

QTEST_GUILESS_MAIN(TransferTest)
#include "transfertest.moc"
