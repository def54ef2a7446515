/*
 * Tests preparing an estimate print: the refusals that come before any write, the copy of lines
 * into the local print tables under the estimate number, the print-number file, and the account
 * marks taken from lower sheets. PrintDesk bundles a shared database, one workstation whose M_2W
 * holds a small estimate, a temporary folder, and a cover header. registerNow registers that
 * estimate and records a digest of the working lines. print runs prepareEstimatePrint with
 * scripted answers and a register callback that counts its calls. The other tests register
 * straight into the shared tables and call makePrintCopy or handOverListEstimate themselves.
 */
#include "output/printing/printcopy.h"

#include "base/usererror.h"
#include "db/transaction.h"
#include "registertestsupport.h"
#include "schema/tablelayouts.h"
#include "sheet/sheetdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using sheet::LineKey;
using test::pricedLine;

namespace {

// The date a print stamps into the shared header's E_DATE01.
const QDate today(2026, 12, 1);
// The issue date an estimate carries before printing, so a changed E_DATE01 shows a print went
// ahead.
const QDate issuedBefore(2026, 11, 20);
// Shown first when the working lines no longer match what was registered; the whitespace must
// match exactly.
const QString changeNotice = u"見積内容に変更がある場合は必ず登録してから印刷してください。"
                             "\n\r  \n\r   登録しない場合は見積印刷に反映されません。"_qs;

// Sets the account on a copy of the line; std::nullopt leaves it empty.
sheet::Line withAccount(sheet::Line line, std::optional<qint64> account)
{
    line.kamoku = account;
    return line;
}

// 仮設工事 > 足場 > 単管, 仮設工事 > 養生, 諸経費, and a breakdown line under a blank summary
// row, which registering leaves behind (and the blank row itself goes); accounts on the priced
// lines.
void writeEstimate(db::Connection &work)
{
    db::Transaction tx(work);
    sheet::insertLines(tx,
                       {pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 0),
                        pricedLine({1, 1, 0, 1}, u"足場"_qs, u"1"_qs, 0),
                        withAccount(pricedLine({1, 1, 1, 1}, u"単管"_qs, u"20"_qs, 300, 200), 1),
                        withAccount(pricedLine({1, 2, 0, 2}, u"養生"_qs, u"1"_qs, 5000, 4000), 2),
                        withAccount(pricedLine({2, 0, 0, 2}, u"諸経費"_qs, u"1"_qs, 10000, 0), 4),
                        test::blankLine({3, 0, 0, 3}),
                        pricedLine({3, 1, 0, 1}, u"孤児"_qs, u"1"_qs, 100, 80)});
    tx.commit();
}

// The query must name its count N.
qint64 count(db::Connection &c, const QString &sql)
{
    db::Transaction tx(c);
    return *tx.queryOne(sql).int64(u"N"_qs);
}

// "L M S name account" of each line of the local print copy, in key order.
QStringList printCopy(db::Connection &work, qint64 number)
{
    db::Transaction tx(work);
    QStringList lines;
    for (const db::Row &r : tx.query(u"select * from DAT_MITUMORI_M where M_NO=:N "
                                     "order by L_KUBUN, M_KUBUN, S_KUBUN"_qs,
                                     {{u"N"_qs, number}})) {
        const auto account = r.int64(u"KAMOKU"_qs);
        lines.append(QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(*r.int64(u"L_KUBUN"_qs))
                             .arg(*r.int64(u"M_KUBUN"_qs))
                             .arg(*r.int64(u"S_KUBUN"_qs))
                             .arg(r.text(u"NAME01"_qs).value_or(u"-"_qs))
                             .arg(account ? QString::number(*account) : u"-"_qs));
    }
    return lines;
}

std::optional<QDate> issueDate(db::Connection &shared, qint64 number)
{
    db::Transaction tx(shared);
    // Reads the shared header, where a print that goes ahead moves the date to today.
    return tx.queryOne(u"select E_DATE01 from DAT_MITUMORI_H where M_NO=:N"_qs, {{u"N"_qs, number}})
            .date(u"E_DATE01"_qs);
}

