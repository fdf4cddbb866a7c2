/*
 * Drives frmFilters::CheckMessage over messages built in memory and compares the whole verdict it
 * leaves on each one. The Judgement fixture gives a filter set fixed spam thresholds, a size
 * limit, an exclusive address for account 1, block and ignore lists and seven filters. Its scorer
 * lambda returns whatever score the current case chooses and counts how often it is asked. Of
 * copies a message's verdict fields into a Verdict, and Show turns one into a single line, so a
 * mismatch prints every field at once. Later tests replace the filters to check subject marking,
 * judging again, actions, destination paths, action parsing and the real classifier.
 */
#include <QApplication>
#include <functional>

#include "FilterSetTestSupport.h"
#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/model/clsMessage.h"
#include "shared/cSHAREDSettings.h"

using filterset_testing::FilterSetTest;

namespace {

using filterset_testing::Filter;

// Holds every field the judgement can set, in the order Of fills them. The defaults describe a
// message the set left green and unmarked, so a case lists fields only up to the last one it
// expects to change (tags last).
struct Verdict {
    int32_t colour = frmFilters::kGreen;
    std::string reason;
    bool deleted = false, ignored = false, suspicious = false, blockedSender = false, blockedRecip = false;
    std::string dest;
    float bayes = 0;
    std::string tags;
};

// Initialises the Verdict positionally, so the order of these values must follow the order of
// Verdict's fields.
Verdict Of(const clsMessage& m) {
    return {m.Colour(), m.FilterReason, m.Deleted(), m.Ignored, m.Suspicious, m.BlockedSender, m.BlockedRecip,
            m.DestFolder(), m.Bayes, m.Tags()};
}

// Booleans print as 0 or 1 and the score with std::to_string's six decimals, so scores are
// compared to that precision.
std::string Show(const Verdict& v) {
    return "colour " + std::to_string(v.colour) + " reason [" + v.reason + "] deleted " + std::to_string(v.deleted) +
           " ignored " + std::to_string(v.ignored) + " suspicious " + std::to_string(v.suspicious) + " blocked " +
           std::to_string(v.blockedSender) + "/" + std::to_string(v.blockedRecip) + " dest [" + v.dest + "] bayes " +
           std::to_string(v.bayes) + " tags [" + v.tags + "]";
}

class Judgement : public FilterSetTest {
protected:
    // The FilterSetTest base is built before any member, so folder already names the filter folder
    // when set is constructed from it. main is declared before set, so it exists when its address
    // is handed over.
    Judgement() : set(folder) {
        // A score of 0.99 or more counts as spam and one of 0.7 or more as suspicious, as the
        // threshold cases show. The limit of 500 appears in the reason as 'Over 500Kb'.
        modSubs::SpamSettings().Spamminess = 0.99f;
        modSubs::SpamSettings().SaveToSpamScore = 0.7f;
        main.sSet("MaxMailSize", Variant(500));
        main.sSet("Exclusive0_1", Variant(std::string("me@mine.example")));
        set.setMainSettings(&main);
        // Takes the place of the classifier's score. It counts each call and fails the test if
        // asked for a header-only score: the set asks for a full-message score even when the
        // message holds only headers. It returns whatever the current case put in score.
        set.setSpamScorer([this](clsMessage&, bool headerOnly) {
            ++scored;
            EXPECT_FALSE(headerOnly);
            return score;
        });

        set.BlockSender("blocked@spam.example");
        set.BlockSenderDomain("x@SpamDomain.example");
        set.BlockRecipDomain("old@oldalias.example");
        set.BlockRecip("gone@mine.example");
        set.IgnoreRecipient("list@mine.example");
        // Filters are tried in this order. Field and comparison names ignore case, as 'subject:'
        // and 'CNT' show. An empty cnt text matches anything, yet 'Odd comparison' never fires,
        // because plain mail still ends green; the set does not act on its 'contains' rule.
        set.Filters() = {
            Filter("Kill hard", {{"Subject:", "cnt", "viagra"}}, "100", "", true),
            Filter("Delete casino", {{"Subject:", "cnt", "casino"}}, "100"),
            Filter("Allow friends", {{"From:", "cnt", "friend.example"}}, "3"),
            Filter("Suspicious pills", {{"subject:", "CNT", "PILLS"}}, "200"),
            Filter("Work folder", {{"To:", "cnt", "work@mine.example"}}, "300", "/Work/"),
            Filter("Odd comparison", {{"Subject:", "contains", ""}, {"Subject:", "cnt", ""}}, "100"),
            Filter("Reports", {{"Subject:", "cnt", "report"}, {"Message Body", "!cnt", "zz-marker"}}, "700", "reports"),
        };
    }

