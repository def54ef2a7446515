#pragma once

#include "picktable.h"

#include "masters/lookups.h"

#include <optional>

namespace vela::masters {

// TForm_tani_sel (単位選択): the unit list of the Estimate database. Opened by the sheets'
// unit column and the registration dialogs; the caller takes the unit's text, code and
// decimal places.
class UnitList : public PickTable
{
    Q_OBJECT
public:
    explicit UnitList(Lookups &lookups, QWidget *parent = nullptr);

    // Reads the list afresh and shows it at the point given (under the calling cell), or
    // centred; none when the user cancelled or the list could not be read.
    std::optional<Unit> pick(const QPoint &at = {});

private:
    Lookups &m_lookups;
};

} // namespace vela::masters
