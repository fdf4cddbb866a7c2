#include "mail/model/modLoadSaveMsg.h"

#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <optional>
#include <utility>

#include "mail/model/TextBits.h"
#include "mail/model/clsMessage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace modLoadSaveMsg {

namespace {

constexpr const char* kModule = "modLoadSaveMsg";

// Ends a header-only text with a blank line so the parser sees a complete header block. The empty
// line after the header may end in any form, as the parser reads it. Gives the charset of the
// message's text, found in what was read before the body is cut off. `end`: where the header block of
// the text as read ends, when already known.
std::string EndHeaderBlock(std::string& text, std::optional<mail_text::HeaderBlockEnd> end) {
    if (!mail_text::EndsEveryLineInCrLf(text)) {
        text = mail_text::WithEveryLineEndCrLf(text);
        end = mail_text::FindHeaderBlockEnd(text);
    }
    std::string textCharset = mime_header::TextCharset(text);
    if (end) {
        text.resize(end->lines);
        text += "\r\n\r\n ";
        return textCharset;
    }
    text += "\r\n\r\n";
    return textCharset;
}

// Reads bytes [text.size(), want) of the file onto the end of `text`; false at a failed read or at
// the end of the file.
bool ReadOn(const ReadAtFn& read, std::string& text, size_t want, std::optional<RunError>& failure) {
    size_t got = text.size();
    text.resize(want);
    bool more = true;
    while (got < want) {
        Result<size_t> n = read(std::int64_t(got), text.data() + got, want - got);
        if (!n) failure = n.error();
        if (!n || n.value() == 0) {
            more = false;
            break;
        }
        got += n.value();
    }
    text.resize(got);
    return more;
}

// Whether the text holds a byte outside ASCII.
bool HoldsEightBit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// How much of the body a header with raw 8-bit text needs read: enough to find the charset its text
// names (a page's <meta>, the first text part of a multipart).
constexpr size_t kCharsetStart = 8192;

// Whether any entry bears the name, in any case (a dangling link too).
bool NameTaken(const std::string& path) {
    struct stat st;
    return ::lstat(platform::ResolvePath(path).c_str(), &st) == 0;
}

}  // namespace

std::string UnusedVariant(const std::string& path) {
    const std::string folder = cSharedFileSubs::PathOnly(path);
    const std::string name = cSharedFileSubs::FileOnly(path);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (long n = 1;; ++n) {
        const std::string candidate = folder + platform::FitFileName(stem, " " + std::to_string(n) + ext);
        if (!NameTaken(candidate)) return candidate;
    }
}

std::shared_ptr<clsMessage> ReadMessageWithFacts(const std::string& Filename, bool HeaderOnly,
                                                 const platform::FileFacts& facts) {
    ErrorTrap trap("ReadMessage", kModule);
    auto msg = std::make_shared<clsMessage>();
    if (facts.isFolder) return msg;

    Result<platform::FileHandle> opened = platform::FileHandle::Open(Filename, platform::FileHandle::Mode::Read);
    if (!opened) {
        trap(opened.error());
        return msg;
    }
    platform::FileHandle& file = opened.value();
    std::int64_t length = facts.size;
    if (Result<std::int64_t> sz = file.Size(); sz) length = sz.value();
    if (length <= 0) return msg;

    const ReadAtFn read = [&file](std::int64_t at, char* into, size_t count) { return file.ReadAt(at, into, count); };
    std::string text;
    std::optional<mail_text::HeaderBlockEnd> end;
    std::optional<RunError> failure;
    if (HeaderOnly) {
        HeaderText got = ReadHeaderText(read, length);
        text = std::move(got.text);
        end = got.end;
        failure = std::move(got.failure);
    } else {
        ReadOn(read, text, size_t(length), failure);
    }
    if (failure) trap(*failure);
    file.Close();
    if (text.empty()) return msg;

    const std::string textCharset = HeaderOnly ? EndHeaderBlock(text, end) : std::string();
    msg->CreateFromText(text, HeaderOnly, textCharset);
    msg->setFilename(Filename);
    if (msg->ReceiveDate().empty())
        msg->setReceiveDate(facts.modified.toString("yyyy-MM-dd HH:mm:ss").toStdString());
    // Kilobytes, halves to the even number as the stored sizes always were.
    float kb = float(std::nearbyint(double(length) / 1024.0));
    msg->setSize(kb == 0 ? 1 : kb);
    msg->FileDate = facts.modified;
    return msg;
}

