// The folder populator: the folder tree and a folder's message rows, raised as events in order.
#include <gtest/gtest.h>

#include "mail/model/clsCache.h"
#include "mail/model/clsMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/tests/StoreTestSupport.h"

using namespace store_testing;

namespace {

// Every event of the populator as one line, in the order raised.
struct Recorder {
    // Connects every populator signal to a lambda that appends one line to ev. The lambdas capture
    // this, so the mailer must be disconnected before a Recorder dies while the mailer lives on.
    explicit Recorder(clsMailer& m) {
        QObject::connect(&m, &clsMailer::ClearFolders, [this] { ev.push_back("ClearFolders"); });
        QObject::connect(&m, &clsMailer::AddFolder, [this](const std::string& n, const std::string& p, const std::string& d) {
            ev.push_back("AddFolder " + n + "|" + p + "|" + d);
        });
        QObject::connect(&m, &clsMailer::FinishedAddingFolders, [this] { ev.push_back("FinishedAddingFolders"); });
        QObject::connect(&m, &clsMailer::ClearMessages, [this] { ev.push_back("ClearMessages"); });
        // Records the subject with n/t and keeps the message itself in rows, so tests can read its
        // colour and other fields afterwards.
        QObject::connect(&m, &clsMailer::AddMessage, [this](const std::shared_ptr<clsMessage>& msg, qint32 n, qint32 t) {
            ev.push_back("AddMessage " + msg->Subject() + " " + std::to_string(n) + "/" + std::to_string(t));
            rows.push_back(msg);
        });
        QObject::connect(&m, &clsMailer::SomeUnreadMessages, [this] { ev.push_back("SomeUnreadMessages"); });
        QObject::connect(&m, &clsMailer::NoUnreadMessages, [this] { ev.push_back("NoUnreadMessages"); });
        QObject::connect(&m, &clsMailer::FinishedAddingMessages, [this](qint32 u, qint32 d) {
            ev.push_back("FinishedAddingMessages " + std::to_string(u) + " " + std::to_string(d));
        });
        QObject::connect(&m, &clsMailer::FolderMessageCount,
                         [this](qint32 c) { ev.push_back("FolderMessageCount " + std::to_string(c)); });
    }
    // Tests compare the whole vector, so both order and count of events matter.
    std::vector<std::string> ev;
    std::vector<std::shared_ptr<clsMessage>> rows;
};

// Puts X-Receive-Date first in the header. Each line in extra must end in "\r\n"; for example,
// Msg("Old", "2025-11-08 08:00:00", "X-Message-Read: 1\r\n") gives two header lines.
std::string Msg(const std::string& subject, const std::string& received, const std::string& extra = {}) {
    return MessageText(subject, "X-Receive-Date: " + received + "\r\n" + extra);
}

// Each test gets its own Store, and the clock is pinned to noon on 2025-12-09. So "Today" and
// "Yesterday" below are fixed days, and the colours the tests expect rest on that day.
struct PopulatorFixture : ::testing::Test {
    Store store;
    // The trailing slash lets a file name be appended directly, as in box + "A.EML".
    std::string box = modSubs::MessageStorePath + "/Box/";
    PopulatorFixture() { platform::SetFixedNow(QDateTime(QDate(2025, 12, 9), QTime(12, 0))); }
};

}  // namespace

