#include "platform/CaseBlindPath.h"
#include "platform/FolderReads.h"

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
namespace {

// Leaked on purpose: files are still written while the program's statics are torn down.
FileFaultHook& Hook() {
    static auto* hook = new FileFaultHook;
    return *hook;
}

int Fault(FileOp op, const std::string& path) {
    if (!Hook()) return 0;
    return Hook()(op, path);
}

QString Fold(std::string_view name) {
    return QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))).toCaseFolded();
}

std::string ParentOf(const std::string& path) {
    size_t p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return path.substr(0, p);
}

std::string BaseOf(const std::string& path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// A folder's names by their folded form, kept while the folder's modification time says nobody
// changed it. Our own creates, renames and erases update the index in place, so saving one file
// after another into a big folder never lists it again; a change by anyone else moves the folder's
// time and the next look-up lists the folder afresh.
struct FolderNames {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    // Every name on disk under its folded form; several case variants sorted by bytes.
    std::unordered_map<QString, std::vector<std::string>> byFolded;
};

std::unordered_map<std::string, FolderNames>& NameCache() {
    static auto* cache = new std::unordered_map<std::string, FolderNames>;
    return *cache;
}

std::atomic<std::uint64_t> folderReads{0};

void Forget(const std::string& folder) { NameCache().erase(folder); }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Matches(const FolderNames& f, const struct stat& st) {
    return f.dev == st.st_dev && f.ino == st.st_ino && SameTime(f.mtime, st.st_mtim);
}

void AddName(FolderNames& f, const std::string& name) {
    std::vector<std::string>& v = f.byFolded[Fold(name)];
    auto at = std::lower_bound(v.begin(), v.end(), name);
    if (at == v.end() || *at != name) v.insert(at, name);
}

void DropName(FolderNames& f, const std::string& name) {
    auto it = f.byFolded.find(Fold(name));
    if (it == f.byFolded.end()) return;
    std::erase(it->second, name);
    if (it->second.empty()) f.byFolded.erase(it);
}

// A listing may be kept only when a later change by anyone must move the folder's time: the folder
// was last changed in an earlier tick of the file system's clock than the one the listing began in.
// A file system that stamps whole seconds only may stamp two seconds alike.
bool ListingOutlivesItsTick(const timespec& mtime, const timespec& listedAt) {
    if (mtime.tv_nsec == 0) return mtime.tv_sec + 2 < listedAt.tv_sec;
    return mtime.tv_sec < listedAt.tv_sec || (mtime.tv_sec == listedAt.tv_sec && mtime.tv_nsec < listedAt.tv_nsec);
}

// The folder as looked at just now, and the moment before that look.
struct FolderLook {
    struct stat st;
    timespec before;
};

std::optional<FolderLook> LookAtFolder(const std::string& folder) {
    FolderLook look;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &look.before);
    if (::stat(folder.c_str(), &look.st) != 0) return std::nullopt;
    return look;
}

// The names registered as the program's own files, folded.
std::unordered_set<QString>& OwnNames() {
    static auto* names = new std::unordered_set<QString>;
    return *names;
}

// One pass over the folder for the variants of one name; nothing is kept.
std::vector<std::string> ScanForVariants(const std::string& folder, const QString& wanted) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    const QByteArray wantedBytes = wanted.toUtf8();
    while (dirent* e = ::readdir(dir)) {
        // A folded name has as many bytes as the name in the common cases; only those are folded.
        const size_t len = std::strlen(e->d_name);
        if (len != size_t(wantedBytes.size()) && !std::any_of(e->d_name, e->d_name + len, [](char c) { return c & 0x80; }))
            continue;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (Fold(e->d_name) == wanted) found.push_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// The existing names in `folder` that equal `name` but for case, sorted by bytes. `look` is the
// folder's state when the caller has just taken it.
std::vector<std::string> FindVariants(const std::string& folder, const std::string& name,
                                      std::optional<FolderLook> look = std::nullopt) {
    if (!look) look = LookAtFolder(folder);
    if (!look || !S_ISDIR(look->st.st_mode)) return {};
    const struct stat& st = look->st;
    const timespec& listedAt = look->before;
    QString wanted = Fold(name);
    auto& cache = NameCache();
    auto it = cache.find(folder);
    if (it != cache.end() && Matches(it->second, st)) {
        auto hit = it->second.byFolded.find(wanted);
        return hit == it->second.byFolded.end() ? std::vector<std::string>() : hit->second;
    }
    ++folderReads;
    // The program's own files are a handful of names in each folder: looking for one of them in a
    // folder of tens of thousands of messages must not index every message's name.
    if (OwnNames().count(wanted)) return ScanForVariants(folder, wanted);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    FolderNames entry;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        AddName(entry, e->d_name);
    }
    ::closedir(dir);
    std::vector<std::string> found;
    if (auto hit = entry.byFolded.find(wanted); hit != entry.byFolded.end()) found = hit->second;
    if (ListingOutlivesItsTick(st.st_mtim, listedAt)) {
        if (cache.size() > 256) cache.clear();
        entry.dev = st.st_dev;
        entry.ino = st.st_ino;
        entry.mtime = st.st_mtim;
        cache[folder] = std::move(entry);
    } else if (it != cache.end()) {
        cache.erase(it);
    }
    return found;
}

// The existing name in `folder` that equals `name` but for case, or "" when there is none.
std::string FindVariant(const std::string& folder, const std::string& name,
                        std::optional<FolderLook> look = std::nullopt) {
    std::vector<std::string> all = FindVariants(folder, name, std::move(look));
    return all.empty() ? std::string() : all.front();
}

// One change of our own to a folder's names. Made before the change, it notes whether the folder's
// index is still current; Done() then applies the change to the index and takes the folder's new
// time, or forgets the index when it was not current or the change failed.
class OwnChange {
public:
    explicit OwnChange(std::string folder) : folder_(std::move(folder)) {
        auto& cache = NameCache();
        auto it = cache.find(folder_);
        struct stat st;
        current_ = it != cache.end() && ::stat(folder_.c_str(), &st) == 0 && Matches(it->second, st);
    }
    void Added(const std::string& name) { added_.push_back(name); }
    void Dropped(const std::string& name) { dropped_.push_back(name); }
    void Done(bool ok) {
        auto& cache = NameCache();
        auto it = cache.find(folder_);
        struct stat st;
        if (!ok || !current_ || it == cache.end() || ::stat(folder_.c_str(), &st) != 0) {
            Forget(folder_);
            return;
        }
        for (const std::string& n : dropped_) DropName(it->second, n);
        for (const std::string& n : added_) AddName(it->second, n);
        it->second.dev = st.st_dev;
        it->second.ino = st.st_ino;
        it->second.mtime = st.st_mtim;
    }

private:
    std::string folder_;
    bool current_ = false;
    std::vector<std::string> added_, dropped_;
};

