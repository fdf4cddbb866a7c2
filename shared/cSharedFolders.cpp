// Folders, paths and listings of the file toolkit.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cmath>

#include <QStandardPaths>

#include "platform/CaseBlindPath.h"
#include "platform/Clock.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {

// Holds one progress-drawing callback for every instance; it stays null until SetProgressDrawer
// sets it, and CopyFileWithRetCode calls it only when both it and a status bar are present.
cSharedFileSubs::ProgressDrawer& Drawer() {
    static cSharedFileSubs::ProgressDrawer drawer = nullptr;
    return drawer;
}

// Both separators count everywhere in this file, so paths written with '\' and '/' split alike.
bool IsSep(char c) { return c == '/' || c == '\\'; }

size_t LastSep(const std::string& s) { return s.find_last_of("/\\"); }

// Only spaces are trimmed, not tabs; a name made only of spaces gives "".
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Only ASCII capitals are folded. The test is a plain substring search over the whole list text,
// so the list "eml;msg" accepts "EML" and also any shorter run inside it, such as "ml".
bool ContainsCaseBlind(const std::string& haystack, const std::string& needle) {
    auto low = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return s;
    };
    return low(haystack).find(low(needle)) != std::string::npos;
}

// Goes through whole epoch seconds, so fractions of a second are dropped and two stamps within the
// same second compare equal against a cutoff; an invalid time becomes ZeroDate.
QDateTime Seconds(const QDateTime& t) {
    return t.isValid() ? QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch()).toLocalTime()
                       : cSharedFileSubs::ZeroDate();
}