TEST_F(PopulatorFixture, FolderTreeWithNestedAndSameNamedFolders) {
    // Inbox/Sub and Work/Sub share the name "Sub", and Work/Sub/Deep nests a third level.
    for (const char* f : {"Inbox/Sub", "Work/Sub", "Work/Sub/Deep", "Zed"}) QDir().mkpath(QString::fromStdString(modSubs::MessageStorePath + "/" + f));
    clsMailer mailer;
    Recorder r(mailer);
    // Unforced: no list files exist yet, so the tree is walked and both files are written.
    mailer.PopulateFolders(false);
    const std::string list = ReadFile(modSubs::FolderListFile);
    // Paths are relative to the store, end in "/", are joined by CRLF and sorted, so "Inbox/Sub/"
    // falls right after "Inbox/".
    EXPECT_EQ(list, "Archive/\r\nDeleted/\r\nInbox/\r\nInbox/Sub/\r\nOutbox/\r\nSent Items/\r\nSpamBayes/\r\n"
                    "SpamBayes/BayesOld/\r\nWork/\r\nWork/Sub/\r\nWork/Sub/Deep/\r\nZed/\r\n");
    // Holds name/parent pairs. The parent is a bare name, such as "Sub" under "Inbox" and "Deep"
    // under "Sub", and top-level folders have the parent "Folders".
    EXPECT_EQ(ReadFile(modSubs::FolderNamesFile),
              "Archive\r\nFolders\r\nDeleted\r\nFolders\r\nInbox\r\nFolders\r\nSub\r\nInbox\r\nOutbox\r\nFolders\r\n"
              "Sent Items\r\nFolders\r\nSpamBayes\r\nFolders\r\nBayesOld\r\nSpamBayes\r\nWork\r\nFolders\r\nSub\r\nWork\r\n"
              "Deep\r\nSub\r\nZed\r\nFolders\r\n");
    // The root "Folders" has an empty parent and the store path as its third field. Every other
    // folder has an empty third field and follows the order of the names file.
    const std::vector<std::string> expected = {
        "ClearFolders",
        "AddFolder Folders||" + modSubs::MessageStorePath,
        "AddFolder Archive|Folders|", "AddFolder Deleted|Folders|", "AddFolder Inbox|Folders|",
        "AddFolder Sub|Inbox|", "AddFolder Outbox|Folders|", "AddFolder Sent Items|Folders|",
        "AddFolder SpamBayes|Folders|", "AddFolder BayesOld|SpamBayes|", "AddFolder Work|Folders|",
        "AddFolder Sub|Work|", "AddFolder Deep|Sub|", "AddFolder Zed|Folders|",
        "FinishedAddingFolders"};
    EXPECT_EQ(r.ev, expected);

    // The list files stand until a forced walk makes them again; a blank name skips its pair.
    QDir().mkpath(QString::fromStdString(modSubs::MessageStorePath + "/New"));
    // Three pairs, the second with a whitespace-only name, "  ".
    WriteFile(modSubs::FolderNamesFile, "Inbox\r\nFolders\r\n  \r\nFolders\r\nSub\r\nInbox\r\n");
    r.ev.clear();
    // Still unforced, so the rewritten names file is read as it stands: New, made on disk just
    // above, is absent and the blank pair yields no event.
    mailer.PopulateFolders(false);
    EXPECT_EQ(r.ev, (std::vector<std::string>{"ClearFolders", "AddFolder Folders||" + modSubs::MessageStorePath,
                                              "AddFolder Inbox|Folders|", "AddFolder Sub|Inbox|", "FinishedAddingFolders"}));
    r.ev.clear();
    // A forced walk reads the disk again, so New appears.
    mailer.PopulateFolders(true);
    EXPECT_NE(std::find(r.ev.begin(), r.ev.end(), "AddFolder New|Folders|"), r.ev.end());
}

