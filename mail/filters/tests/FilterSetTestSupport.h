#pragma once
// Filter-set tests: each runs in its own program folder (the native text library beside it, which
// cleaning a subject needs) with its own log file, and a filter folder inside it.
#include <gtest/gtest.h>

#include <QFile>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mail/filters/frmFilters.h"
#include "shared/cSharedLogging.h"
#include "testing/TempFolder.h"

namespace filterset_testing {

// A rule filter of (field, comparison, text) rules.
inline std::shared_ptr<clsFilterNew> Filter(const std::string& name, std::vector<std::array<std::string, 3>> rules,
                                            const std::string& action, const std::string& dest = {},
                                            bool stop = false, int category = 0) {
    auto f = std::make_shared<clsFilterNew>();
    f->FilterName = name;
    int i = 0;
    for (auto& [field, how, text] : rules) {
        ++i;
        f->setFields(i, field);
        (void)f->setComparisons(i, how);
        (void)f->setStrings(i, text);
    }
    f->RuleCount = i;
    f->Action = action;
    f->DestFolder = dest;
    f->StopProcessing = stop;
    f->Category = category;
    return f;
}

class FilterSetTest : public ::testing::Test {
protected:
    FilterSetTest() : dir(true) {
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(dir.file("libGlint2.so")));
        SharedLog().WriteActionsToLog();
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        folder = dir.path() + "/Filters";
        dir.write("Filters/.keep", "");
    }

    // Everything logged so far.
    std::string Log() {
        SharedLog().WriteActionsToLog();
        return testing_support::TempFolder::read(dir.file("log.txt"));
    }
    std::string Read(const std::string& name) const { return testing_support::TempFolder::read(folder + "/" + name); }
    std::string Write(const std::string& name, const std::string& text) const { return dir.write("Filters/" + name, text); }
    bool Exists(const std::string& name) const { return QFile::exists(QString::fromStdString(folder + "/" + name)); }

    testing_support::TempFolder dir;
    std::string folder;
};

}  // namespace filterset_testing
