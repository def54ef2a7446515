/*
 * Brings the local work database and the shared Estimate database up to the table layout the
 * program expects. It only ever adds tables, columns and indexes, widens columns and empties the
 * two print tables. Each small helper first checks the catalog (tableExists, columnInfo,
 * RDB$INDICES) and runs its DDL only when the check finds the change missing, so repeating a run
 * adds nothing twice. prepareLocalDatabase creates the tables before the index and the settings
 * conversion that need them. upgradeSharedDatabase guards each shared table with tableExists and
 * ends with secureMasterCodes, whose report it returns.
 */
#include "schemaupgrade.h"

#include "catalog.h"
#include "mastercodes.h"
#include "tablelayouts.h"

#include "db/connection.h"
#include "db/transaction.h"

namespace vela::schema {

namespace {

// The column type code by which settingsTimestamp recognizes E_DATE03 of LOOK_KIHON as an old DATE
// column.
constexpr int dateTypeCode = 12;

// An existing table keeps its columns and loses only its rows, in a transaction committed before
// returning. A missing table is created from ddl.
void createOrEmpty(db::Connection &local, const QString &table, const QString &ddl)
{
    if (local.tableExists(table)) {
        db::Transaction tx(local);
        tx.exec(QStringLiteral("DELETE FROM ") + table);
        tx.commit();
    } else {
        runDdl(local, ddl);
    }
}

// An existing table is never changed, even if its layout differs from ddl.
void createIfMissing(db::Connection &c, const QString &table, const QString &ddl)
{
    if (!c.tableExists(table))
        runDdl(c, ddl);
}

// type is written into the statement as it is: NAME09 with Varchar(80) on DAT_MITUMORI_H gives
// "ALTER TABLE DAT_MITUMORI_H ADD NAME09 Varchar(80)".
void addIfMissing(db::Connection &c,
                  const QString &table,
                  const QString &column,
                  const QString &type)
{
    if (!columnInfo(c, table, column))
        runDdl(c, QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, type));
}

// Widths are compared in characters: a UTF8 column reports four bytes a character.
void widenIfShorter(db::Connection &c, const QString &table, const QString &column, int width)
{
    // A missing column is left alone. A column of 50 characters asked for 80 becomes Varchar(80);
    // one of 80 or more is untouched.
    const auto info = columnInfo(c, table, column);
    if (info && info->characterLength < width)
        runDdl(c,
               QStringLiteral("ALTER TABLE %1 ALTER %2 TYPE Varchar(%3)")
                       .arg(table, column)
                       .arg(width));
}

void indexIfMissing(db::Connection &c, const QString &index, const QString &ddl)
{
    // The index lookup runs in its own transaction and is committed before the CREATE INDEX runs
    // apart from it.
    db::Transaction tx(c);
    const bool exists = tx.queryOptional(QStringLiteral("select 1 from RDB$INDICES "
                                                        "where RDB$INDEX_NAME=:NAME"),
                                         {{QStringLiteral("NAME"), index}})
                                .has_value();
    tx.commit();
    if (!exists)
        runDdl(c, ddl);
}

// E_DATE03 of the settings table holds a time of day too; an old DATE column is converted.
void settingsTimestamp(db::Connection &c)
{
    // Only two cases change anything: a missing column is added and a DATE one is converted. A
    // TIMESTAMP column, or one of any other type, is kept.
    const auto info = columnInfo(c, QStringLiteral("LOOK_KIHON"), QStringLiteral("E_DATE03"));
    if (!info)
        runDdl(c, QStringLiteral("ALTER TABLE LOOK_KIHON ADD E_DATE03 Timestamp"));
    else if (info->typeCode == dateTypeCode)
        runDdl(c, QStringLiteral("ALTER TABLE LOOK_KIHON ALTER E_DATE03 TYPE Timestamp"));
}

// Used both for the registered header table and for its log, which carry the same columns. A
// database lacking the table is skipped.
void upgradeSharedHeader(db::Connection &estimate, const QString &table)
{
    if (!estimate.tableExists(table))
        return;
    addIfMissing(estimate, table, QStringLiteral("NAME09"), QStringLiteral("Varchar(80)"));
    addIfMissing(estimate, table, QStringLiteral("TANTOU_CD3"), QStringLiteral("SMALLINT"));
    addIfMissing(estimate, table, QStringLiteral("CD_SITEN"), QStringLiteral("Smallint"));
    addIfMissing(estimate, table, QStringLiteral("M_NO2"), QStringLiteral("Smallint"));
    widenIfShorter(estimate, table, QStringLiteral("NAME01"), 80);
    widenIfShorter(estimate, table, QStringLiteral("NAME02"), 50);
    widenIfShorter(estimate, table, QStringLiteral("NAME03"), 50);
    // The arguments pad the number with zeros to two digits: i 1 gives MEMO01 and i 26 gives
    // MEMO26.
    for (int i = 1; i <= 26; ++i)
        widenIfShorter(
                estimate, table, QStringLiteral("MEMO%1").arg(i, 2, 10, QLatin1Char('0')), 80);
}

} // namespace

