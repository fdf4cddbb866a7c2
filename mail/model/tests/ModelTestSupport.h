#pragma once
// Every model test runs in its own program folder with the native text library beside it, as the
// program finds it at run time.
#include <gtest/gtest.h>

#include <QFile>
#include <memory>
#include <string>

#include "testing/TempFolder.h"

namespace model_testing {

class ProgramFolder : public testing_support::TempFolder {
public:
    ProgramFolder() : testing_support::TempFolder(true) {
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(file("libGlint2.so")));
    }
};

// Gives each test of the binary such a folder for its whole run.
class PerTestFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { folder_ = std::make_unique<ProgramFolder>(); }
    void OnTestEnd(const ::testing::TestInfo&) override { folder_.reset(); }
    std::unique_ptr<ProgramFolder> folder_;
};

inline const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestFolder);
    return true;
}();

}  // namespace model_testing
