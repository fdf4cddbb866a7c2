// The classifier: scores and their breakdown, the subject blacklist, the sender and contact
// adjustments, training from junk marking and building tables from counts and folders.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>

#include <cerrno>
#include <map>
#include <memory>
#include <string>

#include "mail/editor/clsContacts.h"
#include "mail/filters/SpamSettings.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "mail/filters/clsHashTable.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/modHash.h"
#include "mail/filters/tests/FilterTestSupport.h"
#include "mail/model/clsMessage.h"
#include "platform/CodePage.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/cSharedProgress.h"
#include "testing/FileFaults.h"

using filter_testing::Counts;
using filter_testing::ProgramFolder;
using testing_support::TempFolder;

namespace {

clsMessage Msg(const std::string& from, const std::string& subject = {}, const std::string& contentType = {}) {
    clsMessage m;
    m.setFrom(from);
    m.setSubject(subject);
    m.ContentTypeMain = contentType;
    return m;
}

class Classifier : public ::testing::Test {
protected:
    Classifier() : book(dir.path()) {
        modSubs::SpamSettings() = modSubs::SpamSettingValues();
        bayes.setFilterFolder(dir.path());
        bayes.setMessageFolder(dir.path() + "/Messages");
        bayes.setAddressBook(&book);
    }
    void WordTable(const std::map<std::string, float>& words, int count = 0) {
        clsHashTable t;
        t.InitSmall();
        t.NumberMails = count;
        for (auto& [k, v] : words) t.InsertRecord(k, v);
        ASSERT_TRUE(t.WriteHashTable(dir.file("HashTable.dat")));
    }
    // Every token of the message at one probability.
    void AllTokensAt(const clsMessage& m, float p) {
        clsHashTable t;
        t.InitSmall();
        modHash::HashMessage(t, m, false);
        std::map<std::string, float> words;
        for (auto& [k, v] : Counts(t)) words[k] = p;
        WordTable(words);
    }
    void CountFile(const char* name, int mails, const std::map<std::string, float>& counts) {
        clsHashTable t;
        t.InitSmall();
        t.NumberMails = mails;
        for (auto& [k, v] : counts) t.InsertRecord(k, v);
        ASSERT_TRUE(t.WriteHashTable(dir.file(name)));
    }
    std::map<std::string, float> Built() {
        clsHashTable t;
        t.LoadTable(dir.file("HashTable.dat"));
        return Counts(t);
    }

    ProgramFolder dir;
    clsContacts book;
    frmBayesFilter bayes;
};

// ---- the subject blacklist ----

TEST_F(Classifier, BlacklistMatchesCharactersInOrderCaseSensitively) {
    dir.write("BlacklistedWords.txt", "cash\r\n\r\nrolex\r\nash\r\n");
    WordTable({{"SUB*x", 0.01f}});
    struct Case { const char* subject; float score; const char* reason; };
    for (const Case& c : {Case{"cheap ashtrays", 0.99f, "Subject contains ash"},   // later entry named
                          Case{"CASH", 0.65f, ""}, Case{"hcas", 0.65f, ""},   // unknown tokens 0.4, plus no name
                          Case{"real rolex", 0.99f, "Subject contains rolex"}}) {
        clsMessage m = Msg("", c.subject);
        EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), c.score) << c.subject;
        EXPECT_EQ(m.FilterReason, c.reason) << c.subject;
        EXPECT_EQ(m.SpamSplit, "") << c.subject;
    }
}

TEST_F(Classifier, MissingWordTableScoresLowUnlessBlacklisted) {
    clsMessage m = Msg("Anyone <x@h.xyz>", "anything at all");
    EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), 0.01f);
}

TEST_F(Classifier, MessageWithoutTokensScoresLowPlusTheNamePenalty) {
    WordTable({{"SUB*x", 0.99f}});
    clsMessage m;
    EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), 0.26f);
}

// ---- averaging ----

TEST_F(Classifier, FewTokensAreAveragedWithoutBreakdown) {
    // From a bare address: four tokens, no name penalty; the content type a fifth.
    WordTable({{"FRM*abc@h.xyz", 0.99f}, {"FRM*h.xyz", 0.99f}, {"CT*text/plain", 0.01f}});
    clsMessage m = Msg("abc@h.xyz", "", "text/plain");
    EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), 0.56f);   // FRM*h and FRM*.xyz unknown: 0.4 each
    EXPECT_EQ(m.SpamSplit, "");
}

