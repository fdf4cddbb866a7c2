// The password scrambler: every password comes back exactly, and nothing of it stands as plain text.
#include <gtest/gtest.h>

#include "shared/cSharedDecrypt.h"
#include "shared/cSharedEncrypt.h"

namespace {

// Covers the empty string, texts that look like HTML entities, Windows-1252 bytes and all 256 byte
// values.
TEST(Scrambler, EveryPasswordRoundTrips) {
    std::vector<std::string> passwords = {"", "secret", "a b\"<c>", "&lt;", "&amp;", "&amp;lt;", "&#65;", " ", "   ",
                                          "&nbsp;", "caf\xE9 \x80 \xA2\xDF\xA0", "\x96\x97", "&eacute;&Eacute;"};
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    passwords.push_back(everyByte);
    for (const auto& p : passwords) {
        const std::string stored = cSharedEncrypt().Encrypt(p);
        // Every stored byte is 128 or above. For passwords over two bytes, the plain text must not
        // occur inside the stored form.
        for (unsigned char c : stored) EXPECT_GE(c, 128u) << "stored byte below the thresholds for " << p;
        if (p.size() > 2) { EXPECT_EQ(stored.find(p), std::string::npos); }
        EXPECT_EQ(cSharedDecrypt().Decrypt(stored), p);
    }
    EXPECT_EQ(cSharedEncrypt().Encrypt(""), "");
}

// Text that was never scrambled is read as stored, except that named entities such as &lt;, &amp;
// and &ETH; are decoded; &Eth; and the numeric &#65; stay as they are.
TEST(Scrambler, PlainStoredPasswordsReadAsTheyStand) {
    cSharedDecrypt d;
    EXPECT_EQ(d.Decrypt("plain"), "plain");
    EXPECT_EQ(d.Decrypt("a&lt;b&amp;c"), "a<b&c");
    EXPECT_EQ(d.Decrypt("&ETH;&eth;&Eth;"), "\xD0\xF0&Eth;");
    EXPECT_EQ(d.Decrypt("&nbsp;&nbsp;"), "&nbsp;&nbsp;");  // would be blanks only: kept as stored
    EXPECT_EQ(d.Decrypt("&#65;"), "&#65;");
    EXPECT_EQ(d.Decrypt(""), "");
}

}  // namespace
