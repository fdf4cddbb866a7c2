/*
 * Carries out the zip steps over libzip: ZpInit and ZpSetOptions only store their records in one
 * shared state, and ZpArchive refuses to run until both have been called. ZpArchive turns the
 * listed names into items through Collector. It opens a work file that is a second link to, or a
 * copy of, the archive, adds the items, and either keeps the archive open in Open() for later
 * batches or writes it at once. Write closes the library handle and moves the work file onto the
 * archive. ZipArchiveFiles makes the three calls for one batch and collects the library's printed
 * lines into the message text.
 */
#include "shared/mSHAREDZipModule.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CaseBlindPath.h"
#include "shared/EndRequest.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace mSHAREDZipModule {
namespace {

// Lives as a function-local static shared by every call. ZpArchive checks both flags before it
// does anything.
struct State {
    std::string messageText;
    ZIPUSERFUNCTIONS functions;
    ZPOPT options;
    bool initialised = false;
    bool optionsSet = false;
};
State& S() {
    static State s;
    return s;
}

// Each line gets a newline. With no print routine set, the line is dropped.
void Print(const std::string& line) {
    const std::string text = line + "\n";
    if (S().functions.print) S().functions.print(text.c_str(), text.size());
}

void LogFailure(const std::string& what, int code) {
    SharedLog().AddAction(what + " (zip error " + std::to_string(code) + ")", "ZpArchive", "mSHAREDZipModule");
}

// Join("/a", "b") and Join("/a/", "b") both give "/a/b", and an empty folder gives just the name.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// One file or folder to go into the archive: where it lies and the name it is stored under.
struct Item {
    std::string diskPath;
    std::string entryName;
    bool folder = false;
};

// Turns listed names into items. Names are resolved against the root folder, and the junk and
// recurse flags decide which items appear and what they are called.
class Collector {
public:
    Collector(std::string root, bool junkDir, bool recurse) : root_(std::move(root)), junk_(junkDir), recurse_(recurse) {}

    // False when the name matched nothing that could be read.
    bool AddName(const std::string& listed) {
        // Relative names are joined to the root; a name starting with '/' is used as given.
        std::string name = platform::NormalizeSeparators(listed);
        const bool absolute = !name.empty() && name[0] == '/';
        std::string full = absolute ? name : Join(root_, name);
        if (HasWildcard(BaseName(full))) {
            const auto slash = full.find_last_of('/');
            const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
            const std::string resolvedFolder = platform::ResolvePath(folder);
            auto listing = platform::ListFolder(resolvedFolder, BaseName(full));
            if (!listing) return false;
            bool any = false;
            for (const auto& e : listing.value()) {
                // Without recursion, matched folders are skipped. A pattern that matches only
                // folders therefore counts as matching nothing.
                if (e.facts.isFolder && !recurse_) continue;
                AddResolved(Join(resolvedFolder, e.name), e.facts.isFolder);
                any = true;
            }
            return any;
        }
        const std::string resolved = platform::ResolvePath(full);
        const auto facts = platform::Stat(resolved);
        if (!facts) return false;
        AddResolved(resolved, facts->isFolder);
        return true;
    }

