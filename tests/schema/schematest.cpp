/*
 * QtTest suite for the schema code. It covers preparing a local database and starting it again,
 * upgrading old shared and local databases, creating a new Estimate database, loading demo data
 * and renumbering duplicated master codes. Each test builds its own TestDatabase from raw DDL or
 * the schema functions. The results are then checked through Firebird's system tables, columnInfo
 * and plain queries. The helpers read column order and character widths, and replace a fixture
 * database with a freshly created Estimate database.
 */
#include "db/dberror.h"
#include "db/transaction.h"
#include "schema/catalog.h"
#include "schema/demodata.h"
#include "schema/estimatedatabase.h"
#include "schema/mastercodes.h"
#include "schema/schemaupgrade.h"
#include "schema/tablelayouts.h"
#include "testdatabase.h"

#include <QTest>

using namespace vela;
using namespace vela::schema;
using vela::db::DbError;
using vela::test::TestDatabase;

namespace {

// Reads column names in stored position order from the system catalog; trim removes the padding of
// the fixed-width name column. Names match only in their stored case, and an unknown table gives
// an empty list.
QStringList columnsOf(db::Connection &c, const QString &table)
{
    db::Transaction tx(c);
    QStringList names;
    for (const db::Row &r : tx.query(u"select trim(RDB$FIELD_NAME) as N from RDB$RELATION_FIELDS "
                                     "where RDB$RELATION_NAME = :T order by RDB$FIELD_POSITION"_qs,
                                     {{u"T"_qs, table}}))
        names.append(*r.text(u"N"_qs));
    return names;
}

// A new Estimate database in place of the empty one the fixture made.
void recreateAsEstimateDatabase(TestDatabase &place)
{
    // The parameters are read before the drop because they say where the new database goes; the
    // connection is then pointed at them again to attach to the new file.
    const db::ConnectionParams params = place.params();
    place.connection().dropDatabase();
    createEstimateDatabase(params);
    place.connection().setParams(params);
}

int widthOf(db::Connection &c, const QString &table, const QString &column)
{
    // -1 for a missing column, so the width comparisons fail on it instead of dereferencing an
    // empty result.
    const auto info = columnInfo(c, table, column);
    return info ? info->characterLength : -1;
}

} // namespace

// Each private slot is one test case, run in the order declared.
class SchemaTest : public QObject
{
    Q_OBJECT
private slots:
    void aNewLocalDatabaseGetsItsTablesInTheirLayouts();
    void aSecondStartOnlyEmptiesThePrintTables();
    void upgradeAddsAndWidensButNeverNarrows();
    void aNewEstimateDatabaseHasEveryTableAndItsSeeds();
    void creatingOverAnExistingDatabaseFailsAndKeepsIt();
    void demoDataLoadsOnceWithConsistentTotals();
    void theUpgradeRenumbersDuplicatedCodesAndLosesNoRow();
};

