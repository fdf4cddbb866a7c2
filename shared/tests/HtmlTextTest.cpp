// HTML mail as the text a reader sees: lines, cells, links and character references.
#include <gtest/gtest.h>

#include "shared/HtmlText.h"

namespace {

TEST(HtmlText, BlocksEndLinesCellsStayApartLinksShowTheirTarget) {
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<h2>Weekly digest</h2>Hello Alice", "Weekly digest\r\n\r\nHello Alice"},
        {"<div>one</div><div>two</div>", "one\r\ntwo"},
        {"<ul>\n <li>first</li>\n <li>second</li>\n</ul>after", "first\r\nsecond\r\n\r\nafter"},
        {"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td> 2 </td></tr></table>", "A\tB\r\n1\t2"},
        {"a<br>b<br/><br />c", "a\r\nb\r\n\r\nc"},
        // Line breaks of the source are blanks, never glue between words.
        {"Weekly\r\ndigest   of\tnews", "Weekly digest of news"},
        {"<pre>x  y\r\n  z</pre>", "x  y\r\n  z"},
        {"<html><head><title>T</title><style>p{color:red}</style></head><body>Body</body></html>", "Body"},
        {"a<!-- <p>hidden</p> -->b<script>var x = '<p>';</script>c", "abc"},
        {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
        // A link leaves its target before its words, and no quote of its attributes.
        {"see <a href=\"http://x.example/a?b=1&amp;c=2\">the page</a>.", "see http://x.example/a?b=1&c=2 the page."},
        {"<a href='https://y.example/' title=\"a > b\">here</a>", "https://y.example/ here"},
        {"<a href=http://z.example/>z</a>", "http://z.example/ z"},
        {"<a href=\"#top\">top</a>", "top"},
        {"<a name=\"x\">plain</a>", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(htmltext::ToPlainText(c.html), c.text) << c.html;
}

TEST(HtmlText, EveryNamedReferenceIsDecoded) {
    struct Case {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"&euro; &hellip; &rarr; &Omega; &amp;", "\xE2\x82\xAC \xE2\x80\xA6 \xE2\x86\x92 \xCE\xA9 &"},
        // Pages written for Windows number the code page's extra characters 128 to 159.
        {"&#8364;&#x20ac;&#128;", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
        {"&eacute;&nbsp;x", "\xC3\xA9 x"},
        // Older pages leave the ";" off; unknown names stay as written.
        {"&copy2024 &zzz; & alone", "\xC2\xA9" "2024 &zzz; & alone"},
        {"&#0;&#xD800;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(htmltext::DecodeReferences(c.text), c.decoded) << c.text;
}

TEST(HtmlText, TheTextComesOutInUtf8WhateverThePagesBytes) {
    // A page in UTF-8 and one in the older code page alike; a letter the code page never held, named
    // by its number, is kept.
    EXPECT_EQ(htmltext::ToPlainText("caf\xC3\xA9 &euro;"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(htmltext::ToPlainText("caf\xE9 &euro;"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(htmltext::ToPlainText("<p>&#1055;&#1088; &euro;5</p>"), "\xD0\x9F\xD1\x80 \xE2\x82\xAC" "5");
    EXPECT_EQ(htmltext::ToPlainText("caf\xE9 &#1055;"), "caf\xC3\xA9 \xD0\x9F");
}

}  // namespace

namespace {

TEST(HtmlText, TagEndTakesLineBreaksAndQuotedValuesAsPartOfTheTag) {
    struct Case {
        const char* html;
        size_t at, end;
    } cases[] = {
        {"<b>x", 0, 3},
        {"<font color=red\r\n face=\"Arial\">x", 0, 31},
        {"<a\r\n href=\"u\">w", 0, 14},
        {"<span title=\"a >\r\n b\">x", 0, 22},
        {"</p >x", 0, 5},
        {"<!-- a > b -->x", 0, 14},
        {"x<b", 1, 3},                        // never closed: it runs to the end, as the page reads it
        {"1 < 2", 2, std::string::npos},     // no tag opens here
        {"a<", 1, std::string::npos},
        {"ab", 0, std::string::npos},
    };
    for (const Case& c : cases) EXPECT_EQ(htmltext::TagEnd(c.html, c.at), c.end) << c.html;
}

TEST(HtmlText, DeclaredCharsetIsReadFromTheMetaTagsNearThePagesStart) {
    const std::string far = "<html><head><!--" + std::string(1100, 'x') + "--><meta charset=koi8-r></head>";
    struct Case {
        std::string page, charset;
    } cases[] = {
        {"<html><head><meta charset=\"KOI8-R\"></head>", "koi8-r"},
        {"<meta charset=' windows-1251 '/>", "windows-1251"},
        {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=big5\">", "big5"},
        {"<meta content=\"text/html;charset = 'euc-kr'\" http-equiv=content-type>", "euc-kr"},
        // A page that could be read as ASCII is not in UTF-16; the user-defined name is Windows-1252.
        {"<meta charset=utf-16le>", "utf-8"},
        {"<meta charset=x-user-defined>", "windows-1252"},
        // Not declarations: another http-equiv, a content without http-equiv, a tag commented out,
        // a tag that only starts like meta, and one past the first 1024 bytes.
        {"<meta http-equiv=refresh content=\"5; charset=koi8-r\">", ""},
        {"<meta name=x content=\"text/html; charset=koi8-r\">", ""},
        {"<!-- <meta charset=koi8-r> -->", ""},
        {"<metadata charset=koi8-r>", ""},
        {far, ""},
        {"<meta name=a><meta charset=gb2312>", "gb2312"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(htmltext::DeclaredCharset(c.page), c.charset) << c.page.substr(0, 80);
}

}  // namespace
