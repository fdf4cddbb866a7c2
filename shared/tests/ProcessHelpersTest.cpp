/*
 * Checks how often cSHAREDDelay pumps queued events and how it splits waits into sleeps, along
 * with the cSHAREDSubs version text and pointer codes and the cSharedOSInfo Windows names.
 * FixedClock pins the platform clock so each throttle check is deterministic. SleepRecorder logs
 * each sleep through the platform hook. Both undo their hook on destruction, so later tests see
 * the real platform again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/Clock.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedOSInfo.h"
#include "testing/QtApp.h"

namespace {
using testing_support::App;

// Starts on 1 May 2024 at the given time. set and advance keep t and the platform clock in step,
// so advance(100) moves both by exactly 100 ms.
struct FixedClock {
    QDateTime t;
    explicit FixedClock(QTime time) : t(QDate(2024, 5, 1), time) { platform::SetFixedNow(t); }
    ~FixedClock() { platform::SetFixedNow(std::nullopt); }
    void set(QDateTime when) {
        t = when;
        platform::SetFixedNow(t);
    }
    void advance(int ms) { set(t.addMSecs(ms)); }
};

struct SleepRecorder {
    std::vector<std::string> steps;
    SleepRecorder() {
        platform::SetSleepHook([this](int ms) { steps.push_back("sleep " + std::to_string(ms)); });
    }
    ~SleepRecorder() { platform::SetSleepHook(nullptr); }
};

// Posts a queued marker to the application and returns 1 if RegularDoEvents ran it, 0 if not.
// App() must have created the instance first.
int PumpsFor(cSHAREDDelay& d) {
    int count = 0;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++count; }, Qt::QueuedConnection);
    d.RegularDoEvents();
    // A marker that did not run is removed, so it cannot fire during a later pump and make that
    // call count 2.
    if (count == 0) QCoreApplication::removePostedEvents(QCoreApplication::instance());
    return count;
}
}  // namespace

// From 12:00:00, 100 ms after a pump is too soon and 300 ms is enough, so the limit lies between
// the two.
TEST(ProcessHelpers, ThrottlePumpsAtMostEveryQuarterSecondAndAcrossMidnight) {
    App();
    FixedClock clock(QTime(12, 0, 0));
    cSHAREDDelay d;
    EXPECT_EQ(PumpsFor(d), 1);  // first call on a new instance
    clock.advance(100);
    EXPECT_EQ(PumpsFor(d), 0);
    clock.advance(200);
    EXPECT_EQ(PumpsFor(d), 1);
    clock.advance(300);
    EXPECT_EQ(PumpsFor(d), 1);

    clock.set(QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59, 950)));
    EXPECT_EQ(PumpsFor(d), 1);
    clock.advance(100);  // just after midnight: the stored time lies late on the previous day
    EXPECT_EQ(PumpsFor(d), 1);
}

// Delay takes seconds and Sleep takes milliseconds. 2.5 s gives five 500 ms sleeps, 0.3 s gives
// one sleep of 300, 1000 ms is a single sleep, and 1500 ms is three halves.
TEST(ProcessHelpers, DelaySleepsInHalfSecondsPumpingBetweenAndTheRestInOne) {
    App();
    SleepRecorder rec;
    cSHAREDDelay d;
    d.Delay(2.5f);
    EXPECT_EQ(rec.steps, (std::vector<std::string>{"sleep 500", "sleep 500", "sleep 500", "sleep 500", "sleep 500"}));
    rec.steps.clear();
    d.Delay(0.3f);
    EXPECT_EQ(rec.steps, std::vector<std::string>{"sleep 300"});
    rec.steps.clear();
    d.Delay(3);
    EXPECT_EQ(rec.steps.size(), 6u);
    rec.steps.clear();
    d.Sleep(1000);
    EXPECT_EQ(rec.steps, std::vector<std::string>{"sleep 1000"});
    rec.steps.clear();
    d.Sleep(1500);
    EXPECT_EQ(rec.steps, (std::vector<std::string>{"sleep 500", "sleep 500", "sleep 500"}));
    rec.steps.clear();
    // Zero and negative waits must record no sleep at all.
    d.Delay(0);
    d.Delay(-2);
    d.Sleep(-5);
    EXPECT_TRUE(rec.steps.empty());
}

TEST(ProcessHelpers, VersionPointerAndSystemNames) {
    EXPECT_EQ(cSHAREDSubs::VersionText("2.0.15"), "2.0.15");
    EXPECT_EQ(cSHAREDSubs::VersionText("3.01"), "3.1.0");
    cSHAREDSubs subs;
    EXPECT_EQ(subs.AppVersion(), "0.1.0");
    subs.BusyMouse();
    EXPECT_EQ(cSHAREDSubs::MousePointer(), 11);
    subs.BusyBGmouse();
    EXPECT_EQ(cSHAREDSubs::MousePointer(), 13);
    subs.NormalMouse();
    EXPECT_EQ(cSHAREDSubs::MousePointer(), 0);
    EXPECT_FALSE(subs.InIDE());

    struct Case {
        long platform, major, minor;
        const char* name;
    } cases[] = {{2, 10, 0, "WINNT7+"}, {2, 6, 0, "Vista/Svr2008"}, {2, 6, 1, "WINNT6+"}, {2, 5, 0, "Win2K"},
                 {2, 5, 1, "WinXP"},    {2, 5, 2, "XP64/Svr2003"},  {2, 5, 3, "WINNT5+"}, {2, 4, 0, "WinNT"},
                 {1, 4, 0, "Win95"},    {1, 4, 10, "Win98"},        {1, 4, 90, "WinME"},  {1, 4, 3, "WIN32"},
                 {0, 6, 0, ""}};
    // With platform 2 the minor version picks the name, and a minor outside the table falls back
    // to a family name such as WINNT5+.
    for (auto& c : cases) EXPECT_EQ(cSharedOSInfo::NameForWindows(c.platform, c.major, c.minor), c.name);
    // This is no Windows system: no platform, and no short name in the log header or error report.
    EXPECT_EQ(cSharedOSInfo().GetWinPlatform(), 0);
    EXPECT_EQ(cSharedOSInfo().fOSName(), "");
}
