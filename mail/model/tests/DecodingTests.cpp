#include <gtest/gtest.h>

#include "mail/model/tests/ModelTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <random>

#include "shared/cSharedLogging.h"

#include "mail/model/modAttachments.h"
#include "testing/TempFolder.h"

using namespace modAttachments;

// Soft breaks join wherever the sender's program put them, and nothing else about the text
// changes: encoded full stops and carriage returns are bytes like any other, the ends stay.
TEST(QuotedPrintableDecode, SoftBreaksJoinAtAnyColumnAndNothingElseMoves) {
    struct Case { std::string in, out; } cases[] = {
        {"", ""},
        {"  no equals  ", "  no equals"},                            // blanks ending a line are padding
        {"abc=\r\ndef", "abcdef"},
        {"abc=\ndef", "abcdef"},                                      // a file saved with LF alone
        {"a modestly thrivi=\r\nng Industry", "a modestly thriving Industry"},
        {"soft=  \t\r\nbreak", "softbreak"},                          // blanks after the "="
        {"line one\r\nline two", "line one\r\nline two"},             // hard breaks stay
        {"one=2E\r\ntwo=2E three", "one.\r\ntwo. three"},
        {"a=0D=0Ab\r\nc", "a\r\nb\r\nc"},
        {"caf=E9", "caf\xE9"},
        {"caf=e9", "caf\xE9"},
        {"a=3Db", "a=b"},
        {"=3D41", "=41"},                                             // decoded once
        {"before=00after", std::string("before\0after", 12)},
        {"ends=", "ends"},
        {"ends=4", "ends=4"},
        {"x=G1", "x=G1"},
        {"stray = sign", "stray = sign"},
        {"  padded=20  ", "  padded "},
        {"trailing blanks   \r\nnext\t\r\n", "trailing blanks\r\nnext\r\n"},
        {"=D0=\r\n=9F=D1=80", "\xD0\x9F\xD1\x80"},                    // a letter split by the break
        {"eBay item=\r\n a=3D1=20\r\nnext=09x", "eBay item a=1 \r\nnext\tx"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedPrintableDecode(c.in), c.out) << c.in;

    // Wrapped at other widths than the usual 76 (here 40 and 61 columns): one unbroken line.
    for (size_t width : {40u, 61u}) {
        std::string text(500, 'w'), wrapped;
        for (size_t i = 0; i < text.size(); i += width - 1) wrapped += text.substr(i, width - 1) + "=\r\n";
        EXPECT_EQ(QuotedPrintableDecode(wrapped + "end\r\n"), text + "end\r\n") << width;
    }
}

// The decoder's rules one byte at a time: what the decoder, which copies the runs between line
// ends and "=" whole, must give for any text.
std::string QuotedPrintableByteByByte(std::string_view t) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string out;
    size_t padding = 0;
    for (size_t r = 0; r < t.size();) {
        const char c = t[r];
        if (c == '\r' || c == '\n') {
            out.resize(out.size() - padding);
            padding = 0;
            out += c;
            ++r;
        } else if (c != '=') {
            out += c;
            padding = c == ' ' || c == '\t' ? padding + 1 : 0;
            ++r;
        } else if (r + 2 < t.size() && hex(t[r + 1]) >= 0 && hex(t[r + 2]) >= 0) {
            out += char(hex(t[r + 1]) * 16 + hex(t[r + 2]));
            padding = 0;
            r += 3;
        } else {
            size_t k = r + 1;
            while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
            if (k == t.size()) {
                r = k;
            } else if (t.substr(k, 2) == "\r\n") {
                r = k + 2;
            } else if (t[k] == '\r' || t[k] == '\n') {
                r = k + 1;
            } else {
                out += '=';
                ++r;
            }
            padding = 0;
        }
    }
    out.resize(out.size() - padding);
    return out;
}

