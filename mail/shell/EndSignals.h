#pragma once
// A session that ends by SIGTERM (or SIGHUP when the terminal goes, SIGINT for a Ctrl+C in it) ends
// the program as the desktop's own session end does. The signal marks the end as asked for at once
// (end_request), so that a long job stops at its next safe point even before a window message runs;
// the end itself runs from the event loop, once.
#include <functional>

class QObject;

namespace end_signals {

// False when the signals could not be taken (the program then ends by them as by default).
bool EndOnSignals(QObject* owner, std::function<void()> onEnd);

}  // namespace end_signals
