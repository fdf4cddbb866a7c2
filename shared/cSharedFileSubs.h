#pragma once
// The file and folder toolkit. Every part of the program tests, reads, writes, erases, lists, copies
// and moves files through it, never through the platform directly. Names are the file system's bytes
// and are found without regard to case (see platform/CaseBlindPath.h); '/' and '\' both separate.
//
// Failures: operations keep the results callers have always relied on (Boolean, file number below 1,
// zero date), write the usual action line to the log, and leave the error in LastError() so a caller
// can tell what went wrong. Reading never reports an empty success for a file that exists but cannot
// be read, and writing never leaves a partly written file in place of the old one.
#include <QDateTime>
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Collection.h"
#include "platform/Result.h"
#include "shared/cSHAREDFiletype.h"

class QWidget;

namespace platform {
class FileHandle;
}

// The most a program file that is read whole (at start, mostly) ever holds. One past it the file is
// taken for damaged: reading it would hold up the program and take its memory. Kept here together
// so the kinds stay in proportion.
namespace file_bounds {
inline constexpr size_t kNone = SIZE_MAX;
inline constexpr size_t kSettings = size_t(8) << 20;       // settings, language files, word lists
inline constexpr size_t kList = size_t(1) << 20;           // folder lists, tag files, notes, encrypted servers
inline constexpr size_t kUnconfirmed = size_t(32) << 20;   // a mailbox's unconfirmed message ids
}  // namespace file_bounds

using FileNameList = platform::Collection<std::string>;
using FileObjectList = platform::Collection<std::shared_ptr<cSHAREDFiletype>>;

class cSharedFileSubs : public QObject {
    Q_OBJECT
public:
    cSharedFileSubs();
    ~cSharedFileSubs() override;

    // ---- public fields ----
    bool StopFillFiles = false;   // set from an event to end a recursive listing at its next folder
    double CopyFileSize = 0;
    double CopyFileProgress = 0;

    // The failure behind the latest false, -1 or 0 result of this instance.
    const RunError& LastError() const { return lastError_; }

    // ---- existence and attributes ----
    bool FileExists(const std::string& Filename);          // a file, not a folder; wildcards: the first match
    bool isReadonly(const std::string& Filename);
    bool MakeReadWrite(const std::string& Filename);
    bool EraseFile(const std::string& Filename);           // true when nothing is left to delete

    // ---- whole-file text ----
    // False with TextString emptied for a missing file; false with TextString kept (and the failure
    // logged) for a file that cannot be read, or that is larger than MaxBytes (left as it is). True
    // with every byte of the file otherwise.
    bool LoadTextFile(const std::string& Filename, std::string& TextString, size_t MaxBytes = file_bounds::kNone);
    // The whole of an open file from its start, or the error that it is larger than MaxBytes.
    static Result<std::string> ReadWhole(platform::FileHandle& file, size_t MaxBytes);
    bool ReadTextFile(const std::string& Filename, std::string& TextString) { return LoadTextFile(Filename, TextString); }
    // Replaces the file with exactly TextString, or leaves the old one and gives false.
    bool WriteTextFile(const std::string& Filename, std::string_view TextString);
    bool SaveTextFile(const std::string& Filename, std::string_view TextString) { return WriteTextFile(Filename, TextString); }
    // Appends TextString and CR LF, creating the file when missing. False when nothing was written.
    bool AppendToTextFile(const std::string& Filename, std::string_view TextString);

