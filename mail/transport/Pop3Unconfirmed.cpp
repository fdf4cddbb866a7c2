#include "mail/transport/Pop3Unconfirmed.h"

#include <algorithm>
#include <charconv>
#include <QCryptographicHash>
#include <map>
#include <vector>

#include "mail/transport/MailConnection.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
// A line break inside a name would split one entry into two.
std::string OneLine(std::string s) {
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

// An id is the last field of a journal line, after the stored file's name, which may hold tabs.
std::string OneField(std::string s) {
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return s;
}

// Fields that a mailbox kept as one file rewrites when the message is read or flagged: a message
// must be known by its header the same before and after.
bool FlagField(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string name = systext::Lower(std::string(line.substr(0, colon)));
    for (const char* flag : {"status", "x-status", "x-keywords", "x-uid", "x-imap", "x-imapbase", "content-length", "lines"})
        if (name == flag) return true;
    return false;
}

// A mailbox is the host and the user, however the server field writes the host: in any case, with
// the default port written out or left off, or with another port of the same host (port 995 for
// TLS). A name that is no host and port stays as written.
std::string MailboxOf(const std::string& server, const std::string& user) {
    const auto where = mail_connection::SplitServer(server, 0);
    return OneLine(systext::Lower(where ? where.value().host : server) + "\t" + user);
}

// The first line of a memory or journal file, written by this program now or, naming the server
// as the user wrote it, by an earlier version.
std::string MailboxOfLine(std::string_view line) {
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::string(line);
    return MailboxOf(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
}

// A file that is not there, as opposed to one that is there and cannot be read.
bool Missing(const RunError& error) {
    return error.number == errs::FileNotFound || error.number == errs::PathNotFound;
}
}  // namespace

std::string Pop3Unconfirmed::FileFor(int AccountNum) {
    return platform::ProgramFolder() + "/Pop3Unconfirmed" + std::to_string(AccountNum) + ".txt";
}

std::string Pop3Unconfirmed::ByUidl(const std::string& uidl) { return uidl.empty() ? std::string() : "u:" + OneField(uidl); }

std::string Pop3Unconfirmed::ByMessageId(const std::string& messageId, long long bytes) {
    if (messageId.empty() || bytes < 0) return {};
    return "m:" + OneField(messageId) + ":" + std::to_string(bytes);
}

std::string Pop3Unconfirmed::ByUidlAndHeader(const std::string& uidl, std::string_view topReply) {
    if (uidl.empty()) return {};
    // Lines without their ends, the header's fields without those a mailbox rewrites (with their
    // folded lines); the blank line and the body line after the header count as they stand.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    bool inHeader = true, skipping = false, any = false;
    for (size_t pos = 0; pos < topReply.size();) {
        size_t eol = topReply.find('\n', pos);
        if (eol == std::string_view::npos) eol = topReply.size();
        std::string_view line = topReply.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (inHeader && line.empty()) inHeader = false;
        else if (inHeader && (line.front() == ' ' || line.front() == '\t')) {
            if (skipping) continue;
        } else if (inHeader) {
            skipping = FlagField(line);
            if (skipping) continue;
        }
        any = any || !line.empty();
        digest.addData(QByteArrayView(line.data(), qsizetype(line.size())));
        digest.addData(QByteArrayView("\n", 1));
    }
    if (!any) return {};
    return HeaderKeysOf(uidl) + digest.result().left(12).toHex().toStdString();
}

bool Pop3Unconfirmed::HoldsAnyUnder(const std::string& prefix) const {
    const auto it = ids_.lower_bound(prefix);
    return it != ids_.end() && it->compare(0, prefix.size(), prefix) == 0;
}

void Pop3Unconfirmed::CollectUnder(const std::string& prefix, std::set<std::string>& into) const {
    for (auto it = ids_.lower_bound(prefix); it != ids_.end() && it->compare(0, prefix.size(), prefix) == 0; ++it)
        into.insert(*it);
}

Result<void> Pop3Unconfirmed::Load(const std::string& file, const std::string& server, const std::string& user) {
    journal_.Close();
    journalFailed_ = false;
    file_ = file;
    mailbox_ = MailboxOf(server, user);
    ids_.clear();
    dirty_ = false;
    unreadable_.clear();
    auto opened = platform::FileHandle::Open(file, platform::FileHandle::Mode::Read);
    Result<std::string> text = opened.ok() ? cSharedFileSubs::ReadWhole(opened.value(), file_bounds::kUnconfirmed)
                                           : Result<std::string>(opened.error());
    if (!text.ok()) return Missing(text.error()) ? Recover() : CannotRead(file, text.error());
    const std::string& all = text.value();
    size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        size_t eol = all.find('\n', pos);
        if (eol == std::string::npos) eol = all.size();
        std::string line = all.substr(pos, eol - pos);
        pos = eol + 1;
        if (first) {
            first = false;
            if (MailboxOfLine(line) != mailbox_) {
                // Written for another server or user: what it says is not about this mailbox.
                dirty_ = true;
                return Recover();
            }
            continue;
        }
        if (line.size() > 2) ids_.insert(line);
    }
    return Recover();
}

