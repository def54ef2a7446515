#pragma once

#include "listing.h"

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

// The columns a click on a list title sorts by.
enum class CustomerSort { Key, Code, Name, Address, Tel };

// The customer picker's search panel. The key is a reading, part of the name, a code, or the
// last four digits of a telephone number; with 先頭一致 the reading must start with it. A sales
// staff code above 0 lists only that person's customers.
struct CustomerSearch
{
    QString key;
    qint64 salesStaff = 0;
    bool prefix = false;
    CustomerSort sort = CustomerSort::Key;
    bool descending = false;
};

Listing<Customer> searchCustomers(db::Transaction &tx,
                                  const CustomerSearch &search,
                                  int limit = listChunk,
                                  int skip = 0);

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
