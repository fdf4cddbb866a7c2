// Text, collection and number helpers: the cases where a near miss changes what callers see.
#include <gtest/gtest.h>

#include <QLocale>

#include "shared/cSharedCol.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedMath.h"
#include "shared/cSharedText.h"
#include "testing/TempFolder.h"

namespace {

// StringsEqual ignores case (Windows-1252 letters included), surrounding spaces and everything
// from a NUL on, so abc followed by NUL and more equals spaced ABC.
TEST(SharedText, ComparisonsAndSearches) {
    cSharedText& t = SharedText();
    EXPECT_TRUE(t.StringsEqual(std::string("abc\0more", 8), "  ABC "));
    EXPECT_TRUE(t.StringsEqual("\xC9t\xE9", "\xE9T\xC9"));  // Windows-1252 letters fold too
    EXPECT_FALSE(t.StringsEqual("abc", "abd"));
    EXPECT_TRUE(t.StringLower(" Apple", "banana"));
    EXPECT_TRUE(t.StringHigher("b", "A"));
    // Matches may overlap: aa occurs three times in aaaa, at 1, 2 and 3.
    EXPECT_EQ(t.CountStringInString("aaaa", "aa"), 3);
    EXPECT_EQ(t.CountStringInString("abc", "x"), 0);
    // Positions count from 1 and ignore case. An empty needle gives 1 in a nonempty text but 0 in
    // an empty one.
    EXPECT_EQ(t.MyInstr("abc", "B"), 2);
    EXPECT_EQ(t.MyInstr("abc", ""), 1);
    EXPECT_EQ(t.MyInstr("", ""), 0);
    EXPECT_EQ(t.SubstringLocation("abcabc", "ABC", 2), 4);
    EXPECT_EQ(t.SubstringLocationRev("abcabc", "abc"), 4);
    // With 5 as the start, the match at 4 would run past it, so the backward search returns 1.
    EXPECT_EQ(t.SubstringLocationRev("abcabc", "abc", 5), 1);
    EXPECT_EQ(t.SubstringLocationRev("abcabc", "x"), 0);
    EXPECT_TRUE(t.StringContains("Hello World", "WORLD"));
    EXPECT_FALSE(t.Contains("Hello", "xyz"));
}

// Each cleaner edits its argument in place. RemoveCRLFFromEnd strips only CR LF pairs, so a
// trailing LF CR stays. CRLFToSpaces turns CR and LF into a space each, while CleanCRLF turns a
// pair or a lone break into one space.
TEST(SharedText, Cleaning) {
    cSharedText& t = SharedText();
    struct Case {
        void (cSharedText::*fn)(std::string&) const;
        std::string in, out;
    } cases[] = {
        {&cSharedText::EatCrapFromEnd, "text -\r\n", "text"},
        {&cSharedText::EatCrapFromEnd, "", ""},
        {&cSharedText::EatCrapFromStart, "\r\n- text", "text"},
        {&cSharedText::RemoveNonAlphaNumeric, "a-b c!", "ab c"},
        {&cSharedText::RemoveNonAlphaNumeric, "-!-", ""},
        {&cSharedText::RemoveCRLFFromEnd, "x\r\n\r\n", "x"},
        {&cSharedText::RemoveCRLFFromEnd, "x\n\r", "x\n\r"},
        {&cSharedText::RemoveDoubleSpaces, "a    b  c", "a b c"},
        {&cSharedText::CRLFToSpaces, "a\r\nb", "a  b"},
        {&cSharedText::CleanCRLF, "a\r\nb\rc\nd", "a b c d"},
        {&cSharedText::RemovePunctuation, " \"Hi, there!\" ", "Hi there"},
    };
    for (auto& c : cases) {
        std::string s = c.in;
        (t.*c.fn)(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    // TrimNull cuts at the first NUL and trims only the right-hand spaces.
    EXPECT_EQ(t.TrimNull(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(t.TrimNull("  ab  "), "  ab");
    EXPECT_EQ(t.TrimcTrim("  ab  "), "ab");
    EXPECT_EQ(t.SentenceCase("hello big-world"), "Hello Big-World");
    EXPECT_EQ(t.SentenceCase("a"), "A");
    EXPECT_EQ(t.FirstLetterUpperCase("hELLO"), "Hello");
    EXPECT_EQ(t.StripDblQuotes("\"x\""), "x");
    std::string up = "abcdef";
    EXPECT_EQ(t.ToUpper(up, 3), "ABCdef");
    std::string dest;
    // Copying into length 4 takes three characters and ends with a NUL.
    t.CopyString("hello", dest, 4);
    EXPECT_EQ(dest, std::string("hel\0", 4));
}

// Sorting b, a, c gives a, b, c. Only the key kb is lost, and key lookups ignore case, as KA
// shows.
TEST(SharedCol, SortDropsTheKeysOfMovedItemsOnly) {
    Collection c;
    c.Add(Variant("b"), "kb");
    c.Add(Variant("a"), "ka");
    c.Add(Variant("c"), "kc");
    SharedCol().SortSimpleCollection_DeletesKeys(c);
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.at(1), Variant("a"));
    EXPECT_EQ(c.at(2), Variant("b"));
    EXPECT_EQ(c.at(3), Variant("c"));
    EXPECT_FALSE(c.Exists("kb"));
    EXPECT_TRUE(c.Exists("KA"));
    EXPECT_TRUE(c.Exists("kc"));
}

// The run time orders mixed values by kind before value: any number sorts below any text, Empty
// stands in as 0 beside a number, and Null has no order, so a choice involving it takes the second.
TEST(SharedCol, MixedValuesFollowTheRunTimesOrdering) {
    Collection c;
    for (const Variant& v : {Variant("!"), Variant(5), Variant("10"), Variant(2.5), Variant("A")}) c.Add(v);
    SharedCol().SortSimpleCollection_DeletesKeys(c);
    ASSERT_EQ(c.Count(), 5);
    // The numbers come first, by value, then the texts in text order, so 10 sorts above ! and
    // below A.
    const Variant sorted[] = {Variant(2.5), Variant(5), Variant("!"), Variant("10"), Variant("A")};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(c.at(i), sorted[i - 1]) << i;

    cSharedMath& m = SharedMath();
    struct Case {
        Variant first, second, max, min;
    };
    // Each row gives first and second, then the expected max and min. A number ranks below text,
    // so the text 10 beats 9 and ! beats 7. Empty counts as 0 beside -3, and the date ranks below
    // 40000.
    const Case cases[] = {
        {Variant(9), Variant("10"), Variant("10"), Variant(9)},
        {Variant("!"), Variant(7), Variant("!"), Variant(7)},
        {Variant(), Variant(-3), Variant(), Variant(-3)},
        {Variant(), Variant("b"), Variant("b"), Variant("b")},  // SetToMin: an Empty first counts as 0
        {Variant(QDateTime(QDate(2001, 12, 25), QTime(0, 0))), Variant(40000), Variant(40000),
         Variant(QDateTime(QDate(2001, 12, 25), QTime(0, 0)))},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(m.SetToMax(k.first, k.second), k.max) << k.first.toString() << " / " << k.second.toString();
        EXPECT_EQ(m.SetToMin(k.first, k.second), k.min) << k.first.toString() << " / " << k.second.toString();
    }

    // The search compares each item as text with the text sought, whatever kind the item is.
    auto numbers = std::make_shared<Collection>();
    for (int n : {10, 20, 30, 40, 50}) numbers->Add(Variant(n));
    EXPECT_EQ(SharedCol().SeekItemInCol(numbers, "20", false), 2);
    EXPECT_EQ(SharedCol().SeekItemInCol(numbers, "40", false), 4);
}

TEST(SharedCol, SeekAndKeyTests) {
    auto c = std::make_shared<Collection>();
    for (const char* s : {"a", "m", "z"}) c->Add(Variant(s), s);
    cSharedCol& col = SharedCol();
    EXPECT_EQ(col.SeekItemInCol(c, "m", false), 2);
    EXPECT_EQ(col.SeekItemInCol(c, "M", false), -1);
    EXPECT_EQ(col.SeekItemInCol(c, "A", false), 1);
    EXPECT_EQ(col.SeekItemInCol(nullptr, "a", false), -1);
    // KeyUsedS finds keys of plain values and KeyUsedO finds keys of objects. Each is false for
    // the other kind, and both ignore key case.
    EXPECT_TRUE(col.KeyUsedS(*c, "Z"));
    EXPECT_FALSE(col.KeyUsedO(*c, "z"));
    c->Add(Variant::Object(std::make_shared<int>(1)), "obj");
    EXPECT_TRUE(col.KeyUsedO(*c, "OBJ"));
    EXPECT_FALSE(col.KeyUsedS(*c, "obj"));
    EXPECT_FALSE(col.KeyUsedS(*c, "none"));

    std::vector<std::string> arr;
    // The array is filled from index 1, so four items give five slots.
    EXPECT_TRUE(col.CopyCollectionToStringArray(*c, arr));
    EXPECT_EQ(arr.size(), 5u);
    EXPECT_EQ(arr[1], "a");
    std::shared_ptr<Collection> back = c;
    // Element 0 of the input is skipped, and the target collection is emptied and refilled where
    // it is.
    EXPECT_TRUE(col.CopyStringArray1BasedToCollection({"ignored", "x", "y"}, back));
    EXPECT_EQ(back.get(), c.get());  // emptied in place, not replaced
    EXPECT_EQ(c->Count(), 2);
    EXPECT_EQ(c->at(1), Variant("x"));

    testing_support::TempFolder dir(true);
    // An empty array fails, yet the collection is still emptied and the out-of-range error is
    // logged.
    EXPECT_FALSE(col.CopyStringArray1BasedToCollection({}, back));
    EXPECT_EQ(c->Count(), 0);
    SharedLog().WriteActionsToLog();
    EXPECT_NE(testing_support::TempFolder::read(dir.file("log.txt"))
                  .find("Subscript out of range(9) in CopyStringArray1BasedToCollection of module cSHAREDCol"),
              std::string::npos);
    col.EraseCollection(back);
    EXPECT_EQ(back, nullptr);
}

TEST(SharedMath, ChoicesAndFormats) {
    SetSharedDatesLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    cSharedMath& m = SharedMath();
    // A 0 first yields the second value, but a 0 second wins the minimum.
    EXPECT_EQ(m.SetToMin(0, 5), Variant(5));
    EXPECT_EQ(m.SetToMin(5, 0), Variant(0));
    EXPECT_EQ(m.SetToMin(3, 3.0), Variant(3.0));  // the second on a tie
    EXPECT_EQ(m.SetToMax(Variant::Null(), 4), Variant(4));
    EXPECT_EQ(m.SetToMax(Variant::Null(), Variant::Null()), Variant(0));
    EXPECT_EQ(m.LowestNonZero(0, 0), Variant(0));
    EXPECT_EQ(m.LowestNonZero(4, 0), Variant(4));
    EXPECT_EQ(m.LowestNonZero(7, 2), Variant(2));
    // Percentage(150, 100) is 0.5, and a zero second argument gives -1. RealPercent(200, 50) is
    // 25, which is 50 as a percent of 200.
    EXPECT_FLOAT_EQ(m.Percentage(150, 100), 0.5f);
    EXPECT_FLOAT_EQ(m.Percentage(150, 0), -1.0f);
    EXPECT_FLOAT_EQ(m.RealPercent(200, 50), 25.0f);
    EXPECT_EQ(m.fFormat(2.5, 0), "3.");
    EXPECT_EQ(m.fFormat(1.234567, 7), "1.2346");
    // fCur drops spaces and stops at the first letter, so space 1 space 2.5abc reads as 12.5.
    EXPECT_DOUBLE_EQ(m.fCur(" 1 2.5abc"), 12.5);

    SetSharedDatesLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(m.fFormat(1.5, 2), "1,50");
    EXPECT_DOUBLE_EQ(m.fCur("2,29"), 2.29);
    SetSharedDatesLocale(std::nullopt);
}

// NumberText gives the shortest form: E notation from 1E+15 up and below 0.0001, with 15
// significant digits for doubles, and singles such as 1e7 already in E notation. PrintedNumber
// adds a leading space unless the number is negative, adds a trailing space and drops the 0 before
// the point.
TEST(NumberTexts, ShortestFormsAndPrintedForms) {
    struct Case {
        double v;
        bool single;
        const char* text;
        const char* printed;
    } cases[] = {
        {30, false, "30", " 30 "},          {-1, false, "-1", "-1 "},
        {0.99, false, "0.99", " .99 "},     {-0.5, false, "-0.5", "-.5 "},
        {0, false, "0", " 0 "},             {1e15, false, "1E+15", " 1E+15 "},
        {999999999999999, false, "999999999999999", " 999999999999999 "},
        {0.0001, false, "0.0001", " .0001 "}, {0.00001, false, "1E-05", " 1E-05 "},
        {1.5e-7, false, "1.5E-07", " 1.5E-07 "}, {0.1, true, "0.1", " .1 "},
        {1e7, true, "1E+07", " 1E+07 "},    {1.0 / 3, false, "0.333333333333333", " .333333333333333 "},
    };
    for (auto& c : cases) {
        EXPECT_EQ(NumberText(c.v, c.single, ".", true), c.text) << c.v;
        EXPECT_EQ(PrintedNumber(c.v, c.single, "."), c.printed) << c.v;
    }
    // LeadingNumber reads a sign, decimals and an exponent from the start of the text, reads &H as
    // hex, and gives 0 when no number leads.
    EXPECT_EQ(LeadingNumber("  -12.5e1xyz"), -125);
    EXPECT_EQ(LeadingNumber("&HFF"), 255);
    EXPECT_EQ(LeadingNumber("abc"), 0);
}

}  // namespace