FileFacts FactsFrom(const struct statx& sx, LocalTimes& times, bool birthTime) {
    FileFacts f;
    f.isFolder = S_ISDIR(sx.stx_mode);
    f.size = std::int64_t(sx.stx_size);
    f.mode = sx.stx_mode;
    f.modifiedSecs = std::int64_t(sx.stx_mtime.tv_sec);
    f.device = std::uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    f.modified = times.FromSeconds(f.modifiedSecs);
    if (birthTime)
        f.created = times.FromSeconds((sx.stx_mask & STATX_BTIME) ? std::int64_t(sx.stx_btime.tv_sec)
                                                                  : std::int64_t(sx.stx_ctime.tv_sec));
    return f;
}

bool StatAt(int dirfd, const char* path, FileFacts& out, LocalTimes& times, bool birthTime = true, int flags = 0) {
    struct statx sx;
    if (::statx(dirfd, path, flags, birthTime ? STATX_BASIC_STATS | STATX_BTIME : STATX_BASIC_STATS, &sx) != 0)
        return false;
    out = FactsFrom(sx, times, birthTime);
    return true;
}

// ".<target name, at most 200 bytes>.corvex-new-XXXXXX", as CreateReplacement makes them. Once every
// byte is written and flushed, one that is to become a file of a name nobody holds is renamed
// ".<target name>.corvex-whole-XXXXXX" before it takes that name: only such a one is known to be
// whole. The program's name in the mark keeps them apart from a user's files, which the sweep of
// leftovers must never take for its own (".notes.new-backup" is one a user may well write; the
// forms ".new-" and ".whole-" of earlier versions are therefore left alone).
constexpr std::string_view kReplacementMark = ".corvex-new-";
constexpr std::string_view kWholeMark = ".corvex-whole-";
constexpr std::size_t kReplacementSuffix = 6;
constexpr std::size_t kReplacementBaseBytes = 200;   // of the target's name; a longer one is cut

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool MatchFrom(std::string_view p, std::string_view n) {
    size_t pi = 0, ni = 0, starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || FoldAscii(p[pi]) == FoldAscii(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

Result<void> Errno(int e) { return ErrorFromErrno(e); }

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }

std::uint64_t FolderReads() { return folderReads.load(); }

RunError ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT: return MakeError(errs::FileNotFound);
    case ENOTDIR: return MakeError(errs::PathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return MakeError(errs::PermissionDenied);
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return MakeError(errs::DiskFull);
    case EEXIST: return MakeError(errs::FileExists);
    case EIO: return MakeError(errs::DeviceIO);
    case EMFILE:
    case ENFILE: return MakeError(errs::TooManyFiles);
    case EXDEV: return MakeError(errs::RenameAcrossDrives);
    case ENOMEM: return MakeError(errs::OutOfMemory);
    case EBADF: return MakeError(errs::BadFileName);
    case ENAMETOOLONG: return RunError{errs::BadFileName, "File name too long"};
    default: return MakeError(errs::PathFileAccess);
    }
}

std::string NormalizeSeparators(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*" || pattern.empty()) return true;
    return MatchFrom(pattern, name);
}

namespace {
// ResolvePath; `found` gets what the look at the path as spelled saw when the path exists exactly
// as spelled (a mode of 0 otherwise).
std::string Resolve(std::string_view in, bool& exists, struct stat* found) {
    exists = false;
    if (found) found->st_mode = 0;
    std::string path = NormalizeSeparators(in);
    if (path.empty()) return path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        exists = true;
        if (found) *found = st;
        return path;
    }

    bool absolute = path[0] == '/';
    bool trailing = path.size() > 1 && path.back() == '/';
    std::string out = absolute ? "/" : "";
    bool resolving = true;
    size_t i = 0;
    // A path that exists up to some folder exists exactly up to there: every component before it
    // was found as spelled. Typically only the last name is new (a file about to be created), so
    // the look from the end saves a look at each component from the root. The one look at the
    // last name's own folder also serves its case-blind search there.
    std::optional<FolderLook> parentLook;
    size_t parentEnd = std::string::npos;
    for (size_t end = path.find_last_of('/'); end != std::string::npos && end > 0;
         end = path.find_last_of('/', end - 1)) {
        const std::string prefix = path.substr(0, end);
        if (prefix.find("/..") != std::string::npos || prefix.rfind("..", 0) == 0) break;  // keep ".." to the walk
        if (parentEnd == std::string::npos && !trailing) {
            parentEnd = end;
            parentLook = LookAtFolder(prefix);
            // A link to nothing cannot be looked at as a folder, yet it is there as spelled.
            if (!parentLook && ::lstat(prefix.c_str(), &st) != 0) continue;
        } else if (::lstat(prefix.c_str(), &st) != 0) {
            continue;
        }
        for (size_t k = 0; k < end;) {
            size_t j = path.find('/', k);
            if (j == std::string::npos || j > end) j = end;
            if (j > k) out.append(path, k, j - k).push_back('/');
            k = j + 1;
        }
        i = end + 1;
        break;
    }
    // The whole path was just found absent as spelled: its last name needs no second look.
    // (With a closing '/' it was looked at as a folder only.)
    const std::string whole = trailing ? std::string() : path;
    bool lastUnsure = false;   // the last component was "." or "..", not looked at
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string comp = path.substr(i, j - i);
        i = j + 1;
        if (comp.empty()) continue;
        std::string folder = out.empty() ? "." : (out == "/" ? "/" : out.substr(0, out.size() - 1));
        std::string name = comp;
        lastUnsure = comp == "." || comp == "..";
        if (resolving && !lastUnsure) {
            std::string candidate = out + comp;
            if (candidate == whole || ::lstat(candidate.c_str(), &st) != 0) {
                // The folder looked at above is this one when the walk began right below it.
                const bool looked = candidate == whole && parentLook && folder == std::string_view(path).substr(0, parentEnd);
                std::string variant = FindVariant(folder, comp, looked ? parentLook : std::nullopt);
                if (variant.empty())
                    resolving = false;
                else
                    name = variant;
            }
        }
        out += name;
        out += '/';
    }
    if (out.size() > 1 && !trailing) out.pop_back();
    exists = resolving && ((!lastUnsure && !trailing) || ::lstat(out.c_str(), &st) == 0);
    return out;
}
}  // namespace

