#pragma once

#include "programhelp.h"

#include <vector>

namespace vela::app {

// The command lines of the programs: each program reads its own with ProgramArguments, and
// the manual pages are made from the same descriptions.
ProgramHelp velaHelp();
ProgramHelp printHelp();
ProgramHelp takeoffHelp();
ProgramHelp mastersHelp();
ProgramHelp demoHelp();
ProgramHelp screenshotsHelp();
ProgramHelp manualHelp();
ProgramHelp manualPagesHelp();
// vela-admin's is in admincommands.h.

// The programs an office installs, each with its manual page.
std::vector<ProgramHelp> installedPrograms();

} // namespace vela::app
