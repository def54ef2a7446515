/*
 * Tests MasterEditor and the free functions behind it, such as addRecord, parseField and
 * findRecords, across the master kinds. One EstimateDatabase serves the whole run and is created
 * in initTestCase. Each test builds an Editor, whose constructor empties the master, lookup and
 * estimate tables the tests touch and resets the code generators, so every test starts from empty
 * tables and reset generators. Records are built from typed text through parseField, as a user
 * would enter them, while ScriptedMessages records each message and supplies the answers. A second
 * db::Connection on the same parameters plays another workstation in the concurrency and
 * changed-row tests.
 */
#include "masters/mastereditor.h"
#include "masters/materials.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "fixedclock.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "schema/mastercodes.h"
#include "scriptedmessages.h"
#include "testdatabase.h"

#include <QTest>

#include <thread>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::ScriptedMessages;

// Lets MasterKind values sit in QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(vela::masters::MasterKind)

namespace {

// A fixed time for the FixedClock and the stamps, so nothing written depends on the real clock.
const QDateTime now(QDate(2026, 5, 1), QTime(10, 0));

// A fresh Estimate database with every table, empty but for the seeded lookups.
struct EstimateDatabase
{
    test::TestDatabase place{QStringLiteral("mastereditor")};
    EstimateDatabase()
    {
        // Runs every schema statement, unlike LookupDatabase, which keeps only the lookup tables.
        for (const QString &ddl : schema::estimateDatabaseDdl())
            schema::runDdl(place.connection(), ddl);
    }
    db::Connection &connection() { return place.connection(); }
};

// Reads column N of the query's single row; a null N gives -1.
qint64 number(db::Connection &c, const QString &sql)
{
    db::Transaction tx(c);
    return tx.queryOne(sql).int64(QStringLiteral("N")).value_or(-1);
}

// A record of the table from "COLUMN=text" pairs, the texts read as typed.
MasterRecord record(const MasterTable &table, const QStringList &typed)
{
    MasterRecord r = newRecord(table, {});
    for (const QString &pair : typed) {
        // The column is the text before the first '=' and the value is everything after it, so a
        // value may itself contain '='.
        const QString column = pair.section(u'=', 0, 0);
        const ParsedValue parsed = parseField(table.field(column), pair.section(u'=', 1));
        // Bad test input stops the whole run at once instead of passing an unparsed value on.
        if (!parsed.error.isEmpty())
            qFatal("%s", qPrintable(parsed.error));
        r.setValue(table, column, parsed.value);
    }
    return r;
}

QString text(const MasterTable &table, const MasterRecord &r, const QString &column)
{
    // Gives a value as its field's displayed text, so expectations can be written as typed, such
    // as "2100" for a price.
    return fieldText(table.field(column), r.value(table, column));
}

// The editor over the test's database, emptied before each test.
struct Editor
{
    explicit Editor(EstimateDatabase &place)
        : database(place)
    {
        db::Transaction tx(place.connection());
        // Removes rows left by earlier tests from each master and lookup the tests touch, and from
        // the estimate tables whose rows put a master row in use.
        for (const char *table : {"MAS_KOUSYU_01",
                                  "MAS_KOUSYU_02",
                                  "MAS_BUZAI",
                                  "LOOK_TANI",
                                  "MAS_TOKUI",
                                  "MAS_SIIRE",
                                  "MAS_SYAIN",
                                  "LOOK_SITEN",
                                  "MAS_SIAGE02",
                                  "MAS_BUI",
                                  "DAT_MITUMORI_H",
                                  "DAT_MITUMORI_M",
                                  "DAT_JIKKOU"})
            tx.exec(u"delete from "_qs + QLatin1String(table));
        tx.commit();
        // Only codes that have a generator are reset; with the generator at 0, the first generated
        // code is 1, as the expected codes in the first test assume.
        for (const schema::MasterCode &code : schema::masterCodes())
            if (!code.generator.isEmpty())
                exec(place.connection(), u"SET GENERATOR "_qs + code.generator + u" TO 0"_qs);
    }
    // Members are initialised in declaration order, so database, messages and clock exist before
    // editor is built from them; moving editor above them would hand it unconstructed members.
    EstimateDatabase &database;
    ScriptedMessages messages;
    test::FixedClock clock{now};
    MasterEditor editor{database.connection(), messages, clock, QStringLiteral("PC-7")};
};

} // namespace