// Entry names arrive cut at a NUL and without trailing blanks, as the listings have always given them.
std::string EntryName(const std::string& raw) {
    std::string s = raw.substr(0, raw.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A file system that tells capitals apart may hold a.eml and A.EML side by side, while the listing's
// keys ignore case. The second twin is listed without a key rather than ending the listing there,
// which would drop every file after it. A key the collection held before the listing (at or below
// `countBefore`) still fails.
template <class T>
Result<void> AddListed(platform::Collection<T>& list, T item, const std::string& key, int countBefore) {
    Result<void> added = list.Add(item, key);
    if (!added && added.error().number == errs::DuplicateKey && list.IndexOf(key) > countBefore)
        return list.Add(std::move(item));
    return added;
}

}  // namespace

// Settings shared by the flat and recursive listing cores; keepAfter and keepBefore each compare
// an entry's whole-second modification time with cutoff.
struct cSharedFileSubs::ListOptions {
    bool objects = false;
    bool keepAfter = false;
    bool keepBefore = false;
    QDateTime cutoff;
    int countBefore = -1;   // items the collection held when the listing began; -1 until it begins
};

// Replaces the callback for every instance at once, because Drawer holds a single static.
void cSharedFileSubs::SetProgressDrawer(ProgressDrawer drawer) { Drawer() = drawer; }

// ---------------------------------------------------------------- folders

bool cSharedFileSubs::FolderExists(const std::string& Foldername) {
    if (Foldername.empty()) return false;
    // A bare drive such as C: or C:\ from a stored setting counts as there.
    if (Foldername.size() < 4 && Foldername.size() >= 2 && Foldername[1] == ':') return true;
    std::string name = Foldername;
    // One trailing separator is dropped so the mode lookup sees the folder itself; a lone "/" is
    // kept because its size is 1.
    if (name.size() > 1 && IsSep(name.back())) name.pop_back();
    return S_ISDIR(platform::EntryMode(name));
}

bool cSharedFileSubs::MkMissingDir(const std::string& Foldername) {
    std::string trimmed = Trimmed(Foldername);
    // Returns false both for an empty name and for a folder already there, so false alone does not
    // mean creation failed.
    if (trimmed.empty() || FolderExists(trimmed)) return false;
    std::string name = platform::NormalizeSeparators(trimmed);
    // Every missing level is created, also below the root of an absolute path.
    std::string built = name[0] == '/' ? "/" : "";
    size_t i = 0;
    while (i < name.size()) {
        // Each pass takes the text up to the next '/': "/a//b" builds "/a" and then "/a/b", and
        // the empty part between the doubled slashes is skipped.
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string part = name.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        built += part;
        if (!FolderExists(built)) {
            auto r = platform::MakeFolder(built);
            // A failed create is accepted when the folder exists afterwards, as when something
            // else made it in between; otherwise the error goes to Trap and the walk stops with
            // the upper levels left in place.
            if (!r && !FolderExists(built)) {
                Trap("MkMissingDir", r.error());
                return false;
            }
        }
        built += '/';
    }
    return true;
}

bool cSharedFileSubs::MkMissingDirNoRecurse(const std::string& Foldername) {
    std::string trimmed = Trimmed(Foldername);
    // Same empty and already-there rules as MkMissingDir, but only the last level is attempted.
    if (trimmed.empty() || FolderExists(trimmed)) return false;
    platform::MakeFolder(trimmed);
    return true;
}

bool cSharedFileSubs::EraseFolder(const std::string& Foldername) {
    // The result tells only whether the folder existed beforehand; a failed removal is reported
    // through Trap.
    if (!FolderExists(Foldername)) return false;
    auto r = platform::RemoveFolder(Foldername);
    if (!r) Trap("EraseFolder", r.error(), " erasing " + Foldername);
    return true;
}

bool cSharedFileSubs::MakeFolderReadWrite(const std::string& Foldername) {
    if (!FolderExists(Foldername)) return false;
    auto r = platform::MakeWritable(Foldername);
    if (!r) {
        Trap("MakeFolderReadWrite", r.error());
        return false;
    }
    return true;
}

// Modification time in whole seconds; ZeroDate for an empty name, a path that cannot be read, or a
// path that is not a folder.
QDateTime cSharedFileSubs::FolderDate(const std::string& Foldername) {
    if (Foldername.empty()) return ZeroDate();
    std::string name = Foldername;
    if (name.size() > 1 && IsSep(name.back())) name.pop_back();
    auto facts = platform::Stat(name);
    if (!facts || !facts->isFolder) return ZeroDate();
    return Seconds(facts->modified);
}

// ---------------------------------------------------------------- paths

std::string cSharedFileSubs::PathOnly(const std::string& s) {
    // Keeps the trailing separator: "a/b.txt" gives "a/", and a bare name gives "./" where
    // ExtractPath gives "".
    size_t p = LastSep(s);
    return p == std::string::npos ? "./" : s.substr(0, p + 1);
}

std::string cSharedFileSubs::ExtractPath(const std::string& s) {
    size_t p = LastSep(s);
    return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

std::string cSharedFileSubs::FileOnly(const std::string& s) {
    size_t p = LastSep(s);
    return p == std::string::npos ? s : s.substr(p + 1);
}

std::string cSharedFileSubs::ExtOnly(const std::string& s) {
    // The last dot anywhere in s counts, so "x.tar.gz" gives "gz" and a name without a dot gives
    // "".
    size_t p = s.rfind('.');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Same split as ExtOnly but keeps the dot, so FileWithoutExt(s) + ExtOnlyWithDot(s) always
// rebuilds s.
std::string cSharedFileSubs::ExtOnlyWithDot(const std::string& s) {
    size_t p = s.rfind('.');
    return p == std::string::npos ? std::string() : s.substr(p);
}

std::string cSharedFileSubs::FileWithoutExt(const std::string& s) {
    size_t p = s.rfind('.');
    return p == std::string::npos ? s : s.substr(0, p);
}

// Returns name itself when free, else inserts " (n)" before the extension from first upward until
// taken says no: with first 2, "report.txt" tries "report (2).txt", then "report (3).txt". A dot
// at position 0, as in ".profile", is not an extension, which gives ".profile (2)". The loop has
// no upper bound and ends only when taken returns false.
std::string cSharedFileSubs::FreeNumberedName(const std::string& name, long first,
                                              const std::function<bool(const std::string&)>& taken) {
    if (!taken(name)) return name;
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (long n = first;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (!taken(candidate)) return candidate;
    }
}

std::string cSharedFileSubs::LastFolder(const std::string& in) {
    std::string s = platform::NormalizeSeparators(in);
    if (s.empty()) return s;
    // The search starts one character before the end so a trailing '/' is skipped: "a/b/c/" finds
    // the '/' at 3 and takes "c/", and removing every '/' then leaves "c".
    size_t p = s.size() >= 2 ? s.find_last_of('/', s.size() - 2) : std::string::npos;
    std::string out = p == std::string::npos ? s : s.substr(p + 1);
    std::string clean;
    for (char c : out)
        if (c != '/') clean += c;
    return clean;
}

std::string cSharedFileSubs::DriveOnly(const std::string& s) {
    // First character of a drive path ("C:\x" gives "C"); a path that starts with a separator
    // comes back whole.
    if (s.empty()) return s;
    return IsSep(s[0]) ? s : s.substr(0, 1);
}

std::string cSharedFileSubs::FolderExDrive(const std::string& s) {
    // UNC form: everything after the separator that closes the server name, so "\\srv\share\dir"
    // gives "share\dir".
    if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
        size_t p = s.find_first_of("/\\", 2);
        return p == std::string::npos ? std::string() : s.substr(p + 1);
    }
    // Drive form: the text after the first ":\" or, failing that, after ":/", so "C:\a\b" gives
    // "a\b"; a string in neither form gives "".
    size_t p = s.find(":\\");
    if (p == std::string::npos) p = s.find(":/");
    return p == std::string::npos ? std::string() : s.substr(p + 2);
}

std::string cSharedFileSubs::ExtractUNCShare(const std::string& s) {
    // Searching starts at index 2 to step over the two leading separators; "\\srv\share\dir" gives
    // "\\srv\share", and a string without both separators comes back whole.
    size_t p = s.find_first_of("/\\", 2);
    if (p == std::string::npos) return s;
    size_t q = s.find_first_of("/\\", p + 1);
    return q == std::string::npos ? s : s.substr(0, q);
}

std::string cSharedFileSubs::ExtractUNCPath(const std::string& s) {
    // Same walk as ExtractUNCShare, but returns what follows the share with its separator:
    // "\\srv\share\dir" gives "\dir", and a string with no folder part gives "".
    size_t p = s.find_first_of("/\\", 2);
    if (p == std::string::npos) return {};
    size_t q = s.find_first_of("/\\", p + 1);
    return q == std::string::npos ? std::string() : s.substr(q);
}

std::string cSharedFileSubs::AddSlashIfMissing(const std::string& s) {
    // Either separator counts as present; the one added is always '/', and an empty string stays
    // empty so it never turns into the root.
    if (s.empty() || IsSep(s.back())) return s;
    return s + "/";
}

std::string cSharedFileSubs::AddForwardSlashIfMissing(const std::string& s) {
    // Only '/' counts here, so "a\" becomes "a\/".
    if (s.empty() || s.back() == '/') return s;
    return s + "/";
}

std::string cSharedFileSubs::RemoveSlashFromEnd(const std::string& s) {
    // Removes one separator only, so "a//" gives "a/".
    if (!s.empty() && IsSep(s.back())) return s.substr(0, s.size() - 1);
    return s;
}

std::string cSharedFileSubs::Combine(const std::string& Path, const std::string& PathOrFile) {
    // An empty side yields the other unchanged; otherwise one leading separator of the second part
    // is dropped, so "a" or "a/" joined with "/b" both give "a/b".
    if (Path.empty()) return PathOrFile;
    if (PathOrFile.empty()) return Path;
    return AddSlashIfMissing(Path) + (IsSep(PathOrFile[0]) ? PathOrFile.substr(1) : PathOrFile);
}

std::string cSharedFileSubs::GetShortName(const std::string& s) {
    // This file system has no separate short names: the name itself, when it is there.
    return platform::Stat(s) ? platform::ResolvePath(s) : std::string();
}

// ---------------------------------------------------------------- drives

std::string cSharedFileSubs::VolumeLabel(const std::string&) {
    return {};  // volumes carry no label the program could read without privileges
}

namespace {
// Sizes come back in thousands of bytes rounded to four decimals, so 1,234,567 bytes gives
// 1234.567. An empty drive means the current folder, and a failing statvfs gives 0. Free space
// uses f_bfree, which also counts blocks reserved for the superuser.
double DiskBytes(const std::string& drive, bool freeSpace) {
    std::string path = platform::ResolvePath(drive.empty() ? std::string(".") : drive);
    struct statvfs vfs;
    if (::statvfs(path.c_str(), &vfs) != 0) return 0;
    double bytes = freeSpace ? double(vfs.f_bfree) * double(vfs.f_frsize) : double(vfs.f_blocks) * double(vfs.f_frsize);
    return std::round(bytes / 1000.0 * 10000.0) / 10000.0;
}
}  // namespace

double cSharedFileSubs::DiskFree(const std::string& Driveletter) { return DiskBytes(Driveletter, true); }
double cSharedFileSubs::DiskSize(const std::string& Driveletter) { return DiskBytes(Driveletter, false); }

// ---------------------------------------------------------------- listings

Result<void> cSharedFileSubs::FillFolders(const std::string& BasePath, FileNameList& SubFolders) {
    std::string base = AddSlashIfMissing(BasePath);
    platform::ListOptions options;
    options.birthTime = false;
    options.foldersOnly = true;
    auto list = platform::ListFolder(base, "*", options);
    if (!list) return {};  // a folder that cannot be searched adds nothing
    long counted = 0;
    for (auto& e : list.value()) {
        // Every twentieth entry calls RegularDoEvents, so a large folder does not hold events back
        // for the whole listing.
        if (++counted % 20 == 0) SharedDelay().RegularDoEvents();
        // The entry type is checked again and "." and ".." are skipped, so only real subfolders
        // are added, each with a trailing '/' that callers append directly to a relative path.
        if (!e.facts.isFolder) continue;
        std::string name = EntryName(e.name);
        if (name == "." || name == "..") continue;
        // An Add failure ends the listing and is passed back; the folders added before it stay.
        if (auto r = SubFolders.Add(name + "/"); !r) return r;
    }
    return {};
}

Result<void> cSharedFileSubs::FillFilesCore(const std::string& BasePath, const std::string& ValidExtensionList,
                                            FileNameList* names, FileObjectList* objects, const ListOptions& opt) {
    std::string base = AddSlashIfMissing(BasePath);
    auto list = platform::ListFolder(base);
    if (!list) return {};
    // Exactly one of names and objects is non-null, since each wrapper passes one or the other;
    // the count taken here is what AddListed uses to tell twins from keys held earlier.
    const int countBefore = names ? names->Count() : objects->Count();
    long files = 0;
    for (auto& e : list.value()) {
        if (e.facts.isFolder) continue;
        // Only files count toward the every-twentieth yield.
        if (++files % 20 == 0) SharedDelay().RegularDoEvents();
        std::string name = EntryName(e.name);
        if (!ValidExtensionList.empty()) {
            // A name without a dot never passes an extension filter; the extension is matched
            // against the list as in ContainsCaseBlind.
            size_t dot = name.rfind('.');
            if (dot == std::string::npos || !ContainsCaseBlind(ValidExtensionList, name.substr(dot + 1))) continue;
        }
        QDateTime modified = Seconds(e.facts.modified);
        // Only strictly earlier or strictly later times are dropped, so an entry whose time equals
        // the cutoff is kept by either filter.
        if (opt.keepAfter && modified < opt.cutoff) continue;
        if (opt.keepBefore && modified > opt.cutoff) continue;
        Result<void> added;
        if (objects) {
            auto f = std::make_shared<cSHAREDFiletype>();
            f->strFilenameOnly = name;
            // strPathOnly carries the base with its trailing separator, so path plus name rebuilds
            // the full file name.
            f->strPathOnly = base;
            f->lFileSize = e.facts.size;
            f->dFileModDate = modified;
            f->dFileCreateDate = Seconds(e.facts.created);
            // The key is the bare name, which is also the text stored in a names list.
            added = AddListed(*objects, std::move(f), name, countBefore);
        } else {
            added = AddListed(*names, name, name, countBefore);
        }
        // A failing Add that is not a twin ends the listing, and the entries added so far are
        // kept.
        if (!added) return added;
    }
    return {};
}

Result<void> cSharedFileSubs::FillFiles(const std::string& BasePath, const std::string& ValidExtensionList,
                                        FileNameList& AllFiles) {
    return FillFilesCore(BasePath, ValidExtensionList, &AllFiles, nullptr, ListOptions{});
}

Result<void> cSharedFileSubs::FillFilesAfterDate(const std::string& BasePath, const std::string& ValidExtensionList,
                                                 FileNameList& AllFiles, const QDateTime& CutoffDate) {
    ListOptions opt;
    opt.keepAfter = true;
    opt.cutoff = CutoffDate;
    return FillFilesCore(BasePath, ValidExtensionList, &AllFiles, nullptr, opt);
}

Result<void> cSharedFileSubs::FillFilesBeforeDate(const std::string& BasePath, const std::string& ValidExtensionList,
                                                  FileNameList& AllFiles, const QDateTime& CutoffDate) {
    ListOptions opt;
    opt.keepBefore = true;
    opt.cutoff = CutoffDate;
    return FillFilesCore(BasePath, ValidExtensionList, &AllFiles, nullptr, opt);
}

Result<void> cSharedFileSubs::FillFileObjects(const std::string& BasePath, const std::string& ValidExtensionList,
                                              FileObjectList& AllFiles) {
    ListOptions opt;
    opt.objects = true;
    return FillFilesCore(BasePath, ValidExtensionList, nullptr, &AllFiles, opt);
}

Result<void> cSharedFileSubs::FillRecursedCore(const std::string& BasePath, const std::string& BaseFolderIn,
                                               const std::string& ValidExtensionList, FileNameList* names,
                                               FileObjectList* objects, const ListOptions& opt) {
    // The first call records how many items the collection already held and re-enters with that
    // count, so every level of the walk hands AddListed the same starting count.
    if (opt.countBefore < 0) {
        ListOptions begun = opt;
        begun.countBefore = names ? names->Count() : objects->Count();
        return FillRecursedCore(BasePath, BaseFolderIn, ValidExtensionList, names, objects, begun);
    }
    // Checked once per folder, so a stop set during the walk takes effect when the next folder is
    // entered, while the folder in progress finishes its files.
    if (StopFillFiles) return {};
    std::string base = AddSlashIfMissing(BasePath);
    // Reports the running item count each time a folder is entered.
    emit Count(long(names ? names->Count() : objects->Count()));
    {
        // Subfolders are walked before this folder's own files, so a folder's files come after
        // those of all its descendants.
        FileNameList subs;
        // FillFolders gives an empty list for a folder it cannot read, so only an Add error
        // returns here, and it ends the whole walk.
        if (auto r = FillFolders(base + BaseFolderIn, subs); !r) return r;
        for (const std::string& sub : subs)
            if (auto r = FillRecursedCore(base, BaseFolderIn + sub, ValidExtensionList, names, objects, opt); !r)
                return r;
    }
    // Keys and relative paths are folder-relative: with BaseFolderIn "" the top files are keyed
    // "a.eml", and under "x/" they become "x/a.eml". AddSlashIfMissing keeps "" empty, so
    // top-level keys gain no leading '/'.
    std::string folder = AddSlashIfMissing(BaseFolderIn);
    auto list = platform::ListFolder(base + folder);
    if (list) {
        for (auto& e : list.value()) {
            if (e.facts.isFolder) continue;
            // Unlike the flat listing, this yields on every file.
            SharedDelay().RegularDoEvents();
            std::string name = EntryName(e.name);
            if (!ValidExtensionList.empty()) {
                size_t dot = name.rfind('.');
                if (dot == std::string::npos || !ContainsCaseBlind(ValidExtensionList, name.substr(dot + 1)))
                    continue;
            }
            QDateTime modified = Seconds(e.facts.modified);
            if (opt.keepAfter && modified < opt.cutoff) continue;
            if (opt.keepBefore && modified > opt.cutoff) continue;
            Result<void> added;
            if (objects) {
                auto f = std::make_shared<cSHAREDFiletype>();
                f->strFilenameOnly = name;
                // strPathOnly is the full folder and strRelativePath the part below BasePath; at
                // the top strRelativePath is empty.
                f->strPathOnly = base + folder;
                f->strRelativePath = folder;
                f->lFileSize = e.facts.size;
                f->dFileModDate = modified;
                f->dFileCreateDate = Seconds(e.facts.created);
                added = AddListed(*objects, std::move(f), folder + name, opt.countBefore);
            } else {
                added = AddListed(*names, folder + name, folder + name, opt.countBefore);
            }
            if (!added) return added;
        }
    }
    SharedDelay().RegularDoEvents();
    return {};
}

Result<void> cSharedFileSubs::FillFilesRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                                const std::string& ValidExtensionList, FileNameList& AllFiles) {
    // The stop flag is cleared before each new walk so a stop left from an earlier walk does not
    // cut this one short; each recursive file wrapper does the same.
    StopFillFiles = false;
    return FillRecursedCore(BasePath, BaseFolder, ValidExtensionList, &AllFiles, nullptr, ListOptions{});
}

Result<void> cSharedFileSubs::FillFileObjectsRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                                      const std::string& ValidExtensionList,
                                                      FileObjectList& AllFiles) {
    StopFillFiles = false;
    ListOptions opt;
    opt.objects = true;
    return FillRecursedCore(BasePath, BaseFolder, ValidExtensionList, nullptr, &AllFiles, opt);
}