TEST_F(PopulatorFixture, ListingRaisesItsEventsInOrderWithFiltersAndColours) {
    // The first file's tags hold a, b, an empty entry and A; the file names mix upper- and
    // lower-case extensions.
    WriteFile(box + "A.EML", Msg("Today", "2025-12-09 08:00:00", "X-Message-Tags: a,b,,A\r\n"));
    WriteFile(box + "B.EML", Msg("Yesterday", "2025-12-08 08:00:00", "X-Message-HighPriority: 1\r\nX-Message-Tags: B\r\n"));
    WriteFile(box + "c.eml", Msg("Old", "2025-11-08 08:00:00", "X-Message-Read: 1\r\nX-Message-HighPriority: 1\r\n"));
    WriteFile(box + "d.eml", Msg("Grey", "2025-11-25 08:00:00", "X-Message-Read: 1\r\n"));

    clsCache cache;
    // The cache is filled once from the folder and serves the fromCache pass.
    cache.FillCache(nullptr, "Box", box);
    clsMailer mailer;
    // Both listing paths must give the same rows, events and counts.
    for (bool fromCache : {true, false}) {
        Recorder r(mailer);
        auto run = [&](bool unreadOnly, bool highOnly, const std::string& tag, const std::string& search) {
            r.ev.clear();
            r.rows.clear();
            if (fromCache) mailer.PopulateFromCache(cache, unreadOnly, highOnly, tag, search);
            else mailer.PopulateMessageList(box, unreadOnly, highOnly, tag, search);
            // AddingMessages is already false on return, since the whole listing runs inside the
            // call.
            EXPECT_FALSE(mailer.AddingMessages);
            std::vector<std::string> subjects;
            for (auto& m : r.rows) subjects.push_back(m->Subject());
            // Sorted, since only which rows are listed is checked here, not their order.
            std::sort(subjects.begin(), subjects.end());
            return subjects;
        };
        EXPECT_EQ(run(false, false, "", ""), (std::vector<std::string>{"Grey", "Old", "Today", "Yesterday"}));
        EXPECT_EQ(r.ev.front(), "ClearMessages");
        EXPECT_EQ(r.ev[1], "FolderMessageCount 4");
        EXPECT_EQ(std::count(r.ev.begin(), r.ev.end(), "SomeUnreadMessages"), 1);
        // Two unread, Today and Yesterday, since neither has X-Message-Read.
        EXPECT_EQ(r.ev.back(), "FinishedAddingMessages 2 46000");
        // Expected colours depend on the fixed day set in the fixture.
        for (auto& m : r.rows) {
            const int32_t want = m->Subject() == "Today" ? 0x008000 : m->Subject() == "Yesterday" ? 0x595959
                               : m->Subject() == "Grey" ? 0x808080 : 0xA7A7A7;
            EXPECT_EQ(m->Colour(), want) << m->Subject();
        }
        // Five tag entries give two tags: the empty one is dropped, and names differing only in
        // case count once.
        EXPECT_EQ(mailer.TagsSeen.Count(), 2);
        EXPECT_TRUE(mailer.TagsSeen.Exists("a") && mailer.TagsSeen.Exists("B"));

        // With the second flag alone only Yesterday is listed, though Old also carries
        // X-Message-HighPriority; with both flags the two unread rows are listed.
        EXPECT_EQ(run(false, true, "", ""), std::vector<std::string>{"Yesterday"});
        EXPECT_EQ(run(true, true, "", ""), (std::vector<std::string>{"Today", "Yesterday"}));
        // Hidden by the tag filter, still counted as unread.
        EXPECT_EQ(run(false, false, "b", ""), (std::vector<std::string>{"Today", "Yesterday"}));
        // No row matches, yet the end event still reports 2 unread and SomeUnreadMessages is
        // raised: the counts cover the folder, not the filtered rows.
        EXPECT_EQ(run(false, false, "zzz", ""), std::vector<std::string>{});
        EXPECT_EQ(r.ev.back(), "FinishedAddingMessages 2 46000");
        EXPECT_NE(std::find(r.ev.begin(), r.ev.end(), "SomeUnreadMessages"), r.ev.end());
        // A search reads the headers from the files, also when asked of the cache.
        EXPECT_EQ(run(false, false, "", "SUBJECT: OLD"), std::vector<std::string>{"Old"});
        // The folder count stays 4 under a search.
        EXPECT_EQ(r.ev[1], "FolderMessageCount 4");
        // Drops this pass's Recorder connections so they neither double the next pass's events nor
        // touch a dead Recorder.
        QObject::disconnect(&mailer, nullptr, nullptr, nullptr);
    }
}