    std::vector<Item>& items() { return items_; }

private:
    // With junk on, the entry is the base name. Otherwise it is the path relative to the root:
    // root "/home/u" and path "/home/u/docs/a.txt" give "docs/a.txt". A path outside the root
    // keeps its whole path without leading slashes, so "/tmp/b" becomes "tmp/b". Folder entries
    // end in "/".
    std::string EntryName(const std::string& path, bool folder) const {
        std::string name;
        if (junk_) {
            name = BaseName(path);
        } else {
            // One trailing slash is removed from the root, but "/" itself is kept so that the
            // check below can spot it.
            const std::string root = root_.size() > 1 && root_.back() == '/' ? root_.substr(0, root_.size() - 1) : root_;
            if (root == "/") name = path.substr(1);
            else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
                name = path.substr(root.size() + 1);
            else
                name = path.substr(path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
        }
        return folder ? name + "/" : name;
    }

    // Folders get an entry of their own only when names keep their folders. With recursion, their
    // contents are added either way. A folder that cannot be listed adds nothing more and reports
    // no failure.
    void AddResolved(const std::string& path, bool folder) {
        if (!folder) {
            items_.push_back({path, EntryName(path, false), false});
            return;
        }
        if (!junk_) items_.push_back({path, EntryName(path, true), true});
        if (!recurse_) return;
        auto listing = platform::ListFolder(path, "*");
        if (!listing) return;
        for (const auto& e : listing.value()) AddResolved(Join(path, e.name), e.facts.isFolder);
    }

    std::string root_;
    bool junk_;
    bool recurse_;
    std::vector<Item> items_;
};

constexpr std::string_view kWorkMark = ".corvex-zip";

// The archive as the zip library is to open it: under its work name, holding what the archive
// holds. False when that could not be made (the log says why).
bool PrepareWorkFile(const std::string& archivePath, const std::string& work) {
    // One a stopped run left holds nothing the archive lacks.
    (void)platform::RemoveFile(work);
    // With no archive there is nothing to carry over, and the library creates the work file.
    if (!platform::Stat(archivePath)) return true;   // a new archive
    // A hard link copies no data and shares the archive's inode. PutWorkInPlace relies on that to
    // tell whether the library rewrote the file.
    if (::link(archivePath.c_str(), work.c_str()) == 0) return true;
    if (SharedFiles().CopyFile(archivePath, work)) return true;
    LogFailure("Could not open the archive " + archivePath + " to update it", ZE_CREAT);
    return false;
}

// The library's work done: the new archive takes the archive's place. An archive the library
// left as it was is the work file itself under its other name. Gives the errno of a failure, else 0.
int PutWorkInPlace(const std::string& work, const std::string& archivePath) {
    // If the work file is missing, nothing was written and 0 is returned. When the work file and
    // the archive still share device and inode, the library left the archive alone, so only the
    // extra name is removed.
    struct stat w {}, a {};
    if (::lstat(work.c_str(), &w) != 0) return 0;   // an archive of nothing is not written
    const bool unchanged = ::lstat(archivePath.c_str(), &a) == 0 && a.st_dev == w.st_dev && a.st_ino == w.st_ino;
    if (!unchanged && ::rename(work.c_str(), archivePath.c_str()) == 0) return 0;
    // errno is saved before RemoveFile can overwrite it.
    const int failed = unchanged ? 0 : errno;
    (void)platform::RemoveFile(work);
    return failed;
}

}  // namespace

// "/d/mail.zip" gives "/d/.mail.zip.corvex-zip", and a name without a folder gives
// ".mail.zip.corvex-zip".
std::string WorkName(const std::string& archivePath) {
    const auto slash = archivePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : archivePath.substr(0, slash + 1);
    return folder + "." + BaseName(archivePath) + std::string(kWorkMark);
}

// A trailing "." plus six letters or digits is stripped first. That way ".a.zip.corvex-zip.ab12cd"
// and ".a.zip.corvex-zip" both match, and at least one character must sit between the leading dot
// and the mark.
bool IsWorkName(std::string_view name) {
    constexpr size_t kSuffix = 7;   // the library's ".ab12cd"
    if (name.size() > kSuffix && name[name.size() - kSuffix] == '.' &&
        std::all_of(name.end() - kSuffix + 1, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        name.remove_suffix(kSuffix);
    return name.size() > 1 + kWorkMark.size() && name[0] == '.' && name.ends_with(kWorkMark);
}

int ZpInit(const ZIPUSERFUNCTIONS& functions) {
    S().functions = functions;
    S().initialised = true;
    return 1;
}

int ZpSetOptions(const ZPOPT& options) {
    S().options = options;
    S().optionsSet = true;
    return 1;
}

namespace {

// An archive opened for batches still to come.
struct OpenArchive {
    std::string zipFileName;
    std::string archivePath;
    std::string work;
    zip_t* za = nullptr;
    int result = ZE_OK;   // the first failure of a file in any batch so far
};
OpenArchive& Open() {
    static OpenArchive open;
    return open;
}

// zip_discard drops every change without writing. Removing the work file then leaves the archive
// untouched, and resetting the record lets the next batch open afresh.
void Discard(OpenArchive& open) {
    if (!open.za) return;
    zip_discard(open.za);
    (void)platform::RemoveFile(open.work);
    open = OpenArchive{};
}

// libzip calls this while the archive is being written. A nonzero answer stops the write, and
// zip_close then fails with ZIP_ER_CANCELLED.
int StopWhenEnding(zip_t*, void*) { return end_request::Pending() ? 1 : 0; }

int OpenForWriting(OpenArchive& open, const std::string& zipFileName) {
    open.zipFileName = zipFileName;
    open.archivePath = platform::ResolvePath(platform::NormalizeSeparators(zipFileName));
    open.work = WorkName(open.archivePath);
    if (!PrepareWorkFile(open.archivePath, open.work)) {
        Print("zip error: could not open " + zipFileName);
        open = OpenArchive{};
        return ZE_CREAT;
    }
    int zerr = 0;
    // ZIP_CREATE opens the existing copy under the work name, or starts an empty archive when
    // there was none.
    open.za = zip_open(open.work.c_str(), ZIP_CREATE, &zerr);
    if (!open.za) {
        (void)platform::RemoveFile(open.work);
        open = OpenArchive{};
        zip_error_t error;
        zip_error_init_with_code(&error, zerr);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        // A file that is not a zip, or a damaged one, gives ZE_ZIP; any other failure to open
        // gives ZE_CREAT.
        const int code = zerr == ZIP_ER_NOZIP || zerr == ZIP_ER_INCONS ? ZE_ZIP : ZE_CREAT;
        Print("zip error: could not open " + zipFileName + ": " + why);
        LogFailure("Could not open the archive " + zipFileName + ": " + why, code);
        return code;
    }
    zip_register_cancel_callback_with_state(open.za, &StopWhenEnding, nullptr, nullptr);
    return ZE_OK;
}

// Puts the items into the open archive. Gives the first failure of a file, else ZE_OK.
int AddItems(zip_t* za, const std::vector<Item>& items, const ZPOPT& opt) {
    int result = ZE_OK;
    for (const Item& item : items) {
        const zip_int64_t existing = zip_name_locate(za, item.entryName.c_str(), 0);
        if (item.folder) {
            // A folder entry already in the archive is left as it is.
            if (existing < 0 && zip_dir_add(za, item.entryName.c_str(), ZIP_FL_ENC_GUESS) < 0) {
                Print("zip warning: could not add " + item.entryName + ": " + zip_strerror(za));
                if (result == ZE_OK) result = ZE_WRITE;
            }
            continue;
        }
        const auto facts = platform::Stat(item.diskPath);
        if (!facts) {
            Print("zip warning: could not open " + item.diskPath);
            LogFailure("Could not open " + item.diskPath, ZE_OPEN);
            if (result == ZE_OK) result = ZE_OPEN;
            continue;
        }
        const time_t mtime = static_cast<time_t>(facts->modified.toSecsSinceEpoch());
        // With update on, an existing entry is kept when the file is not newer than its archived
        // time. An entry without a stored time is always replaced.
        if (opt.fUpdate && existing >= 0) {
            zip_stat_t st;
            if (zip_stat_index(za, static_cast<zip_uint64_t>(existing), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
                !NewerThanArchived(mtime, st.mtime))
                continue;  // the archived copy is as new as the file
        }
        zip_source_t* src = zip_source_file(za, item.diskPath.c_str(), 0, -1);
        if (!src) {
            Print("zip warning: could not read " + item.diskPath + ": " + zip_strerror(za));
            LogFailure("Could not read " + item.diskPath, ZE_READ);
            if (result == ZE_OK) result = ZE_READ;
            continue;
        }
        const zip_int64_t index = zip_file_add(za, item.entryName.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // libzip takes ownership of the source only when the add succeeds, so it is freed
            // here.
            zip_source_free(src);
            Print("zip warning: could not add " + item.entryName + ": " + zip_strerror(za));
            if (result == ZE_OK) result = ZE_WRITE;
            continue;
        }
        // The disk file's time is stored, so a later update run compares against it.
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), mtime, 0);
        // fLevel may hold either a character digit or a plain number: '5' and 5 both give 5.
        // Values above 9 are capped, and 0 keeps libzip's default.
        const int level = opt.fLevel >= '0' ? opt.fLevel - '0' : opt.fLevel;
        if (level > 0)
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(std::min(level, 9)));
        Print(std::string(existing >= 0 ? "updating: " : "  adding: ") + item.entryName);
    }
    return result;
}

// Writes the open archive and puts it in the archive's place. Gives the archive's result.
int Write(OpenArchive& open) {
    const std::string zipFileName = open.zipFileName;
    // libzip writes the new archive beside the work file and renames it into place only when
    // complete; the work file then takes the archive's place.
    if (zip_close(open.za) != 0) {
        // The cancel state and the message are read before Discard releases the handle that holds
        // them.
        const bool stopped = zip_error_code_zip(zip_get_error(open.za)) == ZIP_ER_CANCELLED;
        const std::string why = zip_strerror(open.za);
        Discard(open);
        if (stopped) {
            Print("zip error: stopped writing " + zipFileName + ": the program is ending");
            LogFailure("Stopped writing the archive " + zipFileName + " as the program ends; it is as it was", ZE_ABORT);
            return ZE_ABORT;
        }
        Print("zip error: could not write " + zipFileName + ": " + why);
        LogFailure("Could not write the archive " + zipFileName + ": " + why, ZE_WRITE);
        return ZE_WRITE;
    }
    // After a successful zip_close the handle is gone. The record is cleared before the file move
    // so Open() no longer points at it.
    const int result = open.result;
    const std::string work = open.work, archivePath = open.archivePath;
    open = OpenArchive{};
    if (const int failed = PutWorkInPlace(work, archivePath); failed != 0) {
        const std::string why = std::strerror(failed);
        Print("zip error: could not write " + zipFileName + ": " + why);
        LogFailure("Could not write the archive " + zipFileName + ": " + why, ZE_WRITE);
        return ZE_WRITE;
    }
    // A written archive that is missing files still returns the first file failure of any batch.
    if (result != ZE_OK) LogFailure("The archive " + zipFileName + " lacks files that could not be read", result);
    return result;
}

}  // namespace

// A file time of 101 against an archived 100 counts as not newer, because 101 rounds down to 100;
// 102 against 100 is newer.
bool NewerThanArchived(long long fileTime, long long archivedTime) {
    // An archive keeps a time to the even second below it: a file written at an odd second is as
    // new as its copy one second earlier.
    return fileTime - (fileTime & 1) > archivedTime;
}

bool ArchivedTimes(const std::string& zipFileName, std::unordered_map<std::string, long long>& entries) {
    // The map is cleared first, so a failure leaves it empty.
    entries.clear();
    const std::string path = platform::ResolvePath(platform::NormalizeSeparators(zipFileName));
    if (!platform::Stat(path)) return true;
    int zerr = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &zerr);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, zerr);
        LogFailure("Could not read the archive " + zipFileName + ": " + zip_error_strerror(&error),
                   zerr == ZIP_ER_NOZIP || zerr == ZIP_ER_INCONS ? ZE_ZIP : ZE_CREAT);
        zip_error_fini(&error);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(za, 0);
    entries.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // The names as stored, which are the files' own bytes whatever their encoding.
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        // An entry without a stored time is recorded as 0. A name that appears twice keeps the
        // time of its last entry.
        entries[st.name] = (st.valid & ZIP_STAT_MTIME) ? static_cast<long long>(st.mtime) : 0;
    }
    zip_discard(za);
    return true;
}

