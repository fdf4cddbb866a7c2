#include "platform/CharsetLabels.h"

#include <unordered_map>

namespace {

// Each charset the program reads, and every label that names it, blank-separated. The labels are
// those browsers read (the Encoding Standard's table, whole), so that mail and pages read as a
// browser shows them; the few more at the end of some rows are spellings mail uses that browsers
// do not know. A label names the charset that senders write under it, often a superset of the set
// it was registered for: Windows-1252's curly quotes and euro sign come under every Latin-1 label,
// the Korean syllables of Windows-949 (똠) under EUC-KR's, Hong Kong's characters under Big5's.
//
// Left out on purpose, so that they read by their own converters as before: ISO-2022-KR, HZ and
// ISO-2022-CN (browsers read them as one replacement character; mail in them is readable text),
// x-user-defined (browsers give private-use characters; mail so labelled is read like mail without
// a charset) and UTF-7, which browsers do not read at all. The labels of UTF-16 that do not name a
// byte order read as big-endian unless a byte-order mark says otherwise, as mail's standard says,
// where browsers take little-endian.
struct Row {
    std::string_view charset;
    std::string_view labels;
};
constexpr Row kRows[] = {
    {"utf-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"ibm866", "866 cp866 csibm866 ibm866"},
    {"iso-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"iso-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"iso-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"iso-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"iso-8859-6", "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
                   "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"iso-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
                   "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    // Visual and logical Hebrew differ in the order the text is shown, not in its bytes.
    {"iso-8859-8", "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
                   "iso_8859-8 iso_8859-8:1988 visual csiso88598i iso-8859-8-i logical"},
    {"iso-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"iso-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"iso-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"iso-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"iso-8859-16", "iso-8859-16 iso_8859-16 iso_8859-16:2001 iso8859-16 iso-ir-226 latin10 l10 csiso885916"},
    {"koi8-r", "cskoi8r koi koi8 koi8-r koi8_r"},
    // Browsers' KOI8-U holds the Belarusian letters of KOI8-RU too.
    {"koi8-ru", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
                     "iso_8859-1:1987 l1 latin1 windows-1252 x-cp1252 latin-1"},
    // Browsers read ASCII's labels as Windows-1252 too. Mail so labelled is read as mail without a
    // charset, which reads every Windows-1252 byte the same way and keeps the UTF-8 that mailers
    // mislabel so.
    {"us-ascii", "ansi_x3.4-1968 ascii us-ascii"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
                     "latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    // GB 2312's names stand for the EUC-CN that mail carries, which GBK holds, with the characters
    // Chinese mail so labelled often has beyond it.
    {"gbk", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk "
            "euc-cn x-euc-cn cseuccn cn-gb"},
    {"gb18030", "gb18030"},
    {"big5-hkscs", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"euc-jp", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"iso-2022-jp", "csiso2022jp iso-2022-jp"},
    {"windows-31j", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"windows-949", "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
                    "ksc_5601 windows-949 cp949"},
    {"utf-16be", "unicodefffe utf-16be"},
    {"utf-16le", "unicodefeff utf-16le"},
    {"utf-16", "csunicode iso-10646-ucs-2 ucs-2 unicode utf-16 utf16"},
};

const std::unordered_map<std::string_view, std::string_view>& Labels() {
    static const auto* const table = [] {
        auto* map = new std::unordered_map<std::string_view, std::string_view>;
        for (const Row& row : kRows) {
            std::string_view rest = row.labels;
            while (!rest.empty()) {
                const size_t blank = rest.find(' ');
                const std::string_view label = rest.substr(0, blank);
                if (!label.empty()) map->emplace(label, row.charset);
                rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
            }
        }
        return map;
    }();
    return *table;
}

bool AsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

namespace platform {

std::string CharsetOfLabel(std::string_view label) {
    while (!label.empty() && AsciiBlank(label.front())) label.remove_prefix(1);
    while (!label.empty() && AsciiBlank(label.back())) label.remove_suffix(1);
    std::string lower(label);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const auto& labels = Labels();
    if (const auto it = labels.find(lower); it != labels.end()) return std::string(it->second);
    return lower;
}

}  // namespace platform
