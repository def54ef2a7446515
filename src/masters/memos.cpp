/*
 * Holds the SQL behind each memo list operation on LOOK_MEMO, all run in the caller's transaction.
 * Rows are addressed by group CD and number CNT; delete and cut act on every row of the group with
 * that number, and an edit finds its row by the old contents. Group 0 serves as the clipboard: cut
 * moves rows into it and paste moves them all out.
 */
#include "memos.h"

namespace vela::masters {

namespace {

db::Params groupParam(qint64 group)
{
    return {{QStringLiteral("CD"), group}};
}

db::Params rowParams(qint64 group, qint64 cnt)
{
    return {{QStringLiteral("CD"), group}, {QStringLiteral("CNT"), cnt}};
}

} // namespace

QString deleteMemoQuestion()
{
    return QStringLiteral("摘要マスターを削除しますか？");
}

void removeEmptyMemos(db::Transaction &tx)
{
    // Catches both null and empty-string names, in every group including the cut rows waiting in
    // group 0.
    tx.exec(QStringLiteral("delete from LOOK_MEMO where NAME is null or NAME=''"));
}

std::vector<MemoRow> selectMemos(db::Transaction &tx, qint64 group)
{
    std::vector<MemoRow> rows;
    for (const db::Row &row :
         tx.query(QStringLiteral("select * from LOOK_MEMO where CD=:CD order by CNT"),
                  groupParam(group)))
        rows.push_back({row.int64(QStringLiteral("CNT")), row.text(QStringLiteral("NAME"))});
    return rows;
}

void addMemoPhrase(db::Transaction &tx, qint64 group, const QString &name)
{
    // The maximum counts named rows only: with phrases 1 to 3 and an empty row 4, the new phrase
    // also takes 4; an empty group gives 0 + 1 = 1.
    const qint64 last = tx.queryOne(QStringLiteral("select max(CNT) as CNT from LOOK_MEMO "
                                                   "where CD=:CD and NAME is not null"),
                                    groupParam(group))
                                .int64(QStringLiteral("CNT"))
                                .value_or(0);
    tx.exec(QStringLiteral("Insert into LOOK_MEMO (CD,CNT,NAME) Values (:CD,:CNT,:NAME)"),
            {{QStringLiteral("CD"), group},
             {QStringLiteral("CNT"), last + 1},
             {QStringLiteral("NAME"), name}});
}

qint64 addEmptyMemoRow(db::Transaction &tx, qint64 group)
{
    // Removing the group's earlier empty row first leaves at most one empty row from this path and
    // keeps it out of the maximum below.
    tx.exec(QStringLiteral("Delete from LOOK_MEMO where CD=:CD and NAME is null"),
            groupParam(group));
    const qint64 cnt = tx.queryOne(QStringLiteral("select max(CNT) as CNT from LOOK_MEMO "
                                                  "where CD=:CD"),
                                   groupParam(group))
                               .int64(QStringLiteral("CNT"))
                               .value_or(0)
                       + 1;
    tx.exec(QStringLiteral("Insert into LOOK_MEMO (CD,CNT) Values (:CD,:CNT)"),
            rowParams(group, cnt));
    return cnt;
}

void insertEmptyMemoRow(db::Transaction &tx, qint64 group, qint64 cnt)
{
    // Every later row moves too, so that the numbers keep the order the user sees.
    tx.exec(QStringLiteral("UPDATE LOOK_MEMO set CNT=CNT+1 Where CD=:CD and CNT>=:CNT"),
            rowParams(group, cnt));
    // The insert follows the shift so that the new row does not move with it: rows 1, 2, 3 with
    // cnt 2 become 1, 3, 4 and a new empty 2.
    tx.exec(QStringLiteral("Insert into LOOK_MEMO (CD,CNT) Values (:CD,:CNT)"),
            rowParams(group, cnt));
}

bool deleteMemoRow(db::Transaction &tx, qint64 group, qint64 cnt, base::Messages &messages)
{
    // A no leaves the table untouched, and false makes MemoBook::change skip the reread.
    if (!messages.ask(deleteMemoQuestion()))
        return false;
    tx.exec(QStringLiteral("DELETE from LOOK_MEMO where CD=:CD and CNT=:CNT"),
            rowParams(group, cnt));
    return true;
}

void cutMemoRow(db::Transaction &tx, qint64 group, qint64 cnt)
{
    // The row keeps its number, so a later paste can bring in a number the target group already
    // has.
    tx.exec(QStringLiteral("UPDATE LOOK_MEMO set CD=0 Where CD=:CD and CNT=:CNT"),
            rowParams(group, cnt));
}

void pasteMemos(db::Transaction &tx, qint64 group)
{
    tx.exec(QStringLiteral("UPDATE LOOK_MEMO set CD=:CD Where CD=0"), groupParam(group));
}

bool updateMemoRow(db::Transaction &tx, qint64 group, const MemoRow &stored, const MemoRow &edited)
{
    // The table has no key: the row is found by what it held, and only one of identical rows
    // takes the edit.
    return tx.exec(QStringLiteral("UPDATE LOOK_MEMO set CNT=:CNT,NAME=:NAME where CD=:CD "
                                  "and CNT is not distinct from :OLD_CNT "
                                  "and NAME is not distinct from :OLD_NAME ROWS 1"),
                   {{QStringLiteral("CD"), group},
                    {QStringLiteral("CNT"), edited.cnt},
                    {QStringLiteral("NAME"), db::textOrNull(edited.name)},
                    {QStringLiteral("OLD_CNT"), stored.cnt},
                    {QStringLiteral("OLD_NAME"), stored.name}})
           > 0;
}

} // namespace vela::masters
