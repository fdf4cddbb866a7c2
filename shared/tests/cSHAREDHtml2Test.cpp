// The Glint2-bound conversion class: its members over the real library, the first-use check when the
// library is missing, and Base64 for display and for files.
#include <gtest/gtest.h>

#include <QLibrary>
#include <QString>

#include <cmath>
#include <random>
#include <vector>

#include "platform/ProgramFolder.h"
#include "shared/cSHAREDHtml2.h"
#include "shared/cSharedHTML.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/cSharedMath.h"
#include "platform/CodePage.h"
#include "shared/tests/HtmlTestSupport.h"
#include "testing/ScriptedDialogs.h"
#include "text/Glint2.h"

namespace {

using html_test::Byte;

// Members are built in declaration order, so the library folder and the scripted dialogs exist
// before h is constructed. Any prompt h raises is recorded by dialogs.
class Html2 : public ::testing::Test {
protected:
    // Built with its default argument, unlike the Html2Missing tests, which pass false to leave
    // the library out.
    html_test::ProgramFolderWithLibraries folder;
    testing_support::ScriptedDialogs dialogs;
    cSHAREDHtml2 h;
};

TEST_F(Html2, LoadsTheLibraryFromTheProgramFolder) {
    std::string s = "a<b>c</b>d";
    h.StripHtml(s);
    EXPECT_EQ(s, "acd");
    // LoadedFrom is read only after StripHtml has run, so it reports the full path of the file
    // that call bound.
    EXPECT_EQ(h.LoadedFrom(), folder.dir().file("libGlint2.so"));
    EXPECT_TRUE(dialogs.asked().empty());
}

// The program folder holds what mail and users write (a store may even be set up there); a
// library lying there is never loaded, only the one beside the program.
TEST_F(Html2, NeverLoadsALibraryFromTheProgramFolder) {
    testing_support::TempFolder beside;   // the executable's folder, without the library
    // Points the library folder at the empty folder, so an instance created after this line finds
    // no library there.
    platform::SetLibraryFolder(beside.path());
    // A fresh instance is needed: h was built before the folder changed, while other looks for the
    // library only under the new setting.
    cSHAREDHtml2 other;
    std::string s = "a<b>c";
    other.StripHtml(s);
    // Without a library, StripHtml hands the text back untouched and LoadedFrom stays empty.
    EXPECT_EQ(s, "a<b>c");
    EXPECT_EQ(other.LoadedFrom(), "");
    // Sets the library folder back to the fixture's path. Only EXPECT checks come before this
    // line, so it runs even when one of them fails.
    platform::SetLibraryFolder(folder.dir().path());
}

// Each case works on a copy, and the input is streamed into the failure message. An embedded NUL
// ends the text, so "ab\0cd" gives "ab". Style blocks go with their content in either case, while
// an unclosed <style> loses only its tag.
TEST_F(Html2, StripHtml) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a<b>c</b>d", "acd"},
        {"a<b", "a<b"},  // no ">": only the NUL cut
        {"x<style>p{}</style>y<STYLE>q</STYLE>z", "xyz"},
        {"<style>a", "a"},
        {"   ", "   "},
        {"", ""},
        {std::string("ab\0cd", 5), "ab"},
        {"<p>one</p><style>x</style><style>y</style>two", "onetwo"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        h.StripHtml(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST_F(Html2, HtmlToCharAndCharToHtml) {
    struct Case {
        std::string in, out;
    } toChar[] = {{"a &lt;b&gt; &AMP; &eacute;", "a <b> & " + Byte(233)}, {"   ", "   "}, {"", ""},
                  {"&amp;lt;", "&lt;"}, {"&apos;", "'"}};
    // "&amp;lt;" gives "&lt;", not "<", so each reference is decoded once in a single pass.
    // "&AMP;" shows that names match in any case.
    for (const auto& c : toChar) {
        std::string s = c.in;
        h.HtmlToChar(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    // CharToHtml turns each space into &nbsp; but leaves "&" alone, and a text of only spaces
    // comes back unchanged.
    struct Case2 {
        std::string in, out;
    } toHtml[] = {
        {"a < b", "a&nbsp;&lt;&nbsp;b"},
        {"&", "&"},
        {Byte(208) + Byte(240), "&ETH;&eth;"},
        // A valid UTF-8 letter stays; stray Windows-1252 bytes become their UTF-8 letters.
        {Byte(223) + Byte(162) + Byte(160) + Byte(128) + Byte(149) + Byte(152), "\xDF\xA2\xC2\xA0\xE2\x82\xAC\xE2\x80\xA2\xCB\x9C"},
        {"\"" + Byte(150) + Byte(151) + ">", "&quot;&ndash;&mdash;&gt;"},
        {Byte(161) + Byte(215) + Byte(247) + Byte(255), "&iexcl;&times;&divide;&yuml;"},
        {"   ", "   "},
    };
    for (const auto& c : toHtml) {
        std::string s = c.in;
        h.CharToHtml(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    // Every entity written decodes back through the library (the cent sign and sharp s were never coded).
    std::string all;
    // Byte 160 and the bytes 128 to 159 are left out because the mixed case above shows CharToHtml
    // rewriting them as UTF-8 letters rather than entities, so they could not come back as single
    // bytes.
    for (int c = 32; c < 256; ++c)
        if (c != 162 && c != 223 && c != 160 && !(c >= 128 && c < 160)) all += static_cast<char>(c);
    std::string round = "x" + all;
    h.CharToHtml(round);
    h.HtmlToChar(round);
    EXPECT_EQ(round, "x" + all);
}

// A text with no "&" skips the library; it must come back as the library would give it: the work
// text of twice the length, cut at its NUL.
TEST_F(Html2, HtmlToCharGivesWhatTheLibraryGivesOnRandomTexts) {
    // The library is loaded directly and cHtmlToChar is called without the class, as the reference
    // each random text is checked against.
    QLibrary lib(QString::fromStdString(folder.dir().file("libGlint2.so")));
    ASSERT_TRUE(lib.load());
    auto native = reinterpret_cast<GlintTwoBufferFn>(lib.resolve("cHtmlToChar"));
    ASSERT_NE(native, nullptr);
    // The fixed seed gives the same 5000 texts on every run, so a failing text printed by the
    // assertion can be replayed.
    std::mt19937 rng(19);
    const char* tokens[] = {"&", "&amp;", "&eacute;", "&lt;", "x", " ", "", "y", "\xE9", ";"};  // 6 stands for a NUL
    const std::string nul(1, '\0');
    for (int i = 0; i < 5000; ++i) {
        std::string s;
        for (int k = rng() % 12; k > 0; --k) {
            // Tokens 0 to 3 are the ones holding "&", so skipping them on even i leaves those
            // texts to the member's no-library path.
            const unsigned t = rng() % 10;
            if (i % 2 == 0 && t < 4) continue;  // half the texts hold no "&" at all
            s += t == 6 ? nul : std::string(tokens[t]);
        }
        // The native call writes into a space-filled work buffer twice the text's length, and
        // c_str cuts it at the first NUL. An empty or all-space text is instead expected back as
        // given.
        std::string text = s, work(2 * s.size(), ' ');
        native(text.data(), work.data());
        const std::string want = (s.find_first_not_of(' ') == std::string::npos) ? s : std::string(work.c_str());
        std::string got = s;
        h.HtmlToChar(got);
        ASSERT_EQ(got, want) << s;
    }
}

// The number between "&#" and ";" is read as decimal. An x prefix reads as 0 and, like &#0;, gives
// nothing, while "&#&H41;" gives A. &hellip; and &bull; match in any case, &prime; and &Prime;
// only as written. A reference without its ";" stays.
TEST_F(Html2, HtmlConstToChar) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"&#65;&#66;", "AB"},
        {"a&#0;b&#255;c&#9999;d", "ab\xC3\xBF" "c\xE2\x9C\x8F" "d"},
        {"&#x41;", ""},
        {"&#8211;", "-"},
        {"&HELLIP;", "..."},
        {"&PRIME;", "&PRIME;"},
        {"&prime;&Prime;", "'\""},
        {"a&#65", "a&#65"},
        {"&bull;&#8226;&#8364;", "\xE2\x80\xA2\xE2\x80\xA2\xE2\x82\xAC"},
        {"&#65;x&#65;", "AxA"},
        {"&#&H41;", "A"},
        {"&#65.5;", "B"},  // rounds to even
        {"&#66.5;", "B"},
        {"   ", "   "},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        h.HTMLConstToChar(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// The numeric pass as plain repeated replacement over the whole text: first reference, every
// occurrence, start again.
std::string LiteralNumericPass(std::string s) {
    while (true) {
        const size_t p = s.find("&#");
        if (p == std::string::npos) break;
        // When the first "&#" has no ";" after it, no later one can either, so the loop ends.
        const size_t q = s.find(';', p);
        if (q == std::string::npos) break;
        // The number is everything between "&#" and ";" and may hold spaces, signs or another
        // reference: "&#12&#65;" yields "12&#65".
        const std::string number = s.substr(p + 2, q - p - 2);
        const double n = LeadingNumber(number);
        // nearbyint follows the current rounding mode, half to even by default, so 65.5 and 66.5
        // both give 66.
        const double code = std::nearbyint(n);
        // Otherwise with stays empty, so a reference to 0, a negative number, a surrogate or a
        // value past U+10FFFF is deleted from the text.
        std::string with;
        if (code >= 128 && code < 160)  // a Windows page's punctuation
            with = platform::SystemText(Byte(int(code)));
        else if (n > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            with = QString::fromUcs4(std::u32string(1, char32_t(code)).data(), 1).toUtf8().toStdString();
        // Every occurrence of the exact reference text is replaced in one sweep. Another spelling
        // of the same value, such as &#065;, waits for a later round.
        const std::string ref = "&#" + number + ";";
        std::string out;
        size_t pos = 0;
        // Each search resumes after the previous hit, so inserted text is not searched again in
        // this sweep. The outer loop then starts over, so in "&#38;#65;" the "&" from &#38; joins
        // "#65;" and the next round turns it into A.
        for (size_t hit; (hit = s.find(ref, pos)) != std::string::npos; pos = hit + ref.size())
            out += s.substr(pos, hit - pos) + with;
        s = out + s.substr(pos);
    }
    return s;
}

// The tokens hold no named references, so only numeric handling is compared, including references
// formed by earlier decodes. The "y" prefix keeps every text from being empty or all spaces.
TEST_F(Html2, HtmlConstToCharNumericPassOnRandomReferences) {
    // The fixed seed makes the 20000 texts repeat on every run.
    std::mt19937 rng(5);
    const char* tokens[] = {"&#65;", "&#38;", "&#35;", "&#0;", "&#9999;", "#", "&", ";", "x", "65;", "35;", "&#", "38;"};
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        for (int k = rng() % 10; k > 0; --k) s += tokens[rng() % 13];
        std::string got = "y" + s;
        h.HTMLConstToChar(got);
        ASSERT_EQ(got, LiteralNumericPass("y" + s)) << s;
    }
}

// The member as first written: each named reference over the whole text, then each known number,
// then one number at a time, every occurrence at once, always again from the start.
std::string ReferencesReplacedInTurn(std::string s) {
    if (s.find_first_not_of(' ') == std::string::npos || s.find('&') == std::string::npos) return s;
    // false makes the match case-blind and true keeps case, as ReplaceAll("aAa","a","b",true)
    // giving "bAb" shows. So &HELLIP; and &BULL; decode but &PRIME; stays.
    s = htmltags::ReplaceAll(s, "&hellip;", "...", false);
    s = htmltags::ReplaceAll(s, "&bull;", "\xE2\x80\xA2", false);
    s = htmltags::ReplaceAll(s, "&prime;", "'", true);
    s = htmltags::ReplaceAll(s, "&Prime;", "\"", true);
    // Every named replacement is non-empty and holds no "&" or "#", so none can form a new "&#",
    // and a text without one is finished here.
    if (s.find("&#") == std::string::npos) return s;
    // Known numbers are matched as exact text, so "&#08230;" escapes this table. The generic pass
    // then reads it as 8230 and writes the UTF-8 ellipsis instead of three dots.
    for (const auto& [ref, ch] : std::vector<std::pair<std::string, std::string>>{
             {"&#8230;", "..."}, {"&#8220;", "\""}, {"&#8221;", "\""}, {"&#8243;", "\""}, {"&#8216;", "'"},
             {"&#8217;", "'"}, {"&#8242;", "'"}, {"&#8212;", "-"}, {"&#8211;", "-"}, {"&#8364;", "\xE2\x82\xAC"},
             {"&#8226;", "\xE2\x80\xA2"}})
        s = htmltags::ReplaceAll(s, ref, ch, false);
    return LiteralNumericPass(s);
}

// Decoding in one walk must give what the replacements in turn give, for any text: references that
// join into new ones, numbers that hold other references, malformed and unfinished ones.
TEST_F(Html2, HtmlConstToCharGivesWhatTheReplacementsInTurnGive) {
    // The tokens include Windows-page numbers, 55296 (0xD800, a surrogate), 1114112 (0x110000, one
    // past the last code point), leading zeros, spaces inside references and case variants of
    // names. Concatenating random tokens also lets references form across token borders.
    const std::vector<std::string> tokens = {
        "&#65;", "&#38;", "&#35;", "&#0;", "&#x41;", "&#150;", "&#129;", "&#55296;", "&#1114112;", "&#8230;",
        "&#08230;", "&#8211;", "&#8364;", "&#65 ;", "&# 66;", "&#6.5;", "&#12&#65;", "&#", "#", "&", ";", "65;",
        "35;", "38;", "0;", "&hellip;", "&HELLIP;", "&Hellip;", "&bull;", "&BULL;", "&prime;", "&PRIME;", "&Prime;",
        "&amp;", "&nbsp;", "x", " ", "<b>", "\xE9", "\xC3\xA9", "&#&H41;", "&#9731;", "&hellip", "&#-5;"};
    std::mt19937 rng(77);
    for (int i = 0; i < 30000; ++i) {
        std::string s;
        for (int k = rng() % 14; k > 0; --k) s += tokens[rng() % tokens.size()];
        std::string got = s;
        h.HTMLConstToChar(got);
        ASSERT_EQ(got, ReferencesReplacedInTurn(s)) << s;
    }
}

TEST_F(Html2, ReplaceRemoveAndCleanWord) {
    std::string s = "Subject: x";
    // MyReplaceNoCaps compares case exactly, so the lowercase "subject: " misses. MyReplace
    // ignores case and inserts the replacement as given.
    h.MyReplaceNoCaps(s, "subject: ", "Subject: SPAM: ");
    EXPECT_EQ(s, "Subject: x");
    h.MyReplace(s, "subject: ", "Subject: SPAM: ");
    EXPECT_EQ(s, "Subject: SPAM: x");
    // An empty search string leaves the text unchanged rather than inserting at every position.
    h.MyReplace(s, "", "zz");
    EXPECT_EQ(s, "Subject: SPAM: x");

    std::string r = "banana";
    // Every byte listed in the second argument is removed wherever it occurs.
    h.RemoveChar(r, "ab");
    EXPECT_EQ(r, "bnn");
    h.RemoveChar(r, "");
    EXPECT_EQ(r, "bnn");

    // CleanWord trims outer spaces, turns look-alikes back into letters (1 to i, 0 to o, @ to a,
    // "()" to o), makes "_" a space and drops other punctuation and braces.
    EXPECT_EQ(h.CleanWord(" W1n_N0w "), "Win Now");
    EXPECT_EQ(h.CleanWord("g()()d"), "good");
    EXPECT_EQ(h.CleanWord("(f)r{e}e"), "free");
    EXPECT_EQ(h.CleanWord("v.i:a^g'r,a-~"), "viagra");
    EXPECT_EQ(h.CleanWord("fr@u"), "frau");
    EXPECT_EQ(h.CleanWord(""), "");

    std::string head = "<html><HEAD>x</HEAD>body";
    // Everything through the closing head tag goes, whatever its case.
    h.TrimHeadTags(head);
    EXPECT_EQ(head, "body");
    std::string br = "a<br>b<BR/>c";
    // The exact "<br>" becomes CR LF, while the self-closing "<BR/>" is left in place.
    h.ConvertBR(br);
    EXPECT_EQ(br, "a\r\nb<BR/>c");

    // cInstr counts from 1 and ignores case: "B" is found at 2, and a miss gives 0.
    EXPECT_EQ(h.cInstr("abc", "B"), 2);
    EXPECT_EQ(h.cInstr("abc", "x"), 0);
    EXPECT_EQ(h.EndParaCRLF(), "\r\n\r\n");
    EXPECT_EQ(h.EndParaCR(), "\r\r");
    EXPECT_EQ(h.ReplaceUsingC("aXbx", "x", "yy"), "ayybyy");
    // ReplaceUsingC also trims trailing spaces from its result.
    EXPECT_EQ(h.ReplaceUsingC("a b  ", "b", "c"), "a c");
    EXPECT_EQ(h.ReplaceUsingC("", "b", "c"), "");
}

TEST_F(Html2, FormattingSpacesAndWordCount) {
    std::string f = "<B>bold</B>[PB]x";
    // The bold tags and the [PB] marker each become one control byte, and the marker is followed
    // by CR LF.
    h.ConvertToFolivoFormatting(f);
    EXPECT_EQ(f, Byte(128) + "bold" + Byte(129) + Byte(134) + "\r\nx");
    std::string blank = "<b></b>";  // the codes are not blank, so they replace the text
    h.ConvertToFolivoFormatting(blank);
    EXPECT_EQ(blank, Byte(128) + Byte(129));

    std::string sp = "a     b \"   \" &dummy&";
    // Runs of spaces shrink to one, a run of spaces between quotes becomes a newline, and
    // "&dummy&" is replaced by "&More&".
    h.RemoveExtraSpaces(sp);
    EXPECT_EQ(sp, "a b \"\n\" &More&");
    std::string empty;
    h.RemoveExtraSpaces(empty);
    EXPECT_EQ(empty, "");

    EXPECT_EQ(h.CalcWordCount("").value(), 0);
    // The count comes wrapped in a result, and a hyphen separates words, so "one two-three" counts
    // 3.
    EXPECT_EQ(h.CalcWordCount("one two-three").value(), 3);

    std::string page = "<html><head><title>t</title></head><body>a&amp;b<br>c&#65;</body></html>";
    // The head goes with its title, tags are dropped, named and numeric references are both
    // decoded, and <br> becomes CR LF.
    h.HtmlToPlainText(page);
    EXPECT_EQ(page, "a&b\r\ncA");
}

TEST_F(Html2, ByteArrayToString) {
    const std::vector<unsigned char> hi = {72, 105, 0, 33};
    // Reading stops at the first zero byte, and trailing spaces are trimmed while a leading one is
    // kept.
    EXPECT_EQ(h.ByteArrayToString(hi, 1), "Hi");
    EXPECT_EQ(h.ByteArrayToString(hi, 0), "Hi");
    EXPECT_EQ(h.ByteArrayToString({' ', 'a', ' ', ' '}, 1), " a");
    EXPECT_EQ(h.ByteArrayToString({'a', 'b', 'c'}, 0), "ab");  // indexed 0 to 2: the first two
    EXPECT_EQ(h.ByteArrayToString({}, 0), "");
    // A start past the end gives an empty string and logs error 9 with the member and module name.
    EXPECT_EQ(h.ByteArrayToString({'a', 'b'}, 5), "");  // no element 1 to start from
    EXPECT_NE(SharedLog().CurrentAction().find("(9) in ByteArrayToString of module cHtml2"), std::string::npos);
}

TEST_F(Html2, DecodeMime64ForDisplay) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", std::string("AB\0", 3)},
        {"QQ==", std::string("A\0\0", 3)},
        {"SGVsbG8h?=", "Hello!"},
        {"Q\r\nUJD", "ABC"},
        {"QUJ\r\nD", "ABC"},
        {"QUJD\r\n", "ABC"},
        {"", ""},
        {"\r\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(h.DecodeMime64(c.in), c.out) << c.in;
}

TEST_F(Html2, EncodeMime64String) {
    // No line breaks are written, and NULs encode like any other byte. "ABCD" is QUJD for "ABC"
    // followed by RA== for the lone D.
    EXPECT_EQ(h.EncodeMime64String("A"), "QQ==");
    EXPECT_EQ(h.EncodeMime64String("AB"), "QUI=");
    EXPECT_EQ(h.EncodeMime64String("ABC"), "QUJD");
    EXPECT_EQ(h.EncodeMime64String("ABCD"), "QUJDRA==");
    EXPECT_EQ(h.EncodeMime64String(""), "");
    EXPECT_EQ(h.EncodeMime64String(std::string("\0\0\0 ", 4)), "AAAAIA==");
}

TEST_F(Html2, Base64RoundTripsBinaryOfEveryLength) {
    std::mt19937 rng(17);
    // Lengths run from 0 to 199 with seeded random bytes. The encoded size is 4 per started group
    // of 3, so length 4 gives 4*((4+2)/3) = 8.
    for (size_t len = 0; len < 200; ++len) {
        std::string bytes(len, '\0');
        for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
        const std::string enc = h.EncodeMime64String(bytes);
        ASSERT_EQ(enc.size(), 4 * ((len + 2) / 3));
        ASSERT_EQ(h.DecodeMime64Exact(enc), bytes) << len;
        // Line breaks as mail carries them, CR LF or bare LF, change nothing.
        std::string crlf, lf;
        for (size_t i = 0; i < enc.size(); ++i) {
            // A break goes before every 76th character, never at position 0, and the CR LF copy
            // gets one more at its end.
            if (i && i % 76 == 0) {
                crlf += "\r\n";
                lf += "\n";
            }
            crlf += enc[i];
            lf += enc[i];
        }
        ASSERT_EQ(h.DecodeMime64Exact(crlf + "\r\n"), bytes) << len;
        ASSERT_EQ(h.DecodeMime64Exact(lf), bytes) << len;
        // The display decoder agrees up to the pad's NULs.
        ASSERT_EQ(h.DecodeMime64(enc).substr(0, len), bytes);

        std::vector<unsigned char> arr(bytes.begin(), bytes.end());
        // The array encoder must produce exactly the characters of the string encoder.
        std::vector<unsigned char> encArr = h.EncodeMime64Array(arr);
        ASSERT_EQ(std::string(encArr.begin(), encArr.end()), enc) << len;
    }
}

TEST_F(Html2, DecodeMime64ExactOnUntidyInput) {
    // Chunks encoded one by one, each with its own padding, then joined.
    const std::string joined = h.EncodeMime64String("A") + h.EncodeMime64String("BC") + h.EncodeMime64String("DEF");
    EXPECT_EQ(h.DecodeMime64Exact(joined), "ABCDEF");
    EXPECT_EQ(h.DecodeMime64Exact("QUI"), "AB");    // pads left off
    EXPECT_EQ(h.DecodeMime64Exact("QQ"), "A");
    EXPECT_EQ(h.DecodeMime64Exact("QUJDR"), "ABC");  // a lone character holds no whole byte
    EXPECT_EQ(h.DecodeMime64Exact("QQ===="), "A");
    EXPECT_EQ(h.DecodeMime64Exact("=QUJD"), "ABC");
    EXPECT_EQ(h.DecodeMime64Exact("Q U\tJ D"), "ABC");
    EXPECT_EQ(h.DecodeMime64Exact(""), "");
}

// Both classes are driven through pointers to HtmlConversion members, so one list covers both.
// Each input is copied twice so that both objects start from the same text.
TEST_F(Html2, BothVariantsGiveTheSameResults) {
    cSharedHTML g;
    const std::string inputs[] = {
        "a<b>c</b>d &amp; &eacute; &#65; &hellip;",
        "<html><HEAD>x</HEAD><body>Hi&nbsp;there<BR>next &lt;tag&gt;</body>",
        " W1n_N0w ",
        "\"quoted\"  spaces   here",
        Byte(233) + " caf" + Byte(233) + " <i>x</i> [pb]",
        "",
        "   ",
    };
    for (const auto& in : inputs) {
        using Member = void (HtmlConversion::*)(std::string&);
        for (Member m : {&HtmlConversion::StripHtml, &HtmlConversion::HtmlToChar, &HtmlConversion::CharToHtml,
                         &HtmlConversion::HTMLConstToChar, &HtmlConversion::TrimHeadTags,
                         &HtmlConversion::ConvertToFolivoFormatting, &HtmlConversion::ConvertBR,
                         &HtmlConversion::RemoveExtraSpaces, &HtmlConversion::HtmlToFolivoText,
                         &HtmlConversion::HtmlToPlainText}) {
            std::string a = in, b = in;
            (h.*m)(a);
            (g.*m)(b);
            EXPECT_EQ(a, b) << in;
        }
        std::string a = in, b = in;
        h.RemoveChar(a, " ");
        g.RemoveChar(b, " ");
        EXPECT_EQ(a, b);
        EXPECT_EQ(h.CleanWord(in), g.CleanWord(in));
        EXPECT_EQ(h.CalcWordCount(in).value(), g.CalcWordCount(in).value());
        EXPECT_EQ(h.ReplaceUsingC(in, "a", "AA"), g.ReplaceUsingC(in, "a", "AA"));
        EXPECT_EQ(h.EncloseString(in, "<s>", "</s>"), g.EncloseString(in, "<s>", "</s>"));
    }
    // The older class binds libGlint.so, a different file from the one h uses.
    EXPECT_EQ(g.LoadedFrom(), folder.dir().file("libGlint.so"));
}

// With false, the folder holds no library. Each library-backed member leaves its text as given or
// returns empty, logs error 53 under its own name, and the dialog appears once per instance.
TEST(Html2Missing, OneMessageAndCleanFailures) {
    html_test::ProgramFolderWithLibraries folder(false);
    testing_support::ScriptedDialogs dialogs;
    cSHAREDHtml2 h;

    std::string s = "a<b>c";
    h.StripHtml(s);
    EXPECT_EQ(s, "a<b>c");
    std::string e = "&lt;";
    h.HtmlToChar(e);
    EXPECT_EQ(e, "&lt;");  // never the blank work text
    const std::string plain("ab\0cd", 5);  // no entity to decode, yet the missing library is still noticed
    std::string p = plain;
    h.HtmlToChar(p);
    EXPECT_EQ(p, plain);
    EXPECT_NE(SharedLog().CurrentAction().find("File not found: libGlint2.so (53) in HtmlToChar of module cHtml2"),
              std::string::npos)
        << SharedLog().CurrentAction();
    std::string sp = "a  b";
    h.RemoveExtraSpaces(sp);
    EXPECT_EQ(sp, "a  b");
    // Members that return a value give an empty string and log the failure too.
    EXPECT_EQ(h.DecodeMime64("QUJD"), "");
    EXPECT_NE(SharedLog().CurrentAction().find("File not found: libGlint2.so (53) in DecodeMime64 of module cHtml2"),
              std::string::npos)
        << SharedLog().CurrentAction();
    EXPECT_EQ(h.EncodeMime64String("A"), "");
    // CalcWordCount reports the failure through ok() instead of a count.
    EXPECT_FALSE(h.CalcWordCount("a b").ok());
    // Members that need no library still work.
    EXPECT_EQ(h.HtmlEncode("a b"), "a%20b");

    // A single prompt after all the failing calls above shows the check runs once for h.
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0], MissingGlint2Message());
    // rfind at 0 checks only that the message begins with this text.
    EXPECT_EQ(dialogs.prompts()[0].rfind("This program requires 'Glint2.dll' to operate correctly. Please reinstall from ", 0), 0u);

    // A second instance checks once for itself.
    cSHAREDHtml2 other;
    std::string t = "x";
    other.StripHtml(t);
    other.StripHtml(t);
    // The two calls on other add exactly one prompt, bringing the total to 2.
    EXPECT_EQ(dialogs.prompts().size(), 2u);
}

// A failed first call does not fix h as missing: once the file is copied in, the next call binds
// it and decodes, without raising another prompt.
TEST(Html2Missing, LibraryThatAppearsLaterIsUsed) {
    html_test::ProgramFolderWithLibraries folder(false);
    testing_support::ScriptedDialogs dialogs;
    cSHAREDHtml2 h;
    std::string s = "a<b>c";
    h.StripHtml(s);
    EXPECT_EQ(s, "a<b>c");
    QFile::copy(QString(CORVEX_BIN_DIR) + "/libGlint2.so", QString::fromStdString(folder.dir().file("libGlint2.so")));
    h.StripHtml(s);
    EXPECT_EQ(s, "ac");
    EXPECT_EQ(dialogs.prompts().size(), 1u);
}

TEST(Html2Shared, OneInstanceForTheProgram) {
    // SharedHtml2 hands out one object, so two calls give the same address.
    EXPECT_EQ(&SharedHtml2(), &SharedHtml2());
}

}  // namespace
