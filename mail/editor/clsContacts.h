#pragma once
// The address book: contacts in the order they were stored, each under the key made of its name
// followed directly by its address (compared without regard to case), kept in contacts.txt in the
// data folder. Records are shared: a caller that changes a stored record changes the book's entry.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mail/editor/clsContact.h"

class clsContacts {
public:
    // Distinct tags met so far, in the order first met; the first spelling of a tag stays.
    class TagList {
    public:
        int Count() const { return int(items_.size()); }
        const std::string& Item(int index) const { return items_.at(size_t(index - 1)); }   // 1-based
        bool Exists(const std::string& tag) const;
        void Add(const std::string& tag);   // nothing when the tag (in any case) is there
        void Clear();
        std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
        std::vector<std::string>::const_iterator end() const { return items_.end(); }

    private:
        std::vector<std::string> items_;
        std::unordered_set<std::string> keys_;
    };

    // The file is fixed here: the data folder's contacts.txt.
    explicit clsContacts(const std::string& dataFolder);

    TagList TagsSeen;

    const std::vector<std::shared_ptr<clsContact>>& cContacts() const { return items_; }
    std::vector<std::shared_ptr<clsContact>>::const_iterator begin() const { return items_.begin(); }
    std::vector<std::shared_ptr<clsContact>>::const_iterator end() const { return items_.end(); }
    long Count() const { return long(items_.size()); }
    // The stored entry, or (logged) a new empty record that is not stored.
    std::shared_ptr<clsContact> ContactByKey(const std::string& Key) const;
    bool ContactExists(const std::string& Name, const std::string& Email) const;
    void RemoveByKey(const std::string& Key);
    void AddContact(std::shared_ptr<clsContact> cContact);
    void UpdateContact(std::shared_ptr<clsContact> cContact);
    // Replaces the file with the whole book; false (logged, the old file kept) when it cannot, and
    // always when the file was there but did not load: the book in memory is not what it holds.
    bool SaveContacts();
    // A file that cannot be read, or holds text without a single contact, is logged and shown once
    // and never saved over.
    void LoadContacts();
    bool LoadFailed() const { return loadFailed_; }
    // Each tag of a comma-separated list, trimmed of blanks; empty ones are passed over.
    void AddToSeenTags(const std::string& Tags);
    // Whether a contact's comma-separated tags hold `tag` whole, told apart as the seen tags are:
    // trimmed, in any case ("vip" is in "friends, VIP" but not in "supervip").
    static bool HasTag(const std::string& Tags, const std::string& tag);

    const std::string& Filename() const { return file_; }

private:
    static std::string Fold(const std::string& key);   // case-folded by Unicode letters
    // Calls `each` with every tag of a comma-separated list, trimmed; empty ones are passed over.
    // Stops and gives true as soon as `each` gives true.
    template <class Each>
    static bool ForEachTag(const std::string& Tags, Each&& each);
    bool Store(std::shared_ptr<clsContact> contact);   // false: the key is taken
    bool Remove(const std::string& key);
    void Reindex();

    std::string file_;
    bool loadFailed_ = false;
    std::vector<std::shared_ptr<clsContact>> items_;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, size_t> index_;
};