bool AddOwnFileNames(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) OwnNames().insert(Fold(n));
    return true;
}

std::size_t IndexedNameCount(std::string_view folder) {
    std::string key = NormalizeSeparators(folder);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    auto it = NameCache().find(key);
    if (it == NameCache().end()) return 0;
    std::size_t n = 0;
    for (const auto& [folded, variants] : it->second.byFolded) n += variants.size();
    return n;
}

std::string ResolvePath(std::string_view in) {
    bool exists = false;
    return Resolve(in, exists, nullptr);
}

std::string ResolvePath(std::string_view in, bool& exists) { return Resolve(in, exists, nullptr); }

mode_t EntryMode(std::string_view in) {
    bool exists = false;
    struct stat st;
    const std::string p = Resolve(in, exists, &st);
    if (!exists) return 0;
    if (st.st_mode != 0 && !S_ISLNK(st.st_mode)) return st.st_mode;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

LocalTimes::LocalTimes() { ::tzset(); }

int LocalTimes::OffsetAt(std::int64_t secs) {
    // Zones change their offset on the quarter hour at the finest.
    const std::int64_t bucket = secs >= 0 ? secs / 900 : -((899 - secs) / 900);
    if (bucket == lastBucket_) return lastOffset_;
    const time_t t = time_t(secs);
    struct tm tm {};
    if (::localtime_r(&t, &tm) == nullptr) return 0;
    lastBucket_ = bucket;
    lastOffset_ = int(tm.tm_gmtoff);
    return lastOffset_;
}

QDateTime LocalTimes::FromSeconds(std::int64_t secs) {
    return QDateTime::fromSecsSinceEpoch(qint64(secs), Qt::OffsetFromUTC, OffsetAt(secs));
}

QDateTime LocalTimes::FromWallTime(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid()) return QDateTime(date, time);
    const std::int64_t wall = (date.toJulianDay() - 2440588) * 86400 + time.msecsSinceStartOfDay() / 1000;
    const int offset = OffsetAt(wall - OffsetAt(wall));
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

// One file's facts at a time come many times a second while mail is stored: the zone is looked at
// again only when a second has passed since the last look, so a change of zone still shows at once
// to a person, while a run of saves does not ask the disk about the zone for every file.
LocalTimes& RecentLocalTimes() {
    thread_local std::optional<LocalTimes> times;
    thread_local std::int64_t takenAt = INT64_MIN;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (!times || now.tv_sec != takenAt) {
        times.emplace();
        takenAt = now.tv_sec;
    }
    return *times;
}

std::optional<FileFacts> Stat(std::string_view path) {
    bool exists = false;
    std::string p = ResolvePath(path, exists);
    if (p.empty() || !exists) return std::nullopt;
    FileFacts f;
    if (!StatAt(AT_FDCWD, p.c_str(), f, RecentLocalTimes())) return std::nullopt;
    return f;
}

namespace {

// The mark a replacement file's name carries (kReplacementMark or kWholeMark), or an empty view
// for a name this layer never gives.
std::string_view ReplacementMark(std::string_view name) {
    if (name.size() < 1 + kReplacementSuffix || name[0] != '.') return {};
    for (char c : name.substr(name.size() - kReplacementSuffix))
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    const std::string_view rest = name.substr(0, name.size() - kReplacementSuffix);
    for (std::string_view mark : {kReplacementMark, kWholeMark})
        if (rest.size() >= 1 + 1 + mark.size() && rest.substr(rest.size() - mark.size()) == mark) return mark;
    return {};
}

}  // namespace

bool IsReplacementName(std::string_view name) { return !ReplacementMark(name).empty(); }

namespace {

// A replacement file older than this was left by a program that stopped while it wrote: no write
// of ours takes that long between creating the file and renaming it.
constexpr std::int64_t kStaleAfterSecs = 60;

// The replacement files this process is writing, under the names they bear now, with the file each
// one is (its device and inode, which a rename keeps). Where this process is a folder's only writer,
// a replacement file there that is none of these was left by a program that stopped, however young.
struct Underway {
    std::mutex lock;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> files;
};
Underway& UnderwayFiles() {
    static Underway underway;
    return underway;
}
void BeginUnderway(const std::string& path, int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    Underway& u = UnderwayFiles();
    const std::lock_guard<std::mutex> held(u.lock);
    u.files[path] = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}
void RenameUnderway(const std::string& from, const std::string& to) {
    Underway& u = UnderwayFiles();
    const std::lock_guard<std::mutex> held(u.lock);
    auto node = u.files.extract(from);
    if (!node) return;
    node.key() = to;
    u.files.insert(std::move(node));
}
void EndUnderway(const std::string& path) {
    Underway& u = UnderwayFiles();
    const std::lock_guard<std::mutex> held(u.lock);
    u.files.erase(path);
}
bool IsUnderway(const struct stat& st) {
    Underway& u = UnderwayFiles();
    const std::lock_guard<std::mutex> held(u.lock);
    for (const auto& [path, file] : u.files)
        if (file.first == std::uint64_t(st.st_dev) && file.second == std::uint64_t(st.st_ino)) return true;
    return false;
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to);

// A replacement file that a stopped program left: its size, and whether it was marked whole.
struct Leftover {
    std::string name;
    std::int64_t size = 0;
    bool whole = false;
};

// `onlyWriter`: no other program writes in the folder, so every replacement file that this process
// is not writing is stale, however young; otherwise only one older than kStaleAfterSecs is.
bool IsStaleReplacement(int dfd, const char* name, const timespec& now, Leftover* found = nullptr,
                        bool onlyWriter = false) {
    const std::string_view mark = ReplacementMark(name);
    if (mark.empty()) return false;
    struct stat st;
    if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    if (found) *found = Leftover{name, std::int64_t(st.st_size), mark == kWholeMark};
    if (onlyWriter) return !IsUnderway(st);
    return st.st_mtim.tv_sec + kStaleAfterSecs < now.tv_sec;
}

// The name of the file a replacement was to become; empty when CreateReplacement had to cut it.
std::string ReplacementTarget(std::string_view name) {
    const std::string_view mark = ReplacementMark(name);
    const std::string_view base = name.substr(1, name.size() - 1 - mark.size() - kReplacementSuffix);
    return base.size() >= kReplacementBaseBytes ? std::string() : std::string(base);
}

// A folder's names as just read, to look the leftovers' files up in. Each is folded once, when the
// first look-up comes: a folder of many leftovers is not read through once for each.
class ListedNames {
public:
    void Add(std::string_view name) {
        if (indexed_) {
            folded_.insert(Fold(name));
            return;
        }
        names_.append(name).push_back('\0');
    }
    bool Holds(std::string_view name) const {
        if (!indexed_) {
            for (std::size_t at = 0; at < names_.size();) {
                const std::size_t end = names_.find('\0', at);
                folded_.insert(Fold(std::string_view(names_).substr(at, end - at)));
                at = end + 1;
            }
            names_.clear();
            names_.shrink_to_fit();
            indexed_ = true;
        }
        return folded_.count(Fold(name)) != 0;
    }

private:
    struct FoldedHash {
        std::size_t operator()(const QString& s) const { return qHash(s); }
    };
    mutable std::string names_;   // until the first look-up: each name ended by a NUL
    mutable std::unordered_set<QString, FoldedHash> folded_;
    mutable bool indexed_ = false;
};

// Whether the file a replacement was to become stands, in any case of its name. `listed`: the
// folder's names as just read, where the caller has them.
bool TargetStands(const std::string& folder, const std::string& target, const ListedNames* listed = nullptr) {
    struct stat st;
    if (::lstat((folder + "/" + target).c_str(), &st) == 0) return true;
    if (!listed) return !FindVariants(folder, target).empty();
    return listed->Holds(target);
}

// The files of a folder that may have no other copy: a whole replacement file of one of them is
// kept. A pattern for a store folder ("*.EML"); a list of names for the program's own folders.
using PreciousTest = std::function<bool(std::string_view)>;
PreciousTest Matching(std::string_view pattern) {
    return [pattern](std::string_view name) { return WildcardMatch(pattern, name); };
}

// Whether the program writes a file of this name where it sweeps: one of the files that may have
// no other copy (`precious`) or one of its own files (AddOwnFileNames). Anything else named like a
// replacement file was not left there by the program, whatever its name says.
bool WrittenHere(const std::string& target, const PreciousTest& precious) {
    return precious(target) || OwnNames().count(Fold(target)) != 0;
}

// Whether two files hold the same bytes: one file under two names (a stop between the link that
// named the file and the removal of its temporary name), or a copy of it.
bool SameBytes(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    if (sa.st_size != sb.st_size) return false;
    QFile fa(QFile::decodeName(QByteArray::fromStdString(a))), fb(QFile::decodeName(QByteArray::fromStdString(b)));
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    while (!fa.atEnd()) {
        const QByteArray pa = fa.read(1 << 16), pb = fb.read(1 << 16);
        if (pa != pb || pa.isEmpty()) return pa == pb && fb.atEnd();
    }
    return fb.atEnd();
}

// What becomes of a stale replacement file. Only a file of a name the program writes there is
// its own; any other stays. One marked whole, of a file that may have no other copy (`precious`,
// a pattern), takes that name where nothing bears it, and a free name of its own where something
// does (another file took the name meanwhile: the leftover is another message), unless that file
// holds the same bytes (it is the file the leftover became). One that was cut off while it was
// written is never a file of its own, whatever its bytes look like: it goes, as does an empty one
// and a whole one of a file that can be made again. A whole one whose name was cut to fit stays
// where it is, its full name unknown.
enum class LeftoverFate { Remove, Restore, Displaced, Keep };
LeftoverFate FateOf(const std::string& folder, const Leftover& left, const PreciousTest& precious,
                    const ListedNames* listed = nullptr) {
    const std::string target = ReplacementTarget(left.name);
    if (!target.empty() && !WrittenHere(target, precious)) return LeftoverFate::Keep;
    if (left.size == 0 || !left.whole) return LeftoverFate::Remove;
    if (target.empty()) return LeftoverFate::Keep;
    if (!precious(target)) return LeftoverFate::Remove;
    if (!TargetStands(folder, target, listed)) return LeftoverFate::Restore;
    return SameBytes(folder + "/" + left.name, ResolvePath(folder + "/" + target)) ? LeftoverFate::Remove
                                                                                  : LeftoverFate::Displaced;
}

// Hands `each` every entry of an open folder but "." and "..". Gives the errno a read failed with
// part-way (the folder was then not all read), else 0.
template <class Each>
int ForEachEntry(DIR* dir, Each&& each) {
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) return errno;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        each(*e);
    }
}