    // Builds a message that passes every list and filter above: an unlisted sender, the exclusive
    // address as recipient, a plain subject and a size of 10. The case then changes it; a null
    // edit leaves it as built.
    static clsMessage Record(std::function<void(clsMessage&)> edit) {
        clsMessage m;
        m.setFrom("Someone <someone@ok.example>");
        m.setTo_Email("me@mine.example");
        m.setSubject("hello");
        m.setSize(10);
        if (edit) edit(m);
        return m;
    }

    cSHAREDSettings main;
    frmFilters set;
    float score = 0.1f;
    int scored = 0;
};

}  // namespace

// Lists come first and end the judgement; then the filters in order; then the score and the size.
TEST_F(Judgement, RecordsAgainstListsFiltersScoreAndSize) {
    using M = clsMessage;
    // scoreAsked says whether the scorer must be called exactly once. The verdict is compared in
    // full, including fields that a case leaves at their defaults.
    struct Case {
        const char* name;
        std::function<void(M&)> edit;
        float score;
        Verdict want;
        bool scoreAsked;
    };
    // In the cases below, grey goes with ignored messages, orange with deleted or spam ones,
    // purple with suspicious ones and red with messages stopped by a block list.
    const int32_t G = frmFilters::kGreen, R = frmFilters::kRed, Y = frmFilters::kGrey, O = frmFilters::kOrange,
                  P = frmFilters::kPurple;
    // A TAB opening the sender name is judged first, even for an ignored recipient; a TAB later in
    // the name does nothing. An ignored recipient, or account 1 mail missing its exclusive
    // address, ends grey ahead of a blocked sender. Blocks end red without a score. After a delete
    // without stop, later filters and the score still act: 0.995 adds /SpamBayes/ but keeps the
    // filter's reason. Folder (300) and tag (700) filters skip the score. A spam score deletes
    // only header-only mail. A size of 500 is not over the limit.
    const Case cases[] = {
        {"plain mail is scored", nullptr, 0.1f, {G, "Bayes: 0.1", false, false, false, false, false, "", 0.1f}, true},
        {"TAB opening the sender name",
         [](M& m) { m.setFrom("\tBank <blocked@spam.example>"), m.setTo_Email("list@mine.example"); }, 0,
         {R, "TAB in sender name", true, false, false, true, false, "", 0}, false},
        {"TAB inside the sender name", [](M& m) { m.setFrom("Bank\tTeam <x@ok.example>"); }, 0.25f,
         {G, "Bayes: 0.25", false, false, false, false, false, "", 0.25f}, true},
        {"ignored recipient wins over a blocked sender",
         [](M& m) { m.setFrom("blocked@spam.example"), m.setTo_Email("List@Mine.example"); }, 0,
         {Y, "", false, true, false, false, false, "", 0}, false},
        {"exclusive addresses missed wins over a blocked sender",
         [](M& m) { m.setFromAccount(1), m.setFrom("blocked@spam.example"), m.setTo_Email("other@mine.example"); }, 0,
         {Y, "", false, true, false, false, false, "", 0}, false},
        {"exclusive address found in CC", [](M& m) { m.setFromAccount(1), m.setCC("Me <ME@mine.example>"); }, 0.2f,
         {G, "Bayes: 0.2", false, false, false, false, false, "", 0.2f}, true},
        {"blocked sender", [](M& m) { m.setFrom("Spammer <Blocked@Spam.example>"); }, 0,
         {R, "Sender Blocked", true, false, false, true, false, "", 0}, false},
        {"empty From: the Sender header's address", [](M& m) { m.setFrom(""), m.setSender("blocked@spam.example"); }, 0,
         {R, "Sender Blocked", true, false, false, true, false, "", 0}, false},
        {"blocked sender domain", [](M& m) { m.setFrom("anyone@spamdomain.example"); }, 0,
         {R, "Domain Blocked", true, false, false, true, false, "", 0}, false},
        {"blocked recipient domain", [](M& m) { m.setTo_Email("a@OldAlias.example"); }, 0,
         {R, "Recip Domain Blocked", true, false, false, false, true, "", 0}, false},
        {"blocked recipient", [](M& m) { m.setTo_Email("Gone <gone@mine.example>"); }, 0,
         {R, "gone@mine.example Blocked", true, false, false, false, true, "", 0}, false},
        {"delete with stop skips the score and the size",
         [](M& m) { m.setSubject("cheap viagra"), m.setSize(900); }, 0.995f,
         {O, "Kill hard", true, false, false, false, false, "", 0}, false},
        {"delete then allow: the later filter's verdict and name stay",
         [](M& m) { m.setSubject("casino night"), m.setFrom("Pal <pal@friend.example>"); }, 0.1f,
         {G, "Allow friends", false, false, false, false, false, "", 0.1f}, true},
        {"delete without stop, then a high score", [](M& m) { m.setSubject("casino"); }, 0.995f,
         {O, "Delete casino", true, false, false, false, false, "/SpamBayes/", 0.995f}, true},
        {"suspicious rule, case-blind", [](M& m) { m.setSubject("Cheap Pills"); }, 0.1f,
         {P, "Suspicious pills", false, false, true, false, false, "", 0.1f}, true},
        {"subject rule matches the cleaned subject", [](M& m) { m.setSubject("p.i.l-l.s"); }, 0.1f,
         {P, "Suspicious pills", false, false, true, false, false, "", 0.1f}, true},
        {"folder filter skips the score", [](M& m) { m.setTo_Email("work@mine.example"); }, 0.999f,
         {G, "Work folder", false, false, false, false, false, "/Work/", 0}, false},
        {"tag filter: every rule holds", [](M& m) { m.setSubject("monthly report"); }, 0.999f,
         {G, "", false, false, false, false, false, "", 0, "reports"}, false},
        {"tag filter: the !cnt rule fails",
         [](M& m) { m.setSubject("monthly report"), m.StrippedBody = "see zz-marker"; }, 0.1f,
         {G, "Bayes: 0.1", false, false, false, false, false, "", 0.1f}, true},
        {"score at the upper threshold, header only", [](M& m) { m.HeaderOnly = true; }, 0.99f,
         {O, "Bayes: 0.99", true, false, false, false, false, "", 0.99f}, true},
        {"score at the upper threshold, full message", nullptr, 0.99f,
         {O, "Bayes: 0.99", false, false, false, false, false, "/SpamBayes/", 0.99f}, true},
        {"score at the lower threshold", [](M& m) { m.setSize(900); }, 0.7f,
         {P, "Bayes: 0.7", false, false, true, false, false, "/SpamBayes/", 0.7f}, true},
        {"over the size limit", [](M& m) { m.setSize(501); }, 0.1f,
         {Y, "Over 500Kb", false, true, false, false, false, "", 0.1f}, true},
        {"exactly the size limit", [](M& m) { m.setSize(500); }, 0.1f,
         {G, "Bayes: 0.1", false, false, false, false, false, "", 0.1f}, true},
    };
    // score and scored are reset for each case because the fixture's scorer reads and counts them.
    // SCOPED_TRACE adds the case name to any failure reported inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsMessage m = Record(c.edit);
        score = c.score;
        scored = 0;
        // With true as the second argument the set asks the scorer. The local-set test passes
        // false and gets no call.
        set.CheckMessage(m, true);
        EXPECT_EQ(Show(Of(m)), Show(c.want));
        EXPECT_EQ(scored, c.scoreAsked ? 1 : 0);
    }
}

