/*
 * Runs a large estimate import and a replace-mode material transfer in a child process, first to
 * completion and then repeatedly killed after a delay. After each run it checks that the database
 * holds either the state from before or the complete result, never a mix. The same executable
 * plays both roles: main sends a first argument of --import-as-child or --transfer-as-child to a
 * child routine, and otherwise runs the QTest slots. Kill delays come from m_dice, seeded once in
 * initTestCase, and from each test's uninterrupted run, so that run must come before its kill
 * loop. Each test ends with an unkilled run to show the operation still works after the kills.
 */
#include "masters/materialregistration.h"
#include "output/exchange/estimatetransfer.h"

#include "db/transaction.h"
#include "killedchild.h"
#include "registertestsupport.h"
#include "sheet/cover.h"
#include "workingset.h"

#include <QTemporaryDir>
#include <QTest>

#include <iostream>

using namespace vela;

namespace {

// Lines in the generated estimate that the first test exports and the child imports; the full
// import must report at least this many lines.
constexpr int fileLines = 10000;
// Rows each transfer child writes, numbered 1 to transferRows, so a whole transfer reads back in
// state() as "tag x2000 1-2000".
constexpr int transferRows = 2000;
// Killed runs per test; each index is passed with the count to killDelay to choose that run's
// delay.
constexpr int killPoints = 20;
// Handed to test::killSeed, whose result seeds m_dice.
constexpr quint32 defaultSeed = 20261214;
constexpr qint64 targetKousyu = 301; // the middle work type the transfers replace
// Fixed timestamp for the transfer and the source cover, so every run produces the same data apart
// from the tag.
const QDateTime now(QDate(2026, 12, 1), QTime(9, 30));

// Answers every question with yes and drops notices, so neither the export nor the child import
// waits on a prompt.
class YesToAll : public base::Messages
{
public:
    void notice(const QString &) override {}
    bool ask(const QString &) override { return true; }
};

// The workstation of the child process: imports the transfer file into its work database.
// Exit code 0 when "取込が終了しました。".
int importAsChild(const QStringList &args)
{
    // args[0] names the database; the child opens its own connection and does not use the
    // parent's.
    db::Connection work(test::testServerParams(args.value(0)));
    work.connect();
    YesToAll messages;
    // Printed once the connection is open and before any import work begins.
    std::cout << "ready" << std::endl;
    // args[1] is the transfer file and args[2] its folder, as the parent builds them; a false
    // result becomes exit code 1.
    return output::importTransfer(work, messages, args.value(1), args.value(2)) ? 0 : 1;
}

// The rows of a sheet's materials as the transfer files them, named after `tag`.
std::vector<masters::TransferRow> rowsTagged(const QString &tag)
{
    // Every call builds the same transferRows rows and differs only in the tag inside name01, so
    // the tag alone tells one run's materials from another's.
    std::vector<masters::TransferRow> rows;
    for (int i = 1; i <= transferRows; ++i) {
        masters::TransferRow r;
        // The tag follows the first space, which is where the parent's state query cuts NAME01 to
        // group the rows by run.
        r.name01 = QStringLiteral("部材%1 %2").arg(i).arg(tag);
        r.name02 = QStringLiteral("規格%1").arg(i % 17);
        r.tan = QStringLiteral("枚");
        r.kin01 = i * 10;
        r.kin02 = i * 13;
        r.kamoku = 1;
        rows.push_back(r);
    }
    return rows;
}

// The workstation of the child process: transfers the rows tagged args[1] into the target work
// type in replace mode, in one transaction as the estimate window does.
int transferAsChild(const QStringList &args)
{
    db::Connection shared(test::testServerParams(args.value(0)));
    shared.connect();
    // Rows are built before "ready", so the work after it is the transaction alone.
    const auto rows = rowsTagged(args.value(1));
    std::cout << "ready" << std::endl;
    // The whole replace runs in one transaction that commits only at the end; a kill before the
    // commit must leave the previous run's materials, which the parent checks.
    db::Transaction tx(shared);
    masters::transferMaterials(tx,
                               rows,
                               targetKousyu,
                               masters::TransferMode::Replace,
                               QStringLiteral("PC-KILLED"),
                               now);
    tx.commit();
    return 0;
}

} // namespace

// A workstation killed at any moment of 見積取込 (a transfer file of 10,000 lines) or of a
// material transfer (部材転送 of 2,000 materials in replace mode) leaves what it wrote into whole
// or untouched, and the next run of the same operation works.
class KilledImportTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void aKilledImportLeavesTheOldOrTheImportedWorkingSetWhole();
    void aKilledMaterialTransferLeavesTheOldOrTheNewMaterialsWhole();

