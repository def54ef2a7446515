/*
 * Keeps the rows of one memo group on screen in step with LOOK_MEMO. Every editing operation goes
 * through change, which runs one of the memos.cpp functions and rereads the group in one write,
 * replacing m_rows only when both succeed. Positions from the caller become stored numbers through
 * numberAt before the database is touched, and a new empty row is found again by its number after
 * the reread. writeRow instead updates one row and patches m_rows without rereading.
 */
#include "memobook.h"

#include "base/operation.h"
#include "tools/columntext.h"

namespace vela::masters {

MemoBook::MemoBook(db::Connection &estimate, base::Messages &messages)
    : m_estimate(estimate)
    , m_messages(messages)
{}

bool MemoBook::change(const std::function<bool(db::Transaction &)> &operation)
{
    std::optional<std::vector<MemoRow>> rows
            = base::write(m_estimate,
                          m_messages,
                          [&](db::Transaction &tx) -> std::optional<std::vector<MemoRow>> {
                              if (!operation(tx))
                                  return std::nullopt;
                              // Rereading in the same transaction makes the list show the numbers
                              // as just changed, including those shifted by an insert.
                              return selectMemos(tx, m_group);
                          });
    if (!rows)
        return false;
    m_rows = std::move(*rows);
    return true;
}

bool MemoBook::open(qint64 group)
{
    // m_group is set first because change rereads it; the old rows are dropped so that a failed
    // open shows an empty list, not the previous group's phrases.
    m_group = group;
    m_rows.clear();
    return change([](db::Transaction &tx) {
        removeEmptyMemos(tx);
        return true;
    });
}

std::optional<qint64> MemoBook::numberAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return std::nullopt;
    // A row whose CNT is null yields none, so insert, delete and cut do nothing for it.
    return m_rows[size_t(row)].cnt;
}

std::optional<int> MemoBook::emptyRowNumbered(qint64 cnt) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].cnt == cnt && !m_rows[i].name)
            return int(i);
    return std::nullopt;
}

bool MemoBook::addPhrase(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QString phrase = tools::firstCharacters(name, memoPhraseLength);
    return change([&](db::Transaction &tx) {
        addMemoPhrase(tx, m_group, phrase);
        return true;
    });
}

std::optional<int> MemoBook::addEmptyRow()
{
    qint64 cnt = 0;
    if (!change([&](db::Transaction &tx) {
            cnt = addEmptyMemoRow(tx, m_group);
            return true;
        }))
        return std::nullopt;
    return emptyRowNumbered(cnt);
}

std::optional<int> MemoBook::insertRowAt(int row)
{
    const std::optional<qint64> cnt = numberAt(row);
    if (!cnt || !change([&](db::Transaction &tx) {
            insertEmptyMemoRow(tx, m_group, *cnt);
            return true;
        }))
        return std::nullopt;
    // After the shift the new empty row holds the number the clicked row had, and that row now
    // carries cnt + 1.
    return emptyRowNumbered(*cnt);
}

bool MemoBook::deleteRowAt(int row)
{
    const std::optional<qint64> cnt = numberAt(row);
    return cnt && change([&](db::Transaction &tx) {
               return deleteMemoRow(tx, m_group, *cnt, m_messages);
           });
}

bool MemoBook::cutRowAt(int row)
{
    const std::optional<qint64> cnt = numberAt(row);
    return cnt && change([&](db::Transaction &tx) {
               cutMemoRow(tx, m_group, *cnt);
               return true;
           });
}

bool MemoBook::paste()
{
    return change([&](db::Transaction &tx) {
        pasteMemos(tx, m_group);
        return true;
    });
}

bool MemoBook::writeRow(int row, const MemoRow &typed)
{
    if (row < 0 || row >= int(m_rows.size()))
        return false;
    MemoRow edited = typed;
    if (edited.name)
        edited.name = tools::firstCharacters(*edited.name, memoPhraseLength);
    MemoRow &stored = m_rows[size_t(row)];
    // An unchanged row skips the database and counts as written.
    if (edited == stored)
        return true;
    const bool written = base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        return updateMemoRow(tx, m_group, stored, edited);
    });
    if (written) {
        stored = edited;
        // An emptied text is kept as none, as a reread would show it, so the next comparison
        // matches the stored null.
        if (stored.name && stored.name->isEmpty())
            stored.name.reset();
    }
    return written;
}

} // namespace vela::masters