class MasterEditorTest : public QObject
{
    Q_OBJECT

private slots:
    // The database is built once for the run; each test's Editor clears it rather than recreating
    // it.
    void initTestCase() { m_database = std::make_unique<EstimateDatabase>(); }
    void cleanupTestCase() { m_database.reset(); }
    void addsEditsRetiresAndRestoresEveryMaster_data();
    void addsEditsRetiresAndRestoresEveryMaster();
    void refusesADuplicateCode_data();
    void refusesADuplicateCode();
    void refusesToDeleteARowInUseAndSaysWhy_data();
    void refusesToDeleteARowInUseAndSaysWhy();
    void deletesAnUnusedRowAfterAsking();
    void asksBeforeOverwritingAnotherWorkstationsChange();
    void toldWhenTheRowWasDeletedMeanwhile();
    void refusesARequiredFieldLeftEmptyAndATooLargeCode();
    void newCodesComeFromTheGeneratorOrTheHighestUnderTheParent();
    void newRowsGoLastAndTheOrderIsStoredAsGiven();
    void fillsAnEmptyReadingFromTheName_data();
    void fillsAnEmptyReadingFromTheName();
    void findsRowsAsTheMaterialPickerDoes();
    void aRetiredMaterialLeavesThePicker();
    void twoWorkstationsAddingAtOnceGetDifferentCodes_data();
    void twoWorkstationsAddingAtOnceGetDifferentCodes();
    void aCodeInUseCannotBeChanged_data();
    void aCodeInUseCannotBeChanged();
    void theQuestionsComeBeforeTheTransactionAndTheWriteChecksAgain();

private:
    std::unique_ptr<EstimateDatabase> m_database;
};

// Each row names the kind, the typed fields of the new row, one column to edit with its new text,
// and the code expected after adding; an empty expected code, as for the unit row, is not checked.
void MasterEditorTest::addsEditsRetiresAndRestoresEveryMaster_data()
{
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("expectedCode");

    QTest::newRow("large work type")
            << MasterKind::LargeWorkTypes << QStringList{u"NAME01=仮設工事"_qs} << u"NAME01"_qs
            << u"仮設工事（共通）"_qs << u"1"_qs;
    QTest::newRow("middle work type")
            << MasterKind::MiddleWorkTypes << QStringList{u"BL_KUBUN=3"_qs, u"NAME01=足場"_qs}
            << u"NAME02"_qs << u"外部"_qs << u"1"_qs;
    QTest::newRow("material") << MasterKind::Materials
                              << QStringList{u"BL_KUBUN=1"_qs,
                                             u"BM_KUBUN=2"_qs,
                                             u"NAME01=石膏ボード"_qs,
                                             u"NAME02=12.5mm"_qs,
                                             u"TANI=枚"_qs,
                                             u"KIN_02=980"_qs}
                              << u"KIN_02"_qs << u"１，０５０"_qs << u"1"_qs;
    QTest::newRow("unit") << MasterKind::Units << QStringList{u"NAME=缶"_qs} << u"KETA"_qs
                          << u"1"_qs << QString();
    QTest::newRow("customer") << MasterKind::Customers
                              << QStringList{u"T_NAME01=山田建設株式会社"_qs,
                                             u"T_TEL=03-1234-5678"_qs}
                              << u"T_ADD_1"_qs << u"東京都港区1-2-3"_qs << u"1"_qs;
    // The supplier's typed code 120 is kept rather than generated.
    QTest::newRow("supplier") << MasterKind::Suppliers
                              << QStringList{u"T_CD=120"_qs, u"T_NAME01=丸一建材"_qs}
                              << u"KU_KOUSYU"_qs << u"301"_qs << u"120"_qs;
    QTest::newRow("staff") << MasterKind::Staff << QStringList{u"NAME=佐藤 花子"_qs, u"KU_E=1"_qs}
                           << u"DATE_01"_qs << u"2020/4/1"_qs << u"1"_qs;
    QTest::newRow("branch") << MasterKind::Branches
                            << QStringList{u"NAME=本社"_qs, u"TEL=03-0000-0000"_qs} << u"ADD1"_qs
                            << u"大阪市北区"_qs << u"1"_qs;
}

void MasterEditorTest::addsEditsRetiresAndRestoresEveryMaster()
{
    QFETCH(MasterKind, kind);
    QFETCH(QStringList, fields);
    QFETCH(QString, column);
    QFETCH(QString, edited);
    QFETCH(QString, expectedCode);
    Editor e(*m_database);
    const MasterTable &table = masterTable(kind);

    const auto added = e.editor.add(table, record(table, fields));
    QVERIFY2(added, qPrintable(e.messages.shown.join(u'|')));
    if (!expectedCode.isEmpty())
        QCOMPARE(text(table, *added, table.codeColumn), expectedCode);

    // The edit is saved against the record exactly as added, so no other change lies between the
    // read and the write.
    MasterRecord changed = *added;
    changed.setValue(table, column, parseField(table.field(column), edited).value);
    const SaveResult saved = e.editor.save(table, *added, changed);
    QVERIFY(saved.saved);
    QCOMPARE(*saved.stored, changed);

    MasterFilter filter;
    // The filter's parent holds the first parentColumns key values of the added row, so the read
    // is limited to rows under the same parent.
    for (int i = 0; i < table.parentColumns; ++i)
        filter.parent.push_back(added->value(table, table.keys[i]));
    auto rows = e.editor.read(table, filter);
    QCOMPARE(rows->size(), size_t(1));
    QCOMPARE(rows->front(), changed);

    // A table that cannot be retired ends its row of the test here.
    if (!table.retirable())
        return;
    const auto retired = e.editor.setRetired(table, changed, true);
    QVERIFY(retired && retired->retired);
    // A retired row is left out of a default read and comes back, still marked retired, only with
    // withRetired set.
    QCOMPARE(e.editor.read(table, filter)->size(), size_t(0));
    filter.withRetired = true;
    rows = e.editor.read(table, filter);
    QCOMPARE(rows->size(), size_t(1));
    QVERIFY(rows->front().retired);
    // Restoring takes the row as read back, and it reappears in the default read.
    const auto restored = e.editor.setRetired(table, rows->front(), false);
    QVERIFY(restored && !restored->retired);
    filter.withRetired = false;
    QCOMPARE(e.editor.read(table, filter)->size(), size_t(1));
}

