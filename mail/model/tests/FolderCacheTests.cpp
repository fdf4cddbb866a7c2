// The folder cache: filled from the message files, written to and read back from cache.xml, and
// kept in step with files that change behind its back.
#include <gtest/gtest.h>

#include "mail/model/StatusTextParent.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/tests/LongHeaderMail.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "testing/FileFaults.h"

#include <cerrno>
#include <map>

using namespace store_testing;

namespace {

class RecordingParent : public StatusTextParent {
public:
    bool ShowStatusText(const std::string& text) override {
        texts.push_back(text);
        return true;
    }
    std::vector<std::string> texts;
};

std::string Msg(const std::string& subject, const std::string& extra = {}) {
    return MessageText(subject, "X-Receive-Date: 2025-12-09 10:00:00\r\n" + extra);
}

struct CacheFixture : ::testing::Test {
    Store store;
    std::string inbox = modSubs::InboxPath;
    std::string cacheFile() const { return inbox + "/cache.xml"; }
    std::string put(const std::string& name, const std::string& text) {
        WriteFile(inbox + "/" + name, text);
        SetMtime(inbox + "/" + name, QDateTime(QDate(2025, 12, 9), QTime(10, 0, 0)));
        return inbox + "/" + name;
    }
};

}  // namespace

TEST_F(CacheFixture, FillFromFilesThenWriteInTheFileFormat) {
    put("HELLO (1).EML", Msg("Hello", "X-Message-HighPriority: 1\r\nX-Message-Tags: work,Urgent\r\n"));
    put("bye (2).eml", Msg("Bye", "X-Message-Read: 1\r\n"));
    put("notes.txt", "not a message");
    RecordingParent parent;
    clsCache cache;
    cache.FillCache(&parent, "Inbox", inbox);
    EXPECT_EQ(cache.Path(), inbox + "/");
    EXPECT_EQ(cache.MailFolderName(), "Inbox");
    EXPECT_TRUE(cache.CacheFilled());
    EXPECT_FALSE(cache.CacheFilling());
    ASSERT_EQ(cache.Count(), 2);
    EXPECT_EQ(parent.texts.front(), "Reading mail files");
    EXPECT_EQ(parent.texts.back(), "Tidying up");

    // A record that is as new as it gets holds just the nine elements always written.
    auto hello = cache.MailCol.Find("hello (1).eml");
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->HighPriority);
    EXPECT_EQ(hello->Tags(), "work,Urgent");

    cache.WriteCache(false);
    const std::string xml = ReadFile(cacheFile());
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<CORVEXCACHE>\r\n\t<CACHEVER>4</CACHEVER>\r\n\t<MESSAGES>\r\n";
    EXPECT_EQ(xml.substr(0, head.size()), head);
    const std::string tail = "\t</MESSAGES>\r\n</CORVEXCACHE>\r\n";
    EXPECT_EQ(xml.substr(xml.size() - tail.size()), tail);
    const std::string enc = [&] {
        std::string s;
        for (char c : inbox) {
            if (isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == ',' || c == '?') s += c;
            else { char b[4]; snprintf(b, sizeof b, "%%%02X", static_cast<unsigned char>(c)); s += b; }
        }
        return s;
    }();
    const std::string helloRecord =
        "\t<MESSAGE>\r\n"
        "\t\t<Filename>" + enc + "%2FHELLO%20%281%29.EML</Filename>\r\n"
        "\t\t<SIZE>1</SIZE>\r\n"
        "\t\t<Filedate>2025%2D12%2D09%2010:00:00</Filedate>\r\n"
        "\t\t<SendDate>Tue,%209%20Dec%202025%2010:00:00%20%2B0000</SendDate>\r\n"
        "\t\t<ReceiveDate>2025%2D12%2D09%2010:00:00</ReceiveDate>\r\n"
        "\t\t<HighPriority>-1</HighPriority>\r\n"
        "\t\t<From>Ann%20%3Cann%40example.org%3E</From>\r\n"
        "\t\t<To>bob%40example.net</To>\r\n"
        "\t\t<MessageID>%3CHello%40example.org%3E</MessageID>\r\n"
        "\t\t<Tags>work,Urgent</Tags>\r\n"
        "\t\t<Subject>Hello</Subject>\r\n"
        "\t</MESSAGE>\r\n";
    EXPECT_NE(xml.find(helloRecord), std::string::npos) << xml;
    EXPECT_NE(xml.find("\t\t<Read>-1</Read>\r\n"), std::string::npos);

    // Unchanged: nothing is written.
    QFile::remove(QString::fromStdString(cacheFile()));
    cache.WriteCache(false);
    EXPECT_FALSE(Exists(cacheFile()));
}

