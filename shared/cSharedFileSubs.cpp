/*
 * Implements the file toolkit's existence tests, whole-file text reading and writing, numbered
 * file access, file facts, name cleaning, opening documents and block access by handle. Numbered
 * files live in a process-wide table indexed 1..255. CreateOutputFile, OpenFile and OpenAppendFile
 * fill the lowest free slot, the print and line calls work on that slot, and CloseFile or
 * AbandonFile empties it again, so a number is only valid between those calls. Input entries hold
 * the whole text read at open, while output and append entries write through a platform handle
 * that CloseFile commits. Block access uses a separate map whose numbers count up from 1000.
 * Failures set lastError_, and Trap also writes a log line.
 */
#include "shared/cSharedFileSubs.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <array>
#include <map>

#include "platform/CaseBlindPath.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedLogging.h"

namespace {

// The module name that Trap passes to the log as the source of each action line.
const char* kModule = "cFile";

// The process-wide table of open files behind the file numbers. Leaked on purpose: the log still
// writes through it while the program's statics are torn down.
struct OpenEntry {
    // Decides which calls accept the entry: the print calls refuse Input, LineInput takes only
    // Input, CloseFile commits everything but Input, and AbandonFile abandons only Output.
    enum Kind { Output, Append, Input } kind = Input;
    platform::FileHandle handle;
    std::string data;  // input files: the whole text, read when opened
    // Offset in data of the next line LineInput returns; it equals data.size() once every line has
    // been read.
    size_t pos = 0;
};
// Slot 0 is never filled, because numbers run from 1 to 255 and 0 is left free to mean "no
// number".
std::array<std::unique_ptr<OpenEntry>, 256>& Table() {
    static auto* table = new std::array<std::unique_ptr<OpenEntry>, 256>;
    return *table;
}
// Scans upward from 1, so with slots 1 and 3 in use the next number is 2; gives 0 when all 255 are
// taken.
int FreeNumber() {
    for (int i = 1; i <= 255; ++i)
        if (!Table()[size_t(i)]) return i;
    return 0;
}
// Null both for numbers outside 1..255 and for empty slots, so each caller rejects either case
// with one test.
OpenEntry* Entry(int n) { return (n >= 1 && n <= 255) ? Table()[size_t(n)].get() : nullptr; }

// Handles for block access, kept apart from the numbered table so they never use up its 255 slots.
std::map<long, platform::FileHandle>& Handles() {
    static auto* handles = new std::map<long, platform::FileHandle>;
    return *handles;
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Strips only blanks, not tabs: "  a b " gives "a b", and an all-blank text gives "".
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

QDateTime Seconds(const QDateTime& t) {
    return t.isValid() ? QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch()).toLocalTime() : t;
}

}  // namespace

cSharedFileSubs::cSharedFileSubs() = default;
cSharedFileSubs::~cSharedFileSubs() = default;

// Created on first use and never deleted, like the file table.
cSharedFileSubs& SharedFiles() {
    static auto* files = new cSharedFileSubs;
    return *files;
}


// Records the error, then logs "description (number)" plus the suffix under the procedure and
// module names.
void cSharedFileSubs::Trap(const char* procedure, const RunError& err, const std::string& suffix) {
    lastError_ = err;
    SharedLog().AddAction(err.description + " (" + std::to_string(err.number) + ")" + suffix, procedure, kModule);
}

QDateTime cSharedFileSubs::ZeroDate() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0)); }

// ---------------------------------------------------------------- existence and attributes

bool cSharedFileSubs::FileExists(const std::string& Filename) {
    // An empty name, or one ending in a separator, names a folder rather than a file, so the
    // answer is false without touching the disk.
    if (Filename.empty() || IsSep(Filename.back())) return false;
    if (Filename.find_first_of("*?") != std::string::npos) {
        size_t sep = Filename.find_last_of("/\\");
        std::string folder = sep == std::string::npos ? "." : Filename.substr(0, sep + 1);
        std::string pattern = sep == std::string::npos ? Filename : Filename.substr(sep + 1);
        if (folder.find_first_of("*?") != std::string::npos) return false;
        auto list = platform::ListFolder(folder, pattern);
        return list.ok() && !list.value().empty() && !list.value().front().facts.isFolder;
    }
    // A mode of 0 is taken as "no entry".
    const mode_t mode = platform::EntryMode(Filename);
    return mode != 0 && !S_ISDIR(mode);
}

