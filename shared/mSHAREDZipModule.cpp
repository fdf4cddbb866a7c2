#include "shared/mSHAREDZipModule.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CaseBlindPath.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace mSHAREDZipModule {
namespace {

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

void Print(const std::string& line) {
    const std::string text = line + "\n";
    if (S().functions.print) S().functions.print(text.c_str(), text.size());
}

void LogFailure(const std::string& what, int code) {
    SharedLog().AddAction(what + " (zip error " + std::to_string(code) + ")", "ZpArchive", "mSHAREDZipModule");
}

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

class Collector {
public:
    Collector(std::string root, bool junkDir, bool recurse) : root_(std::move(root)), junk_(junkDir), recurse_(recurse) {}

    // False when the name matched nothing that could be read.
    bool AddName(const std::string& listed) {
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
    std::string EntryName(const std::string& path, bool folder) const {
        std::string name;
        if (junk_) {
            name = BaseName(path);
        } else {
            const std::string root = root_.size() > 1 && root_.back() == '/' ? root_.substr(0, root_.size() - 1) : root_;
            if (root == "/") name = path.substr(1);
            else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
                name = path.substr(root.size() + 1);
            else
                name = path.substr(path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
        }
        return folder ? name + "/" : name;
    }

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
    if (!platform::Stat(archivePath)) return true;   // a new archive
    if (::link(archivePath.c_str(), work.c_str()) == 0) return true;
    if (SharedFiles().CopyFile(archivePath, work)) return true;
    LogFailure("Could not open the archive " + archivePath + " to update it", ZE_CREAT);
    return false;
}

// The library's work done: the new archive takes the archive's place. An archive the library
// left as it was is the work file itself under its other name. Gives the errno of a failure, else 0.
int PutWorkInPlace(const std::string& work, const std::string& archivePath) {
    struct stat w {}, a {};
    if (::lstat(work.c_str(), &w) != 0) return 0;   // an archive of nothing is not written
    const bool unchanged = ::lstat(archivePath.c_str(), &a) == 0 && a.st_dev == w.st_dev && a.st_ino == w.st_ino;
    if (!unchanged && ::rename(work.c_str(), archivePath.c_str()) == 0) return 0;
    const int failed = unchanged ? 0 : errno;
    (void)platform::RemoveFile(work);
    return failed;
}

}  // namespace

std::string WorkName(const std::string& archivePath) {
    const auto slash = archivePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : archivePath.substr(0, slash + 1);
    return folder + "." + BaseName(archivePath) + std::string(kWorkMark);
}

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

int ZpArchive(int argc, const std::string& zipFileName, const std::vector<std::string>& names) {
    if (!S().initialised || !S().optionsSet) {
        LogFailure("The zip library was not initialised for " + zipFileName, ZE_LOGIC);
        return ZE_LOGIC;
    }
    const ZPOPT& opt = S().options;
    const std::string root = opt.szRootDir.empty() ? std::string(".")
                                                   : platform::ResolvePath(platform::NormalizeSeparators(opt.szRootDir));
    Collector collector(root, opt.fJunkDir != 0, opt.fRecurse != 0);
    int result = ZE_OK;
    const int count = std::min<int>(argc, static_cast<int>(names.size()));
    for (int i = 0; i < count; ++i) {
        if (names[static_cast<size_t>(i)].empty()) continue;
        if (!collector.AddName(names[static_cast<size_t>(i)])) {
            Print("zip warning: name not matched: " + names[static_cast<size_t>(i)]);
            LogFailure("File to zip not found or unreadable: " + names[static_cast<size_t>(i)], ZE_OPEN);
            result = ZE_OPEN;
        }
    }
    if (collector.items().empty()) {
        Print("zip error: Nothing to do! (" + zipFileName + ")");
        if (result == ZE_OK) {
            LogFailure("Nothing to add to " + zipFileName, ZE_NONE);
            result = ZE_NONE;
        }
        return result;
    }

    const std::string archivePath = platform::ResolvePath(platform::NormalizeSeparators(zipFileName));
    const std::string work = WorkName(archivePath);
    if (!PrepareWorkFile(archivePath, work)) {
        Print("zip error: could not open " + zipFileName);
        return ZE_CREAT;
    }
    int zerr = 0;
    zip_t* za = zip_open(work.c_str(), ZIP_CREATE, &zerr);
    if (!za) {
        (void)platform::RemoveFile(work);
        zip_error_t error;
        zip_error_init_with_code(&error, zerr);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        const int code = zerr == ZIP_ER_NOZIP || zerr == ZIP_ER_INCONS ? ZE_ZIP : ZE_CREAT;
        Print("zip error: could not open " + zipFileName + ": " + why);
        LogFailure("Could not open the archive " + zipFileName + ": " + why, code);
        return code;
    }

    for (const Item& item : collector.items()) {
        const zip_int64_t existing = zip_name_locate(za, item.entryName.c_str(), 0);
        if (item.folder) {
            if (existing < 0 && zip_dir_add(za, item.entryName.c_str(), ZIP_FL_ENC_GUESS) < 0) {
                Print("zip warning: could not add " + item.entryName + ": " + zip_strerror(za));
                result = ZE_WRITE;
            }
            continue;
        }
        const auto facts = platform::Stat(item.diskPath);
        if (!facts) {
            Print("zip warning: could not open " + item.diskPath);
            LogFailure("Could not open " + item.diskPath, ZE_OPEN);
            result = ZE_OPEN;
            continue;
        }
        const time_t mtime = static_cast<time_t>(facts->modified.toSecsSinceEpoch());
        if (opt.fUpdate && existing >= 0) {
            zip_stat_t st;
            if (zip_stat_index(za, static_cast<zip_uint64_t>(existing), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
                mtime <= st.mtime)
                continue;  // the archived copy is as new as the file
        }
        zip_source_t* src = zip_source_file(za, item.diskPath.c_str(), 0, -1);
        if (!src) {
            Print("zip warning: could not read " + item.diskPath + ": " + zip_strerror(za));
            LogFailure("Could not read " + item.diskPath, ZE_READ);
            result = ZE_READ;
            continue;
        }
        const zip_int64_t index = zip_file_add(za, item.entryName.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(src);
            Print("zip warning: could not add " + item.entryName + ": " + zip_strerror(za));
            result = ZE_WRITE;
            continue;
        }
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), mtime, 0);
        const int level = opt.fLevel >= '0' ? opt.fLevel - '0' : opt.fLevel;
        if (level > 0)
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(std::min(level, 9)));
        Print(std::string(existing >= 0 ? "updating: " : "  adding: ") + item.entryName);
    }