TEST_F(CacheFixture, ReadBackFromCacheFileWithoutOpeningTheMessages) {
    put("HELLO (1).EML", Msg("Hello", "X-Message-Tags: a\r\n"));
    put("bye (2).eml", Msg("Bye", "X-Message-Read: 1\r\nX-Message-Replied: 1\r\n"));
    {
        clsCache first;
        first.FillCache(nullptr, "Inbox", inbox);
        first.MailCol.Find("HELLO (1).EML")->Bayes = 0.75f;
        first.WriteCache(true);
    }
    // Were a message file opened, these would show in the records.
    for (const char* name : {"HELLO (1).EML", "bye (2).eml"}) {
        const std::string path = inbox + "/" + name;
        std::string junk = ReadFile(path);
        std::fill(junk.begin(), junk.end(), 'z');
        WriteFile(path, junk);
        SetMtime(path, QDateTime(QDate(2025, 12, 9), QTime(10, 0, 0)));
    }
    RecordingParent parent;
    clsCache cache;
    cache.FillCache(&parent, "Inbox", inbox);
    ASSERT_EQ(cache.Count(), 2);
    EXPECT_EQ(std::count_if(parent.texts.begin(), parent.texts.end(),
                            [](const std::string& t) { return t.rfind("Adding", 0) == 0; }), 0);
    auto hello = cache.MailCol.Find("hello (1).eml");
    auto bye = cache.MailCol.Find("BYE (2).EML");
    ASSERT_TRUE(hello && bye);
    EXPECT_EQ(hello->Subject(), "Hello");
    EXPECT_EQ(hello->Tags(), "a");
    EXPECT_FLOAT_EQ(hello->Bayes, 0.75f);
    EXPECT_FALSE(hello->Read());
    EXPECT_EQ(hello->Filename(), inbox + "/HELLO (1).EML");
    EXPECT_TRUE(bye->Read());
    EXPECT_TRUE(bye->Replied);
    EXPECT_EQ(bye->Filename(), inbox + "/bye (2).eml");
    EXPECT_EQ(bye->From(), "Ann <ann@example.org>");
    EXPECT_EQ(bye->To_Email(), "bob@example.net");
    EXPECT_EQ(bye->ReceiveDate(), "2025-12-09 10:00:00");
    EXPECT_EQ(bye->FileDate, QDateTime(QDate(2025, 12, 9), QTime(10, 0, 0)));
    // Nothing changed, so nothing to write.
    QFile::remove(QString::fromStdString(cacheFile()));
    cache.WriteCache(false);
    EXPECT_FALSE(Exists(cacheFile()));
}

TEST_F(CacheFixture, FilesChangedAddedOrDeletedBehindTheCacheArePickedUp) {
    put("A.EML", Msg("Alpha"));
    put("B.EML", Msg("Beta"));
    put("C.EML", Msg("Gamma"));
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    cache.WriteCache(false);

    // Behind the cache: A rewritten (new date), B deleted, D added.
    WriteFile(inbox + "/A.EML", Msg("Alpha two"));
    SetMtime(inbox + "/A.EML", QDateTime(QDate(2025, 12, 10), QTime(9, 0, 0)));
    QFile::remove(QString::fromStdString(inbox + "/B.EML"));
    put("D.EML", Msg("Delta"));

    // The same cache filled again, and a fresh one reading cache.xml, see the same folder.
    clsCache fresh;
    for (clsCache* c : {&cache, &fresh}) {
        RecordingParent parent;
        c->FillCache(&parent, "Inbox", inbox);
        ASSERT_EQ(c->Count(), 3);
        EXPECT_EQ(c->MailCol.Find("A.EML")->Subject(), "Alpha two");
        EXPECT_FALSE(c->MailCol.Exists("B.EML"));
        EXPECT_EQ(c->MailCol.Find("D.EML")->Subject(), "Delta");
        EXPECT_EQ(c->MailCol.Find("C.EML")->Subject(), "Gamma");
        EXPECT_NE(std::find(parent.texts.begin(), parent.texts.end(), "Adding 2 new messages"), parent.texts.end());
    }
    // The changed records make the next write happen.
    QFile::remove(QString::fromStdString(cacheFile()));
    fresh.WriteCache(false);
    EXPECT_TRUE(Exists(cacheFile()));
}

