#pragma once

#include "picktable.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// 参照 (TForm_kouzou_sel): a code-and-name list the caller fills, for example the branches of
// the cover page. OK, Enter or a double-click take the current row.
class ReferenceList : public PickTable
{
    Q_OBJECT
public:
    struct Entry
    {
        qint64 code = 0; // CD
        QString name;    // NAME
    };

    explicit ReferenceList(QWidget *parent = nullptr);

    // Shows the entries beside the window `beside` (at least 50 pixels below its top and no
    // taller than it), or centred without one.
    std::optional<Entry> pick(const std::vector<Entry> &entries, const QWidget *beside = nullptr);
};

} // namespace vela::masters
