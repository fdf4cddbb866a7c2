#include "shared/cSHAREDDelay.h"

#include <QCoreApplication>
#include <cmath>

#include "platform/Clock.h"

namespace {
void Pump() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

float SecondsSinceMidnight() { return float(platform::NowMSecsSinceMidnight()) / 1000.0f; }
}  // namespace

void cSHAREDDelay::newDoEvents() {
    // Windows only pumped when input was waiting; asking Qt to process an empty queue costs as little.
    Pump();
}

void cSHAREDDelay::DoEventss() { Pump(); }

bool cSHAREDDelay::PumpDueAt(float now) const {
    // A time far before the stored one means the day rolled over at midnight.
    return now > nextPump_ || now < nextPump_ - 0.25f;
}

bool cSHAREDDelay::PumpDue() const { return PumpDueAt(SecondsSinceMidnight()); }

void cSHAREDDelay::RegularDoEvents() {
    const float now = SecondsSinceMidnight();
    if (PumpDueAt(now)) {
        Pump();
        nextPump_ = now + 0.25f;
    }
}

void cSHAREDDelay::Delay(float DelaySeconds) {
    if (!(DelaySeconds > 0)) return;
    float whole = std::floor(DelaySeconds);
    float fraction = DelaySeconds - whole;
    if (DelaySeconds >= 1) {
        long halves = 2 * long(whole);
        for (long i = 0; i < halves; ++i) {
            platform::SleepMs(500);
            newDoEvents();
        }
    }
    if (fraction > 0) platform::SleepMs(int(std::lround(fraction * 1000.0f)));
}

void cSHAREDDelay::Sleep(long MS) {
    if (MS <= 0) return;
    if (MS <= 1000)
        platform::SleepMs(int(MS));
    else
        Delay(float(MS) / 1000.0f);
}

cSHAREDDelay& SharedDelay() {
    static auto* delay = new cSHAREDDelay;
    return *delay;
}