bool RemoveLeftover(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    if (Fault(FileOp::Remove, path)) return false;
    OwnChange change(folder);
    change.Dropped(name);
    const bool ok = ::unlinkat(AT_FDCWD, path.c_str(), 0) == 0;
    change.Done(ok);
    return ok;
}

// A whole leftover takes the name it was written for; never in place of an entry of that name.
bool RestoreLeftover(const std::string& folder, const std::string& name, const std::string& target) {
    const std::string from = folder + "/" + name, to = folder + "/" + target;
    if (Fault(FileOp::Rename, from)) return false;
    OwnChange change(folder);
    change.Dropped(name);
    change.Added(target);
    const bool ok = RenameNoReplace(from, to).ok();
    change.Done(ok);
    return ok;
}

}  // namespace

std::vector<std::string> PutWholeLeftoversInPlace(std::string_view folderIn,
                                                  const std::map<std::string, std::int64_t>& wanted) {
    std::vector<std::string> placed;
    if (wanted.empty()) return placed;
    const std::string folder = ResolvePath(folderIn);
    if (Fault(FileOp::List, folder)) return placed;
    ++folderReads;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return placed;
    const int dfd = ::dirfd(dir);
    std::map<std::string, std::string> found;   // target, the leftover that is to take its name
    ListedNames listed;
    (void)ForEachEntry(dir, [&](const dirent& e) {
        listed.Add(e.d_name);
        if (ReplacementMark(e.d_name) != kWholeMark) return;
        const std::string target = ReplacementTarget(e.d_name);
        const auto it = wanted.find(target);
        struct stat st;
        if (it == wanted.end() || found.count(target) || ::fstatat(dfd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || std::int64_t(st.st_size) != it->second || IsUnderway(st))
            return;
        found.emplace(target, e.d_name);
    });
    ::closedir(dir);
    for (const auto& [target, name] : found)
        if (!TargetStands(folder, target, &listed) && RestoreLeftover(folder, name, target)) placed.push_back(target);
    return placed;
}

namespace {
Result<LeftoverSweep> ClearLeftovers(std::string_view folderIn, const PreciousTest& precious, bool onlyWriter) {
    LeftoverSweep done;
    const std::string folder = ResolvePath(folderIn);
    if (int e = Fault(FileOp::List, folder)) return ErrorFromErrno(e);
    ++folderReads;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return ErrorFromErrno(errno);
    const int dfd = ::dirfd(dir);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::vector<Leftover> stale;
    ListedNames listed;   // every name: what the leftovers' files are looked for in
    const int readErrno = ForEachEntry(dir, [&](const dirent& e) {
        listed.Add(e.d_name);
        Leftover left;
        if (IsStaleReplacement(dfd, e.d_name, now, &left, onlyWriter)) {
            stale.push_back(std::move(left));
            return;
        }
        // The files of a big folder are passed over by the type the folder records, without a look
        // at each; a link may lead to a folder.
        bool isFolder = e.d_type == DT_DIR;
        if (e.d_type == DT_LNK || e.d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder = ::fstatat(dfd, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) done.folders.emplace_back(e.d_name);
    });
    ::closedir(dir);
    for (const Leftover& left : stale) {
        const std::string target = ReplacementTarget(left.name);
        switch (FateOf(folder, left, precious, &listed)) {
        case LeftoverFate::Remove:
            if (RemoveLeftover(folder, left.name)) {
                ++done.removed;
                if (!left.whole && left.size > 0 && !target.empty() && precious(target) &&
                    !TargetStands(folder, target, &listed))
                    done.cut.push_back(target);
            }
            break;
        case LeftoverFate::Restore:
            // Written in full, and nothing bears its name in any case (the listing just said so): it
            // may be the only copy of what was written, so it takes that name instead of going.
            if (RestoreLeftover(folder, left.name, target)) {
                done.restored.push_back(target);
                listed.Add(target);
            }
            break;
        case LeftoverFate::Displaced: done.displaced.emplace_back(left.name, target); break;
        case LeftoverFate::Keep: break;
        }
    }
    // A folder that fails part-way was not all read: its sub-folders may be missing.
    if (readErrno != 0) return ErrorFromErrno(readErrno);
    return done;
}
}  // namespace

Result<LeftoverSweep> ClearStaleReplacements(std::string_view folder, std::string_view precious, bool onlyWriter) {
    return ClearLeftovers(folder, Matching(precious), onlyWriter);
}

Result<LeftoverSweep> ClearStaleReplacementsOf(std::string_view folder, const std::vector<std::string>& files,
                                               bool onlyWriter) {
    return ClearLeftovers(
        folder,
        [&files](std::string_view name) {
            return std::any_of(files.begin(), files.end(),
                               [name](const std::string& f) { return !f.empty() && WildcardMatch(f, name); });
        },
        onlyWriter);
}

Result<std::vector<DirEntry>> ListFolder(std::string_view folderIn, std::string_view pattern) {
    return ListFolder(folderIn, pattern, ListOptions{});
}

Result<std::vector<DirEntry>> ListFolder(std::string_view folderIn, std::string_view pattern,
                                         const ListOptions& options) {
    std::string folder = ResolvePath(folderIn);
    if (folder.empty()) folder = ".";
    if (int e = Fault(FileOp::List, folder)) return ErrorFromErrno(e);
    ++folderReads;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return ErrorFromErrno(errno);
    int dfd = ::dirfd(dir);
    LocalTimes times;
    std::vector<DirEntry> entries;
    std::vector<Leftover> stale;
    timespec now{};
    if (options.removeStaleReplacements) ::clock_gettime(CLOCK_REALTIME, &now);
    const int readErrno = ForEachEntry(dir, [&](const dirent& e) {
        if (options.removeStaleReplacements && IsReplacementName(e.d_name)) {
            Leftover left;
            if (IsStaleReplacement(dfd, e.d_name, now, &left)) stale.push_back(std::move(left));
            return;
        }
        if (options.foldersOnly && e.d_type != DT_DIR && e.d_type != DT_LNK && e.d_type != DT_UNKNOWN) return;
        if (!WildcardMatch(pattern, e.d_name)) return;
        DirEntry entry;
        entry.name = e.d_name;
        if (!StatAt(dfd, e.d_name, entry.facts, times, options.birthTime)) return;  // vanished or a dangling link
        entries.push_back(std::move(entry));
    });
    ::closedir(dir);
    // A folder that fails part-way was not listed: what it gave is not all it holds.
    if (readErrno != 0) return ErrorFromErrno(readErrno);
    // One of the files listed here, written in full, that may be the only copy of what was written
    // stays for ClearStaleReplacements to put in place.
    for (const Leftover& left : stale)
        if (FateOf(folder, left, Matching(pattern)) == LeftoverFate::Remove) RemoveLeftover(folder, left.name);
    return entries;
}

std::string FitFileName(std::string_view stem, std::string_view tail, std::size_t limit) {
    if (stem.size() + tail.size() <= limit) return std::string(stem) + std::string(tail);
    std::size_t keep = tail.size() >= limit ? 0 : limit - tail.size();
    // Never end in the middle of a character: back off over continuation bytes.
    while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
    while (keep > 0 && (stem[keep - 1] == ' ' || stem[keep - 1] == '\t')) --keep;
    return std::string(stem.substr(0, keep)) + std::string(tail);
}

bool IsReadOnly(std::string_view path) {
    auto f = Stat(path);
    return f && !(f->mode & S_IWUSR);
}

Result<void> MakeWritable(std::string_view in) {
    std::string path = ResolvePath(in);
    if (int e = Fault(FileOp::Chmod, path)) return Errno(e);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Errno(errno);
    if (st.st_mode & S_IWUSR) return {};
    if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return Errno(errno);
    return {};
}

Result<void> RemoveFile(std::string_view in) {
    std::string path = ResolvePath(in);
    if (int e = Fault(FileOp::Remove, path)) return Errno(e);
    OwnChange change(ParentOf(path));
    change.Dropped(BaseOf(path));
    const bool ok = ::unlink(path.c_str()) == 0;
    const int e = errno;
    change.Done(ok);
    if (!ok) return Errno(e);
    return {};
}

Result<void> MakeFolder(std::string_view in) {
    std::string path = ResolvePath(in);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (int e = Fault(FileOp::MakeFolder, path)) return Errno(e);
    OwnChange change(ParentOf(path));
    change.Added(BaseOf(path));
    const bool ok = ::mkdir(path.c_str(), 0777) == 0;
    const int e = errno;
    change.Done(ok);
    if (!ok) return Errno(e);
    return {};
}

Result<void> RemoveFolder(std::string_view in) {
    std::string path = ResolvePath(in);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (int e = Fault(FileOp::RemoveFolder, path)) return Errno(e);
    OwnChange change(ParentOf(path));
    change.Dropped(BaseOf(path));
    const bool ok = ::rmdir(path.c_str()) == 0;
    const int e = errno;
    change.Done(ok);
    Forget(path);
    if (!ok) return Errno(e);
    return {};
}

Result<void> SetModified(std::string_view in, const QDateTime& localTime) {
    std::string path = ResolvePath(in);
    if (int e = Fault(FileOp::SetTime, path)) return Errno(e);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(localTime.toSecsSinceEpoch());
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Errno(errno);
    return {};
}

namespace {

// Copies `from` to a new file `to` that must not exist yet, checks the copy byte for byte and
// keeps the source's date and permissions. Used where a rename cannot cross file systems.
Result<void> CopyVerifiedNoReplace(const std::string& from, const std::string& to) {
    auto src = FileHandle::Open(from, FileHandle::Mode::Read);
    if (!src) return src.error();
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return Errno(errno);
    auto tmp = FileHandle::CreateReplacement(to, st.st_mode & 07777);
    if (!tmp) return tmp.error();
    std::vector<char> buf(256 * 1024), back(256 * 1024);
    std::int64_t pos = 0;
    for (;;) {
        auto n = src.value().ReadAt(pos, buf.data(), buf.size());
        if (!n) { tmp.value().Abandon(); return n.error(); }
        if (n.value() == 0) break;
        auto w = tmp.value().Write(std::string_view(buf.data(), n.value()));
        if (!w) { tmp.value().Abandon(); return w.error(); }
        pos += std::int64_t(n.value());
    }
    // Read the copy back before the source is allowed to go.
    for (std::int64_t at = 0; at < pos;) {
        auto a = src.value().ReadAt(at, buf.data(), buf.size());
        auto b = tmp.value().ReadAt(at, back.data(), back.size());
        if (!a || !b || a.value() != b.value() || a.value() == 0 ||
            std::memcmp(buf.data(), back.data(), a.value()) != 0) {
            tmp.value().Abandon();
            return MakeError(errs::DeviceIO);
        }
        at += std::int64_t(a.value());
    }
    timespec times[2] = {st.st_atim, st.st_mtim};
    tmp.value().SetTimes(times);
    return tmp.value().Commit(/*replace=*/false);
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
        // The file system cannot refuse a replacement itself: a hard link can, for files.
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0) return MakeError(errs::FileExists);
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return {};
        }
        e = errno;
        if (e == EPERM && ::rename(from.c_str(), to.c_str()) == 0) return {};  // folders
        e = errno;
    }
    if (e == EXDEV) {
        auto copied = CopyVerifiedNoReplace(from, to);
        if (!copied) return copied;
        if (::unlink(from.c_str()) != 0) return Errno(errno);
        return {};
    }
    return Errno(e);
}

}  // namespace