// An action-200 rule puts 'SPAM: ' before the subject, both in the message's subject and in the
// Subject header of its raw text. A subject that already begins that way is not marked twice, but
// the message is still suspicious.
TEST_F(Judgement, SuspiciousRuleMarksTheSubjectAndTheRawTextOnce) {
    clsMessage m;
    m.CreateFromText("From: a@ok.example\r\nTo: me@mine.example\r\nSubject: pills\r\n\r\nbody\r\n", false);
    set.CheckMessage(m, true);
    EXPECT_EQ(m.Subject(), "SPAM: pills");
    EXPECT_NE(m.RawMessage().find("Subject: SPAM: pills"), std::string::npos);

    clsMessage again = Record([](clsMessage& r) { r.setSubject("SPAM: pills"); });
    set.CheckMessage(again, true);
    EXPECT_EQ(again.Subject(), "SPAM: pills");
    EXPECT_TRUE(again.Suspicious);
}

// The filters after a suspicious rule see the subject as that rule left it, in both its forms.
TEST_F(Judgement, RulesAfterASuspiciousRuleReadTheMarkedSubject) {
    // After 'Pills' marks the subject 'SPAM: pills', 'Not yet marked' fails because its !cnt text
    // is now present when case is ignored. 'Marked, cleaned' matches 'spam pills', which is found
    // only in the cleaned form of the marked subject, with its colon gone.
    set.Filters() = {Filter("Pills", {{"Subject:", "cnt", "pills"}}, "200"),
                     Filter("Not yet marked", {{"Subject:", "!cnt", "spam"}}, "400", "", true),
                     Filter("Marked, cleaned", {{"Subject:", "cnt", "spam pills"}}, "100", "", true)};
    clsMessage m = Record([](clsMessage& r) { r.setSubject("pills"); });
    set.CheckMessage(m, true);
    EXPECT_EQ(m.Subject(), "SPAM: pills");
    // The stopping delete keeps the earlier suspicious mark beside it, and as with any stop no
    // score is asked.
    EXPECT_EQ(Show(Of(m)), Show(Verdict{frmFilters::kOrange, "Marked, cleaned", true, false, true, false, false, "", 0}));
    EXPECT_EQ(scored, 0);
}