HeaderText ReadHeaderText(const ReadAtFn& read, std::int64_t length) {
    HeaderText got;
    std::string& text = got.text;
    if (length <= 0) return got;
    const size_t all = size_t(length);
    const size_t bound = std::min(all, size_t(kHeaderBound));
    bool more = ReadOn(read, text, std::min(all, size_t(kHeaderBytes)), got.failure);
    mail_text::HeaderBlockScan scan;
    while (true) {
        const bool whole = !more || text.size() >= all;
        scan = mail_text::ScanHeaderBlockEnd(text, whole);
        got.end = scan.end;
        if (whole) return got;
        if (scan.settled || text.size() >= bound) break;
        more = ReadOn(read, text, std::min(bound, 2 * text.size()), got.failure);
    }
    // Raw 8-bit text in the header reads in the charset the start of the body names.
    if (scan.settled && HoldsEightBit(std::string_view(text).substr(0, scan.end ? scan.end->lines : text.size()))) {
        const size_t want = std::min(all, std::max(size_t(kHeaderBytes), scan.end ? scan.end->body + kCharsetStart : 0));
        if (want > text.size() && (!ReadOn(read, text, want, got.failure) || text.size() >= all)) {
            got.end = mail_text::FindHeaderBlockEnd(text);
            return got;
        }
    }
    // A line cut short by the read is no line of the file; the header block is found in whole lines
    // alone, so where it ends stays where it was found.
    if (const size_t lines = mail_text::WholeLines(text).size(); lines > 0) text.resize(lines);
    return got;
}

std::shared_ptr<clsMessage> ReadMessage(const std::string& Filename, bool HeaderOnly) {
    std::optional<platform::FileFacts> facts = platform::Stat(Filename);
    if (!facts || facts->isFolder) return std::make_shared<clsMessage>();
    return ReadMessageWithFacts(Filename, HeaderOnly, *facts);
}

std::shared_ptr<clsMessage> ReadMessageHeaders(const std::string& Filename) { return ReadMessage(Filename, true); }

std::shared_ptr<clsMessage> ReadFullMessage(const std::string& Filename) { return ReadMessage(Filename, false); }

// Tells the watch over `Message`, if any, where its whole file is (or is about to be) and its size.
void TellFileComplete(const clsMessage& Message, const std::string& path, std::int64_t bytes, bool named);

namespace {

// Writes a message's new file at `target`, a name no entry bore a moment ago (`resolved`, when
// given: where ResolvePath found that name to go just now), whole under that name or not at all.
// The watch over the record is told first. Outside a durable batch the file is on the disk before
// it takes its name; inside one a name someone else took meanwhile gives the message a name of its
// own, which `target` then holds. `made` receives the new file's facts where the write gives them.
Result<void> WriteNewMessageFile(const clsMessage& Message, std::string& target, std::string_view text,
                                 platform::FileFacts& made, const std::string* resolved = nullptr) {
    const std::string& path = resolved ? *resolved : target;
    const std::int64_t bytes = std::int64_t(text.size());
    TellFileComplete(Message, path, bytes, false);
    if (!InDurableBatch()) {
        Result<void> w = platform::ReplaceFileContents(target, text);
        if (w) TellFileComplete(Message, target, bytes, true);
        return w;
    }
    Result<void> w = WriteNewUnflushed(path, text, &made, resolved != nullptr);
    if (!w && w.error().number == errs::FileExists) {
        // Someone else took the name since it was found free: this message takes one of its own.
        target = UnusedVariant(target);
        TellFileComplete(Message, target, bytes, false);
        w = WriteNewUnflushed(target, text, &made);
        if (w) TellFileComplete(Message, target, bytes, true);
        return w;
    }
    if (w) TellFileComplete(Message, path, bytes, true);
    return w;
}

// The record names the file it was just written to, and carries the file's date.
void TookName(clsMessage& Message, const std::string& target, const platform::FileFacts& made) {
    Message.setFilename(cSharedFileSubs::PathOnly(Message.StoredFilename()) + cSharedFileSubs::FileOnly(target));
    if (made.modified.isValid())
        Message.FileDate = made.modified;
    else if (std::optional<platform::FileFacts> facts = platform::Stat(target))
        Message.FileDate = facts->modified;
}

}  // namespace

