/*
 * Builds the fresh test database for the masters tests and gives them helpers to fill and read its
 * material and component masters. The constructor first creates the master, lookup and order-line
 * tables and the material generator from the full Estimate schema, then adds the master code
 * statements and two line tables. insertMaterials writes materials in one transaction.
 * materialRows and componentRows read rows back as one string each, and shown renders every
 * column, so a test can compare whole rows as plain text.
 */
#include "mastersdatabase.h"

#include "db/transaction.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "schema/mastercodes.h"
#include "schema/tablelayouts.h"

namespace vela::test {

namespace {

// Text for one column in the row strings. Null shows as "-" and text shows unchanged. A real is
// cast to qint64, so 980.0 shows as "980" and 1250.7 as "1250". Any other value is read through
// int64.
QString shown(const db::Row &row, const QString &column)
{
    const db::Value &v = row.value(column);
    if (v.isNull())
        return QStringLiteral("-");
    // The variant's held type picks which typed accessor is safe to dereference.
    if (std::holds_alternative<QString>(v.variant()))
        return *row.text(column);
    if (std::holds_alternative<double>(v.variant()))
        return QString::number(qint64(*row.real(column)));
    return QString::number(*row.int64(column));
}

} // namespace

// Matching is done on the statement's text. The trailing space after DAT_JIKKOU limits that match
// to that one table, not other names that begin with it. The master tables must exist before
// masterCodeDdl runs, because its statements add keys and generators to them.
MastersDatabase::MastersDatabase()
{
    // The masters, lookups and order lines; the registered estimates are not needed here.
    for (const QString &ddl : schema::estimateDatabaseDdl())
        if (ddl.startsWith(QStringLiteral("CREATE TABLE MAS_"))
            || ddl.startsWith(QStringLiteral("CREATE TABLE LOOK_"))
            || ddl.startsWith(QStringLiteral("CREATE TABLE DAT_JIKKOU "))
            || ddl.startsWith(QStringLiteral("CREATE GENERATOR BUZAI_ID")))
            schema::runDdl(connection(), ddl);
    // the masters' unique keys and generators, as every Estimate database has them
    for (const QString &ddl : schema::masterCodeDdl())
        schema::runDdl(connection(), ddl);
    // Both line tables come from the one shared layout, differing only in name.
    schema::runDdl(connection(), schema::lineTableDdl(QStringLiteral("M_2X")));
    schema::runDdl(connection(), schema::lineTableDdl(QStringLiteral("M_2W")));
}

void insertMaterials(db::Connection &c, const std::vector<TestMaterial> &materials)
{
    // One statement is prepared once and rebound for each material. All rows are committed
    // together at the end.
    db::Transaction tx(c);
    db::Statement insert = tx.prepare(QStringLiteral(
            "INSERT INTO MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI,KIN_01,KIN_02,"
            "E_DATE04) VALUES (:BL,:BM,:BS,:NAME01,:NAME02,:TANI,:KIN_01,:KIN_02,:E_DATE04)"));
    const auto text = [](const QString &t) {
        // An empty text is bound as a null Value, so a material built with name02 left as {}
        // stores NULL, and materialRows shows it as "-".
        return t.isEmpty() ? db::Value() : db::Value(t);
    };
    for (const TestMaterial &m : materials) {
        // Cost and price are bound as doubles. E_DATE04 holds a fixed timestamp for a retired
        // material and null for any other.
        insert.bind(
                {{QStringLiteral("BL"), m.bl},
                 {QStringLiteral("BM"), m.bm},
                 {QStringLiteral("BS"), m.bs},
                 {QStringLiteral("NAME01"), text(m.name01)},
                 {QStringLiteral("NAME02"), text(m.name02)},
                 {QStringLiteral("TANI"), text(m.tani)},
                 {QStringLiteral("KIN_01"), double(m.cost)},
                 {QStringLiteral("KIN_02"), double(m.price)},
                 {QStringLiteral("E_DATE04"),
                  m.retired ? db::Value(QDateTime(QDate(2020, 1, 1), QTime(0, 0))) : db::Value()}});
        insert.execute();
    }
    tx.commit();
}

QStringList materialRows(db::Connection &c)
{
    db::Transaction tx(c);
    QStringList out;
    // Ordering by the three codes and then the name makes the list order fixed, so tests can
    // compare it index by index.
    for (const db::Row &row : tx.query(QStringLiteral(
                 "select * from MAS_BUZAI order by BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01")))
        out.append(QStringLiteral("%1-%2-%3 %4/%5/%6 %7 %8")
                           .arg(shown(row, QStringLiteral("BL_KUBUN")),
                                shown(row, QStringLiteral("BM_KUBUN")),
                                shown(row, QStringLiteral("BS_KUBUN")),
                                shown(row, QStringLiteral("NAME01")),
                                shown(row, QStringLiteral("NAME02")),
                                shown(row, QStringLiteral("TANI")),
                                shown(row, QStringLiteral("KIN_01")),
                                shown(row, QStringLiteral("KIN_02"))));
    tx.commit();
    return out;
}

QStringList componentRows(db::Connection &c)
{
    db::Transaction tx(c);
    QStringList out;
    // Components are grouped by the composite they belong to (BUI, BANGOU) and kept in their CNT
    // order, not in code order as the materials are.
    for (const db::Row &row : tx.query(QStringLiteral(
                 "select * from MAS_SIAGE02 order by BUI,BANGOU,CNT,NAME_01,NAME_02")))
        out.append(QStringLiteral("%1-%2-%3 %4/%5/%6 %7 %8 %9 %10")
                           .arg(shown(row, QStringLiteral("BL_KUBUN")),
                                shown(row, QStringLiteral("BM_KUBUN")),
                                shown(row, QStringLiteral("BS_KUBUN")),
                                shown(row, QStringLiteral("NAME_01")),
                                shown(row, QStringLiteral("NAME_02")),
                                shown(row, QStringLiteral("TAN")),
                                shown(row, QStringLiteral("KIN_01")),
                                shown(row, QStringLiteral("KIN_02")),
                                shown(row, QStringLiteral("KAMOKU")),
                                shown(row, QStringLiteral("KOUSYU"))));
    tx.commit();
    return out;
}

} // namespace vela::test