Result<void> Pop3Unconfirmed::CannotRead(const std::string& path, const RunError& error) {
    unreadable_ = "Could not read " + path + ": " + error.description;
    SharedLog().AddAction(unreadable_);
    ids_.clear();
    dirty_ = false;
    return RunError{error.number, unreadable_};
}

Result<void> Pop3Unconfirmed::Recover() {
    const std::string journal = JournalFor(file_);
    auto opened = platform::FileHandle::Open(journal, platform::FileHandle::Mode::Read);
    Result<std::string> text = opened.ok() ? cSharedFileSubs::ReadWhole(opened.value(), file_bounds::kUnconfirmed)
                                           : Result<std::string>(opened.error());
    if (opened.ok()) opened.value().Close();
    if (!text.ok()) return Missing(text.error()) ? Result<void>() : CannotRead(journal, text.error());
    // Lines: the mailbox, then for each message stored "<bytes> TAB <stored file> TAB <id>" as its
    // file is about to take its name, and "N TAB" followed by the same once the file bears it; "- TAB
    // <id>" withdraws a message noted before it.
    const std::string& all = text.value();
    struct Note {
        std::string id, stored;
        std::int64_t bytes;
        bool exists = false;   // by its name in any case: it may have been renamed for its read state since
    };
    std::vector<Note> notes;
    std::set<std::string> named;   // known whatever became of their files since
    size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        size_t eol = all.find('\n', pos);
        if (eol == std::string::npos) break;   // a line the kill cut short
        std::string_view line(all.data() + pos, eol - pos);
        pos = eol + 1;
        if (first) {
            first = false;
            if (MailboxOfLine(line) != mailbox_) break;   // another mailbox's: nothing in it applies here
            continue;
        }
        if (line.rfind("-\t", 0) == 0) {
            const std::string id(line.substr(2));
            named.erase(id);
            std::erase_if(notes, [&](const Note& n) { return n.id == id; });
            continue;
        }
        const bool isNamed = line.rfind("N\t", 0) == 0;
        if (isNamed) line.remove_prefix(2);
        const size_t t1 = line.find('\t');
        const size_t t2 = t1 == std::string_view::npos ? t1 : line.rfind('\t');
        if (t2 == std::string_view::npos || t2 == t1) continue;
        std::int64_t bytes = -1;
        auto [end, ec] = std::from_chars(line.data(), line.data() + t1, bytes);
        if (ec != std::errc() || end != line.data() + t1) continue;
        Note note{std::string(line.substr(t2 + 1)), std::string(line.substr(t1 + 1, t2 - t1 - 1)), bytes};
        if (note.id.size() <= 2) continue;
        if (isNamed) named.insert(note.id);
        else notes.push_back(std::move(note));
    }
    std::erase_if(notes, [&](const Note& n) { return named.count(n.id) != 0; });
    // A file written in full that a stop kept from taking its name is put in place before the
    // notes are read: the sweep of leftovers would do so only later, and the note would be gone.
    std::map<std::string, std::map<std::string, std::int64_t>> unplaced;   // folder, name, bytes
    for (Note& note : notes) {
        note.stored = platform::ResolvePath(note.stored, note.exists);
        const size_t slash = note.stored.rfind('/');
        if (!note.exists && slash != std::string::npos)
            unplaced[note.stored.substr(0, slash)].emplace(note.stored.substr(slash + 1), note.bytes);
    }
    for (const auto& [folder, names] : unplaced)
        for (const std::string& name : platform::PutWholeLeftoversInPlace(folder, names))
            SharedLog().AddAction("A message stored by an interrupted download was kept as " + folder + "/" + name);
    std::vector<std::pair<std::string, std::string>> found;   // id, stored file
    std::map<std::uint64_t, std::string> fileSystems;         // one file of each, for its flush
    for (Note& note : notes) {
        if (!note.exists && unplaced.count(note.stored.substr(0, note.stored.rfind('/'))))
            note.stored = platform::ResolvePath(note.stored, note.exists);
        const std::optional<platform::FileFacts> facts = note.exists ? platform::Stat(note.stored) : std::nullopt;
        if (!facts || facts->isFolder || facts->size != note.bytes) continue;
        fileSystems.try_emplace(facts->device, note.stored);
        found.emplace_back(note.id, note.stored);
    }
    // The files were written but perhaps never flushed: they must be on disk before the server is
    // allowed to delete them.
    for (const auto& [device, path] : fileSystems) {
        auto handle = platform::FileHandle::Open(path, platform::FileHandle::Mode::Read);
        Result<void> synced = handle.ok() ? handle.value().SyncFileSystem() : Result<void>(handle.error());
        if (!synced.ok()) {
            SharedLog().AddAction("Could not flush the messages of an interrupted download: " +
                                  synced.error().description);
            return {};   // the journal stays for the next attempt
        }
    }
    for (const auto& [id, stored] : found) Add(id);
    for (const std::string& id : named) Add(id);
    if (!found.empty() || !named.empty())
        SharedLog().AddAction(std::to_string(found.size() + named.size()) +
                              " message(s) stored by an interrupted download are known again");
    if (!dirty_) {
        DropJournal();
        return {};
    }
    Save();
    return {};
}

