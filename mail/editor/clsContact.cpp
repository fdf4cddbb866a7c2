#include "mail/editor/clsContact.h"

#include <QString>

#include "platform/CodePage.h"

namespace {

std::string Folded(const std::string& s) { return systext::Fold(s); }

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Replaces every case-blind occurrence of `what` in the group list. Positions are the list's own:
// a folded copy can differ in length (older Windows-1252 bytes fold to UTF-8).
std::string ReplaceNoCase(const std::string& list, const std::string& what, const std::string& with) {
    if (what.empty()) return list;
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t end = 0;
        const size_t p = systext::FindNoCase(list, what, pos, end);
        if (p == std::string::npos) break;
        out.append(list, pos, p - pos);
        out += with;
        pos = end;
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
