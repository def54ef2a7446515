/*
 * Tests the materials master against a fresh MastersDatabase: searching and picking materials and
 * work types, registering a material from a form, and transferring sheet rows into the master. The
 * helpers in the anonymous namespace seed the tables, build forms and transfer rows, and read the
 * BUZAI_ID generator. Registration and transfer run inside base::write, so a failure rolls back
 * and is reported through ScriptedMessages. ScriptedMessages records every message shown and hands
 * out scripted yes/no answers to questions in order. The last test opens a second connection and
 * interleaves two open transactions to check that numbers stay apart across every way of adding a
 * material.
 */
#include "masters/materials.h"
#include "masters/mastereditor.h"
#include "masters/materialregistration.h"
#include "masters/worktypes.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "mastersdatabase.h"
#include "scriptedmessages.h"

#include <QTest>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::insertMaterials;
using vela::test::MastersDatabase;
using vela::test::materialRows;
using vela::test::ScriptedMessages;
using vela::test::TestMaterial;

namespace {

// A fixed stamp time passed to every registration and transfer, so the stored stamps do not depend
// on the clock.
const QDateTime now(QDate(2026, 5, 1), QTime(10, 0));

// Maps the indices returned by findMaterials back to names, keeping the order of places; every
// index must be valid for materials.
QStringList names(const std::vector<Material> &materials, const std::vector<int> &places)
{
    QStringList out;
    for (const int i : places)
        out.append(materials[size_t(i)].name01);
    return out;
}

// Two work types with a few materials; one retired.
void insertSearchMaster(db::Connection &c)
{
    // Each row is work-type large and middle code, material number, name, specification, unit,
    // cost and price, with an optional retired flag. The numbers within work type 1-1 are inserted
    // out of order (2, 1, 3) so the search tests can show code order, and the third row is the
    // retired one.
    insertMaterials(c,
                    {{1, 1, 2, u"合板"_qs, u"構造用 12mm"_qs, u"枚"_qs, 1500, 2000},
                     {1, 1, 1, u"石膏ボード"_qs, u"12.5mm"_qs, u"枚"_qs, 600, 980},
                     {1, 1, 3, u"石膏ボード"_qs, u"9.5mm"_qs, u"枚"_qs, 500, 800, true},
                     {1, 2, 1, u"ビニルクロス"_qs, u"量産品"_qs, u"㎡"_qs, 750, 1150},
                     {2, 1, 1, u"O'Brien 金物"_qs, u"L型"_qs, u"個"_qs, 100, 180},
                     {2, 1, 2, u"防水テープ"_qs, u"幅100%"_qs, u"m"_qs, 90, 150},
                     {2, 1, 3, u"防水シート"_qs, u"100_200"_qs, u"㎡"_qs, 300, 450}});
}

// gen_id with a step of 0 reads the generator's current value without advancing it. value_or(0)
// covers a missing row, and the transaction is only read from before it commits.
qint64 generator(db::Connection &c)
{
    db::Transaction tx(c);
    const qint64 value = tx.queryOne(u"select gen_id(BUZAI_ID,0) as N from rdb$database"_qs)
                                 .int64(u"N"_qs)
                                 .value_or(0);
    tx.commit();
    return value;
}

// Sets only the work-type codes and the three texts; number, cost and price keep their defaults
// unless a test assigns them.
MaterialForm
form(qint64 bl, qint64 bm, const QString &name, const QString &spec, const QString &unit)
{
    MaterialForm f;
    f.bl = bl;
    f.bm = bm;
    f.name01 = name;
    f.name02 = spec;
    f.tani = unit;
    return f;
}

// Returns the number the material was stored under, or nullopt when registration refuses the form
// or the write fails; "PC1" is the workstation recorded on the row.
std::optional<qint64>
registerForm(db::Connection &c, const MaterialForm &f, ScriptedMessages &messages)
{
    return base::write(c, messages, [&](db::Transaction &tx) {
        return registerMaterial(tx, f, u"PC1"_qs, now, messages);
    });
}

// Empty arguments become nullopt rather than an empty string, so a transferred row can lack a
// text. The transfer tests rely on this to tell a missing specification from an empty one.
TransferRow transferRow(
        const QString &name, const QString &spec, const QString &unit, qint64 cost, qint64 price)
{
    TransferRow r;
    r.name01 = name.isEmpty() ? std::nullopt : std::optional(name);
    r.name02 = spec.isEmpty() ? std::nullopt : std::optional(spec);
    r.tan = unit.isEmpty() ? std::nullopt : std::optional(unit);
    r.kin01 = cost;
    r.kin02 = price;
    return r;
}

// Every component starts with codes 9-9-9, costs 1 and 2, KAMOKU 3 and KOUSYU 909. The expected
// componentRows then show which of these values a registration or transfer overwrote on the
// matching component.
void insertComponent(db::Connection &c,
                     const QString &name,
                     const QString &spec,
                     const QString &unit)
{
    exec(c,
         u"INSERT INTO MAS_SIAGE02 (CNT,BUI,BANGOU,BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME_01,NAME_02,TAN,"
         "KIN_01,KIN_02,KAMOKU,KOUSYU) VALUES (1,1,1,9,9,9,:N1,:N2,:TAN,1,2,3,909)"_qs,
         {{u"N1"_qs, name}, {u"N2"_qs, spec}, {u"TAN"_qs, unit}});
}

} // namespace

