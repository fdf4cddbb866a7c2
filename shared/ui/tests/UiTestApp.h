#pragma once
// One QApplication for a window test program (Qt's offscreen platform, set by the test runner).
#include <QApplication>
#include <gtest/gtest.h>

namespace ui_test {
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "corvex-test";
            static char* argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
            new QApplication(argc, argv);
        }
    }
};
inline ::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace ui_test
