#pragma once
// File names on this system are compared without regard to case and keep the case they were given,
// as the mail store and its settings files expect. Every file access of the program goes through
// this layer so that a name spelled in another case still reaches the one file on disk.
//
// Paths are the file system's bytes. Both '/' and '\' separate components on the way in; what comes
// out uses '/'.
#include <sys/types.h>
#include <time.h>

#include <QDateTime>
#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace platform {

// '\' becomes '/'.
std::string NormalizeSeparators(std::string_view path);

// The path as it lies on disk: each component taken exactly when present, otherwise the first
// case variant (in byte order) found in its folder. Components from the first one that does not exist
// in any case are kept as given, so the result is also the right name to create.
std::string ResolvePath(std::string_view path);
// The same, and whether an entry (a dangling link too) bears the resolved path.
std::string ResolvePath(std::string_view path, bool& exists);
// The type and permission bits of what the resolved path names, a final link followed; 0 when it
// names nothing. One look at the disk where Stat() takes two and the times.
mode_t EntryMode(std::string_view path);

// Names the program gives its own files in any folder (tag files, markers, cache files). A
// case-blind look-up of such a name scans its folder for that one name: a folder of tens of
// thousands of messages is not indexed for it. Returns true, for use in a static initialiser.
bool AddOwnFileNames(std::initializer_list<std::string_view> names);
// How many of a folder's names the look-ups keep indexed (0 when none).
std::size_t IndexedNameCount(std::string_view folder);

// Windows-style wildcard test ('*', '?'; "*.*" matches every name), case-blind.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Local times of many moments for the price of one look at the zone. A local time that the library
// converts asks the system about its zone each time (a look at the zone file on disk); a listing
// of tens of thousands of files takes the zone once and keeps the offsets it has met. The times it
// gives carry their offset from UTC, so they show and compare like local ones.
class LocalTimes {
public:
    LocalTimes();
    QDateTime FromSeconds(std::int64_t secsSinceEpoch);
    // A wall-clock time of this zone; its date and time stay exactly as given.
    QDateTime FromWallTime(const QDate& date, const QTime& time);

private:
    int OffsetAt(std::int64_t secsSinceEpoch);
    std::int64_t lastBucket_ = INT64_MIN;
    int lastOffset_ = 0;
};

struct FileFacts {
    bool isFolder = false;
    std::int64_t size = 0;
    QDateTime modified;   // local time, whole seconds
    QDateTime created;    // birth time where the file system keeps one, otherwise the change time
    mode_t mode = 0;
    std::int64_t modifiedSecs = 0;  // the same moment, seconds since the epoch
    std::uint64_t device = 0;       // the file system it lies on
};
// The local times of this thread, the zone looked at again once a second has passed.
LocalTimes& RecentLocalTimes();

// Facts about the entry a (resolved) path names; nothing when there is no such entry.
std::optional<FileFacts> Stat(std::string_view path);

struct DirEntry {
    std::string name;
    FileFacts facts;
};
struct ListOptions {
    bool birthTime = true;  // fill `created`; a listing that never reads it skips it
    // Remove replacement files that a crash left (only the names this layer gives them, only when
    // older than a minute), except those written in full of files the pattern lists whose target is
    // gone: they are ClearStaleReplacements' to put in place. Replacement files are never listed.
    bool removeStaleReplacements = false;
    // Folders only (and links, which may lead to one): the files of a big folder are passed over
    // by the type the folder itself records, without a look at each.
    bool foldersOnly = false;
};
// The entries of a folder whose names match the pattern, in the order the folder yields them,
// without "." and "..". Fails when the folder cannot be read.
Result<std::vector<DirEntry>> ListFolder(std::string_view folder, std::string_view pattern = "*");
Result<std::vector<DirEntry>> ListFolder(std::string_view folder, std::string_view pattern, const ListOptions& options);

// Whether a name is one this layer gives a replacement file while it is written, or once it is
// written in full and waits to take its name.
bool IsReplacementName(std::string_view name);

