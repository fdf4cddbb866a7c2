#pragma once
// A fresh component for each test: its own folders, its own log, the clock set, module state reset.
#include <gtest/gtest.h>

#include <QDateTime>
#include <string>

#include "platform/Clock.h"
#include "reminders/engine/modZorbel.h"
#include "shared/cSharedLogging.h"
#include "testing/TempFolder.h"

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
        modZorbel::Reset();
        modZorbel::SetComponentFolder(dir.path());
        SharedLog().OverrideLogFilename(dir.file("Log_Zorbel.txt"));
    }
    void TearDown() override {
        modZorbel::Reset();
        platform::SetFixedNow(std::nullopt);
    }
    // Everything logged so far, buffered action lines included.
    std::string Log() {
        SharedLog().WriteActionsToLog();
        return testing_support::TempFolder::read(SharedLog().CurrentLogFilename());
    }
    static zorbel::Date D(int y, int m, int d) { return zorbel::DateSerial(y, m, d).value(); }

    testing_support::TempFolder dir{true};
};
