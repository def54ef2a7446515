/*
 * Keeps the key columns of the masters unique. The fixed list from masterCodes drives both the
 * statements of a new database (masterCodeDdl) and the upgrade of an older one
 * (secureMasterCodes). For an older table without its unique key, resolveDuplicates finds key
 * values held by more than one row, gives each later copy a free code from freeCode and reports
 * it, and only then is the key added. freeCode, highestCode and raiseGenerator share one rule: the
 * last key column is the code and the columns before it are its parent. A master with a generator
 * has it raised past the highest stored code on every pass.
 */
#include "mastercodes.h"

#include "catalog.h"

#include "db/connection.h"
#include "db/transaction.h"

namespace vela::schema {

namespace {

// Builds one entry of the master list. The unique key's name is derived from the table, so MAS_BUI
// gets MAS_BUI_KEY. An empty generator string leaves the entry numbered under its parent.
MasterCode code(const char *table,
                QStringList keys,
                const char *generator,
                const char *nameColumn,
                const QString &title,
                int textLength = 0)
{
    MasterCode m;
    m.table = QLatin1String(table);
    m.keys = std::move(keys);
    m.generator = QLatin1String(generator);
    m.nameColumn = QLatin1String(nameColumn);
    m.constraint = m.table + QStringLiteral("_KEY");
    m.textLength = textLength;
    m.title = title;
    return m;
}

// A unique key of the database takes rows whose key columns are all null as different, but a
// null among set columns as equal to another null: the comparisons match nulls too.
QString conditionOn(const QStringList &columns, const QString &prefix)
{
    // Each column is compared with the parameter of the same name behind the prefix: BUI,BANGOU
    // with prefix OLD_ give "BUI is not distinct from :OLD_BUI and BANGOU is not distinct from
    // :OLD_BANGOU".
    QStringList parts;
    for (const QString &c : columns)
        parts.append(QStringLiteral("%1 is not distinct from :%2%1").arg(c, prefix));
    return parts.join(QStringLiteral(" and "));
}

// Whole numbers are written as digits and text as it is, and any other value, null among them, as
// the placeholder; BUI 5 and BANGOU 12 give "5-12".
QString keyText(const db::Row &row, const QStringList &keys)
{
    QStringList parts;
    for (const QString &k : keys) {
        const db::Value &v = row.value(k);
        if (const auto *n = std::get_if<qint64>(&v.variant()))
            parts.append(QString::number(*n));
        else if (const auto *t = std::get_if<QString>(&v.variant()))
            parts.append(*t);
        else
            parts.append(QStringLiteral("(なし)"));
    }
    return parts.join(u'-');
}

// The one-row catalog lookup runs in its own short transaction, committed before returning, so no
// transaction stays open once the answer is known.
bool exists(db::Connection &c, const QString &sql, const QString &name)
{
    db::Transaction tx(c);
    const bool found = tx.queryOptional(sql, {{QStringLiteral("NAME"), name}}).has_value();
    tx.commit();
    return found;
}

bool generatorExists(db::Connection &c, const QString &generator)
{
    return exists(c,
                  QStringLiteral("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME=:NAME"),
                  generator);
}

bool constraintExists(db::Connection &c, const QString &constraint)
{
    return exists(c,
                  QStringLiteral("select 1 from RDB$RELATION_CONSTRAINTS "
                                 "where RDB$CONSTRAINT_NAME=:NAME"),
                  constraint);
}

// The largest code under the given parent, or 0 when no row matches or every code is null. The
// parent parameters must be named P_ plus each parent column, as freeCode builds them; for
// MAS_KOUSYU_02 the condition is "BL_KUBUN is not distinct from :P_BL_KUBUN".
qint64 highestCode(db::Transaction &tx, const MasterCode &m, const db::Params &parent)
{
    const QStringList parentKeys = m.keys.mid(0, m.keys.size() - 1);
    QString sql = QStringLiteral("select max(%1) as N from %2").arg(m.keys.constLast(), m.table);
    // without a parent given, over the whole table (what a generator numbers)
    if (!parent.empty())
        sql += QStringLiteral(" where ") + conditionOn(parentKeys, QStringLiteral("P_"));
    return tx.queryOne(sql, parent).int64(QStringLiteral("N")).value_or(0);
}

// Moves the generator on to the highest code stored; it never goes back.
void raiseGenerator(db::Transaction &tx, const MasterCode &m)
{
    const qint64 top = highestCode(tx, m, {});
    // gen_id with step 0 reads the generator without moving it. A step of top minus current then
    // lands it exactly on top: current 35 and top 40 step it by 5.
    const qint64 current = tx.queryOne(QStringLiteral("select gen_id(%1,0) as N from rdb$database")
                                               .arg(m.generator))
                                   .int64(QStringLiteral("N"))
                                   .value_or(0);
    if (current < top)
        tx.queryOne(QStringLiteral("select gen_id(%1,cast(:STEP as bigint)) as N "
                                   "from rdb$database")
                            .arg(m.generator),
                    {{QStringLiteral("STEP"), top - current}});
}

// A code no row holds, for a later copy of a duplicated key.
db::Value freeCode(db::Transaction &tx, const MasterCode &m, const db::Row &group)
{
    // The parent values come from the duplicated group, named P_ plus the column, as highestCode
    // expects.
    db::Params parent;
    for (int i = 0; i + 1 < m.keys.size(); ++i)
        parent.emplace_back(QStringLiteral("P_") + m.keys[i], group.value(m.keys[i]));
    // A text code gets a numbered suffix, with the old text trimmed so the result fits the length.
    // With 12 characters, "BOX" tries "BOX(2)" and then "BOX(3)", and "ABCDEFGHIJKL" tries
    // "ABCDEFGHI(2)". Each candidate is checked against the code column of the whole table, not
    // only under the parent.
    if (m.textLength > 0) {
        const QString old = group.textOrEmpty(m.keys.constLast());
        for (int n = 2;; ++n) {
            const QString suffix = QStringLiteral("(%1)").arg(n);
            const QString candidate = old.left(m.textLength - suffix.size()) + suffix;
            if (!tx.queryOptional(QStringLiteral("select first 1 1 as X from %1 where %2=:CODE")
                                          .arg(m.table, m.keys.constLast()),
                                  {{QStringLiteral("CODE"), candidate}}))
                return candidate;
        }
    }
    // Without a generator, the new number follows the highest under the same parent: codes 1, 4
    // and 7 under BL_KUBUN 3 give 8.
    if (m.generator.isEmpty())
        return highestCode(tx, m, parent) + 1;
    // The generator is first brought up to the stored codes, so the value it hands out is not
    // already taken. With a top code of 40 and the generator at 35, it is raised to 40 and this
    // returns 41.
    raiseGenerator(tx, m);
    return tx
            .queryOne(QStringLiteral("select gen_id(%1,1) as N from rdb$database").arg(m.generator))
            .int64(QStringLiteral("N"))
            .value_or(0);
}

// A renumbered composite head takes a copy of the components filed under the old number.
void copyComponents(db::Transaction &tx, const db::Row &group, const db::Value &newNumber)
{
    // Every component column but BANGOU is copied as it is, and BANGOU takes the new number. The
    // old components stay under the old number for the head that kept it.
    const QString columns = QStringLiteral(
            "CNT,BUI,BL_KUBUN,BM_KUBUN,BS_KUBUN,KAMOKU,NAME_01,NAME_02,NAME_03,WHSUU,WHROS,"
            "TAN_SUU,KETA,T_CD_2,KOUSYU,TAN,KIN_01,KIN_02,KIN_03,KIN_04");
    tx.exec(QStringLiteral("insert into MAS_SIAGE02 (%1,BANGOU) select %1,cast(:NEW as integer) "
                           "from MAS_SIAGE02 where BUI is not distinct from :BUI "
                           "and BANGOU is not distinct from :BANGOU")
                    .arg(columns),
            {{QStringLiteral("NEW"), newNumber},
             {QStringLiteral("BUI"), group.value(QStringLiteral("BUI"))},
             {QStringLiteral("BANGOU"), group.value(QStringLiteral("BANGOU"))}});
}

// Groups whose key columns are all null are left out, since the unique key lets such rows repeat.
// A group of N rows takes N-1 passes, each renumbering one more row, and the groups are handled in
// key order.
QStringList resolveDuplicates(db::Transaction &tx, const MasterCode &m)
{
    QStringList allNull;
    for (const QString &k : m.keys)
        allNull.append(k + QStringLiteral(" is null"));
    const QString keyList = m.keys.join(u',');
    const std::vector<db::Row> groups
            = tx.query(QStringLiteral("select %1,count(*) as N from %2 where not (%3) "
                                      "group by %1 having count(*)>1 order by %1")
                               .arg(keyList, m.table, allNull.join(QStringLiteral(" and "))));
    const QString &codeColumn = m.keys.constLast();
    QStringList report;
    for (const db::Row &group : groups) {
        const qint64 copies = group.int64(QStringLiteral("N")).value_or(0);
        for (qint64 i = 1; i < copies; ++i) {
            const db::Value newCode = freeCode(tx, m, group);
            db::Params params{{QStringLiteral("NEW"), newCode}};
            for (const QString &k : m.keys)
                params.emplace_back(QStringLiteral("OLD_") + k, group.value(k));
            // The row stored last is renumbered; the first keeps the code others refer to.
            tx.exec(QStringLiteral("update %1 set %2=:NEW where %3 order by RDB$DB_KEY desc "
                                   "rows 1")
                            .arg(m.table, codeColumn, conditionOn(m.keys, QStringLiteral("OLD_"))),
                    params);
            // Components are copied only for the composite master, once its head has been
            // renumbered.
            if (m.table == QLatin1String("MAS_SIAGE01"))
                copyComponents(tx, group, newCode);
            db::Params renamed{{QStringLiteral("NEW_") + codeColumn, newCode}};
            for (int k = 0; k + 1 < m.keys.size(); ++k)
                renamed.emplace_back(QStringLiteral("NEW_") + m.keys[k], group.value(m.keys[k]));
            // The renumbered row is read back by its new key. This gives the report the row's
            // name, and keyText writes the new key from this row.
            const db::Row row = tx.queryOne(
                    QStringLiteral("select first 1 %1,%2 as ROW_NAME from %3 where %4")
                            .arg(keyList,
                                 m.nameColumn,
                                 m.table,
                                 conditionOn(m.keys, QStringLiteral("NEW_"))),
                    renamed);
            // Each line names the master's title, the shared old key, the row's name and the key
            // it now has.
            report.append(QStringLiteral("%1: %2 が重複していたため、「%3」を %4 にしました。")
                                  .arg(m.title,
                                       keyText(group, m.keys),
                                       // a unit is named by its code itself
                                       m.nameColumn == codeColumn
                                               ? keyText(group, m.keys)
                                               : row.textOrEmpty(QStringLiteral("ROW_NAME")),
                                       keyText(row, m.keys)));
        }
    }
    return report;
}

} // namespace

// Built once on the first call. The list order is the order in which secureMasterCodes works
// through the masters and masterCodeDdl writes their statements.
const std::vector<MasterCode> &masterCodes()
{
    static const std::vector<MasterCode> codes = {
            code("MAS_KOUSYU_01",
                 {QStringLiteral("BL_KUBUN")},
                 "KOUSYU01_ID",
                 "NAME01",
                 QStringLiteral("大項目")),
            code("MAS_KOUSYU_02",
                 {QStringLiteral("BL_KUBUN"), QStringLiteral("BM_KUBUN")},
                 "",
                 "NAME01",
                 QStringLiteral("中項目")),
            code("MAS_BUZAI",
                 {QStringLiteral("BL_KUBUN"),
                  QStringLiteral("BM_KUBUN"),
                  QStringLiteral("BS_KUBUN")},
                 "BUZAI_ID",
                 "NAME01",
                 QStringLiteral("部材")),
            code("LOOK_TANI", {QStringLiteral("NAME")}, "", "NAME", QStringLiteral("単位"), 12),
            code("MAS_TOKUI",
                 {QStringLiteral("T_CD")},
                 "TOKUI_ID",
                 "T_NAME01",
                 QStringLiteral("顧客")),
            code("MAS_SIIRE",
                 {QStringLiteral("T_CD")},
                 "SIIRE_ID",
                 "T_NAME01",
                 QStringLiteral("仕入先")),
            code("MAS_SYAIN", {QStringLiteral("CD")}, "SYAIN_ID", "NAME", QStringLiteral("社員")),
            code("LOOK_SITEN", {QStringLiteral("CD")}, "SITEN_ID", "NAME", QStringLiteral("支店")),
            code("MAS_BUI", {QStringLiteral("BUI")}, "BUI_ID", "NAME_01", QStringLiteral("部位")),
            code("MAS_SIAGE01",
                 {QStringLiteral("BUI"), QStringLiteral("BANGOU")},
                 "",
                 "NAME_01",
                 QStringLiteral("複合部材")),
    };
    return codes;
}

// For each master in turn, its generator, when it has one, comes before its unique key.
QStringList masterCodeDdl()
{
    QStringList ddl;
    for (const MasterCode &m : masterCodes()) {
        // BUZAI_ID is among the tables' own statements
        if (!m.generator.isEmpty() && m.generator != QLatin1String("BUZAI_ID"))
            ddl.append(QStringLiteral("CREATE GENERATOR ") + m.generator);
        ddl.append(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE (%3)")
                           .arg(m.table, m.constraint, m.keys.join(u',')));
    }
    return ddl;
}

// A master whose table is absent is skipped entirely. The duplicates are resolved and committed
// before the unique key is added, since adding a unique constraint fails while rows still share a
// key.
QStringList secureMasterCodes(db::Connection &estimate)
{
    QStringList report;
    for (const MasterCode &m : masterCodes()) {
        if (!estimate.tableExists(m.table))
            continue;
        if (!m.generator.isEmpty() && !generatorExists(estimate, m.generator))
            runDdl(estimate, QStringLiteral("CREATE GENERATOR ") + m.generator);
        if (!constraintExists(estimate, m.constraint)) {
            db::Transaction tx(estimate);
            report += resolveDuplicates(tx, m);
            tx.commit();
            runDdl(estimate,
                   QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 UNIQUE (%3)")
                           .arg(m.table, m.constraint, m.keys.join(u',')));
        }
        // The generator is raised on every run, not only after renumbering. A generator created
        // just now, or one lagging behind the stored codes, then starts past them.
        if (!m.generator.isEmpty()) {
            db::Transaction tx(estimate);
            raiseGenerator(tx, m);
            tx.commit();
        }
    }
    return report;
}

} // namespace vela::schema