Result<void> cSharedFileSubs::FillFilesAfterDateRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                                         const std::string& ValidExtensionList,
                                                         FileNameList& AllFiles, const QDateTime& CutoffDate) {
    StopFillFiles = false;
    ListOptions opt;
    opt.keepAfter = true;
    opt.cutoff = CutoffDate;
    return FillRecursedCore(BasePath, BaseFolder, ValidExtensionList, &AllFiles, nullptr, opt);
}

Result<void> cSharedFileSubs::FillFilesBeforeDateRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                                          const std::string& ValidExtensionList,
                                                          FileNameList& AllFiles, const QDateTime& CutoffDate) {
    StopFillFiles = false;
    ListOptions opt;
    opt.keepBefore = true;
    opt.cutoff = CutoffDate;
    return FillRecursedCore(BasePath, BaseFolder, ValidExtensionList, &AllFiles, nullptr, opt);
}

Result<void> cSharedFileSubs::FillFoldersRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                                  FileNameList& AllFolders) {
    // This walk does not clear StopFillFiles itself, so a stop left from before ends it at once.
    if (StopFillFiles) return {};
    std::string base = AddSlashIfMissing(BasePath);
    FileNameList subs;
    // Errors are logged through Trap and never returned, so callers always see success and get
    // whatever folders were gathered.
    if (auto r = FillFolders(base + BaseFolder, subs); !r) {
        Trap("FillFoldersRecursed", r.error());
        return {};
    }
    SharedDelay().RegularDoEvents();
    // Each folder is added before its own subfolders are walked, giving parent-first order such as
    // "x/", "x/y/", "z/".
    for (const std::string& sub : subs) {
        std::string rel = BaseFolder + sub;
        if (auto r = AllFolders.Add(rel); !r) Trap("FillFoldersRecursed", r.error());
        FillFoldersRecursed(base, rel, AllFolders);
    }
    return {};
}