void ZpAbandon(const std::string& zipFileName) {
    // The name must be the exact text the opening call used, not its resolved path.
    if (Open().za && Open().zipFileName == zipFileName) Discard(Open());
}

int ZpArchive(int argc, const std::string& zipFileName, const std::vector<std::string>& names, bool more) {
    if (!S().initialised || !S().optionsSet) {
        LogFailure("The zip library was not initialised for " + zipFileName, ZE_LOGIC);
        return ZE_LOGIC;
    }
    // The printing lets window messages run, in which another archive may be made: that one is
    // made whole in one call beside the archive held open, which it leaves alone.
    OpenArchive beside;
    // A call for another archive, for example from window events during printing, uses a local
    // record. That archive is written within the same call and leaves the held archive untouched.
    OpenArchive& open = Open().za && Open().zipFileName != zipFileName ? beside : Open();
    if (&open == &beside) more = false;

    const ZPOPT opt = S().options;
    // An empty root means names are taken relative to the current folder.
    const std::string root = opt.szRootDir.empty() ? std::string(".")
                                                   : platform::ResolvePath(platform::NormalizeSeparators(opt.szRootDir));
    Collector collector(root, opt.fJunkDir != 0, opt.fRecurse != 0);
    int result = ZE_OK;
    // Only the first argc names are used, and never more names than the vector holds.
    const int count = std::min<int>(argc, static_cast<int>(names.size()));
    for (int i = 0; i < count; ++i) {
        if (names[static_cast<size_t>(i)].empty()) continue;
        if (!collector.AddName(names[static_cast<size_t>(i)])) {
            Print("zip warning: name not matched: " + names[static_cast<size_t>(i)]);
            LogFailure("File to zip not found or unreadable: " + names[static_cast<size_t>(i)], ZE_OPEN);
            result = ZE_OPEN;
        }
    }
    if (collector.items().empty() && !open.za) {
        // With `more` and nothing open yet, nothing is reported; a later batch may still add
        // files.
        if (more) return result;   // a later batch may still bring files
        Print("zip error: Nothing to do! (" + zipFileName + ")");
        if (result == ZE_OK) {
            LogFailure("Nothing to add to " + zipFileName, ZE_NONE);
            result = ZE_NONE;
        }
        return result;
    }
    if (!open.za)
        if (const int failed = OpenForWriting(open, zipFileName); failed != ZE_OK) return failed;
    const int added = AddItems(open.za, collector.items(), opt);
    if (result == ZE_OK) result = added;
    // Only the first failure across batches is kept, and Write returns it once the archive is
    // written.
    if (open.result == ZE_OK) open.result = result;
    if (more) return result;
    const int written = Write(open);
    // The return is the write failure if there was one, then the first file failure of any batch,
    // else this batch's result.
    return written != ZE_OK ? written : result;
}