    // libzip writes the new archive beside the work file and renames it into place only when
    // complete; the work file then takes the archive's place.
    if (zip_close(za) != 0) {
        const std::string why = zip_strerror(za);
        zip_discard(za);
        (void)platform::RemoveFile(work);
        Print("zip error: could not write " + zipFileName + ": " + why);
        LogFailure("Could not write the archive " + zipFileName + ": " + why, ZE_WRITE);
        return ZE_WRITE;
    }
    if (const int failed = PutWorkInPlace(work, archivePath); failed != 0) {
        const std::string why = std::strerror(failed);
        Print("zip error: could not write " + zipFileName + ": " + why);
        LogFailure("Could not write the archive " + zipFileName + ": " + why, ZE_WRITE);
        return ZE_WRITE;
    }
    if (result != ZE_OK) LogFailure("The archive " + zipFileName + " lacks files that could not be read", result);
    return result;
}

namespace {
int PrintToMessageText(const char* text, unsigned long length) {
    std::string piece(text, length);
    const auto nul = piece.find('\0');
    if (nul != std::string::npos) piece.erase(nul);
    S().messageText += piece;
    SharedDelay().RegularDoEvents();  // long archives keep the windows alive
    return 0;
}
int NoPassword(char*, int, const char*, const char*) { return 1; }
char* EmptyComment(char* comment) {
    comment[0] = '\0';
    return comment;
}
}  // namespace

long ZipArchiveFiles(int count, const std::string& zipFileName, const std::vector<std::string>& names,
                     int ignorePath, int recurseFolders, int updatingZip, const std::string& rootDirectory) {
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
    for (char& c : options.szRootDir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    options.fLevel = 0;
    ZpInit(functions);
    ZpSetOptions(options);
    return ZpArchive(count, zipFileName, names);
}

const std::string& MessageText() { return S().messageText; }

}  // namespace mSHAREDZipModule
