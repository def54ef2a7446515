/*
 * Measures the least time the database link and the file system need for the traffic a case cannot
 * avoid. RawLimit reads and updates rows of M_2W on the work database. The free functions fetch
 * rows of any table, copy lines from one line table into another, or copy a database file. Each
 * times only the movement itself: the checks that follow and the removal of scratch rows or files
 * run after the timer is read.
 */
#include "rawlimit.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"

#include <QElapsedTimer>
#include <QFile>

#include <span>

namespace vela::bench {

// Keys are read in the server's order and later reused from the front, so every call updates the
// same first keys. With 5000 rows and 300 written, it is always the first 300 keys.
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
    // Asking for more rows than the table had when the keys were read is refused before anything
    // is timed.
    if (rows.read > int(m_keys.size()) || rows.written > int(m_keys.size()))
        throw db::DbError(QStringLiteral("The raw limit cannot move %1 and %2 rows of a table "
                                         "of %3")
                                  .arg(rows.read)
                                  .arg(rows.written)
                                  .arg(m_keys.size()));
    QElapsedTimer timer;
    timer.start();
    // The timer is already running, so opening the transaction and committing it count toward the
    // limit.
    db::Transaction tx(m_connection);
    if (rows.read > 0) {
        // The ROWS clause caps the fetch at N rows. A shorter result means the table has shrunk
        // since the keys were read.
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
            // Each key must still match exactly one row. Otherwise the update count would no
            // longer equal rows.written.
            if (update.execute() != 1)
                throw db::DbError(QStringLiteral("A key of M_2W no longer names exactly one row"),
                                  update.sql());
        }
    }
    tx.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

namespace {

// Every inserted copy carries this M_NO, so the untimed delete afterwards finds exactly those
// rows.
constexpr qint64 scratchNumber = -1;

// Keeps the fetched rows, unlike rowFetchMilliseconds, because lineCopyMilliseconds needs their
// values for the inserts.
std::vector<db::Row> fetchLines(db::Transaction &tx, const QString &table, int rows)
{
    db::Statement select = tx.prepare(u"select * from %1 rows :N"_qs.arg(table));
    select.bind(u"N"_qs, rows);
    std::vector<db::Row> fetched = select.select();
    if (int(fetched.size()) != rows)
        throw db::DbError(QStringLiteral("The raw limit fetched %1 rows of %2 instead of %3")
                                  .arg(fetched.size())
                                  .arg(table)
                                  .arg(rows));
    return fetched;
}

} // namespace

// Delegates to rowFetchMilliseconds with the header table of the estimate database.
double headerFetchMilliseconds(db::Connection &estimate, int rows)
{
    return rowFetchMilliseconds(estimate, u"DAT_MITUMORI_H"_qs, rows);
}

double rowFetchMilliseconds(db::Connection &connection, const QString &table, int rows)
{
    QElapsedTimer timer;
    timer.start();
    db::Transaction tx(connection);
    db::Statement select = tx.prepare(u"select * from %1 rows :N"_qs.arg(table));
    select.bind(u"N"_qs, rows);
    int fetched = 0;
    // The rows are only counted, not kept, so no per-row storage adds to the time.
    select.forEachRow([&fetched](const db::Row &) { ++fetched; });
    tx.commit();
    // The time is taken before the count check, so an error throws without returning a figure.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (fetched != rows)
        throw db::DbError(QStringLiteral("The raw limit fetched %1 rows of %2 instead of %3")
                                  .arg(fetched)
                                  .arg(table)
                                  .arg(rows));
    return ms;
}

double lineCopyMilliseconds(db::Connection &from,
                            const QString &fromTable,
                            db::Connection &to,
                            const QString &toTable,
                            RowCounts rows)
{
    QElapsedTimer timer;
    timer.start();
    db::Transaction source(from);
    const std::vector<db::Row> lines = fetchLines(source, fromTable, rows.read);
    source.commit();
    // This check comes after the timed fetch. It also guarantees that lines is non-empty when
    // rows.written is positive, which lines.front() below needs.
    if (rows.written > rows.read)
        throw db::DbError(QStringLiteral("The raw limit cannot write more lines than it read"));
    if (rows.written > 0) {
        // The insert names every column of the source row, so the target table needs columns with
        // the same names.
        const QStringList columns = lines.front().columnNames();
        db::Transaction target(to);
        db::Statement insert = target.prepare(u"insert into %1 (%2) values (:%3)"_qs.arg(
                toTable, columns.join(u", "), columns.join(u", :")));
        for (const db::Row &line : std::span(lines).first(size_t(rows.written))) {
            for (int i = 0; i < columns.size(); ++i)
                insert.bind(columns[i], line.at(i));
            // Binding M_NO after the column loop overrides the source's own number with the
            // scratch number.
            insert.bind(u"M_NO"_qs, scratchNumber);
            insert.execute();
        }
        target.commit();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    db::Transaction cleanUp(to);
    cleanUp.exec(u"delete from %1 where M_NO=:M_NO"_qs.arg(toTable), {{u"M_NO"_qs, scratchNumber}});
    cleanUp.commit();
    return ms;
}

double fileCopyMilliseconds(const QString &file)
{
    const QString copy = file + u".rawcopy"_qs;
    // A leftover copy from an earlier run is removed first, because QFile::copy does not overwrite
    // an existing file.
    QFile::remove(copy);
    QElapsedTimer timer;
    timer.start();
    const bool copied = QFile::copy(file, copy);
    // Only the copy itself is timed. The removal runs untimed, and a failed copy throws only after
    // its partial file is gone.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QFile::remove(copy);
    if (!copied)
        throw db::DbError(QStringLiteral("The raw limit could not copy %1").arg(file));
    return ms;
}

} // namespace vela::bench
