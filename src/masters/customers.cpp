#include "customers.h"

#include "searchkey.h"

#include "tools/japanesetext.h"

namespace vela::masters {

namespace {

QString textOf(const db::Row &row, const QString &column)
{
    return row.text(column).value_or(QString());
}

Customer customerFromRow(const db::Row &row)
{
    Customer c;
    c.code = row.int64(QStringLiteral("T_CD")).value_or(0);
    c.key = textOf(row, QStringLiteral("T_KEY"));
    c.name01 = textOf(row, QStringLiteral("T_NAME01"));
    c.name02 = textOf(row, QStringLiteral("T_NAME02"));
    c.name03 = textOf(row, QStringLiteral("T_NAME03"));
    c.zip = textOf(row, QStringLiteral("T_ZIP_CD"));
    c.address1 = textOf(row, QStringLiteral("T_ADD_1"));
    c.address2 = textOf(row, QStringLiteral("T_ADD_2"));
    c.tel = textOf(row, QStringLiteral("T_TEL"));
    c.fax = textOf(row, QStringLiteral("T_FAX"));
    c.salesStaff = row.int64(QStringLiteral("CD_TANTOU_1"));
    return c;
}

QString sortColumn(CustomerSort sort)
{
    switch (sort) {
    case CustomerSort::Code:
        return QStringLiteral("T_CD");
    case CustomerSort::Name:
        return QStringLiteral("T_NAME01");
    case CustomerSort::Address:
        return QStringLiteral("T_ADD_1");
    case CustomerSort::Tel:
        return QStringLiteral("T_TEL");
    case CustomerSort::Key:
        break;
    }
    return QStringLiteral("T_KEY");
}

StaffEntry staffFromRow(const db::Row &row)
{
    return {row.int64(QStringLiteral("CD")).value_or(0),
            textOf(row, QStringLiteral("NAME")),
            textOf(row, QStringLiteral("CD_KEY"))};
}

} // namespace

QString Customer::displayName() const
{
    return tools::customerDisplayName(name01, name03);
}

QString Customer::coverName() const
{
    return name02.isEmpty() ? name01 : name01 + u' ' + name02;
}

Listing<Customer>
searchCustomers(db::Transaction &tx, const CustomerSearch &search, int limit, int skip)
{
    QString sql = QStringLiteral("select T_CD,T_KEY,T_NAME01,T_NAME02,T_NAME03,T_ZIP_CD,T_ADD_1,"
                                 "T_ADD_2,T_TEL,T_FAX,CD_TANTOU_1 from MAS_TOKUI "
                                 "where e_date04 is null ");
    db::Params params;
    if (search.salesStaff > 0) {
        sql += QStringLiteral("and T_CD>0 and CD_TANTOU_1=:CD_TANTOU_1 ");
        params.emplace_back(QStringLiteral("CD_TANTOU_1"), search.salesStaff);
    }
    const SearchKey key(search.key);
    if (key.number)
        sql += numberCondition(key, params);
    else if (!key.isEmpty())
        sql += readingCondition(key, search.prefix, params);
    const QString direction = search.descending ? QStringLiteral(" desc") : QString();
    sql += QStringLiteral("order by ") + sortColumn(search.sort) + direction
           + QStringLiteral(",T_Key,T_CD");
    return fetchListing<Customer>(tx, sql, params, limit, skip, customerFromRow);
}

std::vector<StaffEntry> selectSalesStaff(db::Transaction &tx)
{
    std::vector<StaffEntry> staff;
    tx.forEachRow(QStringLiteral("SELECT * from MAS_SYAIN where DATE_02 is null "
                                 "and KU_E=1 "
                                 "order by CD"),
                  {},
                  [&](const db::Row &row) { staff.push_back(staffFromRow(row)); });
    return staff;
}

std::optional<StaffEntry> salesStaffMember(db::Transaction &tx, qint64 code)
{
    const auto rows = tx.query(QStringLiteral("SELECT * from MAS_SYAIN where DATE_02 is null "
                                              "and CD=:CD"),
                               {{QStringLiteral("CD"), code}});
    if (rows.empty())
        return std::nullopt;
    return staffFromRow(rows.front());
}

} // namespace vela::masters
