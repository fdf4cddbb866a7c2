#pragma once
// Drives a window that the code under test shows modally: the steps run once the window is visible
// inside its modal loop, so no test leaves a loop waiting.
#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

// Runs steps once w shows.
inline void WhenShown(QWidget* w, std::function<void()> steps) {
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, w, steps] {
        if (!w->isVisible()) return;
        t->stop();
        t->deleteLater();
        steps();
    });
    t->start();
}

// Runs steps on the first visible top-level window of that object name (a window the code under
// test makes for itself).
inline void WhenTopLevelShown(const QString& name, std::function<void(QWidget*)> steps) {
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, name, steps] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != name || !w->isVisible()) continue;
            t->stop();
            t->deleteLater();
            steps(w);
            return;
        }
    });
    t->start();
}

// Runs drive on the first visible top-level window of type W once it shows (inside its modal
// display); looks again on each turn of the event loop, and fails the test when it never shows.
template <class W>
void WhenWindowShown(std::function<void(W&)> drive, int triesLeft) {
    QTimer::singleShot(0, [drive, triesLeft] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* win = qobject_cast<W*>(w); win && win->isVisible()) {
                drive(*win);
                return;
            }
        if (triesLeft > 0) WhenWindowShown<W>(drive, triesLeft - 1);
        else ADD_FAILURE() << "the window was not shown";
    });
}

}  // namespace testing_support