TEST_F(Classifier, MostTellingTokensAndTheBreakdown) {
    modSubs::SpamSettings().HeaderWords = 3;
    WordTable({{"FRM*abc@h.xyz", 0.9f}, {"FRM*h.xyz", 0.2f}, {"FRM*.xyz", 0.99f}, {"CT*text/plain", 0.01f}});
    clsMessage m = Msg("abc@h.xyz", "", "text/plain");
    EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), 0.63f);
    EXPECT_EQ(m.SpamSplit,
              "(0.01) \tCT*text/plain\r\n(0.2) \tFRM*h.xyz\r\n(0.4) \tFRM*h\r\n(0.9) \tFRM*abc@h.xyz\r\n"
              "(0.99) \tFRM*.xyz\r\n");
}

// A whole message scored by hand: its 19 tokens, the twelve taken from the two ends of the sorted
// list, the rounding and the name penalty.
TEST_F(Classifier, MessageScoredByHand) {
    WordTable({{"SUB*prize!!", 0.99f},
               {"FRM*promo.h1.h2", 0.99f},
               {"URL*promo.h1.h2", 0.99f},
               {"SUB*Win", 0.9f},
               {"CT*text/html", 0.6f},
               {"FRM*Team", 0.2f}});
    clsMessage m = Msg("Prize Team <win@promo.h1.h2>", "Win a $1000 prize!!", "text/html; charset=us-ascii");
    m.setReceived("from relay.h3 (relay.h3 [10.0.0.1]) by mx.h4");
    m.StrippedBody = "Click http://promo.h1.h2/claim?id=5 today";
    // Taken: 0.99 three times, 0.9, then 0.2 (0.6 is nearer the middle), then 0.6 (0.4 and 0.6
    // are as far from it), then six of the 0.4s: 7.07 / 12 = 0.589 -> 0.59; neither "Prize" nor
    // "Team" is in the address: + 0.25.
    EXPECT_NEAR(bayes.Spamminess(m, false), 0.84f, 1e-6);
    EXPECT_EQ(m.SpamSplit,
              "(0.2) \tFRM*Team\r\n"
              "(0.4) \tSUB*Win a $1000 prize!!\r\n"
              "(0.4) \tSUB*$1000\r\n"
              "(0.4) \tSB-LN*Win_a_$1000_prize!!\r\n"
              "(0.4) \tSB-ND*Win_a_$_prize!!\r\n"
              "(0.4) \tFRM*Prize Team\r\n"
              "(0.4) \tFRM*Prize\r\n"
              "(0.4) \tFRM*win@promo.h1.h2\r\n"
              "(0.4) \tFRM*promo\r\n"
              "(0.4) \tFRM*.h1\r\n"
              "(0.4) \tFRM*.h2\r\n"
              "(0.4) \tCT*text/html; charset=us-ascii\r\n"
              "(0.4) \tRCT*from relay.h3 (relay.h3 [10.0.0.1]) by mx.h4\r\n"
              "(0.4) \tfrom relay.h3\r\n"
              "(0.6) \tCT*text/html\r\n"
              "(0.9) \tSUB*Win\r\n"
              "(0.99) \tSUB*prize!!\r\n"
              "(0.99) \tFRM*promo.h1.h2\r\n"
              "(0.99) \tURL*promo.h1.h2\r\n");
    EXPECT_EQ(bayes.MessageHash().HighWater, 19);
}

TEST_F(Classifier, EqualDistancesGoToTheSpamSide) {
    modSubs::SpamSettings().HeaderWords = 1;
    WordTable({{"FRM*abc@h.xyz", 0.25f}, {"FRM*h.xyz", 0.75f}});
    clsMessage m = Msg("abc@h.xyz");
    EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), 0.75f);
}

TEST_F(Classifier, NoWordsToAverageGivesTheFloor) {
    modSubs::SpamSettings().HeaderWords = 0;
    WordTable({{"FRM*abc@h.xyz", 0.99f}});
    clsMessage m = Msg("abc@h.xyz");
    EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), 0.01f);
}

// ---- adjustments ----

