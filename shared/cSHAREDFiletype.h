#pragma once
// A reference to one file as the object listings deliver it.
#include <QDateTime>
#include <cstdint>
#include <string>

#include "platform/Result.h"

class cSHAREDFiletype {
public:
    std::string strFilenameOnly;
    std::string strPathOnly;      // with its trailing separator
    std::string strRelativePath;  // below a recursive listing's base folder, with its trailing separator
    QDateTime dFileCreateDate;
    QDateTime dFileModDate;
    std::int64_t lFileSize = 0;
    std::string strContent;       // filled by ReadFileWithContent only

    std::string PathPlusFile() const { return strPathOnly + strFilenameOnly; }
    std::string RelativePathPlusFile() const { return strRelativePath + strFilenameOnly; }

    // Both fail with "File not found" for a missing file, after the names are set.
    Result<void> ReadFile(const std::string& Filename);
    Result<void> ReadFileWithContent(const std::string& Filename);
};