// Each row holds two records sharing one code under the same parent, and the message the second
// add must show.
void MasterEditorTest::refusesADuplicateCode_data()
{
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("message");

    QTest::newRow("material number in its work type")
            << MasterKind::Materials
            << QStringList{u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"BS_KUBUN=7"_qs, u"NAME01=A"_qs}
            << QStringList{u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"BS_KUBUN=7"_qs, u"NAME01=B"_qs}
            << u"番号 7 は既に登録されています。"_qs;
    QTest::newRow("customer code")
            << MasterKind::Customers << QStringList{u"T_CD=5"_qs, u"T_NAME01=A"_qs}
            << QStringList{u"T_CD=5"_qs, u"T_NAME01=B"_qs}
            << u"顧客CD 5 は既に登録されています。"_qs;
    QTest::newRow("unit name") << MasterKind::Units << QStringList{u"NAME=缶"_qs}
                               << QStringList{u"NAME=缶"_qs}
                               << u"単位 缶 は既に登録されています。"_qs;
    QTest::newRow("middle work type under its large one")
            << MasterKind::MiddleWorkTypes
            << QStringList{u"BL_KUBUN=2"_qs, u"BM_KUBUN=4"_qs, u"NAME01=A"_qs}
            << QStringList{u"BL_KUBUN=2"_qs, u"BM_KUBUN=4"_qs, u"NAME01=B"_qs}
            << u"中区分 4 は既に登録されています。"_qs;
}

void MasterEditorTest::refusesADuplicateCode()
{
    QFETCH(MasterKind, kind);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, message);
    Editor e(*m_database);
    const MasterTable &table = masterTable(kind);
    QVERIFY(e.editor.add(table, record(table, first)));
    QVERIFY(!e.editor.add(table, record(table, second)));
    QCOMPARE(e.messages.shown, QStringList{message});
    // The refused add leaves only the first row stored.
    QCOMPARE(e.editor.read(table, {})->size(), size_t(1));

    // Changing another row's code onto the taken one is refused the same way.
    QStringList other = second;
    // Rewrites the code field of second to 9, and for units the name to another one, so this
    // record adds without conflict; for example, BS_KUBUN=7 becomes BS_KUBUN=9. Saving it with
    // second's values then moves it onto the taken code.
    other.replaceInStrings(QRegularExpression(u"^(BS_KUBUN|T_CD|BM_KUBUN)=.*"_qs), u"\\1=9"_qs);
    other.replaceInStrings(QRegularExpression(u"^NAME=.*"_qs), u"NAME=箱"_qs);
    const auto added = e.editor.add(table, record(table, other));
    QVERIFY(added);
    // Cleared so that only the refusal's message is compared.
    e.messages.shown.clear();
    const SaveResult saved = e.editor.save(table, *added, record(table, second));
    QVERIFY(!saved.saved);
    QCOMPARE(e.messages.shown, QStringList{message});
    // A refused save returns the row unchanged as stored, which is the record as added.
    QCOMPARE(*saved.stored, *added);
}

