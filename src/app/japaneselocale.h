#pragma once

class QCoreApplication;

namespace vela::app {

// The programs speak Japanese only: dates and numbers, and Qt's own texts (the file and printer
// dialogs, their buttons) from Qt's Japanese translations where the machine has them.
void useJapanese(QCoreApplication &application);

} // namespace vela::app
