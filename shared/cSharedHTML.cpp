/*
 * A named HtmlConversion instance whose two replace helpers pass straight to htmltags::ReplaceAll,
 * plus a byte-to-text conversion and one shared instance.
 */
#include "shared/cSharedHTML.h"

#include "shared/cSharedHtmlTags.h"

cSharedHTML::cSharedHTML() : HtmlConversion("Glint", "cHtml", false) {}

void cSharedHTML::ReplaceWith(std::string& WorkingString, const std::string& LookFor, const std::string& Replacement) {
    WorkingString = htmltags::ReplaceAll(WorkingString, LookFor, Replacement, false);
}

void cSharedHTML::ReplaceWith_NC(std::string& WorkingString, const std::string& LookFor,
                                 const std::string& Replacement) {
    WorkingString = htmltags::ReplaceAll(WorkingString, LookFor, Replacement, true);
}

std::string cSharedHTML::ByteArrayToString(const std::vector<unsigned char>& ByteArray, long /*LowerBound*/) {
    // The bounds only name the elements; the walk covers all of them.
    std::string out;
    out.reserve(ByteArray.size());
    // Bytes are copied up to the first zero, then spaces are trimmed at both ends; an array of
    // only spaces, or an empty one, gives "".
    for (unsigned char b : ByteArray) {
        if (b == 0) break;
        out += static_cast<char>(b);
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// A function-local static, built on the first call and the same object afterwards.
cSharedHTML& SharedHTML() {
    static cSharedHTML instance;
    return instance;
}