// Each row gives the fields of the row, an insert that puts its code in use elsewhere, and the
// reason line expected after the common first line of the refusal.
void MasterEditorTest::refusesToDeleteARowInUseAndSaysWhy_data()
{
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("reason");

    QTest::newRow("material on an estimate line")
            << MasterKind::Materials
            << QStringList{u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"BS_KUBUN=3"_qs, u"NAME01=A"_qs}
            << u"INSERT INTO DAT_MITUMORI_M (M_NO,BL_KUBUN,BM_KUBUN,BS_KUBUN) VALUES (1,1,1,3)"_qs
            << u"登録済みの見積の明細で使われています。"_qs;
    QTest::newRow("large work type with materials")
            << MasterKind::LargeWorkTypes << QStringList{u"BL_KUBUN=2"_qs, u"NAME01=A"_qs}
            << u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN) VALUES (2,1,1)"_qs
            << u"部材が登録されています。"_qs;
    QTest::newRow("middle work type of a supplier")
            << MasterKind::MiddleWorkTypes
            << QStringList{u"BL_KUBUN=3"_qs, u"BM_KUBUN=1"_qs, u"NAME01=A"_qs}
            << u"INSERT INTO MAS_SIIRE (T_CD,KU_KOUSYU) VALUES (1,301)"_qs
            << u"仕入先の工種に使われています。"_qs;
    QTest::newRow("customer of an estimate")
            << MasterKind::Customers << QStringList{u"T_CD=8"_qs, u"T_NAME01=A"_qs}
            << u"INSERT INTO DAT_MITUMORI_H (M_NO,T_CD) VALUES (1,8)"_qs
            << u"登録済みの見積で使われています。"_qs;
    QTest::newRow("supplier of a material")
            << MasterKind::Suppliers << QStringList{u"T_CD=4"_qs, u"T_NAME01=A"_qs}
            << u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,S_CD) VALUES (1,1,1,4)"_qs
            << u"部材の業者に使われています。"_qs;
    QTest::newRow("staff as the third person of an estimate")
            << MasterKind::Staff << QStringList{u"CD=6"_qs, u"NAME=A"_qs}
            << u"INSERT INTO DAT_MITUMORI_H (M_NO,TANTOU_CD3) VALUES (1,6)"_qs
            << u"登録済みの見積で使われています。"_qs;
    QTest::newRow("branch of a customer")
            << MasterKind::Branches << QStringList{u"CD=2"_qs, u"NAME=A"_qs}
            << u"INSERT INTO MAS_TOKUI (T_CD,CD_SITEN) VALUES (1,2)"_qs
            << u"顧客の支店に使われています。"_qs;
    QTest::newRow("unit of a material")
            << MasterKind::Units << QStringList{u"NAME=缶"_qs}
            << u"INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,TANI) VALUES (1,1,1,'缶')"_qs
            << u"部材の単位に使われています。"_qs;
}

void MasterEditorTest::refusesToDeleteARowInUseAndSaysWhy()
{
    QFETCH(MasterKind, kind);
    QFETCH(QStringList, fields);
    QFETCH(QString, use);
    QFETCH(QString, reason);
    Editor e(*m_database);
    const MasterTable &table = masterTable(kind);
    const auto added = e.editor.add(table, record(table, fields));
    QVERIFY(added);
    // The use is inserted directly after the add, so the editor meets it only when deleting.
    exec(e.database.connection(), use);
    QVERIFY(!e.editor.remove(table, *added));
    QCOMPARE(e.messages.shown.size(), 1);
    // Only the start is compared, so text after the reason may differ.
    QVERIFY2(e.messages.shown.front().startsWith(u"削除できません。\n"_qs + reason),
             qPrintable(e.messages.shown.front()));
    // Retired rows are counted too, so the check shows the row is still there whatever its state.
    MasterFilter all{.parent = {}, .withRetired = true};
    QCOMPARE(e.editor.read(table, all)->size(), size_t(1));
}

void MasterEditorTest::deletesAnUnusedRowAfterAsking()
{
    Editor e(*m_database);
    const MasterTable &table = masterTable(MasterKind::Customers);
    const auto a = e.editor.add(table, record(table, {u"T_NAME01=A"_qs}));
    const auto b = e.editor.add(table, record(table, {u"T_NAME01=B"_qs}));
    // Answering no keeps the row and records the question; answering yes below deletes it, leaving
    // only b.
    e.messages.script({false});
    QVERIFY(!e.editor.remove(table, *a));
    QCOMPARE(e.messages.shown, QStringList{u"削除しますか？"_qs});
    e.messages.script({true});
    QVERIFY(e.editor.remove(table, *a));
    const auto rows = e.editor.read(table, {});
    QCOMPARE(rows->size(), size_t(1));
    QCOMPARE(rows->front(), *b);
}

void MasterEditorTest::asksBeforeOverwritingAnotherWorkstationsChange()
{
    Editor e(*m_database);
    const MasterTable &table = masterTable(MasterKind::Materials);
    const auto read = e.editor.add(
            table,
            record(table,
                   {u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"NAME01=合板"_qs, u"KIN_02=2000"_qs}));
    QVERIFY(read);
    // Another workstation changes the price after this one read the row.
    exec(e.database.connection(), u"UPDATE MAS_BUZAI set KIN_02=2100"_qs);
    // mine changes only NAME02 and still carries the price 2000 it was read with.
    MasterRecord mine = *read;
    mine.setValue(table, u"NAME02"_qs, u"構造用"_qs);

    // Answering no saves nothing and returns the row as now stored, with the other workstation's
    // price 2100 and no NAME02.
    e.messages.script({false});
    SaveResult result = e.editor.save(table, *read, mine);
    QVERIFY(!result.saved);
    QCOMPARE(e.messages.shown,
             QStringList{u"この行は読み込んだ後に他の端末で変更されています。\n"
                         "こちらの変更で上書きしますか？"_qs});
    QCOMPARE(text(table, *result.stored, u"KIN_02"_qs), u"2100"_qs);
    QVERIFY(result.stored->value(table, u"NAME02"_qs).isNull());

    // Answering yes writes mine over the row, which puts the price back to 2000.
    e.messages.script({true});
    result = e.editor.save(table, *read, mine);
    QVERIFY(result.saved);
    QCOMPARE(*result.stored, mine);
    QCOMPARE(number(e.database.connection(),
                    u"select cast(KIN_02 as integer) as N from MAS_BUZAI"_qs),
             2000);

    // Saved over the row as now stored, nothing is asked.
    e.messages.script({});
    // Here the base passed to save is the row returned by the last save, which equals what is
    // stored.
    MasterRecord again = *result.stored;
    again.setValue(table, u"KIN_02"_qs, 2200.0);
    QVERIFY(e.editor.save(table, *result.stored, again).saved);
    QVERIFY(e.messages.shown.isEmpty());
}

