#pragma once
// Small text helpers the mail-store tools (search, archive, merge) share.
#include <string>
#include <vector>

namespace tool_text {

// The text without leading and trailing blanks (spaces only, as the criteria and data files mean).
inline std::string TrimBlanks(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Parts of the text between every separator; an empty text has no parts at all.
inline std::vector<std::string> SplitAll(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + separator.size();
    }
    return parts;
}

}  // namespace tool_text
