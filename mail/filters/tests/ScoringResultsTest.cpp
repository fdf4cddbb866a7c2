// What judging a downloaded message yields, fixed as the classifier gave it before its tokeniser and
// tables were made faster: scores, the breakdown text and line order, the tokens in table order and
// the server set's verdict, for the header a server sends first and for the whole message after it,
// scored one after the other as a download does. Then the reuse of a header's tokens by the whole
// message: only ever for the very same header fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FilterSetTestSupport.h"
#include "mail/filters/SpamSettings.h"
#include "mail/filters/clsHashTable.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/modHash.h"
#include "mail/filters/tests/FilterTestSupport.h"
#include "mail/model/clsMessage.h"
#include "shared/cSHAREDSettings.h"

using filter_testing::ProgramFolder;

namespace {

uint64_t Fnv(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string Hex(uint64_t h) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
}

// Every record of a table in record order, with its count.
std::string TableText(const clsHashTable& t) {
    std::string out;
    for (int32_t i = 1; i <= t.HighWater; ++i) out += t.RecKey(i) + "=" + clsHashTable::SingleText(t.RecValue(i)) + "\n";
    return out;
}

const char* const kMessages[] = {
    // An everyday letter: Received chain, a name and address, copies, a reply address, a client,
    // links of every kind in the body.
    "Received: from mail.sender.example (mail.sender.example [203.0.113.5])\r\n"
    "\tby mx.example.net (Postfix) with ESMTPS id 4F1A2B3C4D\r\n"
    "\tfor <alice@example.net>; Sat, 12 Dec 2026 10:00:01 +0000 (UTC)\r\n"
    "Received: from [10.1.2.3] (helo=laptop.local) by mail.sender.example with esmtpsa\r\n"
    "\t(TLS1.3) id 1kXyZ-0001; Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    "From: Bob Miller <bob.miller@sender.example>\r\n"
    "To: Alice Jones <alice@example.net>\r\n"
    "Cc: carol@example.net, \"Dave (work)\" <dave@work.example.org>\r\n"
    "Reply-To: bob@home.example\r\n"
    "Subject: Re: Meeting notes for 12/12 - budget, plan (v2)\r\n"
    "Date: Sat, 12 Dec 2026 10:00:00 +0000\r\n"
    "Message-ID: <abc123@sender.example>\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Thunderbird/115.5.0\r\n"
    "X-Originating-IP: [198.51.100.23]\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=UTF-8; format=flowed\r\n"
    "\r\n"
    "Hi Alice, the notes are at http://intranet.sender.example/notes/1212.html and\r\n"
    "the slides at https://files.example.com/s/abc \"www.budget-plan.info/q4\" too.\r\n"
    "Mail me at <mailto:bob@sender.example>; see www.example.biz/x.\r\n",

    // Spam with a blacklisted subject.
    "Received: from unknown (HELO bulk7.cheap.example) (192.0.2.77)\r\n"
    "\tby mx.example.net with SMTP; Sat, 12 Dec 2026 09:59:00 +0000\r\n"
    "From: \"Best Deals\" <promo@cheap.example>\r\n"
    "To: undisclosed-recipients:;\r\n"
    "Subject: Genuine rolex watches 90% off!!!\r\n"
    "X-Mailer: BulkSender Pro 9.1\r\n"
    "Content-Type: text/html; charset=\"iso-8859-1\"\r\n"
    "\r\n"
    "<html><body><a href=\"http://cheap.example/buy?id=7\">Buy now</a></body></html>\r\n",

    // HTML in a multipart, a sender beside the From, an envelope recipient and a blind copy.
    "Received: from list.example.org by mx.example.net with LMTP id 99; Sat, 12 Dec 2026 08:00:00 +0000\r\n"
    "Received: from out-3.list.example.org (out-3.list.example.org [203.0.113.9]) by list.example.org\r\n"
    "Sender: owner-news@list.example.org\r\n"
    "From: News Desk <news@paper.example>\r\n"
    "To: subscribers@list.example.org\r\n"
    "Bcc: alice@example.net\r\n"
    "X-Envelope-To: alice@example.net\r\n"
    "Subject: Daily digest, issue 4711: markets * weather * sports\r\n"
    "X-Mailer: ListServ 16.5\r\n"
    "Content-Type: multipart/alternative; boundary=\"=_part_1\"\r\n"
    "\r\n"
    "--=_part_1\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Markets up. Read more: http://paper.example/markets\r\n"
    "--=_part_1\r\n"
    "Content-Type: text/html\r\n"
    "\r\n"
    "<p>Markets up. <a href=\"http://paper.example/markets\">Read more</a> or www.paper.example/weather"
    " or https://sports.paper.example/today</p>\r\n"
    "--=_part_1--\r\n",

    // Few tokens: averaged, no breakdown.
    "From: x@y.example\r\nSubject: hi\r\n\r\nshort\r\n",

    // Many tokens: a long Received chain, a long subject of words and numbers, a long address list.
    "Received: from a1.relay.example (a1.relay.example [192.0.2.1]) by a2.relay.example with ESMTP id 1\r\n"
    "Received: from a2.relay.example (a2.relay.example [192.0.2.2]) by a3.relay.example with ESMTP id 2\r\n"
    "Received: from a3.relay.example (a3.relay.example [192.0.2.3]) by a4.relay.example with ESMTP id 3\r\n"
    "Received: from a4.relay.example (HELO a4) (192.0.2.4) by a5.relay.example with ESMTP id 4\r\n"
    "Received: from a5.relay.example by mx.example.net with ESMTP id 5\r\n"
    "From: Sales Team 2026 <sales-2026@offers.shop.example.co.uk>\r\n"
    "To: a@example.net, b@example.net, c@example.net, d@example.net, e@example.net, f@example.net\r\n"
    "Cc: g@example.net, h@example.net\r\n"
    "Subject: FREE shipping on 1000s of items = 50% off, today only (12-12-2026) - act now; don't miss out\r\n"
    "X-Mailer: Microsoft Outlook 16.0\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "Click www.offers.shop.example.co.uk/free now or http://offers.shop.example.co.uk/unsub?u=a@example.net\r\n"
    "http://track.example.info/p.gif http://x.example.com/y\r\n",
};

// The word table: the probabilities a trained table holds (and a few odd ones), given to a token by
// its text so that the table does not depend on the order tokens are met; about one token in seven
// unknown.
void WriteWordTable(const std::string& file, uint64_t salt) {
    static const float kValues[] = {0.01f, 0.99f, 0.4f, 0.5f, 0.333333f, 0.12f, 0.87f, 0.05f,
                                    0.95f, 0.6f,  0.25f, 0.7f, 0.1f,     0.9f,  0.15f, 0.123457f};
    clsHashTable all;
    all.InitSmall();
    for (const char* text : kMessages) {
        clsMessage m;
        m.CreateFromText(text, false);
        modHash::HashMessage(all, m, false);
    }
    clsHashTable words;
    words.InitSmall();
    words.NumberMails = 120;
    for (int32_t i = 1; i <= all.HighWater; ++i) {
        const uint64_t h = Fnv(all.RecKey(i)) ^ salt;
        if (h % 7 == 0) continue;
        words.InsertRecord(all.RecKey(i), kValues[(h >> 8) % 16]);
    }
    ASSERT_TRUE(words.WriteHashTable(file));
}

// The header a server sends for TOP n 1: the header block and the first body line.
std::string TopOf(const std::string& text) {
    const size_t end = text.find("\r\n\r\n");
    const size_t line = text.find("\r\n", end + 4);
    return text.substr(0, line == std::string::npos ? std::string::npos : line + 2);
}

struct Result {
    float score = 0;
    std::string reason;
    std::string split;   // FNV-1a of the breakdown, then its number of lines
    std::string tokens;  // FNV-1a of the table's records, then their number
    std::string Show() const {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9gf", double(score));
        return std::string("{") + buf + ", \"" + reason + "\", \"" + split + "\", \"" + tokens + "\"}";
    }
    bool operator==(const Result&) const = default;
};

int Lines(const std::string& text) {
    int n = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++n;
    return n;
}

class ScoringResults : public ::testing::Test {
protected:
    ScoringResults() {
        modSubs::SpamSettings() = modSubs::SpamSettingValues();
        bayes.setFilterFolder(dir.path());
        bayes.setMessageFolder(dir.path() + "/Messages");
        dir.write("BlacklistedWords.txt", "rolex\r\nviagra\r\n");
        WriteWordTable(dir.file("HashTable.dat"), 0);
    }

