#include <gtest/gtest.h>

#include "platform/CodePage.h"

using namespace platform;

namespace {
const std::string kWorld = "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                           "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80";  // Grüße Привет 日本語 😀
}

// Every letter typed in a window comes back from the system's bytes, and text an older version
// wrote in Windows-1252 still shows right beside it.
TEST(CodePage, WindowTextSurvivesAndOlderBytesReadAsWindows1252) {
    const QString world = QString::fromUtf8("Grüße Привет 日本語 😀");
    EXPECT_EQ(ToSystemText(world), kWorld);
    EXPECT_EQ(FromSystemText(kWorld), world);
    struct Case {
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"caf\xE9 \x80 \x93x\x94", "café € “x”"},              // Windows-1252 only
        {"Zo\xC3\xAB / Zo\xEB", "Zoë / Zoë"},                  // UTF-8 beside an older byte
        {"\xC3", "Ã"},                                          // a sequence cut short
        {"\xE0\x80\xAF", "à€¯"},                                // an overlong form is no UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},   // nor is a surrogate (í, no-break space, €)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(FromSystemText(c.bytes), QString::fromUtf8(c.shown));
        EXPECT_EQ(SystemText(c.bytes), c.shown);
    }
    // Every byte has a character: the undefined ones read as the control character of their number.
    std::string all;
    for (int i = 1; i < 256; ++i) all += char(i);
    EXPECT_EQ(ToCp1252IfHeld(SystemText(all)), all);
}

TEST(CodePage, Windows1252IsUsedOnlyWhenItHoldsTheWholeText) {
    EXPECT_EQ(ToCp1252IfHeld("\xE2\x82\xAC caf\xC3\xA9"), std::optional<std::string>("\x80 caf\xE9"));
    EXPECT_EQ(ToCp1252IfHeld(kWorld), std::nullopt);
    EXPECT_EQ(UserTextFile("\xEF\xBB\xBF" + kWorld), kWorld);
    EXPECT_EQ(UserTextFile("Sch\xF6n"), "Sch\xC3\xB6n");
}

// Case-blind keys and searches by letter, whichever form the text was stored in; positions are bytes.
TEST(CodePage, CaseBlindComparisonAndSearchByUnicodeLetters) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Inbox", "INBOX", true},
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true},
        {"SCH\xC3\x96N", "sch\xC3\xB6n", true},        // UTF-8 Ö / ö
        {"SCH\xD6N", "sch\xC3\xB6n", true},            // an older Windows-1252 key meets a UTF-8 one
        {"\x8A" "a", "\xC5\xA1" "A", true},            // Š (Windows-1252) and š (UTF-8)
        {"caf\xC3\xA9", "caf\xC3\xA8", false},         // é and è
        {"\xCE\xA3", "\xCF\x83", true},                // Σ σ
        {"abc", "abcd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(systext::EqualNoCase(c.a, c.b), c.same);
        EXPECT_EQ(FoldKey(c.a) == FoldKey(c.b), c.same);
    }
    const std::string body = "Viele Gr\xC3\xBC\xC3\x9F" "e, sch\xC3\xB6n! \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    EXPECT_EQ(systext::FindNoCase(body, "SCH\xC3\x96N"), 15u);
    EXPECT_EQ(systext::FindNoCase(body, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), 23u);
    EXPECT_EQ(systext::FindNoCase(body, "sch\xC3\xB6n", 16), std::string_view::npos);
    EXPECT_EQ(systext::FindNoCase("ein sch\xF6nes Bild", "SCH\xC3\x96N"), 4u);  // a Latin-1 body
    EXPECT_EQ(systext::FindNoCase("ab", "", 1), 1u);
    EXPECT_EQ(systext::FindNoCase("ab", "b", 3), std::string_view::npos);
    EXPECT_EQ(systext::FindNoCase("a\xC3\xA9", "\xC3"), std::string_view::npos);  // no half a letter
    // A letter outside ASCII that folds to an ASCII one begins a match as well (the Kelvin sign).
    EXPECT_EQ(systext::FindNoCase("0 \xE2\x84\xAA" "elvin", "KELVIN"), 2u);
    size_t end = 0;
    EXPECT_EQ(systext::FindNoCase("xx Kelvin", "kelvin", 1, end), 3u);
    EXPECT_EQ(end, 9u);
    // The fold the search compares by: ASCII runs and other letters side by side, older bytes read
    // as Windows-1252.
    struct Folded {
        std::string in, out;
    } folds[] = {
        {"", ""},
        {"Plain ASCII, Line 2.\r\n", "plain ascii, line 2.\r\n"},
        {"SCH\xC3\x96N und GR\xC3\x9C\xC3\x9F" "E", "sch\xC3\xB6n und gr\xC3\xBC\xC3\x9F" "e"},
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"\xE2\x84\xAA" "EY", "key"},                  // the Kelvin sign folds to k
        {"Price \x80" "5 CAF\xC9", "price \xE2\x82\xAC" "5 caf\xC3\xA9"},  // Windows-1252 bytes
        {"END \xC3\x89", "end \xC3\xA9"},
    };
    for (const Folded& f : folds) EXPECT_EQ(systext::Fold(f.in), f.out) << f.in;
    // Every ASCII byte at every place of an eight-byte step, and a letter outside ASCII after them.
    std::string ascii, lower;
    for (int round = 0; round < 9; ++round)
        for (int c = 0; c < 128; ++c) {
            ascii += char(c);
            lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    EXPECT_EQ(systext::Fold(ascii), lower);
    EXPECT_EQ(systext::Fold(ascii + "\xC3\x89"), lower + "\xC3\xA9");
    EXPECT_EQ(systext::Fold(ascii.substr(3) + "\xC3\x89" + ascii), lower.substr(3) + "\xC3\xA9" + lower);
    EXPECT_EQ(systext::Upper("stra\xC3\x9F" "e \xD0\xBF"), "STRA\xC3\x9F" "E \xD0\x9F");
    EXPECT_EQ(systext::Proper("\xC3\xA9MILE"), "\xC3\x89mile");
}

TEST(CodePage, CuttingNeverSplitsACharacter) {
    const std::string s = "a\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80";  // a ü 日 😀: bytes 0,1-2,3-5,6-9
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 10};
    for (size_t limit = 0; limit < std::size(expected); ++limit) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(systext::CharBoundary(s, limit), expected[limit]);
    }
    EXPECT_EQ(systext::CharBoundary("ab\xFC\xFC", 3), 3u);  // older single-byte text cuts anywhere
    EXPECT_EQ(systext::CharCount(s), 4u);
    EXPECT_EQ(systext::BytePosOfChar(s, 2), 3u);
    EXPECT_EQ(systext::CutBytes(s, 5), "a\xC3\xBC");
}
