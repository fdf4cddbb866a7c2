#pragma once
// Message files: one text file per message, read back into a record whole or as headers only, and
// written from a record so that the file's name carries its read state.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/model/TextBits.h"
#include "platform/Result.h"

#include "platform/CaseBlindPath.h"

class clsMessage;

namespace modLoadSaveMsg {

// Header-only reads read the first kHeaderBytes of a file, then on in steps, each as long as all
// read before it, until the header block has ended, however long it is: a thread's References, a
// long way through relays and signing hosts. A header block longer than kHeaderBound, which no real
// mail has, is read that far, and its fields within it are the header.
inline constexpr long kHeaderBytes = 10000;
inline constexpr long kHeaderBound = 1L << 20;

// Reads at most `count` bytes at offset `at` into `into`; 0 at the end of the file.
using ReadAtFn = std::function<Result<size_t>(std::int64_t at, char* into, size_t count)>;
// What a header-only read takes of a message file of `length` bytes: its header block whole, the
// first kHeaderBytes of the file at least, and, where the header holds raw 8-bit text, the start of
// the body after it, which names the charset that text reads in. Never the rest of a long body. Only
// whole lines, unless that is the whole file or it holds no line end. `end`: where its header block
// ends (FindHeaderBlockEnd of `text`). A failed read ends it: `failure` says why, and `text` holds what
// was read before it.
struct HeaderText {
    std::string text;
    std::optional<mail_text::HeaderBlockEnd> end;
    std::optional<RunError> failure;
};
HeaderText ReadHeaderText(const ReadAtFn& read, std::int64_t length);

// A new record built from the file; an empty record (no file name) for a missing or empty file.
std::shared_ptr<clsMessage> ReadMessage(const std::string& Filename, bool HeaderOnly);
std::shared_ptr<clsMessage> ReadMessageHeaders(const std::string& Filename);
std::shared_ptr<clsMessage> ReadFullMessage(const std::string& Filename);
// The same for a file whose facts a folder listing already gave, so nothing is looked up twice.
std::shared_ptr<clsMessage> ReadMessageWithFacts(const std::string& Filename, bool HeaderOnly,
                                                 const platform::FileFacts& facts);

// Writes the record's text to its Filename, the file name in the case of its read state. The old
// file stays whole until the new one is complete; a change of case leaves one file. False when the
// message could not be written (the log says why); the old file is then still there.
bool SaveMessage(clsMessage& Message);
// Writes `text`, a message as it arrived rather than the record's own text, as a new message file
// under the record's Filename: whole under that name or not there at all, and under a name of its
// own (which the record's Filename then holds) when a file bears that one. A watch over the record
// is told as SaveMessage tells it. False when it could not be written (the log says why).
bool SaveArrivedText(clsMessage& Message, std::string_view text);

// The path with " 1", " 2", ... before its extension: the first that no entry bears in any case,
// cut to the file system's limit where needed. How a message whose name another took gets its own.
std::string UnusedVariant(const std::string& path);

// ---- A message's file complete ----
// Whoever must know of a message's file the moment it is whole watches that record while it is
// being stored. SaveMessage and SaveArrivedText tell the watcher the path and size of a new file
// just before the file, written whole, takes that name, so nothing runs between the file being there
// and the watcher knowing it (a note the watcher makes then names a file that is either there in
// full or not at all), and again, `named` set, the moment it bears the name; a file that replaces
// an existing one is told once it is in place, `named` set. The POP3
// client remembers a message it handed over as stored there, so that a run killed while its owner
// still lists, tags or files the message does not store it a second time at the next download. A
// save that takes another name after a clash tells the new name too; a save that then fails says so
// only through its result. One record is watched at a time; a watch lasts for its scope, and one
// inside another hides the outer one until it ends.
class FileCompleteWatch {
public:
    using Told =
        std::function<void(const clsMessage& Message, const std::string& path, std::int64_t bytes, bool named)>;
    FileCompleteWatch(const clsMessage* watched, Told told);
    ~FileCompleteWatch();
    FileCompleteWatch(const FileCompleteWatch&) = delete;
    FileCompleteWatch& operator=(const FileCompleteWatch&) = delete;

private:
    friend void TellFileComplete(const clsMessage& Message, const std::string& path, std::int64_t bytes, bool named);
    const clsMessage* watched_;
    Told told_;
    FileCompleteWatch* outer_;
};

// ---- Durability in batches ----
// Waiting for the disk after every message file costs more than everything else a download does.
// A POP3 server removes the messages deleted in a session only when the session ends with QUIT,
// so the files a session stores need only be on disk before QUIT is sent:
//
//   BeginDurableBatch()  starts a batch (the POP3 client does, when a download session starts).
//                        Until SyncPending(), SaveMessage writes a new message file whole and
//                        renames it into place without waiting for the disk, and keeps it pending;
//                        a save that replaces an existing file is still flushed before its rename.
//                        Tag files written meanwhile are kept pending too.
//   SyncPending()        makes everything written since durable (one flush of each file system
//                        the batch wrote to: the files, the renames that put them in place and
//                        their folders) and ends the batch. An error means some stored message may
//                        not survive a crash: the caller must not let the server delete anything
//                        (the POP3 client sends RSET instead of QUIT, and QUIT only after it).
//
// The owner that stores downloaded messages (in its MessageReceived handler) needs nothing more:
// it calls SaveMessage as always and reports Stored = true when SaveMessage succeeded. Outside a
// batch nothing changes: SaveMessage flushes each file before it returns.
void BeginDurableBatch();
bool InDurableBatch();
Result<void> SyncPending();
// Replaces a file with a complete new one, renamed into place without a flush of its own;
// inside a batch, its flush comes with SyncPending().
Result<void> WriteUnflushed(const std::string& path, std::string_view text);
// A new file, whole under its name or not there at all, never in place of an existing one
// ("File already exists"); inside a batch, its flush comes with SyncPending(). `facts`, when
// given, receives the new file's facts; `resolved`: the path is ResolvePath's answer of a moment ago.
Result<void> WriteNewUnflushed(const std::string& path, std::string_view text, platform::FileFacts* facts = nullptr,
                               bool resolved = false);
// Small files the store can rebuild (tag files). Inside a batch a write is only remembered, reads
// of the same file see it, and SyncPending() writes each such file once, as it last stood, before
// its flush; outside a batch WriteLater is WriteUnflushed. ReadLater gives false when the batch
// holds nothing for the file (read the file then); ForgetLater drops what it holds (before the
// file is erased). NoteRead tells the batch what such a file held when it was read, so the next
// ReadLater in the batch gives it without reading the file again (outside a batch it does nothing).
Result<void> WriteLater(const std::string& path, std::string_view text);
bool ReadLater(const std::string& path, std::string& text);
void NoteRead(const std::string& path, std::string_view text);
void ForgetLater(const std::string& path);

}  // namespace modLoadSaveMsg
