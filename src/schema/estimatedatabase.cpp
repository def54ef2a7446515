/*
 * Builds and creates the Estimate database. estimateDatabaseDdl assembles the full list of schema
 * statements: live and log copies of the estimate header and line tables made by shared helpers,
 * then master and lookup tables, two generators, indexes, and finally the statements from
 * masterCodeDdl. createEstimateDatabase makes a new database over the connection, runs each
 * statement in list order through runDdl, seeds the unit, account and tax-rate lookups in one
 * transaction, then disconnects. Any DbError along the way drops the half-built database and
 * rethrows the first error.
 */
#include "estimatedatabase.h"

#include "mastercodes.h"

#include "catalog.h"
#include "tablelayouts.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"

namespace vela::schema {

// Builds the list afresh on every call and returns it in execution order. Callers must run it
// front to back, because later statements depend on earlier ones.
QStringList estimateDatabaseDdl()
{
    // These extra columns go only on the live header. The log header gets just M_NO2, so the two
    // headers differ by KU_ROCK and KU_TANKA. Code that copies a header row into the log must not
    // expect those two columns there.
    const std::vector<ColumnDef> sharedHeaderExtras = {
            {QStringLiteral("M_NO2"), QStringLiteral("SMALLINT")},
            {QStringLiteral("KU_ROCK"), QStringLiteral("SMALLINT")},
            {QStringLiteral("KU_TANKA"), QStringLiteral("SMALLINT")},
    };
    // The order is tables, then the Firebird generators (sequences that live outside any table),
    // then indexes. Every index names a table created earlier in this list. Moving an index above
    // its table would make runDdl fail on it and abort the whole creation.
    QStringList ddl = {
            headerTableDdl(QStringLiteral("DAT_MITUMORI_H"), sharedHeaderExtras),
            lineTableDdl(QStringLiteral("DAT_MITUMORI_M")),
            headerTableDdl(QStringLiteral("DAT_MITUMORI_H_LOG"),
                           {{QStringLiteral("M_NO2"), QStringLiteral("SMALLINT")}}),
            lineTableDdl(QStringLiteral("DAT_MITUMORI_M_LOG")),
            QStringLiteral("CREATE TABLE LOOK_KIHON (CD SMALLINT, NAME VARCHAR(255), "
                           "JOUHOU VARCHAR(20), HELP_CHK SMALLINT, e_date01 DATE, e_date02 DATE, "
                           "e_date03 TIMESTAMP)"),
            QStringLiteral("CREATE TABLE MAS_KOUSYU_01 (CNT INTEGER, BL_KUBUN SMALLINT, "
                           "NAME01 VARCHAR(40), NAME02 VARCHAR(40), RITU01 DOUBLE PRECISION, "
                           "RITU02 DOUBLE PRECISION, E_DATE04 TIMESTAMP)"),
            QStringLiteral("CREATE TABLE MAS_KOUSYU_02 (CNT INTEGER, BL_KUBUN SMALLINT, "
                           "BM_KUBUN INTEGER, NAME01 VARCHAR(40), NAME02 VARCHAR(40), "
                           "E_DATE04 TIMESTAMP)"),
            QStringLiteral("CREATE TABLE MAS_BUZAI (BL_KUBUN SMALLINT, BM_KUBUN SMALLINT, "
                           "BS_KUBUN INTEGER, NAME01 VARCHAR(60), NAME02 VARCHAR(60), "
                           "NAME03 VARCHAR(60), NAME04 VARCHAR(40), HINBAN VARCHAR(20), "
                           "M_CD VARCHAR(20), M_NAME VARCHAR(20), B_CD VARCHAR(20), "
                           "TANI VARCHAR(12), J_KAZU DOUBLE PRECISION, M_KAZU DOUBLE PRECISION, "
                           "KIN_01 DOUBLE PRECISION, KIN_02 DOUBLE PRECISION, "
                           "KIN_03 DOUBLE PRECISION, KIN_04 DOUBLE PRECISION, "
                           "KIN_05 DOUBLE PRECISION, KIN_06 DOUBLE PRECISION, TAX_KU SMALLINT, "
                           "KU_KAMOKU SMALLINT, S_CD INTEGER, G_RITU DOUBLE PRECISION, "
                           "T_RITU DOUBLE PRECISION, K_RITU DOUBLE PRECISION, KETA SMALLINT, "
                           "E_DATE02 DATE, E_DATE04 TIMESTAMP, PC_NAME VARCHAR(40))"),
            QStringLiteral(
                    "CREATE TABLE MAS_SIIRE (T_CD INTEGER, CD_SITEN SMALLINT, T_KEY VARCHAR(40), "
                    "T_NAME01 VARCHAR(100), T_NAME02 VARCHAR(100), T_NAME03 VARCHAR(100), "
                    "T_ZIP_CD VARCHAR(10), T_ADD_1 VARCHAR(100), T_ADD_2 VARCHAR(100), "
                    "T_DAIHYOU VARCHAR(40), T_BUSYO VARCHAR(40), T_TANTOU VARCHAR(40), "
                    "T_TEL VARCHAR(14), T_FAX VARCHAR(14), E_MAILE CHAR(120), "
                    "T_PASS VARCHAR(20), KU_KAISYU SMALLINT, KU_UKEOI SMALLINT, "
                    "KU_SEIKYU SMALLINT, KU_KAMOKU SMALLINT, KU_KOUSYU SMALLINT, "
                    "KU_T_KETA SMALLINT, KU_G_KETA SMALLINT, KU_TAX SMALLINT, KU_TAX_K SMALLINT, "
                    "KU_KIN_K SMALLINT, KU_SIME SMALLINT, KU_HARAI SMALLINT, "
                    "BIKOU_01 VARCHAR(100), BIKOU_02 VARCHAR(100), BIKOU_03 VARCHAR(100), "
                    "BIKOU_04 VARCHAR(100), BIKOU_05 VARCHAR(100), KIN_00 DOUBLE PRECISION, "
                    "KIN_01 DOUBLE PRECISION, KIN_02 DOUBLE PRECISION, KIN_03 DOUBLE PRECISION, "
                    "KIN_X1 DOUBLE PRECISION, KIN_X2 DOUBLE PRECISION, GINKOU_CD VARCHAR(12), "
                    "GINKOU_S_CD VARCHAR(12), GINKOU_NAME VARCHAR(60), GINKOU_S_NAME VARCHAR(60), "
                    "GINKOU_KOUZA_CD SMALLINT, GINKOU_KOUZA_NAME VARCHAR(60), "
                    "GINKOU_KOUZA_MEIGI VARCHAR(60), INBOICE VARCHAR(20), IB_KBN SMALLINT, "
                    "E_DATE04 TIMESTAMP)"),
            QStringLiteral(
                    "CREATE TABLE MAS_TOKUI (T_CD INTEGER, CD_SITEN SMALLINT, T_KEY VARCHAR(20), "
                    "T_NAME01 VARCHAR(100), T_NAME02 VARCHAR(100), T_NAME03 VARCHAR(100), "
                    "T_ZIP_CD VARCHAR(10), T_ADD_1 VARCHAR(100), T_ADD_2 VARCHAR(100), "
                    "T_DAIHYOU VARCHAR(40), T_BUSYO VARCHAR(40), T_TANTOU VARCHAR(40), "
                    "T_TEL VARCHAR(14), T_FAX VARCHAR(14), CD_TANTOU_1 SMALLINT, "
                    "CD_TANTOU_2 SMALLINT, CD_TIKU SMALLINT, KU_KAISYU SMALLINT, "
                    "KU_UKEOI SMALLINT, KU_SEIKYU SMALLINT, KU_RANK SMALLINT, KU_MENDAN SMALLINT, "
                    "KU_EIGYOU SMALLINT, KU_T_KETA SMALLINT, KU_G_KETA SMALLINT, KU_TAX SMALLINT, "
                    "KU_TAX_K SMALLINT, KU_KIN_K SMALLINT, KU_SIME SMALLINT, E_DATE01 DATE, "
                    "E_DATE02 DATE, E_DATE03 DATE, E_DATE04 TIMESTAMP, PC_NAME VARCHAR(40))"),
            QStringLiteral(
                    "CREATE TABLE MAS_SYAIN (CD SMALLINT, CD_SITEN SMALLINT, CD_SORT SMALLINT, "
                    "CD_BUSYO SMALLINT, CD_YAKU SMALLINT, CD_KEY VARCHAR(20), NAME VARCHAR(20), "
                    "KU_E SMALLINT, KU_K SMALLINT, KU_A SMALLINT, KU_S SMALLINT, KU_R SMALLINT, "
                    "KU_T SMALLINT, SIKAKU_01 SMALLINT, SIKAKU_02 SMALLINT, SIKAKU_03 SMALLINT, "
                    "SIKAKU_04 SMALLINT, SIKAKU_05 SMALLINT, SIKAKU_06 SMALLINT, "
                    "SIKAKU_07 SMALLINT, KANRI_01 SMALLINT, KANRI_02 SMALLINT, KANRI_03 SMALLINT, "
                    "KANRI_04 SMALLINT, DATE_01 DATE, DATE_02 DATE, IN_00 VARCHAR(20), "
                    "E_DATE04 TIMESTAMP, INKAN VARCHAR(255))"),
            QStringLiteral("CREATE TABLE LOOK_SITEN (CD SMALLINT, NAME VARCHAR(100), "
                           "DAIHYOU VARCHAR(50), ZIP VARCHAR(14), ADD1 VARCHAR(100), "
                           "ADD2 VARCHAR(100), TEL VARCHAR(14), FAX VARCHAR(14))"),
            QStringLiteral("CREATE TABLE LOOK_TANI (CD SMALLINT, NAME VARCHAR(12), KETA SMALLINT)"),
            QStringLiteral("CREATE TABLE LOOK_TAX_RATE (E_DATE01 DATE, RATE DOUBLE PRECISION)"),
            QStringLiteral("CREATE TABLE LOOK_ZIP (ZIP_CD VARCHAR(10), KEN_NAME VARCHAR(20), "
                           "TIKU_NAME1 VARCHAR(100), TIKU_NAME2 VARCHAR(100), "
                           "TI_MEI VARCHAR(100), YOMI VARCHAR(140), TIKU_CD VARCHAR(10))"),
            QStringLiteral("CREATE TABLE LOOK_KAMOKU (CD SMALLINT, KUBUN SMALLINT, "
                           "BANGOU SMALLINT, NAME VARCHAR(30))"),
            QStringLiteral("CREATE TABLE LOOK_MEMO (CD SMALLINT, NAME VARCHAR(70), CNT SMALLINT)"),
            QStringLiteral("CREATE TABLE MAS_BUI (BUI INTEGER, NAME_01 VARCHAR(40), CNT SMALLINT)"),
            QStringLiteral("CREATE TABLE MAS_SIAGE01 (CNT SMALLINT, BUI SMALLINT, BANGOU INTEGER, "
                           "NAME_01 VARCHAR(40), NAME_02 VARCHAR(40), KIN_01 DOUBLE PRECISION, "
                           "KIN_02 DOUBLE PRECISION, TAN VARCHAR(6))"),
            QStringLiteral("CREATE TABLE MAS_SIAGE02 (CNT SMALLINT, BUI SMALLINT, "
                           "BL_KUBUN SMALLINT, BM_KUBUN SMALLINT, BS_KUBUN INTEGER, "
                           "BANGOU INTEGER, KAMOKU SMALLINT, NAME_01 VARCHAR(40), "
                           "NAME_02 VARCHAR(40), NAME_03 VARCHAR(40), WHSUU DOUBLE PRECISION, "
                           "WHROS DOUBLE PRECISION, TAN_SUU DOUBLE PRECISION, KETA SMALLINT, "
                           "T_CD_2 INTEGER, KOUSYU SMALLINT, TAN VARCHAR(6), "
                           "KIN_01 DOUBLE PRECISION, KIN_02 DOUBLE PRECISION, "
                           "KIN_03 DOUBLE PRECISION, KIN_04 DOUBLE PRECISION)"),
            QStringLiteral("CREATE TABLE DAT_KOUJI (K_NO VARCHAR(20), K_NAME1 VARCHAR(80))"),
            QStringLiteral("CREATE TABLE DAT_JIKKOU_MEISAI (T_NAME01 VARCHAR(60), "
                           "T_NAME02 VARCHAR(60), TAN VARCHAR(12), T_CD_2 INTEGER, "
                           "K_NO VARCHAR(20), H_DATE DATE, J_KAZU DOUBLE PRECISION, "
                           "M_KAZU DOUBLE PRECISION, KIN_01 DOUBLE PRECISION, "
                           "KIN_02 DOUBLE PRECISION, E_DATE04 TIMESTAMP)"),
            QStringLiteral("CREATE TABLE DAT_MEISAI03 (NAME01 VARCHAR(60), NAME02 VARCHAR(60), "
                           "TANI VARCHAR(12), T_CD_2 INTEGER, K_NO VARCHAR(20), E_DATE DATE, "
                           "J_KAZU DOUBLE PRECISION, M_KAZU DOUBLE PRECISION, "
                           "KIN_01 DOUBLE PRECISION, KIN_02 DOUBLE PRECISION, E_DATE04 TIMESTAMP)"),
            QStringLiteral("CREATE TABLE DAT_JIKKOU (K_NO VARCHAR(20), T_CD_2 INTEGER, "
                           "KOUSYU SMALLINT, E_DATE04 TIMESTAMP)"),
            QStringLiteral("CREATE GENERATOR MITUMORI_H_ID"),
            QStringLiteral("CREATE GENERATOR BUZAI_ID"),
            // Indexes change no layout; they keep loads and lists fast on a large register.
            QStringLiteral("CREATE INDEX DAT_MITUMORI_H_M_NO ON DAT_MITUMORI_H (M_NO)"),
            // The estimate list shows the newest numbers first without sorting the register.
            QStringLiteral("CREATE DESCENDING INDEX DAT_MITUMORI_H_M_NO_DESC ON DAT_MITUMORI_H "
                           "(M_NO)"),
            QStringLiteral("CREATE INDEX DAT_MITUMORI_H_E_DATE03 ON DAT_MITUMORI_H (E_DATE03)"),
            QStringLiteral("CREATE INDEX DAT_MITUMORI_M_M_NO ON DAT_MITUMORI_M (M_NO)"),
            QStringLiteral("CREATE INDEX MAS_BUZAI_KUBUN ON MAS_BUZAI (BL_KUBUN, BM_KUBUN)"),
            // The master program shows the first materials in code order without sorting all.
            QStringLiteral("CREATE INDEX MAS_BUZAI_CODE ON MAS_BUZAI (BL_KUBUN, BM_KUBUN, "
                           "BS_KUBUN)"),
            QStringLiteral("CREATE INDEX MAS_TOKUI_T_CD ON MAS_TOKUI (T_CD)"),
            QStringLiteral("CREATE INDEX MAS_SIIRE_T_CD ON MAS_SIIRE (T_CD)"),
            QStringLiteral("CREATE INDEX MAS_SYAIN_CD ON MAS_SYAIN (CD)"),
            QStringLiteral("CREATE INDEX MAS_SIAGE02_BANGOU ON MAS_SIAGE02 (BUI, BANGOU)"),
    };
    // masterCodeDdl's statements are appended last, so they run after every table and index above.
    return ddl + masterCodeDdl();
}

namespace {

// Fills LOOK_TANI, LOOK_KAMOKU and LOOK_TAX_RATE inside one transaction. Codes start at 1, and
// only the columns named in each INSERT are set. Any DbError from a prepare or execute leaves this
// function before commit and reaches createEstimateDatabase, which drops the database.
void seedLookups(db::Connection &c)
{
    // Every insert below goes through tx. Nothing is committed until the commit call at the end.
    db::Transaction tx(c);
    // A unit's position in this list sets its CD: "式" gets 1, "m" gets 2 and "セット", the sixteenth,
    // gets 16. Reordering or inserting entries shifts every later code. KETA is not in the INSERT,
    // so it is left to the column default, and the DDL gives none.
    const QStringList units = {QStringLiteral("式"),
                               QStringLiteral("m"),
                               QStringLiteral("㎡"),
                               QStringLiteral("m3"),
                               QStringLiteral("本"),
                               QStringLiteral("枚"),
                               QStringLiteral("箇所"),
                               QStringLiteral("個"),
                               QStringLiteral("kg"),
                               QStringLiteral("t"),
                               QStringLiteral("台"),
                               QStringLiteral("組"),
                               QStringLiteral("人工"),
                               QStringLiteral("日"),
                               QStringLiteral("坪"),
                               QStringLiteral("セット")};
    // Prepared once and reused for each unit. Each pass binds both parameters anew before
    // executing.
    db::Statement unit = tx.prepare(QStringLiteral("INSERT INTO LOOK_TANI (CD,NAME) "
                                                   "VALUES (:CD,:NAME)"));
    // CD is i + 1, so the codes run 1 to units.size() with no zero code.
    for (int i = 0; i < units.size(); ++i)
        unit.bind(QStringLiteral("CD"), i + 1).bind(QStringLiteral("NAME"), units[i]).execute();

    // Account codes follow list order, from 材料費 = 1 to その他 = 5. Each name is stored exactly as
    // written, including the full-width space inside the fourth. KUBUN and BANGOU are not
    // inserted.
    const QStringList accounts = {QStringLiteral("材料費"),
                                  QStringLiteral("労務費"),
                                  QStringLiteral("外注費"),
                                  QStringLiteral("経　費"),
                                  QStringLiteral("その他")};
    // One prepared statement serves all five account rows, in the same way as the unit insert.
    db::Statement account = tx.prepare(QStringLiteral("INSERT INTO LOOK_KAMOKU (CD,NAME) "
                                                      "VALUES (:CD,:NAME)"));
    // Same numbering as the units: five entries give codes 1 to 5.
    for (int i = 0; i < accounts.size(); ++i)
        account.bind(QStringLiteral("CD"), i + 1)
                .bind(QStringLiteral("NAME"), accounts[i])
                .execute();

    // Two rows are written, each a date and a rate. The earlier date is paired with 8.0 and the
    // later with 10.0.
    db::Statement rate = tx.prepare(QStringLiteral("INSERT INTO LOOK_TAX_RATE (E_DATE01,RATE) "
                                                   "VALUES (:E_DATE01,:RATE)"));
    // The bind calls chain on the statement; the values take effect at the next execute.
    rate.bind(QStringLiteral("E_DATE01"), QDate(2014, 4, 1)).bind(QStringLiteral("RATE"), 8.0);
    rate.execute();
    // The same parameter names are bound again, replacing the first row's values before the second
    // execute. Without this rebind the second execute would repeat the first row.
    rate.bind(QStringLiteral("E_DATE01"), QDate(2019, 10, 1)).bind(QStringLiteral("RATE"), 10.0);
    rate.execute();
    // Reached only when all inserts have succeeded. A throw in any earlier execute skips this
    // commit.
    tx.commit();
}

} // namespace

// Creates a brand-new Estimate database for params and leaves it with schema and lookups,
// disconnected. On failure it throws DbError after trying to remove what it made.
void createEstimateDatabase(const db::ConnectionParams &params)
{
    db::Connection c(params);
    // createNew sits outside the try. If it fails there is no database of ours to drop, so its
    // error passes straight to the caller without cleanup.
    c.createNew();
    try {
        // Statements run one at a time in list order. The first failing statement throws, and the
        // remaining ones are never run.
        for (const QString &statement : estimateDatabaseDdl())
            runDdl(c, statement);
        // Seeding must follow all the DDL, since it inserts into lookup tables created above.
        seedLookups(c);
        // Runs only after a successful seed. On the failure path the connection stays open so
        // dropDatabase can use it.
        c.disconnect();
    } catch (const db::DbError &) {
        // A failure while dropping is swallowed, so the caller sees the schema or seed error
        // rather than the cleanup one.
        try {
            // Removes the partly built database so that a retry starts from nothing.
            c.dropDatabase();
        } catch (const db::DbError &) {
            // the original error is the one worth telling
        }
        // A bare throw rethrows the original caught DbError unchanged, keeping its type and
        // message.
        throw;
    }
}

} // namespace vela::schema