// The replacement files a program stopped part-way left in one folder: only the names this layer
// gives them, of a file the program writes there (matching `precious`, the files that may have no
// other copy, or one of AddOwnFileNames); only files older than a minute; or, with `onlyWriter` (no
// other program writes in the folder: the caller has it to itself), every one that this process is
// not writing, however young, so that a program started again at once still finds what its last
// run left. Only one known to be whole (marked so once written in full, before it was to take its
// name) that matches `precious` is kept: it becomes its target where nothing bears that name, and is
// handed back in `displaced` where something does (a new file took the name meanwhile), for the
// caller to give a free name; one whose target's name was cut to fit is left alone. Every other one
// is removed: one cut off while it was written is never a file of its own, whatever its bytes look
// like. One reading of the folder, which also gives its sub-folders.
struct LeftoverSweep {
    int removed = 0;
    std::vector<std::string> restored;   // the names they took
    std::vector<std::pair<std::string, std::string>> displaced;   // whole leftovers, and the name taken meanwhile
    std::vector<std::string> cut;        // `precious` files, missing, whose cut-off copies went
    std::vector<std::string> folders;    // the folder's sub-folders (links to folders too), by name
};
Result<LeftoverSweep> ClearStaleReplacements(std::string_view folder, std::string_view precious,
                                             bool onlyWriter = false);
// The same in a folder of the program's own files (its settings, lists, tables), each of which may
// have no other copy: a replacement file there is the program's only when the file it was to become
// matches one of `files` (names or patterns, case-blind) or is one of AddOwnFileNames, and a whole
// one of `files` is kept as a whole one of `precious` is.
Result<LeftoverSweep> ClearStaleReplacementsOf(std::string_view folder, const std::vector<std::string>& files,
                                               bool onlyWriter = false);

// Files a program stopped before they took their names, though written in full (marked whole): each
// of `wanted` (a name in `folder` and the size its file was written with) that nothing bears now, in
// any case, takes its name from such a one of that size. Gives the names that were put in place. One
// reading of the folder; nothing else in it is touched.
std::vector<std::string> PutWholeLeftoversInPlace(std::string_view folder,
                                                  const std::map<std::string, std::int64_t>& wanted);

// File systems keep at most this many bytes of one name.
inline constexpr std::size_t kMaxNameBytes = 255;
// `stem` cut (on a UTF-8 character boundary, trailing blanks of the cut dropped) so that stem and
// tail together fit in `limit` bytes; the tail (a time stamp, a counter, an extension) stays whole.
std::string FitFileName(std::string_view stem, std::string_view tail, std::size_t limit = kMaxNameBytes);

bool IsReadOnly(std::string_view path);          // the owner may not write it
Result<void> MakeWritable(std::string_view path);  // gives the owner write permission
Result<void> RemoveFile(std::string_view path);
Result<void> MakeFolder(std::string_view path);  // one level
Result<void> RemoveFolder(std::string_view path);  // must be empty
Result<void> SetModified(std::string_view path, const QDateTime& localTime);

// Moves a file and never replaces an existing one (in any case of its name): that gives
// "File already exists". A name that differs from the source only in case renames the source
// itself. Across file systems the file is copied, the copy checked against the source, and only
// then the source erased.
Result<void> MoveFile(std::string_view from, std::string_view to);

// Writes a complete new file next to the target and renames it over the target, so the target is
// either the old file or the whole new one, never a part. An existing file keeps its permissions;
// a new one gets `newMode`. Either way its owner may read and write it.
Result<void> ReplaceFileContents(std::string_view path, std::string_view bytes, mode_t newMode = 0644);

// When a replacement's bytes reach the disk: before it is renamed over the target (the default),
// or later, at the owner's FileHandle::Sync() (the rename happens at once; a crash before the
// flush may leave the old file, an empty one or the new one under the name).
enum class Flush { Now, Later };

// ReplaceFileContents without the flush: the returned handle is open on the new file, for Sync().
Result<class FileHandle> ReplaceFileContentsUnflushed(std::string_view path, std::string_view bytes,
                                                     mode_t newMode = 0644);