TEST_F(Classifier, SenderNameNotInTheAddress) {
    struct Case { const char* from; float tokens; float score; };
    for (const Case& c : {Case{"John Smith <js@h.xyz>", 0.5f, 0.75f}, Case{"John Smith <john@h.xyz>", 0.5f, 0.5f},
                          Case{"John Smith <js@h.xyz>", 0.99f, 0.99f},    // 0.99 gets no penalty
                          Case{"John Smith <js@h.xyz>", 0.98f, 0.99f}}) {  // 1.23 clamped
        clsMessage m = Msg(c.from);
        AllTokensAt(m, c.tokens);
        bayes.ForceRefresh();
        EXPECT_FLOAT_EQ(bayes.Spamminess(m, false), c.score) << c.from << " " << c.tokens;
    }
}

TEST_F(Classifier, AContactLowersAScoreAboveTheLowerThreshold) {
    auto c = std::make_shared<clsContact>();
    c->strName = "John Smith";
    c->strEmail = "JS@h.xyz";   // the book compares without regard to case
    book.AddContact(c);
    for (auto [tokens, score] : {std::pair{0.8f, 0.55f}, std::pair{0.4f, 0.65f}}) {
        clsMessage m = Msg("John Smith <js@h.xyz>");
        AllTokensAt(m, tokens);
        bayes.ForceRefresh();
        EXPECT_NEAR(bayes.Spamminess(m, false), score, 1e-6) << tokens;
    }
    // Only the address matching is no contact.
    clsMessage other = Msg("Johnny <js@h.xyz>");
    AllTokensAt(other, 0.8f);
    bayes.ForceRefresh();
    EXPECT_NEAR(bayes.Spamminess(other, false), 0.99f, 1e-6);
}

// ---- building the word table ----

TEST_F(Classifier, ProbabilitiesFromTheCounts) {
    CountFile("HashGood.dat", 100, {{"mixed", 4}, {"goodonly", 2}, {"once good", 1}, {"zero", 0}});
    CountFile("HashBad.dat", 50, {{"mixed", 10}, {"spamonly", 2}, {"spamonce", 1}, {"once good", 5}, {"zero", 0}});
    bayes.RecreateWordHash();
    EXPECT_EQ(Built(), (std::map<std::string, float>{{"mixed", 0.83f}, {"goodonly", 0.01f}, {"spamonly", 0.99f}}));
    // The word table's own count line stays as it was: it was never loaded.
    EXPECT_EQ(TempFolder::read(dir.file("HashTable.dat")).substr(0, 20), "Count, String\r\n 0 \r\n");
}

TEST_F(Classifier, ProbabilityRoundingToOneAndEmptyCountsCountOneMail) {
    CountFile("HashGood.dat", 1000, {{"nearly", 2}});
    CountFile("HashBad.dat", 1000, {{"nearly", 500}});
    bayes.RecreateWordHash();
    EXPECT_EQ(Built()["nearly"], 1.0f);

    CountFile("HashGood.dat", 0, {{"k", 2}});
    CountFile("HashBad.dat", 0, {{"k", 2}});
    frmBayesFilter fresh;
    fresh.setFilterFolder(dir.path());
    fresh.RecreateWordHash();
    EXPECT_EQ(Built()["k"], 0.5f);

    // Only a count of 0 counts as one message; a negative count line is taken as it stands:
    // (3 / 1) / (2 / -2 + 3 / 1) = 1.5.
    CountFile("HashGood.dat", -2, {{"k", 2}});
    CountFile("HashBad.dat", 1, {{"k", 3}});
    frmBayesFilter negative;
    negative.setFilterFolder(dir.path());
    negative.RecreateWordHash();
    EXPECT_EQ(Built()["k"], 1.5f);
}

// ---- training ----

TEST_F(Classifier, FirstJunkMarkingWithoutCountFilesKeepsItsCounts) {
    clsMessage spam = Msg("Promo <deals@spam.test>", "cheap cheap");
    bayes.AddToJunk(spam);
    bayes.AddToJunk(spam);
    EXPECT_EQ(bayes.BadHash().NumberMails, 2);
    EXPECT_EQ(Counts(bayes.BadHash())["SUB*cheap"], 2);   // once a message, however often it occurs
    clsMessage good = Msg("Alice <alice@home.test>", "notes");
    bayes.RemoveFromJunk(spam);
    bayes.RemoveFromJunk(good);
    EXPECT_EQ(Counts(bayes.BadHash())["SUB*cheap"], 2);   // nothing is taken from the other table
    EXPECT_EQ(Counts(bayes.GoodHash())["SUB*cheap"], 1);

    bayes.RecreateWordHash();
    clsHashTable bad;
    bad.LoadTable(dir.file("HashBad.dat"));
    EXPECT_EQ(bad.NumberMails, 2);
    EXPECT_EQ(Counts(bad)["FRM*Promo"], 2);
    EXPECT_EQ(Counts(bad).count("URL*x"), 0u);
    // cheap: twice in spam, once in good (below the minimum): no word.
    EXPECT_EQ(Built().count("SUB*cheap"), 0u);
    EXPECT_EQ(Built().count("SUB*cheap cheap"), 0u);
}

