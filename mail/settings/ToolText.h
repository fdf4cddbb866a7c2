#pragma once
// Splitting of the search criteria, the merge's data file and the reminder list's lines.
#include <string>
#include <string_view>
#include <vector>

namespace tool_text {

// Parts of the text between separators, at most `most` of them: the last part runs to the end of
// the text, later separators included. An empty text has no parts at all.
inline std::vector<std::string> SplitAtMost(const std::string& text, const std::string& separator, size_t most) {
    std::vector<std::string> parts;
    if (text.empty() || most == 0) return parts;
    size_t start = 0;
    for (;;) {
        const size_t at = parts.size() + 1 < most ? text.find(separator, start) : std::string::npos;
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + separator.size();
    }
    return parts;
}

// Parts of the text between every separator; an empty text has no parts at all.
inline std::vector<std::string> SplitAll(const std::string& text, const std::string& separator) {
    return SplitAtMost(text, separator, std::string::npos);
}

// Without the blanks and tabs around it: a data file typed in an editor or saved by a spreadsheet
// pads its fields with either.
inline std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace tool_text