private:
    // Shared by both slots, so their kill delays continue one seeded sequence.
    QRandomGenerator m_dice;
};

void KilledImportTest::initTestCase()
{
    m_dice.seed(test::killSeed(defaultSeed));
}

void KilledImportTest::aKilledImportLeavesTheOldOrTheImportedWorkingSetWhole()
{
    // The file: a generated estimate of 10,000 lines transferred by another workstation.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.MIZ"));
    {
        // The source database exists only inside this block; the exported file in folder outlives
        // it.
        test::WorkDatabase source(QStringLiteral("source"));
        db::Transaction tx(source.connection());
        bench::generateWorkingSet(tx, fileLines, 11);
        // The cover name is what workingSetOf reports first, so it marks a working set as
        // imported.
        sheet::storeCover(tx, test::coverWith(QStringLiteral("the imported estimate"), now.date()));
        tx.commit();
        YesToAll messages;
        QVERIFY(output::exportTransfer(source.connection(),
                                       messages,
                                       {path, folder.path(), output::defaultViewCaption(), {}}));
    }

    test::WorkDatabase importing(QStringLiteral("importing"));
    // main consumes the flag; the rest become importAsChild's arguments: database name, file path,
    // folder.
    const QStringList args{QStringLiteral("--import-as-child"),
                           importing.connection().params().database,
                           path,
                           folder.path()};
    const std::vector<db::Connection *> attached{&importing.connection()};
    // The pair workingSetOf returns after writeSmallWorkingSet: its cover name and its 3 lines.
    const auto before = std::make_pair(QStringLiteral("before the import"), qint64(3));
    test::writeSmallWorkingSet(importing.connection(), before.first);
    // The unkilled run gives the elapsed time that scales the kill delays, and its result is the
    // only accepted state besides `before`.
    const test::ChildRun full = test::runChild(args, std::nullopt, attached);
    QVERIFY(full.finished);
    const auto imported = test::workingSetOf(importing.connection());
    QCOMPARE(imported.first, QStringLiteral("the imported estimate"));
    QVERIFY(imported.second >= fileLines);
    qInfo("one import of %lld lines takes %lld ms in the child", imported.second, full.elapsedMs);

    for (int point = 0; point < killPoints; ++point) {
        // Restored before every run, so a run after an earlier complete import still starts from
        // the old set.
        test::writeSmallWorkingSet(importing.connection(), before.first);
        const int delay = test::killDelay(m_dice, full.elapsedMs, point, killPoints);
        const bool finished = test::runChild(args, delay, attached).finished;
        const auto after = test::workingSetOf(importing.connection());
        // Any mixed state, such as the new cover with only part of the lines, fails here.
        QVERIFY2(after == before || after == imported,
                 qPrintable(QStringLiteral("after a kill at %1 ms: %2 with %3 lines")
                                    .arg(delay)
                                    .arg(after.first)
                                    .arg(after.second)));
        // A child that finished must have committed, so only a killed child may leave the old set.
        if (finished)
            QCOMPARE(after, imported);
        qInfo("kill at %5d ms: %s",
              delay,
              after == before ? "working set as before" : "imported whole");
    }
    // The next start imports.
    test::writeSmallWorkingSet(importing.connection(), before.first);
    // One more unkilled run after all the kills must still produce the same imported set.
    QVERIFY(test::runChild(args, std::nullopt, attached).finished);
    QCOMPARE(test::workingSetOf(importing.connection()), imported);
}

