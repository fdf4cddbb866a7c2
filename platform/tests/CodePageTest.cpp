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