// Each slot is one QTest case, and a slot with a _data partner runs once per row added there.
class MaterialsTest : public QObject
{
    Q_OBJECT

private slots:
    void theSearchFindsWhatItsKeysAndWorkTypeSay_data();
    void theSearchFindsWhatItsKeysAndWorkTypeSay();
    void aPickCarriesTheMaterialsCodesPricesAndDecimalPlaces();
    void workTypeListsLeaveRetiredWorkTypesOut();
    void registeringAKnownMaterialUpdatesItInPlaceAndKeepsItsNumber();
    void anEmptySpecificationMatchesOnlyAMissingOne();
    void aNewMaterialTakesTheTypedNumberOrTheNextGeneratorValue_data();
    void aNewMaterialTakesTheTypedNumberOrTheNextGeneratorValue();
    void registrationRefusesWithoutNameOrWorkType_data();
    void registrationRefusesWithoutNameOrWorkType();
    void registrationCutsNamesToTheirWidthsAndBringsComponentsAlong();
    void transferNumbersInReplaceAndAddMode_data();
    void transferNumbersInReplaceAndAddMode();
    void transferBringsComponentsAlong();
    void aTransferFailingHalfWayLeavesTheMastersAsTheyWere();
    void theTransferAsksTwiceInReplaceModeAndNeedsAWorkType_data();
    void theTransferAsksTwiceInReplaceModeAndNeedsAWorkType();
    void everyWayOfAddingAMaterialNumbersApartFromTheOthers();
};

void MaterialsTest::theSearchFindsWhatItsKeysAndWorkTypeSay_data()
{
    QTest::addColumn<QString>("key1");
    QTest::addColumn<QString>("key2");
    QTest::addColumn<bool>("all");
    QTest::addColumn<qint64>("bl");
    QTest::addColumn<qint64>("bm");
    QTest::addColumn<QStringList>("found");

    // Work type 1-1 holds numbers 1, 2 and 3, and 3 is retired, so only numbers 1 and 2 come back,
    // in code order.
    QTest::newRow("one work type in code order, retired left out")
            << QString() << QString() << false << qint64(1) << qint64(1)
            << QStringList{u"石膏ボード"_qs, u"合板"_qs};
    QTest::newRow("区分ＡＬＬ with empty keys: every active material in code order")
            << QString() << QString() << true << qint64(1) << qint64(1)
            << QStringList{u"石膏ボード"_qs,
                           u"合板"_qs,
                           u"ビニルクロス"_qs,
                           u"O'Brien 金物"_qs,
                           u"防水テープ"_qs,
                           u"防水シート"_qs};
    // When all is true the bl and bm columns are ignored, so 0 is passed. "mm" appears only in the
    // specifications of the two materials.
    QTest::newRow("a key in the name or the specification")
            << u"mm"_qs << QString() << true << qint64(0) << qint64(0)
            << QStringList{u"石膏ボード"_qs, u"合板"_qs};
    // Each key must match either the name or the specification, and both keys must match for a
    // material to be found.
    QTest::newRow("both keys must match") << u"防水"_qs << u"シート"_qs << true << qint64(0)
                                          << qint64(0) << QStringList{u"防水シート"_qs};
    QTest::newRow("the second key alone") << QString() << u"量産"_qs << true << qint64(0)
                                          << qint64(0) << QStringList{u"ビニルクロス"_qs};
    // A single quote in the key is treated as text and must not disturb the match.
    QTest::newRow("a single quote") << u"O'B"_qs << QString() << true << qint64(0) << qint64(0)
                                    << QStringList{u"O'Brien 金物"_qs};
    // The percent sign and, in the next row, the underscore are matched literally rather than as
    // LIKE wildcards. Otherwise "0_2" would also match other texts.
    QTest::newRow("a percent sign finds itself") << u"100%"_qs << QString() << true << qint64(0)
                                                 << qint64(0) << QStringList{u"防水テープ"_qs};
    QTest::newRow("an underscore finds itself") << u"0_2"_qs << QString() << true << qint64(0)
                                                << qint64(0) << QStringList{u"防水シート"_qs};
    // The materials containing this key belong to work type 2-1, so a search limited to 1-1 finds
    // nothing.
    QTest::newRow("a key outside the work type finds nothing there")
            << u"防水"_qs << QString() << false << qint64(1) << qint64(1) << QStringList{};
}

