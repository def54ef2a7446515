/*
 * Lists the given parts by name in a PickTable and returns a copy of the part on the row taken, or
 * nothing when the list is cancelled.
 */
#include "partpicker.h"

namespace vela::masters {

PartPicker::PartPicker(QWidget *parent)
    : PickTable(QStringLiteral("TFORM_BUI"),
                QStringLiteral("複合単価"),
                {QStringLiteral("名称")},
                parent)
{}

std::optional<Part> PartPicker::pick(const std::vector<Part> &parts)
{
    std::vector<QStringList> rows;
    for (const Part &p : parts)
        rows.push_back({p.name});
    const int row = pickRow(rows, {});
    if (row < 0 || row >= int(parts.size()))
        return std::nullopt;
    return parts[size_t(row)];
}

} // namespace vela::masters