TEST_F(PopulatorFixture, RowsListedFromTheCacheFileAreReadFromItsTextUntilTheRecordIsUsed) {
    WriteFile(box + "A.EML", Msg("Today", "2025-12-09 08:00:00", "X-Message-Tags: a\r\n"));
    WriteFile(box + "b.eml", Msg("Old", "2025-11-08 08:00:00", "X-Message-Read: 1\r\nX-Message-Tags: work\r\n"));
    // A receive date not in yyyy-MM-dd form.
    WriteFile(box + "c.eml", Msg("Odd date", "9 Dec 2025", "X-Message-Read: 1\r\n"));
    {
        clsCache first;
        first.FillCache(nullptr, "Box", box);
        // Writes cache.xml, which fromFile then reads. The block destroys first before the next
        // fills.
        first.WriteCache(true);
    }
    clsCache fromFile, fromDisk;
    fromFile.FillCache(nullptr, "Box", box);
    // Deleting cache.xml makes fromDisk build its records from the message files.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(box + "cache.xml")));
    fromDisk.FillCache(nullptr, "Box", box);

    // The same rows, colours and counts as from records read from the files.
    clsMailer mailer;
    // Connects for one listing only and drops both handles afterwards, so repeated calls don't
    // append to earlier results.
    auto list = [&](clsCache& cache, const std::string& tag) {
        std::vector<MessageRef> rows;
        std::string end;
        auto a = QObject::connect(&mailer, &clsMailer::AddMessage,
                                  [&](const MessageRef& m, qint32, qint32) { rows.push_back(m); });
        auto b = QObject::connect(&mailer, &clsMailer::FinishedAddingMessages,
                                  [&](qint32 u, qint32 d) { end = std::to_string(u) + " " + std::to_string(d); });
        mailer.PopulateFromCache(cache, false, false, tag, "");
        QObject::disconnect(a);
        QObject::disconnect(b);
        return std::make_pair(rows, end);
    };
    auto [rows, end] = list(fromFile, "");
    auto [made, madeEnd] = list(fromDisk, "");
    EXPECT_EQ(end, madeEnd);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(made.size(), 3u);
    // Compares by index, so both caches must list the rows in the same order.
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows from the cache file stay unmade, yet give the same filename, colour, read state,
        // size and texts as made records.
        EXPECT_FALSE(rows[i].IsMade()) << i;
        EXPECT_EQ(rows[i].Filename(), made[i]->Filename());
        EXPECT_EQ(rows[i].Colour(), made[i].Colour()) << made[i]->Subject();
        EXPECT_EQ(rows[i].Read(), made[i]->Read());
        EXPECT_EQ(rows[i].Flags().size, made[i]->Size());
        for (RecordText t : {RecordText::From, RecordText::To, RecordText::Subject, RecordText::ReceiveDate,
                             RecordText::SendDate, RecordText::Tags})
            EXPECT_EQ(rows[i].Text(t), made[i].Text(t)) << i << " " << int(t);
    }
    EXPECT_TRUE(mailer.TagsSeen.Exists("work"));
    // The tag filter "WORK" matches the stored "work".
    EXPECT_EQ(list(fromFile, "WORK").first.size(), 1u);

    // A record is made once and shared: a change through the cache shows in the listed row.
    auto rowOf = [&](const std::string& subject) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Text(RecordText::Subject) == subject) return i;
        return rows.size();
    };
    const size_t today = rowOf("Today"), old = rowOf("Old");
    ASSERT_LT(today, rows.size());
    ASSERT_LT(old, rows.size());
    // get() yields the very record held in the cache's MailCol, not a separate one.
    const std::shared_ptr<clsMessage>& record = rows[today].get();
    EXPECT_EQ(record.get(), fromFile.MailCol.Find("A.EML").get());
    EXPECT_EQ(record->Colour(), made[today].Colour());
    EXPECT_FALSE(rows[old].IsMade());
    // Marking the message through the cache makes its record, and the listed row sees it at once.
    fromFile.MarkMsgReadUnread("b.eml", false);
    EXPECT_TRUE(rows[old].IsMade());
    EXPECT_FALSE(rows[old].Read());
    // The name comes back as "B.EML" though the file was written as "b.eml".
    EXPECT_EQ(rows[old].Filename(), box + "B.EML");
}