void MaterialsTest::theSearchFindsWhatItsKeysAndWorkTypeSay()
{
    QFETCH(QString, key1);
    QFETCH(QString, key2);
    QFETCH(bool, all);
    QFETCH(qint64, bl);
    QFETCH(qint64, bm);
    QFETCH(QStringList, found);
    MastersDatabase d;
    insertSearchMaster(d.connection());
    db::Transaction tx(d.connection());
    // nullopt lists the active materials of every work type; a WorkTypeCode limits the list to one
    // work type.
    const auto materials
            = selectMaterials(tx, all ? std::nullopt : std::optional(WorkTypeCode{bl, bm}));
    // findMaterials filters the already loaded list in memory and returns indices into it.
    QCOMPARE(names(materials, findMaterials(materials, key1, key2)), found);
}

void MaterialsTest::aPickCarriesTheMaterialsCodesPricesAndDecimalPlaces()
{
    MastersDatabase d;
    insertSearchMaster(d.connection());
    // Only the 1-1 material with number 2 gets KETA, KU_KAMOKU and S_CD, so the other pick shows
    // their defaults. Those defaults are 2 decimal places and no KAMOKU or S_CD.
    exec(d.connection(), u"update MAS_BUZAI set KETA=1, KU_KAMOKU=3, S_CD=7 where BS_KUBUN=2"_qs);
    db::Transaction tx(d.connection());
    const auto listed = selectMaterials(tx, WorkTypeCode{1, 1});
    QStringList rows;
    // pickedMaterial takes the row number to carry as cnt. pickedWorkType carries no cnt, number,
    // unit, KAMOKU or prices, so the format prints -1 or "-" for them. That is why its code reads
    // "1-2--1".
    for (const PickedRow &r : {pickedMaterial(listed[0], 1),
                               pickedMaterial(listed[1], 2),
                               pickedWorkType(1, 2, u"内装"_qs, std::nullopt)})
        rows.append(QStringLiteral("%1 %2-%3-%4 %5 %6 %7 %8/%9 S_KETA %10 S_CD %11")
                            .arg(r.cnt.value_or(-1))
                            .arg(r.bl)
                            .arg(r.bm)
                            .arg(r.bs.value_or(-1))
                            .arg(r.name01.value_or(u"-"_qs), r.tan.value_or(u"-"_qs))
                            .arg(r.kamoku.value_or(-1))
                            .arg(r.kin01.value_or(-1))
                            .arg(r.kin02.value_or(-1))
                            .arg(r.keta)
                            .arg(r.sCd.value_or(-1)));
    QCOMPARE(rows,
             (QStringList{u"1 1-1-1 石膏ボード 枚 -1 600/980 S_KETA 2 S_CD -1"_qs,
                          u"2 1-1-2 合板 枚 3 1500/2000 S_KETA 1 S_CD 7"_qs,
                          u"-1 1-2--1 内装 - -1 -1/-1 S_KETA 2 S_CD -1"_qs}));
}

