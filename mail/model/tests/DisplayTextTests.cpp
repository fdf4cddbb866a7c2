// The text a message shows and prints as: the best part, HTML turned into lines, cleaned up.
#include <gtest/gtest.h>

#include "mail/model/clsMessage.h"
#include "mail/model/modMime.h"
#include "mail/model/tests/StoreTestSupport.h"

using namespace store_testing;

namespace {
clsMessage Parsed(const std::string& text) {
    clsMessage m;
    m.CreateFromText(text, false);
    return m;
}

std::string Multipart(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string t = "From: a@b.org\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n";
    for (const auto& [type, body] : parts) t += "--XX\r\nContent-Type: " + type + "\r\n\r\n" + body + "\r\n";
    return t + "--XX--\r\n";
}
}  // namespace

TEST(DisplayText, PlainPartWinsInEitherOrder) {
    for (bool htmlFirst : {false, true}) {
        std::vector<std::pair<std::string, std::string>> parts = {{"text/plain", "Plain words"},
                                                                   {"text/html", "<p>Html words</p>"}};
        if (htmlFirst) std::swap(parts[0], parts[1]);
        const std::string shown = modMime::ExtractPlainMessage(Parsed(Multipart(parts)));
        EXPECT_NE(shown.find("Plain words"), std::string::npos) << htmlFirst;
        EXPECT_EQ(shown.find("Html words"), std::string::npos) << htmlFirst;
    }
}

TEST(DisplayText, HtmlThenPlainThenAttachmentShowsBoth) {
    const std::string text = Multipart({{"text/html", "<b>Bold</b> one"}, {"text/plain", "Second"},
                                        {"application/octet-stream; name=\"a.bin\"", "AAAA"}});
    const std::string shown = modMime::ExtractPlainMessage(Parsed(text));
    EXPECT_NE(shown.find("Bold one\r\nSecond"), std::string::npos) << shown;
}

TEST(DisplayText, HtmlBecomesLines) {
    struct Case {
        std::string html, expected;
    } cases[] = {
        {"a<br>b", "a\r\nb"},
        {"<p>x</p>y", "x\r\n\r\ny"},
        {"see <a href=\"http://u.example/\">w</a>.", "see http://u.example/ w."},
        // A digest as senders write it: heading, greeting, list and table each on lines of their own.
        {"<h1>Weekly digest</h1><p>Hello Alice</p><ul><li>one</li><li>two</li></ul>",
         "Weekly digest\r\n\r\nHello Alice\r\n\r\none\r\ntwo"},
        {"<table><tr><td>Item</td><td>&euro;5</td></tr><tr><td>Tax</td><td>1</td></tr></table>",
         "Item\t€5\r\nTax\t1"},
        {"<blockquote>one\r\ntwo</blockquote>after", "\r\n\r\none\r\ntwo\r\n\r\nafter"},
        {"fish &amp; chips", "fish & chips"},
    };
    for (const Case& c : cases) {
        const std::string shown =
            modMime::ExtractPlainMessage(Parsed("Subject: s\r\nContent-Type: text/html\r\n\r\n" + c.html + "\r\n"));
        EXPECT_NE(shown.find(c.expected), std::string::npos) << c.html << " gave [" << shown << "]";
    }
}

TEST(DisplayText, SinglePartBodyAndCleanUp) {
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed("Subject: s\r\n\r\nLine one\r\nLine two\r\n-- \r\n\r\n")),
              "Line one\r\nLine two");
    // Code-page punctuation replaced, NULs removed.
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed(std::string("Subject: s\r\n\r\nwait\x85 \x8Bok\x97yes") + '\0' + "!")),
              "wait... <ok--yes!");
    // The same characters in UTF-8 too; other letters whose UTF-8 holds those bytes stay whole.
    EXPECT_EQ(modMime::ExtractPlainMessage(
                  Parsed("Subject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n\xC3\x85ngstr\xC3\xB6m\xE2\x80\xA6 "
                         "\xD0\x97\xD0\xBE\xD1\x8F \xE2\x80\x94 \xE2\x80\xB9ok")),
              "\xC3\x85ngstr\xC3\xB6m... \xD0\x97\xD0\xBE\xD1\x8F -- <ok");
    EXPECT_EQ(modMime::ExtractPlainMessage(Parsed("Subject: s\r\n\r\n&\r\n")), "&");
}

TEST(DisplayText, SponsorBlocksGoOnlyWithTweaks) {
    Store store;
    const std::string text = "Subject: s\r\n\r\nReal text\r\n\r\n------------------------ Yahoo! Groups Sponsor "
                             "--------------------~-->\r\nBuy now\r\n";
    EXPECT_NE(modMime::ExtractPlainMessage(Parsed(text)).find("Buy now"), std::string::npos);
    store.main.StoreSetting("Tweaks", true);
    const std::string shown = modMime::ExtractPlainMessage(Parsed(text));
    EXPECT_EQ(shown.find("Buy now"), std::string::npos);
    EXPECT_NE(shown.find("Real text"), std::string::npos);
}
