#pragma once

#include "memos.h"

#include "base/messages.h"
#include "db/connection.h"

#include <functional>
#include <optional>
#include <vector>

namespace vela::masters {

// The phrases of one memo group as the memo list (メモ) edits them. Each operation runs in a
// transaction of its own on the Estimate database and reads the group again; a database error
// rolls the operation back, is told through the messages and leaves the rows as they were.
// Rows are addressed by their position in rows().
class MemoBook
{
public:
    MemoBook(db::Connection &estimate, base::Messages &messages);

    // Opening for a group: phrases left empty are removed first, then the group is read.
    bool open(qint64 group);
    qint64 group() const { return m_group; }
    const std::vector<MemoRow> &rows() const { return m_rows; }

    // A phrase longer than the column is cut to it (memoPhraseLength), here and in writeRow.
    bool addPhrase(const QString &name);
    // The position of the new empty row, none when the operation failed.
    std::optional<int> addEmptyRow();
    std::optional<int> insertRowAt(int row);
    bool deleteRowAt(int row);
    bool cutRowAt(int row);
    bool paste();

    // Writes a row edited in place. rows() then holds the edit; after a failure it keeps the
    // row as stored. The rows keep their positions until the group is read again.
    bool writeRow(int row, const MemoRow &edited);

private:
    // Runs an operation, then reads the group again in the same transaction; an operation that
    // refuses (false) changes nothing.
    bool change(const std::function<bool(db::Transaction &)> &operation);
    std::optional<qint64> numberAt(int row) const;
    // Where the empty row numbered cnt stands after the group was read again.
    std::optional<int> emptyRowNumbered(qint64 cnt) const;

    db::Connection &m_estimate;
    base::Messages &m_messages;
    qint64 m_group = 0;
    std::vector<MemoRow> m_rows;
};

} // namespace vela::masters
