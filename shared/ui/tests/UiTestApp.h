#pragma once
// One QApplication for a window test program (Qt's offscreen platform, set by the test runner).
#include <QApplication>
#include <gtest/gtest.h>

#include "testing/QtApp.h"

namespace ui_test {
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) testing_support::App();
    }
};
inline ::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace ui_test