    Result Score(frmBayesFilter& classifier, const std::string& text, bool top) {
        clsMessage m;
        m.CreateFromText(top ? TopOf(text) : text, top);
        Result r;
        r.score = classifier.Spamminess(m, false);
        r.reason = m.FilterReason;
        r.split = Hex(Fnv(m.SpamSplit)) + "/" + std::to_string(Lines(m.SpamSplit));
        const std::string table = r.reason.empty() ? TableText(classifier.MessageHash()) : "";
        r.tokens = Hex(Fnv(table)) + "/" + std::to_string(std::count(table.begin(), table.end(), '\n'));
        return r;
    }
    // The same message scored by a classifier that has seen nothing before.
    Result Fresh(const std::string& text, bool top) {
        frmBayesFilter other;
        other.setFilterFolder(dir.path());
        other.setMessageFolder(dir.path() + "/Messages");
        return Score(other, text, top);
    }

    ProgramFolder dir;
    frmBayesFilter bayes;
};

// Each message's header, then the whole message, one after the other through one classifier.
TEST_F(ScoringResults, HeaderThenWholeMessageAsBefore) {
    const Result kExpected[][2] = {
        {{0.660000026f, "", "cbc85559eb391d14/95", "c90a64de2afcef62/95"}, {0.660000026f, "", "6ab9e0eef438b9c1/99", "3ba26e36cc47faab/99"}},
        {{0.99000001f, "Subject contains rolex", "14650fb0739d0383/0", "14650fb0739d0383/0"}, {0.99000001f, "Subject contains rolex", "14650fb0739d0383/0", "14650fb0739d0383/0"}},
        {{0.439999998f, "", "d82b82a3706745af/38", "7408cbf5a799a85f/38"}, {0.439999998f, "", "c058dff08277763e/39", "48bae4b1fb92a81e/39"}},
        {{0.579999983f, "", "14650fb0739d0383/0", "2b25c2ee9ea11191/6"}, {0.579999983f, "", "14650fb0739d0383/0", "2b25c2ee9ea11191/6"}},
        {{0.600000024f, "", "6474fb7ff08421a2/93", "4515b837dd6c875c/93"}, {0.600000024f, "", "38961c1e70a7adaf/97", "5f36c0bc90e02123/97"}},
    };
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        for (int whole = 0; whole < 2; ++whole) {
            const Result r = Score(bayes, kMessages[i], whole == 0);
            EXPECT_EQ(r, kExpected[i][whole]) << "message " << i << (whole ? " whole" : " header") << ": " << r.Show();
        }
    }
    // Every whole message but the blacklisted one (which is never tokenised) reused its header's.
    EXPECT_EQ(bayes.HeaderTokenReuses(), long(std::size(kMessages)) - 1);
}