// A header that carries letters without a charset, marked as junk in three sessions of the program.
TEST_F(Classifier, TrainingTheSameMessageInThreeSessionsCountsOneRecordThreeTimes) {
    // One run of the program: the message marked, the tables written, the program ended.
    auto session = [this](bool junk) {
        frmBayesFilter program;
        program.setFilterFolder(dir.path());
        clsMessage m;
        m.CreateFromText("From: Promo <deals@spam.test>\r\nSubject: offer\r\nX-Note: Gr\xfc\xdf" "e\r\n\r\nbody\r\n",
                         false);
        junk ? program.AddToJunk(m) : program.RemoveFromJunk(m);
        program.RecreateWordHash();
    };
    for (int i = 0; i < 3; ++i) session(true);
    clsHashTable bad;
    ASSERT_EQ(bad.LoadTable(dir.file("HashBad.dat")), clsHashTable::LoadOutcome::Loaded);
    EXPECT_EQ(bad.NumberMails, 3);
    const auto records = filter_testing::Records(bad);
    std::map<std::string, int> seen;
    for (const auto& [key, count] : records) {
        EXPECT_EQ(count, 3) << key;
        EXPECT_EQ(++seen[key], 1) << key;
    }
    EXPECT_EQ(seen.count("HDR*Gr\xc3\xbc\xc3\x9f" "e"), 1u);
    EXPECT_TRUE(platform::IsUtf8(TempFolder::read(dir.file("HashBad.dat"))));

    // A count file of the older kind, with the word under both spellings: trained once more, it
    // holds one record with every count added.
    dir.write("HashGood.dat", "Count, String\r\n 2 \r\n 1 , HDR*Gr\xfc\xdf" "e\r\n 1 , HDR*Gr\xc3\xbc\xc3\x9f" "e\r\n");
    session(false);
    const std::string good = TempFolder::read(dir.file("HashGood.dat"));
    EXPECT_NE(good.find(" 3 , HDR*Gr\xc3\xbc\xc3\x9f" "e\r\n"), std::string::npos) << good;
    EXPECT_EQ(good.find("Gr\xfc"), std::string::npos) << good;
    EXPECT_EQ(good.find("Gr\xc3\xbc\xc3\x9f" "e"), good.rfind("Gr\xc3\xbc\xc3\x9f" "e")) << good;
}

// Spam marked twice in one run writes the good-mail table too, before any good mail was marked.
TEST_F(Classifier, ACountTableWrittenBeforeItsSideWasTrainedCountsNoMessage) {
    clsMessage spam = Msg("Promo <deals@spam.test>", "cheap pills");
    bayes.AddToJunk(spam);
    bayes.RecreateWordHash();
    bayes.AddToJunk(spam);
    bayes.RecreateWordHash();
    ASSERT_EQ(TempFolder::read(dir.file("HashGood.dat")), "Count, String\r\n 0 \r\n");

    frmBayesFilter later;
    later.setFilterFolder(dir.path());
    clsMessage good = Msg("Alice Brown <alice@home.test>", "lunch");
    later.RemoveFromJunk(good);
    EXPECT_EQ(later.GoodHash().NumberMails, 1);
    EXPECT_EQ(later.TrainingNeeded().good, frmBayesFilter::kMessagesToJudge - 1);
    EXPECT_EQ(later.TrainingNeeded().spam, frmBayesFilter::kMessagesToJudge - 2);
}

TEST_F(Classifier, AnExistingWordTableIsNeverReplacedByAnEmptyOne) {
    WordTable({{"SUB*keep", 0.99f}}, 7);
    const std::string before = TempFolder::read(dir.file("HashTable.dat"));
    clsMessage spam = Msg("", "single");
    bayes.AddToJunk(spam);   // counts of 1 stay below the minimum of 2
    bayes.RecreateWordHash();
    EXPECT_EQ(TempFolder::read(dir.file("HashTable.dat")), before);
    EXPECT_TRUE(bayes.GoodHashLoaded);
    EXPECT_FALSE(TempFolder::read(dir.file("HashBad.dat")).empty());
    clsMessage m = Msg("x@h.xyz", "keep");
    bayes.Spamminess(m, false);
    EXPECT_EQ(Counts(bayes.WordHash())["SUB*keep"], 0.99f);   // the kept table is read again
}

