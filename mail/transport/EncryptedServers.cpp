#include "mail/transport/EncryptedServers.h"

#include <vector>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace encrypted_servers {

namespace {

// "POP3 0 " or "SMTP 12 ": the start of an account's line.
std::string Key(Protocol protocol, int account) {
    return std::string(protocol == Protocol::Pop3 ? "POP3 " : "SMTP ") + std::to_string(account) + " ";
}

std::string Line(Protocol protocol, int account, const std::string& host) {
    std::string name = systext::Lower(host);
    for (char& c : name)
        if (c == '\r' || c == '\n') c = ' ';
    return Key(protocol, account) + name;
}

std::vector<std::string> Lines() {
    std::vector<std::string> out;
    std::string text;
    cSharedFileSubs& files = SharedFiles();
    if (!files.FileExists(File()) || !files.LoadTextFile(File(), text, file_bounds::kList)) return out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(std::move(line));
        pos = eol + 1;
    }
    return out;
}

}  // namespace

std::string File() { return platform::ProgramFolder() + "/EncryptedServers.txt"; }

bool Expected(Protocol protocol, int account, const std::string& host) {
    const std::string wanted = Line(protocol, account, host);
    for (const std::string& line : Lines())
        if (line == wanted) return true;
    return false;
}

void Remember(Protocol protocol, int account, const std::string& host) {
    const std::string line = Line(protocol, account, host);
    const std::string key = Key(protocol, account);
    std::vector<std::string> lines = Lines();
    std::string text;
    bool known = false;
    for (const std::string& l : lines) {
        if (l == line) known = true;
        if (l.rfind(key, 0) == 0) continue;   // the account's earlier host
        text += l + "\r\n";
    }
    if (known) return;
    text += line + "\r\n";
    if (!SharedFiles().WriteTextFile(File(), text)) SharedLog().AddAction("Could not write " + File());
}

std::string RefusedInClear(Protocol protocol, int account, const std::string& host) {
    return "The server " + host + " offered encryption before and does not now, so the password was not sent "
           "(someone on the way may be taking the offer out). Try again later, or on another network. If the "
           "provider has really stopped offering encryption, remove the line \"" +
           Line(protocol, account, host) + "\" from " + File() + ".";
}

std::string InClearNote(const std::string& host) {
    return "Not encrypted: " + host + " offers no encryption, the password goes in clear";
}

}  // namespace encrypted_servers