// Rows with E_DATE04 set are retired. The large list is ordered by CNT, so the row with CNT 1
// would come first if it were not retired.
void MaterialsTest::workTypeListsLeaveRetiredWorkTypesOut()
{
    MastersDatabase d;
    exec(d.connection(),
         u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01,E_DATE04) values "
         "(2,1,'仮設',null)"_qs);
    exec(d.connection(),
         u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01,E_DATE04) values "
         "(1,3,'旧工種','2020-01-01')"_qs);
    exec(d.connection(),
         u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01,E_DATE04) values (3,2,'基礎',null)"_qs);
    exec(d.connection(),
         u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (2,1,1,'共通')"_qs);
    exec(d.connection(),
         u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (1,1,2,'直接')"_qs);
    exec(d.connection(),
         u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01,E_DATE04) values "
         "(3,1,3,'旧','2020-01-01')"_qs);
    db::Transaction tx(d.connection());
    const auto texts = [](const std::vector<KousyuEntry> &entries) {
        QStringList out;
        for (const KousyuEntry &e : entries)
            out.append(QStringLiteral("%1 %2").arg(e.kousyu).arg(e.name));
        return out;
    };
    // A large work type's code is its BL_KUBUN times 100, giving 100 and 200.
    QCOMPARE(texts(selectKousyuList(tx, KousyuList::Large)),
             (QStringList{u"100 仮設"_qs, u"200 基礎"_qs}));
    // A middle code is the large code plus BM_KUBUN. MiddleOfLarge orders by CNT, so the entry
    // with CNT 1 (102) comes first, and the retired middle entry is left out.
    QCOMPARE(texts(selectKousyuList(tx, KousyuList::MiddleOfLarge, 1)),
             (QStringList{u"102 直接"_qs, u"101 共通"_qs}));
    // MiddleOfLargeByCode orders the same two entries by their middle code instead.
    QCOMPARE(texts(selectKousyuList(tx, KousyuList::MiddleOfLargeByCode, 1)),
             (QStringList{u"101 共通"_qs, u"102 直接"_qs}));
    QCOMPARE(selectLargeWorkTypes(tx).size(), size_t(2));
    // Given large code 1, the pick of code 102 splits into large 1 and middle 2.
    const KousyuPick pick = kousyuPick({102, u"直接"_qs}, 1);
    QCOMPARE(pick.lKubun, 1);
    QCOMPARE(pick.mKubun, 2);
    // A middle code is shown as its middle part (102 as 2), and a large code as its hundreds (300
    // as 3).
    QCOMPARE(displayCode(102), 2);
    QCOMPARE(displayCode(300), 3);
}

// The existing material is matched on name, specification and unit even though the form names
// another work type. It moves to work type 2-3, takes the new price 2100 and keeps its cost of
// 1500, because the form leaves the cost unset. Its B_CD and S_CD stay, and PC_NAME becomes the
// registering workstation.
void MaterialsTest::registeringAKnownMaterialUpdatesItInPlaceAndKeepsItsNumber()
{
    MastersDatabase d;
    insertMaterials(d.connection(),
                    {{1, 1, 57, u"合板"_qs, u"12mm"_qs, u"枚"_qs, 1500, 2000},
                     {1, 1, 58, u"合板"_qs, u"9mm"_qs, u"枚"_qs, 1200, 1700}});
    exec(d.connection(), u"update MAS_BUZAI set B_CD='B-1', S_CD=4 where BS_KUBUN=57"_qs);
    MaterialForm f = form(2, 3, u"合板"_qs, u"12mm"_qs, u"枚"_qs);
    f.kin02 = 2100;
    f.number = 999; // a typed number does not renumber a known material
    ScriptedMessages messages;
    // The existing number 57 is returned rather than the typed 999, and the update in place shows
    // no message.
    QCOMPARE(registerForm(d.connection(), f, messages), std::optional<qint64>(57));
    QVERIFY(messages.shown.isEmpty());
    QCOMPARE(
            materialRows(d.connection()),
            (QStringList{u"1-1-58 合板/9mm/枚 1200 1700"_qs, u"2-3-57 合板/12mm/枚 1500 2100"_qs}));
    db::Transaction tx(d.connection());
    const db::Row kept
            = tx.queryOne(u"select B_CD,S_CD,PC_NAME from MAS_BUZAI where BS_KUBUN=57"_qs);
    QCOMPARE(kept.text(u"B_CD"_qs), std::optional<QString>(u"B-1"_qs));
    QCOMPARE(kept.int64(u"S_CD"_qs), std::optional<qint64>(4));
    QCOMPARE(kept.text(u"PC_NAME"_qs), std::optional<QString>(u"PC1"_qs));
}