TEST_F(Classifier, UnreadableCountFileIsNeitherOverwrittenNorBuiltFrom) {
    CountFile("HashGood.dat", 3, {{"SUB*hello", 3}});
    const std::string before = TempFolder::read(dir.file("HashGood.dat"));
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Open, "HashGood.dat", EIO);
        faults.fail(platform::FileOp::Read, "HashGood.dat", EIO);
        clsMessage good = Msg("", "hello");
        bayes.RemoveFromJunk(good);
        bayes.RecreateWordHash();
    }
    EXPECT_FALSE(bayes.GoodHashLoaded);
    EXPECT_EQ(TempFolder::read(dir.file("HashGood.dat")), before);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("HashTable.dat"))));
}

TEST_F(Classifier, CountFilesWithLinuxLineEndsKeepEveryRecordThroughJunkMarking) {
    std::string good = "Count, String\n 40 \n";
    for (int i = 0; i < 300; ++i) good += " 3 , SUB*word" + std::to_string(i) + "\n";
    dir.write("HashGood.dat", good);
    clsMessage m = Msg("", "hello");
    bayes.RemoveFromJunk(m);
    bayes.RecreateWordHash();
    clsHashTable back;
    ASSERT_EQ(back.LoadTable(dir.file("HashGood.dat")), clsHashTable::LoadOutcome::Loaded);
    EXPECT_EQ(back.NumberMails, 41);
    EXPECT_GT(Counts(back).size(), 300u);
    EXPECT_EQ(Counts(back)["SUB*word299"], 3);
    EXPECT_EQ(Counts(back)["SUB*hello"], 1);
}

TEST_F(Classifier, ACountFileThatHoldsNoRecordIsNeverWrittenOver) {
    const std::string page = "<html>\r\n<body>\r\nmoved</body>\r\n</html>\r\n";
    dir.write("HashBad.dat", page);
    clsMessage spam = Msg("Promo <deals@spam.test>", "cheap cheap");
    bayes.AddToJunk(spam);
    bayes.RecreateWordHash();
    EXPECT_FALSE(bayes.BadHashLoaded);
    EXPECT_EQ(TempFolder::read(dir.file("HashBad.dat")), page);
}

TEST_F(Classifier, ACountFileThatCannotBeWrittenIsReportedByTheWriteAlone) {
    CountFile("HashGood.dat", 3, {{"SUB*hello", 3}});
    const std::string before = TempFolder::read(dir.file("HashGood.dat"));
    clsMessage good = Msg("", "hello");
    bayes.RemoveFromJunk(good);
    const std::string logFile = SharedLog().CurrentLogFilename();
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    SharedLog().WriteActionsToLog();
    const size_t earlier = TempFolder::read(dir.file("log.txt")).size();
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Write, "HashGood.dat", ENOSPC);
        bayes.RecreateWordHash();
    }
    SharedLog().WriteActionsToLog();
    const std::string log = TempFolder::read(dir.file("log.txt")).substr(earlier);
    SharedLog().OverrideLogFilename(logFile);
    EXPECT_NE(log.find("in WriteHashTable of module clsHashTable"), std::string::npos) << log;
    EXPECT_EQ(log.find("in RecreateWordHash of module frmBayesFilter"), std::string::npos) << log;
    EXPECT_EQ(TempFolder::read(dir.file("HashGood.dat")), before);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir.file("HashTable.dat"))));   // the build went on
}

