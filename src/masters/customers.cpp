/*
 * Loads the active customers of MAS_TOKUI into Customer values, then narrows and sorts that loaded
 * list in memory, and reads the sales staff of the picker's filter from MAS_SYAIN. findCustomers
 * returns places in the vector as it stands, so a later sortCustomers makes those places point at
 * other customers.
 */
#include "customers.h"

#include "searchkey.h"

#include "tools/japanesetext.h"

#include <algorithm>

namespace vela::masters {

namespace {

Customer customerFromRow(const db::Row &row)
{
    Customer c;
    // A null T_CD becomes 0, which findCustomers treats as not a real customer.
    c.code = row.int64(QStringLiteral("T_CD")).value_or(0);
    c.key = row.textOrEmpty(QStringLiteral("T_KEY"));
    c.name01 = row.textOrEmpty(QStringLiteral("T_NAME01"));
    c.name02 = row.textOrEmpty(QStringLiteral("T_NAME02"));
    c.name03 = row.textOrEmpty(QStringLiteral("T_NAME03"));
    c.zip = row.textOrEmpty(QStringLiteral("T_ZIP_CD"));
    c.address1 = row.textOrEmpty(QStringLiteral("T_ADD_1"));
    c.address2 = row.textOrEmpty(QStringLiteral("T_ADD_2"));
    c.tel = row.textOrEmpty(QStringLiteral("T_TEL"));
    c.fax = row.textOrEmpty(QStringLiteral("T_FAX"));
    // Kept optional, so a customer without sales staff stays none rather than 0.
    c.salesStaff = row.int64(QStringLiteral("CD_TANTOU_1"));
    return c;
}

// The text a sort column compares; codes compare as numbers.
QString sortText(const Customer &c, CustomerSort sort)
{
    // Key and Code both fall to the reading; sortCustomers compares codes as numbers and never
    // calls this for Code.
    switch (sort) {
    case CustomerSort::Name:
        return c.name01;
    case CustomerSort::Address:
        return c.address1;
    case CustomerSort::Tel:
        return c.tel;
    case CustomerSort::Key:
    case CustomerSort::Code:
        break;
    }
    return c.key;
}

StaffEntry staffFromRow(const db::Row &row)
{
    // A null CD becomes 0, and a null name or reading becomes empty.
    return {row.int64(QStringLiteral("CD")).value_or(0),
            row.textOrEmpty(QStringLiteral("NAME")),
            row.textOrEmpty(QStringLiteral("CD_KEY"))};
}

} // namespace

QString Customer::displayName() const
{
    return tools::customerDisplayName(name01, name03);
}

QString Customer::coverName() const
{
    // Name lines "A" and "B" give "A B"; an empty second line gives "A" with no trailing space.
    return name02.isEmpty() ? name01 : name01 + u' ' + name02;
}

std::vector<Customer> selectCustomers(db::Transaction &tx, qint64 salesStaff)
{
    QString sql = QStringLiteral("select T_CD,T_KEY,T_NAME01,T_NAME02,T_NAME03,T_ZIP_CD,T_ADD_1,"
                                 "T_ADD_2,T_TEL,T_FAX,CD_TANTOU_1 from MAS_TOKUI "
                                 "where e_date04 is null ");
    db::Params params;
    // A code of 0 or below applies no filter, and customers with codes of 0 or below are then
    // listed too; the filter also drops them.
    if (salesStaff > 0) {
        sql += QStringLiteral("and T_CD>0 and CD_TANTOU_1=:CD_TANTOU_1 ");
        params.emplace_back(QStringLiteral("CD_TANTOU_1"), salesStaff);
    }
    // Reading then code, the same order sortCustomers uses to break ties.
    sql += QStringLiteral("order by T_KEY,T_CD");
    std::vector<Customer> customers;
    tx.forEachRow(
            sql, params, [&](const db::Row &row) { customers.push_back(customerFromRow(row)); });
    return customers;
}

std::vector<int>
findCustomers(const std::vector<Customer> &customers, const QString &typed, bool prefix)
{
    const SearchKey key(typed);
    const auto found = [&](const Customer &c) {
        // An empty key finds every customer, even those with a code of 0 or below.
        if (key.isEmpty())
            return true;
        if (c.code <= 0)
            return false;
        // Typing "1234" finds code 1234 and, being four digits, also every customer whose
        // telephone number ends in "1234".
        if (key.number)
            return c.code == key.code || (key.fourDigits() && c.tel.endsWith(key.text));
        const auto inReading = [&](const QString &k) {
            return prefix ? c.key.startsWith(k) : c.key.contains(k);
        };
        // Prefix matching applies only to the reading; the first name line is always searched
        // anywhere.
        return inReading(key.halfWidth) || inReading(key.text) || c.name01.contains(key.text);
    };
    std::vector<int> places;
    for (int i = 0; i < int(customers.size()); ++i)
        if (found(customers[size_t(i)]))
            places.push_back(i);
    return places;
}

void sortCustomers(std::vector<Customer> &customers, CustomerSort sort, bool descending)
{
    // The sort is stable, and descending reverses only the chosen column: ties still go by
    // ascending reading, then ascending code.
    std::stable_sort(customers.begin(), customers.end(), [&](const Customer &a, const Customer &b) {
        if (sort == CustomerSort::Code) {
            if (a.code != b.code)
                return descending ? a.code > b.code : a.code < b.code;
        } else {
            const int order = QString::compare(sortText(a, sort), sortText(b, sort));
            if (order != 0)
                return descending ? order > 0 : order < 0;
        }
        const int byKey = QString::compare(a.key, b.key);
        return byKey != 0 ? byKey < 0 : a.code < b.code;
    });
}

std::vector<StaffEntry> selectSalesStaff(db::Transaction &tx)
{
    std::vector<StaffEntry> staff;
    // A staff member retired in the master program (E_DATE04) is offered no more either.
    tx.forEachRow(QStringLiteral("SELECT * from MAS_SYAIN where DATE_02 is null "
                                 "and KU_E=1 and E_DATE04 is null "
                                 "order by CD"),
                  {},
                  [&](const db::Row &row) { staff.push_back(staffFromRow(row)); });
    return staff;
}

std::optional<StaffEntry> salesStaffMember(db::Transaction &tx, qint64 code)
{
    // Unlike the list, this does not require KU_E=1, so a code can be found here that the list
    // does not offer; with several rows the first is taken.
    const auto rows = tx.query(QStringLiteral("SELECT * from MAS_SYAIN where DATE_02 is null "
                                              "and E_DATE04 is null and CD=:CD"),
                               {{QStringLiteral("CD"), code}});
    if (rows.empty())
        return std::nullopt;
    return staffFromRow(rows.front());
}

} // namespace vela::masters
