/*
 * Places the widgets in a margin-free horizontal layout on a new child of parent, ending with a
 * stretch that keeps them left; the list form forwards to the vector form.
 */
#include "rowstrip.h"

#include <QHBoxLayout>
#include <QWidget>

namespace vela::tools {

QWidget *rowStrip(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    return rowStrip(parent, std::vector<QWidget *>(widgets));
}

QWidget *rowStrip(QWidget *parent, const std::vector<QWidget *> &widgets)
{
    auto *box = new QWidget(parent);
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        l->addWidget(w);
    l->addStretch();
    return box;
}

} // namespace vela::tools
