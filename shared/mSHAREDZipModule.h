#pragma once
// The zip library's three steps (initialise with the print, password and comment routines, set the
// options, archive a list of names) and the module's archive routine that drives them for one batch.
// The steps are our own layer over libzip; a result of 0 is success.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mSHAREDZipModule {

// Result codes of the archive step.
inline constexpr int ZE_OK = 0;
inline constexpr int ZE_MEM = 4;      // out of memory
inline constexpr int ZE_LOGIC = 5;    // the steps were called out of order
inline constexpr int ZE_ABORT = 9;    // stopped because the program is ending; the archive is as it was
inline constexpr int ZE_ZIP = 3;      // the archive exists but is not a readable zip file
inline constexpr int ZE_READ = 11;    // a file could not be read
inline constexpr int ZE_NONE = 12;    // nothing to do
inline constexpr int ZE_WRITE = 14;   // the archive could not be written
inline constexpr int ZE_CREAT = 15;   // the archive could not be created or opened
inline constexpr int ZE_OPEN = 18;    // a listed file could not be opened

// Routine record of ZpInit.
using PrintRoutine = int (*)(const char* text, unsigned long length);
using PasswordRoutine = int (*)(char* password, int size, const char* prompt, const char* name);
using CommentRoutine = char* (*)(char* comment);
struct ZIPUSERFUNCTIONS {
    PrintRoutine print = nullptr;
    PasswordRoutine password = nullptr;
    CommentRoutine comment = nullptr;
    void* service = nullptr;
};

// Option record of ZpSetOptions. Flags are 0 for off.
struct ZPOPT {
    std::string Date;          // only files newer than this date ("" for all)
    std::string szRootDir;     // stored names are relative to this folder
    std::string szTempDir;
    int fTemp = 0, fSuffix = 0, fEncrypt = 0, fSystem = 0, fVolume = 0, fExtra = 0, fNoDirEntries = 0;
    int fExcludeDate = 0, fIncludeDate = 0, fVerbose = 0, fQuiet = 0, fCRLF_LF = 0, fLF_CRLF = 0;
    int fJunkDir = 0;          // store names without their folders (-1 or 1: on)
    int fGrow = 0, fForce = 0, fMove = 0, fDeleteEntries = 0;
    int fUpdate = 0;           // replace an entry only with a newer file, add new ones
    int fFreshen = 0, fJunkSFX = 0, fLatestTime = 0, fComment = 0, fOffsets = 0, fPrivilege = 0;
    int fEncryption = 0;
    int fRecurse = 0;          // a listed folder brings everything below it
    int fRepair = 0;
    char fLevel = 0;           // compression level; 0 selects the default
};

int ZpInit(const ZIPUSERFUNCTIONS& functions);
int ZpSetOptions(const ZPOPT& options);
// Archives the first argc names into the zip file. Never replaces a good archive by a broken one:
// the archive is written beside itself and takes its place only when complete. With `more`, the
// names join the archive held open for the batches still to come, and the archive is written once,
// by the call without it: every batch written on its own would copy the whole archive again. An
// end of the program asked for while the archive is written stops the writing (ZE_ABORT) and
// leaves the archive as it was.
int ZpArchive(int argc, const std::string& zipFileName, const std::vector<std::string>& names, bool more = false);
// Drops the archive held open for more batches, unwritten: the archive stays as it was.
void ZpAbandon(const std::string& zipFileName);

// Whether a file of this modification time is newer than its copy in an archive, whose times
// keep only every second second.
bool NewerThanArchived(long long fileTime, long long archivedTime);
// The entries of an archive with their modification times, as the archive step compares them.
// False when the archive cannot be read (the log says why); a missing archive has no entries.
bool ArchivedTimes(const std::string& zipFileName, std::unordered_map<std::string, long long>& entries);

// The zip library writes a changed archive beside the file it opened, under that file's name and six
// letters of its own, and renames it into place once complete. The archive is opened under a work
// name of the program's own (a second link to the archive, or a copy where the file system has no
// links), so that what a run stopped on the way leaves bears a name no user gives a file:
// "<folder>/.<archive name>.corvex-zip", and the library's "<that>.ab12cd".
std::string WorkName(const std::string& archivePath);
// Whether a name in an archive's folder is one of those two.
bool IsWorkName(std::string_view name);

// One batch: clears the message text, initialises, sets the options and archives.
long ZipArchiveFiles(int count, const std::string& zipFileName, const std::vector<std::string>& names,
                     int ignorePath, int recurseFolders, int updatingZip, const std::string& rootDirectory,
                     bool more = false);

// What the library printed during the last archive call.
const std::string& MessageText();

}  // namespace mSHAREDZipModule