TEST_F(CacheFixture, WrittenFileDateIsTheRecordsOwnSoALaterChangeIsSeen) {
    put("A.EML", Msg("Alpha"));
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    // Rewritten after the fill but before the write: the cache must not vouch for the new file.
    WriteFile(inbox + "/A.EML", Msg("Alpha two"));
    SetMtime(inbox + "/A.EML", QDateTime(QDate(2025, 12, 11), QTime(8, 0, 0)));
    cache.WriteCache(true);
    EXPECT_NE(ReadFile(cacheFile()).find("<Filedate>2025%2D12%2D09%2010:00:00</Filedate>"), std::string::npos);
    clsCache next;
    next.FillCache(nullptr, "Inbox", inbox);
    EXPECT_EQ(next.MailCol.Find("A.EML")->Subject(), "Alpha two");
}

TEST_F(CacheFixture, StaleOrDamagedCacheFilesAreRebuilt) {
    put("A.EML", Msg("Alpha"));
    struct Case {
        std::string versionLine;
        bool readFromCache;
    } cases[] = {
        {"\t<CACHEVER>2</CACHEVER>\r\n", false},
        {"\t<CACHEVER>3</CACHEVER>\r\n", false},
        {"", false},
        {"\t<CACHEVER>x</CACHEVER>\r\n", false},
        {"\t<CACHEVER>4<CACHEVER>\r\n", true},   // the end tag without its slash still reads as 4
        {"\t<CACHEVER> 4</CACHEVER>\r\n", true},
        {"\t<CACHEVER>5</CACHEVER>\r\n", true},   // a newer program's cache
    };
    for (const Case& c : cases) {
        // Stored under the Messages folder of another machine: found under this root.
        const std::string text = "<CORVEXCACHE>\r\n" + c.versionLine + "\t<MESSAGES>\r\n" +
                                 "\t<MESSAGE>\r\n\t\t<Filename>D:%5COld%5CMessages%5CInbox%5CA.EML</Filename>\r\n"
                                 "\t\t<Subject>FromCache</Subject>\r\n"
                                 "\t\t<Filedate>2025%2D12%2D09%2010:00:00</Filedate>\r\n\t</MESSAGE>\r\n" +
                                 "\t</MESSAGES>\r\n</CORVEXCACHE>\r\n";
        WriteFile(cacheFile(), text);
        clsCache cache;
        cache.FillCache(nullptr, "Inbox", inbox);
        ASSERT_EQ(cache.Count(), 1) << c.versionLine;
        EXPECT_EQ(cache.MailCol.Find("a.eml")->Subject(), c.readFromCache ? "FromCache" : "Alpha") << c.versionLine;
        EXPECT_EQ(Exists(cacheFile()), c.readFromCache) << c.versionLine;
    }
}

// A cache written by a version that read at most the first 10,000 bytes of a header holds no
// sender and no subject for a message whose header runs longer, and the file has not changed since,
// so nothing else would ever read it again: such a cache is rebuilt from the files once.
TEST_F(CacheFixture, ACacheFromBeforeWholeHeaderReadsIsRebuilt) {
    put("LONG.EML", long_header_mail::LongHeaderMessage(long_header_mail::ManyRelays(16 << 10), "Hello.\r\n"));
    const std::string root = modSubs::MessageStorePath;
    WriteFile(cacheFile(), "<CORVEXCACHE>\r\n\t<CACHEVER>3</CACHEVER>\r\n\t<MESSAGES>\r\n\t<MESSAGE>\r\n"
                           "\t\t<Filename>" + root + "/Inbox/LONG.EML</Filename>\r\n"
                           "\t\t<Filedate>2025%2D12%2D09%2010:00:00</Filedate>\r\n"
                           "\t\t<Subject></Subject>\r\n\t\t<From></From>\r\n"
                           "\t</MESSAGE>\r\n\t</MESSAGES>\r\n</CORVEXCACHE>\r\n");
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Item(1)->Subject(), "Plans for May");
    EXPECT_EQ(cache.Item(1)->From(), "Ann <ann@example.org>");
    // Written again in the version that reads whole headers, it is read back as it is.
    cache.WriteCache(false);
    clsCache again;
    again.FillCache(nullptr, "Inbox", inbox);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Item(1)->Subject(), "Plans for May");
    EXPECT_NE(ReadFile(cacheFile()).find("<CACHEVER>4</CACHEVER>"), std::string::npos);
}