void MasterEditorTest::toldWhenTheRowWasDeletedMeanwhile()
{
    Editor e(*m_database);
    const MasterTable &table = masterTable(MasterKind::Branches);
    const auto read = e.editor.add(table, record(table, {u"NAME=本社"_qs}));
    // The only branch row is deleted behind the editor's back.
    exec(e.database.connection(), u"delete from LOOK_SITEN"_qs);
    MasterRecord mine = *read;
    mine.setValue(table, u"TEL"_qs, u"1"_qs);
    const SaveResult result = e.editor.save(table, *read, mine);
    QVERIFY(!result.saved);
    // With the row gone there is nothing to return, and the edit is not inserted as a new row, as
    // the count of 0 confirms.
    QVERIFY(!result.stored);
    QCOMPARE(e.messages.shown,
             QStringList{u"この行は他の端末で削除されています。\n変更は登録していません。"_qs});
    QCOMPARE(number(e.database.connection(), u"select count(*) as N from LOOK_SITEN"_qs), 0);
}

void MasterEditorTest::refusesARequiredFieldLeftEmptyAndATooLargeCode()
{
    Editor e(*m_database);
    const MasterTable &middle = masterTable(MasterKind::MiddleWorkTypes);
    // A middle work type without NAME01 is refused, and so is a BM_KUBUN of 100, over the limit of
    // 99; each refusal shows one message, in this order.
    QVERIFY(!e.editor.add(middle, record(middle, {u"BL_KUBUN=1"_qs})));
    MasterRecord tooLarge = record(middle, {u"BL_KUBUN=1"_qs, u"NAME01=A"_qs});
    tooLarge.setValue(middle, u"BM_KUBUN"_qs, qint64(100));
    QVERIFY(!e.editor.add(middle, tooLarge));
    QCOMPARE(e.messages.shown,
             (QStringList{u"工種名を入力して下さい。"_qs,
                          u"中区分は99までの数で入力して下さい。"_qs}));
    // Text that is not a number is reported by parseField itself, before any add.
    QCOMPARE(parseField(middle.field(u"BM_KUBUN"_qs), u"abc"_qs).error,
             u"中区分に「abc」は入力できません。"_qs);
    QCOMPARE(e.editor.read(middle, {})->size(), size_t(0));
}

void MasterEditorTest::newCodesComeFromTheGeneratorOrTheHighestUnderTheParent()
{
    Editor e(*m_database);
    db::Connection &c = e.database.connection();
    const MasterTable &materials = masterTable(MasterKind::Materials);
    // With the generator at 40, the next generated number is 41.
    exec(c, u"SET GENERATOR BUZAI_ID TO 40"_qs);
    const auto first = e.editor.add(
            materials, record(materials, {u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"NAME01=A"_qs}));
    QCOMPARE(text(materials, *first, u"BS_KUBUN"_qs), u"41"_qs);
    // A typed number beyond the generator moves it on, so that it is never handed out again.
    QVERIFY(e.editor.add(
            materials,
            record(materials,
                   {u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"BS_KUBUN=60"_qs, u"NAME01=B"_qs})));
    // Under a different parent the next number is 61, so the material generator is shared across
    // parents and the typed 60 moved it on.
    const auto third = e.editor.add(
            materials, record(materials, {u"BL_KUBUN=2"_qs, u"BM_KUBUN=1"_qs, u"NAME01=C"_qs}));
    QCOMPARE(text(materials, *third, u"BS_KUBUN"_qs), u"61"_qs);

    const MasterTable &middle = masterTable(MasterKind::MiddleWorkTypes);
    QVERIFY(e.editor.add(middle,
                         record(middle, {u"BL_KUBUN=1"_qs, u"BM_KUBUN=5"_qs, u"NAME01=A"_qs})));
    // Middle types take the highest number under their parent plus one: 5 gives 6 under BL_KUBUN
    // 1, while the empty BL_KUBUN 2 starts at 1.
    const auto next = e.editor.add(middle, record(middle, {u"BL_KUBUN=1"_qs, u"NAME01=B"_qs}));
    const auto otherParent
            = e.editor.add(middle, record(middle, {u"BL_KUBUN=2"_qs, u"NAME01=C"_qs}));
    QCOMPARE(text(middle, *next, u"BM_KUBUN"_qs), u"6"_qs);
    QCOMPARE(text(middle, *otherParent, u"BM_KUBUN"_qs), u"1"_qs);

    // Units are numbered after the others; the number is their order.
    const MasterTable &units = masterTable(MasterKind::Units);
    // With CD 7 already present, the added unit is stored with CD 8.
    exec(c, u"INSERT INTO LOOK_TANI (CD,NAME) VALUES (7,'式')"_qs);
    QVERIFY(e.editor.add(units, record(units, {u"NAME=缶"_qs})));
    QCOMPARE(number(c, u"select CD as N from LOOK_TANI where NAME='缶'"_qs), 8);
    QVERIFY(e.messages.shown.isEmpty());
}

