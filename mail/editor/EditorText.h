#pragma once
// Small text helpers the editor's windows share: the window edge's code-page conversion, blank
// trimming, replacing, line ends, and running one guarded step of a procedure.
#include <QString>
#include <exception>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"

namespace editor_text {

inline QString Q(const std::string& s) { return platform::FromSystemText(s); }
inline std::string S(const QString& s) { return platform::ToSystemText(s); }

// Trimmed of blanks only (line breaks and tabs stay).
inline std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        at += to.size();
    }
    return s;
}

// A text box's line feeds as the CR LF line ends of mail and files.
inline std::string ToCRLF(const std::string& boxText) {
    std::string out;
    out.reserve(boxText.size() + boxText.size() / 20);
    for (char c : boxText) {
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    return out;
}

// A value kept on one line of a file: each line end (CR LF, LF or CR) becomes one blank.
inline std::string OneLine(const std::string& v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < v.size() && v[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The lines of a text, whatever ends them (CR LF, LF or CR); no line after a final line end.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// One step of a procedure: a failure is logged by the procedure's trap and the next step runs.
template <class F>
void Guard(const ErrorTrap& trap, F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        trap(RunError{errs::InvalidCall, e.what()});
    }
}

}  // namespace editor_text