TEST_F(Judgement, JudgingAgainResetsTheVerdictAndKeepsTheRecordsOwnTags) {
    clsMessage m = Record([](clsMessage& r) {
        r.setSubject("monthly report");
        r.setTags("mine");
    });
    set.Filters() = {Filter("Blocker", {{"Subject:", "cnt", "report"}}, "100")};
    // With false the message is judged without a score; a delete filter leaves the message's own
    // tags alone.
    set.CheckMessage(m, false);
    ASSERT_TRUE(m.Deleted());
    EXPECT_EQ(m.Tags(), "mine") << "a verdict without a tag rule keeps the message's tags";

    // A tag rule replaces the tags; the last verdict's marks are gone.
    set.Filters() = {Filter("Reports", {{"Subject:", "cnt", "report"}}, "700", "reports")};
    // Judging the same message again starts from a fresh verdict: the earlier delete is gone, and
    // the tag rule's text replaces 'mine'.
    set.CheckMessage(m, false);
    EXPECT_EQ(Show(Of(m)), Show(Verdict{frmFilters::kGreen, "", false, false, false, false, false, "", 0, "reports"}));

    // With no filters the tags stay 'reports', because a tag verdict is written into the message's
    // own tags, which later judgements keep.
    set.Filters().clear();
    set.CheckMessage(m, false);
    EXPECT_EQ(m.Tags(), "reports");
}

TEST_F(Judgement, LocalSetWithoutTheScoreLeavesBayesZeroAndStillTestsTheSize) {
    // The Bayes of 0.5 set beforehand is reset to 0 because no score is asked; 800 is over the
    // limit of 500.
    clsMessage m = Record([](clsMessage& r) { r.setSize(800), r.Bayes = 0.5f; });
    set.CheckMessage(m, false);
    EXPECT_EQ(scored, 0);
    EXPECT_EQ(m.Bayes, 0);
    EXPECT_EQ(m.FilterReason, "Over 500Kb");
    EXPECT_FLOAT_EQ(set.MaxMailSize(), 500);

    // The set reads MaxMailSize from the main settings again on this check, and 0 turns the size
    // test off, so even a size of one million is not ignored.
    main.sSet("MaxMailSize", Variant(0));
    clsMessage big = Record([](clsMessage& r) { r.setSize(1e6f); });
    set.CheckMessage(big, false);
    EXPECT_FALSE(big.Ignored) << "a limit of 0 is no limit";
}

TEST_F(Judgement, ActionsForAttachmentsAndFilesToRunSkipTheScore) {
    // '4' sets AttachmentsFolder, as 500 does in the folder test below. The 600 action names the
    // file to run and stops, so 'Never reached' is never tried; its empty text would match any
    // headers and delete the message. Neither action deletes or colours the message, and the score
    // is skipped, although 0.999 would otherwise mark the message as spam.
    set.Filters() = {Filter("Save attachments", {{"Attachment Filenames", "cnt", ".pdf"}}, "4", "/Attach/"),
                     Filter("Run", {{"All Headers", "cnt", "X-Robot"}}, "600", "notify.sh", true),
                     Filter("Never reached", {{"All Headers", "cnt", ""}}, "100")};
    clsMessage m = Record([](clsMessage& r) {
        r.AddAttachment("invoice.pdf");
        r.setHeaders("X-Robot: yes\r\nSubject: hello");
    });
    score = 0.999f;
    set.CheckMessage(m, true);
    EXPECT_EQ(m.AttachmentsFolder, "/Attach/");
    EXPECT_EQ(m.RunThisFile, "notify.sh");
    EXPECT_FALSE(m.Deleted());
    EXPECT_EQ(scored, 0);
    EXPECT_EQ(m.Colour(), frmFilters::kGreen);
}

