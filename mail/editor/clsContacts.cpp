#include "mail/editor/clsContacts.h"

#include "mail/editor/EditorText.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {

const RunError kNoRecord{91, "Object variable or With block variable not set"};

// The file's field keys in the order they are written.
struct Field {
    const char* key;
    std::string clsContact::*member;
};
const Field kWritten[] = {
    {"name", &clsContact::strName},           {"email", &clsContact::strEmail},
    {"mobile", &clsContact::strMobile},       {"homeaddr1", &clsContact::strHomeAddr1},
    {"homeaddr2", &clsContact::strHomeAddr2}, {"homeaddr3", &clsContact::strHomeAddr3},
    {"homephone", &clsContact::strHomePhone}, {"homefax", &clsContact::strHomeFax},
    {"homecountry", &clsContact::strHomeCountry}, {"homestate", &clsContact::strHomeState},
    {"homesuburb", &clsContact::strHomeSuburb}, {"homepostcode", &clsContact::strHomePostcode},
    {"busaddr1", &clsContact::strBusAddr1},   {"busaddr2", &clsContact::strBusAddr2},
    {"busaddr3", &clsContact::strBusAddr3},   {"busphone", &clsContact::strBusPhone},
    {"busfax", &clsContact::strBusFax},       {"buscountry", &clsContact::strBusCountry},
    {"busstate", &clsContact::strBusState},   {"bussuburb", &clsContact::strBusSuburb},
    {"buspostcode", &clsContact::strBusPostcode}, {"tags", &clsContact::strTags},
};

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

std::string KeyOf(const clsContact& c) { return c.strName + c.strEmail; }

}  // namespace

// ---- seen tags ----

bool clsContacts::TagList::Exists(const std::string& tag) const { return keys_.count(Fold(tag)) != 0; }

void clsContacts::TagList::Add(const std::string& tag) {
    if (keys_.insert(Fold(tag)).second) items_.push_back(tag);
}

void clsContacts::TagList::Clear() {
    items_.clear();
    keys_.clear();
}

// ---- the book ----

clsContacts::clsContacts(const std::string& dataFolder)
    : file_(cSharedFileSubs::RemoveSlashFromEnd(dataFolder) + "/contacts.txt") {}

std::string clsContacts::Fold(const std::string& key) { return systext::Fold(key); }

void clsContacts::Reindex() {
    index_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) index_.emplace(Fold(keys_[i]), i);
}

bool clsContacts::Store(std::shared_ptr<clsContact> contact) {
    std::string key = KeyOf(*contact);
    std::string folded = Fold(key);
    if (index_.count(folded)) return false;
    index_.emplace(std::move(folded), items_.size());
    items_.push_back(std::move(contact));
    keys_.push_back(std::move(key));
    return true;
}

bool clsContacts::Remove(const std::string& key) {
    auto it = index_.find(Fold(key));
    if (it == index_.end()) return false;
    size_t i = it->second;
    items_.erase(items_.begin() + std::ptrdiff_t(i));
    keys_.erase(keys_.begin() + std::ptrdiff_t(i));
    Reindex();
    return true;
}

std::shared_ptr<clsContact> clsContacts::ContactByKey(const std::string& Key) const {
    auto it = index_.find(Fold(Key));
    if (it != index_.end()) return items_[it->second];
    ErrorTrap("Contact", "clsContacts")(errs::InvalidCall);
    return std::make_shared<clsContact>();
}

bool clsContacts::ContactExists(const std::string& Name, const std::string& Email) const {
    return index_.count(Fold(Name + Email)) != 0;
}

void clsContacts::RemoveByKey(const std::string& Key) {
    if (!Remove(Key)) ErrorTrap("Remove", "clsContacts")(errs::InvalidCall);
}

void clsContacts::AddContact(std::shared_ptr<clsContact> cContact) {
    if (!cContact) return;
    Remove(KeyOf(*cContact));
    Store(std::move(cContact));
}

void clsContacts::UpdateContact(std::shared_ptr<clsContact> cContact) {
    if (!cContact) return;
    Remove(KeyOf(*cContact));
    const std::string tags = cContact->strTags;
    Store(std::move(cContact));
    AddToSeenTags(tags);
}

