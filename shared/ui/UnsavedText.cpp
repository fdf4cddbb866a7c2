/*
 * Runs the quit-time close questions over the top-level windows that implement UnsavedTextWindow.
 * A static flag turns away a second round started while the first is still asking.
 */
#include "shared/ui/UnsavedText.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace unsaved_text {

bool EveryWindowLetsGo() {
    static bool asking = false;
    if (asking) return false;
    asking = true;
    // A question lets window messages run, in which another window may go.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<UnsavedTextWindow*>(w)) windows.emplace_back(w);
    bool letGo = true;
    for (const QPointer<QWidget>& w : windows) {
        if (!w || !w->isVisible()) continue;
        auto* holder = dynamic_cast<UnsavedTextWindow*>(w.data());
        if (!holder->HoldsUnsavedText()) continue;
        if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
        if (!holder->MayLoseUnsavedText()) {
            letGo = false;
            break;
        }
    }
    asking = false;
    return letGo;
}

}  // namespace unsaved_text