// insertMaterials stores the missing specification of number 1 as null, printed "-". The raw
// insert for number 3 stores an empty string, printed as nothing between the slashes, and leaves
// KIN_01 unset.
void MaterialsTest::anEmptySpecificationMatchesOnlyAMissingOne()
{
    MastersDatabase d;
    insertMaterials(d.connection(),
                    {{1, 1, 1, u"運搬費"_qs, QString(), u"式"_qs, 100, 200},
                     {1, 1, 2, u"運搬費"_qs, u"4t車"_qs, u"式"_qs, 300, 400}});
    exec(d.connection(),
         u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI,KIN_02) "
         "values (1,1,3,'運搬費','','式',500)"_qs);
    MaterialForm f = form(1, 1, u"運搬費"_qs, QString(), u"式"_qs);
    f.kin02 = 250;
    ScriptedMessages messages;
    // A form with no specification matches only the null one, so number 1 takes price 250 and the
    // empty-string row keeps 500.
    QCOMPARE(registerForm(d.connection(), f, messages), std::optional<qint64>(1));
    QCOMPARE(materialRows(d.connection()),
             (QStringList{u"1-1-1 運搬費/-/式 100 250"_qs,
                          u"1-1-2 運搬費/4t車/式 300 400"_qs,
                          u"1-1-3 運搬費//式 - 500"_qs}));
}

void MaterialsTest::aNewMaterialTakesTheTypedNumberOrTheNextGeneratorValue_data()
{
    QTest::addColumn<qint64>("generatorBefore");
    QTest::addColumn<std::optional<qint64>>("typed");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<qint64>("generatorAfter");

    // With no typed number the generator advances from 41 and its new value 42 becomes the number.
    QTest::newRow("empty number: the next generator value")
            << qint64(41) << std::optional<qint64>() << qint64(42) << qint64(42);
    // A typed number N is stored as is and the generator is raised to N + 999: 500 gives 1499.
    QTest::newRow("number N: stored as N, the generator moves to N+999")
            << qint64(41) << std::optional<qint64>(500) << qint64(500) << qint64(1499);
    // The generator already stands at 5000, above 500 + 999, so it stays at 5000.
    QTest::newRow("the generator never moves back")
            << qint64(5000) << std::optional<qint64>(500) << qint64(500) << qint64(5000);
}

void MaterialsTest::aNewMaterialTakesTheTypedNumberOrTheNextGeneratorValue()
{
    QFETCH(qint64, generatorBefore);
    QFETCH(std::optional<qint64>, typed);
    QFETCH(qint64, stored);
    QFETCH(qint64, generatorAfter);
    MastersDatabase d;
    exec(d.connection(), QStringLiteral("SET GENERATOR BUZAI_ID TO %1").arg(generatorBefore));
    MaterialForm f = form(1, 2, u"新しい部材"_qs, u"仕様"_qs, u"個"_qs);
    f.number = typed;
    f.kin01 = 10;
    ScriptedMessages messages;
    QCOMPARE(registerForm(d.connection(), f, messages), std::optional<qint64>(stored));
    // The form sets only the cost, so the price prints as "-".
    QCOMPARE(materialRows(d.connection()),
             QStringList{QStringLiteral("1-2-%1 新しい部材/仕様/個 10 -").arg(stored)});
    QCOMPARE(generator(d.connection()), generatorAfter);
}

void MaterialsTest::registrationRefusesWithoutNameOrWorkType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bm");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << QString() << qint64(1) << u"名称を入力して下さい。"_qs;
    // A middle code of 0 counts as no work type chosen.
    QTest::newRow("no middle work type")
            << u"合板"_qs << qint64(0)
            << u"登録先の大区分・中区分を決めてから登録ボタンを押して下さい。"_qs;
}

void MaterialsTest::registrationRefusesWithoutNameOrWorkType()
{
    QFETCH(QString, name);
    QFETCH(qint64, bm);
    QFETCH(QString, message);
    MastersDatabase d;
    ScriptedMessages messages;
    // A refused form returns nullopt, shows exactly the one message and stores nothing.
    QCOMPARE(registerForm(d.connection(), form(1, bm, name, u"x"_qs, u"枚"_qs), messages),
             std::nullopt);
    QCOMPARE(messages.shown, QStringList{message});
    QVERIFY(materialRows(d.connection()).isEmpty());
}