TEST_F(CacheFixture, CacheRecordsOfMissingFilesAndDuplicatesAreNotLoaded) {
    put("A.EML", Msg("Alpha"));
    const std::string root = modSubs::MessageStorePath;
    auto record = [](const std::string& name, const std::string& subject) {
        return "\t<MESSAGE>\r\n\t\t<Filename>" + name + "</Filename>\r\n\t\t<Filedate>2025%2D12%2D09%2010:00:00</Filedate>\r\n"
               "\t\t<Subject>" + subject + "</Subject>\r\n\t</MESSAGE>\r\n";
    };
    WriteFile(cacheFile(), "<CORVEXCACHE>\r\n\t<CACHEVER>4</CACHEVER>\r\n\t<MESSAGES>\r\n" + record(root + "/Inbox/GONE.EML", "Gone") +
                               record(root + "/Inbox/a.eml", "First") + record(root + "/Inbox/A.EML", "Second") +
                               "\t</MESSAGES>\r\n</CORVEXCACHE>\r\n");
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Item(1)->Subject(), "First");
}

TEST_F(CacheFixture, HandWrittenValuesReadFromStartTagToEndTag) {
    // Another writer's cache: values not encoded, tags in other cases, an element inside another.
    put("A.EML", Msg("Alpha"));
    const std::string root = modSubs::MessageStorePath;
    WriteFile(cacheFile(), "<CORVEXCACHE>\r\n\t<CACHEVER>4</CACHEVER>\r\n\t<MESSAGES>\r\n\t<MESSAGE>\r\n"
                           "\t\t<Filename>" + root + "/Inbox/A.EML</Filename>\r\n"
                           "\t\t<Filedate>2025%2D12%2D09%2010:00:00</Filedate>\r\n"
                           "\t\t<Subject>1 < 2 <b>bold</b></SUBJECT>\r\n"
                           "\t\t<Tags>a<TAGS>b</Tags>\r\n"
                           "\t\t<x <From>ann</From>\r\n"
                           "\t\t<To>x% 41y%4 z</To>\r\n"
                           "\t\t<MessageID>no end\r\n\t</MESSAGE>\r\n\t</MESSAGES>\r\n</CORVEXCACHE>\r\n");
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    ASSERT_EQ(cache.Count(), 1);
    auto a = cache.Item(1);
    EXPECT_EQ(a->Subject(), "1 < 2 <b>bold</b>");  // read from the cache, not the file
    EXPECT_EQ(a->Tags(), "ab");
    EXPECT_EQ(a->From(), "ann");
    EXPECT_EQ(a->To_Email(), std::string("x\x04") + "1y\x04z");
    EXPECT_EQ(a->MessageID(), "no end\r\n\t");
}

TEST_F(CacheFixture, EmptyFolderWritesTheBareFile) {
    clsCache cache;
    cache.FillCache(nullptr, "Outbox", modSubs::OutboxPath);
    EXPECT_EQ(cache.Count(), 0);
    cache.WriteCache(false);
    EXPECT_EQ(ReadFile(modSubs::OutboxPath + "/cache.xml"),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<CORVEXCACHE>\r\n\t<CACHEVER>4</CACHEVER>\r\n"
              "\t<MESSAGES>\r\n\t</MESSAGES>\r\n</CORVEXCACHE>\r\n");
}

TEST_F(CacheFixture, ProgressTextsOnABigFolder) {
    for (int i = 0; i < 120; ++i) put("M" + std::to_string(i) + ".EML", Msg("N" + std::to_string(i)));
    RecordingParent parent;
    clsCache cache;
    cache.FillCache(&parent, "Inbox", inbox);
    EXPECT_EQ(cache.Count(), 120);
    const std::vector<std::string> expected = {"Reading mail files", "Found 120 messages", "Adding 50/120 new messages",
                                               "Adding 100/120 new messages", "Tidying up"};
    EXPECT_EQ(parent.texts, expected);

    // Refilled after three files changed: scanning in tens, then the changed ones read again.
    for (int i : {3, 60, 119}) {
        WriteFile(inbox + "/M" + std::to_string(i) + ".EML", Msg("Changed"));
        SetMtime(inbox + "/M" + std::to_string(i) + ".EML", QDateTime(QDate(2025, 12, 12), QTime(1, 0)));
    }
    parent.texts.clear();
    cache.FillCache(&parent, "Inbox", inbox);
    EXPECT_EQ(parent.texts[2], "Scanned 10/120 messages");
    EXPECT_EQ(std::count_if(parent.texts.begin(), parent.texts.end(),
                            [](const std::string& t) { return t.rfind("Scanned", 0) == 0; }), 12);
    EXPECT_NE(std::find(parent.texts.begin(), parent.texts.end(), "Adding 3 new messages"), parent.texts.end());
    EXPECT_EQ(cache.MailCol.Find("M60.EML")->Subject(), "Changed");
}