void Pop3Unconfirmed::DropJournal() {
    journal_.Close();
    journalFailed_ = false;
    const std::string journal = JournalFor(file_);
    if (platform::EntryMode(journal) == 0) return;
    if (auto removed = platform::RemoveFile(journal); !removed.ok())
        SharedLog().AddAction("Could not remove " + journal + ": " + removed.error().description);
}

Result<void> Pop3Unconfirmed::AppendToJournal(const std::string& line) {
    const std::string journal = JournalFor(file_);
    if (journalFailed_) return RunError{errs::PathFileAccess, "Could not write " + journal};
    auto failed = [&](const RunError& error) -> Result<void> {
        journalFailed_ = true;
        const std::string text = "Could not write " + journal + ": " + error.description;
        SharedLog().AddAction(text);
        return RunError{error.number, text};
    };
    if (!journal_.isOpen()) {
        auto opened = platform::FileHandle::Open(journal, platform::FileHandle::Mode::Append);
        Result<std::int64_t> size = opened.ok() ? opened.value().Size() : Result<std::int64_t>(opened.error());
        Result<void> head = size.ok() && size.value() == 0 ? opened.value().Write(mailbox_ + "\n") : Result<void>();
        if (!size.ok()) return failed(size.error());
        if (!head.ok()) return failed(head.error());
        journal_ = std::move(opened.value());
    }
    if (auto w = journal_.Write(line); !w.ok()) return failed(w.error());
    return {};
}