// Blanks that end a run, runs of blanks across encoded bytes and soft breaks, encoded bytes one
// after another, lone CRs and LFs: the decoder gives what the rules give, and a text it calls
// verbatim is one that decoding leaves as it is.
TEST(QuotedPrintableDecode, RunsCopiedWholeGiveWhatTheRulesGiveByteByByte) {
    const char* tokens[] = {"word", " ", "\t", "  ", "\r\n", "\r", "\n", "=", "=\r\n", "= \r\n", "=\n",
                            "=20", "=3D", "=C3=A9", "=e9", "=G", "=4", "=0", "=00", "x"};
    std::mt19937 rng(58);
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        for (int k = rng() % 16; k > 0; --k) t += tokens[rng() % std::size(tokens)];
        const std::string want = QuotedPrintableByteByByte(t);
        ASSERT_EQ(DecodeQuotedPrintableExact(t), want) << t;
        if (QuotedPrintableIsVerbatim(t)) {
            ASSERT_EQ(want, t) << t;
        }
        if (t.find('=') == std::string::npos) {
            ASSERT_EQ(QuotedPrintableIsVerbatim(t), want == t) << t;
        }
    }
}

TEST(ISODecode, EncodedWordsInEveryPositionAndCharset) {
    struct Case { std::string in, out; } cases[] = {
        {"=?iso-8859-1?B?SGVsbG8=?=", "Hello"},
        {"=?UTF-8?B?SGVsbG8=?=", "Hello"},
        {"=?iso-8859-1?Q?Caf=E9?=", "Café"},
        {"=?iso-8859-1?Q?bonjour?=", "bonjour"},
        {"Re: =?iso-8859-1?B?SGVsbG8=?=", "Re: Hello"},
        {"Re: =?iso-8859-1?Q?Caf=E9?= today", "Re: Café today"},
        {"=?utf-8?Q?Gr=C3=BC=C3=9Fe?= aus", "Grüße aus"},
        {"=?utf-8?B?w6k=?= =?utf-8?B?w6k=?=", "éé"},        // blank between words dropped
        {"=?utf-8?Q?a?=  b  =?utf-8?Q?c?=", "a  b  c"},
        {"=?UTF-8?Q?a_b?=", "a b"},
        {"=?utf-8?B?w6?= =?utf-8?B?kK?=", "Ð"},                 // a character split between words
        {"=?utf-8?B?/w==?=", "ÿ"},                               // a stray byte reads as Windows-1252
        {"=?windows-1251?B?z/Do4uXy?=", "Привет"},
        {"=?iso-8859-2?Q?=B3?=", "ł"},
        {"=?iso-8859-15?Q?=A4?=", "€"},
        {"=?koi8-r?B?8A==?=", "П"},
        {"=?UTF-8?B?5pel5pys6KqeIPCfmIA=?=", "日本語 😀"},
        {"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m <z@x>", "Zoë Ångström <z@x>"},   // raw 8-bit UTF-8
        {"Zo\xEB =?utf-8?Q?=C3=85?=", "Zoë Å"},                 // raw Latin-1 beside a word
        {"=?utf-8?B?4oKsMTA=?=", "€10"},
        {"=?unknown-cs?Q?x=41?=", "xA"},
        {"=?iso-8859-1?Q?unterminated", "=?iso-8859-1?Q?unterminated"},
        {"plain q? value", "plain q? value"},
        {"a=3Db", "a=3Db"},
        {"  \"Quoted\" Name  ", "Quoted Name"},
        {"=?utf-8?B?IkEiDQo=?=", "A"},
        {"x\x10y\x11z\x12", "xyz"},
        {"=?utf-8*en?Q?hi?=", "hi"},
        {"=?", "=?"},
        {"=??Q?x?=", "=??Q?x?="},
        {"=?utf-8?q?one=2Etwo_=e2=82=ac?=", "one.two €"},       // Q words: "_" is a blank, any hex case
        // ISO-2022-JP split into words, each back in ASCII at its end, as Japanese mailers write it
        {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= =?ISO-2022-JP?B?GyRCJWEhPCVrGyhC?=", "テストメール"},
        {"=?iso-2022-jp?B?GyRCJUYlOSVIGyhC?=\r\n =?iso-2022-jp?B?GyRCJWEhPCVrGyhC?=.pdf", "テストメール.pdf"},
        {"=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= x =?ISO-2022-JP?B?GyRCJWEhPCVrGyhC?=", "テスト x メール"},
    };
    for (const auto& c : cases) EXPECT_EQ(ISODecode(c.in), c.out) << c.in;
}

// Every label of a charset reads as that charset, in any letter case: GB 2312's registered name
// and its aliases as the EUC-CN that mail carries (not a table that pairs ASCII bytes into Chinese
// characters), and every name of EUC-CN as its superset GBK, whose characters mail so labelled
// holds; ISO-8859-16 by its own table though Qt lacks it (not as Latin-1). An unknown label keeps
// ASCII as it is.
TEST(CharsetToSystem, EveryLabelOfACharsetReadsAsThatCharset) {
    const std::string gb = "<p>\xC4\xE3\xBA\xC3</p>";
    const std::string gbText = "<p>\xE4\xBD\xA0\xE5\xA5\xBD</p>";                         // <p>你好</p>
    const std::string gbk = "\xD6\xEC\xE9\x46\xBB\xF9";
    const std::string gbkText = "\xE6\x9C\xB1\xE9\x95\x95\xE5\x9F\xBA";                       // 朱镕基
    const std::string latin10 = "Bun\xE3 ziua, \xAAtefan \xFEi \xA4";
    const std::string latin10Text = "Bun\xC4\x83 ziua, \xC8\x98tefan \xC8\x9Bi \xE2\x82\xAC";  // Bună ziua, Ștefan ți €
    const struct {
        const char* label;
        std::string bytes, text;
    } cases[] = {
        {"GB_2312-80", gb, gbText},     {"gb_2312-80", gb, gbText},      {"chinese", gb, gbText},
        {"iso-ir-58", gb, gbText},      {"csISO58GB231280", gb, gbText}, {"gb2312", gb, gbText},
        {"gb2312", gbk, gbkText},       {"GB2312", gbk, gbkText},        {"gb_2312", gbk, gbkText},
        {"csGB2312", gbk, gbkText},     {"euc-cn", gbk, gbkText},        {"EUC-CN", gbk, gbkText},
        {"x-euc-cn", gbk, gbkText},     {"cn-gb", gbk, gbkText},         {"GB_2312-80", gbk, gbkText},
        {"gbk", gbk, gbkText},          {"gb2312*zh", gbk, gbkText},
        {"iso-8859-16", latin10, latin10Text},      {"ISO-8859-16", latin10, latin10Text},
        {"ISO_8859-16", latin10, latin10Text},      {"ISO_8859-16:2001", latin10, latin10Text},
        {"latin10", latin10, latin10Text},          {"L10", latin10, latin10Text},
        {"iso-ir-226", latin10, latin10Text},       {"csISO885916", latin10, latin10Text},
        {"iso-8859-16*ro", latin10, latin10Text},
        // Any charset Qt lacks is read by the C library's table; a byte that is no character of it
        // gives the replacement character and the rest is read on.
        {"koi8-t", "a\x98" "b \xE1", "a\xEF\xBF\xBD" "b \xD0\x90"},
        {"x-no-such-charset", "<p>caf\xE9</p>", "<p>caf\xC3\xA9</p>"},
    };
    for (const auto& c : cases) EXPECT_EQ(CharsetToSystem(c.label, c.bytes), c.text) << c.label;
    // Encoded words in a header read their labels from the same table.
    EXPECT_EQ(ISODecode("=?GB_2312-80?B?xOO6ww==?= =?iso-8859-16?Q?=AAtefan?="), "\xE4\xBD\xA0\xE5\xA5\xBD\xC8\x98tefan");
    EXPECT_EQ(ISODecode("=?gb2312?B?1uzpRrv5?="), gbkText);
    EXPECT_EQ(ISODecode("=?EUC-CN?Q?=D6=EC=E9F=BB=F9?="), gbkText);
}

TEST(ExactDecoders, Base64GivesTheEncodedBytesExactly) {
    EXPECT_EQ(DecodeBase64Exact("QUJD"), "ABC");
    EXPECT_EQ(DecodeBase64Exact("QUI="), "AB");
    EXPECT_EQ(DecodeBase64Exact("QQ=="), "A");
    EXPECT_EQ(DecodeBase64Exact("QU\r\nJD\r\n"), "ABC");
    EXPECT_EQ(DecodeBase64Exact(""), "");
    EXPECT_EQ(DecodeBase64Exact("AAEC/w=="), std::string("\x00\x01\x02\xFF", 4));
}

TEST(ExactDecoders, Base64StopsAtTextAfterTheData) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // A list footer, a signature or a link after the padded data is not part of the file.
        {"QUI=\r\n_______________________________________________\r\nNews mailing list\r\n", "AB"},
        {"QQ==\r\n\r\n-- \r\nAnn\r\n", "A"},
        {"QUI=\r\nhttp://lists.example.org/listinfo\r\n", "AB"},
        {"QUI=\r\n Thanks\r\n", "AB"},
        // Separately padded chunks on following lines are still data, trailing blanks too.
        {"QQ==\r\nQkM=  \r\n\r\nREVG\r\n", "ABCDEF"},
        {"QQ==QkM=\nREVG\n", "ABCDEF"},
        // Before any pad every line is data, whatever else it holds.
        {"QU\r\nJD\r\n", "ABC"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeBase64Exact(c.in), c.out) << c.in;
}

