#pragma once
// Splitting of the search criteria, the merge's data file and the reminder list's lines.
#include <string>
#include <vector>

namespace tool_text {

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