void KilledImportTest::aKilledMaterialTransferLeavesTheOldOrTheNewMaterialsWhole()
{
    // Setup outside the transfer: one material under BL_KUBUN 1 and the BUZAI_ID generator at
    // 4000, both expected unchanged after every run.
    test::SharedDatabase shared;
    db::Connection &c = shared.connection();
    {
        // A material of another work type, and a numbering the transfer must leave alone.
        db::Transaction tx(c);
        tx.exec(QStringLiteral("insert into MAS_BUZAI (BL_KUBUN, BM_KUBUN, BS_KUBUN, NAME01, "
                               "TANI, KIN_02) values (1, 1, 1, '他の工種の部材', '本', 500)"));
        tx.exec(QStringLiteral("SET GENERATOR BUZAI_ID TO 4000"));
        tx.commit();
    }
    // Sums up all that a transfer could touch: per tag, the count and BS_KUBUN range of materials
    // under BL 3 and BM 1; the other work type's row; the generator; and MAS_SYAIN rows with IN_00
    // set.
    const auto state = [&] {
        db::Transaction tx(c);
        const auto tagged = tx.query(QStringLiteral(
                "select substring(NAME01 from position(' ' in NAME01) + 1) TAG, count(*) N, "
                "min(BS_KUBUN) LO, max(BS_KUBUN) HI from MAS_BUZAI "
                "where BL_KUBUN=3 and BM_KUBUN=1 group by 1"));
        const QString other
                = tx.queryOne(QStringLiteral("select NAME01 || '/' || TANI || '/' || "
                                             "cast(KIN_02 as integer) T from MAS_BUZAI where "
                                             "BL_KUBUN=1 and BM_KUBUN=1"))
                          .textOrEmpty(QStringLiteral("T"));
        // gen_id with an increment of 0 reads the generator without advancing it.
        const qint64 generator
                = *tx.queryOne(QStringLiteral("select gen_id(BUZAI_ID, 0) N from RDB$DATABASE"))
                           .int64(QStringLiteral("N"));
        const qint64 marks = *tx.queryOne(QStringLiteral("select count(*) N from MAS_SYAIN "
                                                         "where IN_00 is not null"))
                                      .int64(QStringLiteral("N"));
        tx.commit();
        QStringList tags;
        for (const db::Row &r : tagged)
            tags.append(QStringLiteral("%1 x%2 %3-%4")
                                .arg(r.textOrEmpty(QStringLiteral("TAG")))
                                .arg(*r.int64(QStringLiteral("N")))
                                .arg(*r.int64(QStringLiteral("LO")))
                                .arg(*r.int64(QStringLiteral("HI"))));
        tags.append(QStringLiteral("other %1, generator %2, editing marks %3")
                            .arg(other)
                            .arg(generator)
                            .arg(marks));
        return tags;
    };
    const auto whole = [](const QString &tag) {
        // A whole transfer leaves exactly one tag, with transferRows rows numbered from 1, beside
        // the untouched setup with no editing marks; two tags or a short count means rows were
        // mixed.
        return QStringList{QStringLiteral("%1 x%2 1-%2").arg(tag).arg(transferRows),
                           QStringLiteral("other 他の工種の部材/本/500, generator 4000, "
                                          "editing marks 0")};
    };
    const auto args = [&](const QString &tag) {
        return QStringList{QStringLiteral("--transfer-as-child"), shared.params().database, tag};
    };

    const test::ChildRun full = test::runChild(args(u"run0"_qs), std::nullopt, {&c});
    QVERIFY(full.finished);
    QCOMPARE(state(), whole(u"run0"_qs));
    qInfo("one transfer of %d materials takes %lld ms in the child", transferRows, full.elapsedMs);

    // Tag of the materials currently committed; it changes only when a killed run turns out to
    // have completed.
    QString stored = QStringLiteral("run0");
    for (int point = 0; point < killPoints; ++point) {
        const QString tag = QStringLiteral("kill%1").arg(point);
        const int delay = test::killDelay(m_dice, full.elapsedMs, point, killPoints);
        const bool finished = test::runChild(args(tag), delay, {&c}).finished;
        const QStringList after = state();
        // The kill must leave either the stored tag's materials whole or this run's materials
        // whole.
        QVERIFY2(after == whole(stored) || after == whole(tag),
                 qPrintable(QStringLiteral("after a kill at %1 ms: %2")
                                    .arg(delay)
                                    .arg(after.join(u", "))));
        if (finished)
            QCOMPARE(after, whole(tag));
        qInfo("kill at %5d ms: %s",
              delay,
              after == whole(tag) ? "new materials whole" : "old materials whole");
        if (after == whole(tag))
            stored = tag;
    }
    // A final unkilled transfer must replace whatever the kills left.
    QVERIFY(test::runChild(args(u"after"_qs), std::nullopt, {&c}).finished);
    QCOMPARE(state(), whole(u"after"_qs));
}

int main(int argc, char **argv)
{
    // The application object is built in both roles; args.mid(2) drops the program path and the
    // flag.
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.value(1) == QStringLiteral("--import-as-child"))
        return importAsChild(args.mid(2));
    if (args.value(1) == QStringLiteral("--transfer-as-child"))
        return transferAsChild(args.mid(2));
    KilledImportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "killedimporttest.moc"