bool SaveMessage(clsMessage& Message) {
    ErrorTrap trap("SaveMessage", kModule);
    // Filename() already gives the file's name in the case of the read state.
    const std::string cased = Message.Filename();
    const std::string folder = cSharedFileSubs::PathOnly(cased);
    const std::string name = cSharedFileSubs::FileOnly(cased);
    if (name.empty()) {
        trap(errs::BadFileName);
        return false;
    }
    std::string target = platform::NormalizeSeparators(folder + name);
    // The record's own file: the name it was stored under, exactly; only when no file bears that
    // name, and the record was read from a file, is one that differs from it in case taken. A folder
    // may hold two messages whose names differ only in case, and saving one must never reach the
    // other; a record never stored has no file of its own to find.
    const std::string stored = platform::NormalizeSeparators(Message.StoredFilename());
    bool storedTaken = false;
    const std::string existing = platform::ResolvePath(stored, storedTaken);
    const bool byOwnName = cSharedFileSubs::FileOnly(existing) == cSharedFileSubs::FileOnly(stored);
    const bool hasOld =
        storedTaken && (byOwnName || Message.FileDate.isValid()) && platform::Stat(existing).has_value();

    // A record read for its headers holds no body: written back, it would cut the message short.
    if (Message.HeaderOnly) {
        SharedLog().AddAction("Header-only record not saved: " + cased, "SaveMessage", kModule);
        return false;
    }
    const std::string text = Message.RawMessage();
    if (text.empty()) {
        // Nothing to store: an old file keeps the message it holds.
        if (hasOld) {
            SharedLog().AddAction("Empty message text, file kept: " + existing, "SaveMessage", kModule);
        } else {
            SharedLog().AddAction("Erasing zero-sized email file");
        }
        return false;
    }

    // A new file never takes a name another file holds, in any case.
    bool resolvedNew = false;   // `existing` is where the new file goes, looked up just now
    if (!hasOld) {
        if (target == stored ? storedTaken : NameTaken(target))
            target = UnusedVariant(target);
        else
            resolvedNew = target == stored;
    }

    // The new text replaces the old file in one step (written beside it, then renamed over it); a
    // change of read state then renames that one file to its name in the new case.
    // Inside a durable batch a new file waits for the batch's one flush; a replaced one never does.
    platform::FileFacts made;   // a new file's facts, taken as it was made
    Result<void> w = hasOld ? platform::ReplaceFileContents(existing, text)
                            : WriteNewMessageFile(Message, target, text, made, resolvedNew ? &existing : nullptr);
    if (!w) {
        trap(w.error());
        return false;
    }
    if (hasOld && existing != target) {
        Result<void> m = platform::MoveFile(existing, target);
        if (!m && m.error().number == errs::FileExists) {
            // Another message holds the name in the new case: this one moves to a name of its own.
            target = UnusedVariant(target);
            m = platform::MoveFile(existing, target);
        }
        if (!m) {
            trap(m.error());
            return false;
        }
    }
    TookName(Message, target, made);
    if (hasOld) TellFileComplete(Message, Message.StoredFilename(), std::int64_t(text.size()), true);
    return true;
}

bool SaveArrivedText(clsMessage& Message, std::string_view text) {
    ErrorTrap trap("SaveArrivedText", kModule);
    std::string target = platform::NormalizeSeparators(Message.Filename());
    if (cSharedFileSubs::FileOnly(target).empty()) {
        trap(errs::BadFileName);
        return false;
    }
    if (NameTaken(target)) target = UnusedVariant(target);
    platform::FileFacts made;
    if (Result<void> w = WriteNewMessageFile(Message, target, text, made); !w) {
        trap(w.error());
        return false;
    }
    TookName(Message, target, made);
    return true;
}

// ---------------------------------------------------------------- a message's file complete

namespace {

FileCompleteWatch*& CurrentWatch() {
    static FileCompleteWatch* current = nullptr;
    return current;
}

}  // namespace

FileCompleteWatch::FileCompleteWatch(const clsMessage* watched, Told told)
    : watched_(watched), told_(std::move(told)), outer_(CurrentWatch()) {
    CurrentWatch() = this;
}

FileCompleteWatch::~FileCompleteWatch() { CurrentWatch() = outer_; }

void TellFileComplete(const clsMessage& Message, const std::string& path, std::int64_t bytes, bool named) {
    FileCompleteWatch* w = CurrentWatch();
    if (w && w->watched_ == &Message && w->told_) w->told_(Message, path, bytes, named);
}

// ---------------------------------------------------------------- durability in batches

