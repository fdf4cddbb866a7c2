#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/CaseBlindPath.h"

namespace platform {
namespace {
// Leaked on purpose: the log writes its last lines while the program's statics are torn down.
std::optional<QDateTime>& Fixed() {
    static auto* fixed = new std::optional<QDateTime>;
    return *fixed;
}
std::function<void(int)>& Sleeper() {
    static auto* hook = new std::function<void(int)>;
    return *hook;
}
}  // namespace

QDateTime Now() { return Fixed() ? *Fixed() : QDateTime::currentDateTime(); }
void SetFixedNow(std::optional<QDateTime> when) { Fixed() = std::move(when); }

std::int64_t NowMSecsSinceEpoch() {
    return Fixed() ? Fixed()->toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

int NowMSecsSinceMidnight() {
    if (Fixed()) return Fixed()->time().msecsSinceStartOfDay();
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    constexpr std::int64_t kDay = 86400000;
    const std::int64_t offset = RecentLocalTimes().FromSeconds(std::int64_t(ts.tv_sec)).offsetFromUtc();
    const std::int64_t local = std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + offset * 1000;
    return int((local % kDay + kDay) % kDay);
}

QDateTime NowToTheSecond() {
    if (Fixed()) return *Fixed();
    // time() reads the kernel's coarse clock, which can still show the last second for a few
    // milliseconds after the precise clock (and Now()) have moved on.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return RecentLocalTimes().FromSeconds(std::int64_t(ts.tv_sec));
}

void SleepMs(int ms) {
    if (ms <= 0) return;
    if (Sleeper()) {
        Sleeper()(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetSleepHook(std::function<void(int)> hook) { Sleeper() = std::move(hook); }
}  // namespace platform
