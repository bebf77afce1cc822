#pragma once

#include <functional>

class QObject;

namespace tw {

// SIGTERM, SIGINT and SIGHUP ask the window to close as its close button does (settings saved,
// a modified document offered for saving) instead of ending the process on the spot. The
// request reaches `close` from the event loop, never from inside the signal handler.
void CloseOnTerminationSignals(QObject* owner, std::function<void()> close);

}  // namespace tw