bool cSharedFileSubs::isReadonly(const std::string& Filename) { return platform::IsReadOnly(Filename); }

bool cSharedFileSubs::MakeReadWrite(const std::string& Filename) {
    // Fail sets lastError_ without writing a log line.
    if (!FileExists(Filename)) return Fail(MakeError(errs::FileNotFound));
    auto r = platform::MakeWritable(Filename);
    if (!r) return Fail(r.error());
    return true;
}

bool cSharedFileSubs::EraseFile(const std::string& Filename) {
    if (!FileExists(Filename)) return true;
    // Its result is ignored; if the file stays read-only, the removal below fails and reports it.
    MakeReadWrite(Filename);
    auto r = platform::RemoveFile(Filename);
    if (!r) {
        Trap("EraseFile", r.error(), " erasing " + Filename);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- whole-file text

Result<std::string> cSharedFileSubs::ReadWhole(platform::FileHandle& file, size_t MaxBytes) {
    if (MaxBytes != file_bounds::kNone) {
        auto size = file.Size();
        if (!size) return size.error();
        // Compared as a 64-bit count: with MaxBytes at kSettings (8 MiB), a 9 MiB file gives the
        // OutOfMemory error and is neither read nor changed.
        if (std::uint64_t(size.value()) > MaxBytes)
            return RunError{errs::OutOfMemory, file.path() + " is " + std::to_string(size.value()) +
                                                   " bytes, far more than such a file holds (" +
                                                   std::to_string(MaxBytes) + "); taken for damaged, not read and "
                                                   "left as it is"};
    }
    return file.ReadAll();
}

bool cSharedFileSubs::LoadTextFile(const std::string& Filename, std::string& TextString, size_t MaxBytes) {
    if (!FileExists(Filename)) {
        TextString.clear();
        return Fail(MakeError(errs::FileNotFound));
    }
    auto h = platform::FileHandle::Open(Filename, platform::FileHandle::Mode::Read);
    if (!h) {
        Trap("LoadTextFile", h.error(), " reading " + Filename);
        return false;
    }
    auto data = ReadWhole(h.value(), MaxBytes);
    if (!data) {
        Trap("LoadTextFile", data.error(), " reading " + Filename);
        return false;
    }
    // Assigned only after the whole read succeeded, so every failure leaves the caller's text as
    // it was.
    TextString = std::move(data).value();
    return true;
}

bool cSharedFileSubs::WriteTextFile(const std::string& Filename, std::string_view TextString) {
    int n = CreateOutputFile(Filename);
    // CreateOutputFile has already set lastError_.
    if (n < 1) return false;
    auto w = PrintText(n, TextString);
    if (!w) {
        // Abandoning frees the number and drops the new text, so the old file stays in place.
        AbandonFile(n);
        Trap("WriteTextFile", w.error(), " writing " + Filename);
        return false;
    }
    auto c = CloseFile(n);
    if (!c) {
        Trap("WriteTextFile", c.error(), " writing " + Filename);
        return false;
    }
    return true;
}

bool cSharedFileSubs::AppendToTextFile(const std::string& Filename, std::string_view TextString) {
    int n = OpenAppendFile(Filename);
    if (n < 1) return false;
    auto w = PrintLine(n, TextString);
    // Closed even when the write failed so the number is freed; the write error is the one
    // reported first.
    auto c = CloseFile(n);
    if (!w || !c) {
        Trap("AppendToTextFile", !w ? w.error() : c.error(), " writing " + Filename);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- file numbers

int cSharedFileSubs::CreateOutputFile(const std::string& Filename) {
    // An existing read-only target is made writable first; if that fails, the failure is logged as
    // an event rather than through Trap.
    if (FileExists(Filename) && isReadonly(Filename) && !MakeReadWrite(Filename)) {
        SharedLog().LogEvent(Filename + " is read only, can't change it to read write, can't update it");
        lastError_ = MakeError(errs::PermissionDenied);
        return -1;
    }
    // The free slot is checked before the replacement is created, so a full table fails before
    // anything is made on disk.
    int n = FreeNumber();
    if (n == 0) {
        Trap("CreateOutputFile", MakeError(errs::TooManyFiles));
        return -1;
    }
    auto h = platform::FileHandle::CreateReplacement(Filename);
    if (!h) {
        Trap("CreateOutputFile", h.error());
        return -1;
    }
    auto e = std::make_unique<OpenEntry>();
    e->kind = OpenEntry::Output;
    e->handle = std::move(h).value();
    Table()[size_t(n)] = std::move(e);
    return n;
}

// Gives -1 for a missing file and 0 for every later failure. The whole text is read now, and the
// handle is not kept in the entry.
int cSharedFileSubs::OpenFile(const std::string& Filename) {
    if (!FileExists(Filename)) {
        lastError_ = MakeError(errs::FileNotFound);
        return -1;
    }
    int n = FreeNumber();
    if (n == 0) {
        lastError_ = MakeError(errs::TooManyFiles);
        return 0;
    }
    auto h = platform::FileHandle::Open(Filename, platform::FileHandle::Mode::Read);
    if (!h) {
        lastError_ = h.error();
        return 0;
    }
    auto data = h.value().ReadAll();
    if (!data) {
        lastError_ = data.error();
        return 0;
    }
    auto e = std::make_unique<OpenEntry>();
    e->kind = OpenEntry::Input;
    e->data = std::move(data).value();
    Table()[size_t(n)] = std::move(e);
    return n;
}

int cSharedFileSubs::OpenAppendFile(const std::string& Filename) {
    // A missing file is created instead, so the result then follows CreateOutputFile's -1 rule and
    // the entry's kind is Output.
    if (!FileExists(Filename)) return CreateOutputFile(Filename);
    if (isReadonly(Filename) && !MakeReadWrite(Filename)) {
        SharedLog().LogEvent(Filename + " is read only, can't change it to read write, can't update it");
        lastError_ = MakeError(errs::PermissionDenied);
        return -1;
    }
    int n = FreeNumber();
    if (n == 0) {
        lastError_ = MakeError(errs::TooManyFiles);
        return 0;
    }
    auto h = platform::FileHandle::Open(Filename, platform::FileHandle::Mode::Append);
    if (!h) {
        lastError_ = h.error();
        return 0;
    }
    auto e = std::make_unique<OpenEntry>();
    e->kind = OpenEntry::Append;
    e->handle = std::move(h).value();
    Table()[size_t(n)] = std::move(e);
    return n;
}

Result<void> cSharedFileSubs::PrintText(int FileNumber, std::string_view Text) {
    OpenEntry* e = Entry(FileNumber);
    if (!e || e->kind == OpenEntry::Input) return MakeError(errs::BadFileName);
    return e->handle.Write(Text);
}

Result<void> cSharedFileSubs::PrintLine(int FileNumber, std::string_view Text) {
    OpenEntry* e = Entry(FileNumber);
    if (!e || e->kind == OpenEntry::Input) return MakeError(errs::BadFileName);
    std::string line;
    line.reserve(Text.size() + 2);
    line.append(Text);
    // Text and CR LF go out in one write.
    line += "\r\n";
    return e->handle.Write(line);
}

// A line ends at the first CR or LF, and CR LF counts as one end. "a\r\nb\nc" yields "a", "b" and
// "c". A final end gives no empty extra line: after "a\r\n" the next call fails as past end.
Result<std::string> cSharedFileSubs::LineInput(int FileNumber) {
    OpenEntry* e = Entry(FileNumber);
    if (!e || e->kind != OpenEntry::Input) return MakeError(errs::BadFileName);
    if (e->pos >= e->data.size()) return MakeError(errs::InputPastEnd);
    size_t end = e->data.find_first_of("\r\n", e->pos);
    if (end == std::string::npos) end = e->data.size();
    std::string line = e->data.substr(e->pos, end - e->pos);
    if (end < e->data.size()) {
        if (e->data[end] == '\r' && end + 1 < e->data.size() && e->data[end + 1] == '\n')
            end += 2;
        else
            end += 1;
    }
    e->pos = end;
    return line;
}

bool cSharedFileSubs::AtEndOfFile(int FileNumber) {
    OpenEntry* e = Entry(FileNumber);
    if (!e) return true;
    // Unknown numbers and output or append entries count as at end, so a reading loop never waits
    // on them.
    return e->kind != OpenEntry::Input || e->pos >= e->data.size();
}

Result<void> cSharedFileSubs::CloseFile(int FileNumber) {
    OpenEntry* e = Entry(FileNumber);
    if (!e) return MakeError(errs::BadFileName);
    Result<void> r;
    // Input entries have nothing to commit, so their result stays empty.
    if (e->kind != OpenEntry::Input) r = e->handle.Commit();
    // The slot is freed even when the commit failed, so the number cannot be closed twice; the
    // commit error is still returned.
    Table()[size_t(FileNumber)].reset();
    return r;
}

void cSharedFileSubs::AbandonFile(int FileNumber) {
    OpenEntry* e = Entry(FileNumber);
    if (!e) return;
    // Append entries are closed, not abandoned.
    if (e->kind == OpenEntry::Output)
        e->handle.Abandon();
    else
        e->handle.Close();
    Table()[size_t(FileNumber)].reset();
}

int cSharedFileSubs::OpenFileCount() {
    int n = 0;
    for (int i = 1; i <= 255; ++i)
        if (Table()[size_t(i)]) ++n;
    return n;
}

// ---------------------------------------------------------------- facts

std::int64_t cSharedFileSubs::FileSize(const std::string& Filename) {
    // Both a missing file and a failed stat give 0, the same as an empty file.
    if (!FileExists(Filename)) return 0;
    auto f = platform::Stat(Filename);
    return f ? f->size : 0;
}

QDateTime cSharedFileSubs::FileDate(const std::string& Filename) {
    if (!FileExists(Filename)) return ZeroDate();
    auto f = platform::Stat(Filename);
    // The date is cut to whole seconds by Seconds.
    return f ? Seconds(f->modified) : ZeroDate();
}

Result<void> cSharedFileSubs::SetFileDateTime(const std::string& Filename, const QDateTime& TheDate) {
    if (!FileExists(Filename)) return MakeError(errs::FileNotFound);
    return platform::SetModified(Filename, TheDate);
}

long cSharedFileSubs::LinesInFile(const std::string& Filename) {
    if (!FileExists(Filename)) return 0;
    auto h = platform::FileHandle::Open(Filename, platform::FileHandle::Mode::Read);
    if (!h) return 0;
    auto data = h.value().ReadAll();
    if (!data) return 0;
    // Counted as the run time's line reading counts: a line ends at CR or CR LF; a lone LF is part
    // of the line.
    const std::string& s = data.value();
    long lines = 0;
    size_t i = 0;
    // Unlike LineInput, only CR ends a line here: "a\nb\r\nc" counts 2 lines, an empty file counts
    // 0, and "a\r" counts 1.
    while (i < s.size()) {
        size_t end = s.find('\r', i);
        ++lines;
        if (end == std::string::npos) break;
        i = (end + 1 < s.size() && s[end + 1] == '\n') ? end + 2 : end + 1;
    }
    return lines;
}

// ---------------------------------------------------------------- names

void cSharedFileSubs::CleanString(std::string& s) {
    // Each listed character becomes a blank, so "a/b" becomes "a b".
    for (char& c : s)
        if (std::string_view("\\/:*?<>|&,%").find(c) != std::string_view::npos) c = ' ';
    // The match is exact and case-sensitive and happens before trimming, so "CON" becomes "CON1"
    // while "con" is left alone.
    if (s == "PRN" || s == "CON" || s == "NUL" || s == "AUX") s += "1";
    for (char& c : s)
        if (c == '"') c = ' ';
    // Trimming last removes blanks left by the replaced characters at either end.
    s = Trimmed(s);
}

// ---------------------------------------------------------------- opening documents

long cSharedFileSubs::RunFile(const std::string& Filename, const std::string& Path) {
    return RunFileWithParam(Filename, {}, Path, false);
}

long cSharedFileSubs::RunFileWithParam(const std::string& Filename, const std::string& Param, const std::string& Path,
                                       bool Hidden) {
    // The desktop has no hidden windows to ask for; Hidden only matters for the result's meaning.
    (void)Hidden;
    // kOk is above 32, which the header counts as success; the other two are failure results.
    constexpr long kOk = 42, kFileNotFound = 2, kNoAssociation = 31;
    std::string resolved = platform::ResolvePath(Filename);
    QString file = QFile::decodeName(resolved.c_str());
    // A name counts as a URL when "://" appears anywhere or it starts with "mailto:". URLs skip
    // the existence check and never get parameters.
    bool isUrl = Filename.find("://") != std::string::npos || Filename.rfind("mailto:", 0) == 0;
    if (!isUrl && !platform::Stat(resolved)) return kFileNotFound;
    if (!Param.empty() && !isUrl) {
        // Parameters go to a program as an argument list, never through a shell.
        QString dir = Path.empty() ? QString() : QFile::decodeName(platform::ResolvePath(Path).c_str());
        // An empty working folder leaves the started program in the current folder; a failed start
        // is reported as no association.
        return QProcess::startDetached(file, QProcess::splitCommand(QString::fromLocal8Bit(Param.c_str())), dir)
                   ? kOk
                   : kNoAssociation;
    }
    // Everything else goes to the desktop's default handler for its type.
    QUrl url = isUrl ? QUrl(QString::fromStdString(Filename)) : QUrl::fromLocalFile(file);
    return QDesktopServices::openUrl(url) ? kOk : kNoAssociation;
}

void cSharedFileSubs::RunFileHidden(const std::string& Filename, const std::string& Path) {
    RunFileWithParam(Filename, {}, Path, true);
}

// ---------------------------------------------------------------- block access by handle

void cSharedFileSubs::API_OpenFile(const std::string& Filename, long& FileNumber, std::int64_t& FileSize) {
    // -1 stays when opening fails, and FileSize is then left as it was.
    FileNumber = -1;
    auto h = platform::FileHandle::Open(Filename, platform::FileHandle::Mode::ReadWrite);
    if (!h) return;
    auto size = h.value().Size();
    // Numbers start at 1000 and are never reused within the run, so they cannot clash with table
    // numbers 1..255.
    static long next = 1000;
    FileNumber = next++;
    // A size that cannot be read is reported as 0 while the file still opens.
    FileSize = size.value_or(0);
    Handles().emplace(FileNumber, std::move(h).value());
}

Result<void> cSharedFileSubs::API_FileSize(long FileNumber, std::int64_t& FileSize) {
    auto it = Handles().find(FileNumber);
    if (it == Handles().end()) return MakeError(errs::BadFileName);
    auto s = it->second.Size();
    if (!s) return s.error();
    FileSize = s.value();
    return {};
}

Result<void> cSharedFileSubs::API_ReadFile(long FileNumber, std::int64_t Position, long& BlockSize, char* Data) {
    auto it = Handles().find(FileNumber);
    if (it == Handles().end()) return MakeError(errs::BadFileName);
    // A negative BlockSize is read as 0. On return, BlockSize holds the count actually read, which
    // may be fewer near the end.
    auto n = it->second.ReadAt(Position, Data, size_t(std::max(0L, BlockSize)));
    if (!n) return n.error();
    BlockSize = long(n.value());
    return {};
}

Result<void> cSharedFileSubs::API_WriteFile(long FileNumber, std::int64_t Position, long& BlockSize, const char* Data) {
    auto it = Handles().find(FileNumber);
    if (it == Handles().end()) return MakeError(errs::BadFileName);
    // As with reading, BlockSize is clamped at 0 and then holds the count actually written.
    auto n = it->second.WriteAt(Position, Data, size_t(std::max(0L, BlockSize)));
    if (!n) return n.error();
    BlockSize = long(n.value());
    return {};
}

Result<void> cSharedFileSubs::API_SetEndOfFile(long FileNumber, std::int64_t Position) {
    auto it = Handles().find(FileNumber);
    if (it == Handles().end()) return MakeError(errs::BadFileName);
    return it->second.Truncate(Position);
}

Result<void> cSharedFileSubs::API_CloseFile(long FileNumber) {
    auto it = Handles().find(FileNumber);
    if (it == Handles().end()) return MakeError(errs::BadFileName);
    // The handle is closed before its entry is erased, and the number is not given out again.
    it->second.Close();
    Handles().erase(it);
    return {};
}