TEST_F(Classifier, TrainingOnOneSetAndScoringAnother) {
    modSubs::SpamSettings().HeaderWords = 5;
    const int before = frmBayesFilter::kMessagesToJudge;
    filter_testing::TrainedBefore(dir, before, before);
    for (const char* s : {"cheap pills now", "cheap rolex today", "cheap meds here"}) {
        clsMessage m = Msg("Promo <deals@spam.test>", s);
        bayes.AddToJunk(m);
    }
    for (const char* s : {"meeting notes", "meeting agenda", "lunch plans"}) {
        clsMessage m = Msg("Alice Brown <alice@home.test>", s);
        bayes.RemoveFromJunk(m);
    }
    bayes.RecreateWordHash();
    bayes.LoadWordHash();

    clsMessage spam = Msg("Promo <deals@spam.test>", "cheap watches");
    EXPECT_FLOAT_EQ(bayes.Spamminess(spam, false), 0.99f);
    EXPECT_EQ(spam.SpamSplit,
              "(0.4) \tSUB*cheap watches\r\n(0.4) \tSUB*watches\r\n(0.4) \tSB-LN*cheap_watches\r\n"
              "(0.5) \tFRM*.test\r\n(0.99) \tSUB*cheap\r\n(0.99) \tFRM*Promo\r\n(0.99) \tFRM*deals@spam.test\r\n"
              "(0.99) \tFRM*spam.test\r\n(0.99) \tFRM*spam\r\n");

    clsMessage good = Msg("Alice Brown <alice@home.test>", "meeting");
    EXPECT_FLOAT_EQ(bayes.Spamminess(good, false), 0.01f);
    EXPECT_EQ(good.SpamSplit.substr(0, 20), "(0.01) \tSUB*meeting\r");
}

// Everything in one mailbox shares the user's address, the provider's servers and the Received
// lines they add; only the senders and subjects differ.
clsMessage Delivered(const std::string& from, const std::string& subject) {
    clsMessage m;
    m.CreateFromText("Received: from relay.isp.test (relay.isp.test [192.0.2.7]) by pop.isp.test\r\n"
                     "Received: from mx.isp.test by relay.isp.test\r\n"
                     "To: Jo Smith <jo@isp.test>\r\nFrom: " + from + "\r\nSubject: " + subject +
                         "\r\nX-Mailer: Mailer 2.1\r\nContent-Type: text/plain\r\n\r\nbody\r\n",
                     true);
    return m;
}

TEST_F(Classifier, WordsEveryMessageSharesDecideNothing) {
    const char* spam[][2] = {{"Pharmacy <rx@pills.test>", "cheap pills now"},
                             {"Pharmacy <rx@pills.test>", "cheap pills today"},
                             {"Winner <prize@lotto.test>", "you have won"},
                             {"Loans <offer@cash.test>", "cash today"}};
    for (auto& [from, subject] : spam) {
        clsMessage m = Delivered(from, subject);
        bayes.AddToJunk(m);
    }
    bayes.RecreateWordHash();
    bayes.LoadWordHash();

    // Spam alone has been marked: the table has nothing to weigh the shared words against, and
    // the boss's request must not be judged by them.
    clsMessage boss = Delivered("Ann Boss <ann@work.test>", "figures for Monday");
    EXPECT_EQ(bayes.Spamminess(boss, false), frmBayesFilter::kNeutralScore);
    clsMessage again = Delivered("Pharmacy <rx@pills.test>", "cheap pills now");
    EXPECT_EQ(bayes.Spamminess(again, false), frmBayesFilter::kNeutralScore);
    // Nor after a restart, when the count tables are still on disk only.
    {
        frmBayesFilter restarted;
        restarted.setFilterFolder(dir.path());
        restarted.setAddressBook(&book);
        clsMessage invoice = Delivered("Billing <billing@supplier.test>", "invoice 1043");
        EXPECT_EQ(restarted.Spamminess(invoice, false), frmBayesFilter::kNeutralScore);
    }

    // Good mail trained as well, but too little of it: still no judgement.
    clsMessage first = Delivered("Colleague Tom <tom@work.test>", "minutes of the meeting");
    bayes.RemoveFromJunk(first);
    bayes.RecreateWordHash();
    bayes.LoadWordHash();
    clsMessage boss1 = Delivered("Ann Boss <ann@work.test>", "figures for Monday");
    EXPECT_EQ(bayes.Spamminess(boss1, false), frmBayesFilter::kNeutralScore);

    // Once enough mail is trained on both sides, the shared words (in every message of either
    // side) weigh the same on both and the senders and subjects decide.
    const int n = frmBayesFilter::kMessagesToJudge;
    filter_testing::TrainedBefore(dir, n - 2, 2 * n - 4);
    bayes.GoodHashLoaded = bayes.BadHashLoaded = false;
    for (auto& [from, subject] : spam) {
        clsMessage m = Delivered(from, subject);
        bayes.AddToJunk(m);
    }
    for (const char* subject : {"minutes of the meeting", "lunch on friday"}) {
        clsMessage m = Delivered("Colleague Tom <tom@work.test>", subject);
        bayes.RemoveFromJunk(m);
    }
    bayes.RecreateWordHash();
    bayes.LoadWordHash();
    EXPECT_FLOAT_EQ(Built()["TO*jo@isp.test"], 0.5f);
    clsMessage boss2 = Delivered("Ann Boss <ann@work.test>", "figures for Monday");
    EXPECT_LT(bayes.Spamminess(boss2, false), modSubs::SpamSettings().SaveToSpamScore) << boss2.SpamSplit;
    clsMessage spamAgain = Delivered("Pharmacy <rx@pills.test>", "cheap pills now");
    EXPECT_GE(bayes.Spamminess(spamAgain, false), modSubs::SpamSettings().SaveToSpamScore) << spamAgain.SpamSplit;
}

