#pragma once
// A test that needs the program stopped outright (kill -9, a crash, the OOM killer) at a chosen
// moment runs that part in a child: this test program again, for the current test only, told by a
// variable of its environment which part to play.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>

#include "testing/PeerProcess.h"

namespace testing_support {

// Starts the child with `variable` set to `value`. Its own temporary folders go into `tmpFolder`
// (created; a folder of the test's), so that what a killed child leaves goes with the test.
inline void StartTestAsChild(QProcess& child, const char* variable, const std::string& value,
                             const std::string& tmpFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QString::fromStdString(value));
    QDir().mkpath(QString::fromStdString(tmpFolder));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tmpFolder));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    testing_peers::EndWithTestProgram(child);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromStdString(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name())});
}

}  // namespace testing_support