void prepareLocalDatabase(db::Connection &local)
{
    // The print tables are emptied rather than recreated, so the layout an existing one was
    // created with is kept.
    createOrEmpty(local,
                  QStringLiteral("DAT_MITUMORI_M_P"),
                  lineTableDdl(QStringLiteral("DAT_MITUMORI_M_P")));
    createIfMissing(local,
                    QStringLiteral("LOOK_KIHON"),
                    QStringLiteral("CREATE TABLE LOOK_KIHON (CD SMALLINT, NAME VARCHAR(255), "
                                   "JOUHOU VARCHAR(20), HELP_CHK SMALLINT, e_date01 DATE, "
                                   "e_date02 DATE, e_date03 TIMESTAMP)"));
    for (const char *line : {"M_2W",
                             "DAT_M_H",
                             "DAT_M_M",
                             "M_2X",
                             "M_2X2",
                             "M_CLIP",
                             "M_1",
                             "DAT_MITUMORI_H",
                             "DAT_MITUMORI_M"}) {
        const QString table = QLatin1String(line);
        // Three of the work tables are headers and take the header layout, M_1 with its DATE
        // E_DATE04 among them. The rest are line tables shaped by lineTableDdl.
        const bool header = table == QLatin1String("DAT_M_H") || table == QLatin1String("M_1")
                            || table == QLatin1String("DAT_MITUMORI_H");
        createIfMissing(local, table, header ? headerTableDdl(table) : lineTableDdl(table));
    }
    createOrEmpty(local, QStringLiteral("M_2_PRI"), lineTableDdl(QStringLiteral("M_2_PRI")));
    // Which estimate window has the working set open and whether its work is registered, and
    // how often another program replaced the working set (sheet/workingsetwatch.h).
    createIfMissing(local,
                    QStringLiteral("M_WSET"),
                    QStringLiteral("CREATE TABLE M_WSET (ID SMALLINT NOT NULL PRIMARY KEY, "
                                   "PID INTEGER, UNREGISTERED SMALLINT, CHANGES INTEGER)"));
    // The sheets select by these keys on every move; without the index a large estimate
    // scans the whole working table each time.
    indexIfMissing(local,
                   QStringLiteral("M_2W_KEYS"),
                   QStringLiteral("CREATE INDEX M_2W_KEYS ON M_2W (L_KUBUN, M_KUBUN, S_KUBUN)"));
    // Runs after LOOK_KIHON is created. A fresh table's TIMESTAMP column is therefore kept, and
    // only an older table's DATE column is converted.
    settingsTimestamp(local);
}

QStringList upgradeSharedDatabase(db::Connection &estimate, db::Connection &local)
{
    // Each shared table is checked before use, since an older Estimate database may lack any of
    // them.
    if (estimate.tableExists(QStringLiteral("LOOK_KIHON")))
        settingsTimestamp(estimate);
    upgradeSharedHeader(estimate, QStringLiteral("DAT_MITUMORI_H"));
    upgradeSharedHeader(estimate, QStringLiteral("DAT_MITUMORI_H_LOG"));

    // The local header tables carry the same newer columns.
    for (const char *table : {"DAT_MITUMORI_H", "M_1", "DAT_M_H"})
        addIfMissing(local,
                     QLatin1String(table),
                     QStringLiteral("TANTOU_CD3"),
                     QStringLiteral("SMALLINT"));
    for (const char *table : {"DAT_MITUMORI_H", "M_1", "DAT_M_H"})
        addIfMissing(local,
                     QLatin1String(table),
                     QStringLiteral("NAME09"),
                     QStringLiteral("Varchar(80)"));

    // The line names of the registered estimates and of the local DAT_M_M are widened to 80
    // characters. A wider column, such as one of 100, stays as it is.
    if (estimate.tableExists(QStringLiteral("DAT_MITUMORI_M")))
        widenIfShorter(estimate, QStringLiteral("DAT_MITUMORI_M"), QStringLiteral("NAME01"), 80);
    widenIfShorter(local, QStringLiteral("DAT_M_M"), QStringLiteral("NAME01"), 80);

    // The supplier picker shows and keeps these; older masters lack them.
    if (estimate.tableExists(QStringLiteral("MAS_SIIRE"))) {
        addIfMissing(estimate,
                     QStringLiteral("MAS_SIIRE"),
                     QStringLiteral("E_MAILE"),
                     QStringLiteral("Char(120)"));
        addIfMissing(estimate,
                     QStringLiteral("MAS_SIIRE"),
                     QStringLiteral("T_PASS"),
                     QStringLiteral("VarChar(20)"));
    }
    if (estimate.tableExists(QStringLiteral("LOOK_ZIP")))
        addIfMissing(estimate,
                     QStringLiteral("LOOK_ZIP"),
                     QStringLiteral("YOMI"),
                     QStringLiteral("Varchar(140)"));
    if (estimate.tableExists(QStringLiteral("MAS_SYAIN"))) {
        addIfMissing(estimate,
                     QStringLiteral("MAS_SYAIN"),
                     QStringLiteral("IN_00"),
                     QStringLiteral("Varchar(20)"));
        // The image file of the staff member's seal, printed in the 担当 box of the cover.
        addIfMissing(estimate,
                     QStringLiteral("MAS_SYAIN"),
                     QStringLiteral("INKAN"),
                     QStringLiteral("Varchar(255)"));
    }
    if (estimate.tableExists(QStringLiteral("MAS_BUZAI")))
        indexIfMissing(estimate,
                       QStringLiteral("MAS_BUZAI_CODE"),
                       QStringLiteral("CREATE INDEX MAS_BUZAI_CODE ON MAS_BUZAI (BL_KUBUN, "
                                      "BM_KUBUN, BS_KUBUN)"));
    if (estimate.tableExists(QStringLiteral("DAT_MITUMORI_H")))
        indexIfMissing(estimate,
                       QStringLiteral("DAT_MITUMORI_H_M_NO_DESC"),
                       QStringLiteral("CREATE DESCENDING INDEX DAT_MITUMORI_H_M_NO_DESC ON "
                                      "DAT_MITUMORI_H (M_NO)"));
    // Runs after the column changes. Its report of renumbered rows is the only result returned.
    return secureMasterCodes(estimate);
}

} // namespace vela::schema
