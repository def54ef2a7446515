#pragma once

#include "base/messages.h"
#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// One stock phrase of a memo group (LOOK_MEMO) as the memo list shows it: its number (№, the
// order within the group) and its text (名称). A row added in the list is empty until typed.
struct MemoRow
{
    std::optional<qint64> cnt;
    std::optional<QString> name;

    friend bool operator==(const MemoRow &, const MemoRow &) = default;
};

// The characters a phrase holds (LOOK_MEMO.NAME); a longer one is cut to them.
constexpr int memoPhraseLength = 70;

// "摘要マスターを削除しますか？": asked before a phrase is deleted.
QString deleteMemoQuestion();

// Phrases left empty, in any group, go; the memo list does this each time it opens.
void removeEmptyMemos(db::Transaction &tx);

// The phrases of a group in number order.
std::vector<MemoRow> selectMemos(db::Transaction &tx, qint64 group);

// A phrase typed into the new-phrase box, numbered after the last phrase of the group.
void addMemoPhrase(db::Transaction &tx, qint64 group, const QString &name);

// A new empty row after the last row of the group (an earlier empty row of the group goes
// first); returns its number.
qint64 addEmptyMemoRow(db::Transaction &tx, qint64 group);

// 行挿入: an empty row at number cnt; the row there and the rows after it move down by one.
void insertEmptyMemoRow(db::Transaction &tx, qint64 group, qint64 cnt);

// 行削除: the phrases numbered cnt, after a yes to deleteMemoQuestion(). Returns false when the
// user said no.
bool deleteMemoRow(db::Transaction &tx, qint64 group, qint64 cnt, base::Messages &messages);

// 切り取り: the phrases numbered cnt move into group 0, which holds the phrases that were cut
// and wait to be pasted; text and number stay as they were.
void cutMemoRow(db::Transaction &tx, qint64 group, qint64 cnt);

// 貼り付け: every phrase waiting in group 0 moves into this group.
void pasteMemos(db::Transaction &tx, qint64 group);

// A row edited in place: stored is the row as read, edited as the user left it. An empty text
// is stored as null. Returns false when the row is no longer there as it was read.
bool updateMemoRow(db::Transaction &tx, qint64 group, const MemoRow &stored, const MemoRow &edited);

} // namespace vela::masters