void MasterEditorTest::newRowsGoLastAndTheOrderIsStoredAsGiven()
{
    Editor e(*m_database);
    const MasterTable &table = masterTable(MasterKind::LargeWorkTypes);
    for (const QString &name : {u"仮設"_qs, u"基礎"_qs, u"木工"_qs})
        QVERIFY(e.editor.add(table, record(table, {u"NAME01="_qs + name})));
    auto rows = *e.editor.read(table, {});
    // Swapping the first and last of three reverses the list; storeOrder saves that order, and the
    // later add goes after all three.
    std::swap(rows[0], rows[2]);
    QVERIFY(e.editor.storeOrder(table, rows));
    QVERIFY(e.editor.add(table, record(table, {u"NAME01=左官"_qs})));
    QStringList names;
    const auto stored = e.editor.read(table, {});
    for (const MasterRecord &r : *stored)
        names.append(text(table, r, u"NAME01"_qs));
    QCOMPARE(names, (QStringList{u"木工"_qs, u"基礎"_qs, u"仮設"_qs, u"左官"_qs}));
}

void MasterEditorTest::fillsAnEmptyReadingFromTheName_data()
{
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("reading");

    // Each row gives the fields and the reading expected after the add; a typed reading is kept as
    // it is.
    QTest::newRow("katakana name") << MasterKind::Customers
                                   << QStringList{u"T_NAME01=ヤマダ ケンセツ"_qs} << u"ﾔﾏﾀﾞｹﾝｾﾂ"_qs;
    QTest::newRow("hiragana name")
            << MasterKind::Staff << QStringList{u"NAME=さとう はなこ"_qs} << u"ｻﾄｳﾊﾅｺ"_qs;
    QTest::newRow("a typed reading stays")
            << MasterKind::Suppliers << QStringList{u"T_NAME01=丸一建材"_qs, u"T_KEY=ﾏﾙｲﾁ"_qs}
            << u"ﾏﾙｲﾁ"_qs;
    // The 25-character name yields a reading of only its first 20 characters.
    QTest::newRow("kept within its width")
            << MasterKind::Customers
            << QStringList{u"T_NAME01=アイウエオカキクケコサシスセソタチツテトナニヌネノ"_qs}
            << u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ"_qs;
}

void MasterEditorTest::fillsAnEmptyReadingFromTheName()
{
    QFETCH(MasterKind, kind);
    QFETCH(QStringList, fields);
    QFETCH(QString, reading);
    Editor e(*m_database);
    const MasterTable &table = masterTable(kind);
    const auto added = e.editor.add(table, record(table, fields));
    QVERIFY(added);
    QCOMPARE(text(table, *added, table.readingColumn), reading);

    // Emptied when edited, it is filled again.
    MasterRecord edited = *added;
    edited.setValue(table, table.readingColumn, db::Value());
    const SaveResult saved = e.editor.save(table, *added, edited);
    QVERIFY(saved.saved);
    // Only non-null is checked here, not the exact text.
    QVERIFY(!saved.stored->value(table, table.readingColumn).isNull());
}

void MasterEditorTest::findsRowsAsTheMaterialPickerDoes()
{
    // No database is needed: findRecords works on records in memory and returns the indexes of the
    // matches in their order.
    const MasterTable &materials = masterTable(MasterKind::Materials);
    const std::vector<MasterRecord> rows
            = {record(materials, {u"NAME01=石膏ボード"_qs, u"NAME02=12.5mm"_qs}),
               record(materials, {u"NAME01=合板"_qs, u"NAME02=構造用 12mm"_qs}),
               record(materials, {u"NAME01=O'Brien 金物"_qs}),
               record(materials, {u"NAME01=ｾｯｺｳ"_qs})};
    // "12" is found in NAME02 of the first two rows; a second key narrows the result to rows that
    // match both.
    QCOMPARE(findRecords(materials, rows, u"12"_qs), (std::vector<int>{0, 1}));
    QCOMPARE(findRecords(materials, rows, u"12"_qs, u"ボード"_qs), (std::vector<int>{0}));
    // A quote in the key is matched as a plain character.
    QCOMPARE(findRecords(materials, rows, u"'B"_qs), (std::vector<int>{2}));
    // A material has no reading: the key is taken literally.
    QCOMPARE(findRecords(materials, rows, u"セッコウ"_qs), (std::vector<int>{}));
    // An empty key matches every record.
    QCOMPARE(findRecords(materials, rows, QString()).size(), size_t(4));

    const MasterTable &customers = masterTable(MasterKind::Customers);
    const std::vector<MasterRecord> people
            = {record(customers, {u"T_KEY=ﾔﾏﾀﾞ"_qs, u"T_NAME01=山田"_qs}),
               record(customers, {u"T_KEY=ﾀﾅｶ"_qs, u"T_NAME01=田中"_qs, u"T_TEL=06-1111-2222"_qs})};
    // Customers have a reading, so a hiragana key finds the row whose half-width T_KEY spells the
    // same word; the phone number is searched as well.
    QCOMPARE(findRecords(customers, people, u"やまだ"_qs), (std::vector<int>{0}));
    QCOMPARE(findRecords(customers, people, u"2222"_qs), (std::vector<int>{1}));
}

