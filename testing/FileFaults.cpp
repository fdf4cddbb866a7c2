/*
 * Installs a process-wide file fault hook for the life of a FileFaults object and lowers the
 * process's soft file-size limit for the life of a FileSizeLimit object. Each destructor puts back
 * what its constructor replaced. Rules added with fail are read by the hook at the moment of each
 * file operation, so they can be added or cleared while the hook is in place.
 */
#include "testing/FileFaults.h"

#include <signal.h>
#include <sys/resource.h>

namespace testing_support {

FileFaults::FileFaults() {
    platform::SetFileFaultHook([this](platform::FileOp op, const std::string& path) {
        // Rules are checked in the order they were added, and the first match counts a hit and
        // gives its error. When no rule matches, the hook returns 0, meaning no fault.
        for (auto& r : rules_)
            if (r.op == op && path.find(r.part) != std::string::npos) {
                ++hits_;
                return r.err;
            }
        return 0;
    });
}

FileFaults::~FileFaults() { platform::SetFileFaultHook(nullptr); }

void FileFaults::fail(platform::FileOp op, const std::string& pathPart, int err) {
    rules_.push_back(Rule{op, pathPart, err});
}

void FileFaults::clear() { rules_.clear(); }

FileSizeLimit::FileSizeLimit(long long bytes) {
    // SIGXFSZ is ignored because its default action ends the process when a write passes the
    // limit; ignored, the write fails with EFBIG instead.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim;
    ::getrlimit(RLIMIT_FSIZE, &lim);
    previousSoft_ = lim.rlim_cur;
    lim.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit lim;
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = rlim_t(previousSoft_);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, previousHandler_);
}

}  // namespace testing_support