std::shared_ptr<cSHAREDFiletype> cSharedFileSubs::FileObject(const std::string& Filename) {
    // Path and name are split even for a missing file; dates and size are filled only when the
    // file exists, and the creation date is left unset.
    auto f = std::make_shared<cSHAREDFiletype>();
    f->strPathOnly = PathOnly(Filename);
    f->strFilenameOnly = FileOnly(Filename);
    if (FileExists(Filename)) {
        f->dFileModDate = FileDate(Filename);
        f->lFileSize = FileSize(Filename);
    }
    return f;
}

Result<void> cSHAREDFiletype::ReadFile(const std::string& Filename) {
    cSharedFileSubs& files = SharedFiles();
    // Names are set before the existence check, so they hold the split name even when FileNotFound
    // is returned.
    strFilenameOnly = cSharedFileSubs::FileOnly(Filename);
    strPathOnly = cSharedFileSubs::PathOnly(Filename);
    if (!files.FileExists(Filename)) return MakeError(errs::FileNotFound);
    dFileModDate = files.FileDate(Filename);
    // The creation date is given the modification date.
    dFileCreateDate = dFileModDate;
    lFileSize = files.FileSize(Filename);
    return {};
}

Result<void> cSHAREDFiletype::ReadFileWithContent(const std::string& Filename) {
    if (auto r = ReadFile(Filename); !r) return r;
    // A failed read returns the error that SharedFiles recorded.
    if (!SharedFiles().ReadTextFile(Filename, strContent)) return SharedFiles().LastError();
    return {};
}

