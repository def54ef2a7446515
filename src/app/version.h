#pragma once

#include <QString>

namespace vela::app {

// The product's name and its one version number (the project's), as the title bar, --version
// and the package show them.
QString productName();
QString productVersion();

} // namespace vela::app
