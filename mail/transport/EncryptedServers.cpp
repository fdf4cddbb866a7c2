/*
 * Keeps a small text file in the program folder with one line per protocol and account, naming the
 * host last reached encrypted, and answers from it whether a session that cannot encrypt may still
 * send the password. Read loads and splits the whole file on each call, and tells a file that is
 * absent (an empty memory) from one that is there but unreadable. Expected, Remember and
 * RefusedInClear each read the file afresh; nothing is kept between calls, so a line the user
 * removes counts from the next session on. An unreadable file makes Expected answer true and
 * Remember leave the file as it is.
 */
#include "mail/transport/EncryptedServers.h"

#include <vector>

#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace encrypted_servers {

namespace {

// "POP3 0 " or "SMTP 12 ": the start of an account's line.
std::string Key(Protocol protocol, int account) {
    // The trailing space keeps account 1's key from being a prefix of account 12's lines: "SMTP 1
    // " does not match "SMTP 12 host", so Remember never drops another account's line.
    return std::string(protocol == Protocol::Pop3 ? "POP3 " : "SMTP ") + std::to_string(account) + " ";
}

std::string Line(Protocol protocol, int account, const std::string& host) {
    // Lowercasing makes "Pop.Example.test" and "pop.example.test" the same line; a CR or LF in the
    // host would split one entry into two lines, so each becomes a space.
    std::string name = systext::Lower(host);
    for (char& c : name)
        if (c == '\r' || c == '\n') c = ' ';
    return Key(protocol, account) + name;
}

struct Memory {
    std::vector<std::string> lines;
    std::string unreadable;   // why a file that is there could not be read
};

Memory Read() {
    Memory out;
    auto opened = platform::FileHandle::Open(File(), platform::FileHandle::Mode::Read);
    // One far larger than such a list ever is counts as unreadable too, not as empty.
    Result<std::string> text = opened.ok() ? cSharedFileSubs::ReadWhole(opened.value(), file_bounds::kList)
                                           : Result<std::string>(opened.error());
    if (!text.ok()) {
        const long n = text.error().number;
        // A missing file or folder is an empty memory: no server is expected to encrypt yet, as on
        // first use.
        if (n != errs::FileNotFound && n != errs::PathNotFound)
            out.unreadable = "Could not read " + File() + ": " + text.error().description;
        return out;
    }
    const std::string& all = text.value();
    size_t pos = 0;
    // Lines may end in CRLF or LF, blank lines are dropped, and a last line without a line end is
    // still kept.
    while (pos < all.size()) {
        size_t eol = all.find('\n', pos);
        if (eol == std::string::npos) eol = all.size();
        std::string line = all.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.lines.push_back(std::move(line));
        pos = eol + 1;
    }
    return out;
}

}  // namespace

std::string File() { return platform::ProgramFolder() + "/EncryptedServers.txt"; }

bool Expected(Protocol protocol, int account, const std::string& host) {
    const Memory memory = Read();
    // A memory that cannot be read may well name this server: its password is not risked in clear.
    if (!memory.unreadable.empty()) return true;
    const std::string wanted = Line(protocol, account, host);
    for (const std::string& line : memory.lines)
        if (line == wanted) return true;
    return false;
}

void Remember(Protocol protocol, int account, const std::string& host) {
    const std::string line = Line(protocol, account, host);
    const std::string key = Key(protocol, account);
    const Memory memory = Read();
    if (!memory.unreadable.empty()) {
        // Rewritten from nothing, it would forget every other server.
        SharedLog().AddAction(memory.unreadable + "; " + host + " is not added to it");
        return;
    }
    // The new text is built from the lines read, so every other account's line is written back as
    // it was.
    const std::vector<std::string>& lines = memory.lines;
    std::string text;
    bool known = false;
    for (const std::string& l : lines) {
        // Checked before the skip below: the identical line also starts with the key, so it would
        // be dropped from the text, but the early return then writes nothing.
        if (l == line) known = true;
        // Dropping every line with this key leaves at most one line per protocol and account:
        // "POP3 0 old.host" goes when "POP3 0 new.host" is added.
        if (l.rfind(key, 0) == 0) continue;   // the account's earlier host
        text += l + "\r\n";
    }
    if (known) return;
    text += line + "\r\n";
    // A failed write is only logged; Expected then stays false for this host until a later
    // Remember succeeds.
    if (!SharedFiles().WriteTextFile(File(), text)) SharedLog().AddAction("Could not write " + File());
}

std::string RefusedInClear(Protocol protocol, int account, const std::string& host) {
    // The unreadable case cannot tell whether the host was ever listed, so the text says so and
    // names the file's read error instead of a line to remove.
    if (const Memory memory = Read(); !memory.unreadable.empty())
        return "The server " + host + " offers no encryption, so the password was not sent: " + memory.unreadable +
               ", and it may list " + host + " as a server that offered encryption before. Make the file readable "
               "again, or remove it if the password may go in clear.";
    // The exact line to remove is built by Line, so what the user is told to delete matches what
    // Expected compares, lowercased host included.
    return "The server " + host + " offered encryption before and does not now, so the password was not sent "
           "(someone on the way may be taking the offer out). Try again later, or on another network. If the "
           "provider has really stopped offering encryption, remove the line \"" +
           Line(protocol, account, host) + "\" from " + File() + ".";
}

std::string InClearNote(const std::string& host) {
    return "Not encrypted: " + host + " offers no encryption, the password goes in clear";
}

}  // namespace encrypted_servers
