// Comma-separated text as spreadsheets, address books and hand edits write it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/CsvRecords.h"

namespace {

struct Read {
    long line;
    std::vector<std::string> fields;
    bool unclosed = false;
    bool operator==(const Read&) const = default;
};

std::vector<Read> ReadAll(const std::string& text) {
    std::vector<Read> out;
    csv_records::Reader reader(text);
    for (csv_records::Record r; reader.Next(r);) out.push_back({r.line, r.fields, r.unclosed});
    return out;
}

std::string Shown(const std::vector<Read>& records) {
    std::string out;
    for (const Read& r : records) {
        out += std::to_string(r.line) + (r.unclosed ? "!" : "") + ":";
        for (const std::string& f : r.fields) out += "[" + f + "]";
        out += "\n";
    }
    return out;
}

TEST(CsvRecords, QuotedFieldsHoldCommasQuotesAndLineBreaks) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Read> expected;
    } cases[] = {
        {"plain", "a,b,c\r\nd,e,f\r\n", {{1, {"a", "b", "c"}}, {2, {"d", "e", "f"}}}},
        {"quoted commas", "a6@x.test,\"Smith, John\",C6", {{1, {"a6@x.test", "Smith, John", "C6"}}}},
        {"all quoted", "\"a5@x.test\",\"Eve Q\",\"C5\"\n", {{1, {"a5@x.test", "Eve Q", "C5"}}}},
        {"doubled quotes", "\"Say \"\"hi\"\"\",\"\"\"\",\"\"", {{1, {"Say \"hi\"", "\"", ""}}}},
        {"line breaks inside quotes keep their bytes",
         "\"a\r\nb\",c\r\n\"x\ny\rz\",w\nlast",
         {{1, {"a\r\nb", "c"}}, {3, {"x\ny\rz", "w"}}, {6, {"last"}}}},
        {"any line end", "a\rb\nc\r\nd", {{1, {"a"}}, {2, {"b"}}, {3, {"c"}}, {4, {"d"}}}},
        {"empty lines and empty fields", "\r\n,\r\n\"\"\r\n", {{1, {""}}, {2, {"", ""}}, {3, {""}}}},
        {"blanks and tabs before a quote are padding", " \t\"a,b\" , \"c\"", {{1, {"a,b ", "c"}}}},
        {"a quote inside a plain field is a character", "Tom 5'10\",x \"y\" z", {{1, {"Tom 5'10\"", "x \"y\" z"}}}},
        {"text after the closing quote joins the field", "\"a\"b\"c\",d", {{1, {"ab\"c\"", "d"}}}},
        {"unclosed quote runs to the end", "a,\"open,\r\nb,c\r\n", {{1, {"a", "open,\r\nb,c\r\n"}, true}}},
        {"empty text", "", {}},
        {"only a line end", "\n", {{1, {""}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(ReadAll(c.text)), Shown(c.expected)) << c.name;
}

// A file saved as "CSV (Macintosh)" ends every line in CR alone: each is a record, numbered as an
// editor numbers it, while a lone CR inside quotes stays in its value.
TEST(CsvRecords, LoneCrEndsALineOutsideQuotesOnly) {
    EXPECT_EQ(Shown(ReadAll("$EMAIL,$NAME\ra@x.test,\"Lee, Cy\"\r\"b@x.test\",\"Flat 2\r1 Road\"\rc@x.test,Cy\r")),
              Shown({{1, {"$EMAIL", "$NAME"}},
                     {2, {"a@x.test", "Lee, Cy"}},
                     {3, {"b@x.test", "Flat 2\r1 Road"}},
                     {5, {"c@x.test", "Cy"}}}));
    EXPECT_EQ(Shown(ReadAll("a@x.test\rBcc: b@y.test,Eve")), Shown({{1, {"a@x.test"}}, {2, {"Bcc: b@y.test", "Eve"}}}));
}

// A file of one huge quoted value, or of millions of fields, is read in one pass: the reader is
// driven to its end here at a size where a pass per field or per quote would not finish.
TEST(CsvRecords, LargeQuotedValuesAndManyFieldsReadWhole) {
    std::string value;
    for (int i = 0; i < 200000; ++i) value += i % 3 ? "x," : "\"\"";
    const std::string text = "\"" + value + "\"," + std::string(400000, ',') + "\n";
    const auto records = ReadAll(text);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].fields.size(), 400002u);
    std::string expected;
    for (int i = 0; i < 200000; ++i) expected += i % 3 ? "x," : "\"";
    EXPECT_EQ(records[0].fields[0], expected);
}

}  // namespace