// ---------------------------------------------------------------- copying and moving

long cSharedFileSubs::CopyFileWithRetCode(const std::string& Sourcefilename, const std::string& DestFilenameIn,
                                          QWidget* StatusBar) {
    // The status bar is kept in a member for the progress callback; a null one only turns the
    // drawing off.
    statusBar_ = StatusBar;
    std::string DestFilename = DestFilenameIn;
    // A destination ending in a separator names a folder: "out/" with source "in/a.eml" becomes
    // "out/a.eml".
    if (!DestFilename.empty() && FileOnly(DestFilename).empty())
        DestFilename = AddSlashIfMissing(DestFilename) + FileOnly(Sourcefilename);
    if (!FileExists(Sourcefilename)) {
        SharedLog().LogEvent(Sourcefilename + " doesn't exist, can't copy it");
        // Each failure stores its error in lastError_ and returns its number, while 0 means
        // success.
        lastError_ = MakeError(errs::FileNotFound);
        return errs::FileNotFound;
    }
    // A read-only destination is made writable before it is replaced; if that fails, nothing is
    // touched.
    if (FileExists(DestFilename) && !MakeReadWrite(DestFilename)) {
        SharedLog().LogEvent(DestFilename + " is read only, can't change it to read write, can't update it");
        lastError_ = MakeError(errs::PathFileAccess);
        return errs::PathFileAccess;
    }
    // The source date is read before copying so the destination can be given it at the end.
    QDateTime sourceDate = FileDate(Sourcefilename);

    // The copy goes to a new file beside the destination and takes its place only when complete,
    // so a copy that fails half-way never costs the file that stood there.
    CopyFileSize = 0;
    CopyFileProgress = 0;
    auto src = platform::FileHandle::Open(Sourcefilename, platform::FileHandle::Mode::Read);
    if (!src) {
        lastError_ = src.error();
        return src.error().number;
    }
    auto size = src.value().Size();
    if (!size) {
        lastError_ = size.error();
        return size.error().number;
    }
    const std::int64_t length = size.value();
    CopyFileSize = double(length);
    auto dest = platform::FileHandle::CreateReplacement(DestFilename);
    if (!dest) {
        lastError_ = dest.error();
        return dest.error().number;
    }
    constexpr std::int64_t kBlock = 256000;
    // The buffer is at most one block, and smaller for short files; a zero-length source gets an
    // empty buffer, skips both copy steps and still produces an empty replacement.
    std::string buffer(size_t(std::min(length, kBlock)), '\0');
    std::int64_t remaining = length, copied = 0, sinceReport = 0;
    auto copyBlock = [&](std::int64_t n) -> Result<void> {
        // Reads at the running offset copied, which the loop advances only after a block has been
        // written.
        auto got = src.value().ReadAt(copied, buffer.data(), size_t(n));
        if (!got) return got.error();
        if (std::int64_t(got.value()) != n) return MakeError(errs::InputPastEnd);  // the source shrank
        return dest.value().Write(std::string_view(buffer.data(), size_t(n)));
    };
    // The loop uses > so the final block, full or partial, always goes through the tail step; a
    // file of exactly 256000 bytes makes no pass through the loop.
    while (remaining > kBlock) {
        if (auto r = copyBlock(kBlock); !r) {
            dest.value().Abandon();
            lastError_ = r.error();
            return r.error().number;
        }
        remaining -= kBlock;
        copied += kBlock;
        sinceReport += kBlock;
        CopyFileProgress = double(copied);
        // A report comes once at least 1,500,000 bytes have been copied since the last one, which
        // with 256000-byte blocks means every sixth block (1,536,000 bytes); the tail block is
        // never reported.
        if (sinceReport >= 1500000) {
            emit Progress(DestFilename, copied, length);
            if (statusBar_ && Drawer()) Drawer()(statusBar_, double(copied), double(length), Sourcefilename);
            SharedDelay().RegularDoEvents();
            sinceReport = 0;
        }
    }
    if (remaining > 0) {
        if (auto r = copyBlock(remaining); !r) {
            dest.value().Abandon();
            lastError_ = r.error();
            return r.error().number;
        }
        copied += remaining;
        CopyFileProgress = double(copied);
    }
    src.value().Close();
    // times[0] is the access time, set to now, and times[1] the modification time, set to the
    // source's whole seconds, so the copy carries the source's date.
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = time_t(sourceDate.toSecsSinceEpoch());
    times[1].tv_nsec = 0;
    if (auto r = dest.value().SetTimes(times); !r) {
        dest.value().Abandon();
        lastError_ = r.error();
        return r.error().number;
    }
    // Only Commit puts the new file in place of the destination.
    if (auto r = dest.value().Commit(); !r) {
        lastError_ = r.error();
        return r.error().number;
    }
    return 0;
}

