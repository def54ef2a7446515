#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QFontMetrics;

namespace vela::tools {

// Field widths measured in the text a field is made for, in the field's own font. They are
// applied again whenever the font changes (the window's scale or a zoom step), so that fields
// grow and shrink with their text instead of keeping the pixels of the first font.
class FieldWidths
{
public:
    using Measure = std::function<int(const QFontMetrics &)>;

    // The widget's width becomes measure's figure, fixed or as its minimum.
    void fix(QWidget *widget, Measure measure);
    void atLeast(QWidget *widget, Measure measure);
    void apply() const;

private:
    struct Rule
    {
        QPointer<QWidget> widget;
        Measure measure;
        bool fixed;
    };
    void add(QWidget *widget, Measure measure, bool fixed);
    std::vector<Rule> m_rules;
};

// The width of a text field that shows sample with the frame's padding.
int fieldWidth(const QFontMetrics &metrics, const QString &sample);

} // namespace vela::tools
