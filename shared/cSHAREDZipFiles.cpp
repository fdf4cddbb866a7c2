#include "shared/cSHAREDZipFiles.h"

#include <vector>

#include "shared/EndRequest.h"
#include "shared/cSharedMath.h"
#include "shared/mSHAREDZipModule.h"

namespace {
constexpr int kNamesPerCall = 100;
}

cSHAREDZipFiles::cSHAREDZipFiles() {
    fileList_.Add("querty", "querty");
    listed_.insert("querty");
}

void cSHAREDZipFiles::Setup() {
    fileList_.Clear();
    listed_.clear();
}

// Names are told apart by their exact bytes: "A.eml" and "a.eml" are two files on this system,
// and both go into the archive.
Result<void> cSHAREDZipFiles::AddFile(std::string fileName) {
    if (listed_.count(fileName)) return RunError{errs::ZipFileAlreadyListed, "File is already in Zip List"};
    Result<void> added = fileList_.Add(fileName);
    if (added.ok()) listed_.insert(fileName);
    return added;
}

Result<void> cSHAREDZipFiles::RemoveFile(std::string fileName) {
    if (!listed_.count(fileName)) return RunError{errs::ZipFileNotListed, "File is not in Zip List"};
    for (int i = 1; i <= fileList_.Count(); ++i)
        if (const Result<std::string> item = fileList_.Item(i); item.ok() && item.value() == fileName) {
            listed_.erase(fileName);
            return fileList_.Remove(i);
        }
    return RunError{errs::ZipFileNotListed, "File is not in Zip List"};
}

long cSHAREDZipFiles::MakeZipFile() {
    std::vector<std::string> working(fileList_.begin(), fileList_.end());
    long result = 0;
    std::vector<std::string> nameList(kNamesPerCall);
    for (size_t first = 0; first < working.size();) {
        // The program is ending: the archive is left as it was rather than keep the end waiting.
        if (end_request::Pending()) {
            mSHAREDZipModule::ZpAbandon(zipFileName_);
            return mSHAREDZipModule::ZE_ABORT;
        }
        const auto n = static_cast<size_t>(
            SharedMath().SetToMin(Variant(static_cast<long>(working.size() - first)), Variant(kNamesPerCall)).toLong());
        for (size_t i = 0; i < n; ++i) nameList[i] = working[first + i];
        // The batches gather in one archive, written once with the last of them.
        const bool more = first + n < working.size();
        const long batch = mSHAREDZipModule::ZipArchiveFiles(static_cast<int>(n), zipFileName_, nameList,
                                                             IgnorePath() ? -1 : 0, recurseFolders_, updatingZip_,
                                                             rootDirectory_, more);
        // A later batch that goes well must not hide an earlier one that failed; the archive's own
        // failure (it could not be opened or written) comes with the last batch.
        if (result == 0 || (!more && (batch == mSHAREDZipModule::ZE_ABORT || batch == mSHAREDZipModule::ZE_WRITE)))
            result = batch;
        // An archive that cannot be opened takes no batch.
        if (batch == mSHAREDZipModule::ZE_CREAT || batch == mSHAREDZipModule::ZE_ZIP) break;
        first += n;
    }
    return result;
}

std::string cSHAREDZipFiles::GetLastMessage() const { return mSHAREDZipModule::MessageText(); }

bool cSHAREDZipFiles::Zip(std::string zipName, std::string fileName) {
    Setup();
    AddFile(fileName);
    setZipFileName(zipName);
    return MakeZipFile() == 0;
}
