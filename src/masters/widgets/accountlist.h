#pragma once

#include "picktable.h"

#include "masters/lookups.h"

#include <optional>

namespace vela::masters {

// TForm_kamoku (科目): the account list of the Estimate database, seeded with the standard
// accounts when it is empty. Opened by the sheets' account column and the registration
// dialogs; the caller takes the account's code, class and name.
class AccountList : public PickTable
{
    Q_OBJECT
public:
    explicit AccountList(Lookups &lookups, QWidget *parent = nullptr);

    // Reads the list afresh and shows it at the point given, or centred; none when the user
    // cancelled or the list could not be read.
    std::optional<Account> pick(const QPoint &at = {});

private:
    Lookups &m_lookups;
};

} // namespace vela::masters
