#include "shared/ui/cDict.h"

#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"

namespace {
constexpr const char* kModule = "cSharedDict";
}

void cDict::LoadDict(const std::string& Filename, bool ClearFirst) {
    filename_ = Filename;
    if (ClearFirst) words_.clear();
    cSharedFileSubs& files = SharedFiles();
    cSharedLogging& log = SharedLog();

    if (!files.FileExists(Filename)) {
        log.AddAction("Could not find " + Filename);
        if (words_.empty()) Available = false;
        return;
    }
    if (files.FileSize(Filename) == 0) {
        log.AddAction(Filename + " is empty");
        if (words_.empty()) Available = false;
        return;
    }
    std::string text;
    if (!files.LoadTextFile(Filename, text)) {
        ErrorTrap("LoadDict", kModule)(files.LastError());
        if (words_.empty()) Available = false;
        return;
    }
    // One word a line; a line ends at CR LF, CR or LF, as the lists come from any system.
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = n;
        // An empty line is an entry like any other line of the list.
        words_.insert(systext::Fold(text.substr(i, end - i)));
        i = (end + 1 < n && text[end] == '\r' && text[end + 1] == '\n') ? end + 2 : end + 1;
    }
    if (!words_.empty()) {
        log.AddAction("Loaded dictionary '" + Filename + "' and total words now equal " +
                      std::to_string(words_.size()) + ".");
        Available = true;
    }
}

bool cDict::WordExists(const std::string& Word) const { return words_.count(systext::Fold(Word)) != 0; }

void cDict::AddNewWord(const std::string& Word) {
    if (filename_.empty() || Word.empty() || WordExists(Word)) return;
    ErrorTrap trap("AddNewWord", kModule);
    if (Word.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        trap(errs::InvalidCall);   // a word is one line of the list
        return;
    }
    cSharedFileSubs& files = SharedFiles();
    std::string text;
    if (files.FileExists(filename_) && !files.LoadTextFile(filename_, text)) {
        trap(files.LastError());   // never replace a list we could not read
        return;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
    text += Word + "\r\n";
    if (!files.WriteTextFile(filename_, text)) {
        trap(files.LastError());
        return;
    }
    words_.insert(systext::Fold(Word));
}