// A registered estimate written straight into the shared tables.
void registerDirectly(db::Connection &shared, qint64 number, const std::vector<sheet::Line> &lines)
{
    db::Transaction tx(shared);
    tx.exec(u"insert into DAT_MITUMORI_H (M_NO, NAME01, NAME02, KIN_01, KIN_05, E_DATE01) "
            "values (:M_NO, '青葉建設', '倉庫新築工事', 1000, 800, :D)"_qs,
            {{u"M_NO"_qs, number}, {u"D"_qs, issuedBefore}});
    db::Statement insert
            = tx.prepare(schema::insertStatement(u"DAT_MITUMORI_M"_qs, schema::lineColumnNames()));
    // Taken by value, so setting mNo leaves the caller's vector alone.
    for (sheet::Line line : lines) {
        line.mNo = number;
        insert.bind(sheet::lineParams(line));
        insert.execute();
    }
    tx.commit();
}

// One workstation printing from its estimate window.
struct PrintDesk
{
    test::SharedDatabase shared;
    test::Workstation ws{shared, u"PC-A"_qs, 1};
    QTemporaryDir folder;
    sheet::CoverHeader header = test::coverWith(u"倉庫新築工事"_qs, today);
    // Digest of the working lines at the last registerNow, empty until then; the print context
    // compares it to spot later edits.
    std::optional<QByteArray> registeredLines;
    // Counts calls of the register callback, so a test can tell whether print registered first.
    int registeredFirst = 0;

    PrintDesk()
    {
        // Replaces the date from coverWith, so the registered issue date differs from the print
        // date.
        header.issueDate = issuedBefore;
        writeEstimate(ws.work());
    }

    void registerNow()
    {
        const reg::RegisterOutcome outcome = ws.registerWith(header, {true, false});
        QVERIFY2(outcome.succeeded, qPrintable(ws.messages.shown.join(u'|')));
        db::Transaction tx(ws.work());
        // Taken right after a successful register, so it matches the registered lines until
        // something edits M_2W.
        registeredLines = output::workingLinesDigest(tx);
    }

    std::optional<output::PrintHandOver> print(std::deque<bool> answers)
    {
        // Answers are used by questions in order; prints that must ask nothing pass an empty
        // deque.
        ws.messages.script(std::move(answers));
        // Any overwrite question from registering inside print is answered Overwrite.
        ws.chooser.answers = {reg::RegisterChoice::Overwrite};
        output::EstimatePrintContext context{
                *ws.sheets,
                ws.estimate(),
                folder.path(),
                registeredLines,
                [this]() -> std::optional<qint64> {
                    // Registers the desk's header and hands back its estimateNo, or std::nullopt
                    // when registering fails.
                    ++registeredFirst;
                    reg::RegisterContext c{
                            *ws.sheets, ws.estimate(), ws.chooser, ws.name, ws.staffCode, true};
                    if (!reg::registerEstimate(c, header).succeeded)
                        return std::nullopt;
                    return header.estimateNo;
                }};
        return output::prepareEstimatePrint(context, header);
    }

    QString printNumberFile() const
    {
        QFile f(QDir(folder.path()).filePath(output::printNumberFileName()));
        // An empty string when the file is absent.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void editName(const LineKey &key, const QString &column, const QString &text)
    {
        db::Transaction tx(ws.work());
        // Edits the working lines directly, so they no longer match the digest from registerNow.
        tx.exec(u"update M_2W set "_qs + column
                        + u"=:T where L_KUBUN=:L and M_KUBUN=:M and S_KUBUN=:S"_qs,
                {{u"T"_qs, text}, {u"L"_qs, key.l}, {u"M"_qs, key.m}, {u"S"_qs, key.s}});
        tx.commit();
    }
};

} // namespace

