// Tagged values and percent coding: what the folder cache and the reminder stores write must read
// back, whatever bytes the values hold.
#include <gtest/gtest.h>

#include <random>

#include "shared/cSharedDateSubs.h"
#include "shared/cSharedHtmlTags.h"
#include "shared/cSharedText.h"

namespace {

using namespace htmltags;

TEST(TagValues, ExtractBetweenTags) {
    struct Case {
        std::string data, start, end, out;
    } cases[] = {
        {"<A>1</A>", "<a>", "</a>", "1"},
        {"<x>1</x><x>2</x>", "<x>", "</x>", "1"},
        {"<x>abc", "<x>", "</x>", "abc"},
        {"<x>ab<x>c", "<x>", "</x>", "abc"},
        {"nothing here", "<x>", "</x>", ""},
        {"", "<x>", "</x>", ""},
        {"pre<V>3<V/>post", "<V>", "</V>", "3<V/>post"},  // a closing tag without its "/" never ends the value
        {"<x></x>", "<x>", "</x>", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractBetweenTags(c.data, c.start, c.end), c.out) << c.data;
    EXPECT_EQ(ExtractWithTags("a<x>1</x>b", "<x>", "</x>"), "<x>1</x>");
    EXPECT_EQ(ExtractWithTags("a<x>1b", "<x>", "</x>"), "<x>1b");
    EXPECT_EQ(ExtractWithTags("a<X>1</x>b", "<x>", "</X>"), "<X>1</x>");
}

TEST(TagValues, TypedExtracts) {
    EXPECT_TRUE(ExtractBool("<R>-1</R>", "<R>", "</R>"));
    for (const char* v : {"<R>1</R>", "<R>true</R>", "<R></R>", "none", "<R>-1 </R>"})
        EXPECT_FALSE(ExtractBool(v, "<R>", "</R>")) << v;
    EXPECT_DOUBLE_EQ(ExtractFloat("<b>0.5</b>", "<b>", "</b>"), 0.5);
    EXPECT_DOUBLE_EQ(ExtractFloat("<b>abc</b>", "<b>", "</b>"), 0.0);
    EXPECT_DOUBLE_EQ(ExtractFloat("<b>1E3</b>", "<b>", "</b>"), 1000.0);
    EXPECT_DOUBLE_EQ(ExtractFloat("<b>-2.5x</b>", "<b>", "</b>"), -2.5);
    EXPECT_EQ(ExtractInt("<n>2.5</n>", "<n>", "</n>").value(), 2);
    EXPECT_EQ(ExtractInt("<n>3.5</n>", "<n>", "</n>").value(), 4);
    EXPECT_EQ(ExtractInt("<n>-2147483648</n>", "<n>", "</n>").value(), INT32_MIN);
    Result<int32_t> big = ExtractInt("<n>2147483648</n>", "<n>", "</n>");
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().number, errs::Overflow);
    EXPECT_EQ(ExtractDate("<d>2001-12-25</d>", "<d>", "</d>"), QDateTime(QDate(2001, 12, 25), QTime(0, 0)));
    EXPECT_EQ(ExtractDate("<d>soon</d>", "<d>", "</d>"), ZeroDate());
    EXPECT_EQ(ExtractDate("", "<d>", "</d>"), ZeroDate());
    EXPECT_EQ(ExtractString("<s>a%20b%3C</s>", "<s>", "</s>"), "a b<");
}

TEST(TagValues, EncloseAndReadBack) {
    EXPECT_EQ(EncloseBool(true, "<R>", "</R>"), "<R>-1</R>");
    EXPECT_EQ(EncloseBool(false, "<R>", "</R>"), "<R>0</R>");
    EXPECT_EQ(EncloseDate(QDateTime(QDate(2001, 12, 25), QTime(18, 30)), "<D>", "</D>"), "<D>2001-12-25</D>");
    EXPECT_EQ(EncloseFloat(0.5, "<F>", "</F>"), "<F>0.5</F>");
    EXPECT_EQ(EncloseInt(-42, "<I>", "</I>"), "<I>-42</I>");
    EXPECT_EQ(EncloseString("a b", "<S>", "</S>"), "<S>a%20b</S>");

    for (double v : {0.0, 0.5, -1.25, 1e20, 1.5e-5, 123456789.125, 45678.999988426, -3e-300}) {
        const std::string t = EncloseFloat(v, "<F>", "</F>");
        EXPECT_DOUBLE_EQ(ExtractFloat(t, "<F>", "</F>"), v) << t;
    }
    const QDateTime d(QDate(1999, 1, 2), QTime(0, 0));
    EXPECT_EQ(ExtractDate(EncloseDate(d, "<D>", "</D>"), "<D>", "</D>"), d);
    EXPECT_EQ(ExtractInt(EncloseInt(INT32_MAX, "<I>", "</I>"), "<I>", "</I>").value(), INT32_MAX);
}

// Where the decimal symbol is the comma the number is still written with a point, and so is every
// comma of the tags; with a point as decimal symbol the tags stay as given.
TEST(TagValues, EncloseFloatOnACommaSystemTurnsEveryCommaIntoAPoint) {
    SetSharedDatesLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(EncloseFloat(0.5, "<F,1>", "</F,1>"), "<F.1>0.5</F.1>");
    EXPECT_DOUBLE_EQ(ExtractFloat(EncloseFloat(1234.25, "<F>", "</F>"), "<F>", "</F>"), 1234.25);
    SetSharedDatesLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(EncloseFloat(0.5, "<F,1>", "</F,1>"), "<F,1>0.5</F,1>");
    SetSharedDatesLocale(std::nullopt);
}

TEST(PercentCoding, Cases) {
    EXPECT_EQ(HtmlEncode("a b<c>"), "a%20b%3Cc%3E");
    EXPECT_EQ(HtmlEncode("\t"), "%09");
    EXPECT_EQ(HtmlEncode("%"), "%25");
    EXPECT_EQ(HtmlEncode(":.,?Az09"), ":.,?Az09");
    EXPECT_EQ(HtmlEncode("\xE9"), "%E9");
    EXPECT_EQ(HtmlEncode(std::string("\0", 1)), "%00");
    EXPECT_EQ(HtmlDecode("a%20b%3Cc%3E"), "a b<c>");
    EXPECT_EQ(HtmlDecode("100%"), "100%");
    EXPECT_EQ(HtmlDecode("5%4"), "5%4");
    EXPECT_EQ(HtmlDecode("%zz"), std::string("\0", 1));
    EXPECT_EQ(HtmlDecode("%e9%E9"), "\xE9\xE9");
    EXPECT_EQ(HtmlDecode("plain"), "plain");
    // Only hexadecimal digits count after the "%": a sign or an "0x" is no number and gives code 0,
    // and a digit followed by another character reads as that one digit.
    EXPECT_EQ(HtmlDecode("%-1"), std::string("\0", 1));
    EXPECT_EQ(HtmlDecode("%+5"), std::string("\0", 1));
    EXPECT_EQ(HtmlDecode("%0x"), std::string("\0", 1));
    EXPECT_EQ(HtmlDecode("%4z!"), "\x04!");
}

TEST(PercentCoding, RoundTripsEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string enc = HtmlEncode(all);
    EXPECT_EQ(enc.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789:.,?%"),
              std::string::npos);
    EXPECT_EQ(HtmlDecode(enc), all);

    std::mt19937 rng(3);
    for (int i = 0; i < 500; ++i) {
        std::string s(rng() % 40, '\0');
        for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
        ASSERT_EQ(HtmlDecode(HtmlEncode(s)), s);
        ASSERT_EQ(ExtractString(EncloseString(s, "<Subject>", "</Subject>"), "<Subject>", "</Subject>"), s);
    }
}

TEST(TagValues, ExtractXMLArray) {
    std::vector<std::string> a = {"stale"};
    ExtractXMLArray("<L><T>a</T><T>b</T></L>", "<L>", "</L>", "</T>", a);
    EXPECT_EQ(a, (std::vector<std::string>{"<L><T>a", "<T>b", "</L>"}));
    ExtractXMLArray("<l><t>a</T></L>tail", "<L>", "</L>", "</t>", a);
    EXPECT_EQ(a, (std::vector<std::string>{"<l><t>a", "</L>"}));
    ExtractXMLArray("no list", "<L>", "</L>", "</T>", a);
    EXPECT_TRUE(a.empty());
}

TEST(TagValues, ReplaceBetweenTags) {
    EXPECT_EQ(ReplaceBetweenTags("<a>1</a>x<A>2</A>", "<a>", "</a>", "Z"), "<a>Z</a>x<A>Z</A>");
    EXPECT_EQ(ReplaceBetweenTags("<a>1</a>x<a>2", "<a>", "</a>"), "<a></a>x<a>2");
    EXPECT_EQ(ReplaceBetweenTags("none", "<a>", "</a>", "Z"), "none");
    // A replacement that holds the tags themselves ends too.
    EXPECT_EQ(ReplaceBetweenTags("<a>1</a>", "<a>", "</a>", "<a>x</a>"), "<a><a>x</a></a>");
}

TEST(TagValues, CaseBlindSearch) {
    EXPECT_EQ(FindNoCase("abcABC", "CA"), 2u);
    EXPECT_EQ(FindNoCase("x\xC9y", "\xE9"), 1u);  // Windows-1252 letters fold too
    EXPECT_EQ(FindNoCase("abc", "", 1), 1u);
    EXPECT_EQ(FindNoCase("", ""), std::string::npos);
    EXPECT_EQ(ReplaceAll("aAa", "a", "b", true), "bAb");
    EXPECT_EQ(ReplaceAll("aAa", "a", "bb", false), "bbbbbb");
}

// The search jumps between candidate first bytes; it must still find exactly what a position-by-
// position comparison under the case-blind letter comparison finds, for letters with and without a case
// partner, "<" and "&", and searches that start anywhere.
TEST(TagValues, CaseBlindSearchMatchesPlainScanOnRandomTexts) {
    auto plain = [](const std::string& text, const std::string& sought, size_t from) {
        if (text.empty() || from >= text.size()) return std::string::npos;
        if (sought.empty()) return from;
        for (size_t i = from; i + sought.size() <= text.size(); ++i) {
            size_t k = 0;
            while (k < sought.size() && systext::EqualNoCase(text.substr(i + k, 1), sought.substr(k, 1))) ++k;
            if (k == sought.size()) return i;
        }
        return std::string::npos;
    };
    // Bytes of older Windows-1252 text only (no UTF-8 continuation byte), so every byte is one letter.
    const std::string alphabet = "aA<&/sS\xFF\xC9\xE9\xD7\xF7 ";
    std::mt19937 rng(77);
    auto draw = [&](size_t maxLen) {
        std::string s(std::uniform_int_distribution<size_t>(0, maxLen)(rng), ' ');
        for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string text = draw(30), sought = draw(3);
        const size_t from = std::uniform_int_distribution<size_t>(0, 32)(rng);
        ASSERT_EQ(FindNoCase(text, sought, from), plain(text, sought, from))
            << "text '" << text << "' sought '" << sought << "' from " << from;
    }
}

}  // namespace