template <class Each>
bool clsContacts::ForEachTag(const std::string& Tags, Each&& each) {
    size_t start = 0;
    for (;;) {
        size_t comma = Tags.find(',', start);
        // "friends, vip" is typed with a blank after the comma: kept, it would make " vip" a tag of
        // its own beside "vip", shown indented in the tag filter.
        std::string piece =
            editor_text::Trim(Tags.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty() && each(piece)) return true;
        if (comma == std::string::npos) return false;
        start = comma + 1;
    }
}

void clsContacts::AddToSeenTags(const std::string& Tags) {
    ForEachTag(Tags, [&](const std::string& tag) {
        TagsSeen.Add(tag);
        return false;
    });
}

bool clsContacts::HasTag(const std::string& Tags, const std::string& tag) {
    // The filter offers one entry for a tag met in several capitals (the first spelling), so that
    // entry stands for all of them.
    const std::string wanted = Fold(tag);
    return ForEachTag(Tags, [&](const std::string& piece) { return Fold(piece) == wanted; });
}

bool clsContacts::SaveContacts() {
    if (loadFailed_) {
        SharedLog().AddAction("Contacts not saved: " + file_ + " could not be read when it was loaded, so it is left as it is",
                              "SaveContacts", "clsContacts");
        return false;
    }
    std::string text;
    for (const auto& c : items_) {
        text += "<contact>\r\n";
        for (const Field& f : kWritten) {
            text += f.key;
            text += ' ';
            // One line per field and no escaping: a line break would cut the value or start a
            // line of its own when the file is read back.
            text += editor_text::OneLine((*c).*(f.member));
            text += "\r\n";
        }
    }
    cSharedFileSubs& files = SharedFiles();
    if (files.WriteTextFile(file_, text)) return true;
    ErrorTrap("SaveContacts", "clsContacts")(files.LastError().number ? files.LastError()
                                                                      : MakeError(errs::PathFileAccess));
    return false;
}

void clsContacts::LoadContacts() {
    ErrorTrap trap("LoadContacts", "clsContacts");
    cSharedFileSubs& files = SharedFiles();
    loadFailed_ = false;
    if (!files.FileExists(file_)) {
        SharedLog().AddAction("No contacts found");
        return;
    }
    // Saving a book that did not load would replace the user's contacts with nothing.
    auto failed = [&](const RunError& error) {
        loadFailed_ = true;
        trap(error);
        platform::MsgBox("The address book " + file_ + " could not be read (" + error.description +
                             "). It is left as it is, and changes to the address book are not saved in this session.",
                         platform::vbOKOnly | platform::vbExclamation);
    };
    std::string text;
    if (!files.LoadTextFile(file_, text)) {
        failed(files.LastError().number ? files.LastError() : MakeError(errs::PathFileAccess));
        return;
    }
    TagsSeen.Clear();
    bool recordSeen = false;

    std::shared_ptr<clsContact> current;
    auto storeCurrent = [&] {
        if (!current) return;
        // An entry is kept with a name or an address alone: the contact dialog stores such entries,
        // and each is the user's.
        if (current->strName.empty() && current->strEmail.empty())
            SharedLog().AddAction("A contact without a name or an e-mail address was passed over", "LoadContacts",
                                  "clsContacts");
        else if (!Store(current))
            trap(errs::DuplicateKey);
        current.reset();
    };

    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (end == std::string::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        // Blank lines never occur in files the book writes; passing them over keeps a stray one in
        // a hand-edited file from cutting a contact in two.
        if (line.empty()) continue;

        size_t blank = line.find(' ');
        const std::string key = LowerAscii(line.substr(0, blank));
        if (key == "<contact>") {
            recordSeen = true;
            storeCurrent();
            current = std::make_shared<clsContact>();
            continue;
        }
        std::string clsContact::*member = nullptr;
        if (key == "groups") member = &clsContact::strGroupList;
        for (const Field& f : kWritten)
            if (key == f.key) member = f.member;
        if (!member) continue;
        if (blank == std::string::npos) continue;   // a key without its value part
        if (!current) {
            trap(kNoRecord);
            continue;
        }
        (*current).*member = line.substr(blank + 1);
        if (member == &clsContact::strTags) AddToSeenTags(line.substr(blank + 1));
    }
    storeCurrent();
    // Text without one contact is not a book this program wrote (random bytes, another encoding).
    if (!recordSeen && text.find_first_not_of(" \t\r\n") != std::string::npos)
        failed(RunError{errs::InvalidCall, "it holds no contact"});
}