TEST(ExactDecoders, QuotedPrintableFollowsThePlainRules) {
    struct Case { std::string in, out; } cases[] = {
        {"a=3D=3D--", "a==--"},
        {"soft=\r\nbreak", "softbreak"},
        {"pad   \r\nnext", "pad\r\nnext"},
        {"tail=20\r\n", "tail \r\n"},
        {"x=00y", std::string("x\0y", 3)},
        {"=0D=0A", "\r\n"},
        {"end=", "end"},
        {"stray = sign", "stray = sign"},
        {"low=e9", "low\xE9"},
        {"soft=  \r\nx", "softx"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeQuotedPrintableExact(c.in), c.out) << c.in;
}

TEST(WriteFile, WritesDecodedBytesAndReplacesAnOlderFile) {
    model_testing::ProgramFolder dir;
    const std::string path = dir.file("out.bin");
    dir.write("out.bin", std::string(500, 'x'));
    WriteFile(path, "AAEC/w==\r\n", "base64");
    EXPECT_EQ(testing_support::TempFolder::read(path), std::string("\x00\x01\x02\xFF", 4));
    WriteFile(path, "AAEC/w==", "BASE64");
    EXPECT_EQ(testing_support::TempFolder::read(path), "AAEC/w==");
    WriteFile(path, "a=3D--\r\n", "quoted-printable");
    EXPECT_EQ(testing_support::TempFolder::read(path), "a=--\r\n");
    WriteFile(path, "as is", "8bit");
    EXPECT_EQ(testing_support::TempFolder::read(path), "as is");
}

TEST(WriteFile, AnUnwritablePathWritesNothingAndDoesNotThrow) {
    model_testing::ProgramFolder dir;
    WriteFile(dir.file("missing/sub/x.bin"), "QUJD", "base64");
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("missing/sub/x.bin")), "");
}