void SchemaTest::aNewLocalDatabaseGetsItsTablesInTheirLayouts()
{
    // All thirteen tables must exist after preparing a fresh local database.
    TestDatabase local(u"local"_qs);
    prepareLocalDatabase(local.connection());
    for (const char *t : {"DAT_MITUMORI_M_P",
                          "LOOK_KIHON",
                          "M_2W",
                          "DAT_M_H",
                          "DAT_M_M",
                          "M_2X",
                          "M_2X2",
                          "M_CLIP",
                          "M_WSET",
                          "M_1",
                          "DAT_MITUMORI_H",
                          "DAT_MITUMORI_M",
                          "M_2_PRI"})
        QVERIFY2(local.connection().tableExists(QLatin1String(t)), t);

    // every line table keeps the one column order that "select *" copies rely on
    for (const char *t : {"M_2W",
                          "M_2X",
                          "M_2X2",
                          "M_CLIP",
                          "M_2_PRI",
                          "DAT_M_M",
                          "DAT_MITUMORI_M",
                          "DAT_MITUMORI_M_P"})
        QCOMPARE(columnsOf(local.connection(), QLatin1String(t)), lineColumnNames());
    for (const char *t : {"M_1", "DAT_M_H", "DAT_MITUMORI_H"})
        QCOMPARE(columnsOf(local.connection(), QLatin1String(t)), headerColumnNames());
    // Both layouts have pinned sizes: adding a column to either list fails here until the expected
    // count changes with it.
    QCOMPARE(lineColumnNames().size(), 36);
    QCOMPARE(headerColumnNames().size(), 57);

    db::Connection &c = local.connection();
    // The registered line table holds wider names, 100 characters, than the work table's 80 and
    // 50. E_DATE04 has one type code in M_2W and M_1 and another in M_2X and DAT_M_H.
    QCOMPARE(widthOf(c, u"M_2W"_qs, u"NAME01"_qs), 80);
    QCOMPARE(widthOf(c, u"M_2W"_qs, u"NAME02"_qs), 50);
    QCOMPARE(widthOf(c, u"DAT_MITUMORI_M"_qs, u"NAME01"_qs), 100);
    QCOMPARE(widthOf(c, u"DAT_MITUMORI_M_P"_qs, u"NAME02"_qs), 100);
    QCOMPARE(columnInfo(c, u"M_2W"_qs, u"E_DATE04"_qs)->typeCode, 12);
    QCOMPARE(columnInfo(c, u"M_1"_qs, u"E_DATE04"_qs)->typeCode, 12);
    QCOMPARE(columnInfo(c, u"M_2X"_qs, u"E_DATE04"_qs)->typeCode, 35);
    QCOMPARE(columnInfo(c, u"DAT_M_H"_qs, u"E_DATE04"_qs)->typeCode, 35);
    QCOMPARE(columnInfo(c, u"LOOK_KIHON"_qs, u"E_DATE03"_qs)->typeCode, 35);
}

void SchemaTest::aSecondStartOnlyEmptiesThePrintTables()
{
    // One row goes into each of four tables. After the second prepare, the work and data tables
    // keep their row while M_2_PRI and DAT_MITUMORI_M_P are emptied.
    TestDatabase local(u"local2"_qs);
    prepareLocalDatabase(local.connection());
    {
        db::Transaction tx(local.connection());
        for (const char *t : {"M_2W", "M_2_PRI", "DAT_MITUMORI_M_P", "DAT_M_M"})
            tx.exec(u"insert into %1 (CNT, NAME01) values (1, '残る')"_qs.arg(QLatin1String(t)));
        tx.commit();
    }
    prepareLocalDatabase(local.connection());
    db::Transaction tx(local.connection());
    QCOMPARE(tx.query(u"select * from M_2W"_qs).size(), size_t(1));
    QCOMPARE(tx.query(u"select * from DAT_M_M"_qs).size(), size_t(1));
    QCOMPARE(tx.query(u"select * from M_2_PRI"_qs).size(), size_t(0));
    QCOMPARE(tx.query(u"select * from DAT_MITUMORI_M_P"_qs).size(), size_t(0));
}

