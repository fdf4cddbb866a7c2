// Replace, remove, count, search, compare and copy routines, and the bit helpers: the documented
// cases, then random texts against a plain model of each routine.
#include "text/tests/GlintLibrary.h"

namespace {

using namespace glint_test;

// ---- plain models -------------------------------------------------------------------------------

unsigned char Up(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
// Only a to z are uppercased, so bytes such as 0xE9 and 0xC9, or '[' and '{', compare exactly.
bool Blind(char a, char b) { return Up(static_cast<unsigned char>(a)) == Up(static_cast<unsigned char>(b)); }

// Fails when f would run past the end of s. An empty f matches anywhere, which is why the callers
// test for it first.
bool MatchAt(const std::string& s, size_t i, const std::string& f, bool blind) {
    if (i + f.size() > s.size()) return false;
    for (size_t k = 0; k < f.size(); ++k)
        if (blind ? !Blind(s[i + k], f[k]) : s[i + k] != f[k]) return false;
    return true;
}

// Scans left to right without overlap. After a match it skips the whole matched text, and the
// replacement goes to out, so it is never rescanned. For "aaaa", "aa", "b" there are matches at 0
// and 2, giving "bb". An empty find returns the source unchanged.
std::string ModelReplace(const std::string& s, const std::string& f, const std::string& r, bool blind) {
    if (f.empty()) return s;
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (MatchAt(s, i, f, blind)) {
            out += r;
            i += f.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Counts case-blind and without overlap: "AAAA" with "aa" matches at 0 and then at 2, giving 2. An
// empty find gives 0.
int ModelCount(const std::string& s, const std::string& f) {
    if (f.empty()) return 0;
    int n = 0;
    for (size_t i = 0; i < s.size();) {
        if (MatchAt(s, i, f, true)) {
            ++n;
            i += f.size();
        } else {
            ++i;
        }
    }
    return n;
}

// Returns the zero-based first match. A match at 0, no match and an empty find all return 0.
int ModelInstr(const std::string& s, const std::string& f) {
    if (f.empty()) return 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (MatchAt(s, i, f, true)) return static_cast<int>(i);
    return 0;
}

// Counts runs of separator bytes and adds one. In " a - b " the runs are at 0, at 2 to 4 and at 6,
// giving 3 + 1 = 4. Tab is not a separator, so "a\tb" gives 1, and "   " gives 2. Only the empty
// text gives 0.
int ModelWordCount(const std::string& s) {
    if (s.empty()) return 0;
    int runs = 0;
    bool prev = false;
    for (unsigned char c : s) {
        bool sep = c == ' ' || c == '\r' || c == '\n' || c == '-' || c == 150 || c == 151;
        if (sep && !prev) ++runs;
        prev = sep;
    }
    return runs + 1;
}

// ---- helpers ------------------------------------------------------------------------------------

std::string RunReplaceMulti(GlintReplaceMultiFn fn, const std::string& s, const std::string& f, const std::string& r,
                            size_t expectedLen) {
    // Each argument gets its own guarded buffer. dst has room for the expected length plus the
    // terminator, so even one byte written beyond the expected result lands in the guard.
    Guarded src = Guarded::Text(s), find = Guarded::Text(f), repl = Guarded::Text(r);
    Guarded dst(expectedLen + 1);
    fn(src.c(), dst.c(), find.c(), repl.c());
    // EXPECT rather than ASSERT lets the caller still compare the returned text after a guard
    // failure.
    EXPECT_TRUE(dst.guardIntact()) << "wrote past the destination for '" << s << "'";
    EXPECT_EQ(src.str(), s) << "the source must not change";
    return dst.str();
}

// ---- cases --------------------------------------------------------------------------------------

TEST_P(GlintTest, ReplaceMultiCases) {
    struct Case {
        std::string src, find, repl, exact, blind;
    } cases[] = {
        {"abcabc", "bc", "X", "aXaX", "aXaX"},
        {"abcabc", "", "X", "abcabc", "abcabc"},
        {"", "a", "X", "", ""},
        {"aaaa", "aa", "b", "bb", "bb"},            // never overlapping
        {"aaa", "a", "aa", "aaaaaa", "aaaaaa"},     // the replacement is not rescanned
        {"x&AMP;y&amp;", "&amp;", "&", "x&AMP;y&", "x&y&"},
        {"\xC9\xE9", "\xE9", "e", "\xC9" "e", "\xC9" "e"},  // only ASCII letters fold
        {"[x]{x}", "[", "{", "{x]{x}", "{x]{x}"},   // '[' and '{' differ by 32 but are not letters
        {"ab", "abc", "Z", "ab", "ab"},
    };
    for (const auto& c : cases) {
        // Both routines get a buffer sized for the longer of the two results. For "x&AMP;y&amp;",
        // the exact result "x&AMP;y&" (8) beats the blind "x&y&" (4), so both get 9 bytes.
        const size_t len = std::max(c.exact.size(), c.blind.size());
        EXPECT_EQ(RunReplaceMulti(x().replaceMulti, c.src, c.find, c.repl, len), c.exact) << c.src;
        EXPECT_EQ(RunReplaceMulti(x().replaceMultiIgnoreCaps, c.src, c.find, c.repl, len), c.blind) << c.src;
    }
}

TEST_P(GlintTest, ReplaceMultiMatchesModelOnRandomTexts) {
    RandomText rnd(1234);
    // The alphabet has letters that differ only in ASCII case, a '['/'{' pair and a high-bit pair,
    // all of which differ by 32, plus a space.
    const std::string alphabet = "aAbB[{\xE9\xC9 ";
    for (int i = 0; i < 3000; ++i) {
        std::string s = rnd.from(alphabet, 40), f = rnd.from(alphabet, 3), r = rnd.from(alphabet, 4);
        // Each random triple is checked both exact and case-blind. Here dst is sized to exactly
        // the model's result, so any overrun shows in the guard.
        for (bool blind : {false, true}) {
            std::string want = ModelReplace(s, f, r, blind);
            std::string got = RunReplaceMulti(blind ? x().replaceMultiIgnoreCaps : x().replaceMulti, s, f, r, want.size());
            ASSERT_EQ(got, want) << "src='" << s << "' find='" << f << "' repl='" << r << "' blind=" << blind;
        }
    }
}

TEST_P(GlintTest, StringCountAndInstr) {
    EXPECT_EQ(x().stringCount("AAAA", "aa"), 2);
    EXPECT_EQ(x().stringCount("AAAA", ""), 0);
    EXPECT_EQ(x().stringCount("", "a"), 0);
    // High-bit bytes do not fold, so 0xC9 does not match 0xE9.
    EXPECT_EQ(x().stringCount("\xC9", "\xE9"), 0);
    EXPECT_EQ(x().instrIgnoreCase("ABC", "b"), 1);
    // A match at position 0 and no match at all both return 0.
    EXPECT_EQ(x().instrIgnoreCase("ABC", "a"), 0);
    EXPECT_EQ(x().instrIgnoreCase("ABC", "x"), 0);
    EXPECT_EQ(x().instrIgnoreCase("ABC", ""), 0);
    EXPECT_EQ(x().instrIgnoreCase("ab", "abc"), 0);

    RandomText rnd(99);
    const std::string alphabet = "aAbB\xE9\xC9";
    for (int i = 0; i < 3000; ++i) {
        std::string s = rnd.from(alphabet, 30), f = rnd.from(alphabet, 3);
        // Texts from from() contain only alphabet bytes and never NUL, so c_str passes the whole
        // string.
        ASSERT_EQ(x().stringCount(s.c_str(), f.c_str()), ModelCount(s, f)) << s << " / " << f;
        ASSERT_EQ(x().instrIgnoreCase(s.c_str(), f.c_str()), ModelInstr(s, f)) << s << " / " << f;
    }
}

TEST_P(GlintTest, WordCount) {
    struct Case {
        std::string text;
        int count;
    } cases[] = {
        {"", 0},          {"one", 1},        {"one two", 2},      {"one  two", 2},        {" one", 2},
        {"one-two", 2},   {"one\x96two", 2}, {"one\x97two", 2},   {"one\r\ntwo", 2},     {"one ", 2},
        {"   ", 2},       {"-", 2},          {"a\tb", 1},         {" a - b ", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(x().wordCount(c.text.c_str()), c.count) << "'" << c.text << "'";

    RandomText rnd(7);
    // Tab is drawn but is not a separator. 0x96 and 0x97 are 150 and 151, which the model treats
    // as separators.
    const std::string alphabet = "ab -\r\n\x96\x97\t";
    for (int i = 0; i < 3000; ++i) {
        std::string s = rnd.from(alphabet, 30);
        ASSERT_EQ(x().wordCount(s.c_str()), ModelWordCount(s)) << "'" << s << "'";
    }
}

TEST_P(GlintTest, RemoveChar) {
    Guarded t = Guarded::Text("a-b-c");
    // The return is the original length, 5, even though the text shrinks to "abc".
    EXPECT_EQ(x().removeChar(t.c(), '-'), 5);
    EXPECT_EQ(t.str(), "abc");
    EXPECT_TRUE(t.guardIntact());

    Guarded u = Guarded::Text("abc");
    EXPECT_EQ(x().removeChar(u.c(), 'z'), 3);
    // raw(4) shows the terminator is still in place when nothing is removed.
    EXPECT_EQ(u.raw(4), std::string("abc\0", 4));

    Guarded e = Guarded::Text("");
    EXPECT_EQ(x().removeChar(e.c(), 'a'), 0);
    EXPECT_TRUE(e.guardIntact());

    // Only the low byte of the character argument counts.
    Guarded v = Guarded::Text("x\xE9y");
    // The low byte of 0x1E9 is 0xE9, so that byte is removed.
    EXPECT_EQ(x().removeChar(v.c(), 0x1E9), 3);
    EXPECT_EQ(v.str(), "xy");

    RandomText rnd(5);
    for (int i = 0; i < 2000; ++i) {
        std::string s = rnd.from("ab\xE9", 20);
        char ch = "ab\xE9"[rnd.number(0, 2)];
        std::string want;
        for (char c : s)
            if (c != ch) want += c;
        Guarded g = Guarded::Text(s);
        // Passing the value through unsigned char gives 0xE9 as 233 and not a negative number.
        ASSERT_EQ(x().removeChar(g.c(), static_cast<unsigned char>(ch)), static_cast<int>(s.size()));
        ASSERT_EQ(g.str(), want);
        // The old tail stays behind the new terminator.
        if (want.size() < s.size()) {
            // Compaction leaves the old bytes between the new terminator and the old length.
            // Removing 'a' from "aab" leaves the bytes "b\0b".
            ASSERT_EQ(g.raw(s.size()).substr(want.size() + 1), s.substr(want.size() + 1));
        }
        ASSERT_TRUE(g.guardIntact());
    }
}

TEST_P(GlintTest, ReplaceByteKeepsTheEntryLength) {
    Guarded t = Guarded::Text("a,b");
    // Replacing ',' with 0 splits the text in place. raw(4) shows the length stays at three bytes
    // plus the original terminator.
    EXPECT_EQ(x().replace(t.c(), ',', 0), 0);
    EXPECT_EQ(t.raw(4), std::string("a\0b\0", 4));

    Guarded u = Guarded::Text("\xE9x\xE9");
    // Only the low byte of the replacement, 0xC9, is written.
    x().replace(u.c(), 0xE9, 0x1C9);
    EXPECT_EQ(u.str(), "\xC9x\xC9");

    Guarded e = Guarded::Text("");
    // Even when the find byte is 0, the terminator itself is never replaced.
    x().replace(e.c(), 0, 'a');
    EXPECT_EQ(e.raw(1), std::string("\0", 1));
    EXPECT_TRUE(e.guardIntact());
}

TEST_P(GlintTest, EqualsAndByteCopy) {
    // Comparison is exact and case-sensitive; strings of different length are unequal, and two
    // empty strings are equal.
    EXPECT_EQ(x().equals("abc", "abcd"), 0);
    EXPECT_EQ(x().equals("abcd", "abc"), 0);
    EXPECT_EQ(x().equals("", ""), 1);
    EXPECT_EQ(x().equals("abc", "abc"), 1);
    EXPECT_EQ(x().equals("abc", "ABC"), 0);

    const unsigned char bytes[] = {'H', 0, 'i', 255};
    Guarded dst(4, ' ');
    // The copy is byte for byte, keeping the embedded NUL and 255. No terminator is added, because
    // the guard starts right after the 4 bytes.
    EXPECT_EQ(x().byteArrayToString(bytes, 4, dst.c()), 4);
    EXPECT_EQ(dst.raw(4), std::string("H\0i\xFF", 4));
    EXPECT_TRUE(dst.guardIntact());

    Guarded none(0);
    EXPECT_EQ(x().byteArrayToString(bytes, 0, none.c()), 0);
    // A negative count writes nothing and returns 0, the same as zero.
    EXPECT_EQ(x().byteArrayToString(bytes, -3, none.c()), 0);
    EXPECT_TRUE(none.guardIntact());
}

TEST_P(GlintTest, BitHelpers) {
    // The result is not cut to 16 bits: 16384 << 2 = 65536.
    EXPECT_EQ(x().shiftLeft(16384, 2), 65536);
    // 65535 taken as a signed 16-bit value is -1, and an arithmetic shift keeps it at -1.
    EXPECT_EQ(x().shiftRight(65535, 1), -1);
    // The low 16 bits of 0x12344000 are 0x4000, and 0x4000 >> 2 = 0x1000.
    EXPECT_EQ(x().shiftRight(0x12344000, 2), 0x1000);  // only the low 16 bits count
    EXPECT_EQ(x().shiftLeft(0xFFFF, 4), -16);           // taken as signed, kept at 32 bits
    // 33 mod 32 = 1, so 1 << 1 = 2.
    EXPECT_EQ(x().shiftLeft(1, 33), 2);                 // n counts mod 32
    // The low byte of 0x1FF is 0xFF, and shifted left by 4 it is 0xFF0. The low byte of 0x102 is
    // 2, so the sum is 0xFF2.
    EXPECT_EQ(x().rotateThenSum(0x1FF, 0x102, 4), 0xFF0 + 2);
    // 0x80 << 31 pushes its bit past 32 bits, leaving 0, and adding the low byte of 1 gives 1.
    EXPECT_EQ(x().rotateThenSum(0x80, 1, 31), static_cast<int32_t>(0x00000001u));  // shifted out, not rotated

    RandomText rnd(11);
    for (int i = 0; i < 2000; ++i) {
        // Shift counts up to 63 test the mod-32 wrap.
        int32_t v = rnd.number(INT32_MIN, INT32_MAX), w = rnd.number(INT32_MIN, INT32_MAX), n = rnd.number(0, 63);
        int32_t s16 = static_cast<int16_t>(v & 0xFFFF);
        // The model sign-extends the low 16 bits and shifts by n mod 32.
        ASSERT_EQ(x().shiftRight(v, n), static_cast<int32_t>(static_cast<int64_t>(s16) >> (n % 32)));
        // The value is multiplied in 64 bits and cut to its low 32 bits, which keeps a negative
        // result's bit pattern.
        ASSERT_EQ(x().shiftLeft(v, n), static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(s16) * (int64_t{1} << (n % 32)))));
        // Only the low bytes of v and w are used. The first is shifted by n mod 32, and the sum is
        // cut to 32 bits.
        ASSERT_EQ(x().rotateThenSum(v, w, n),
                  static_cast<int32_t>(static_cast<uint32_t>((static_cast<uint64_t>(v & 0xFF) << (n % 32)) + (w & 0xFF))));
    }
}

GLINT_INSTANTIATE(GlintTest);

}  // namespace
