#pragma once

#include "rowcounts.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <vector>

namespace vela::db {
class Connection;
}

namespace vela::bench {

// The least time the database link needs on this connection to move a given number of rows of
// M_2W: one select fetching that many full rows, and one prepared update by key executed once
// for each written row, in one committed transaction. Dividing an operation's time by this for
// the same counts shows what the operation adds to the traffic it cannot avoid.
class RawLimit
{
public:
    // Reads the keys of M_2W once; the table must not gain or lose rows afterwards.
    explicit RawLimit(db::Connection &connection);

    double milliseconds(RowCounts rows);

private:
    db::Connection &m_connection;
    std::vector<std::array<qint64, 3>> m_keys;
};

// Which traffic a case's raw limit stands for.
enum class Traffic {
    // Rows of M_2W read and written on the work database (RawLimit).
    WorkLines,
    // Registered headers fetched from the Estimate database.
    Headers,
    // Lines read from M_2W and written into DAT_MITUMORI_M of the Estimate database.
    LinesToEstimate,
    // Lines read from DAT_MITUMORI_M of the Estimate database and written into M_2W.
    LinesFromEstimate,
    // The Estimate database's file copied as a whole.
    DatabaseFile,
    // Lines read from DAT_MITUMORI_M of the Estimate database and written into the local
    // print copy (DAT_MITUMORI_M of the work database).
    LinesToPrintCopy,
    // Lines of the local print copy fetched from the work database.
    PrintCopyLines,
    // Materials or customers fetched from their masters in the Estimate database.
    Materials,
    Customers,
    // The rows of a price source fetched from the Estimate database (every material of the
    // master, or the lines of the registered estimate), then lines of M_2W read and written by
    // key on the work database.
    PriceSourceAndLines,
};

// The least time the link needs to fetch `rows` rows of DAT_MITUMORI_H with one prepared select
// of every column, as the estimate list does for the rows it shows; the rows are decoded and
// dropped, since the list keeps only its own columns of them.
double headerFetchMilliseconds(db::Connection &estimate, int rows);

// The same for any table: `rows` rows of every column with one prepared select.
double rowFetchMilliseconds(db::Connection &connection, const QString &table, int rows);

// The least time two links need to carry lines of one line table into another: one prepared
// select of every column fetching `rows.read` lines of `fromTable`, and one prepared insert into
// `toTable` executed for the first `rows.written` of them, each side in one committed
// transaction. The copies carry M_NO -1 and are deleted again, untimed.
double lineCopyMilliseconds(db::Connection &from,
                            const QString &fromTable,
                            db::Connection &to,
                            const QString &toTable,
                            RowCounts rows);

// The least time a backup or a restore of a database needs: its file copied by the file
// system into a new file beside it, which is removed again untimed.
double fileCopyMilliseconds(const QString &file);

} // namespace vela::bench