bool cSharedFileSubs::CopyFile(const std::string& Sourcefilename, const std::string& DestFilename, QWidget* StatusBar) {
    return CopyFileWithRetCode(Sourcefilename, DestFilename, StatusBar) == 0;
}

bool cSharedFileSubs::CopyFileIfNewer(const std::string& Sourcefilename, const std::string& DestFilename) {
    // Copies only when the source date is strictly later; otherwise it returns false without
    // touching anything.
    if (FileDate(Sourcefilename) > FileDate(DestFilename)) return CopyFile(Sourcefilename, DestFilename);
    return false;
}

// Renames a file aside in its own folder as "<name> unreadable <stamp>[ n]<ext>", where the stamp
// is yyyyMMdd-HHmmss of now and n runs from 1 to 99 when earlier names are taken. Returns the new
// path, or "" when the move fails or all 100 names exist.
std::string cSharedFileSubs::SetAsideDated(const std::string& Filename) {
    const std::string folder = PathOnly(Filename);
    std::string name = FileOnly(Filename);
    std::string ext;
    // A leading dot is not taken as an extension, as in FreeNumberedName.
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        ext = name.substr(dot);
        name.resize(dot);
    }
    const std::string stamp = platform::Now().toString("yyyyMMdd-HHmmss").toStdString();
    for (int n = 0; n < 100; ++n) {
        const std::string aside =
            folder + name + " unreadable " + stamp + (n ? " " + std::to_string(n) : std::string()) + ext;
        if (FileExists(aside)) continue;
        return MoveFile(Filename, aside) ? aside : std::string();
    }
    Fail(MakeError(errs::FileExists));
    return {};
}