void MasterEditorTest::aRetiredMaterialLeavesThePicker()
{
    Editor e(*m_database);
    const MasterTable &table = masterTable(MasterKind::Materials);
    const auto m = e.editor.add(
            table, record(table, {u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"NAME01=合板"_qs}));
    QVERIFY(e.editor.setRetired(table, *m, true));
    db::Transaction tx(e.database.connection());
    // selectMaterials for work type 1,1 leaves the retired material out.
    QCOMPARE(selectMaterials(tx, WorkTypeCode{1, 1}).size(), size_t(0));
}

QTEST_GUILESS_MAIN(MasterEditorTest)
#include "mastereditortest.moc"

void MasterEditorTest::twoWorkstationsAddingAtOnceGetDifferentCodes_data()
{
    // Each row gives the fields both workstations type; units get their names from recordFor
    // below.
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("large work type") << MasterKind::LargeWorkTypes << QStringList{u"NAME01=A"_qs};
    QTest::newRow("middle work type (after the highest under the large one)")
            << MasterKind::MiddleWorkTypes << QStringList{u"BL_KUBUN=3"_qs, u"NAME01=A"_qs};
    QTest::newRow("material") << MasterKind::Materials
                              << QStringList{u"BL_KUBUN=1"_qs, u"BM_KUBUN=2"_qs, u"NAME01=A"_qs};
    QTest::newRow("unit (its order)") << MasterKind::Units << QStringList{};
    QTest::newRow("customer") << MasterKind::Customers << QStringList{u"T_NAME01=A"_qs};
    QTest::newRow("supplier") << MasterKind::Suppliers << QStringList{u"T_NAME01=A"_qs};
    QTest::newRow("staff") << MasterKind::Staff << QStringList{u"NAME=A"_qs};
    QTest::newRow("branch") << MasterKind::Branches << QStringList{u"NAME=A"_qs};
    QTest::newRow("part") << MasterKind::Parts << QStringList{u"NAME_01=A"_qs};
}

// Each workstation adds a row while the other's transaction is still open: the one that reads
// a code the other has not committed yet waits for it, fails on the unique key and takes the
// next code.
void MasterEditorTest::twoWorkstationsAddingAtOnceGetDifferentCodes()
{
    QFETCH(MasterKind, kind);
    QFETCH(QStringList, fields);
    Editor e(*m_database);
    const MasterTable &table = masterTable(kind);
    // Units are added under two different names, since a repeated unit name is refused as a
    // duplicate; for the other kinds both records are identical.
    const auto recordFor = [&](const QString &name) {
        QStringList typed = fields;
        if (kind == MasterKind::Units)
            typed.append(u"NAME="_qs + name);
        return record(table, typed);
    };
    // addRecord is called directly with this stamp, so each add runs in a transaction the test
    // controls.
    const MasterStamp stamp{u"PC"_qs, now};
    db::Connection &first = e.database.connection();
    // A second connection on the same parameters, used only by the thread, acts as the other
    // workstation.
    db::Connection second(e.database.place.params());
    second.connect();

    db::Transaction a(first);
    const auto added = addRecord(a, table, recordFor(u"缶"_qs), stamp, e.messages);
    QVERIFY(added);
    std::optional<MasterRecord> other;
    std::thread b([&] {
        ScriptedMessages messages;
        db::Transaction tx(second);
        other = addRecord(tx, table, recordFor(u"箱"_qs), stamp, messages);
        tx.commit();
    });
    // The wait gives the thread time to reach its conflicting write while a is still open;
    // committing at once could let it see an already committed row and miss the case under test.
    QTest::qWait(300);
    a.commit();
    // The thread is joined before other, which it assigns, is read.
    b.join();
    QVERIFY(other);
    const MasterFilter all{.parent = {}, .withRetired = true};
    // Both rows are found, retired or not, and they differ.
    const auto rows = e.editor.read(table, all);
    QCOMPARE(rows->size(), size_t(2));
    QVERIFY(!(rows->front() == rows->back()));
    // a unit is named by its text; its number is only its place in the list
    if (table.fieldIndex(table.codeColumn) >= 0)
        QVERIFY(text(table, *added, table.codeColumn) != text(table, *other, table.codeColumn));
    // Only this workstation's messages are checked; the thread's own ScriptedMessages is
    // discarded.
    QVERIFY(e.messages.shown.isEmpty());
}