namespace {

// The batch keeps one file open per file system written to: the first one written there. Its
// handle flushes that whole file system at the end, and, opened when the batch began to write
// there, it reports any write the file system failed since.
struct Batch {
    bool active = false;
    std::map<std::uint64_t, platform::FileHandle> fileSystems;
    std::map<std::string, std::pair<std::string, std::string>> later;   // key -> path as given, text
    std::unordered_map<std::string, std::string> keys;                  // path as given -> key
    std::unordered_map<std::string, std::string> read;                  // key -> text as read, unchanged
    std::optional<RunError> failure;   // the first thing in this batch that could not be made safe
};

Batch& TheBatch() {
    static Batch b;
    return b;
}

// Names reach one file whatever the case they are spelled in. A batch asks for the same few
// names once per message: each is resolved once per batch.
std::string LaterKey(const std::string& path) {
    auto& keys = TheBatch().keys;
    if (auto it = keys.find(path); it != keys.end()) return it->second;
    const std::string resolved = platform::ResolvePath(path);
    std::string key = QString::fromUtf8(resolved.data(), qsizetype(resolved.size())).toCaseFolded().toStdString();
    if (TheBatch().active) keys.emplace(path, key);
    return key;
}

}  // namespace

void BeginDurableBatch() {
    Batch& b = TheBatch();
    if (b.active) return;
    b.active = true;
    b.failure.reset();
}

bool InDurableBatch() { return TheBatch().active; }

Result<void> SyncPending() {
    Batch& b = TheBatch();
    std::map<std::string, std::pair<std::string, std::string>> later;
    later.swap(b.later);
    for (const auto& [key, file] : later)
        if (Result<void> w = WriteUnflushed(file.first, file.second); !w) {
            ErrorTrap("SyncPending", kModule)(w.error());   // a count to rebuild, not a message
        }
    // One flush of each file system covers every file written there, the renames that put them
    // in place and their folders: a per-file flush would wait for the disk once per message.
    for (auto& [device, handle] : b.fileSystems) {
        if (Result<void> r = handle.SyncFileSystem(); !r && !b.failure) b.failure = r.error();
        handle.Close();
    }
    b.fileSystems.clear();
    b.keys.clear();
    b.read.clear();
    b.active = false;
    std::optional<RunError> failure = std::move(b.failure);
    b.failure.reset();
    if (failure) {
        ErrorTrap("SyncPending", kModule)(*failure);
        return *failure;
    }
    return {};
}

namespace {
// The batch keeps the first handle written on each file system for its flush. `device`: the
// file system, when the caller knows it already.
Result<void> Keep(Result<platform::FileHandle> written, std::optional<std::uint64_t> known = std::nullopt) {
    if (!written) return written.error();
    Batch& b = TheBatch();
    if (!b.active) return {};   // the handle closes: the rename stands, the flush is the system's
    Result<std::uint64_t> device = known ? Result<std::uint64_t>(*known) : written.value().Device();
    if (!device) {
        if (!b.failure) b.failure = device.error();
        return {};
    }
    b.fileSystems.try_emplace(device.value(), std::move(written).value());
    return {};
}
}  // namespace

Result<void> WriteUnflushed(const std::string& path, std::string_view text) {
    return Keep(platform::ReplaceFileContentsUnflushed(path, text));
}

Result<void> WriteNewUnflushed(const std::string& path, std::string_view text, platform::FileFacts* facts,
                               bool resolved) {
    Result<platform::FileHandle> made = platform::FileHandle::CreateWhole(path, text, 0644, resolved);
    if (!made || !facts) return Keep(std::move(made));
    Result<platform::FileFacts> known = made.value().Facts();
    if (!known) return Keep(std::move(made));
    *facts = known.value();
    return Keep(std::move(made), facts->device);
}

Result<void> WriteLater(const std::string& path, std::string_view text) {
    Batch& b = TheBatch();
    if (!b.active) return WriteUnflushed(path, text);
    b.later[LaterKey(path)] = {path, std::string(text)};
    return {};
}

bool ReadLater(const std::string& path, std::string& text) {
    Batch& b = TheBatch();
    if (b.later.empty() && b.read.empty()) return false;
    const std::string key = LaterKey(path);
    if (auto it = b.later.find(key); it != b.later.end()) {
        text = it->second.second;
        return true;
    }
    if (auto it = b.read.find(key); it != b.read.end()) {
        text = it->second;
        return true;
    }
    return false;
}

void NoteRead(const std::string& path, std::string_view text) {
    Batch& b = TheBatch();
    if (b.active) b.read[LaterKey(path)] = std::string(text);
}

void ForgetLater(const std::string& path) {
    Batch& b = TheBatch();
    if (b.later.empty() && b.read.empty()) return;
    const std::string key = LaterKey(path);
    b.later.erase(key);
    b.read.erase(key);
}

}  // namespace modLoadSaveMsg