class PrintCopyTest : public QObject
{
    Q_OBJECT
private slots:
    void refusesBeforeWritingAnything_data()
    {
        // Each situation is set up after a successful register; "no lines" expects no message at
        // all.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no lines") << u"no lines"_qs << QStringList();
        QTest::newRow("no number") << u"no number"_qs << QStringList{u"登録してください。"_qs};
        QTest::newRow("amounts differ")
                << u"amounts differ"_qs
                << QStringList{
                           u" 登録内容と金額が異なります。\n\r　\n\r     登録してください。"_qs};
        QTest::newRow("number not registered")
                << u"not registered"_qs
                << QStringList{u"見積番号 99 は登録されていません。\n\r 登録してください。"_qs};
    }
    void refusesBeforeWritingAnything()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, shown);
        PrintDesk desk;
        desk.registerNow();
        if (situation == u"no lines"_qs) {
            db::Transaction tx(desk.ws.work());
            tx.exec(u"delete from M_2W"_qs);
            tx.commit();
        } else if (situation == u"no number"_qs) {
            desk.header.estimateNo.reset();
        } else if (situation == u"amounts differ"_qs) {
            db::Transaction tx(desk.ws.work());
            // Raises 諸経費's amounts, so the working total no longer matches the registered one.
            tx.exec(u"update M_2W set KIN_02=12000, KIN_04=12000 where L_KUBUN=2 and M_KUBUN=0"_qs);
            tx.commit();
        } else {
            // Number 99 was never registered.
            desk.header.estimateNo = 99;
        }
        // Local print copy before the attempt; a refusal must leave it unchanged.
        const QStringList localBefore = printCopy(desk.ws.work(), 1);

        QVERIFY(!desk.print({}));
        QCOMPARE(desk.ws.messages.shown, shown);
        // No register call, no print-number file, the same issue date and the same local copy: the
        // refusal wrote nothing.
        QCOMPARE(desk.registeredFirst, 0);
        QVERIFY(!QFile::exists(QDir(desk.folder.path()).filePath(output::printNumberFileName())));
        QCOMPARE(issueDate(desk.shared.connection(), 1), issuedBefore);
        QCOMPARE(printCopy(desk.ws.work(), 1), localBefore);
    }

    void printingRightAfterRegisteringCopiesTheWorkingLines()
    {
        PrintDesk desk;
        desk.registerNow();
        {
            db::Transaction tx(desk.ws.work());
            // Leftover rows in both print tables, which printing must clear.
            tx.exec(u"insert into M_2_PRI (CNT, L_KUBUN) values (1, 1)"_qs);
            tx.exec(u"insert into DAT_MITUMORI_M_P (CNT, L_KUBUN) values (1, 1)"_qs);
            tx.commit();
        }
        const auto handedOver = desk.print({});
        QVERIFY2(handedOver, qPrintable(desk.ws.messages.shown.join(u'|')));
        // No question: what is printed is what was just registered.
        QCOMPARE(desk.ws.messages.shown, QStringList());
        QCOMPARE(handedOver->number, 1);
        // The number followed by CRLF.
        QCOMPARE(desk.printNumberFile(), u"1\r\n"_qs);
        QCOMPARE(issueDate(desk.shared.connection(), 1), today);

        // Every working line, those registering left behind included, under the number, with
        // the print marks.
        QCOMPARE(printCopy(desk.ws.work(), 1),
                 (QStringList{u"1 0 0 仮設工事 9999"_qs,
                              u"1 1 0 足場 9998"_qs,
                              u"1 1 1 単管 0"_qs,
                              u"1 2 0 養生 0"_qs,
                              u"2 0 0 諸経費 0"_qs,
                              u"3 1 0 孤児 -"_qs}));
        QCOMPARE(handedOver->lines, 6);
        // The header is also copied once into the local DAT_MITUMORI_H, carrying the print date.
        QCOMPARE(count(desk.ws.work(), u"select count(*) as N from DAT_MITUMORI_H"_qs), 1);
        db::Transaction tx(desk.ws.work());
        const db::Row header = tx.queryOne(u"select * from DAT_MITUMORI_H"_qs);
        QCOMPARE(header.int64(u"M_NO"_qs), 1);
        QCOMPARE(header.date(u"E_DATE01"_qs), today);
        QCOMPARE(header.text(u"NAME02"_qs), u"倉庫新築工事"_qs);
        tx.commit();
        QCOMPARE(count(desk.ws.work(), u"select count(*) as N from M_2_PRI"_qs), 0);
        QCOMPARE(count(desk.ws.work(), u"select count(*) as N from DAT_MITUMORI_M_P"_qs), 0);
    }

    void anEditAfterRegisteringIsOfferedForRegistering_data()
    {
        QTest::addColumn<bool>("registerFirst");
        QTest::addColumn<QString>("printedName");
        QTest::addColumn<int>("lines");
        // 登録しますか？, and on はい the registering's own 上書きしてよろしいですか？
        // いいえ prints what is registered: the old name, without the lines registering
        // leaves behind.
        QTest::newRow("いいえ") << false << u"養生"_qs << 5;
        QTest::newRow("はい") << true << u"養生シート"_qs << 6;
    }
    void anEditAfterRegisteringIsOfferedForRegistering()
    {
        QFETCH(bool, registerFirst);
        QFETCH(QString, printedName);
        QFETCH(int, lines);
        PrintDesk desk;
        desk.registerNow();
        // Renames 養生 in the working lines after registering.
        desk.editName({1, 2, 0}, u"NAME01"_qs, u"養生シート"_qs);

        const auto handedOver = desk.print(registerFirst ? std::deque<bool>{true, true}
                                                         : std::deque<bool>{false});
        QVERIFY2(handedOver, qPrintable(desk.ws.messages.shown.join(u'|')));
        // Only the first two messages are checked; with はい, registering may show more.
        QCOMPARE(desk.ws.messages.shown.mid(0, 2),
                 (QStringList{changeNotice, u"登録しますか？"_qs}));
        QCOMPARE(desk.registeredFirst, registerFirst ? 1 : 0);
        // The count and the name show whether the copy came from the registered lines or from the
        // freshly registered working lines.
        QCOMPARE(handedOver->lines, lines);
        QVERIFY(printCopy(desk.ws.work(), 1).contains(u"1 2 0 "_qs + printedName + u" 0"_qs));
        // Both answers go ahead with the print, so the issue date moves to today either way.
        QCOMPARE(issueDate(desk.shared.connection(), 1), today);
    }

    void printMarksFollowTheLowerSheets()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        const auto line
                = [](const LineKey &key, const QString &name, std::optional<qint64> account) {
                      return withAccount(pricedLine(key, name, u"1"_qs, 100, 80), account);
                  };
        // Registered straight into the shared tables, so M_2W plays no part; the copy comes from
        // PrintLines::Registered.
        registerDirectly(shared.connection(),
                         7,
                         {line({1, 0, 0, 1}, u"仮設工事"_qs, 3),
                          line({1, 1, 0, 1}, u"足場"_qs, std::nullopt),
                          line({1, 1, 1, 1}, u"単管"_qs, 699),
                          line({1, 2, 0, 2}, u"養生"_qs, 9998),
                          line({2, 0, 0, 2}, u"床仕上"_qs, 777),
                          line({2, 1, 0, 1}, u"フローリング"_qs, 1),
                          line({3, 0, 0, 3}, u"諸経費"_qs, 9999),
                          line({4, 0, 0, 4}, u"外構"_qs, 800),
                          line({4, 1, 0, 1}, u"門扉"_qs, 777),
                          line({4, 1, 1, 1}, u"部材"_qs, 700)});

        // The result is the number of lines copied.
        QCOMPARE(output::makePrintCopy(ws.work(), ws.estimate(), 7, output::PrintLines::Registered),
                 10);
        // Below 700 becomes 0; parents with a lower sheet are marked, 777 kept; other codes
        // of 700 and above stay, a stale 9999 or 9998 included.
        QCOMPARE(printCopy(ws.work(), 7),
                 (QStringList{u"1 0 0 仮設工事 9999"_qs,
                              u"1 1 0 足場 9998"_qs,
                              u"1 1 1 単管 0"_qs,
                              u"1 2 0 養生 9998"_qs,
                              u"2 0 0 床仕上 777"_qs,
                              u"2 1 0 フローリング 0"_qs,
                              u"3 0 0 諸経費 9999"_qs,
                              u"4 0 0 外構 9999"_qs,
                              u"4 1 0 門扉 777"_qs,
                              u"4 1 1 部材 700"_qs}));
        // Estimate 8 was never registered: no count, and the copy of 7 is left as it was.
        QCOMPARE(output::makePrintCopy(ws.work(), ws.estimate(), 8, output::PrintLines::Registered),
                 std::nullopt);
        QCOMPARE(printCopy(ws.work(), 7).size(), 10);
    }

    void theListHandsOverWithoutMarksOrStampAndOnceForEachEstimate()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        QTemporaryDir folder;
        registerDirectly(shared.connection(),
                         1,
                         {withAccount(pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 100), 9999),
                          withAccount(pricedLine({1, 1, 0, 1}, u"足場"_qs, u"1"_qs, 100), 3)});
        registerDirectly(
                shared.connection(), 2, {pricedLine({1, 0, 0, 1}, u"解体"_qs, u"1"_qs, 50)});

        // Estimate 1 is handed over twice; its copy still holds its two lines once, and
        // DAT_MITUMORI_H holds two rows, not three.
        for (qint64 number : {1, 2, 1})
            QVERIFY(output::handOverListEstimate(
                    ws.work(), ws.estimate(), ws.messages, folder.path(), number));
        QCOMPARE(ws.messages.shown, QStringList());
        // Accounts stay as registered: 9999 is kept and 3 is not turned to 0, unlike makePrintCopy
        // in the print path.
        QCOMPARE(printCopy(ws.work(), 1),
                 (QStringList{u"1 0 0 仮設工事 9999"_qs, u"1 1 0 足場 3"_qs}));
        QCOMPARE(printCopy(ws.work(), 2), QStringList{u"1 0 0 解体 -"_qs});
        QCOMPARE(count(ws.work(), u"select count(*) as N from DAT_MITUMORI_H"_qs), 2);
        // The print-number file holds the last number handed over.
        QCOMPARE(output::readPrintNumber(folder.path()), 1);
        // The shared issue date is unchanged, so a list hand-over stamps nothing.
        QCOMPARE(issueDate(shared.connection(), 1), issuedBefore);

        // The unregistered 3 fails, shows one message, and leaves the print number at 1.
        QVERIFY(!output::handOverListEstimate(
                ws.work(), ws.estimate(), ws.messages, folder.path(), 3));
        QCOMPARE(ws.messages.shown, QStringList{u"見積番号 3 は登録されていません。"_qs});
        QCOMPARE(output::readPrintNumber(folder.path()), 1);
    }

    void printNumberFileHoldsOneNumber()
    {
        QTemporaryDir folder;
        // A missing file reads as std::nullopt.
        QCOMPARE(output::readPrintNumber(folder.path()), std::nullopt);
        output::writePrintNumber(folder.path(), 1234);
        QCOMPARE(output::readPrintNumber(folder.path()), 1234);
        QFile f(QDir(folder.path()).filePath(output::printNumberFileName()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc\r\n");
        f.close();
        // Text that is not a number throws UserError instead of reading as std::nullopt.
        QVERIFY_THROWS_EXCEPTION(base::UserError, output::readPrintNumber(folder.path()));
    }
};

QTEST_GUILESS_MAIN(PrintCopyTest)
#include "printcopytest.moc"
