// Base64 encoding and decoding: the documented results, the way the classes call the decoder (one
// extra character, the length as the last index), and random bytes against a plain model.
#include "text/tests/GlintLibrary.h"

namespace {

using namespace glint_test;

// The position of each character in this string is the 6-bit value it stands for, and both models
// below go through it.
const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reference encoder: each full 3-byte group becomes four characters, a 1-byte tail gives two
// characters plus "==", and a 2-byte tail gives three plus "=". For "A" (0x41), v is 0x410000, and
// both v>>18 and (v>>12)&63 are 16, so the result is "QQ==".
std::string ModelEncode(const std::string& in) {
    std::string out;
    size_t i = 0;
    // Going through unsigned char keeps bytes of 0x80 and above from sign-extending into the high
    // bits of the group.
    auto b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(in[k])); };
    for (; i + 3 <= in.size(); i += 3) {
        unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
        for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
    }
    if (in.size() - i == 1) {
        unsigned v = b(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (in.size() - i == 2) {
        unsigned v = (b(i) << 16) | (b(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += "=";
    }
    return out;
}

// strchr also finds the terminating NUL, so '\0' is excluded explicitly. Any character outside the
// alphabet, '=' included, counts as 0.
unsigned Value(char c) {
    const char* p = std::strchr(kAlphabet, c);
    return (c != '\0' && p) ? static_cast<unsigned>(p - kAlphabet) : 0;
}

// Packs four 6-bit values into 24 bits and keeps the top bytes of them. "Q!JD" gives 16, 0, 9 and
// 3, so v is 0x400243 and the bytes are 0x40 0x02 0x43.
std::string ModelDecodeGroup(const std::string& g, int bytes) {
    unsigned v = (Value(g[0]) << 18) | (Value(g[1]) << 12) | (Value(g[2]) << 6) | Value(g[3]);
    std::string out;
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
    return out;
}

// What the decoder gives for characters 0..last.
std::string ModelDecode(const std::string& s, int last) {
    if (last < 0) return "";
    std::string out;
    // A trailing '=' makes s[last-3..last] the final group, with one byte if the character before
    // it is also '=' and two otherwise. Before it come (last-3)/4 full groups from the front. For
    // "QUJDRA==" with last 7 that is "QUJD", then "RA==" giving one byte: "ABCD".
    if (s[last] == '=') {
        if (last < 3) return "";
        int finalBytes = s[last - 1] == '=' ? 1 : 2;
        for (int g = 0; g < (last - 3) / 4; ++g) out += ModelDecodeGroup(s.substr(4 * g, 4), 3);
        out += ModelDecodeGroup(s.substr(last - 3, 4), finalBytes);
    } else {
        // Without a pad, only (last+1)/4 whole groups count and the rest is dropped. "QUJDRA" with
        // last 5 gives one group, "ABC".
        for (int g = 0; g < (last + 1) / 4; ++g) out += ModelDecodeGroup(s.substr(4 * g, 4), 3);
    }
    return out;
}

std::string Encode(GlintEncode64Fn fn, const std::string& bytes, int32_t* result = nullptr) {
    Guarded src(bytes.size());
    std::memcpy(src.u(), bytes.data(), bytes.size());
    // 4*ceil(n/3) characters hold the documented results; for 4 bytes that is 8. The space fill
    // and raw(outLen) expose any position left unwritten.
    const size_t outLen = 4 * ((bytes.size() + 2) / 3);
    Guarded dst(outLen, ' ');
    int32_t r = fn(src.u(), dst.c(), static_cast<int32_t>(bytes.size()));
    if (result) *result = r;
    EXPECT_TRUE(dst.guardIntact());
    return dst.raw(outLen);
}

std::string Decode(GlintDecode64Fn fn, const std::string& text, int32_t last, int32_t* result = nullptr) {
    Guarded src = Guarded::Text(text);
    // 3*ceil(len/4) bytes cover every group the text can hold. The 0xEE fill marks stale bytes,
    // only the reported count is returned, and a negative count is read as none.
    const size_t outLen = 3 * ((text.size() + 3) / 4);
    Guarded dst(outLen, 0xEE);
    int32_t n = fn(src.c(), dst.u(), last);
    if (result) *result = n;
    EXPECT_TRUE(dst.guardIntact()) << text;
    EXPECT_GE(n, 0);
    return dst.raw(static_cast<size_t>(std::max(n, 0)));
}

TEST_P(GlintTest, EncodeLengthsAndResult) {
    struct Case {
        std::string in, out;
    } cases[] = {{"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="}, {"", ""},
                 {std::string("\0\xFF\xFE", 3), "AP/+"}};
    for (const auto& c : cases) {
        int32_t r = 0;
        EXPECT_EQ(Encode(x().encode64, c.in, &r), c.out);
        EXPECT_EQ(r, static_cast<int32_t>(c.in.size()) + 1);
        EXPECT_EQ(Encode(x().encode64String, c.in, &r), c.out);
        // encode64 reports the length plus one even for empty input, while encode64String reports
        // 0 for it.
        EXPECT_EQ(r, c.in.empty() ? 0 : static_cast<int32_t>(c.in.size()) + 1);
    }
    Guarded none(0);
    EXPECT_EQ(x().encode64(none.u(), none.c(), -4), -3);
    EXPECT_TRUE(none.guardIntact());
}

TEST_P(GlintTest, DecodeWithExactLastIndex) {
    int32_t n = 0;
    EXPECT_EQ(Decode(x().decode64, "QQ==", 3, &n), "A");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Decode(x().decode64, "QUI=", 3, &n), "AB");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Decode(x().decode64, "QUJD", 3, &n), "ABC");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Decode(x().decode64, "QUJDRA==", 7), "ABCD");
    EXPECT_EQ(Decode(x().decode64, "QUJDRA", 5), "ABC");        // leftover characters are ignored
    EXPECT_EQ(Decode(x().decode64, "Q!JD", 3), std::string("\x40\x02\x43", 3));  // outside the alphabet: 0
    EXPECT_EQ(Decode(x().decode64String, "QUJD", 0, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Decode(x().decode64String, "QUJD", 3), "ABC");
    EXPECT_EQ(Decode(x().decode64, "Q=", 1, &n), "");           // too short to hold a padded group
    EXPECT_EQ(n, 0);
}

TEST_P(GlintTest, DecodeTheClassesWay) {
    // The classes append one character and pass the text's length: pads become zero bytes.
    EXPECT_EQ(Decode(x().decode64String, "QUI=1", 4), std::string("AB\0", 3));
    EXPECT_EQ(Decode(x().decode64String, "QQ==1", 4), std::string("A\0\0", 3));
    EXPECT_EQ(Decode(x().decode64String, "SGVsbG8h?=1", 10), "Hello!");
}

TEST_P(GlintTest, RandomBytesRoundTripAndMatchModel) {
    RandomText rnd(2024);
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = rnd.bytes(40, true);
        std::string enc = Encode(i % 2 ? x().encode64 : x().encode64String, bytes);
        ASSERT_EQ(enc, ModelEncode(bytes));
        if (bytes.empty()) continue;
        ASSERT_EQ(Decode(x().decode64, enc, static_cast<int32_t>(enc.size()) - 1), bytes);
    }
}

TEST_P(GlintTest, RandomTextsDecodeLikeModel) {
    RandomText rnd(77);
    const std::string alphabet = "QUJDRA+/=9z!";
    for (int i = 0; i < 5000; ++i) {
        std::string s = rnd.from(alphabet, 24);
        if (s.empty()) continue;
        int32_t last = rnd.number(0, static_cast<int>(s.size()) - 1);
        ASSERT_EQ(Decode(x().decode64, s, last), ModelDecode(s, last)) << s << " last=" << last;
    }
}

GLINT_INSTANTIATE(GlintTest);

}  // namespace
