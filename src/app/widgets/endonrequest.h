#pragma once

#include <QWidget>

#include <functional>

namespace vela::app {

class TerminationRequests;

// When the system asks the process to end (SIGTERM), the dialogs that are open close as their
// close button would close them, and then `close` ends the window as its user would; a request
// that came before the window was there ends it as soon as it runs.
void endOnRequest(TerminationRequests &requests, QWidget &window, std::function<void()> close);

} // namespace vela::app
