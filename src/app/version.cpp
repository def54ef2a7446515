/*
 * Returns the product name and the build-defined VELA_VERSION as strings.
 */
#include "version.h"

namespace vela::app {

QString productName()
{
    return QStringLiteral("VELA 見積");
}

QString productVersion()
{
    return QStringLiteral(VELA_VERSION);
}

} // namespace vela::app