void SchemaTest::upgradeAddsAndWidensButNeverNarrows()
{
    // The shared tables are made narrow or without later columns and given a row each, so the
    // upgrade must widen and add columns without losing data.
    TestDatabase shared(u"oldshared"_qs);
    TestDatabase local(u"oldlocal"_qs);
    {
        db::Transaction tx(shared.connection());
        tx.exec(u"create table DAT_MITUMORI_H (M_NO INTEGER, NAME01 VARCHAR(60), "
                "NAME02 VARCHAR(80), NAME03 VARCHAR(30), MEMO01 VARCHAR(40), "
                "MEMO26 VARCHAR(120))"_qs);
        tx.exec(u"create table DAT_MITUMORI_M (M_NO INTEGER, NAME01 VARCHAR(60))"_qs);
        tx.exec(u"create table LOOK_KIHON (CD SMALLINT, E_DATE03 DATE)"_qs);
        tx.exec(u"create table MAS_SYAIN (CD SMALLINT, NAME VARCHAR(20))"_qs);
        tx.exec(u"create table MAS_SIIRE (T_CD INTEGER, T_NAME01 VARCHAR(100))"_qs);
        tx.exec(u"create table LOOK_ZIP (ZIP_CD VARCHAR(10), TI_MEI VARCHAR(100))"_qs);
        tx.commit();
        db::Transaction fill(shared.connection());
        fill.exec(u"insert into DAT_MITUMORI_H (M_NO, NAME01) values (1, '株式会社 髙橋建設')"_qs);
        fill.exec(u"insert into LOOK_KIHON (CD, E_DATE03) values (0, '2026-12-01')"_qs);
        fill.commit();
    }
    {
        // a local database from before the newer header columns
        db::Transaction tx(local.connection());
        tx.exec(u"create table M_1 (M_NO INTEGER)"_qs);
        tx.exec(u"create table DAT_M_H (M_NO INTEGER)"_qs);
        tx.exec(u"create table DAT_MITUMORI_H (M_NO INTEGER)"_qs);
        tx.exec(u"create table DAT_M_M (CNT INTEGER, NAME01 VARCHAR(40))"_qs);
        tx.commit();
    }

    // The second pass checks that upgrading an already upgraded pair succeeds and leaves the same
    // layout.
    for (int run = 0; run < 2; ++run) { // a second run finds everything in place
        upgradeSharedDatabase(shared.connection(), local.connection());
        db::Connection &c = shared.connection();
        QCOMPARE(widthOf(c, u"DAT_MITUMORI_H"_qs, u"NAME01"_qs), 80);
        QCOMPARE(widthOf(c, u"DAT_MITUMORI_H"_qs, u"NAME02"_qs), 80);
        QCOMPARE(widthOf(c, u"DAT_MITUMORI_H"_qs, u"NAME03"_qs), 50);
        QCOMPARE(widthOf(c, u"DAT_MITUMORI_H"_qs, u"MEMO01"_qs), 80);
        // MEMO26, created at 120, stays 120, and NAME02, created at 80, stays 80: columns already
        // at or past their target width are left alone.
        QCOMPARE(widthOf(c, u"DAT_MITUMORI_H"_qs, u"MEMO26"_qs), 120);
        for (const char *added : {"NAME09", "TANTOU_CD3", "CD_SITEN", "M_NO2"})
            QVERIFY2(columnInfo(c, u"DAT_MITUMORI_H"_qs, QLatin1String(added)), added);
        QCOMPARE(widthOf(c, u"DAT_MITUMORI_M"_qs, u"NAME01"_qs), 80);
        QVERIFY(columnInfo(c, u"MAS_SYAIN"_qs, u"IN_00"_qs));
        QCOMPARE(widthOf(c, u"MAS_SYAIN"_qs, u"INKAN"_qs), 255);
        QVERIFY(columnInfo(c, u"MAS_SIIRE"_qs, u"E_MAILE"_qs));
        QCOMPARE(widthOf(c, u"MAS_SIIRE"_qs, u"T_PASS"_qs), 20);
        QCOMPARE(widthOf(c, u"LOOK_ZIP"_qs, u"YOMI"_qs), 140);
        // LOOK_KIHON.E_DATE03, created as DATE, ends with the same type code the fresh local
        // database has.
        QCOMPARE(columnInfo(c, u"LOOK_KIHON"_qs, u"E_DATE03"_qs)->typeCode, 35);
        for (const char *t : {"M_1", "DAT_M_H", "DAT_MITUMORI_H"}) {
            QVERIFY(columnInfo(local.connection(), QLatin1String(t), u"TANTOU_CD3"_qs));
            QVERIFY(columnInfo(local.connection(), QLatin1String(t), u"NAME09"_qs));
        }
        QCOMPARE(widthOf(local.connection(), u"DAT_M_M"_qs, u"NAME01"_qs), 80);
    }
    // The rows inserted before the upgrade are read back: the header name with its multibyte
    // characters intact, and the date as a timestamp at midnight.
    db::Transaction tx(shared.connection());
    QCOMPARE(tx.queryOne(u"select NAME01 from DAT_MITUMORI_H"_qs).text(u"NAME01"_qs),
             u"株式会社 髙橋建設"_qs);
    QCOMPARE(tx.queryOne(u"select E_DATE03 from LOOK_KIHON"_qs).timestamp(u"E_DATE03"_qs),
             QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
}

void SchemaTest::aNewEstimateDatabaseHasEveryTableAndItsSeeds()
{
    TestDatabase place(u"estimate"_qs);
    recreateAsEstimateDatabase(place);
    db::Connection &c = place.connection();
    for (const char *t :
         {"DAT_MITUMORI_H", "DAT_MITUMORI_M",    "DAT_MITUMORI_H_LOG", "DAT_MITUMORI_M_LOG",
          "LOOK_KIHON",     "MAS_KOUSYU_01",     "MAS_KOUSYU_02",      "MAS_BUZAI",
          "MAS_SIIRE",      "MAS_TOKUI",         "MAS_SYAIN",          "LOOK_SITEN",
          "LOOK_TANI",      "LOOK_TAX_RATE",     "LOOK_ZIP",           "LOOK_KAMOKU",
          "LOOK_MEMO",      "MAS_BUI",           "MAS_SIAGE01",        "MAS_SIAGE02",
          "DAT_KOUJI",      "DAT_JIKKOU_MEISAI", "DAT_MEISAI03",       "DAT_JIKKOU"})
        QVERIFY2(c.tableExists(QLatin1String(t)), t);
    // The shared header has three columns beyond the local header layout, in this order at the
    // end.
    QStringList shared = headerColumnNames();
    shared << u"M_NO2"_qs << u"KU_ROCK"_qs << u"KU_TANKA"_qs;
    QCOMPARE(columnsOf(c, u"DAT_MITUMORI_H"_qs), shared);
    QCOMPARE(columnsOf(c, u"DAT_MITUMORI_M"_qs), lineColumnNames());

    db::Transaction tx(c);
    // A new generator returns 1 on its first increment, so both start at 0.
    QCOMPARE(
            tx.queryOne(u"select GEN_ID(MITUMORI_H_ID,1) as N from RDB$DATABASE"_qs).int64(u"N"_qs),
            1);
    QCOMPARE(tx.queryOne(u"select GEN_ID(BUZAI_ID,1) as N from RDB$DATABASE"_qs).int64(u"N"_qs), 1);
    // Finds the rate in force on a day: the latest row whose E_DATE01 is not after it, or none
    // when every row starts later.
    const auto rate = [&](const QDate &d) {
        return tx.queryOptional(u"select First 1 * from LOOK_TAX_RATE where E_DATE01<=:D "
                                "order by E_DATE01 desc"_qs,
                                {{u"D"_qs, d}});
    };
    // The two consecutive days straddle a rate change from 8 to 10, and the earlier day checked
    // has no rate row at all.
    QCOMPARE(rate(QDate(2019, 9, 30))->real(u"RATE"_qs), 8.0);
    QCOMPARE(rate(QDate(2019, 10, 1))->real(u"RATE"_qs), 10.0);
    QVERIFY(!rate(QDate(2014, 3, 31)));
    QStringList accounts;
    for (const db::Row &r : tx.query(u"select NAME from LOOK_KAMOKU order by CD"_qs))
        accounts << *r.text(u"NAME"_qs);
    QCOMPARE(accounts,
             (QStringList{u"材料費"_qs, u"労務費"_qs, u"外注費"_qs, u"経　費"_qs, u"その他"_qs}));
    QVERIFY(tx.queryOne(u"select count(*) as N from LOOK_TANI"_qs).int64(u"N"_qs) > 0);
}

void SchemaTest::creatingOverAnExistingDatabaseFailsAndKeepsIt()
{
    TestDatabase existing(u"existing"_qs);
    {
        db::Transaction tx(existing.connection());
        tx.exec(u"create table KEEP_ME (A INTEGER)"_qs);
        tx.commit();
    }
    // Creating over an existing database throws, and the table made beforehand is still there.
    QVERIFY_THROWS_EXCEPTION(DbError, createEstimateDatabase(existing.params()));
    QVERIFY(existing.connection().tableExists(u"KEEP_ME"_qs));
}

void SchemaTest::demoDataLoadsOnceWithConsistentTotals()
{
    TestDatabase place(u"demo"_qs);
    recreateAsEstimateDatabase(place);
    db::Connection &c = place.connection();
    // loadDemoData returns true when it loads and false when the data is already present.
    QVERIFY(loadDemoData(c, u"tester"_qs));
    QVERIFY(!loadDemoData(c, u"tester"_qs));

    db::Transaction tx(c);
    const auto headers = tx.query(u"select * from DAT_MITUMORI_H order by M_NO"_qs);
    QVERIFY(headers.size() >= 3);
    for (const db::Row &h : headers) {
        // For every header, KIN_01 must equal the sum of KIN_04 over its lines with M_KUBUN 0, and
        // KIN_05 the sum of their KIN_03.
        const db::Params number = {{u"N"_qs, h.int64(u"M_NO"_qs)}};
        const db::Row sums = tx.queryOne(u"select sum(KIN_04) as A, sum(KIN_03) as B from "
                                         "DAT_MITUMORI_M where M_NO=:N and M_KUBUN=0"_qs,
                                         number);
        QCOMPARE(h.int64(u"KIN_01"_qs), sums.int64(u"A"_qs));
        QCOMPARE(h.int64(u"KIN_05"_qs), sums.int64(u"B"_qs));
        // every breakdown line has its summary line, every detail its breakdown line
        QCOMPARE(tx.queryOne(u"select count(*) as N from DAT_MITUMORI_M d where M_NO=:N and "
                             "M_KUBUN>0 and not exists (select 1 from DAT_MITUMORI_M p where "
                             "p.M_NO=d.M_NO and p.L_KUBUN=d.L_KUBUN and p.M_KUBUN=0 and "
                             "p.S_KUBUN=0)"_qs,
                             number)
                         .int64(u"N"_qs),
                 0);
        // A detail's parent is the line with its L_KUBUN and M_KUBUN and S_KUBUN 0; no detail may
        // lack one.
        QCOMPARE(tx.queryOne(u"select count(*) as N from DAT_MITUMORI_M d where M_NO=:N and "
                             "S_KUBUN>0 and not exists (select 1 from DAT_MITUMORI_M p where "
                             "p.M_NO=d.M_NO and p.L_KUBUN=d.L_KUBUN and p.M_KUBUN=d.M_KUBUN and "
                             "p.S_KUBUN=0)"_qs,
                             number)
                         .int64(u"N"_qs),
                 0);
    }
    // Staff code 1 takes the name passed to loadDemoData.
    QCOMPARE(tx.queryOne(u"select NAME from MAS_SYAIN where CD=1"_qs).text(u"NAME"_qs),
             u"tester"_qs);
}

// The moc include is needed because SchemaTest is declared with Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(SchemaTest)
#include "schematest.moc"

// An office's database as the older program left it: no unique keys, and codes doubled the way
// it doubled them (max()+1 read by two workstations at once, a quick registration taking over a
// copied line's number).
void SchemaTest::theUpgradeRenumbersDuplicatedCodesAndLosesNoRow()
{
    // Builds the Estimate database from its DDL but skips the master-code key statements, except
    // generator creations, so duplicated codes can be inserted.
    TestDatabase place(u"dupcodes"_qs);
    db::Connection &c = place.connection();
    const QStringList keys = masterCodeDdl();
    for (const QString &ddl : estimateDatabaseDdl())
        if (!keys.contains(ddl) || ddl.startsWith(u"CREATE GENERATOR"_qs))
            runDdl(c, ddl);
    // Duplicates: two materials at 1-1-9 and two at 1-1-null, one customer code three times, one
    // 中項目 1-3 twice with 1-4 taken, one unit name twice, and one composite 1-2 twice with two
    // components under 1-2.
    for (const char *sql :
         {"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01) values (1,1,9,'型枠')",
          "insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01) values (1,1,9,'型枠B')",
          "insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01) values (2,1,9,'鉄筋')",
          "insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01) values (1,1,null,'番号なし')",
          "insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01) values (1,1,null,'番号なし2')",
          "insert into MAS_TOKUI (T_CD,T_NAME01) values (5,'山田建設')",
          "insert into MAS_TOKUI (T_CD,T_NAME01) values (5,'佐藤工務店')",
          "insert into MAS_TOKUI (T_CD,T_NAME01) values (5,'鈴木様')",
          "insert into MAS_KOUSYU_02 (BL_KUBUN,BM_KUBUN,NAME01) values (1,3,'土工事')",
          "insert into MAS_KOUSYU_02 (BL_KUBUN,BM_KUBUN,NAME01) values (1,3,'基礎')",
          "insert into MAS_KOUSYU_02 (BL_KUBUN,BM_KUBUN,NAME01) values (1,4,'型枠')",
          "insert into LOOK_TANI (CD,NAME) values (1,'式')",
          "insert into LOOK_TANI (CD,NAME) values (2,'式')",
          "insert into MAS_SIAGE01 (BUI,BANGOU,NAME_01) values (1,2,'床A')",
          "insert into MAS_SIAGE01 (BUI,BANGOU,NAME_01) values (1,2,'床B')",
          "insert into MAS_SIAGE02 (BUI,BANGOU,CNT,NAME_01) values (1,2,1,'合板')",
          "insert into MAS_SIAGE02 (BUI,BANGOU,CNT,NAME_01) values (1,2,2,'クロス')"})
        test::exec(c, QString::fromUtf8(sql));
    // BUZAI_ID is set below the highest material code, 9, yet the renumbered materials get 10 and
    // 11, so new codes come after the highest code in use, not after the generator.
    test::exec(c, u"SET GENERATOR BUZAI_ID TO 3"_qs);

    // The first row of each code keeps it and each later row is moved. 中項目 1-3 goes to 1-5 because
    // 1-4 is taken, a doubled unit name gets "(2)", and the two extra customers with code 5 get 6
    // and 7.
    const QStringList report = secureMasterCodes(c);
    QCOMPARE(report,
             (QStringList{
                     u"中項目: 1-3 が重複していたため、「基礎」を 1-5 にしました。"_qs,
                     u"部材: 1-1-(なし) が重複していたため、「番号なし2」を 1-1-10 にしました。"_qs,
                     u"部材: 1-1-9 が重複していたため、「型枠B」を 1-1-11 にしました。"_qs,
                     u"単位: 式 が重複していたため、「式」を 式(2) にしました。"_qs,
                     u"顧客: 5 が重複していたため、「鈴木様」を 6 にしました。"_qs,
                     u"顧客: 5 が重複していたため、「佐藤工務店」を 7 にしました。"_qs,
                     u"複合部材: 1-2 が重複していたため、「床B」を 1-3 にしました。"_qs}));

    db::Transaction tx(c);
    const auto count = [&tx](const QString &sql) {
        return tx.queryOne(sql).int64(u"N"_qs).value_or(-1);
    };
    // every row is kept, the first of each code keeps it
    QCOMPARE(count(u"select count(*) as N from MAS_BUZAI"_qs), 5);
    QCOMPARE(count(u"select count(*) as N from MAS_TOKUI"_qs), 3);
    QCOMPARE(count(u"select T_CD as N from MAS_TOKUI where T_NAME01='山田建設'"_qs), 5);
    QCOMPARE(count(u"select BS_KUBUN as N from MAS_BUZAI where NAME01='型枠'"_qs), 9);
    // the renumbered composite has its own copy of the components
    QCOMPARE(count(u"select count(*) as N from MAS_SIAGE02 where BUI=1 and BANGOU=3"_qs), 2);
    QCOMPARE(count(u"select count(*) as N from MAS_SIAGE02 where BUI=1 and BANGOU=2"_qs), 2);
    // generators stand past the codes, and the keys now hold
    QCOMPARE(count(u"select gen_id(BUZAI_ID,0) as N from rdb$database"_qs), 11);
    QCOMPARE(count(u"select gen_id(TOKUI_ID,0) as N from rdb$database"_qs), 7);
    tx.commit();
    // Inserting customer 7 or material 2-1-9 again now fails, so the unique keys were created
    // after renumbering.
    QVERIFY_THROWS_EXCEPTION(
            DbError, test::exec(c, u"insert into MAS_TOKUI (T_CD,T_NAME01) values (7,'重複')"_qs));
    QVERIFY_THROWS_EXCEPTION(
            DbError,
            test::exec(c, u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN) values (2,1,9)"_qs));
    // A second start finds nothing to do.
    QCOMPARE(secureMasterCodes(c), QStringList());
}
