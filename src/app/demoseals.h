#pragma once

#include "db/connection.h"

#include <QString>

#include <optional>

namespace vela::app {

// Where the demo office keeps its company seal, relative to the program folder.
QString demoCompanySeal();

// Draws the demo office's company seal and its staff's seals as PNG files in the program
// folder and names the staff's seals in the staff master of the Estimate database. Returns the
// user's text of a failure, else none.
std::optional<QString> installDemoSeals(const QString &programFolder, db::Connection &estimate);

} // namespace vela::app