// A download judges each message's header before the message before it: every whole message still
// finds its header's tokens, and scores as when it came right after its header.
TEST_F(ScoringResults, EachHeaderIsScoredBeforeTheMessageBeforeIt) {
    std::vector<Result> sequential;
    for (const char* text : kMessages) {
        Score(bayes, text, true);
        sequential.push_back(Score(bayes, text, false));
    }
    const long before = bayes.HeaderTokenReuses();
    Score(bayes, kMessages[0], true);
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        if (i + 1 < std::size(kMessages)) Score(bayes, kMessages[i + 1], true);
        EXPECT_EQ(Score(bayes, kMessages[i], false), sequential[i]) << "message " << i;
    }
    EXPECT_EQ(bayes.HeaderTokenReuses() - before, long(std::size(kMessages)) - 1);
}

// A message scored after another one: the header tokens are reused only when every header text is
// the same, and the result is always the one a classifier that saw nothing before gives.
TEST_F(ScoringResults, HeaderTokensAreReusedOnlyForTheSameHeader) {
    const std::string letter = kMessages[0];
    std::string relayed = letter;
    relayed.replace(relayed.find("[203.0.113.5]"), 13, "[203.0.113.6]");
    std::string resubjected = letter;
    resubjected.replace(resubjected.find("(v2)"), 4, "(v3)");
    struct Case {
        const char* name;
        std::string first;   // scored from its header
        std::string second;  // then scored whole
        bool reused;
        int salt = 0;        // a word table rebuilt with other probabilities in between
        int headerWords = 12;
        bool retrained = false;   // a message marked as junk and the word table built anew in between
        std::string between;      // a header scored in between, as a download judges the next one
    };
    const Case cases[] = {
        {"same message", letter, letter, true},
        {"another message", letter, kMessages[4], false},
        {"a Received line changed", letter, relayed, false},
        {"the subject changed", letter, resubjected, false},
        {"the header-only record of another message", kMessages[2], letter, false},
        {"word table rebuilt in between", letter, letter, true, 5},
        {"fewer words averaged in between", letter, letter, true, 0, 5},
        {"many more words averaged in between", letter, letter, true, 0, 500},
        {"junk marked and the word table built anew in between", letter, letter, true, 0, 12, true},
        {"the next message's header scored in between", letter, letter, true, 0, 12, false, kMessages[4]},
        {"the next header in between and the word table rebuilt", letter, letter, true, 5, 12, false, kMessages[4]},
        {"a Received line changed, the next header in between", letter, relayed, false, 0, 12, false, kMessages[4]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from a classifier that has kept no header yet.
        frmBayesFilter classifier;
        classifier.setFilterFolder(dir.path());
        classifier.setMessageFolder(dir.path() + "/Messages");
        modSubs::SpamSettings().HeaderWords = 12;
        WriteWordTable(dir.file("HashTable.dat"), 0);
        classifier.ForceRefresh();
        Score(classifier, c.first, true);
        if (c.retrained) {
            // A classifier trained enough to judge: a few more messages change its words.
            filter_testing::TrainedBefore(dir, frmBayesFilter::kMessagesToJudge, frmBayesFilter::kMessagesToJudge);
            clsMessage junk;
            junk.CreateFromText(letter, false);
            classifier.AddToJunk(junk);
            classifier.AddToJunk(junk);   // counted twice: enough to enter the table
            clsMessage good;
            good.CreateFromText(kMessages[4], false);
            classifier.RemoveFromJunk(good);
            classifier.RecreateWordHash();
            ASSERT_TRUE(classifier.WordHashLoaded);
        } else {
            WriteWordTable(dir.file("HashTable.dat"), uint64_t(c.salt));
            classifier.ForceRefresh();
        }
        if (!c.between.empty()) Score(classifier, c.between, true);
        modSubs::SpamSettings().HeaderWords = c.headerWords;
        const long before = classifier.HeaderTokenReuses();
        const Result got = Score(classifier, c.second, false);
        EXPECT_EQ(classifier.HeaderTokenReuses() - before, c.reused ? 1 : 0);
        const Result fresh = Fresh(c.second, false);
        EXPECT_EQ(got, fresh) << got.Show() << " against " << fresh.Show();
    }
}

// The server set's verdict on the header and then on the whole message, spam thresholds as set by
// default and lowered so that every message lands on one side or the other.
TEST_F(ScoringResults, ServerSetVerdictsAsBefore) {
    cSHAREDSettings main;
    frmFilters set(dir.path() + "/");
    set.setMainSettings(&main);
    set.setClassifier(&bayes);
    modSubs::SpamSettings().Spamminess = 0.66f;
    modSubs::SpamSettings().SaveToSpamScore = 0.5f;
    const char* const kExpected[][2] = {
        {"33023|Bayes: 0.66|100||0.660000026", "33023|Bayes: 0.66|000|/SpamBayes/|0.660000026"},
        {"33023|Subject contains rolex|100||0.99000001", "33023|Subject contains rolex|000|/SpamBayes/|0.99000001"},
        {"32768|Bayes: 0.44|000||0.439999998", "32768|Bayes: 0.44|000||0.439999998"},
        {"8388736|Bayes: 0.58|010|/SpamBayes/|0.579999983", "8388736|Bayes: 0.58|010|/SpamBayes/|0.579999983"},
        {"8388736|Bayes: 0.6|010|/SpamBayes/|0.600000024", "8388736|Bayes: 0.6|010|/SpamBayes/|0.600000024"},
    };
    for (size_t i = 0; i < std::size(kMessages); ++i) {
        for (int whole = 0; whole < 2; ++whole) {
            clsMessage m;
            m.CreateFromText(whole ? std::string(kMessages[i]) : TopOf(kMessages[i]), !whole);
            set.CheckMessage(m, true);
            char bayesText[32];
            std::snprintf(bayesText, sizeof bayesText, "%.9g", double(m.Bayes));
            const std::string v = std::to_string(m.Colour()) + "|" + m.FilterReason + "|" + std::to_string(m.Deleted()) +
                                  std::to_string(m.Suspicious) + std::to_string(m.Ignored) + "|" + m.DestFolder() +
                                  "|" + bayesText;
            EXPECT_EQ(v, kExpected[i][whole]) << "message " << i << (whole ? " whole" : " header");
        }
    }
}

}  // namespace
