#pragma once
// Classifier tests run in their own program folder holding the hash library and the native text
// library, as the program finds them at run time, with an application object for the classifier's
// window side (never shown).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mail/filters/clsHashTable.h"
#include "testing/QtApp.h"
#include "testing/TempFolder.h"

namespace filter_testing {

using testing_support::App;

class ProgramFolder : public testing_support::TempFolder {
public:
    ProgramFolder() : testing_support::TempFolder(true) {
        App();
        for (const char* lib : {"libHash.so", "libGlint2.so"})
            QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/") + QString::fromLatin1(lib),
                        QString::fromStdString(file(lib)));
    }
};

// Every key of a table in record order, with its value.
inline std::vector<std::pair<std::string, float>> Records(const clsHashTable& t) {
    std::vector<std::pair<std::string, float>> out;
    for (int32_t i = 1; i <= t.HighWater; ++i)
        if (!t.RecKey(i).empty()) out.emplace_back(t.RecKey(i), t.RecValue(i));
    return out;
}

inline std::map<std::string, float> Counts(const clsHashTable& t) {
    std::map<std::string, float> out;
    for (auto& [k, v] : Records(t)) out[k] = v;
    return out;
}

inline int32_t SameBucket(const char*, int32_t) { return 0; }

// Count files of a classifier already trained on that many good and spam messages (their words
// left out), so that what a test trains on top decides the scores.
inline void TrainedBefore(const testing_support::TempFolder& folder, int good, int spam) {
    folder.write("HashGood.dat", "Count, String\r\n " + std::to_string(good) + " \r\n");
    folder.write("HashBad.dat", "Count, String\r\n " + std::to_string(spam) + " \r\n");
}

}  // namespace filter_testing
