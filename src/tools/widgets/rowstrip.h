#pragma once

#include <initializer_list>
#include <vector>

class QWidget;

namespace vela::tools {

// Widgets side by side in one row of a form, left-aligned, without margins of their own.
QWidget *rowStrip(QWidget *parent, std::initializer_list<QWidget *> widgets);
QWidget *rowStrip(QWidget *parent, const std::vector<QWidget *> &widgets);

} // namespace vela::tools
