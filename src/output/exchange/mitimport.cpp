/*
 * Imports an MIT line file into the working lines. Inside refusableImport, one write transaction
 * deletes every M_2W row and inserts the lines as MitReader yields them. A file that yields no
 * lines throws FileRefused from inside that transaction, as a reader fault would, so the delete is
 * not kept and the call returns nullopt.
 */
#include "mitimport.h"

#include "linekeys.h"
#include "mitfile.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "schema/tablelayouts.h"

namespace vela::output {

std::optional<int> importMitFile(db::Connection &work,
                                 base::Messages &messages,
                                 const QString &path,
                                 const tools::Progress &progress)
{
    // The reader is created before the transaction starts and is consumed entirely inside it.
    MitReader reader(path);
    qint64 rows = 0;
    if (!refusableImport(messages, path, [&] {
            return base::write(work, messages, [&](db::Transaction &tx) {
                // Only the working lines are deleted; the header table is left untouched.
                tx.exec(QStringLiteral("Delete from M_2W"));
                rows = insertLinesAsRead<MitReader>(
                        tx, reader, schema::lineColumnNames(), progress, [&] {
                            return std::make_unique<MitReader>(path);
                        });
                // This check runs after the inserts, so a file made of nothing but its title line
                // is refused here.
                if (rows == 0)
                    throw FileRefused(
                            FileError{0,
                                      {},
                                      QStringLiteral("取り込む行がありません（1 行目は見出しとして"
                                                     "読み飛ばします）。")});
            });
        }))
        return std::nullopt;
    // The count of lines read, narrowed from qint64 to int.
    return int(rows);
}

} // namespace vela::output