bool cSharedFileSubs::MoveFile(const std::string& Sourcefilename, const std::string& DestFilename) {
    // The destination is made writable first so an existing read-only target can be replaced; the
    // result is not checked, so a missing destination does not stop the move.
    MakeReadWrite(DestFilename);
    auto r = platform::MoveFile(Sourcefilename, DestFilename);
    if (!r) {
        lastError_ = r.error();
        return false;
    }
    return true;
}

Result<void> cSharedFileSubs::CopyFolder(const std::string& SourceFolder, const std::string& DestFolder,
                                         const std::string& ExtensionList, const QDateTime& AfterDate) {
    (void)ExtensionList;
    (void)AfterDate;
    std::string source = AddSlashIfMissing(SourceFolder);
    FileNameList files;
    // The recursive listing clears StopFillFiles and yields relative paths such as "x/a.eml", with
    // each folder's files after those of its subfolders.
    if (auto r = FillFilesRecursed(source, "", "", files); !r) return r;
    for (const std::string& rel : files) {
        // The relative folder is appended to DestFolder as is, so "d/" with "x/a.eml" gives
        // "d/x/", and a top-level file goes to DestFolder itself with a separator added.
        std::string folder = LastSep(rel) != std::string::npos ? DestFolder + PathOnly(rel) : DestFolder;
        folder = AddSlashIfMissing(folder);
        // Each needed folder is made before its files are copied; MkMissingDir returns false for
        // folders already there.
        MkMissingDir(folder);
        CopyFile(source + rel, folder + FileOnly(rel));
    }
    files.Clear();
    return {};
}