    // ---- file numbers (1..255, the lowest free one) ----
    // Output files are written to a new file beside the target and replace it at CloseFile only when
    // everything was written; a write that failed, or closing with AbandonFile, keeps the old file.
    int CreateOutputFile(const std::string& Filename);     // -1 when nothing was opened
    int OpenOutputFile(const std::string& Filename) { return CreateOutputFile(Filename); }
    int OpenFile(const std::string& Filename);             // for reading lines: -1 missing, 0 failure
    int OpenAppendFile(const std::string& Filename);       // -1 read-only, 0 failure
    // What callers do with a number. A line read ends at CR, CR LF or LF.
    Result<void> PrintLine(int FileNumber, std::string_view Text);   // text and CR LF
    Result<void> PrintText(int FileNumber, std::string_view Text);   // text alone
    Result<std::string> LineInput(int FileNumber);   // "Input past end of file" at the end
    bool AtEndOfFile(int FileNumber);
    Result<void> CloseFile(int FileNumber);          // output files: the new file takes the old one's place
    void AbandonFile(int FileNumber);                // output files: throw the new text away
    static int OpenFileCount();                      // numbers in use

    // ---- facts ----
    std::int64_t FileSize(const std::string& Filename);
    QDateTime FileDate(const std::string& Filename);        // local; ZeroDate() when missing
    Result<void> SetFileDateTime(const std::string& Filename, const QDateTime& TheDate);
    long LinesInFile(const std::string& Filename);
    static QDateTime ZeroDate();                             // 30 December 1899 00:00:00

    // ---- names ----
    void CleanString(std::string& StringToClean);

    // ---- opening documents (above 32: success) ----
    long RunFile(const std::string& Filename, const std::string& Path = {});
    long RunFileWithParam(const std::string& Filename, const std::string& Param, const std::string& Path, bool Hidden);
    void RunFileHidden(const std::string& Filename, const std::string& Path = {});

    // ---- block access by handle, 64-bit positions ----
    void API_OpenFile(const std::string& Filename, long& FileNumber, std::int64_t& FileSize);
    Result<void> API_FileSize(long FileNumber, std::int64_t& FileSize);
    Result<void> API_ReadFile(long FileNumber, std::int64_t Position, long& BlockSize, char* Data);
    Result<void> API_WriteFile(long FileNumber, std::int64_t Position, long& BlockSize, const char* Data);
    Result<void> API_SetEndOfFile(long FileNumber, std::int64_t Position);
    Result<void> API_CloseFile(long FileNumber);

    // ---- folders ----
    bool FolderExists(const std::string& Foldername);
    bool MkMissingDir(const std::string& Foldername);          // true: it was missing and now exists
    bool MkMissingDirNoRecurse(const std::string& Foldername);
    bool EraseFolder(const std::string& Foldername);
    bool MakeFolderReadWrite(const std::string& Foldername);
    QDateTime FolderDate(const std::string& Foldername);

    // ---- paths (pure text) ----
    static std::string PathOnly(const std::string& s);
    static std::string ExtractPath(const std::string& s);
    static std::string FileOnly(const std::string& s);
    static std::string FileExPath(const std::string& s) { return FileOnly(s); }
    static std::string ExtOnly(const std::string& s);
    static std::string ExtOnlyWithDot(const std::string& s);
    static std::string FileWithoutExt(const std::string& s);
    static std::string Fileroot(const std::string& s) { return FileWithoutExt(s); }
    // `name` when `taken` says it is free, else "stem (n).ext" with the first free n from `first` on
    // (a name whose only dot leads it has no extension).
    static std::string FreeNumberedName(const std::string& name, long first,
                                        const std::function<bool(const std::string&)>& taken);
    static std::string LastFolder(const std::string& s);
    static std::string DriveOnly(const std::string& s);
    static std::string FolderExDrive(const std::string& s);
    static std::string ExtractUNCShare(const std::string& s);
    static std::string ExtractUNCPath(const std::string& s);
    static std::string AddSlashIfMissing(const std::string& s);
    static std::string AddForwardSlashIfMissing(const std::string& s);
    static std::string RemoveSlashFromEnd(const std::string& s);
    static std::string Combine(const std::string& Path, const std::string& PathOrFile);
    std::string GetShortName(const std::string& s);   // the path itself when it exists, else ""

    // ---- drives ----
    std::string VolumeLabel(const std::string& Drive);
    double DiskFree(const std::string& Driveletter);   // thousands of bytes
    double DiskSize(const std::string& Driveletter);