TEST_F(CacheFixture, RecordOperationsAndTheirLimits) {
    put("A.EML", Msg("Alpha"));
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    cache.WriteCache(false);

    auto added = std::make_shared<clsMessage>();
    added->CreateFromText(Msg("New"), false);
    added->setFilename(inbox + "/NEW.EML");
    cache.AddNewMsg(added);
    auto twin = std::make_shared<clsMessage>();
    twin->setFilename(inbox + "/new.eml");
    cache.AddNewMsg(twin, true);
    ASSERT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Item(2), added);  // the full record passed in is kept as it is

    cache.MarkMsgReadUnread("NEW.EML", true);
    EXPECT_TRUE(added->Read());
    cache.MarkMsgPriority(inbox + "\\new.eml", true);
    cache.MarkMsgRepliedOrNot("/elsewhere/New.Eml", true);
    cache.ChangeTags("new.eml", "x,y");
    EXPECT_TRUE(added->HighPriority);
    EXPECT_TRUE(added->Replied);
    EXPECT_EQ(added->Tags(), "x,y");
    EXPECT_EQ(cache.Item(0), nullptr);
    auto beyond = cache.Item(cache.Count() + 1);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->Filename(), "");

    cache.RemoveByFilename("missing.eml");
    cache.RemoveMsg(*added);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Item(1)->Subject(), "Alpha");

    // With caching off for the run, nothing is ever written.
    QFile::remove(QString::fromStdString(cacheFile()));
    store_settings::SetNoCache(true);
    cache.WriteCache(true);
    EXPECT_FALSE(Exists(cacheFile()));
    store_settings::SetNoCache(false);

    cache.Clear(false);  // changed: written on the way out
    EXPECT_TRUE(Exists(cacheFile()));
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Path(), "");
    EXPECT_FALSE(cache.CacheFilled());

    cache.FillCache(nullptr, "Inbox", inbox);
    WriteFile(inbox + "/cache.csv", "old");
    cache.Clear(true);
    EXPECT_FALSE(Exists(cacheFile()));
}

TEST_F(CacheFixture, FailedWriteKeepsTheOldCacheAndTriesAgainLater) {
    put("A.EML", Msg("Alpha"));
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    cache.WriteCache(false);
    const std::string before = ReadFile(cacheFile());
    cache.ChangeTags("A.EML", "t");
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Write, inbox, ENOSPC);
        cache.WriteCache(false);
    }
    EXPECT_EQ(ReadFile(cacheFile()), before);
    cache.WriteCache(false);
    EXPECT_NE(ReadFile(cacheFile()).find("<Tags>t</Tags>"), std::string::npos);
}

TEST_F(CacheFixture, NamesThatDifferOnlyInCaseAreTwoRecordsAlsoThroughCacheXml) {
    put("hello.eml", Msg("Lower", "X-Message-Read: 1\r\n"));
    put("HELLO.EML", Msg("Upper"));
    // Its case does not follow its read state: only its own record may name it.
    put("Hello.eml", Msg("Mixed"));
    auto subjects = [](const clsCache& c) {
        std::map<std::string, std::string> out;
        for (const auto& rec : c.MailCol) out[rec->StoredFilename().substr(rec->StoredFilename().rfind('/') + 1)] = rec->Subject();
        return out;
    };
    const std::map<std::string, std::string> want{{"hello.eml", "Lower"}, {"HELLO.EML", "Upper"}, {"Hello.eml", "Mixed"}};
    {
        clsCache cache;
        cache.FillCache(nullptr, "Inbox", inbox);
        ASSERT_EQ(cache.Count(), 3);
        EXPECT_EQ(subjects(cache), want);
        EXPECT_EQ(cache.MailCol.Find("HELLO.EML")->Subject(), "Upper");
        EXPECT_EQ(cache.MailCol.Find("hello.eml")->Subject(), "Lower");
        // A record added for a name only held in another case by the same file is that file's twin
        // in name only: the first stays.
        auto again = std::make_shared<clsMessage>();
        again->setFilename(inbox + "/HeLLo.eml");
        cache.AddNewMsg(again);
        EXPECT_EQ(cache.Count(), 3);
        cache.WriteCache(false);
    }
    RecordingParent parent;
    clsCache next;
    next.FillCache(&parent, "Inbox", inbox);
    ASSERT_EQ(next.Count(), 3);
    EXPECT_EQ(subjects(next), want);
    // Every record came from cache.xml: no file was read again.
    EXPECT_EQ(std::count_if(parent.texts.begin(), parent.texts.end(),
                            [](const std::string& t) { return t.rfind("Adding", 0) == 0; }), 0);
    // A message file renamed only in case behind the cache is still its record.
    ASSERT_TRUE(QFile::rename(QString::fromStdString(inbox + "/Hello.eml"), QString::fromStdString(inbox + "/HELLO.eml")));
    next.FillCache(&parent, "Inbox", inbox);
    EXPECT_EQ(next.Count(), 3);
}

