// One e-mail address as a box or a data cell holds it.
#include <gtest/gtest.h>

#include <string>

#include "shared/MailAddress.h"

namespace {

std::string Shown(const std::optional<mail_address::Mailbox>& box) {
    return box ? "[" + box->name + "] " + box->address : "refused";
}

TEST(MailAddress, TakesExactlyOneAddressInEveryForm) {
    const struct {
        const char* text;
        const char* expected;   // "[name] address" or "refused"
    } cases[] = {
        // taken
        {"ann@x.test", "[] ann@x.test"},
        {"  ann@x.test\t", "[] ann@x.test"},
        {"\"Ann Lee\" <ann@x.test>", "[Ann Lee] ann@x.test"},
        {"\"Lee, Cy\" <cy@x.test>", "[Lee, Cy] cy@x.test"},
        {"\"Smith, John\" <j@x.test>", "[Smith, John] j@x.test"},
        {"John Smith <js@x.test>", "[John Smith] js@x.test"},
        {"John   Q.  Public<jqp@x.test>", "[John Q. Public] jqp@x.test"},
        {"Lee, Cy <cy@x.test>", "[Lee, Cy] cy@x.test"},   // a name whose quotes were lost
        {"<angle@x.test>", "[] angle@x.test"},
        {"< angle@x.test >", "[] angle@x.test"},
        {"\"Say \\\"hi\\\" \\\\ now\" <q@x.test>", "[Say \"hi\" \\ now] q@x.test"},
        {"\"\" <empty.name@x.test>", "[] empty.name@x.test"},
        {"ann@x.test (Ann Lee)", "[Ann Lee] ann@x.test"},
        {"(Ann (the) Lee) ann@x.test", "[Ann (the) Lee] ann@x.test"},
        {"Ann (work) <ann@x.test> (ignored)", "[Ann] ann@x.test"},
        {"mailto:ann@x.test", "[] ann@x.test"},
        {"MailTo:Ann <ann@x.test>", "[Ann] ann@x.test"},
        // a link's address is percent-encoded; decoded, it is held to one address like any other
        {"mailto:ann%2Bnews@x.test", "[] ann+news@x.test"},
        {"mailto:J%C3%BCrgen@b%C3%BC" "cher.test", "[] J\xC3\xBCrgen@b\xC3\xBC" "cher.test"},
        {"mailto:ann%40x.test", "[] ann@x.test"},
        {"ann%2Bnews@x.test", "[] ann%2Bnews@x.test"},   // no link: a "%" of the local part
        {"mailto:ann%2C%20bob@y.test", "refused"},
        {"mailto:ann@x.test%2C%20bob@y.test", "refused"},
        {"mailto:ann@x.test%0D%0ABcc:%20evil@y.test", "refused"},
        {"mailto:ann%3E@x.test", "refused"},
        {"mailto:?to=evil@y.test", "refused"},                   // a link's header fields, no address
        {"mailto:ann%3F@x.test", "[] ann?@x.test"},
        {"zed.q+news@mail.x-y.test", "[] zed.q+news@mail.x-y.test"},
        {"o'brien!#$%&*/=?^_`{|}~-@x.test", "[] o'brien!#$%&*/=?^_`{|}~-@x.test"},
        {"a@localhost", "[] a@localhost"},
        {"a@[192.0.2.1]", "[] a@[192.0.2.1]"},
        {"a@[IPv6:2001:db8::1]", "[] a@[IPv6:2001:db8::1]"},
        {"J\xC3\xBCrgen M\xC3\xBCller <j@b\xC3\xBC" "cher.test>", "[J\xC3\xBCrgen M\xC3\xBCller] j@b\xC3\xBC" "cher.test"},
        {"\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD@x.test", "[] \xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD@x.test"},
        {"=?utf-8?q?Ann?= <ann@x.test>", "[=?utf-8?q?Ann?=] ann@x.test"},
        // refused: lists, groups, routes and more than one address
        {"a1@x.test, evil1@y.test", "refused"},
        {"a1@x.test,", "refused"},
        {"a;b", "refused"},
        {"a@x.test; b@y.test", "refused"},
        {"a@x.test b@y.test", "refused"},
        {"Ann: <ann@x.test>", "refused"},
        {"Team: ann@x.test;", "refused"},
        {"Ann <ann@x.test>, Bob <bob@x.test>", "refused"},
        {"Ann <ann@x.test> <bob@x.test>", "refused"},
        {"Ann <ann@x.test> bob@x.test", "refused"},
        {"ann@x.test <bob@x.test>", "refused"},
        {"a1@x.test, Evil <evil@y.test>", "refused"},
        {"<@relay.test:ann@x.test>", "refused"},
        {"Ann ann@x.test", "refused"},
        // refused: no address, or not an address
        {"", "refused"},
        {"   ", "refused"},
        {"mailto:", "refused"},
        {"Ann Lee", "refused"},
        {"<>", "refused"},
        {"Ann <ann@x.test", "refused"},
        {"ann", "refused"},
        {"@x.test", "refused"},
        {"ann@", "refused"},
        {"a@@x.test", "refused"},
        {"a@x.test@y.test", "refused"},
        {"a8\"@x.test", "refused"},
        {"\"a8\"@x.test", "refused"},
        {"\"john doe\"@x.test", "refused"},
        {"<\"john\"@x.test>", "refused"},
        {".ann@x.test", "refused"},
        {"ann.@x.test", "refused"},
        {"a..b@x.test", "refused"},
        {"ann@x..test", "refused"},
        {"ann@.x.test", "refused"},
        {"ann@x.test.", "refused"},
        {"ann@-x.test", "refused"},
        {"ann@x-.test", "refused"},
        {"ann@x_y.test", "refused"},
        {"ann@x test", "refused"},
        {"ann @x.test", "refused"},
        {"ann@ x.test", "refused"},
        {"a(b)@x.test", "refused"},
        {"ann@x.test\rBcc: b@y.test", "refused"},
        {"ann@x.test\n", "refused"},
        {"Ann\x01 <ann@x.test>", "refused"},
        {"ann@x.test (open", "refused"},
        {"\"open <ann@x.test>", "refused"},
        {"a\\b@x.test", "refused"},
        {"a@[]", "refused"},
        {"a@[1.2.3.4", "refused"},
        {"a@[1 2]", "refused"},
        {"a@[x,evil@y.test]", "refused"},
        {"a@[#\"\"x]", "refused"},
        {"a@[1;2]", "refused"},
        {"[ann@x.test]", "refused"},
        // refused: a domain that text beyond ASCII makes no international domain name
        {"ann@x.test\xC2\xA0", "refused"},                          // a no-break space
        {"ann@x.test\xE3\x80\x80", "refused"},                      // an ideographic space
        {"ann@x.test\xEF\xBC\xA0" "evil.test", "refused"},          // a full-width "@"
        {"ann@x.test\xEF\xBC\x8C" "evil.test", "refused"},          // a full-width comma
        {"Ann <ann@x.test\xEF\xBC\x9E>", "refused"},                 // a full-width ">"
        {"ann@x.test\xEF\xBC\x9A" "25", "refused"},                  // a full-width colon
        // refused: a blank or an invisible character in the address, which looks the same without it
        {"\xC2\xA0" "ann@x.test", "refused"},                        // a no-break space
        {"Ann <\xE2\x80\x83" "ann@x.test>", "refused"},              // an em space
        {"an\xE2\x80\x8Bn@x.test", "refused"},                       // a zero-width space
        {"ann@\xE2\x80\x8B" "x.test", "refused"},                    // the same in the domain
        {"ann\xE2\x80\xA8@x.test", "refused"},                       // a line separator
        {"ann\xC2\x85@x.test", "refused"},                            // a next-line control
        {"\xE2\x80\xAE" "tset.x@nna", "refused"},                    // a right-to-left override
        {"\xEF\xBB\xBF" "ann@x.test", "refused"},                    // a byte-order mark
        {"ann\xC2\xAD" "lee@x.test", "refused"},                      // a soft hyphen
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(mail_address::OneMailbox(c.text)), c.expected) << c.text;
}

// Mail's limits: a local part of 64 bytes, a label of 63, an address of 254.
TEST(MailAddress, RefusesWhatIsLongerThanMailCarries) {
    const std::string label63(63, 'd');
    const std::string domain = label63 + "." + label63 + "." + label63 + ".test";
    EXPECT_TRUE(mail_address::OneMailbox(std::string(64, 'l') + "@x.test"));
    EXPECT_FALSE(mail_address::OneMailbox(std::string(65, 'l') + "@x.test"));
    EXPECT_TRUE(mail_address::OneMailbox("a@" + label63 + ".test"));
    EXPECT_FALSE(mail_address::OneMailbox("a@" + label63 + "d.test"));
    const std::string longest = std::string(254 - 1 - domain.size(), 'l') + "@" + domain;
    ASSERT_EQ(longest.size(), 254u);
    EXPECT_TRUE(mail_address::OneMailbox(longest));
    EXPECT_FALSE(mail_address::OneMailbox("l" + longest));
    // A label beyond ASCII is held to 63 characters in its ASCII form.
    std::string u;
    for (int i = 0; i < 30; ++i) u += "\xC3\xBC";
    EXPECT_TRUE(mail_address::OneMailbox("a@" + u + ".test"));
    EXPECT_FALSE(mail_address::OneMailbox("a@" + u + u + u + ".test"));
}

// Crafted text reads in one pass: deep comments, long runs of words or quotes, and an atom that
// almost reaches an "@" many times over.
TEST(MailAddress, CraftedTextIsReadInOnePass) {
    const size_t n = 2'000'000;
    const std::string deep = std::string(n, '(') + std::string(n, ')') + " a@x.test";
    const auto box = mail_address::OneMailbox(deep);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->address, "a@x.test");
    EXPECT_EQ(box->name.size(), 2 * n - 2);
    std::string words;
    for (size_t i = 0; i < n / 4; ++i) words += "w, ";
    EXPECT_TRUE(mail_address::OneMailbox(words + "<a@x.test>"));
    EXPECT_FALSE(mail_address::OneMailbox(words + "a@x.test"));
    EXPECT_FALSE(mail_address::OneMailbox(std::string(n, '"')));
    EXPECT_FALSE(mail_address::OneMailbox(std::string(n, 'a') + "@x.test"));
    EXPECT_FALSE(mail_address::OneMailbox("a@" + std::string(n, 'x')));
}

TEST(MailAddress, EntryTextQuotesTheName) {
    EXPECT_EQ(mail_address::EntryText({"Lee, Cy", "cy@x.test"}), "\"Lee, Cy\" <cy@x.test>");
    EXPECT_EQ(mail_address::EntryText({"Say \"hi\" \\", "q@x.test"}), "\"Say \\\"hi\\\" \\\\\" <q@x.test>");
    EXPECT_EQ(mail_address::EntryText({"", "ann@x.test"}), "ann@x.test");
    EXPECT_EQ(mail_address::EntryText({"", "a@[IPv6:2001:db8::1]"}), "<a@[IPv6:2001:db8::1]>");
    for (const char* name : {"Lee, Cy", "Say \"hi\" \\ now", "J\xC3\xBCrgen"}) {
        const auto back = mail_address::OneMailbox(mail_address::EntryText({name, "a@x.test"}));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->name, name);
    }
}

}  // namespace
