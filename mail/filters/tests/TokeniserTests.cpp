// The tokens one field or one message adds, against worked examples.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mail/filters/clsHashTable.h"
#include "mail/filters/modHash.h"
#include "mail/filters/tests/FilterTestSupport.h"
#include "mail/model/clsMessage.h"

using filter_testing::Counts;
using filter_testing::ProgramFolder;
using Tokens = std::map<std::string, float>;

namespace {

class Tokeniser : public ::testing::Test {
protected:
    Tokens Field(const std::string& text, const std::string& prefix) {
        clsHashTable t;
        t.InitSmall();
        modHash::BreakAndHash(t, text, prefix);
        return Counts(t);
    }
    Tokens Urls(const std::string& body) {
        clsHashTable t;
        t.InitSmall();
        modHash::HashUrls(t, body);
        return Counts(t);
    }
    Tokens Message(const clsMessage& m, bool headerOnly) {
        clsHashTable t;
        t.InitSmall();
        modHash::HashMessage(t, m, headerOnly);
        return Counts(t);
    }
    ProgramFolder dir;
};

TEST_F(Tokeniser, SubjectWithWordsPunctuationAndDigits) {
    clsMessage m;
    m.setSubject("Hello there, friend 2024");
    EXPECT_EQ(Message(m, true), (Tokens{{"SUB*Hello there, friend 2024", 1},
                                         {"SUB*Hello", 1},
                                         {"SUB*there", 1},
                                         {"SUB*friend", 1},
                                         {"SUB*2024", 1},
                                         {"SB-LN*Hello_there_friend_2024", 1},
                                         {"SB-ND*Hello_there_friend_", 1},
                                         // an empty To, From ... adds nothing; an empty name test
                                         // is not the tokeniser's business
                                     }));
}

TEST_F(Tokeniser, FieldCases) {
    struct Case {
        const char* text;
        const char* prefix;
        Tokens expected;
    };
    const std::string longWord(38, 'x');
    const Case cases[] = {
        {"u@h1.h2.h3", "FRM*",
         {{"FRM*u@h1.h2.h3", 1}, {"FRM*h1.h2.h3", 1}, {"FRM*h1", 1}, {"FRM*.h2", 1}, {"FRM*.h3", 1}}},
        {"from m1.h2.h3 HELO m4.h2.h3 by h5", "RCT*",
         {{"RCT*from m1.h2.h3 HELO m4.h2.h3 by h5", 1}, {"from m1.h2.h3", 1}, {"m4.h2.h3", 1}}},
        {"text/plain", "CT*", {{"CT*text/plain", 1}}},
        {"multipart/mixed; BOUNDARY=\"x\"", "CT*", {}},    // "boundary=" in any case
        {"12345", "TO*", {}},                               // all-numeric words add nothing here
        {"12345", "SUB*", {{"SUB*12345", 1}}},
        {"ab", "SUB*", {}},                                 // too short
        {longWord.c_str(), "SUB*", {}}, // too long
        {"[a]", "SUB*", {{"SUB*a", 1}}},                    // 3 characters that clean to one
        {"<!-- hidden -->", "HDR*", {{"HDR*<!-- hidden -->", 1}, {"HDR*HTMLCOMMENT", 1}, {"HDR*hidden", 1}}},
        {"Received: 2024 value", "HDR*", {{"HDR*Received: 2024 value", 1}, {"HDR*value", 1}}},
        {"see http://www.h1.h2/page", "SUB*",
         {{"SUB*see http://www.h1.h2/page", 1}, {"SUB*see", 1}, {"SUB*www.h1.h2", 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Field(c.text, c.prefix), c.expected) << c.prefix << c.text;
}

TEST_F(Tokeniser, LongSubjectGivesNoSubjectLineToken) {
    clsMessage m;
    m.setSubject("A subject line that is far longer than the limit");
    Tokens t = Message(m, true);
    for (auto& [k, v] : t) EXPECT_NE(k.rfind("SB-LN*", 0), 0u) << k;
    EXPECT_EQ(t.count("SB-ND*A_subject_line_that_is_far_longer_than_the_limit"), 0u);
}

TEST_F(Tokeniser, LineBreaksAndTabsNeverReachAKey) {
    // The whole-text token is made after the breaks became blanks; the key loses only its trailing ones.
    EXPECT_EQ(Field("\tone two\r\n", "SUB*"), (Tokens{{"SUB* one two", 1}, {"SUB*one", 1}, {"SUB*two", 1}}));
    // A link ends at a line break or TAB in the body.
    EXPECT_EQ(Urls("go http://h1.h2\r\nnext line"), (Tokens{{"URL*h1.h2", 1}}));
    EXPECT_EQ(Urls("go http://h1.h2\tnext"), (Tokens{{"URL*h1.h2", 1}}));
}

TEST_F(Tokeniser, WholeFieldTokenKeepsTheFieldsOwnBlanks) {
    Tokens cc = Field(" <a@b.example>, Carol <c@d.example>", "CC*");
    EXPECT_EQ(cc.count("CC* <a@b.example>, Carol <c@d.example>"), 1u);
    EXPECT_EQ(Field(" <a@b>", "CC*").count("CC* <a@b>"), 1u);
    EXPECT_EQ(Field(" <a@b>", "CC*").count("CC*<a@b>"), 0u);
}

// Fields a hostile sender can make megabytes long. Each is one pass over its text: the same
// tokens as ever, where searching the rest of the text again at every piece took minutes.
TEST_F(Tokeniser, HostileFieldsAreTokenisedInOnePass) {
    // Two megabytes without a blank, cut at every ">".
    std::string arrows;
    for (int i = 0; i < 1000000; ++i) arrows += "x>";
    EXPECT_EQ(Field(arrows, "SUB*"), (Tokens{{"SUB*x", 999999}}));

    // 100,000 links, no ".com", ".biz", "https://" or "www." anywhere to end or start one.
    std::string links;
    for (int i = 0; i < 100000; ++i) links += "http://a.example/ ";
    EXPECT_EQ(Urls(links), (Tokens{{"URL*a.example", 100000}}));

    // 200,000 different words in one subject, scored: the scratch table grows with them.
    clsMessage m;
    std::string subject;
    for (int i = 0; i < 200000; ++i) subject += "w" + std::to_string(1000000 + i) + " ";
    m.setSubject(subject);
    clsHashTable t;
    t.InitSmallFor(modHash::TokenisedBytes(m, true));
    modHash::HashMessage(t, m, true);
    EXPECT_EQ(t.HighWater, 200000);
    EXPECT_EQ(t.HashFind("SUB*w1199999").Value, 1);
    EXPECT_EQ(t.HashFind("SUB*w1000000").p, 1);
}

TEST_F(Tokeniser, BodyLinks) {
    struct Case { const char* body; Tokens tokens; };
    const Case cases[] = {
        {"see http://www.h1.h2/page now", {{"URL*www.h1.h2", 1}, {"URL*.h1.h2page", 1}}},
        {"http://h1.h2/x and more", {{"URL*h1.h2", 1}}},
        {"HTTP://SHOP.EXAMPLE.COM/deal", {{"URL*shop.example.com", 1}}},
        {"link \"https://\"quoted here", {{"URL*", 1}}},   // cut to nothing
        {"WwW.h1.h2/x y", {{"URL*.h1.h2x", 1}}},
        {"go to Www.Shop.h2 now", {{"URL*.shop.h2", 1}}},
        {"HtTpS://h1.h2/x", {}},   // taken from the end of the marker: no end found after it
        {"no links at all. aww. w.w. ww.", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Urls(c.body), c.tokens) << c.body;
        // A message's body goes the same way.
        clsMessage m;
        m.StrippedBody = c.body;
        EXPECT_EQ(Message(m, false), c.tokens) << c.body;
    }
}

TEST_F(Tokeniser, WholeMessageCountsRepeatsAndSkipsLinksForHeadersOnly) {
    clsMessage m;
    m.setSubject("cheap cheap");
    m.setTo_Email("bob@h1.h2");
    m.StrippedBody = "visit http://h3.h4/ now";
    Tokens full = Message(m, false);
    EXPECT_EQ(full["SUB*cheap"], 2);
    // A bare lower-case address is both the name part and the address part.
    EXPECT_EQ(full["TO*bob@h1.h2"], 2);
    EXPECT_EQ(full["TO*.h2"], 2);
    EXPECT_EQ(full["URL*h3.h4"], 1);
    Tokens headers = Message(m, true);
    EXPECT_EQ(headers.count("URL*h3.h4"), 0u);
}

// A message worked through field by field: which pieces become tokens, under which rule.
TEST_F(Tokeniser, MessageWorkedByHand) {
    clsMessage m;
    m.setTo_Email("Ann Lee <ann.lee@h5.h6>");
    m.setCC("x-list@h7.h8, 2024");
    m.XMailer = "Mailer-9 (v2)";
    m.setHeaders("X-Id: 42\r\nX-Tag: <!-- a -->");
    m.HtmlStrippedBody = "Go to WWW.Shop.h9.com/sale or https://h10.info/x";
    m.StrippedBody = "http://never.read/";
    EXPECT_EQ(Message(m, false), (Tokens{
                                     {"TO*Ann Lee", 1},
                                     {"TO*Ann", 1},
                                     {"TO*Lee", 1},
                                     {"TO*ann.lee@h5.h6", 1},
                                     {"TO*h5.h6", 1},
                                     {"TO*h5", 1},
                                     {"TO*.h6", 1},
                                     // "-" and "," become blanks; "x" is too short, "2024" all digits
                                     {"CC*x-list@h7.h8, 2024", 1},
                                     {"CC*list@h7.h8", 1},
                                     {"CC*h7.h8", 1},
                                     {"CC*h7", 1},
                                     {"CC*.h8", 1},
                                     {"XMLR*Mailer-9 (v2)", 1},
                                     {"XMLR*Mailer", 1},
                                     // words with ":" and the all-dash "-->" add nothing here
                                     {"HDR*X-Id: 42 X-Tag: <!-- a -->", 1},
                                     {"HDR*HTMLCOMMENT", 1},
                                     // a link found by "www." starts at that marker's last character
                                     // and ends with ".com"; one found by "https://" loses its slashes
                                     {"URL*.shop.h9.com", 1},
                                     {"URL*h10.info", 1},
                                 }));
}

TEST_F(Tokeniser, Helpers) {
    EXPECT_EQ(modHash::CleanThisWord(" <[a'b\"c]> \x01"), "abc");
    EXPECT_TRUE(modHash::AllNumerics("+12-3"));
    EXPECT_TRUE(modHash::AllNumerics(""));
    EXPECT_FALSE(modHash::AllNumerics("12a"));
    EXPECT_EQ(modHash::CleanNumbers("a1b22c"), "abc");
    EXPECT_EQ(modHash::ExtractIfUrl("http://user@h1.h2/path"), "h1.h2");
    EXPECT_EQ(modHash::ExtractIfUrl("xxwww.h1.h2/p"), "www.h1.h2");
    EXPECT_EQ(modHash::ExtractIfUrl("https://h1.h2/p"), "https://h1.h2/p");
    long pos = 0;
    modHash::GetLowest(1, "abc>def>", ">", pos);
    EXPECT_EQ(pos, 4);
    modHash::GetLowest(1, "abc>def>", "def", pos);   // later than the position: unchanged
    EXPECT_EQ(pos, 4);
}

}  // namespace
