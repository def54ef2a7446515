#pragma once

#include <initializer_list>

class QWidget;

namespace vela::tools {

// Widgets side by side in one row of a form, left-aligned, without margins of their own.
QWidget *rowStrip(QWidget *parent, std::initializer_list<QWidget *> widgets);

} // namespace vela::tools
