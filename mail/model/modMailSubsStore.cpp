// The mail store's small lookups: the folder list and the folders' signature files.
#include <algorithm>

#include "mail/model/clsMailer.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"

namespace modMailSubs {

namespace {

constexpr const char* kModule = "modMailSubs";
constexpr const char* kSignatureFile = "sig.txt";
// Registered as a name any folder may hold, the same way the tag files are, so that looking up
// sig.txt goes through the same list as looking up the tag files.
[[maybe_unused]] const bool kOwnNames = platform::AddOwnFileNames({kSignatureFile});

std::string SignaturePath(const std::string& folder) {
    return cSharedFileSubs::AddSlashIfMissing(folder) + kSignatureFile;
}

// Only spaces are trimmed, not tabs or line breaks: "  Bob\n " loses its last space and keeps the
// line break, giving "Bob\n".
std::string TrimSpaces(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

void FillMailFolders(std::vector<std::string>& List) {
    ErrorTrap trap("FillMailFolders", kModule);
    cSharedFileSubs& files = SharedFiles();
    // The list is generated first when it is missing, so a fresh store still lists its folders; a
    // load failure after that is reported and leaves List as it was.
    if (!files.FileExists(modSubs::FolderListFile)) clsMailer::GenerateFolderIni();
    std::string text;
    if (!files.LoadTextFile(modSubs::FolderListFile, text, file_bounds::kList)) {
        trap(files.LastError());
        return;
    }
    size_t from = 0;
    while (from < text.size()) {
        size_t eol = text.find('\n', from);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(from, eol - from);
        // Lines may end in CRLF or LF, and the CR is dropped. A line of spaces only is skipped,
        // while a line holding just a tab counts as non-blank.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(' ') != std::string::npos) List.push_back(std::move(line));
        from = eol + 1;
    }
}

std::string ReadSignature(const std::string& Folder) {
    std::string text;
    // A missing file is an empty signature.
    if (!SharedFiles().LoadTextFile(SignaturePath(Folder), text)) return {};
    return TrimSpaces(text);
}

std::string GetSignature(const std::string& Folder) {
    std::string sig = ReadSignature(Folder);
    // An empty or all-space folder signature falls back on the root one, so a folder cannot set an
    // empty signature that overrides the default.
    return sig.empty() ? DefaultSignature() : sig;
}

// MessageStorePath is empty until modSubs::ReadMessageFolder has run.
std::string DefaultSignature() { return ReadSignature(modSubs::MessageStorePath); }

bool SaveSignature(const std::string& Folder, const std::string& Text) {
    return SharedFiles().WriteTextFile(SignaturePath(Folder), Text);
}

bool SaveDefaultSignature(const std::string& Text) { return SaveSignature(modSubs::MessageStorePath, Text); }

std::string RemoveWhitespace(std::string Text) {
    Text.erase(std::remove_if(Text.begin(), Text.end(),
                              [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }),
               Text.end());
    return Text;
}

}  // namespace modMailSubs
