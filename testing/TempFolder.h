#pragma once
// A private temporary folder for one test, removed afterwards. Optionally becomes the program
// folder for the test's lifetime, so nothing is ever written beside the real program.
#include <QTemporaryDir>
#include <string>

namespace testing_support {

class TempFolder {
public:
    explicit TempFolder(bool asProgramFolder = false);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }            // no trailing '/'
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes to a file below the folder (parents created); returns its full path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // Reads a whole file's bytes ("" when missing).
    static std::string read(const std::string& fullPath);

private:
    QTemporaryDir dir_;
    std::string path_;
    bool asProgramFolder_;
    std::string previousProgramFolder_;
    std::string previousLibraryFolder_;
};

}  // namespace testing_support
