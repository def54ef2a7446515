/*
 * Reads and writes LOOK_SITEN branch rows through the caller's transaction. Registering deletes
 * and then inserts under the same code, and deleting asks first. Text columns turn null into empty
 * on reading and empty into null on writing.
 */
#include "branches.h"

namespace vela::masters {

namespace {

// Every text column reads as empty when null, and a null CD becomes 0.
Branch branchFromRow(const db::Row &row)
{
    const auto text = [&](const char *column) {
        return row.text(QLatin1String(column)).value_or(QString());
    };
    return {row.int64(QStringLiteral("CD")).value_or(0),
            text("NAME"),
            text("DAIHYOU"),
            text("ZIP"),
            text("ADD1"),
            text("ADD2"),
            text("TEL"),
            text("FAX")};
}

} // namespace

std::vector<Branch> selectBranches(db::Transaction &tx)
{
    std::vector<Branch> branches;
    tx.forEachRow(QStringLiteral("select * from LOOK_SITEN order by CD"),
                  {},
                  [&](const db::Row &row) { branches.push_back(branchFromRow(row)); });
    return branches;
}

std::optional<Branch> selectBranch(db::Transaction &tx, qint64 code)
{
    // At most one row is expected per code; only the first is used.
    const auto rows = tx.query(QStringLiteral("select * from LOOK_SITEN where CD=:CD"),
                               {{QStringLiteral("CD"), code}});
    if (rows.empty())
        return std::nullopt;
    return branchFromRow(rows.front());
}

bool registerBranch(db::Transaction &tx, const Branch &b, base::Messages &messages)
{
    // A code of 0 or below is refused before any statement runs.
    if (b.code < 1) {
        messages.notice(QStringLiteral("支店CDを入力して下さい。"));
        return false;
    }
    // Deleting first makes the insert a replacement; with no row of that code it deletes nothing
    // and the insert adds the branch.
    tx.exec(QStringLiteral("Delete from LOOK_SITEN where CD=:CD"),
            {{QStringLiteral("CD"), b.code}});
    tx.exec(QStringLiteral("INSERT INTO LOOK_SITEN "
                           "(CD,NAME,DAIHYOU,ZIP,ADD1,ADD2,TEL,FAX) "
                           "values "
                           "(:CD,:NAME,:DAIHYOU,:ZIP,:ADD1,:ADD2,:TEL,:FAX)"),
            {{QStringLiteral("CD"), b.code},
             {QStringLiteral("NAME"), db::textOrNull(b.name)},
             {QStringLiteral("DAIHYOU"), db::textOrNull(b.representative)},
             {QStringLiteral("ZIP"), db::textOrNull(b.zip)},
             {QStringLiteral("ADD1"), db::textOrNull(b.address1)},
             {QStringLiteral("ADD2"), db::textOrNull(b.address2)},
             {QStringLiteral("TEL"), db::textOrNull(b.tel)},
             {QStringLiteral("FAX"), db::textOrNull(b.fax)}});
    return true;
}

bool deleteBranch(db::Transaction &tx, qint64 code, base::Messages &messages)
{
    // A no leaves the table untouched. After a yes the delete runs and true is returned whether or
    // not any row had that code.
    if (!messages.ask(QStringLiteral("削除しますか？")))
        return false;
    tx.exec(QStringLiteral("Delete from LOOK_SITEN where CD=:CD"), {{QStringLiteral("CD"), code}});
    return true;
}

} // namespace vela::masters
