#include "mail/editor/clsContact.h"

#include <QString>

#include "platform/CodePage.h"

namespace {

std::string Folded(const std::string& s) { return cp1252::Fold(s); }

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Replaces every case-blind occurrence of `what` in the group list. The list and the names are
// compared as text of the system code page, so positions map one byte to one character.
std::string ReplaceNoCase(const std::string& list, const std::string& what, const std::string& with) {
    if (what.empty()) return list;
    const std::string hay = Folded(list);
    const std::string needle = Folded(what);
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t p = hay.find(needle, pos);
        if (p == std::string::npos) break;
        out.append(list, pos, p - pos);
        out += with;
        pos = p + needle.size();
    }
    out.append(list, pos, std::string::npos);
    return out;
}

}  // namespace

bool clsContact::InGroup(const std::string& GroupName) const {
    return Folded(strGroupList).find(Folded(Trim(GroupName) + ",")) != std::string::npos;
}

void clsContact::AddToGroup(const std::string& GroupName) {
    if (!InGroup(GroupName)) strGroupList += GroupName + ",";
}

void clsContact::RemoveFromGroup(const std::string& GroupName) {
    strGroupList = ReplaceNoCase(strGroupList, GroupName + ",", "");
}

void clsContact::RenameGroup(const std::string& OldGroupName, const std::string& NewGroupName) {
    strGroupList = ReplaceNoCase(strGroupList, OldGroupName + ",", NewGroupName + ",");
}
