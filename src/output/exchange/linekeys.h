#pragma once

#include "exchangefile.h"

#include "db/statement.h"
#include "db/transaction.h"
#include "schema/tablelayouts.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vela::output {

// The keys of imported lines (L_KUBUN, M_KUBUN, S_KUBUN, CNT) are checked, not trusted: each
// line's own keys as it is read (keyFault in linetext.h), then, once the lines are written, the
// tree of the three sheets they form.

// A line of the working lines that breaks the tree: two lines with one key, two lines of a
// sheet with one CNT, or a line whose parent is missing. `occurrence` says which of the lines
// that match it in the file is the faulty one (the second of two, or the first).
struct TreeFault
{
    qint64 l = 0;
    qint64 m = 0;
    qint64 s = 0;
    std::optional<qint64> cnt; // set when the fault is a CNT twice in one sheet
    int occurrence = 1;
    QString reason;

    // Whether a line read from the file (its values) is one of those the fault names.
    bool matches(const db::Params &row) const;
};

// The first fault of the tree of the working lines M_2W, none when they form one. Run after an
// import wrote the lines, inside its transaction.
std::optional<TreeFault> treeFault(db::Transaction &tx);

// The lines a reader of a transfer or MIT file gives, written into the working lines M_2W as they
// are read, in the caller's transaction, and their tree checked once all are in. A fault of the
// file or of the tree throws FileRefused with its line, a cancel through `progress` throws
// ImportCancelled, so that the transaction rolls back. `again` opens the file anew, to find the
// line that a fault of the tree names. Returns the lines written.
template<typename Reader>
qint64 insertLinesAsRead(db::Transaction &tx,
                         Reader &reader,
                         const QStringList &columns,
                         const tools::Progress &progress,
                         const std::function<std::unique_ptr<Reader>()> &again)
{
    db::Statement insert = tx.prepare(schema::insertStatement(QStringLiteral("M_2W"), columns));
    qint64 rows = 0;
    while (reader.next()) {
        insert.clearBindings();
        insert.bind(reader.row());
        insert.execute();
        if (++rows % progressRows == 0 && progress
            && !progress(reader.reader().bytesRead(), reader.reader().size()))
            throw ImportCancelled();
    }
    if (reader.error())
        throw FileRefused(*reader.error());
    if (const auto fault = treeFault(tx)) {
        qsizetype line = 0;
        int seen = 0;
        const std::unique_ptr<Reader> read = again();
        while (line == 0 && read->next())
            if (fault->matches(read->row()) && ++seen == fault->occurrence)
                line = read->line();
        throw FileRefused(FileError{line, {}, fault->reason});
    }
    return rows;
}

} // namespace vela::output