// Flushes a folder's entries (names created, renamed or removed in it) to disk.
Result<void> SyncFolder(std::string_view folder);

// A file opened for byte access. Moving it transfers ownership; it closes itself.
class FileHandle {
public:
    enum class Mode { Read, Write /* create or empty */, Append /* create when missing */, ReadWrite };
    static Result<FileHandle> Open(std::string_view path, Mode mode);
    // A temporary file in the target's folder that becomes the target at Commit().
    static Result<FileHandle> CreateReplacement(std::string_view targetPath, mode_t newMode = 0644);
    // A new file holding all of `bytes`: it appears under its name only once it is complete, and
    // never in place of an existing entry of that exact name ("File already exists"). Not flushed:
    // the handle stays open on the file for Sync() or SyncFileSystem(). `resolved`: the path is
    // ResolvePath's answer of a moment ago, not to be looked up again.
    static Result<FileHandle> CreateWhole(std::string_view path, std::string_view bytes, mode_t newMode = 0644,
                                          bool resolved = false);

    FileHandle() = default;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    Result<std::int64_t> Size() const;
    Result<std::string> ReadAll();                                   // from the current position
    Result<std::size_t> ReadAt(std::int64_t pos, char* buf, std::size_t len);
    Result<void> Write(std::string_view bytes);                       // all of it or an error
    Result<std::size_t> WriteAt(std::int64_t pos, const char* buf, std::size_t len);
    Result<void> Truncate(std::int64_t length);
    // Replacement files: flush to disk and rename over the target (with replace false: fail with
    // "File already exists" instead when the target exists). Anything else: close. A flushed file
    // that is to take a name nobody holds is first marked whole (see ClearStaleReplacements).
    // With Flush::Later the rename comes without the flush, and the handle stays open on the new
    // file (now an ordinary handle) so that its owner can Sync() it later.
    Result<void> Commit(bool replace = true, Flush flush = Flush::Now);
    // Flushes what has been written to the disk and waits for it.
    Result<void> Sync();
    // Flushes everything written to the file system this file lies on, names and folders too, in
    // one go (one journal commit, one cache flush: far cheaper than a Sync() of many files). Fails
    // when the file system could not write something since this handle was opened.
    Result<void> SyncFileSystem();
    // The file system the file lies on.
    Result<std::uint64_t> Device() const;
    // The open file's facts (no birth time).
    Result<FileFacts> Facts() const;
    Result<void> SetTimes(const struct timespec times[2]);  // access and modification
    // Replacement files: throw the temporary file away, keeping the target as it was.
    void Abandon();
    void Close();

private:
    void MarkWhole();          // replacements: every byte written and flushed

    int fd_ = -1;
    std::string path_;         // the file written (the temporary file for replacements)
    std::string target_;       // replacements only
    bool failed_ = false;      // a write of a replacement went wrong: never commit it
};

// Whole files of one folder, read by the names its listing gave. Each file is opened relative to
// the folder, so reading thousands of them does not walk the folder's path once more for each.
class FolderFileReader {
public:
    explicit FolderFileReader(std::string_view folder);
    FolderFileReader(const FolderFileReader&) = delete;
    FolderFileReader& operator=(const FolderFileReader&) = delete;
    ~FolderFileReader();

    // The file's whole text. A name not there as spelled is looked for case-blind, as any path is.
    Result<std::string> ReadAll(std::string_view name);

private:
    std::string folder_;   // as resolved, without a closing '/'
    int fd_ = -1;          // the folder, or -1 when it could not be opened (each read then goes by path)
};

// Turns an errno value into the run-time error the log reports.
RunError ErrorFromErrno(int e);

// Tests stand in a small fake file system here: the hook is asked before every operation and the
// errno it gives back (0: none) is what the operation fails with.
enum class FileOp { Open, Read, Write, Remove, Rename, Chmod, MakeFolder, RemoveFolder, SetTime, List, Sync };
using FileFaultHook = std::function<int(FileOp op, const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);

}  // namespace platform
