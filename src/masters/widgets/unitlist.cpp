#include "unitlist.h"

#include "base/operation.h"

namespace vela::masters {

UnitList::UnitList(db::Connection &estimate, base::Messages &messages, QWidget *parent)
    : PickTable(QStringLiteral("TForm_tani_sel"),
                QStringLiteral("単位選択"),
                {QStringLiteral("単位")},
                parent)
    , m_estimate(estimate)
    , m_messages(messages)
{
    resize(200, 320);
}

std::optional<Unit> UnitList::pick(const QPoint &at)
{
    std::vector<Unit> units;
    if (!base::perform(
                m_estimate, m_messages, [&](db::Transaction &tx) { units = selectUnits(tx); }))
        return std::nullopt;
    std::vector<QStringList> rows;
    for (const Unit &unit : units)
        rows.push_back({unit.name});
    const int row = pickRow(rows, at);
    if (row < 0 || row >= int(units.size()))
        return std::nullopt;
    return units[size_t(row)];
}

} // namespace vela::masters
