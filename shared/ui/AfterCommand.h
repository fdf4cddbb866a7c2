#pragma once
// A window's own menu or toolbar is often what asks it to close, or to end the program. Doing that
// inside the command would delete the window, and with it the menu, while the menu is still
// handling the click that ran the command. These helpers hold such a step back until the command
// has returned and the event loop turns again. Call them last in a command: anything after them
// that lets window messages run would run the step there, under the menu again.
#include <functional>

class QObject;
class QWidget;

namespace after_command {

// Runs step once the running command has returned; not at all when `context` is gone by then.
void Run(QObject* context, std::function<void()> step);

// Closes the window then, through its own close request (so any question it asks is asked).
void Close(QWidget* window);

}  // namespace after_command