Result<void> MoveFile(std::string_view fromIn, std::string_view toIn) {
    std::string from = ResolvePath(fromIn);
    std::string to = NormalizeSeparators(toIn);
    while (to.size() > 1 && to.back() == '/') to.pop_back();
    struct stat src;
    if (::lstat(from.c_str(), &src) != 0) return Errno(errno);

    std::string folder = ResolvePath(ParentOf(to));
    std::string name = BaseOf(to);
    std::string target = (folder == "/" ? "/" : folder + "/") + name;
    if (ParentOf(to) == "." && to.find('/') == std::string::npos) target = name;

    // The name is taken when a file bears it exactly, or when only other files bear it in another
    // case; when one of its case variants is the source itself, the rename only changes the case of
    // that one file, whatever other variants there are.
    std::string existing;
    struct stat st;
    auto sameAsSource = [&src](const std::string& path) {
        struct stat ex;
        return ::lstat(path.c_str(), &ex) == 0 && ex.st_dev == src.st_dev && ex.st_ino == src.st_ino;
    };
    if (::lstat(target.c_str(), &st) == 0) {
        if (!sameAsSource(target)) return MakeError(errs::FileExists);
        if (from == target) return {};  // onto itself
        existing = target;
    } else if (std::vector<std::string> variants = FindVariants(folder, name); !variants.empty()) {
        const std::string prefix = folder == "/" ? "/" : folder + "/";
        for (const std::string& v : variants)
            if (sameAsSource(prefix + v)) existing = prefix + v;
        if (existing.empty()) return MakeError(errs::FileExists);
    }
    if (int e = Fault(FileOp::Rename, from)) return Errno(e);
    const std::string fromFolder = ParentOf(from);
    const std::string toFolder = ParentOf(target);
    OwnChange leaving(fromFolder);
    std::optional<OwnChange> arriving;
    if (toFolder != fromFolder) arriving.emplace(toFolder);
    Result<void> r = existing.empty() ? RenameNoReplace(from, target)
                                      : (::rename(from.c_str(), target.c_str()) == 0 ? Result<void>()
                                                                                      : Errno(errno));
    leaving.Dropped(BaseOf(from));
    (arriving ? *arriving : leaving).Added(name);
    leaving.Done(r.ok());
    if (arriving) arriving->Done(r.ok());
    if (toFolder != folder) Forget(folder);
    return r;
}