Result<void> Pop3Unconfirmed::AddStored(const std::string& id, const std::string& storedFile, std::int64_t bytes) {
    if (id.empty()) return {};
    if (!unreadable_.empty()) return RunError{errs::PathFileAccess, unreadable_};
    Add(id);
    if (file_.empty()) return {};
    return AppendToJournal(std::to_string(bytes) + "\t" + OneLine(storedFile) + "\t" + id + "\n");
}

Result<void> Pop3Unconfirmed::ConfirmStored(const std::string& id, const std::string& storedFile, std::int64_t bytes) {
    if (id.empty() || file_.empty()) return {};
    if (!unreadable_.empty()) return RunError{errs::PathFileAccess, unreadable_};
    // Written at once, the note outlives any end of the program: a kill or a log-out leaves it with
    // the system. It reaches the disk itself with the run's next flush (SyncJournal), which comes
    // after the flush of the messages it names and before the server is told to delete any of
    // them; a flush per message would cost a wait for the disk per message.
    if (Result<void> noted = AppendToJournal("N\t" + std::to_string(bytes) + "\t" + OneLine(storedFile) + "\t" + id + "\n");
        !noted.ok())
        return noted;
    journalUnsynced_ = true;
    return {};
}

Result<void> Pop3Unconfirmed::SyncJournal() {
    if (!journalUnsynced_ || !journal_.isOpen()) return {};
    journalUnsynced_ = false;
    if (Result<void> synced = journal_.Sync(); !synced.ok()) {
        journalFailed_ = true;
        const std::string text = "Could not write " + JournalFor(file_) + ": " + synced.error().description;
        SharedLog().AddAction(text);
        return RunError{synced.error().number, text};
    }
    return {};
}

void Pop3Unconfirmed::Withdraw(const std::string& id) {
    if (id.empty() || !Contains(id)) return;
    Forget(id);
    if (file_.empty() || !unreadable_.empty()) return;
    if (AppendToJournal("-\t" + id + "\n").ok() && journal_.Sync().ok()) return;
    // The journal would still name it as stored: the memory is saved without it instead, which
    // removes the journal.
    Save();
}

bool Pop3Unconfirmed::Save() {
    if (file_.empty()) return true;
    // Rewritten, it would lose what it holds: the user is to make it readable again.
    if (!unreadable_.empty()) return false;
    if (!dirty_) {
        DropJournal();   // everything it noted is in the memory file already
        return true;
    }
    if (ids_.empty()) {
        auto removed = platform::RemoveFile(file_);
        if (!removed.ok() && platform::FileHandle::Open(file_, platform::FileHandle::Mode::Read).ok()) {
            SharedLog().AddAction("Could not remove " + file_ + ": " + removed.error().description);
            return false;
        }
        dirty_ = false;
        DropJournal();
        return true;
    }
    std::string text = mailbox_ + "\n";
    for (const std::string& id : ids_) text += id + "\n";
    auto written = platform::ReplaceFileContents(file_, text, 0600);
    if (!written.ok()) {
        SharedLog().AddAction("Could not write " + file_ + ": " + written.error().description);
        return false;
    }
    dirty_ = false;
    DropJournal();
    return true;
}

void Pop3Unconfirmed::Add(const std::string& id) {
    if (!id.empty() && ids_.insert(id).second) dirty_ = true;
}

void Pop3Unconfirmed::Forget(const std::string& id) {
    if (ids_.erase(id)) dirty_ = true;
}

void Pop3Unconfirmed::KeepOnly(const std::set<std::string>& present, const std::string& kind) {
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (it->rfind(kind, 0) == 0 && !present.count(*it)) {
            it = ids_.erase(it);
            dirty_ = true;
        } else {
            ++it;
        }
    }
}