    // ---- listings (fail with the error that stopped them; items added before stay) ----
    Result<void> FillFolders(const std::string& BasePath, FileNameList& SubFolders);
    Result<void> FillFiles(const std::string& BasePath, const std::string& ValidExtensionList, FileNameList& AllFiles);
    Result<void> FillFilesAfterDate(const std::string& BasePath, const std::string& ValidExtensionList,
                                    FileNameList& AllFiles, const QDateTime& CutoffDate);
    Result<void> FillFilesBeforeDate(const std::string& BasePath, const std::string& ValidExtensionList,
                                     FileNameList& AllFiles, const QDateTime& CutoffDate);
    Result<void> FillFileObjects(const std::string& BasePath, const std::string& ValidExtensionList,
                                 FileObjectList& AllFiles);
    Result<void> FillFilesRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                   const std::string& ValidExtensionList, FileNameList& AllFiles);
    Result<void> FillFileObjectsRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                         const std::string& ValidExtensionList, FileObjectList& AllFiles);
    Result<void> FillFilesAfterDateRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                            const std::string& ValidExtensionList, FileNameList& AllFiles,
                                            const QDateTime& CutoffDate);
    Result<void> FillFilesBeforeDateRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                             const std::string& ValidExtensionList, FileNameList& AllFiles,
                                             const QDateTime& CutoffDate);
    Result<void> FillFoldersRecursed(const std::string& BasePath, const std::string& BaseFolder,
                                     FileNameList& AllFolders);
    std::shared_ptr<cSHAREDFiletype> FileObject(const std::string& Filename);

    // ---- copying and moving ----
    // 0 copied; 53 no source; 75 destination read-only; 1 or another error number: not copied, and
    // whatever stood at the destination before is still there.
    long CopyFileWithRetCode(const std::string& Sourcefilename, const std::string& DestFilename,
                             QWidget* StatusBar = nullptr);
    bool CopyFile(const std::string& Sourcefilename, const std::string& DestFilename, QWidget* StatusBar = nullptr);
    bool CopyFileIfNewer(const std::string& Sourcefilename, const std::string& DestFilename);
    bool MoveFile(const std::string& Sourcefilename, const std::string& DestFilename);   // never replaces
    // Moves a damaged file out of the way beside itself as "<name> unreadable <date-time>[ n].<ext>",
    // so nothing is ever saved over it. Gives the new path, or "" (LastError set) when it stays.
    std::string SetAsideDated(const std::string& Filename);
    Result<void> CopyFolder(const std::string& SourceFolder, const std::string& DestFolder,
                            const std::string& ExtensionList, const QDateTime& AfterDate);
    double ReadCopyFileSize() const { return CopyFileSize; }
    double ReadCopyFileProgress() const { return CopyFileProgress; }

    // Draws a copy's progress on the picture box given to CopyFile (installed by the windows' library).
    using ProgressDrawer = void (*)(QWidget* box, double current, double maximum, const std::string& text);
    static void SetProgressDrawer(ProgressDrawer drawer);

signals:
    void Progress(const std::string& Filename, qint64 DoneSoFar, qint64 Total);
    void Count(long lCount);

private:
    struct ListOptions;
    Result<void> FillFilesCore(const std::string& BasePath, const std::string& ValidExtensionList,
                               FileNameList* names, FileObjectList* objects, const ListOptions& opt);
    Result<void> FillRecursedCore(const std::string& BasePath, const std::string& BaseFolder,
                                  const std::string& ValidExtensionList, FileNameList* names,
                                  FileObjectList* objects, const ListOptions& opt);
    void Trap(const char* procedure, const RunError& err, const std::string& suffix = {});
    bool Fail(const RunError& err) { lastError_ = err; return false; }

    RunError lastError_;
    QWidget* statusBar_ = nullptr;
};

// The program's shared toolkit, created on first use.
cSharedFileSubs& SharedFiles();
