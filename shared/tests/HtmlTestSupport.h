#pragma once
// A temporary program folder that holds (or lacks) the text libraries, as an installation would.
#include <QFile>
#include <string>

#include "testing/TempFolder.h"

namespace html_test {

class ProgramFolderWithLibraries {
public:
    explicit ProgramFolderWithLibraries(bool withLibraries = true) : dir_(true) {
        if (!withLibraries) return;
        for (const char* name : {"libGlint2.so", "libGlint.so"})
            QFile::copy(QString(CORVEX_BIN_DIR) + "/" + name, QString::fromStdString(dir_.file(name)));
    }
    const testing_support::TempFolder& dir() const { return dir_; }

private:
    testing_support::TempFolder dir_;
};

inline std::string Byte(int c) { return std::string(1, static_cast<char>(c)); }

}  // namespace html_test
