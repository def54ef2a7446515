/*
 * A unit pick list: each pick() reads Lookups::units() afresh, shows one name per row through
 * PickTable::pickRow(), and maps the chosen row back to the Unit read, or gives none on a failed
 * read or a row outside the list.
 */
#include "unitlist.h"

namespace vela::masters {

UnitList::UnitList(Lookups &lookups, QWidget *parent)
    : PickTable(QStringLiteral("TForm_tani_sel"),
                QStringLiteral("単位選択"),
                {QStringLiteral("単位")},
                parent)
    , m_lookups(lookups)
{
    resize(200, 320);
}

std::optional<Unit> UnitList::pick(const QPoint &at)
{
    const std::optional<std::vector<Unit>> read = m_lookups.units();
    if (!read)
        return std::nullopt;
    const std::vector<Unit> &units = *read;
    std::vector<QStringList> rows;
    for (const Unit &unit : units)
        rows.push_back({unit.name});
    const int row = pickRow(rows, at);
    if (row < 0 || row >= int(units.size()))
        return std::nullopt;
    return units[size_t(row)];
}

} // namespace vela::masters