namespace {
// A replacement holding all the bytes, not yet committed.
Result<FileHandle> WrittenReplacement(std::string_view path, std::string_view bytes, mode_t newMode) {
    auto f = FileHandle::CreateReplacement(path, newMode);
    if (!f) return f.error();
    if (auto w = f.value().Write(bytes); !w) {
        f.value().Abandon();
        return w.error();
    }
    return f;
}
}  // namespace

Result<void> ReplaceFileContents(std::string_view path, std::string_view bytes, mode_t newMode) {
    auto f = WrittenReplacement(path, bytes, newMode);
    if (!f) return f.error();
    return f.value().Commit();
}

Result<FileHandle> ReplaceFileContentsUnflushed(std::string_view path, std::string_view bytes, mode_t newMode) {
    auto f = WrittenReplacement(path, bytes, newMode);
    if (!f) return f.error();
    if (auto c = f.value().Commit(true, Flush::Later); !c) return c.error();
    return f;
}

Result<void> SyncFolder(std::string_view in) {
    std::string folder = ResolvePath(in);
    if (folder.empty()) folder = ".";
    if (int e = Fault(FileOp::Sync, folder)) return ErrorFromErrno(e);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno);
    const int rc = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (rc != 0 && e != EINVAL) return ErrorFromErrno(e);   // EINVAL: a file system without the notion
    return {};
}

