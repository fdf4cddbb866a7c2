#pragma once
// Filter-set tests: each runs in its own program folder (the native text library beside it, which
// cleaning a subject needs) with its own log file, and a filter folder inside it.
#include <gtest/gtest.h>

#include <QFile>
#include <string>

#include "mail/filters/frmFilters.h"
#include "shared/cSharedLogging.h"
#include "testing/TempFolder.h"

namespace filterset_testing {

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
