#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <random>

#include "shared/cSharedLogging.h"

#include "mail/model/clsMessage.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modMime.h"
#include "testing/TempFolder.h"

using namespace modAttachments;

// Soft breaks join wherever the sender's program put them, and nothing else about the text
// changes: encoded full stops and carriage returns are bytes like any other, the ends stay.
TEST(QuotedPrintableDecode, SoftBreaksJoinAtAnyColumnAndNothingElseMoves) {
    struct Case { std::string in, out; } cases[] = {
        {"", ""},
        {"  no equals  ", "  no equals"},                            // blanks ending a line are padding
        {"abc=\r\ndef", "abcdef"},
        {"abc=\ndef", "abcdef"},                                      // a file saved with LF alone
        {"a modestly thrivi=\r\nng Industry", "a modestly thriving Industry"},
        {"soft=  \t\r\nbreak", "softbreak"},                          // blanks after the "="
        {"line one\r\nline two", "line one\r\nline two"},             // hard breaks stay
        {"one=2E\r\ntwo=2E three", "one.\r\ntwo. three"},
        {"a=0D=0Ab\r\nc", "a\r\nb\r\nc"},
        {"caf=E9", "caf\xE9"},
        {"caf=e9", "caf\xE9"},
        {"a=3Db", "a=b"},
        {"=3D41", "=41"},                                             // decoded once
        {"before=00after", std::string("before\0after", 12)},
        {"ends=", "ends"},
        {"ends=4", "ends=4"},
        {"x=G1", "x=G1"},
        {"stray = sign", "stray = sign"},
        {"  padded=20  ", "  padded "},
        {"trailing blanks   \r\nnext\t\r\n", "trailing blanks\r\nnext\r\n"},
        {"=D0=\r\n=9F=D1=80", "\xD0\x9F\xD1\x80"},                    // a letter split by the break
        {"eBay item=\r\n a=3D1=20\r\nnext=09x", "eBay item a=1 \r\nnext\tx"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedPrintableDecode(c.in), c.out) << c.in;

    // Wrapped at other widths than the usual 76 (here 40 and 61 columns): one unbroken line.
    for (size_t width : {40u, 61u}) {
        std::string text(500, 'w'), wrapped;
        for (size_t i = 0; i < text.size(); i += width - 1) wrapped += text.substr(i, width - 1) + "=\r\n";
        EXPECT_EQ(QuotedPrintableDecode(wrapped + "end\r\n"), text + "end\r\n") << width;
    }
}

// The decoder's rules one byte at a time: what the decoder, which copies the runs between line
// ends and "=" whole, must give for any text.
std::string QuotedPrintableByteByByte(std::string_view t) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    size_t padding = 0;
    for (size_t r = 0; r < t.size();) {
        const char c = t[r];
        if (c == '\r' || c == '\n') {
            out.resize(out.size() - padding);
            padding = 0;
            out += c;
            ++r;
        } else if (c != '=') {
            out += c;
            padding = c == ' ' || c == '\t' ? padding + 1 : 0;
            ++r;
        } else if (r + 2 < t.size() && hex(t[r + 1]) >= 0 && hex(t[r + 2]) >= 0) {
            out += char(hex(t[r + 1]) * 16 + hex(t[r + 2]));
            padding = 0;
            r += 3;
        } else {
            size_t k = r + 1;
            while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
            if (k == t.size()) {
                r = k;
            } else if (t.substr(k, 2) == "\r\n") {
                r = k + 2;
            } else if (t[k] == '\r' || t[k] == '\n') {
                r = k + 1;
            } else {
                out += '=';
                ++r;
            }
            padding = 0;
        }
    }
    out.resize(out.size() - padding);
    return out;
}

