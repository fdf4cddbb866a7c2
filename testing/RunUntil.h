#pragma once
// Lets the event loop run until a condition holds, or a time limit passes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace testing_support {

// True when `done` held before `limitMs` milliseconds had passed (a safety net against a hung
// test, not a measurement).
inline bool RunUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets the event loop run for `ms` milliseconds.
inline void RunFor(int ms) { RunUntil([] { return false; }, ms); }

}  // namespace testing_support
