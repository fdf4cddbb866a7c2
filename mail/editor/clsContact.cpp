#include "mail/editor/clsContact.h"

#include <QString>

#include "platform/CodePage.h"

namespace {

QString Folded(const std::string& s) { return platform::FromCp1252(s).toCaseFolded(); }

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Replaces every case-blind occurrence of `what` in the group list. The list and the names are
// compared as text of the system code page, so positions map one byte to one character.
std::string ReplaceNoCase(const std::string& list, const std::string& what, const std::string& with) {
    if (what.empty()) return list;
    const QString hay = Folded(list);
    const QString needle = Folded(what);
    std::string out;
    qsizetype pos = 0;
    for (;;) {
        qsizetype p = hay.indexOf(needle, pos);
        if (p < 0) break;
        out.append(list, size_t(pos), size_t(p - pos));
        out += with;
        pos = p + needle.size();
    }
    out.append(list, size_t(pos), std::string::npos);
    return out;
}

}  // namespace

bool clsContact::InGroup(const std::string& GroupName) const {
    return Folded(strGroupList).contains(Folded(Trim(GroupName) + ","));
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
