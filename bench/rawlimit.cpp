#include "rawlimit.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"

#include <QElapsedTimer>

namespace vela::bench {

RawLimit::RawLimit(db::Connection &connection)
    : m_connection(connection)
{
    db::Transaction tx(m_connection);
    for (const db::Row &r : tx.query(u"select L_KUBUN, M_KUBUN, S_KUBUN from M_2W"_qs))
        m_keys.push_back(
                {*r.int64(u"L_KUBUN"_qs), *r.int64(u"M_KUBUN"_qs), *r.int64(u"S_KUBUN"_qs)});
    tx.commit();
}

double RawLimit::milliseconds(RowCounts rows)
{
    if (rows.read > int(m_keys.size()) || rows.written > int(m_keys.size()))
        throw db::DbError(QStringLiteral("The raw limit cannot move %1 and %2 rows of a table "
                                         "of %3")
                                  .arg(rows.read)
                                  .arg(rows.written)
                                  .arg(m_keys.size()));
    QElapsedTimer timer;
    timer.start();
    db::Transaction tx(m_connection);
    if (rows.read > 0) {
        const std::vector<db::Row> fetched
                = tx.query(u"select * from M_2W rows :N"_qs, {{u"N"_qs, rows.read}});
        if (int(fetched.size()) != rows.read)
            throw db::DbError(QStringLiteral("The raw limit fetched %1 rows instead of %2")
                                      .arg(fetched.size())
                                      .arg(rows.read));
    }
    if (rows.written > 0) {
        // Writing a column onto itself leaves the data as it was while the server still does
        // the whole work of an update: the lookup, a new record version and its commit.
        db::Statement update
                = tx.prepare(u"update M_2W set KIN_05=KIN_05 "
                             "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN=:S_KUBUN"_qs);
        for (int i = 0; i < rows.written; ++i) {
            const auto &key = m_keys[size_t(i)];
            update.bind(u"L_KUBUN"_qs, key[0])
                    .bind(u"M_KUBUN"_qs, key[1])
                    .bind(u"S_KUBUN"_qs, key[2]);
            if (update.execute() != 1)
                throw db::DbError(QStringLiteral("A key of M_2W no longer names exactly one row"),
                                  update.sql());
        }
    }
    tx.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace vela::bench
