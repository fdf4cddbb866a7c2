#pragma once
// The one clock of the program: every "now" and "today" comes from here so tests can set it.
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
QDateTime Now();                                   // local time
// Now to the second, its offset from UTC that of the local zone (the zone is looked up at most
// once a second): for the many stamps of a busy moment, such as log lines.
QDateTime NowToTheSecond();
// Now as milliseconds since the epoch, and as milliseconds since local midnight: for throttles
// that look at the clock many times a second. Neither asks the system about the zone each time
// (the zone is looked up at most once a second).
std::int64_t NowMSecsSinceEpoch();
int NowMSecsSinceMidnight();
void SetFixedNow(std::optional<QDateTime> when);   // tests: freeze the clock (nullopt: real time)

// The thread's sleep. Tests may take it over to record the waits instead of waiting.
void SleepMs(int ms);
void SetSleepHook(std::function<void(int ms)> hook);  // empty: really sleep
}  // namespace platform
