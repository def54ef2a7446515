/*
 * Tests registering a workstation's working lines into the shared estimate tables through
 * Workstation::registerWith. The tests cover numbering, refusals, overwrite rules for locked or
 * closed estimates, the date and rate questions, concurrent registration, editing marks, injected
 * faults and a connection cut mid-write. Each test writes the same working estimate with
 * writeEstimate, then checks the messages shown, how often the chooser was asked, and the shared
 * rows through headerCount, sharedHeader and registeredLines. Faults are made by DDL on the work
 * or the shared database: a trigger that refuses inserts, or a computed column that fails on
 * select *.
 */
#include "register/registration.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "register/loading.h"
#include "registertestsupport.h"
#include "sheet/sheetdata.h"

#include <QTest>

using namespace vela;
using reg::RegisterChoice;
using sheet::LineKey;
using test::coverWith;
using test::pricedLine;
using test::registeredLines;

namespace {

// Equal to the date of the workstation's fixed clock; lastWeek is seven days earlier, before the
// 12 % rate that one test adds on 2026-11-28.
const QDate today(2026, 12, 1);
const QDate lastWeek(2026, 11, 24);
// The closing message of a successful registration.
const QString registered = QStringLiteral("登録しました。");

// 仮設工事 > 足場 > 単管 and 番線, 土工事 > 掘削, and a summary row without text whose breakdown
// has text. Keys and CNT as editing may leave them: not in order, with gaps.
void writeEstimate(db::Connection &work)
{
    db::Transaction tx(work);
    // Keys are {L, M, S, CNT}. 孤児 and its detail sit under the blank summary row (3,0,0), and
    // (2,2,0) is blank; the first registration test shows that neither reaches the shared tables.
    sheet::insertLines(tx,
                       {pricedLine({1, 0, 0, 3}, QStringLiteral("仮設工事"), u"1"_qs, 0),
                        pricedLine({1, 1, 0, 5}, QStringLiteral("足場"), u"1"_qs, 0),
                        pricedLine({1, 1, 4, 2}, QStringLiteral("番線"), u"10"_qs, 50, 40),
                        pricedLine({1, 1, 2, 1}, QStringLiteral("単管"), u"20"_qs, 300, 200),
                        pricedLine({2, 0, 0, 7}, QStringLiteral("土工事"), u"1"_qs, 0),
                        pricedLine({2, 1, 0, 1}, QStringLiteral("掘削"), u"5"_qs, 2000, 1500),
                        test::blankLine({2, 2, 0, 2}),
                        test::blankLine({3, 0, 0, 8}),
                        pricedLine({3, 1, 0, 1}, QStringLiteral("孤児"), u"1"_qs, 100, 100),
                        pricedLine({3, 1, 1, 1}, QStringLiteral("孤児の明細"), u"1"_qs, 100)});
    tx.commit();
}

qint64 headerCount(db::Connection &shared)
{
    db::Transaction tx(shared);
    return *tx.queryOne(u"select count(*) as N from DAT_MITUMORI_H"_qs).int64(u"N"_qs);
}

db::Row sharedHeader(db::Connection &shared, qint64 number)
{
    db::Transaction tx(shared);
    return tx.queryOne(u"select * from DAT_MITUMORI_H where M_NO=:N"_qs, {{u"N"_qs, number}});
}

void setStoredHeader(db::Connection &shared, qint64 number, const QString &assignment)
{
    db::Transaction tx(shared);
    // assignment is spliced into the SQL text as given, for example "MITU_KU=1".
    tx.exec(u"update DAT_MITUMORI_H set "_qs + assignment + u" where M_NO=:N"_qs,
            {{u"N"_qs, number}});
    tx.commit();
}

// Every later insert into that table fails, as a full disk or a damaged table would make it.
void createInjectedFault(db::Connection &c)
{
    db::Transaction tx(c);
    tx.exec(u"create exception INJECTED_FAULT 'injected fault'"_qs);
    tx.commit();
}

void failInsertsInto(db::Connection &c, const QString &table)
{
    createInjectedFault(c);
    db::Transaction trigger(c);
    // A before-insert trigger, named after the table, raises the fault for every row inserted into
    // it.
    trigger.exec(u"create trigger INJECTED_FAULT_%1 for %1 before insert as "
                 "begin exception INJECTED_FAULT; end"_qs.arg(table));
    trigger.commit();
}

// A read of whole rows of the table (select *) fails; reads of named columns and writes work.
void failRowReadsOf(db::Connection &c, const QString &table)
{
    createInjectedFault(c);
    db::Transaction function(c);
    function.exec(u"create function INJECTED_FAULT_VALUE returns integer as "
                  "begin exception INJECTED_FAULT; end"_qs);
    function.commit();
    db::Transaction column(c);
    // A computed column that calls a raising function: select * evaluates it and fails, while
    // selects naming other columns and all writes do not touch it.
    column.exec(u"alter table %1 add INJECTED_FAULT computed by (INJECTED_FAULT_VALUE())"_qs.arg(
            table));
    column.commit();
}

// The id of the attachment a connection holds, to cut it from outside.
qint64 attachmentOf(db::Connection &connection)
{
    db::Transaction tx(connection);
    // current_connection is the server's id for this attachment, which the cut test deletes from
    // the monitoring table.
    return *tx.queryOne(u"select current_connection as ID from rdb$database"_qs).int64(u"ID"_qs);
}

} // namespace

class RegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void registersSelectedLinesUnderANewNumberAndKeepsLocalCopies()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today);
        // The status 請求書 is stored as MITU_KU -2.
        header.status = u"請求書"_qs;

        // Yes to register and no to setting today's date; the chooser is not needed because the
        // cover has no number yet.
        const reg::RegisterOutcome outcome = ws.registerWith(header, {true, false});
        QVERIFY2(outcome.succeeded, qPrintable(ws.messages.shown.join(u'|')));
        QCOMPARE(outcome.choice, RegisterChoice::NewNumber);
        QCOMPARE(ws.chooser.asked, 0);
        QCOMPARE(ws.messages.shown,
                 QStringList({u"登録しますか？"_qs, u"本日日付をセットしますか？"_qs, registered}));
        // The first number drawn on an empty database is 1.
        QCOMPARE(header.estimateNo, 1);

        // Level by level in CNT order, numbered 1..n; the breakdown under the summary row
        // without text stays behind with its details, as do blank rows.
        QCOMPARE(registeredLines(shared.connection(), 1),
                 QStringList({u"1 1 1 2 単管"_qs,
                              u"2 2 1 0 掘削"_qs,
                              u"3 1 1 4 番線"_qs,
                              u"4 1 0 0 仮設工事"_qs,
                              u"5 1 1 0 足場"_qs,
                              u"6 2 0 0 土工事"_qs}));

        const db::Row h = sharedHeader(shared.connection(), 1);
        QCOMPARE(h.text(u"NAME02"_qs), u"倉庫新築工事"_qs);
        QCOMPARE(h.text(u"PC_NAME"_qs), u"PC-A"_qs);
        QCOMPARE(h.int64(u"MITU_KU"_qs), -2);
        QCOMPARE(h.int64(u"KU_TAX_K"_qs), 2); // 四捨五入 is kept as 2 in the register
        QCOMPARE(h.int64(u"KU_ROCK"_qs), std::nullopt);
        QCOMPARE(h.date(u"E_DATE02"_qs), today);
        QVERIFY(h.isNull(u"E_DATE04"_qs));
        // The money block follows the lines: 仮設工事 9,500 + 土工事 10,000 before tax.
        QCOMPARE(h.int64(u"KIN_01"_qs), 16500);
        // KIN_04 is KIN_01 plus 10 % of it: 16500 + 1650 = 18150.
        QCOMPARE(h.int64(u"KIN_04"_qs), 18150);

        // Local copies in the work database: the number in M_1, the history in DAT_M_H and DAT_M_M
        // stamped with the name and clock time, and DAT_MITUMORI_M.
        db::Transaction local(ws.work());
        QCOMPARE(local.queryOne(u"select M_NO from M_1"_qs).int64(u"M_NO"_qs), 1);
        const db::Row history
                = local.queryOne(u"select count(*) as N, min(M_NO) as M_NO, min(PC_NAME) as PC, "
                                 "min(E_DATE04) as STAMP from DAT_M_M"_qs);
        // Every working line, the orphaned ones included.
        const auto working = local.queryOne(u"select count(*) as N from M_2W"_qs).int64(u"N"_qs);
        QCOMPARE(history.int64(u"N"_qs), working);
        QCOMPARE(history.int64(u"M_NO"_qs), 1);
        QCOMPARE(history.text(u"PC"_qs), u"PC-A"_qs);
        QCOMPARE(history.timestamp(u"STAMP"_qs), ws.clock.now());
        QCOMPARE(local.queryOne(u"select M_NO from DAT_M_H"_qs).int64(u"M_NO"_qs), 1);
        QCOMPARE(local.queryOne(u"select count(*) as N from DAT_MITUMORI_M where M_NO=1"_qs)
                         .int64(u"N"_qs),
                 working);
    }

    void refusesBeforeWritingAnything_data()
    {
        QTest::addColumn<QString>("jobName");
        QTest::addColumn<QString>("onlyRemark");
        QTest::addColumn<QString>("notice");
        // Each row gives the job name, a remark for a single remark-only line (empty means the
        // full estimate), and the one notice expected.
        QTest::newRow("no job name")
                << QString() << QString() << u"工事名称を入力してください。"_qs;
        QTest::newRow("lines with a remark only")
                << u"倉庫新築工事"_qs << u"備考だけ"_qs
                << u"明細がありません。\n\r 表紙だけ登録する場合も1行明細を作成してください。"_qs;
    }
    void refusesBeforeWritingAnything()
    {
        QFETCH(QString, jobName);
        QFETCH(QString, onlyRemark);
        QFETCH(QString, notice);
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        // Either the full estimate with no job name, or a single line whose only text is the
        // remark in NAME03.
        if (onlyRemark.isEmpty()) {
            writeEstimate(ws.work());
        } else {
            db::Transaction tx(ws.work());
            sheet::Line line = test::blankLine({1, 0, 0, 1});
            line.name01 = QString(); // an emptied name is stored as '' until registering
            line.name03 = onlyRemark;
            sheet::insertLine(tx, line);
            tx.commit();
        }
        sheet::CoverHeader header = coverWith(jobName, today);
        // No answers are scripted: the refusal comes before any question, so the notice is the
        // only message shown.
        const reg::RegisterOutcome outcome = ws.registerWith(header, {});
        QVERIFY(!outcome.succeeded);
        QCOMPARE(ws.messages.shown, QStringList{notice});
        // Nothing reached the shared header table.
        QCOMPARE(headerCount(shared.connection()), 0);
    }

    void registeringAgainOverwritesOrDrawsANewNumber()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        // Dated one day after the clock's day; the messages expected for these calls contain no
        // date question.
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));
        QVERIFY(ws.registerWith(header, {true}).succeeded);
        QCOMPARE(header.estimateNo, 1);

        {
            db::Transaction tx(ws.work());
            tx.exec(u"update M_2W set NAME01='単管パイプ' where NAME01='単管'"_qs);
            tx.commit();
        }
        // The chooser picks Overwrite; the answers are yes to register and yes to the overwrite
        // question.
        const reg::RegisterOutcome overwrite
                = ws.registerWith(header, {true, true}, {RegisterChoice::Overwrite});
        QVERIFY(overwrite.succeeded);
        QCOMPARE(ws.messages.shown,
                 QStringList({u"登録しますか？"_qs, u"上書きしてよろしいですか？"_qs, registered}));
        QCOMPARE(header.estimateNo, 1);
        QCOMPARE(headerCount(shared.connection()), 1);
        // The renamed detail line, still first by CNT.
        QCOMPARE(registeredLines(shared.connection(), 1).first(), u"1 1 1 2 単管パイプ"_qs);
        QCOMPARE(registeredLines(shared.connection(), 1).size(), 6);

        // NewNumber draws number 2 and registers the same lines under it, leaving estimate 1 in
        // place.
        const reg::RegisterOutcome copy
                = ws.registerWith(header, {true}, {RegisterChoice::NewNumber});
        QVERIFY(copy.succeeded);
        QCOMPARE(header.estimateNo, 2);
        QCOMPARE(registeredLines(shared.connection(), 2), registeredLines(shared.connection(), 1));

        // No choice is scripted, so the chooser returns Cancelled and nothing is added.
        QCOMPARE(ws.registerWith(header, {true}, {}).choice, RegisterChoice::Cancelled);
        QCOMPARE(headerCount(shared.connection()), 2);
    }

    // What an overwrite refuses, said before the overwrite is asked for, and how a new number is
    // still taken then: through the choice for a lock, through 別工登録 for a closed status,
    // which is refused before any question.
    void overwriteIsRefusedForLockedOrClosedEstimates_data()
    {
        QTest::addColumn<bool>("lockBox");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("shown");
        const QString lockNotice = u"上書きするには、ロックを解除して下さい!"_qs;
        const QString registerQuestion = u"登録しますか？"_qs;
        // Lock rows expect the register question and then the lock notice; closed-status rows
        // expect only the status notice.
        QTest::newRow("lock box on ロック")
                << true << QString() << QStringList{registerQuestion, lockNotice};
        QTest::newRow("locked on another workstation")
                << false << u"KU_ROCK=1"_qs << QStringList{registerQuestion, lockNotice};
        QTest::newRow("受注")
                << false << u"MITU_KU=1"_qs
                << QStringList{u"この見積は、受注に設定されていますので上書きできません。"_qs};
        QTest::newRow("請求書")
                << false << u"MITU_KU=-2"_qs
                << QStringList{u"この見積は、請求書に設定されていますので上書きできません。"_qs};
    }
    void overwriteIsRefusedForLockedOrClosedEstimates()
    {
        QFETCH(bool, lockBox);
        QFETCH(QString, stored);
        QFETCH(QStringList, shown);
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));
        // lockBox is the lock box on the cover, and it goes into the first registration.
        header.locked = lockBox;
        QVERIFY(ws.registerWith(header, {true}).succeeded);
        // The stored change plays another workstation's part: a stored KU_ROCK or a closed
        // MITU_KU.
        if (!stored.isEmpty())
            setStoredHeader(shared.connection(), 1, stored);
        const QStringList before = registeredLines(shared.connection(), 1);
        {
            db::Transaction tx(ws.work());
            tx.exec(u"update M_2W set NAME01='変更' where NAME01='単管'"_qs);
            tx.commit();
        }

        // Closed statuses are refused before any question, so no answers are scripted for them and
        // the chooser is never asked. Locks are found only after Overwrite has been chosen.
        const bool closed = stored.startsWith(u"MITU_KU"_qs);
        const reg::RegisterOutcome refused
                = ws.registerWith(header,
                                  closed ? std::deque<bool>{} : std::deque<bool>{true},
                                  {RegisterChoice::Overwrite});
        QVERIFY(!refused.succeeded);
        QCOMPARE(ws.messages.shown, shown);
        QCOMPARE(ws.chooser.asked, closed ? 0 : 1);
        // The shared lines stay as they were, despite the renamed working line.
        QCOMPARE(registeredLines(shared.connection(), 1), before);

        // While the closed number is still on the cover, even NewNumber is refused; the number
        // must be forgotten in the work database and cleared from the cover first.
        if (closed) {
            QVERIFY(!ws.registerWith(header, {}, {RegisterChoice::NewNumber}).succeeded);
            reg::forgetEstimateNumber(ws.work());
            header.estimateNo.reset();
        }
        const reg::RegisterOutcome copy
                = ws.registerWith(header, {true}, {RegisterChoice::NewNumber});
        QVERIFY(copy.succeeded);
        QCOMPARE(header.estimateNo, 2);
        // The lock goes along only while the box shows it.
        QCOMPARE(sharedHeader(shared.connection(), 2).int64(u"KU_ROCK"_qs),
                 lockBox ? std::optional<qint64>(1) : std::nullopt);
    }

    void unlockingAllowsTheOverwriteAgain()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));
        header.locked = true;
        QVERIFY(ws.registerWith(header, {true}).succeeded);

        // Answering no keeps the lock, and unlockEstimate returns false; answering yes clears it
        // after its one confirmation.
        test::ScriptedMessages no({false});
        QVERIFY(!reg::unlockEstimate(ws.estimate(), no, 1));
        test::ScriptedMessages yes({true});
        QVERIFY(reg::unlockEstimate(ws.estimate(), yes, 1));
        QCOMPARE(yes.shown, QStringList{u"ロックを解除してよろしいですか？"_qs});
        // The cover's lock box is cleared too, since it alone would refuse the overwrite.
        header.locked = false;
        QVERIFY(ws.registerWith(header, {true, true}, {RegisterChoice::Overwrite}).succeeded);
        QCOMPARE(headerCount(shared.connection()), 1);
    }

    void theDateQuestionMovesTheEstimateToTodayWithTheRateInForce()
    {
        test::SharedDatabase shared;
        {
            db::Transaction tx(shared.connection());
            // A 12 % rate from 2026-11-28, after the estimate's date lastWeek and before the
            // clock's day, so moving the date also changes the rate.
            tx.exec(u"insert into LOOK_TAX_RATE (E_DATE01, RATE) values ('2026-11-28', 12)"_qs);
            tx.commit();
        }
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, lastWeek);
        // Yes to register, yes to today's date and yes to the rate question.
        QVERIFY(ws.registerWith(header, {true, true, true}).succeeded);
        QCOMPARE(ws.messages.shown,
                 QStringList({u"登録しますか？"_qs,
                              u"本日日付をセットしますか？"_qs,
                              u"消費税率を修正しますか？"_qs,
                              registered}));
        QCOMPARE(header.estimateDate, today);
        QCOMPARE(header.rate, 12 * sheet::rateScale);
        const db::Row h = sharedHeader(shared.connection(), 1);
        QCOMPARE(h.date(u"E_DATE03"_qs), today);
        // 12 % of the 16500 before tax is 1980.
        QCOMPARE(h.int64(u"KIN_03"_qs), 1980); // the tax follows the new rate
    }

    void twoWorkstationsRegisteringAtOnceDrawDistinctNumbersAndLoseNoLine()
    {
        test::SharedDatabase shared;
        test::Workstation a(shared, u"PC-A"_qs, 1);
        test::Workstation b(shared, u"PC-B"_qs, 2);
        writeEstimate(a.work());
        writeEstimate(b.work());
        sheet::CoverHeader headerA = coverWith(u"A 工事"_qs, today.addDays(1));
        sheet::CoverHeader headerB = coverWith(u"B 工事"_qs, today.addDays(1));
        // B registers completely while A is half way through its line batch.
        bool bDone = false;
        // Runs B's whole registration once, when A reports its third written line, so B draws its
        // number and writes while A's batch is still open; bDone stops a second run.
        a.progress = [&](int done, int) {
            if (done == 3 && !bDone) {
                bDone = true;
                QVERIFY(b.registerWith(headerB, {true}).succeeded);
            }
        };
        QVERIFY(a.registerWith(headerA, {true}).succeeded);
        QVERIFY(bDone);
        // Both workstations drew numbers, the numbers differ, and each estimate holds its six
        // lines.
        QVERIFY(headerA.estimateNo && headerB.estimateNo);
        QCOMPARE_NE(*headerA.estimateNo, *headerB.estimateNo);
        QCOMPARE(registeredLines(shared.connection(), *headerA.estimateNo).size(), 6);
        QCOMPARE(registeredLines(shared.connection(), *headerB.estimateNo).size(), 6);
        QCOMPARE(sharedHeader(shared.connection(), *headerB.estimateNo).text(u"NAME02"_qs),
                 u"B 工事"_qs);
    }

    void overwritingAnEstimateOpenElsewhereWarnsWithThatUsersName()
    {
        test::SharedDatabase shared;
        test::Workstation a(shared, u"PC-A"_qs, 1);
        test::Workstation b(shared, u"PC-B"_qs, 2);
        writeEstimate(a.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));
        QVERIFY(a.registerWith(header, {true}).succeeded);
        // A marks staff 1 on estimate 1, and B marks staff 2 on the same estimate; the warning
        // names 鈴木, who is staff 2 in the shared database.
        reg::setEditingMark(a.estimate(), 1, 1);
        reg::setEditingMark(b.estimate(), 2, 1);

        const QString warning = u"ユーザー；鈴木 が編集中です。\n\r登録を続行しますか？"_qs;
        // The third answer declines the warning, so nothing is registered; answering yes lets the
        // registration go through.
        QVERIFY(!a.registerWith(header, {true, true, false}, {RegisterChoice::Overwrite})
                         .succeeded);
        QCOMPARE(a.messages.shown.last(), warning);
        QVERIFY(a.registerWith(header, {true, true, true}, {RegisterChoice::Overwrite}).succeeded);

        // Once B closes the estimate (its number cleared) nobody warns any more.
        reg::setEditingMark(b.estimate(), 2, std::nullopt);
        QVERIFY(a.registerWith(header, {true, true}, {RegisterChoice::Overwrite}).succeeded);
        QVERIFY(!a.messages.shown.contains(warning));
    }

    void anOverwriteWhoseLinesCannotBeGatheredChangesNothing()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));
        QVERIFY(ws.registerWith(header, {true}).succeeded);
        const QStringList before = registeredLines(shared.connection(), 1);
        // From here on, every select * on the working lines fails, so the lines cannot be
        // gathered.
        failRowReadsOf(ws.work(), u"M_2W"_qs);

        const reg::RegisterOutcome outcome
                = ws.registerWith(header, {true, true}, {RegisterChoice::Overwrite});
        // The fault's text is the last message shown, and the shared estimate keeps its old lines.
        QVERIFY(!outcome.succeeded);
        QVERIFY2(ws.messages.shown.last().contains(u"injected fault"_qs),
                 qPrintable(ws.messages.shown.join(u'|')));
        QVERIFY(!ws.messages.shown.contains(registered));
        QCOMPARE(registeredLines(shared.connection(), 1), before);
    }

    void aLocalCopyThatFailsIsToldAfterTheSharedCopyIsRegistered()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        // Inserting the local history header fails, while the shared registration runs on its own
        // connection and still completes.
        failInsertsInto(ws.work(), u"DAT_M_H"_qs);
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));

        const reg::RegisterOutcome outcome = ws.registerWith(header, {true});
        QVERIFY(outcome.succeeded);
        QVERIFY(outcome.localCopyFailed);
        QCOMPARE(registeredLines(shared.connection(), 1).size(), 6);
        const QStringList &shown = ws.messages.shown;
        // The fault is reported second to last; the closing message is the registered notice, with
        // a note that a restore cannot bring this registration back.
        QVERIFY2(shown.at(shown.size() - 2).contains(u"injected fault"_qs),
                 qPrintable(shown.join(u'|')));
        QVERIFY(shown.last().startsWith(registered));
        QVERIFY(shown.last().contains(u"復旧ではこの登録を呼び出せません。"_qs));
        db::Transaction local(ws.work());
        // No history lines were kept either, so the local copy failed as a whole.
        QCOMPARE(local.queryOne(u"select count(*) as N from DAT_M_M"_qs).int64(u"N"_qs), 0);
    }

    // After a restore went back before it, the number on the cover page may be gone from the
    // Estimate database: an overwrite then never inserts it again.
    void anOverwriteOfANumberNoLongerRegisteredNeverInsertsIt_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("answer");
        QTest::newRow("gone before registering, registered as new") << u"before"_qs << true;
        QTest::newRow("gone before registering, declined") << u"before"_qs << false;
        QTest::newRow("gone while the overwrite was asked") << u"while asked"_qs << true;
    }
    void anOverwriteOfANumberNoLongerRegisteredNeverInsertsIt()
    {
        QFETCH(QString, when);
        QFETCH(bool, answer);
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));
        QVERIFY(ws.registerWith(header, {true}).succeeded);
        // A second registration as NewNumber gives estimate 2, which forget then removes from the
        // shared tables.
        QVERIFY(ws.registerWith(header, {true}, {RegisterChoice::NewNumber}).succeeded);
        QCOMPARE(header.estimateNo, 2);
        const auto forget = [&] {
            db::Transaction tx(shared.connection());
            tx.exec(u"delete from DAT_MITUMORI_M where M_NO=2"_qs);
            tx.exec(u"delete from DAT_MITUMORI_H where M_NO=2"_qs);
            tx.commit();
        };
        const QString gone = u"見積№2 は見積データベースにありません（バックアップから戻した後など"
                             "です）。\n\r上書きはできません。新しい見積№で登録しますか？"_qs;
        // Removed before registering: the overwrite finds number 2 missing and asks whether to
        // register under a new number.
        if (when == u"before"_qs) {
            forget();
            const reg::RegisterOutcome outcome
                    = ws.registerWith(header, {true, answer}, {RegisterChoice::Overwrite});
            QCOMPARE(ws.messages.shown.mid(0, 2), (QStringList{u"登録しますか？"_qs, gone}));
            QCOMPARE(outcome.succeeded, answer);
            // the next number of the generator, never 2 again
            QCOMPARE(header.estimateNo, std::optional<qint64>(answer ? 3 : 2));
            QCOMPARE(headerCount(shared.connection()), answer ? 2 : 1);
        } else {
            // Removed while the overwrite confirmation is showing, so the check that follows finds
            // no number and registers nothing.
            ws.messages.whileAsked = [&](const QString &question) {
                if (question == u"上書きしてよろしいですか？"_qs)
                    forget();
            };
            const reg::RegisterOutcome outcome
                    = ws.registerWith(header, {true, true}, {RegisterChoice::Overwrite});
            QVERIFY(!outcome.succeeded);
            // Neither succeeded nor failed: a refusal, not an error.
            QVERIFY(!outcome.failed);
            QCOMPARE(ws.messages.shown.last(),
                     u"見積№2 は見積データベースにありません。何も登録していません。\n\r"
                     "新規登録してください。"_qs);
            QCOMPARE(headerCount(shared.connection()), 1);
        }
        // In every case, number 2 has no lines.
        QVERIFY(registeredLines(shared.connection(), 2).isEmpty());
    }

    void anOverwriteCutOffHalfWayLeavesTheOldEstimateIntact()
    {
        test::SharedDatabase shared;
        test::Workstation ws(shared, u"PC-A"_qs, 1);
        writeEstimate(ws.work());
        sheet::CoverHeader header = coverWith(u"倉庫新築工事"_qs, today.addDays(1));
        QVERIFY(ws.registerWith(header, {true}).succeeded);
        const QStringList before = registeredLines(shared.connection(), 1);
        {
            db::Transaction tx(ws.work());
            tx.exec(u"update M_2W set NAME01='変更'"_qs);
            tx.commit();
        }
        // The connection is cut from the server side while the lines are being written.
        ws.progress = [&](int done, int) {
            if (done != 2)
                return;
            const qint64 id = attachmentOf(ws.estimate());
            db::Connection admin(shared.params());
            admin.connect();
            db::Transaction tx(admin);
            tx.exec(u"delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID=:ID"_qs,
                    {{u"ID"_qs, id}});
            tx.commit();
        };
        const reg::RegisterOutcome outcome
                = ws.registerWith(header, {true, true}, {RegisterChoice::Overwrite});
        // The outcome is a failure, reported only by the shared lost-connection message and with
        // no error text.
        QVERIFY(outcome.failed);
        QVERIFY(!outcome.succeeded);
        // A cut connection is told once, in the words every operation uses.
        QCOMPARE(ws.messages.shown.last(), base::lostConnectionMessage());
        QVERIFY(!ws.messages.shown.join(u'|').contains(u"エラー"_qs));

        // The old lines, the header count and PC_NAME are as they were, so the overwrite was
        // rolled back whole.
        QCOMPARE(registeredLines(shared.connection(), 1), before);
        QCOMPARE(headerCount(shared.connection()), 1);
        QCOMPARE(sharedHeader(shared.connection(), 1).text(u"PC_NAME"_qs), u"PC-A"_qs);

        // The next registering connects again and goes through.
        ws.progress = {};
        QVERIFY(ws.registerWith(header, {true, true}, {RegisterChoice::Overwrite}).succeeded);
        // The renamed lines now replace the old ones.
        QCOMPARE(registeredLines(shared.connection(), 1).first(), u"1 1 1 2 変更"_qs);
    }
};

QTEST_GUILESS_MAIN(RegistrationTest)
#include "registrationtest.moc"
