/*
 * Lists staff members from MAS_SYAIN for the staff picker: positive codes whose DATE_02 and
 * e_date04 are both null. A non-empty key narrows the list by CD_KEY with a LIKE pattern, and a
 * number key also accepts the exact code. Rows come back in CD_SORT, then CD order.
 */
#include "staff.h"

#include "searchkey.h"

#include "db/likepattern.h"

namespace vela::masters {

std::vector<StaffEntry> searchStaff(db::Transaction &tx, const QString &typed, StaffKeyMatch match)
{
    QString sql = QStringLiteral("select CD,NAME,CD_KEY from MAS_SYAIN "
                                 "where CD>0 and (DATE_02 is null) and e_date04 is null ");
    db::Params params;
    // For a number key the text becomes half-width digits, so "１２" matches CD_KEY against "12" and
    // also accepts CD=12.
    const SearchKey key(typed);
    if (!key.isEmpty()) {
        // Start matches CD_KEY from its beginning, and Anywhere matches it at any position. The
        // same pattern serves both branches below.
        const QString pattern = match == StaffKeyMatch::Start ? db::likeStartsWith(key.text)
                                                              : db::likeContains(key.text);
        params.emplace_back(QStringLiteral("CD_KEY"), pattern);
        // A key that is no number cannot name a code.
        if (key.number) {
            sql += QStringLiteral("and (CD_KEY LIKE %1%2 or CD=:CD) ")
                           .arg(db::likeParameter(QStringLiteral("CD_KEY")), db::likeEscape);
            params.emplace_back(QStringLiteral("CD"), key.code);
        } else {
            sql += QStringLiteral("and CD_KEY LIKE %1%2 ")
                           .arg(db::likeParameter(QStringLiteral("CD_KEY")), db::likeEscape);
        }
    }
    sql += QStringLiteral(" order by CD_SORT,CD");
    std::vector<StaffEntry> staff;
    tx.forEachRow(sql, params, [&](const db::Row &row) {
        // A null CD becomes 0, and a null NAME or CD_KEY becomes empty.
        staff.push_back({row.int64(QStringLiteral("CD")).value_or(0),
                         row.text(QStringLiteral("NAME")).value_or(QString()),
                         row.text(QStringLiteral("CD_KEY")).value_or(QString())});
    });
    return staff;
}

QString noStaffMessage()
{
    return QStringLiteral("社員登録で担当者を登録してください。");
}

} // namespace vela::masters