TEST_F(CacheFixture, UnlistableFolderKeepsItsRecordsAndCacheFile) {
    put("A.EML", Msg("Alpha"));
    put("B.EML", Msg("Beta"));
    TestLog log;
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    cache.WriteCache(false);
    const std::string written = ReadFile(cacheFile());
    ASSERT_FALSE(written.empty());

    testing_support::FileFaults faults;
    faults.fail(platform::FileOp::List, inbox, EACCES);
    cache.FillCache(nullptr, "Inbox", inbox);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_TRUE(cache.CacheFilled());
    cache.WriteCache(true);
    clsCache fresh;
    fresh.FillCache(nullptr, "Inbox", inbox);
    EXPECT_EQ(fresh.Count(), 0);
    fresh.WriteCache(true);
    EXPECT_EQ(ReadFile(cacheFile()), written);
    EXPECT_NE(log.Text().find("Could not list " + inbox + "/; its cached records are kept"), std::string::npos);

    // Listed again, the folder's cache is kept in step as before.
    faults.clear();
    put("C.EML", Msg("Gamma"));
    fresh.FillCache(nullptr, "Inbox", inbox);
    EXPECT_EQ(fresh.Count(), 3);
}

TEST_F(CacheFixture, ListingClearsOwnTemporaryFilesLeftByACrash) {
    put("A.EML", Msg("Alpha"));
    const std::string stale = inbox + "/.A.EML.corvex-new-Qw12Er";
    WriteFile(stale, "half a message");
    SetMtime(stale, QDateTime::currentDateTime().addSecs(-120));
    const std::string young = inbox + "/.B.EML.corvex-new-Ty34Ui";
    WriteFile(young, "being written");
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(young));
}

TEST_F(CacheFixture, RecordsFromCacheXmlAreOneObjectEachWhenMadeOnDemand) {
    put("A.EML", Msg("Alpha"));
    put("b.eml", Msg("Beta", "X-Message-Read: 1\r\n"));
    {
        clsCache first;
        first.FillCache(nullptr, "Inbox", inbox);
        first.WriteCache(false);
    }
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", inbox);
    ASSERT_EQ(cache.Count(), 2);
    // Every way to a record gives the same object, so a change made through one is seen by all.
    auto a = cache.MailCol.Find("a.eml");
    ASSERT_TRUE(a);
    const int at = cache.MailCol.KeyAt(1) == "A.EML" ? 1 : 2;
    EXPECT_EQ(cache.Item(at), a);
    EXPECT_EQ(cache.MailCol.Find("A.EML"), a);
    EXPECT_EQ(cache.MailCol.Snapshot()[size_t(at - 1)], a);
    int seen = 0;
    for (const auto& rec : cache.MailCol) seen += rec == a ? 1 : 0;
    EXPECT_EQ(seen, 1);
    cache.MarkMsgReadUnread("A.EML", true);
    EXPECT_TRUE(a->Read());
    EXPECT_EQ(a->Filename(), inbox + "/a.eml");

    // A fill again keeps both records as they are: the made one and the one never asked for.
    cache.FillCache(nullptr, "Inbox", inbox);
    ASSERT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.MailCol.Find("A.EML"), a);
    EXPECT_EQ(cache.MailCol.Find("B.EML")->Subject(), "Beta");
    cache.WriteCache(true);
    EXPECT_NE(ReadFile(cacheFile()).find("<Read>-1</Read>"), std::string::npos);
    clsCache again;
    again.FillCache(nullptr, "Inbox", inbox);
    EXPECT_TRUE(again.MailCol.Find("A.EML")->Read());
}
