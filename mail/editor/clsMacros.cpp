#include "mail/editor/clsMacros.h"

#include "mail/editor/EditorText.h"
#include "mail/model/modSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedText.h"

std::string clsMacros::MacroFile() const { return cSharedFileSubs::AddForwardSlashIfMissing(modSubs::DataFolderPath) + "macros.txt"; }

std::string clsMacros::SwapWord(const std::string& Macro) {
    if (!loaded_) Reload();
    cSharedText text;
    for (size_t i = 0; i < keys_.size(); ++i)
        if (text.StringsEqual(keys_[i], Macro)) return words_[i];
    return {};
}

void clsMacros::Reload() {
    loaded_ = true;
    keys_.clear();
    words_.clear();
    std::string all;
    cSharedFileSubs().LoadTextFile(MacroFile(), all);
    // The table is made from the lines as split, whatever ends them, so a file edited elsewhere
    // never shifts a key against its expansion.
    for (const std::string& line : editor_text::SplitLines(all)) {
        if (line.empty()) continue;
        // A line without a blank is a key with no expansion.
        const size_t blank = line.find(' ');
        keys_.push_back(blank == std::string::npos ? line : line.substr(0, blank));
        words_.push_back(blank == std::string::npos ? std::string() : line.substr(blank + 1));
    }
}

bool clsMacros::AddMacro(const std::string& Macro, const std::string& Words) {
    return cSharedFileSubs().AppendToTextFile(MacroFile(), Macro + " " + Words);
}