void MaterialsTest::registrationCutsNamesToTheirWidthsAndBringsComponentsAlong()
{
    MastersDatabase d;
    // 25 full-width characters count as 50 half-width units; the name is cut to 20 of them, 40
    // units.
    const QString longName = QString(25, QChar(0x3042)); // 50 half-width units
    const QString cut = QString(20, QChar(0x3042));
    // The component already carries the cut name, so it is only found after registration has cut
    // the typed name.
    insertComponent(d.connection(), cut, u"仕様"_qs, u"m"_qs);
    insertComponent(d.connection(), u"別の部材"_qs, u"仕様"_qs, u"m"_qs);
    exec(d.connection(), u"SET GENERATOR BUZAI_ID TO 10"_qs);
    MaterialForm f = form(2, 1, longName, u"仕様"_qs, u"m"_qs);
    f.kin01 = 70;
    f.kin02 = 90;
    ScriptedMessages messages;
    // The generator stands at 10, so the new material takes 11.
    QCOMPARE(registerForm(d.connection(), f, messages), std::optional<qint64>(11));
    QCOMPARE(materialRows(d.connection()), QStringList{u"2-1-11 "_qs + cut + u"/仕様/m 70 90"_qs});
    // The matching component takes the new material's codes, name and prices while keeping KAMOKU
    // 3 and KOUSYU 909. The component with another name keeps its 9-9-9 row.
    QCOMPARE(vela::test::componentRows(d.connection()),
             (QStringList{u"2-1-11 "_qs + cut + u"/仕様/m 70 90 3 909"_qs,
                          u"9-9-9 別の部材/仕様/m 1 2 3 909"_qs}));
}

void MaterialsTest::transferNumbersInReplaceAndAddMode_data()
{
    QTest::addColumn<TransferMode>("mode");
    QTest::addColumn<QStringList>("master");

    // Work-type code 201 is large 2, middle 1. Replace deletes every material of 2-1, the retired
    // number 9 included, and numbers the sheet rows 1 to 3.
    QTest::newRow("replace: 1..n in sheet order, the work type's old materials gone")
            << TransferMode::Replace
            << QStringList{u"1-1-7 他の工種//枚 1 2"_qs,
                           u"2-1-1 鉄筋/D13/t 98000 125000"_qs,
                           u"2-1-2 型枠/-/㎡ 3200 4500"_qs,
                           u"2-1-3 既存/x/個 5 6"_qs};
    // Add keeps the work type's materials and counts on from the highest number there. The retired
    // 9 counts too, so the new rows take 10 to 12.
    QTest::newRow("add: after the highest number of the work type")
            << TransferMode::Add
            << QStringList{u"1-1-7 他の工種//枚 1 2"_qs,
                           u"2-1-4 古い部材/-/個 1 1"_qs,
                           u"2-1-9 廃番/-/個 1 1"_qs,
                           u"2-1-10 鉄筋/D13/t 98000 125000"_qs,
                           u"2-1-11 型枠/-/㎡ 3200 4500"_qs,
                           u"2-1-12 既存/x/個 5 6"_qs};
}

