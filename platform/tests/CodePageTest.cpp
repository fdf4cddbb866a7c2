#include <gtest/gtest.h>

#include "platform/CodePage.h"

using namespace platform;

TEST(CodePage, RoundTripsEveryByte) {
    std::string all;
    for (int i = 1; i < 256; ++i) all += char(i);
    QString text = FromCp1252(all);
    // The five bytes Windows-1252 leaves undefined come back as the control characters they decode to.
    EXPECT_EQ(ToCp1252(text), all);
}

TEST(CodePage, MapsTheWindowsPunctuationRange) {
    EXPECT_EQ(FromCp1252("\x80\x93\x94\xe9"), QString::fromUtf8("€“”é"));
    EXPECT_EQ(ToCp1252(QString::fromUtf8("€ café")), std::string("\x80 caf\xe9"));
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a漢b😀c")), "a?b?c");
}

// Keys of collections and listings: 8-bit text and UTF-8 file names each fold in their own code,
// so two different accented keys never share a slot and a file name matches in either case.
TEST(CodePage, FoldKeyKeepsAccentedKeysApartAndFoldsBothCodes) {
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Inbox", "INBOX", true},
        {"caf\xe9", "caf\xe8", false},            // é and è in Windows-1252
        {"CAF\xc9", "caf\xe9", true},             // É and é in Windows-1252
        {"\x8a" "a", "\x9a" "A", true},           // Š and š
        {"Caf\xc3\xa9.eml", "CAF\xc3\x89.EML", true},   // é and É in a UTF-8 file name
        {"\xc3\xa9", "\xc3\xa8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(FoldKey(c.a) == FoldKey(c.b), c.same);
    }
    EXPECT_EQ(cp1252::Fold("AbC\xc0\xd7\x9f"), "abc\xe0\xd7\xff");
    EXPECT_TRUE(cp1252::EqualNoCase("M\xc4\x44" "CHEN", "m\xe4\x64" "chen"));
}