// Blanks that end a run, runs of blanks across encoded bytes and soft breaks, encoded bytes one
// after another, lone CRs and LFs: the decoder gives what the rules give, and a text it calls
// verbatim is one that decoding leaves as it is.
TEST(QuotedPrintableDecode, RunsCopiedWholeGiveWhatTheRulesGiveByteByByte) {
    const char* tokens[] = {"word", " ", "\t", "  ", "\r\n", "\r", "\n", "=", "=\r\n", "= \r\n", "=\n",
                            "=20", "=3D", "=C3=A9", "=e9", "=G", "=4", "=0", "=00", "x"};
    std::mt19937 rng(58);
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        for (int k = rng() % 16; k > 0; --k) t += tokens[rng() % std::size(tokens)];
        const std::string want = QuotedPrintableByteByByte(t);
        ASSERT_EQ(DecodeQuotedPrintableExact(t), want) << t;
        if (QuotedPrintableIsVerbatim(t)) {
            ASSERT_EQ(want, t) << t;
        }
        if (t.find('=') == std::string::npos) {
            ASSERT_EQ(QuotedPrintableIsVerbatim(t), want == t) << t;
        }
    }
}

TEST(ISODecode, EncodedWordsInEveryPositionAndCharset) {
    struct Case { std::string in, out; } cases[] = {
        {"=?iso-8859-1?B?SGVsbG8=?=", "Hello"},
        {"=?UTF-8?B?SGVsbG8=?=", "Hello"},
        {"=?iso-8859-1?Q?Caf=E9?=", "Café"},
        {"=?iso-8859-1?Q?bonjour?=", "bonjour"},
        {"Re: =?iso-8859-1?B?SGVsbG8=?=", "Re: Hello"},
        {"Re: =?iso-8859-1?Q?Caf=E9?= today", "Re: Café today"},
        {"=?utf-8?Q?Gr=C3=BC=C3=9Fe?= aus", "Grüße aus"},
        {"=?utf-8?B?w6k=?= =?utf-8?B?w6k=?=", "éé"},        // blank between words dropped
        {"=?utf-8?Q?a?=  b  =?utf-8?Q?c?=", "a  b  c"},
        {"=?UTF-8?Q?a_b?=", "a b"},
        {"=?utf-8?B?w6?= =?utf-8?B?kK?=", "Ð"},                 // a character split between words
        {"=?utf-8?B?/w==?=", "ÿ"},                               // a stray byte reads as Windows-1252
        {"=?windows-1251?B?z/Do4uXy?=", "Привет"},
        {"=?iso-8859-2?Q?=B3?=", "ł"},
        {"=?iso-8859-15?Q?=A4?=", "€"},
        {"=?koi8-r?B?8A==?=", "П"},
        {"=?UTF-8?B?5pel5pys6KqeIPCfmIA=?=", "日本語 😀"},
        {"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m <z@x>", "Zoë Ångström <z@x>"},   // raw 8-bit UTF-8
        {"Zo\xEB =?utf-8?Q?=C3=85?=", "Zoë Å"},                 // raw Latin-1 beside a word
        {"=?utf-8?B?4oKsMTA=?=", "€10"},
        {"=?unknown-cs?Q?x=41?=", "xA"},
        {"=?iso-8859-1?Q?unterminated", "=?iso-8859-1?Q?unterminated"},
        {"plain q? value", "plain q? value"},
        {"a=3Db", "a=3Db"},
        {"  \"Quoted\" Name  ", "Quoted Name"},
        {"=?utf-8?B?IkEiDQo=?=", "A"},
        {"x\x10y\x11z\x12", "xyz"},
        {"=?utf-8*en?Q?hi?=", "hi"},
        {"=?", "=?"},
        {"=??Q?x?=", "=??Q?x?="},
        {"=?utf-8?q?one=2Etwo_=e2=82=ac?=", "one.two €"},       // Q words: "_" is a blank, any hex case
        // ISO-2022-JP split into words, each back in ASCII at its end, as Japanese mailers write it
        {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= =?ISO-2022-JP?B?GyRCJWEhPCVrGyhC?=", "テストメール"},
        {"=?iso-2022-jp?B?GyRCJUYlOSVIGyhC?=\r\n =?iso-2022-jp?B?GyRCJWEhPCVrGyhC?=.pdf", "テストメール.pdf"},
        {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= x =?ISO-2022-JP?B?GyRCJWEhPCVrGyhC?=", "テスト x メール"},
    };
    for (const auto& c : cases) EXPECT_EQ(ISODecode(c.in), c.out) << c.in;
}

namespace {

// A label's charset as each road reads it: a plain text body, a page that declares it, an encoded
// word and an RFC 2231 file name.
std::string BodyIn(const std::string& label, const std::string& bytes) {
    clsMessage m;
    m.CreateFromText("From: a@b.org\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=" + label +
                         "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + model_testing::Base64(bytes),
                     false);
    return m.MimePartCount() == 1 ? m.MimePart(1).Content : "(" + std::to_string(m.MimePartCount()) + " parts)";
}

std::string PageIn(const std::string& label, const std::string& bytes) {
    clsMessage m;
    m.CreateFromText("From: a@b.org\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: text/html\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\n" +
                         model_testing::Base64("<html><head><meta charset=\"" + label + "\"></head><body><p>" + bytes +
                                               "</p></body></html>"),
                     false);
    return modMime::ExtractPlainMessage(m);
}

std::string WordIn(const std::string& label, const std::string& bytes) {
    std::string b64 = model_testing::Base64(bytes, 1000);
    b64.resize(b64.size() - 2);
    return ISODecode("=?" + label + "?B?" + b64 + "?=");
}

std::string FileNameIn(const std::string& label, const std::string& bytes) {
    std::string percent;
    for (unsigned char c : bytes) percent += QString::asprintf("%%%02X", c).toStdString();
    clsMessage m;
    m.CreateFromText("From: a@b.org\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
                     "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n--b\r\n"
                     "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename*=" +
                         label + "''" + percent + "\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--b--\r\n",
                     false);
    const std::vector<std::string>* names = m.AttachmentNames();
    return names && names->size() == 1 ? names->front() : "(no single name)";
}

// One charset: every label browsers know it by (in the spellings senders write them), bytes that
// only the superset senders write under those labels holds, and the text they must read as.
struct Labelled {
    std::vector<std::string> labels;
    std::string bytes, text;
};

const Labelled kEveryLabel[] = {
    {{"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "UTF-8", "utf8", "x-unicode20utf8"},
     "caf\xC3\xA9 \xE2\x82\xAC", "café €"},
    {{"866", "cp866", "csibm866", "ibm866", "IBM866"}, "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
    {{"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
      "latin2"},
     "\xB3\xF3" "d\xBC", "łódź"},
    {{"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
      "latin3"},
     "\xA1\xB1", "Ħħ"},
    {{"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
      "latin4"},
     "\xA2\xBF", "ĸŋ"},
    {{"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
      "iso_8859-5:1988"},
     "\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
    {{"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e",
      "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"},
     "\xC7\xE4\xD9\xD1\xC8\xEA\xC9", "العربية"},
    {{"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
      "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"},
     "\xE5\xEB\xEB\xE7\xED\xE9\xEA\xDC", "ελληνικά"},
    {{"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598",
      "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i", "iso-8859-8-i", "logical"},
     "\xF9\xEC\xE5\xED", "שלום"},
    {{"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}, "\xA2\xBF", "Ēŋ"},
    {{"iso-8859-13", "iso8859-13", "iso885913"}, "\xE0\xFE", "ąž"},
    {{"iso-8859-14", "iso8859-14", "iso885914"}, "\xA1\xA2", "Ḃḃ"},
    {{"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}, "\xA4\xBD", "€œ"},
    {{"iso-8859-16"}, "\xAAtefan \xA4", "Ștefan €"},
    {{"cskoi8r", "koi", "koi8", "koi8-r", "KOI8-R", "koi8_r"}, "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
    // KOI8-U as browsers read it holds KOI8-RU's Belarusian letters (ў) too.
    {{"koi8-ru", "koi8-u", "KOI8-U"}, "\xA4\xAE\xF0", "єўП"},
    {{"csmacintosh", "mac", "macintosh", "x-mac-roman"}, "\x8E\xA5", "é•"},
    {{"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "TIS-620", "windows-874"}, "\x80\xA1\x96",
     "€ก–"},
    {{"cp1250", "windows-1250", "x-cp1250"}, "\x8A\xB9", "Šą"},
    {{"cp1251", "windows-1251", "x-cp1251"}, "\xCF\x88", "П€"},
    {{"cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "ISO-8859-1", "iso-ir-100", "iso8859-1", "iso88591",
      "iso_8859-1", "iso_8859-1:1987", "ISO_8859-1:1987", "l1", "L1", "latin1", "latin-1", "windows-1252", "x-cp1252"},
     "\x93x\x94 \x80 \x96 caf\xE9", "“x” € – café"},
    // ASCII's labels read as text without a charset does: Windows-1252, UTF-8 where it is valid.
    {{"ansi_x3.4-1968", "ascii", "us-ascii", "US-ASCII"}, "\x93x\x94 \x80 \x96 caf\xE9", "“x” € – café"},
    {{"ansi_x3.4-1968", "us-ascii"}, "caf\xC3\xA9", "café"},
    {{"cp1253", "windows-1253", "x-cp1253"}, "\xE1\x80", "α€"},
    {{"cp1254", "csisolatin5", "iso-8859-9", "ISO-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"},
     "\x80\xFE\xF0", "€şğ"},
    {{"cp1255", "windows-1255", "x-cp1255"}, "\xF9\x80", "ש€"},
    {{"cp1256", "windows-1256", "x-cp1256"}, "\xC7\x80", "ا€"},
    {{"cp1257", "windows-1257", "x-cp1257"}, "\xE0\x80", "ą€"},
    {{"cp1258", "windows-1258", "x-cp1258"}, "\x80\xF5", "€ơ"},
    {{"x-mac-cyrillic", "x-mac-ukrainian"}, "\x80\xA2\xB6\xFF", "АҐґ€"},
    {{"chinese", "csgb2312", "csiso58gb231280", "gb2312", "GB2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58",
      "x-gbk"},
     "\xD6\xEC\xE9\x46\xBB\xF9\x80", "朱镕基€"},
    {{"gb18030"}, "\xD6\xEC\xE9\x46\xBB\xF9\x95\x32\x82\x36", "朱镕基𠀀"},
    // Big5 as Hong Kong writes it: 䏰 and ① are HKSCS's.
    {{"big5", "Big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}, "\xA7" "A\x87\x40\xC6\xA1", "你䏰①"},
    {{"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}, "\xC6\xFC\xCB\xDC\x8F\xB0\xA1", "日本丂"},
    {{"csiso2022jp", "iso-2022-jp"}, "\x1B$B$3$s$K$A$O\x1B(B", "こんにちは"},
    // Shift_JIS as Windows writes it: ① and ⅰ are its NEC and IBM rows.
    {{"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "Shift_JIS", "sjis", "windows-31j", "x-sjis"},
     "\x93\xFA\x96\x7B\x87\x40\xFA\x40", "日本①ⅰ"},
    // EUC-KR as Korean mail writes it: 똠 is one of Windows-949's syllables.
    {{"cseuckr", "csEUCKR", "csksc56011987", "euc-kr", "EUC-KR", "iso-ir-149", "korean", "ks_c_5601-1987",
      "KS_C_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949", "cp949"},
     "\xBE\xC8\x8C\x63", "안똠"},
    // Mail in these is readable text, which browsers would show as one replacement character.
    {{"csiso2022kr", "iso-2022-kr"}, "\x1B$)C\x0E\x30\x21\x0F", "가"},
    {{"hz-gb-2312"}, "~{0!~}", "啊"},
    {{"iso-2022-cn", "iso-2022-cn-ext"}, "\x1B$)A\x0E\x30\x21\x0F", "啊"},
    // Browsers give private-use characters; mail so labelled is read as mail without a charset.
    {{"x-user-defined"}, "caf\xE9", "café"},
    {{"utf-7"}, "+AKM-1", "£1"},
};

// UTF-16, which no page that declares it in ASCII is in.
const Labelled kEveryUtf16Label[] = {
    {{"unicodefffe", "utf-16be"}, std::string("\0A\x04\x1F", 4), "AП"},
    {{"unicodefeff", "utf-16le"}, std::string("A\0\x1F\x04", 4), "AП"},
    // UTF-16 without its byte order named is big-endian unless a byte-order mark says otherwise.
    {{"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "utf-16", "UTF-16"}, std::string("\0A\x04\x1F", 4), "AП"},
    {{"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "utf-16"}, std::string("\xFF\xFE" "A\0\x1F\x04", 6), "AП"},
};

}  // namespace

// Every label of a charset reads as the charset senders write under it, in any letter case, in a
// body, a page, an encoded word and a file name alike: each label browsers know by the charset they
// read it as (the superset where the label names a smaller set: Windows-1252 for Latin-1, Windows-949
// for EUC-KR, Big5-HKSCS for Big5, Windows-1254 for ISO-8859-9, Windows-874 for TIS-620, GBK for
// GB 2312 and EUC-CN, not a table that pairs ASCII bytes into Chinese characters), and a few spellings
// mail uses beside them; ISO-8859-16 by its own table though Qt lacks it. An unknown label keeps
// ASCII as it is.
TEST(CharsetToSystem, EveryLabelOfACharsetReadsAsThatCharset) {
    for (const Labelled& c : kEveryLabel)
        for (const std::string& label : c.labels) {
            SCOPED_TRACE(label);
            EXPECT_EQ(CharsetToSystem(label, c.bytes), c.text);
            EXPECT_EQ(CharsetToSystem(" " + label + "\t", c.bytes), c.text);
            EXPECT_EQ(BodyIn(label, c.bytes), c.text);
            EXPECT_EQ(PageIn(label, c.bytes), c.text);
            EXPECT_EQ(WordIn(label, c.bytes), c.text);
            EXPECT_EQ(FileNameIn(label, c.bytes), c.text);
        }
    for (const Labelled& c : kEveryUtf16Label)
        for (const std::string& label : c.labels) {
            SCOPED_TRACE(label);
            EXPECT_EQ(CharsetToSystem(label, c.bytes), c.text);
            EXPECT_EQ(BodyIn(label, c.bytes), c.text);
            EXPECT_EQ(WordIn(label, c.bytes), c.text);
            EXPECT_EQ(FileNameIn(label, c.bytes), c.text);
            // A page that could declare it in ASCII is not in UTF-16.
            EXPECT_EQ(PageIn(label, "caf\xC3\xA9"), "café");
        }

    const std::string gb = "<p>\xC4\xE3\xBA\xC3</p>";
    const std::string gbText = "<p>\xE4\xBD\xA0\xE5\xA5\xBD</p>";                         // <p>你好</p>
    const std::string gbk = "\xD6\xEC\xE9\x46\xBB\xF9";
    const std::string gbkText = "\xE6\x9C\xB1\xE9\x95\x95\xE5\x9F\xBA";                       // 朱镕基
    const std::string latin10 = "Bun\xE3 ziua, \xAAtefan \xFEi \xA4";
    const std::string latin10Text = "Bun\xC4\x83 ziua, \xC8\x98tefan \xC8\x9Bi \xE2\x82\xAC";  // Bună ziua, Ștefan ți €
    const struct {
        const char* label;
        std::string bytes, text;
    } cases[] = {
        {"GB_2312-80", gb, gbText},     {"gb_2312-80", gb, gbText},      {"chinese", gb, gbText},
        {"iso-ir-58", gb, gbText},      {"csISO58GB231280", gb, gbText}, {"gb2312", gb, gbText},
        {"gb2312", gbk, gbkText},       {"GB2312", gbk, gbkText},        {"gb_2312", gbk, gbkText},
        {"csGB2312", gbk, gbkText},     {"euc-cn", gbk, gbkText},        {"EUC-CN", gbk, gbkText},
        {"x-euc-cn", gbk, gbkText},     {"cn-gb", gbk, gbkText},         {"GB_2312-80", gbk, gbkText},
        {"gbk", gbk, gbkText},          {"gb2312*zh", gbk, gbkText},
        {"iso-8859-16", latin10, latin10Text},      {"ISO-8859-16", latin10, latin10Text},
        {"ISO_8859-16", latin10, latin10Text},      {"ISO_8859-16:2001", latin10, latin10Text},
        {"latin10", latin10, latin10Text},          {"L10", latin10, latin10Text},
        {"iso-ir-226", latin10, latin10Text},       {"csISO885916", latin10, latin10Text},
        {"iso-8859-16*ro", latin10, latin10Text},
        // Any charset Qt lacks is read by the C library's table; a byte that is no character of it
        // gives the replacement character and the rest is read on.
        {"koi8-t", "a\x98" "b \xE1", "a\xEF\xBF\xBD" "b \xD0\x90"},
        {"x-no-such-charset", "<p>caf\xE9</p>", "<p>caf\xC3\xA9</p>"},
    };
    for (const auto& c : cases) EXPECT_EQ(CharsetToSystem(c.label, c.bytes), c.text) << c.label;
    // Encoded words in a header read their labels from the same table; a character split between
    // two words joins up when they spell one charset two ways.
    EXPECT_EQ(ISODecode("=?GB_2312-80?B?xOO6ww==?= =?iso-8859-16?Q?=AAtefan?="), "\xE4\xBD\xA0\xE5\xA5\xBD\xC8\x98tefan");
    EXPECT_EQ(ISODecode("=?gb2312?B?1uzpRrv5?="), gbkText);
    EXPECT_EQ(ISODecode("=?EUC-CN?Q?=D6=EC=E9F=BB=F9?="), gbkText);
    EXPECT_EQ(ISODecode("=?ks_c_5601-1987?Q?=BE=C8=8C?= =?euc-kr?Q?=63?="), "안똠");
}

TEST(ExactDecoders, Base64GivesTheEncodedBytesExactly) {
    EXPECT_EQ(DecodeBase64Exact("QUJD"), "ABC");
    EXPECT_EQ(DecodeBase64Exact("QUI="), "AB");
    EXPECT_EQ(DecodeBase64Exact("QQ=="), "A");
    EXPECT_EQ(DecodeBase64Exact("QU\r\nJD\r\n"), "ABC");
    EXPECT_EQ(DecodeBase64Exact(""), "");
    EXPECT_EQ(DecodeBase64Exact("AAEC/w=="), std::string("\x00\x01\x02\xFF", 4));
}

TEST(ExactDecoders, Base64StopsAtTextAfterTheData) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // A list footer, a signature or a link after the padded data is not part of the file.
        {"QUI=\r\n_______________________________________________\r\nNews mailing list\r\n", "AB"},
        {"QQ==\r\n\r\n-- \r\nAnn\r\n", "A"},
        {"QUI=\r\nhttp://lists.example.org/listinfo\r\n", "AB"},
        {"QUI=\r\n Thanks\r\n", "AB"},
        // Separately padded chunks on following lines are still data, trailing blanks too.
        {"QQ==\r\nQkM=  \r\n\r\nREVG\r\n", "ABCDEF"},
        {"QQ==QkM=\nREVG\n", "ABCDEF"},
        // Before any pad every line is data, whatever else it holds.
        {"QU\r\nJD\r\n", "ABC"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeBase64Exact(c.in), c.out) << c.in;
}

TEST(ExactDecoders, QuotedPrintableFollowsThePlainRules) {
    struct Case { std::string in, out; } cases[] = {
        {"a=3D=3D--", "a==--"},
        {"soft=\r\nbreak", "softbreak"},
        {"pad   \r\nnext", "pad\r\nnext"},
        {"tail=20\r\n", "tail \r\n"},
        {"x=00y", std::string("x\0y", 3)},
        {"=0D=0A", "\r\n"},
        {"end=", "end"},
        {"stray = sign", "stray = sign"},
        {"low=e9", "low\xE9"},
        {"soft=  \r\nx", "softx"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeQuotedPrintableExact(c.in), c.out) << c.in;
}

TEST(WriteFile, WritesDecodedBytesAndReplacesAnOlderFile) {
    model_testing::ProgramFolder dir;
    const std::string path = dir.file("out.bin");
    dir.write("out.bin", std::string(500, 'x'));
    WriteFile(path, "AAEC/w==\r\n", "base64");
    EXPECT_EQ(testing_support::TempFolder::read(path), std::string("\x00\x01\x02\xFF", 4));
    WriteFile(path, "AAEC/w==", "BASE64");
    EXPECT_EQ(testing_support::TempFolder::read(path), "AAEC/w==");
    WriteFile(path, "a=3D--\r\n", "quoted-printable");
    EXPECT_EQ(testing_support::TempFolder::read(path), "a=--\r\n");
    WriteFile(path, "as is", "8bit");
    EXPECT_EQ(testing_support::TempFolder::read(path), "as is");
}

TEST(WriteFile, AnUnwritablePathWritesNothingAndDoesNotThrow) {
    model_testing::ProgramFolder dir;
    WriteFile(dir.file("missing/sub/x.bin"), "QUJD", "base64");
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("missing/sub/x.bin")), "");
}

TEST(WriteFile, ANameInAnotherCaseReplacesTheOneFileOnDisk) {
    model_testing::ProgramFolder dir;
    dir.write("Store/NOTE.EML", "old text that is longer");
    // Folder and file spelled in another case, with the backslash callers join names with.
    WriteFile(dir.file("store\\note.eml"), "new", "7bit");
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("Store/NOTE.EML")), "new");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("Store/note.eml"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("store"))));
    EXPECT_EQ(QDir(QString::fromStdString(dir.file("Store"))).entryList(QDir::Files).size(), 1);
}

TEST(WriteFile, NeverWritesThroughASymbolicLink) {
    model_testing::ProgramFolder dir;
    testing_support::TempFolder elsewhere;
    const std::string outside = elsewhere.file("victim.txt");
    elsewhere.write("victim.txt", "keep me");
    const std::string dangling = elsewhere.file("would-be-created.txt");
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(dir.file("Link.bin"))));
    ASSERT_TRUE(QFile::link(QString::fromStdString(dangling), QString::fromStdString(dir.file("dangling.bin"))));
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    // By its own name, found in another case, and a link to a file that does not exist yet.
    for (const char* name : {"Link.bin", "LINK.BIN", "dangling.bin"}) WriteFile(dir.file(name), "QUJD", "base64");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.file("Link.bin"))).isSymLink());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.file("dangling.bin"))).isSymLink());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("LINK.BIN"))));
    EXPECT_EQ(testing_support::TempFolder::read(outside), "keep me");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dangling)));
    SharedLog().WriteActionsToLog();
    EXPECT_NE(testing_support::TempFolder::read(dir.file("log.txt")).find("Refused to write through the symbolic link"),
              std::string::npos);
}