void MaterialsTest::transferNumbersInReplaceAndAddMode()
{
    QFETCH(TransferMode, mode);
    QFETCH(QStringList, master);
    MastersDatabase d;
    insertMaterials(d.connection(),
                    {{1, 1, 7, u"他の工種"_qs, QString(), u"枚"_qs, 1, 2},
                     {2, 1, 4, u"古い部材"_qs, QString(), u"個"_qs, 1, 1},
                     {2, 1, 9, u"廃番"_qs, QString(), u"個"_qs, 1, 1, true},
                     // the same material elsewhere is replaced by the transferred one
                     {3, 1, 1, u"既存"_qs, u"x"_qs, u"個"_qs, 1, 1}});
    // a row the transfer does not replace keeps its empty text: it is not written at all
    exec(d.connection(), u"update MAS_BUZAI set NAME02='' where NAME01='他の工種'"_qs);
    // The third row matches the material stored under work type 3-1, which therefore moves to 2-1
    // with the transferred prices instead of being added twice.
    const std::vector<TransferRow> rows
            = {transferRow(u"鉄筋"_qs, u"D13"_qs, u"t"_qs, 98000, 125000),
               transferRow(u"型枠"_qs, QString(), u"㎡"_qs, 3200, 4500),
               transferRow(u"既存"_qs, u"x"_qs, u"個"_qs, 5, 6)};
    // The callback is called once per row with the rows done so far and the total.
    std::vector<std::pair<int, int>> progress;
    ScriptedMessages messages;
    QVERIFY(base::write(d.connection(), messages, [&](db::Transaction &tx) {
        transferMaterials(tx, rows, 201, mode, u"PC1"_qs, now, [&](int done, int total) {
            progress.emplace_back(done, total);
        });
    }));
    QCOMPARE(materialRows(d.connection()), master);
    QCOMPARE(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
}

// The update runs while only the first component exists, so only that one gets an empty-string
// specification. The second component has a specification of its own.
void MaterialsTest::transferBringsComponentsAlong()
{
    MastersDatabase d;
    insertComponent(d.connection(), u"型枠"_qs, QString(), u"㎡"_qs);
    exec(d.connection(), u"update MAS_SIAGE02 set NAME_02=''"_qs);
    insertComponent(d.connection(), u"型枠"_qs, u"合板"_qs, u"㎡"_qs);
    TransferRow row = transferRow(u"型枠"_qs, QString(), u"㎡"_qs, 3200, 4500);
    row.kamoku = 2;
    ScriptedMessages messages;
    QVERIFY(base::write(d.connection(), messages, [&](db::Transaction &tx) {
        // A transferred row without a specification updates the first component's prices, KAMOKU
        // and KOUSYU (201) but leaves its 9-9-9 codes. The component with a specification is left
        // alone.
        transferMaterials(tx, {row}, 201, TransferMode::Add, u"PC1"_qs, now);
    }));
    QCOMPARE(vela::test::componentRows(d.connection()),
             (QStringList{u"9-9-9 型枠//㎡ 3200 4500 2 201"_qs,
                          u"9-9-9 型枠/合板/㎡ 1 2 3 909"_qs}));
}

void MaterialsTest::aTransferFailingHalfWayLeavesTheMastersAsTheyWere()
{
    MastersDatabase d;
    insertMaterials(d.connection(), {{2, 1, 4, u"古い部材"_qs, QString(), u"個"_qs, 1, 1}});
    insertComponent(d.connection(), u"鉄筋"_qs, u"D13"_qs, u"t"_qs);
    // The master and component rows are captured before the transfer so the rollback can be
    // compared with them exactly.
    const QStringList master = materialRows(d.connection());
    const QStringList components = vela::test::componentRows(d.connection());
    // The second row's remark is longer than the master's column: its insert fails.
    TransferRow tooLong = transferRow(u"型枠"_qs, QString(), u"㎡"_qs, 3200, 4500);
    tooLong.name03 = QString(61, u'x');
    ScriptedMessages messages;
    // In Replace mode the first row has already deleted the old material and touched the component
    // when the second insert fails. base::write returns false, shows one message and leaves
    // nothing of either change.
    QVERIFY(!base::write(d.connection(), messages, [&](db::Transaction &tx) {
        transferMaterials(tx,
                          {transferRow(u"鉄筋"_qs, u"D13"_qs, u"t"_qs, 98000, 125000), tooLong},
                          201,
                          TransferMode::Replace,
                          u"PC1"_qs,
                          now);
    }));
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(materialRows(d.connection()), master);
    QCOMPARE(vela::test::componentRows(d.connection()), components);
}

void MaterialsTest::theTransferAsksTwiceInReplaceModeAndNeedsAWorkType_data()
{
    QTest::addColumn<TransferMode>("mode");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<qint64>("kousyu");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<int>("shown");

    // Add mode asks once, while Replace asks a second time before deleting the work type's
    // materials.
    QTest::newRow("add: one question")
            << TransferMode::Add << QList<bool>{true} << qint64(201) << true << 1;
    QTest::newRow("replace: two questions")
            << TransferMode::Replace << QList<bool>{true, true} << qint64(201) << true << 2;
    QTest::newRow("replace: the second answered no")
            << TransferMode::Replace << QList<bool>{true, false} << qint64(201) << false << 2;
    // A no to the first question ends the confirmation before the second is asked.
    QTest::newRow("the first answered no")
            << TransferMode::Replace << QList<bool>{false} << qint64(201) << false << 1;
    // With work-type code 0 the question is still answered, and the refusal follows as the second
    // message.
    QTest::newRow("no work type") << TransferMode::Add << QList<bool>{true} << qint64(0) << false
                                  << 2;
}

void MaterialsTest::theTransferAsksTwiceInReplaceModeAndNeedsAWorkType()
{
    QFETCH(TransferMode, mode);
    QFETCH(QList<bool>, answers);
    QFETCH(qint64, kousyu);
    QFETCH(bool, goesOn);
    QFETCH(int, shown);
    // The answers are queued in order and each question shown takes the next one.
    ScriptedMessages messages(std::deque<bool>(answers.begin(), answers.end()));
    QCOMPARE(confirmTransfer(messages, mode, kousyu, kousyu ? u"鉄筋工事"_qs : QString()), goesOn);
    QCOMPARE(messages.shown.size(), shown);
    if (kousyu == 0)
        QCOMPARE(messages.shown.last(), u"正しい工種区分をセットしてください。？"_qs);
}

// This defines main; the slot defined after it still belongs to the class because it is declared
// above.
QTEST_GUILESS_MAIN(MaterialsTest)
#include "materialstest.moc"

// Two workstations add materials at once, each through another path, on a master whose
// generator stands behind its numbers (as an older program left it). The renamed copy of a line
// brings the number of the material it was copied from.
void MaterialsTest::everyWayOfAddingAMaterialNumbersApartFromTheOthers()
{
    MastersDatabase d;
    insertMaterials(d.connection(), {{1, 1, 9, u"型枠"_qs, QString(), u"㎡"_qs, 3200, 4500}});
    exec(d.connection(), u"SET GENERATOR BUZAI_ID TO 8"_qs);
    // A second connection with the same parameters gives transaction b its own session, so a and b
    // are open at the same time.
    db::Connection second(d.place.params());
    second.connect();
    ScriptedMessages messages;
    const MasterTable &table = masterTable(MasterKind::Materials);
    const MasterStamp stamp{u"PC2"_qs, now};

    db::Transaction a(d.connection());
    db::Transaction b(second);
    MaterialForm copy = form(1, 1, u"型枠（改）"_qs, QString(), u"㎡"_qs);
    copy.number = 9;
    // Typed number 9 is taken by the existing material, so the copy gets 10 and one message names
    // both numbers.
    QCOMPARE(registerMaterial(a, copy, u"PC1"_qs, now, messages), std::optional<qint64>(10));
    QCOMPARE(messages.shown,
             QStringList{u"番号 9 は他の部材が使っているため、番号 10 で登録します。"_qs});
    MasterRecord added = newRecord(table, {});
    added.setValue(table, u"BL_KUBUN"_qs, qint64(1));
    added.setValue(table, u"BM_KUBUN"_qs, qint64(1));
    added.setValue(table, u"NAME01"_qs, u"桟木"_qs);
    // The generic master editor adds a record in the other transaction, with the other
    // workstation's stamp, and takes 11.
    QVERIFY(addRecord(b, table, added, stamp, messages));
    // Kousyu 101 is work type 1-1, so the two rows are added after the highest number and take 12
    // and 13.
    transferMaterials(a,
                      {transferRow(u"鉄筋"_qs, u"D13"_qs, u"t"_qs, 1, 2),
                       transferRow(u"鉄筋"_qs, u"D10"_qs, u"t"_qs, 1, 2)},
                      101,
                      TransferMode::Add,
                      u"PC1"_qs,
                      now);
    std::vector<ImportRow> rows;
    for (const QString &name : {u"釘"_qs, u"番線"_qs}) {
        // Each imported record starts as a copy of the added one, so it keeps work type 1-1 and
        // only the name changes.
        MasterRecord r = added;
        r.setValue(table, u"NAME01"_qs, name);
        rows.push_back({qsizetype(rows.size() + 2), r});
    }
    // importRecords returns the count of records it wrote.
    QCOMPARE(importRecords(b, table, {}, rows, stamp, messages), std::optional<int>(2));
    a.commit();
    b.commit();
    // Both transactions commit only at the end, yet every path took a number past those handed out
    // before it, so 9 to 15 appear once each.
    QCOMPARE(materialRows(d.connection()),
             (QStringList{u"1-1-9 型枠/-/㎡ 3200 4500"_qs,
                          u"1-1-10 型枠（改）/-/㎡ - -"_qs,
                          u"1-1-11 桟木/-/- - -"_qs,
                          u"1-1-12 鉄筋/D13/t 1 2"_qs,
                          u"1-1-13 鉄筋/D10/t 1 2"_qs,
                          u"1-1-14 釘/-/- - -"_qs,
                          u"1-1-15 番線/-/- - -"_qs}));
}
