#pragma once
// Small text helpers of the shell's command handling.
#include <algorithm>
#include <cctype>
#include <string>

namespace shell_text {

// Without leading and trailing blanks (only ' ', as the command texts are compared).
inline std::string TrimBlanks(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline std::string LowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace shell_text
