#include "mail/model/modSubs.h"

#include "mail/model/TextBits.h"

namespace modSubs {

using mail_text::ReplaceAll;
using mail_text::TrimSpaces;

std::string ExtractEmail(std::string entry) {
    if (TrimSpaces(entry).empty()) return {};
    std::string e;
    if (size_t lt = entry.find('<'); lt != std::string::npos) {
        e = std::string(TrimSpaces(std::string_view(entry).substr(lt + 1)));
        e = ReplaceAll(e, ">", "");
    } else {
        e = std::string(TrimSpaces(entry));
    }
    e = mail_text::Lower(e);
    e = ReplaceAll(e, " @", "@");
    e = ReplaceAll(e, "@ ", "@");
    if (size_t sp = e.find(' '); sp != std::string::npos) e.resize(sp);  // a trailing comment or name
    return e;
}

std::string ExtractName(std::string entry) {
    std::string n;
    size_t lt = entry.find('<');
    if (lt != std::string::npos && lt >= 1)
        n = std::string(TrimSpaces(std::string_view(entry).substr(0, lt)));
    else
        n = std::move(entry);
    std::string out;
    out.reserve(n.size());
    for (char c : n)
        if (c != '"' && c != '\'') out.push_back(c);
    return out;
}

std::string ExtractDomain(std::string entry) {
    std::string email = ExtractEmail(entry);
    if (size_t at = email.find('@'); at != std::string::npos)
        return std::string(TrimSpaces(std::string_view(email).substr(at + 1)));
    return entry;
}

void SplitAddresses(std::string list, std::string& addresses, std::string& names) {
    addresses.clear();
    names.clear();
    if (list.empty()) return;
    size_t start = 0;
    while (true) {
        size_t semi = list.find(';', start);
        std::string item = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        std::string email = ExtractEmail(item);
        std::string name = ExtractName(item);
        addresses += email;
        names += name.empty() ? email : name;
        if (semi == std::string::npos) break;
        addresses += ';';
        names += ';';
        start = semi + 1;
    }
}

}  // namespace modSubs