// ---- training on a mailbox ----

// One user's mailbox: ordinary mail (friends, work, mailing lists, shops and services) and spam.
std::vector<std::string> Mailbox(const char* side) {
    std::vector<std::string> out;
    const QDir folder(QStringLiteral(CORVEX_TEST_DATA "/corpus/") + QString::fromLatin1(side));
    for (const QString& name : folder.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
        out.push_back(TempFolder::read(folder.filePath(name).toStdString()));
    return out;
}

// Trains a classifier of its own folder on the first `junk` spam messages and on `good` ordinary
// messages from `firstGood` on.
struct Trained {
    Trained(const std::vector<std::string>& spam, int junk, const std::vector<std::string>& ham, int good,
            int firstGood = 0) {
        bayes.setFilterFolder(dir.path());
        for (int i = 0; i < junk; ++i) Mark(spam[size_t(i)], true);
        for (int i = firstGood; i < firstGood + good; ++i) Mark(ham[size_t(i)], false);
        bayes.RecreateWordHash();
        bayes.LoadWordHash();
    }
    void Mark(const std::string& text, bool junk) {
        clsMessage m;
        m.CreateFromText(text, false);
        junk ? bayes.AddToJunk(m) : bayes.RemoveFromJunk(m);
    }
    // Scored as a download judges it: from its header alone, then whole; the higher of the two.
    float Score(const std::string& text) {
        clsMessage header;
        header.CreateFromText(text, true);
        header.HeaderOnly = true;
        clsMessage whole;
        whole.CreateFromText(text, false);
        return std::max(bayes.Spamminess(header, false), bayes.Spamminess(whole, false));
    }
    ProgramFolder dir;
    frmBayesFilter bayes;
};

TEST(ClassifierMailbox, AFewMarkingsNeverCondemnOrdinaryMail) {
    modSubs::SpamSettings() = modSubs::SpamSettingValues();
    const std::vector<std::string> ham = Mailbox("ham"), spam = Mailbox("spam");
    ASSERT_EQ(ham.size(), 200u);
    // The one good message marked may be a plain letter or a newsletter (whose multipart header
    // gives no header words, so every header word of the spam looks like spam alone).
    struct Case {
        int junk, good, firstGood;
    };
    for (const Case& c : {Case{4, 1, 0}, Case{4, 1, 1}, Case{10, 3, 0}}) {
        SCOPED_TRACE(std::to_string(c.junk) + " junk, " + std::to_string(c.good) + " good from ham " +
                     std::to_string(c.firstGood + 1));
        Trained t(spam, c.junk, ham, c.good, c.firstGood);
        for (size_t i = size_t(c.firstGood + c.good); i < ham.size(); ++i) {
            const float s = t.Score(ham[i]);
            EXPECT_LT(s, modSubs::SpamSettings().Spamminess) << "ham " << i + 1;
            EXPECT_EQ(s, frmBayesFilter::kNeutralScore) << "ham " << i + 1;
        }
        EXPECT_EQ(t.Score(spam[size_t(c.junk)]), frmBayesFilter::kNeutralScore);
        EXPECT_EQ(t.bayes.TrainingNeeded().good, frmBayesFilter::kMessagesToJudge - c.good);
        EXPECT_EQ(t.bayes.TrainingNeeded().spam, frmBayesFilter::kMessagesToJudge - c.junk);
    }
}

TEST(ClassifierMailbox, JudgesOnceEachSideHasEnoughMessages) {
    modSubs::SpamSettings() = modSubs::SpamSettingValues();
    const std::vector<std::string> ham = Mailbox("ham"), spam = Mailbox("spam");
    const int n = frmBayesFilter::kMessagesToJudge;
    Trained t(spam, n, ham, n - 1);
    EXPECT_EQ(t.Score(spam[size_t(n)]), frmBayesFilter::kNeutralScore);
    EXPECT_EQ(t.bayes.TrainingNeeded().good, 1);
    EXPECT_EQ(t.bayes.TrainingNeeded().spam, 0);

    t.Mark(ham[size_t(n - 1)], false);
    t.bayes.RecreateWordHash();
    t.bayes.LoadWordHash();
    EXPECT_EQ(t.bayes.TrainingNeeded().good, 0);
    for (size_t i = size_t(n); i < ham.size(); ++i)
        EXPECT_LT(t.Score(ham[i]), modSubs::SpamSettings().Spamminess) << "ham " << i + 1;
    size_t blocked = 0;
    for (size_t i = size_t(n); i < spam.size(); ++i) blocked += t.Score(spam[i]) >= modSubs::SpamSettings().Spamminess;
    EXPECT_GE(blocked, (spam.size() - size_t(n)) * 3 / 4);
}

// ---- building from a folder ----

// Message files as the mail store keeps them: a read message carries its read mark and a lower-case
// name, an unread one neither; the store's own reader decides which is which.
TEST_F(Classifier, UpdateFromUnreadCountsUnreadSpamAndEveryFile) {
    for (int i = 0; i < 10; ++i) {
        const bool unread = i < 4;
        std::string name = (unread ? "SPAM" : "spam") + std::to_string(i) + (unread ? ".EML" : ".eml");
        dir.write("Messages/SpamBayes/" + name,
                  "From: x@h.xyz\r\nSubject: word" + std::to_string(i) + " word" + std::to_string(i) +
                      (unread ? "" : "\r\nX-Message-Read: 1") + "\r\n\r\nbody http://h" + std::to_string(i) +
                      ".xyz/ end\r\n");
    }
    bayes.UpdateFromUnread();
    std::map<std::string, float> bad = Counts(bayes.BadHash());
    EXPECT_EQ(bayes.BadHash().NumberMails, 10);
    for (int i = 0; i < 10; ++i) {
        const std::string w = "SUB*word" + std::to_string(i);
        EXPECT_EQ(bad.count(w) ? bad[w] : 0.f, i < 4 ? 2.f : 0.f) << w;   // every occurrence counts here
    }
    EXPECT_EQ(bad["URL*h0.xyz"], 1);
    // Progress goes to the window's status strip through the shared display, without showing it:
    // the closing "1 of 1" fills the bar.
    auto* status = bayes.findChild<PictureBox*>("picStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_GT(status->Redraws(), 0);
    EXPECT_EQ(status->Image().pixelColor(1, 1), PictureBox::FromColour(cSharedProgress::kBarGreen));
    EXPECT_FALSE(bayes.isVisible());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("HashBad.dat"))));   // not written here
}