// ---- FileHandle ----

FileHandle::FileHandle(FileHandle&& o) noexcept
    : fd_(o.fd_), path_(std::move(o.path_)), target_(std::move(o.target_)), failed_(o.failed_) {
    o.fd_ = -1;
    o.target_.clear();
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    if (this != &o) {
        if (!target_.empty()) Abandon(); else Close();
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        target_ = std::move(o.target_);
        failed_ = o.failed_;
        o.fd_ = -1;
        o.target_.clear();
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (!target_.empty())
        Abandon();
    else
        Close();
}

Result<FileHandle> FileHandle::Open(std::string_view in, Mode mode) {
    std::string path = ResolvePath(in);
    if (path.empty()) return MakeError(errs::BadFileName);
    if (int e = Fault(FileOp::Open, path)) return ErrorFromErrno(e);
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    }
    // Opening for writing may create the file: a new name in its folder.
    std::optional<OwnChange> change;
    struct stat before;
    if (mode != Mode::Read && mode != Mode::ReadWrite && ::lstat(path.c_str(), &before) != 0) {
        change.emplace(ParentOf(path));
        change->Added(BaseOf(path));
    }
    int fd = ::open(path.c_str(), flags, 0666);
    const int openErrno = errno;
    if (change) change->Done(fd >= 0);
    if (fd < 0) return ErrorFromErrno(openErrno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return MakeError(errs::PathFileAccess);
    }
    FileHandle h;
    h.fd_ = fd;
    h.path_ = path;
    return h;
}

Result<FileHandle> FileHandle::CreateReplacement(std::string_view targetIn, mode_t newMode) {
    std::string target = ResolvePath(targetIn);
    if (target.empty() || target.back() == '/') return MakeError(errs::BadFileName);
    if (int e = Fault(FileOp::Open, target)) return ErrorFromErrno(e);
    std::string folder = ParentOf(target);
    std::string base = BaseOf(target).substr(0, kReplacementBaseBytes);
    std::string tmpl = (folder == "/" ? "/" : folder + "/") + "." + base + std::string(kReplacementMark) + "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    OwnChange change(folder);
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    const int e = errno;
    if (fd >= 0) change.Added(BaseOf(name.data()));
    change.Done(fd >= 0);
    if (fd < 0) return ErrorFromErrno(e);
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = newMode & ~mask;
    }
    // Whatever the old file allowed, the program never writes a file its owner cannot read back
    // (a file of mode 000 rewritten as it was could never be read again).
    mode |= S_IRUSR | S_IWUSR;
    ::fchmod(fd, mode);
    BeginUnderway(name.data(), fd);
    FileHandle h;
    h.fd_ = fd;
    h.path_ = name.data();
    h.target_ = target;
    return h;
}

Result<FileHandle> FileHandle::CreateWhole(std::string_view pathIn, std::string_view bytes, mode_t newMode,
                                           bool resolved) {
    std::string target = resolved ? std::string(pathIn) : ResolvePath(pathIn);
    if (target.empty() || target.back() == '/') return MakeError(errs::BadFileName);
    if (int e = Fault(FileOp::Open, target)) return ErrorFromErrno(e);
    const std::string folder = ParentOf(target);
    // An unnamed file in the folder, named only when whole: no temporary name to make up, and one
    // change of the folder instead of a create and a rename.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newMode);
    if (fd < 0) {
        const int e = errno;
        if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL) return ErrorFromErrno(e);
        // A file system without unnamed files: a replacement that refuses an existing target.
        auto f = CreateReplacement(target, newMode);
        if (!f) return f.error();
        if (auto w = f.value().Write(bytes); !w) {
            f.value().Abandon();
            return w.error();
        }
        if (auto c = f.value().Commit(/*replace=*/false, Flush::Later); !c) return c.error();
        return f;
    }
    FileHandle h;
    h.fd_ = fd;
    h.path_ = target;
    if (auto w = h.Write(bytes); !w) return w.error();   // the unnamed file goes with the handle
    if (int e = Fault(FileOp::Rename, target)) return ErrorFromErrno(e);
    OwnChange change(folder);
    change.Added(BaseOf(target));
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) rc = ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);  // no /proc
    const int e = errno;
    change.Done(rc == 0);
    if (rc != 0) return ErrorFromErrno(e);
    return h;
}

Result<std::int64_t> FileHandle::Size() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
    return std::int64_t(st.st_size);
}

namespace {

// From the descriptor's position to the file's end, read straight into the text and sized by the
// file (`st`, its facts): one read for a file that is what it was when looked at; one that grew
// meanwhile is read to its end all the same.
Result<std::string> ReadToEnd(int fd, const struct stat& st) {
    std::string out(size_t(std::max<off_t>(st.st_size, 0)) + 1, '\0');
    size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2 + 4096);
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno);
        }
        if (n == 0) break;
        have += size_t(n);
        // A short read of a regular file is its end.
        if (S_ISREG(st.st_mode) && have < out.size()) break;
    }
    out.resize(have);
    return out;
}

}  // namespace

Result<std::string> FileHandle::ReadAll() {
    if (int e = Fault(FileOp::Read, path_)) return ErrorFromErrno(e);
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
    return ReadToEnd(fd_, st);
}

