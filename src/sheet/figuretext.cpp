/*
 * Formats line figures with tools::formatNumber patterns whose second section marks negatives and
 * whose zero forms leave 0 blank; a null gives the empty text.
 */
#include "figuretext.h"

#include "line.h"

#include "tools/numberformat.h"

namespace vela::sheet {

QString amountText(std::optional<qint64> value)
{
    return value ? tools::formatNumber(double(*value), u"#,###;▲#,###") : QString();
}

QString quantityText(std::optional<qint64> units)
{
    return units ? tools::formatNumber(double(*units) / double(quantityScale),
                                       u"#,##0.00;-#,##0.00;#")
                 : QString();
}

} // namespace vela::sheet
