#pragma once
// A small fake file system for tests: chosen file operations on paths that contain a given text fail
// with a given errno, and a file-size limit makes writes beyond it fail as on a full disk.
#include <functional>
#include <string>
#include <vector>

#include "platform/CaseBlindPath.h"

namespace testing_support {

class FileFaults {
public:
    FileFaults();
    ~FileFaults();
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // Every `op` on a path containing `pathPart` fails with `err` (EACCES, ENOSPC, EIO, ...).
    void fail(platform::FileOp op, const std::string& pathPart, int err);
    void clear();
    int hits() const { return hits_; }

private:
    struct Rule {
        platform::FileOp op;
        std::string part;
        int err;
    };
    std::vector<Rule> rules_;
    int hits_ = 0;
};

// While alive, no file of this process can grow beyond `bytes`: a write past it fails with EFBIG,
// which the file layer reports as "Disk full".
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long previousSoft_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace testing_support
