#pragma once
// The one clock of the program: every "now" and "today" comes from here so tests can set it.
#include <QDateTime>
#include <optional>

namespace platform {
QDateTime Now();                                   // local time
void SetFixedNow(std::optional<QDateTime> when);   // tests: freeze the clock (nullopt: real time)
}  // namespace platform
