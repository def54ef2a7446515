/*
 * Builds a test database holding only the lookup tables, and reads and writes memo phrases of one
 * group straight through SQL, each call in its own committed transaction, so tests can seed a
 * group and check it apart from the code they test.
 */
#include "lookupdatabase.h"

#include "db/transaction.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"

namespace vela::test {

LookupDatabase::LookupDatabase()
{
    // Only statements that create LOOK_ tables run, so no other table exists here.
    for (const QString &ddl : schema::estimateDatabaseDdl())
        if (ddl.startsWith(QStringLiteral("CREATE TABLE LOOK_")))
            schema::runDdl(connection(), ddl);
}

QStringList memoGroup(db::Connection &c, qint64 group)
{
    db::Transaction tx(c);
    QStringList out;
    // Rows come back ordered by CNT, then NAME; a null CNT shows as -1.
    for (const db::Row &row :
         tx.query(QStringLiteral("select CNT,NAME from LOOK_MEMO where CD=:CD order by CNT,NAME"),
                  {{QStringLiteral("CD"), group}}))
        out.append(QStringLiteral("%1:%2")
                           .arg(row.int64(QStringLiteral("CNT")).value_or(-1))
                           .arg(row.text(QStringLiteral("NAME")).value_or(QString())));
    tx.commit();
    return out;
}

void insertMemos(db::Connection &c, qint64 group, const QStringList &texts)
{
    db::Transaction tx(c);
    db::Statement insert = tx.prepare(
            QStringLiteral("Insert into LOOK_MEMO (CD,CNT,NAME) Values (:CD,:CNT,:NAME)"));
    for (int i = 0; i < texts.size(); ++i) {
        // An empty text becomes a null NAME, so {"a", "", "b"} gives row 1 with a, row 2 with no
        // text and row 3 with b.
        const std::optional<QString> text
                = texts[i].isEmpty() ? std::nullopt : std::optional<QString>(texts[i]);
        insert.bind({{QStringLiteral("CD"), group},
                     {QStringLiteral("CNT"), i + 1},
                     {QStringLiteral("NAME"), text}});
        insert.execute();
    }
    tx.commit();
}

} // namespace vela::test
