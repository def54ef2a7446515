#pragma once

#include "picktable.h"

#include "masters/accounts.h"

#include "base/messages.h"
#include "db/connection.h"

#include <optional>

namespace vela::masters {

// TForm_kamoku (科目): the account list of the Estimate database, seeded with the standard
// accounts when it is empty. Opened by the sheets' account column and the registration
// dialogs; the caller takes the account's code, class and name.
class AccountList : public PickTable
{
    Q_OBJECT
public:
    AccountList(db::Connection &estimate, base::Messages &messages, QWidget *parent = nullptr);

    // Reads the list afresh and shows it at the point given, or centred; none when the user
    // cancelled or the list could not be read.
    std::optional<Account> pick(const QPoint &at = {});

private:
    db::Connection &m_estimate;
    base::Messages &m_messages;
};

} // namespace vela::masters