TEST(StoredDates, TheDayIsReadAsTheGenericDateParserReadsIt) {
    // Includes impossible dates (Feb 29 in 2025, month 13, month 00, year 0000), short or
    // malformed text and other separators; DayOf must match the generic parser in each case,
    // invalid dates included.
    for (const char* text : {"2025-12-09 08:00:00", "2025-12-09", "2024-02-29 00:00:00", "2025-02-29 10:00:00",
                             "2025-13-01 10:00:00", "2025-00-10", "0000-01-01", "2025-1-09 10:00:00", "2025/12/09",
                             "9 Dec 2025", "", "2025-12-0", "20x5-12-09", "2025-12-09T08:00:00"}) {
        const std::string s = text;
        // Only the first ten characters are parsed; for example, "2025-12-09T08:00:00" is read as
        // "2025-12-09".
        const QDate generic = QDate::fromString(QString::fromLatin1(s.substr(0, std::min<size_t>(s.size(), 10)).c_str()),
                                                "yyyy-MM-dd");
        EXPECT_EQ(modMailSubs::DayOf(s), generic) << text;
    }
}

TEST_F(PopulatorFixture, EmptyAndAllReadFolders) {
    QDir().mkpath(QString::fromStdString(box));
    clsMailer mailer;
    Recorder r(mailer);
    mailer.PopulateMessageList(box, false, false, "", "");
    // An empty folder still raises all four events, ending with 0 unread.
    EXPECT_EQ(r.ev, (std::vector<std::string>{"ClearMessages", "FolderMessageCount 0", "NoUnreadMessages",
                                              "FinishedAddingMessages 0 0"}));
    for (const char* n : {"a.eml", "b.eml", "c.eml"}) WriteFile(box + n, Msg(n, "2025-12-01 08:00:00", "X-Message-Read: 1\r\n"));
    r.ev.clear();
    // All three messages are read, so the unread-only listing adds no rows, while
    // FolderMessageCount still reports 3.
    mailer.PopulateMessageList(box, true, false, "", "");
    EXPECT_EQ(r.ev, (std::vector<std::string>{"ClearMessages", "FolderMessageCount 3", "NoUnreadMessages",
                                              "FinishedAddingMessages 0 0"}));
}

TEST_F(PopulatorFixture, StopAndANewListingEndTheRunningOneQuietly) {
    for (int i = 0; i < 5; ++i) WriteFile(box + "M" + std::to_string(i) + ".EML", Msg("N" + std::to_string(i), "2025-12-01 08:00:00"));
    clsMailer mailer;
    Recorder r(mailer);
    int added = 0;
    // Stops once the second row has been added.
    auto stopper = QObject::connect(&mailer, &clsMailer::AddMessage, [&] {
        if (++added == 2) mailer.StopPopulating();
    });
    mailer.PopulateMessageList(box, false, false, "", "");
    EXPECT_EQ(std::count_if(r.ev.begin(), r.ev.end(), [](auto& e) { return e.rfind("AddMessage", 0) == 0; }), 2);
    // A stopped listing raises no Finished event.
    EXPECT_EQ(std::count_if(r.ev.begin(), r.ev.end(), [](auto& e) { return e.rfind("Finished", 0) == 0; }), 0);
    EXPECT_FALSE(mailer.AddingMessages);
    QObject::disconnect(stopper);

    // A handler that starts another listing: the first raises nothing more for its folder.
    const std::string other = modSubs::InboxPath + "/";
    WriteFile(other + "X.EML", Msg("Other", "2025-12-01 08:00:00"));
    r.ev.clear();
    bool started = false;
    // Stops the running listing and starts another from inside its first AddMessage. The
    // connection stays, so started keeps later rows from starting yet another.
    QObject::connect(&mailer, &clsMailer::AddMessage, [&] {
        if (started) return;
        started = true;
        mailer.StopPopulating();
        mailer.PopulateMessageList(other, false, false, "", "");
    });
    mailer.PopulateMessageList(box, false, false, "", "");
    // The last event is the inner listing's; the outer one raises nothing more.
    EXPECT_EQ(r.ev.back(), "FinishedAddingMessages 1 45992");
    // One row from box, then one from the inner folder.
    EXPECT_EQ(std::count_if(r.ev.begin(), r.ev.end(), [](auto& e) { return e.rfind("AddMessage", 0) == 0; }), 2);
    EXPECT_FALSE(mailer.AddingMessages);
}