FolderFileReader::FolderFileReader(std::string_view folder) : folder_(ResolvePath(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    if (folder_.empty()) folder_ = ".";
    fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FolderFileReader::~FolderFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::string> FolderFileReader::ReadAll(std::string_view name) {
    const std::string path = (folder_ == "/" ? folder_ : folder_ + '/').append(name);
    auto byPath = [&]() -> Result<std::string> {
        Result<FileHandle> file = FileHandle::Open(path, FileHandle::Mode::Read);
        if (!file) return file.error();
        return file.value().ReadAll();
    };
    if (fd_ < 0 || name.find('/') != std::string_view::npos) return byPath();
    if (int e = Fault(FileOp::Open, path)) return ErrorFromErrno(e);
    const int fd = ::openat(fd_, std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Not there as spelled: the case-blind look, as for any path.
        if (errno == ENOENT) return byPath();
        return ErrorFromErrno(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return ErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode)) return MakeError(errs::PathFileAccess);
    if (int e = Fault(FileOp::Read, path)) return ErrorFromErrno(e);
    return ReadToEnd(fd, st);
}

Result<std::size_t> FileHandle::ReadAt(std::int64_t pos, char* buf, std::size_t len) {
    if (int e = Fault(FileOp::Read, path_)) return ErrorFromErrno(e);
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = ::pread(fd_, buf + done, len - done, off_t(pos + std::int64_t(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

Result<void> FileHandle::Write(std::string_view bytes) {
    if (int e = Fault(FileOp::Write, target_.empty() ? path_ : target_)) {
        failed_ = true;
        return ErrorFromErrno(e);
    }
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return ErrorFromErrno(errno);
        }
        if (n == 0) {
            failed_ = true;
            return MakeError(errs::DiskFull);
        }
        p += n;
        left -= size_t(n);
    }
    return {};
}

Result<std::size_t> FileHandle::WriteAt(std::int64_t pos, const char* buf, std::size_t len) {
    if (int e = Fault(FileOp::Write, path_)) return ErrorFromErrno(e);
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = ::pwrite(fd_, buf + done, len - done, off_t(pos + std::int64_t(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done > 0) break;
            return ErrorFromErrno(errno);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

Result<void> FileHandle::Truncate(std::int64_t length) {
    if (::ftruncate(fd_, off_t(length)) != 0) return ErrorFromErrno(errno);
    return {};
}

Result<void> FileHandle::SetTimes(const timespec times[2]) {
    if (::futimens(fd_, times) != 0) return ErrorFromErrno(errno);
    return {};
}

Result<void> FileHandle::Commit(bool replace, Flush flush) {
    if (fd_ < 0) return MakeError(errs::BadFileName);
    if (target_.empty()) {
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) return ErrorFromErrno(errno);
        return {};
    }
    if (failed_) {
        Abandon();
        return MakeError(errs::DeviceIO);
    }
    const bool keepOpen = flush == Flush::Later;
    if (!keepOpen) {
        if (int e = Fault(FileOp::Sync, target_); e != 0 || ::fsync(fd_) != 0) {
            if (e == 0) e = errno;
            Abandon();
            return ErrorFromErrno(e);
        }
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) {
            int e = errno;
            ::unlink(path_.c_str());
            EndUnderway(path_);
            target_.clear();
            return ErrorFromErrno(e);
        }
        // A file of a name nobody holds is marked whole, now that every byte is on the disk, before
        // it takes that name: a program stopped in between leaves a file known to be whole, where one
        // stopped while it wrote leaves one that may be cut off anywhere. (A file that replaces
        // another needs no mark: until the rename the other stands as it was.)
        struct stat st;
        if (!replace || ::lstat(target_.c_str(), &st) != 0) MarkWhole();
    }
    if (int e = Fault(FileOp::Rename, target_)) {
        if (keepOpen) ::close(fd_), fd_ = -1;
        ::unlink(path_.c_str());
        EndUnderway(path_);
        target_.clear();
        return ErrorFromErrno(e);
    }
    // Without replace, link() refuses an existing target where rename() would not.
    OwnChange change(ParentOf(target_));
    change.Dropped(BaseOf(path_));
    if (replace ? ::rename(path_.c_str(), target_.c_str()) != 0 : ::link(path_.c_str(), target_.c_str()) != 0) {
        int e = errno;
        if (keepOpen) ::close(fd_), fd_ = -1;
        ::unlink(path_.c_str());
        EndUnderway(path_);
        change.Done(true);
        target_.clear();
        return ErrorFromErrno(e);
    }
    if (!replace) ::unlink(path_.c_str());
    EndUnderway(path_);
    change.Added(BaseOf(target_));
    change.Done(true);
    path_ = target_;
    target_.clear();
    return {};
}

void FileHandle::MarkWhole() {
    const std::string folder = ParentOf(path_);
    const std::string name = BaseOf(path_);
    if (ReplacementMark(name) != kReplacementMark) return;
    const std::size_t at = name.size() - kReplacementSuffix - kReplacementMark.size();
    const std::string whole = name.substr(0, at) + std::string(kWholeMark) + name.substr(name.size() - kReplacementSuffix);
    const std::string to = (folder == "/" ? "/" : folder + "/") + whole;
    OwnChange change(folder);
    change.Dropped(name);
    change.Added(whole);
    const bool ok = RenameNoReplace(path_, to).ok();
    change.Done(ok);
    // Unmarked, it is taken for one that may be cut off: only a stop before the rename costs it.
    if (ok) {
        RenameUnderway(path_, to);
        path_ = to;
    }
}

Result<void> FileHandle::SyncFileSystem() {
    if (fd_ < 0) return MakeError(errs::BadFileName);
    if (int e = Fault(FileOp::Sync, path_)) return ErrorFromErrno(e);
    if (::syncfs(fd_) != 0) return ErrorFromErrno(errno);
    return {};
}

Result<FileFacts> FileHandle::Facts() const {
    FileFacts f;
    if (fd_ < 0) return ErrorFromErrno(EBADF);
    if (!StatAt(fd_, "", f, RecentLocalTimes(), /*birthTime=*/false, AT_EMPTY_PATH)) return ErrorFromErrno(errno);
    return f;
}

Result<std::uint64_t> FileHandle::Device() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return ErrorFromErrno(fd_ < 0 ? EBADF : errno);
    return std::uint64_t(st.st_dev);
}

Result<void> FileHandle::Sync() {
    if (fd_ < 0) return MakeError(errs::BadFileName);
    if (int e = Fault(FileOp::Sync, path_)) return ErrorFromErrno(e);
    if (::fsync(fd_) != 0) return ErrorFromErrno(errno);
    return {};
}

void FileHandle::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!target_.empty()) {
        ::unlink(path_.c_str());
        EndUnderway(path_);
        target_.clear();
    }
}

void FileHandle::Close() {
    if (!target_.empty()) {
        // A replacement that is closed without Commit() never replaces anything.
        Abandon();
        return;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
