#pragma once
// What a POP3 account's mailbox still holds that is already stored here: messages that were saved
// and then deleted in a session the server never confirmed (the connection went before QUIT), so
// the server still has them. The next session recognises them and deletes or skips them instead of
// storing them a second time.
//
// A message is known by its unique-id listing ("u:" + UIDL) where the server offers one, else by
// its Message-ID and size in bytes ("m:" + ID + ":" + size). The memory lives in a small file in
// the program folder, one per account; its first line names the mailbox (server and user), so a
// changed account starts with an empty memory.
#include <set>
#include <string>

class Pop3Unconfirmed {
public:
    static std::string FileFor(int AccountNum);
    static std::string ByUidl(const std::string& uidl);
    static std::string ByMessageId(const std::string& messageId, long long bytes);

    // Reads the memory of one mailbox; an unreadable or foreign file gives an empty memory.
    void Load(const std::string& file, const std::string& server, const std::string& user);
    // Writes the memory if it changed since it was loaded or saved: a complete new file, or no file
    // when nothing is remembered. False when it could not be written (the log says why).
    bool Save();

    bool Empty() const { return ids_.empty(); }
    bool Contains(const std::string& id) const { return !id.empty() && ids_.count(id) != 0; }
    void Add(const std::string& id);
    void Forget(const std::string& id);
    // Forgets every remembered message of the given kind ("u:" or "m:") that is not in `present`.
    void KeepOnly(const std::set<std::string>& present, const std::string& kind);
    const std::set<std::string>& Ids() const { return ids_; }

private:
    std::string file_, mailbox_;
    std::set<std::string> ids_;
    bool dirty_ = false;
};
