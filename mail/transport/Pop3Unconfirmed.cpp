#include "mail/transport/Pop3Unconfirmed.h"

#include <algorithm>

#include "platform/CaseBlindPath.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedLogging.h"

namespace {
// A line break inside a name would split one entry into two.
std::string OneLine(std::string s) {
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}
}  // namespace

std::string Pop3Unconfirmed::FileFor(int AccountNum) {
    return platform::ProgramFolder() + "/Pop3Unconfirmed" + std::to_string(AccountNum) + ".txt";
}

std::string Pop3Unconfirmed::ByUidl(const std::string& uidl) { return uidl.empty() ? std::string() : "u:" + OneLine(uidl); }

std::string Pop3Unconfirmed::ByMessageId(const std::string& messageId, long long bytes) {
    if (messageId.empty() || bytes < 0) return {};
    return "m:" + OneLine(messageId) + ":" + std::to_string(bytes);
}

void Pop3Unconfirmed::Load(const std::string& file, const std::string& server, const std::string& user) {
    file_ = file;
    mailbox_ = OneLine(server + "\t" + user);
    ids_.clear();
    dirty_ = false;
    auto opened = platform::FileHandle::Open(file, platform::FileHandle::Mode::Read);
    if (!opened.ok()) return;   // nothing remembered
    auto text = opened.value().ReadAll();
    if (!text.ok()) {
        SharedLog().AddAction("Could not read " + file + ": " + text.error().description);
        return;
    }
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
            if (line != mailbox_) {
                // Written for another server or user: what it says is not about this mailbox.
                dirty_ = true;
                return;
            }
            continue;
        }
        if (line.size() > 2) ids_.insert(line);
    }
}

bool Pop3Unconfirmed::Save() {
    if (!dirty_ || file_.empty()) return true;
    if (ids_.empty()) {
        auto removed = platform::RemoveFile(file_);
        if (!removed.ok() && platform::FileHandle::Open(file_, platform::FileHandle::Mode::Read).ok()) {
            SharedLog().AddAction("Could not remove " + file_ + ": " + removed.error().description);
            return false;
        }
        dirty_ = false;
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