TEST(WriteFile, ANameInAnotherCaseReplacesTheOneFileOnDisk) {
    model_testing::ProgramFolder dir;
    dir.write("Store/NOTE.EML", "old text that is longer");
    // Folder and file spelled in another case, with the backslash callers join names with.
    WriteFile(dir.file("store\\note.eml"), "new", "7bit");
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("Store/NOTE.EML")), "new");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("Store/note.eml"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("store"))));
    EXPECT_EQ(QDir(QString::fromStdString(dir.file("Store"))).entryList(QDir::Files).size(), 1);
}

TEST(WriteFile, NeverWritesThroughASymbolicLink) {
    model_testing::ProgramFolder dir;
    testing_support::TempFolder elsewhere;
    const std::string outside = elsewhere.file("victim.txt");
    elsewhere.write("victim.txt", "keep me");
    const std::string dangling = elsewhere.file("would-be-created.txt");
    ASSERT_TRUE(QFile::link(QString::fromStdString(outside), QString::fromStdString(dir.file("Link.bin"))));
    ASSERT_TRUE(QFile::link(QString::fromStdString(dangling), QString::fromStdString(dir.file("dangling.bin"))));
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    // By its own name, found in another case, and a link to a file that does not exist yet.
    for (const char* name : {"Link.bin", "LINK.BIN", "dangling.bin"}) WriteFile(dir.file(name), "QUJD", "base64");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.file("Link.bin"))).isSymLink());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.file("dangling.bin"))).isSymLink());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("LINK.BIN"))));
    EXPECT_EQ(testing_support::TempFolder::read(outside), "keep me");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dangling)));
    SharedLog().WriteActionsToLog();
    EXPECT_NE(testing_support::TempFolder::read(dir.file("log.txt")).find("Refused to write through the symbolic link"),
              std::string::npos);
}
