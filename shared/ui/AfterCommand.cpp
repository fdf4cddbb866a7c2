#include "shared/ui/AfterCommand.h"

#include <QMetaObject>
#include <QWidget>

namespace after_command {

void Run(QObject* context, std::function<void()> step) {
    if (!context || !step) return;
    // A queued call waits for the event loop, and is dropped with its context.
    QMetaObject::invokeMethod(context, [step = std::move(step)] { step(); }, Qt::QueuedConnection);
}

void Close(QWidget* window) {
    Run(window, [window] { window->close(); });
}

}  // namespace after_command
