#pragma once

#include <QString>

#include <optional>

namespace vela::sheet {

// Figures of a line as the sheets show them: amounts thousands-separated with ▲ for minus and
// nothing for 0, quantities (at quantityScale) with two decimals and nothing for 0; nothing for
// a null either way.
QString amountText(std::optional<qint64> value);
QString quantityText(std::optional<qint64> units);

} // namespace vela::sheet