namespace {
// Text after an embedded NUL is dropped. Running window events here is what allows ZpArchive to be
// entered again for another archive.
int PrintToMessageText(const char* text, unsigned long length) {
    std::string piece(text, length);
    const auto nul = piece.find('\0');
    if (nul != std::string::npos) piece.erase(nul);
    S().messageText += piece;
    SharedDelay().RegularDoEvents();  // long archives keep the windows alive
    return 0;
}
// These two are stored in the routine record along with the print routine. One answers 1 with no
// password, and the other blanks the comment buffer in place.
int NoPassword(char*, int, const char*, const char*) { return 1; }
char* EmptyComment(char* comment) {
    comment[0] = '\0';
    return comment;
}
}  // namespace

long ZipArchiveFiles(int count, const std::string& zipFileName, const std::vector<std::string>& names,
                     int ignorePath, int recurseFolders, int updatingZip, const std::string& rootDirectory,
                     bool more) {
    // The text is cleared on every call, so it holds only the latest batch's output.
    S().messageText.clear();
    ZIPUSERFUNCTIONS functions;
    functions.print = &PrintToMessageText;
    functions.password = &NoPassword;
    functions.comment = &EmptyComment;
    ZPOPT options;
    options.fJunkDir = ignorePath;
    options.fRecurse = recurseFolders;
    options.fUpdate = updatingZip;
    options.szRootDir = rootDirectory;
    // The root folder is stored upper-cased, and ZpArchive passes it through platform::ResolvePath
    // before using it.
    for (char& c : options.szRootDir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Level 0 keeps libzip's default compression for every file.
    options.fLevel = 0;
    ZpInit(functions);
    ZpSetOptions(options);
    return ZpArchive(count, zipFileName, names, more);
}

const std::string& MessageText() { return S().messageText; }

}  // namespace mSHAREDZipModule