void MasterEditorTest::aCodeInUseCannotBeChanged_data()
{
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("message");
    // Each row gives a code, an insert that puts it in use, and the message refusing a change of
    // that code.
    QTest::newRow("customer on an estimate")
            << MasterKind::Customers << QStringList{u"T_CD=5"_qs, u"T_NAME01=A"_qs}
            << u"insert into DAT_MITUMORI_H (M_NO,T_CD) values (1,5)"_qs
            << u"顧客CDを変更できません。\n登録済みの見積で使われています。"_qs;
    QTest::newRow("supplier of a material")
            << MasterKind::Suppliers << QStringList{u"T_CD=5"_qs, u"T_NAME01=A"_qs}
            << u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,S_CD) values (1,1,1,5)"_qs
            << u"仕入先CDを変更できません。\n部材の業者に使われています。"_qs;
    QTest::newRow("staff in charge of an estimate")
            << MasterKind::Staff << QStringList{u"CD=5"_qs, u"NAME=A"_qs}
            << u"insert into DAT_MITUMORI_H (M_NO,TANTOU_CD2) values (1,5)"_qs
            << u"社員CDを変更できません。\n登録済みの見積で使われています。"_qs;
    QTest::newRow("material in a composite")
            << MasterKind::Materials
            << QStringList{u"BL_KUBUN=1"_qs, u"BM_KUBUN=1"_qs, u"BS_KUBUN=5"_qs, u"NAME01=A"_qs}
            << u"insert into MAS_SIAGE02 (BUI,BANGOU,BL_KUBUN,BM_KUBUN,BS_KUBUN) "
               "values (1,1,1,1,5)"_qs
            << u"番号を変更できません。\n複合部材の構成に使われています。"_qs;
}

void MasterEditorTest::aCodeInUseCannotBeChanged()
{
    QFETCH(MasterKind, kind);
    QFETCH(QStringList, fields);
    QFETCH(QString, use);
    QFETCH(QString, message);
    Editor e(*m_database);
    const MasterTable &table = masterTable(kind);
    const auto added = e.editor.add(table, record(table, fields));
    QVERIFY(added);
    MasterRecord renumbered = *added;
    // The record is renumbered to 6, while the use inserted next keeps code 5 referenced.
    renumbered.setValue(table, table.codeColumn, qint64(6));
    exec(e.database.connection(), use);
    const SaveResult refused = e.editor.save(table, *added, renumbered);
    QVERIFY(!refused.saved);
    QCOMPARE(e.messages.shown, QStringList{message});
    // Refused, the save returns the row as added, unchanged.
    QCOMPARE(*refused.stored, *added);
    // unused again, the code may change
    exec(e.database.connection(), u"delete from DAT_MITUMORI_H"_qs);
    // The MAS_BUZAI row from the use has no NAME01, which tells it apart from a material under
    // test named A; all three deletes run for every row, whichever table its use went into.
    exec(e.database.connection(), u"delete from MAS_BUZAI where NAME01 is null"_qs);
    exec(e.database.connection(), u"delete from MAS_SIAGE02"_qs);
    // With no use left, the same renumbering saves.
    QVERIFY(e.editor.save(table, *added, renumbered).saved);
}

// A user who takes their time over a question holds no transaction; what they were asked about
// is checked again when the work is done.
void MasterEditorTest::theQuestionsComeBeforeTheTransactionAndTheWriteChecksAgain()
{
    Editor e(*m_database);
    const MasterTable &table = masterTable(MasterKind::Customers);
    const auto added = e.editor.add(table, record(table, {u"T_NAME01=A"_qs}));
    db::Connection other(e.database.place.params());
    other.connect();
    // While the question is shown, another workstation changes the same row without waiting.
    e.messages.whileAsked = [&](const QString &) {
        // Changes and commits the row on the other connection before the answer reaches the
        // editor.
        db::Transaction tx(other);
        tx.exec(u"update MAS_TOKUI set T_TEL='1'"_qs);
        tx.commit();
    };
    e.messages.script({true});
    // Though the answer is yes, the delete checks the row again, finds it changed, deletes nothing
    // and shows a second message; the count of 1 confirms the row remains.
    QVERIFY(!e.editor.remove(table, *added));
    QCOMPARE(e.messages.shown,
             (QStringList{u"削除しますか？"_qs,
                          u"この行はたった今、他の端末で変更されました。\n"
                          "削除していません。もう一度確かめてください。"_qs}));
    QCOMPARE(number(e.database.connection(), u"select count(*) as N from MAS_TOKUI"_qs), 1);
}
