#pragma once
// What a POP3 account's mailbox still holds that is already stored here: messages that were saved
// and then deleted in a session the server never confirmed (the connection went before QUIT), so
// the server still has them, and messages downloaded and left on the server on purpose. The next
// session recognises them and deletes or skips them instead of storing them a second time.
//
// A message is known by its unique-id listing ("u:" + UIDL) where the server offers one, else by
// its Message-ID and size in bytes ("m:" + ID + ":" + size). Some servers list one id for several
// messages: those are known by the id and a digest of their header (" h:" + digest), which does not
// depend on where the server lists them. Earlier versions wrote " " + size after the id of such a
// message instead. The memory lives in a small file in the program folder, one per account; its
// first line names the mailbox (host and user), so an account changed to another mailbox starts
// with an empty memory, while the same mailbox named another way (the host in other letters, a port
// written out or changed for TLS) keeps it.
//
// The memory file is rewritten whole when a session ends. A run killed before that would forget
// what its session stored, so each message stored is also noted at once in a journal beside the
// memory, twice. Just before its file takes its name, a line that counts only while the file is
// there in full under that name and size: nothing can have touched the file between its naming and
// a kill that came before the second line. Right after the file bears its name, a line made durable
// at once, together with the file: from then on the message is known whatever the user does with
// its file (reads it, which renames it, deletes, moves, tags, archives it), and the next Load takes
// it in without a look at the file, since the order of the writes proves the file was whole. A
// message its owner did not keep after all is withdrawn by a third kind of line. The program loads
// every journal at its start, before any session.
//
// A memory or journal that is there but cannot be read (no permission, a folder in its place, a
// disk error) is not taken for an empty one: the owner must not download mail left on the server
// with it, and nothing here writes or removes either file until it can be read again.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/CaseBlindPath.h"
#include "platform/Result.h"

class Pop3Unconfirmed {
public:
    static std::string FileFor(int AccountNum);
    static std::string ByUidl(const std::string& uidl);
    static std::string ByMessageId(const std::string& messageId, long long bytes);
    // The id and a digest of the header and first body line of a "TOP n 1" reply (of what lasts: the
    // fields a mailbox rewrites as its flags change are left out); empty when the reply holds no
    // text to tell the message by.
    static std::string ByUidlAndHeader(const std::string& uidl, std::string_view topReply);
    // What every ByUidlAndHeader key of the id begins with.
    static std::string HeaderKeysOf(const std::string& uidl) { return ByUidl(uidl) + " h:"; }

    static std::string JournalFor(const std::string& file) { return file + ".journal"; }
    // The memory file loaded last.
    const std::string& File() const { return file_; }

    // Reads the memory of one mailbox; a missing or foreign file gives an empty memory. What a
    // journal left by a run that never saved adds is flushed to disk and saved at once. Fails when
    // the memory or its journal is there but cannot be read: the memory is then empty and stays
    // untouched on disk (Unreadable() says why).
    Result<void> Load(const std::string& file, const std::string& server, const std::string& user);
    // Why the memory loaded last could not be read; empty when it could.
    const std::string& Unreadable() const { return unreadable_; }
    // Writes the memory if it changed since it was loaded or saved: a complete new file, or no file
    // when nothing is remembered; the journal then goes. False when it could not be written (the log
    // says why).
    bool Save();
    // Remembers a message whose file `storedFile` (`bytes` long) is about to take its name, and
    // notes it in the journal. Fails when the note could not be written (the log says why): a run
    // killed before Save would forget the message.
    Result<void> AddStored(const std::string& id, const std::string& storedFile, std::int64_t bytes);
    // The file of a message noted by AddStored now bears its name: noted for good, whatever becomes
    // of the file, in a journal line written at once. Fails when the line could not be written (the
    // log says why).
    Result<void> ConfirmStored(const std::string& id, const std::string& storedFile, std::int64_t bytes);
    // Flushes the journal lines ConfirmStored wrote since the last call to the disk; called after
    // the messages they name were flushed.
    Result<void> SyncJournal();
    // Forgets a message noted as stored whose owner did not keep it after all, in the journal too.
    void Withdraw(const std::string& id);

    bool Empty() const { return ids_.empty(); }
    bool Contains(const std::string& id) const { return !id.empty() && ids_.count(id) != 0; }
    // Whether some remembered message's id begins with `prefix`; CollectUnder adds those ids to
    // `into`.
    bool HoldsAnyUnder(const std::string& prefix) const;
    void CollectUnder(const std::string& prefix, std::set<std::string>& into) const;
    void Add(const std::string& id);
    void Forget(const std::string& id);
    // Forgets every remembered message of the given kind ("u:" or "m:") that is not in `present`.
    void KeepOnly(const std::set<std::string>& present, const std::string& kind);
    const std::set<std::string>& Ids() const { return ids_; }

private:
    Result<void> Recover();
    // Takes the memory for unreadable: empty, and neither written nor removed.
    Result<void> CannotRead(const std::string& path, const RunError& error);
    void DropJournal();
    // Appends `line` to the journal, opened (and headed with the mailbox) where needed.
    Result<void> AppendToJournal(const std::string& line);

    std::string file_, mailbox_;
    std::set<std::string> ids_;
    bool dirty_ = false;
    platform::FileHandle journal_;
    bool journalUnsynced_ = false;
    bool journalFailed_ = false;
    std::string unreadable_;
};
