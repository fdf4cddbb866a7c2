#pragma once
// Text macros: short keys that expand into longer words, one "key expansion" line each in the data
// folder's macros.txt.
#include <string>
#include <vector>

class clsMacros {
public:
    std::string MacroFile() const;
    // The expansion of the first key (in file order) equal to Macro, trimmed and without regard to
    // case; empty when none matches. The first call loads the table.
    std::string SwapWord(const std::string& Macro);
    void Reload();
    // Appends "Macro Words" and CR LF to the file (created when missing); the table in memory waits
    // for the next Reload.
    bool AddMacro(const std::string& Macro, const std::string& Words);

    long Count() const { return long(keys_.size()); }

private:
    std::vector<std::string> keys_;
    std::vector<std::string> words_;
    bool loaded_ = false;
};
