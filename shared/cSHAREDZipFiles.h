#pragma once
#include <set>
// Collects file names and options and makes a zip archive of the listed files, at most 100 names to
// a library call.
#include <string>

#include "platform/Collection.h"
#include "platform/Result.h"

namespace errs {
inline constexpr long ZipFileAlreadyListed = -2147219503;  // "File is already in Zip List"
inline constexpr long ZipFileNotListed = -2147219502;      // "File is not in Zip List"
}  // namespace errs

class cSHAREDZipFiles {
public:
    cSHAREDZipFiles();

    void Setup();   // empties the list, the "querty" placeholder of a new builder included
    Result<void> AddFile(std::string fileName);
    Result<void> RemoveFile(std::string fileName);

    std::string ZipFileName() const { return zipFileName_; }
    void setZipFileName(const std::string& name) { zipFileName_ = name; }
    bool RecurseFolders() const { return recurseFolders_ == 1; }
    void setRecurseFolders(bool on) { recurseFolders_ = on ? 1 : 0; }
    bool IgnorePath() const { return ignorePath_ == 1; }
    void setIgnorePath(bool on) { ignorePath_ = on ? 1 : 0; }
    bool UpdatingZip() const { return updatingZip_ == 1; }
    void setUpdatingZip(bool on) { updatingZip_ = on ? 1 : 0; }
    std::string RootDirectory() const { return rootDirectory_; }
    void setRootDirectory(const std::string& folder) { rootDirectory_ = folder; }
    bool Encrypted() const { return encrypted_ == 1; }
    void setEncrypted(bool on) { encrypted_ = on ? 1 : 0; }
    bool IncludeSystemFiles() const { return includeSystemFiles_ == 1; }
    void setIncludeSystemFiles(bool on) { includeSystemFiles_ = on ? 1 : 0; }

    long ZipFileCount() const { return fileList_.Count() - 1; }
    // 0: every batch went into the archive; otherwise the first batch's failure code.
    long MakeZipFile();
    std::string GetLastMessage() const;
    bool Zip(std::string zipName, std::string fileName);

private:
    platform::Collection<std::string> fileList_;
    std::set<std::string> listed_;
    std::string zipFileName_;
    int recurseFolders_ = 0;
    int ignorePath_ = 0;
    int updatingZip_ = 0;
    std::string rootDirectory_ = "\\";
    int encrypted_ = 0;
    int includeSystemFiles_ = 0;
};