// Folders from rules files written elsewhere use '\\'; the verdict joins the store root with '/',
// while the filter keeps the text it was given and tags are never touched.
TEST_F(Judgement, FolderDestinationsWithBackslashesReachTheVerdictWithSlashes) {
    set.Filters() = {Filter("Club", {{"Subject:", "cnt", "newsletter"}}, "300", "\\Lists\\News"),
                     Filter("Keep", {{"Subject:", "cnt", "newsletter"}}, "500", "\\Attach\\"),
                     Filter("Tag", {{"Subject:", "cnt", "newsletter"}}, "700", "a\\b")};
    clsMessage m = Record([](clsMessage& r) { r.setSubject("Weekly Newsletter"); });
    set.CheckMessage(m, true);
    // '\\Lists\\News' becomes '/Lists/News' with no slash added at the end, while the trailing
    // '\\' of '\\Attach\\' becomes a trailing '/'.
    EXPECT_EQ(m.DestFolder(), "/Lists/News");
    EXPECT_EQ(m.AttachmentsFolder, "/Attach/");
    EXPECT_EQ(m.Tags(), "a\\b");
    EXPECT_EQ(set.Filters()[0]->DestFolder, "\\Lists\\News");
}

// An action is a decimal number (or an older digit); a text that only a C library reads as one is
// no action at all.
TEST_F(Judgement, ActionsAreDecimalNumbers) {
    // '0x64' and 'inf' are rejected although strtod reads them as 100 and infinity. '1E2' is 100
    // in exponent form, ' 100.2 ' with blanks and a fraction still deletes, '0' is the older digit
    // for delete, and an empty action does nothing. Every filter here stops, so only its own
    // action decides.
    struct Case { const char* action; bool deleted; };
    for (const Case& c : {Case{"0x64", false}, Case{"inf", false}, Case{"1E2", true}, Case{" 100.2 ", true},
                          Case{"0", true}, Case{"", false}}) {
        SCOPED_TRACE(c.action);
        set.Filters() = {Filter("Everything", {{"Subject:", "cnt", ""}}, c.action, "", true)};
        clsMessage m = Record(nullptr);
        set.CheckMessage(m, true);
        EXPECT_EQ(m.Deleted(), c.deleted);
    }
    // At least one rejected action text is logged as a type mismatch under CheckMessage; the test
    // does not check which one.
    EXPECT_NE(Log().find("Type mismatch (13) in CheckMessage of module frmFilters"), std::string::npos);
}

TEST_F(Judgement, AFilterSetWithoutScorerLogsAndGoesOn) {
    frmFilters bare(folder);
    bare.setMainSettings(&main);
    clsMessage m = Record(nullptr);
    bare.CheckMessage(m, true);
    // Without a scorer or a classifier, the set logs the missing object, records a score of 0 in
    // the reason and goes on to a green verdict.
    EXPECT_EQ(m.FilterReason, "Bayes: 0");
    EXPECT_EQ(m.Colour(), frmFilters::kGreen);
    EXPECT_NE(Log().find("Object required (424) in CheckMessage of module frmFilters"), std::string::npos);
}

// The program's classifier gives the score through the same step, asked for a full message.
TEST_F(Judgement, TheClassifierGivesTheScore) {
    // QApplication keeps argc by reference and reads argv later, so both are static so that they
    // outlive it. It is created only if no other test has made one already, since the classifier
    // has a window side.
    static int argc = 1;
    static char name[] = "judgement_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    // The classifier loads libHash.so from the program folder at run time, so it is copied in
    // beside the text library that the fixture placed. The blacklist holds 'lottery', a word in
    // this test's subject.
    QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libHash.so"), QString::fromStdString(dir.file("libHash.so")));
    dir.write("Filters/BlacklistedWords.txt", "lottery\r\n");
    frmBayesFilter classifier;
    classifier.setFilterFolder(folder);
    classifier.setMessageFolder(dir.path() + "/Messages");
    set.setClassifier(&classifier);

    clsMessage m = Record([](clsMessage& r) { r.setSubject("you won the lottery"); });
    // The expected score is taken on a copy, so that m reaches CheckMessage just as Record built
    // it.
    clsMessage copy = m;
    const float expected = classifier.Spamminess(copy, false);
    set.CheckMessage(m, true);
    EXPECT_FLOAT_EQ(m.Bayes, expected);
    // The fixture's lambda gets no call: once a classifier is set, the score comes from the
    // classifier.
    EXPECT_EQ(scored, 0);
}
