/*
 * Keeps width rules, each a widget plus a function from that widget's current font metrics to
 * pixels, and reapplies every rule whenever apply runs; adding a rule reapplies the whole list at
 * once.
 */
#include "fieldwidths.h"

#include <QFontMetrics>

namespace vela::tools {

void FieldWidths::fix(QWidget *widget, Measure measure)
{
    add(widget, std::move(measure), true);
}

void FieldWidths::atLeast(QWidget *widget, Measure measure)
{
    add(widget, std::move(measure), false);
}

void FieldWidths::add(QWidget *widget, Measure measure, bool fixed)
{
    m_rules.push_back({widget, std::move(measure), fixed});
    apply();
}

void FieldWidths::apply() const
{
    for (const Rule &rule : m_rules) {
        // A destroyed widget leaves its QPointer null, so its rule is skipped but stays in the
        // list.
        if (!rule.widget)
            continue;
        const int width = rule.measure(rule.widget->fontMetrics());
        if (rule.fixed)
            rule.widget->setFixedWidth(width);
        else
            rule.widget->setMinimumWidth(width);
    }
}

int fieldWidth(const QFontMetrics &metrics, const QString &sample)
{
    return metrics.horizontalAdvance(sample) + 16;
}

} // namespace vela::tools