// ---- settings ----

TEST(SpamSettings, ReadWithDefaultsAndStoreTheCount) {
    cSHAREDSettings main;
    modSubs::SpamSettings() = modSubs::SpamSettingValues{0.5f, 0.5f, 1, 1};
    ASSERT_TRUE(modSubs::ReadSpamSettings(main).ok());
    EXPECT_FLOAT_EQ(modSubs::SpamSettings().Spamminess, 0.99f);
    EXPECT_FLOAT_EQ(modSubs::SpamSettings().SaveToSpamScore, 0.7f);
    EXPECT_EQ(modSubs::SpamSettings().HeaderWords, 12);
    EXPECT_EQ(modSubs::SpamSettings().SpamWordCount, 2);

    main.sSet("HeaderWords", "20");
    main.sSet("SpamWordCount", "70000");
    EXPECT_EQ(modSubs::ReadSpamSettings(main).error().number, errs::Overflow);
    EXPECT_EQ(modSubs::SpamSettings().HeaderWords, 20);

    EXPECT_EQ(modSubs::GlobalSpamCount(main), 0);
    modSubs::SaveSpamCount(main, 12);
    EXPECT_EQ(main.sGet("SpamCount").toString(), "12");
    EXPECT_EQ(modSubs::GlobalSpamCount(main), 12);
}

}  // namespace
