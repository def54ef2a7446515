#pragma once

#include "picktable.h"

#include "masters/worktypes.h"

#include <optional>
#include <vector>

namespace vela::masters {

// 工種選択: a list of work types that the caller fills (TKOUSYU_SEL shows the names,
// TKOUSYU_MAS the display code beside them). OK, Enter or a double-click take the current row.
class WorkTypeList : public PickTable
{
    Q_OBJECT
public:
    enum class Columns { NameOnly, CodeAndName };

    explicit WorkTypeList(Columns columns, QWidget *parent = nullptr);

    // Shows the entries, the cursor on the entry with the code `current` when there is one, as
    // tall as the screen allows.
    std::optional<KousyuPick> pick(const std::vector<KousyuEntry> &entries, qint64 current = 0);

private:
    Columns m_columns;
};

} // namespace vela::masters
