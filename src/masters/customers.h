#pragma once

#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// A customer (得意先, MAS_TOKUI) as the customer picker lists it.
struct Customer
{
    qint64 code = 0; // T_CD
    QString key;     // T_KEY, the reading
    QString name01, name02, name03;
    QString zip, address1, address2, tel, fax;
    std::optional<qint64> salesStaff; // CD_TANTOU_1

    // 顧客名: the short name, else the first name line with ㈱ and ㈲.
    QString displayName() const;
    // What the cover page's 得意先名 becomes: the first name line and, after a space, the second.
    QString coverName() const;
};

// The active customers in reading order; with a sales staff code above 0 only that person's
// (real) customers. The picker reads them once and narrows them as the key is typed.
std::vector<Customer> selectCustomers(db::Transaction &tx, qint64 salesStaff = 0);

// The places in `customers` of those the key finds, in list order: a number key finds the code,
// and with four digits also the end of the telephone number; any other key is found in the
// reading (typed, or turned into half-width katakana as readings are kept; from its start with
// 先頭一致) or anywhere in the first name line. A key finds only real customers (code above 0).
std::vector<int>
findCustomers(const std::vector<Customer> &customers, const QString &key, bool prefix = false);

// The columns a click on a list title sorts by; ties keep reading and code order.
enum class CustomerSort { Key, Code, Name, Address, Tel };
void sortCustomers(std::vector<Customer> &customers, CustomerSort sort, bool descending);

// A staff member of the picker's sales filter (営業担当).
struct StaffEntry
{
    qint64 code = 0;
    QString name;
    QString key; // CD_KEY, the reading
};

// The sales staff still employed, in code order; a staff member still employed by code (none
// when there is none with that code).
std::vector<StaffEntry> selectSalesStaff(db::Transaction &tx);
std::optional<StaffEntry> salesStaffMember(db::Transaction &tx, qint64 code);

} // namespace vela::masters
