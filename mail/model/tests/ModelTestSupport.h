#pragma once
// Every model test runs in its own program folder with the native text library beside it, as the
// program finds it at run time.
#include <gtest/gtest.h>

#include <QFile>
#include <cstddef>
#include <memory>
#include <string>

#include "testing/TempFolder.h"

namespace model_testing {

// Bytes in Base64 as mail carries them: lines of lineLen characters, each ending in CR LF.
inline std::string Base64(const std::string& bytes, size_t lineLen = 76) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) v |= (unsigned char)bytes[i + 2];
        line += abc[(v >> 18) & 63];
        line += abc[(v >> 12) & 63];
        line += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        line += i + 2 < bytes.size() ? abc[v & 63] : '=';
        if (line.size() >= lineLen) { out += line + "\r\n"; line.clear(); }
    }
    if (!line.empty()) out += line + "\r\n";
    return out;
}

// Every byte value three times, then a line break, a blank and hyphens that are data too.
inline std::string AllBytes() {
    std::string s;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i) s.push_back(char(i));
    s += "\r\n-- \r\n";
    return s;
}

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
