// The message store's folders from the paths file, and the per-folder tag files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "platform/CaseBlindPath.h"

using namespace store_testing;
using namespace modMailSubs;

TEST(MailFolders, EmptyPathsFileGivesDefaultsAndTheWholeTree) {
    Store store;
    const std::string root = ProgramDir() + "/Messages";
    EXPECT_EQ(modSubs::MessageStorePath, root);
    EXPECT_EQ(modSubs::InboxPath, root + "/Inbox");
    EXPECT_EQ(modSubs::OutboxPath, root + "/Outbox");
    EXPECT_EQ(modSubs::SentItemsPath, root + "/Sent Items");
    EXPECT_EQ(modSubs::ArchivePath, root + "/Archive");
    EXPECT_EQ(modSubs::DeletedPath, root + "/Deleted");
    EXPECT_EQ(modSubs::FilterFolderPath, ProgramDir());
    EXPECT_EQ(modSubs::DataFolderPath, ProgramDir());
    EXPECT_EQ(modSubs::FolderNamesFile, ProgramDir() + "/foldernames.ini");
    EXPECT_EQ(modSubs::FolderListFile, ProgramDir() + "/folderlist.ini");
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Archive", "Deleted", "Inbox", "Outbox", "Sent Items", "SpamBayes"}));
    EXPECT_EQ(Names(root + "/SpamBayes"), std::vector<std::string>{"BayesOld"});

    // The readers store what they used, so the next save writes all three keys.
    ASSERT_TRUE(store.paths.SaveSettings(ProgramDir() + "/Paths.ini"));
    const std::string saved = ReadFile(ProgramDir() + "/Paths.ini");
    for (const char* key : {"MESSAGEFOLDER,", "FILTERFOLDER,", "DATAFOLDER,"})
        EXPECT_NE(saved.find(key), std::string::npos) << key;
}

TEST(MailFolders, StoredValuesAreNormalisedOrKeptAsTyped) {
    Store store;
    const std::string mail = ProgramDir() + "/Mail";
    store.paths.StoreSetting("MessageFolder", mail + "/");
    store.paths.StoreSetting("DataFolder", ProgramDir() + "/Data/");
    modSubs::ReadMessageFolder();
    modSubs::ReadDataFolder();
    EXPECT_EQ(modSubs::MessageStorePath, mail);
    EXPECT_EQ(modSubs::InboxPath, mail + "/Inbox");
    EXPECT_EQ(store.paths.RetrieveSetting("MessageFolder").toString(), mail);
    EXPECT_EQ(modSubs::DataFolderPath, ProgramDir() + "/Data/");
    EXPECT_EQ(modSubs::FolderNamesFile, ProgramDir() + "/Data//foldernames.ini");

    // A new root gets its tree at once; the old one keeps its mail.
    WriteFile(mail + "/Inbox/A.EML", "x");
    modSubs::SetMessageFolder(ProgramDir() + "/Other");
    EXPECT_EQ(modSubs::OutboxPath, ProgramDir() + "/Other/Outbox");
    EXPECT_TRUE(Exists(ProgramDir() + "/Other/SpamBayes/BayesOld"));
    EXPECT_TRUE(Exists(mail + "/Inbox/A.EML"));
}

TEST(MailFolders, EmptyFolderValueIsNeverTheTopOfTheFileSystem) {
    Store store;
    TestLog log;
    for (const char* empty : {"", "  ", "/"}) {
        store.paths.StoreSetting("MessageFolder", std::string(empty));
        store.paths.StoreSetting("DataFolder", std::string(empty[0] == '/' ? "" : empty));
        modSubs::ReadMessageFolder();
        modSubs::ReadDataFolder();
        EXPECT_EQ(modSubs::MessageStorePath, ProgramDir() + "/Messages") << '"' << empty << '"';
        EXPECT_EQ(modSubs::InboxPath, ProgramDir() + "/Messages/Inbox");
        EXPECT_EQ(modSubs::FolderListFile, ProgramDir() + "/folderlist.ini");
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("MessageFolder is empty"), std::string::npos);
    EXPECT_NE(text.find("DataFolder is empty"), std::string::npos);
}

namespace {
// Runs `work` in a child process that is killed at its first rename: a program stopped part-way,
// after its temporary file was written in full.
void KilledAtFirstRename(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        platform::SetFileFaultHook([](platform::FileOp op, const std::string&) {
            if (op == platform::FileOp::Rename) ::raise(SIGKILL);
            return 0;
        });
        work();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Hidden names in a folder, sorted.
std::vector<std::string> HiddenNames(const std::string& folder) {
    std::vector<std::string> out;
    for (const QString& n : QDir(QFile::decodeName(folder.c_str())).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        out.push_back(QFile::encodeName(n).toStdString());
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

// What a program stopped part-way left in the store goes at the next start, wherever in the tree it
// lies, without costing a message: a temporary file beside the message it was to replace goes (the
// message stands as it was), one written in full that was to become a new message (the writer marked
// it whole before the stop at its rename) takes that message's name, and only the program's own
// temporary names, stale ones, are touched.
TEST(MailFolders, LeftoversOfAStoppedProgramGoWithoutLosingMail) {
    Store store;
    TestLog log;
    const std::string root = modSubs::MessageStorePath;
    const std::string deleted = root + "/Deleted", inbox = root + "/Inbox", deep = root + "/Work/Sub";
    // A delete stopped while it marked the message read.
    const std::string news = deleted + "/NEWS.EML";
    WriteFile(news, MessageText("news"));
    KilledAtFirstRename([&] {
        auto m = modLoadSaveMsg::ReadFullMessage(news);
        m->setRead(true);
        modLoadSaveMsg::SaveMessage(*m);
    });
    // A new message stopped before it took its name, the tag file with it.
    KilledAtFirstRename([&] {
        platform::ReplaceFileContents(inbox + "/fresh mail.eml", MessageText("fresh"));
    });
    KilledAtFirstRename([&] { platform::ReplaceFileContents(inbox + "/Unread.tag", "4"); });
    WriteFile(deep + "/old.eml", "the message");
    WriteFile(deep + "/.old.eml.corvex-new-Zx98Cv", "the message, changed");
    WriteFile(inbox + "/.empty.eml.corvex-new-Po09Iu", "");
    WriteFile(inbox + "/.notes.new-x", "the user's own");
    WriteFile(inbox + "/C.EML.new-Ab12Cd", "the user's own too");
    QDir().mkpath(QFile::decodeName((inbox + "/.Folder.EML.corvex-new-Lk87Jh").c_str()));
    for (const std::string& folder : {deleted, inbox, deep})
        for (const std::string& name : HiddenNames(folder))
            SetMtime(folder + "/" + name, QDateTime::currentDateTime().addSecs(-120));
    WriteFile(inbox + "/.Young.EML.corvex-new-Mn56Bv", "being written now");
    ASSERT_EQ(HiddenNames(deleted).size(), 1u);
    ASSERT_EQ(HiddenNames(inbox).size(), 6u);

    modSubs::ClearStoreLeftovers(root);

    EXPECT_TRUE(HiddenNames(deleted).empty());
    EXPECT_EQ(ReadFile(news), MessageText("news"));
    EXPECT_TRUE(HiddenNames(deep).empty());
    EXPECT_EQ(ReadFile(deep + "/old.eml"), "the message");
    EXPECT_EQ(HiddenNames(inbox),
              (std::vector<std::string>{".Folder.EML.corvex-new-Lk87Jh", ".Young.EML.corvex-new-Mn56Bv", ".notes.new-x"}));
    EXPECT_EQ(ReadFile(inbox + "/fresh mail.eml"), MessageText("fresh"));
    EXPECT_FALSE(Exists(inbox + "/Unread.tag"));
    EXPECT_TRUE(Exists(inbox + "/C.EML.new-Ab12Cd"));
    EXPECT_NE(log.Text().find("kept as " + inbox + "/fresh mail.eml"), std::string::npos);
}

TEST(UnreadTag, CountsAddUpInOneFile) {
    const std::string f = ProgramDir() + "/Box";
    WriteFile(f + "/x", "");
    struct Step {
        std::string before;  // "-" for no file
        int op;              // 0 add, 1 remove, 2 create
        int32_t count;
        std::string after;
    } steps[] = {
        {"-", 0, 0, "1"},     {"-", 1, 0, "-1"},       {"7", 0, 3, "10"},      {"5\r\n", 1, 2, "3"},
        {"-", 2, 0, "1"},     {"9", 2, 4, "4"},        {" \t12", 0, 0, "13"},  {"junk", 0, 2, "2"},
        // A big folder counts past 32,767 unread messages.
        {"32767", 0, 5, "32772"}, {"-32768", 1, 1, "-32769"}, {"40000", 1, 0, "39999"},
        {"2147483647", 0, 0, "2147483647"},
    };
    for (const Step& s : steps) {
        QFile::remove(QString::fromStdString(f + "/Unread.tag"));
        if (s.before != "-") WriteFile(f + "/Unread.tag", s.before);
        if (s.op == 0) AddToUnreadTag(f, s.count);
        if (s.op == 1) RemoveFromUnreadTag(f + "/", s.count);
        if (s.op == 2) CreateUnreadTag(f, s.count);
        EXPECT_EQ(ReadFile(f + "/Unread.tag"), s.after) << s.before << " op " << s.op << " count " << s.count;
    }
    DeleteUnreadTag(f);
    EXPECT_FALSE(Exists(f + "/Unread.tag"));
}

// Inside a download's durable batch the tag files are counted in memory and written once, as they
// last stood, when the batch's files are made durable.
TEST(UnreadTag, ADurableBatchWritesEachTagFileOnceAtItsEnd) {
    const std::string f = ProgramDir() + "/Batched";
    WriteFile(f + "/Unread.tag", "5");
    WriteFile(f + "/Other/Unread.tag", "2");
    modLoadSaveMsg::BeginDurableBatch();
    for (int i = 0; i < 4; ++i) AddToUnreadTag(f, 0);
    RemoveFromUnreadTag(f + "/", 1);
    EXPECT_EQ(ReadUnreadTag(f), 8);                // what the batch holds, under either spelling
    EXPECT_EQ(ReadUnreadTag(f + "/"), 8);
    EXPECT_EQ(ReadFile(f + "/Unread.tag"), "5");   // the file is not touched yet
    AddToUnreadTag(f + "/Other", 3);
    DeleteUnreadTag(f + "/Other");                 // erased: nothing of it is written later
    clsMessage m;
    m.setReceiveDate("2026-12-13 10:00:00");
    AddToLastMessageTag(f, m);
    const long day = ReadLastMessageTag(f);
    EXPECT_GT(day, 0);
    EXPECT_FALSE(Exists(f + "/LastMsg.tag"));
    ASSERT_TRUE(modLoadSaveMsg::SyncPending().ok());
    EXPECT_FALSE(modLoadSaveMsg::InDurableBatch());
    EXPECT_EQ(ReadFile(f + "/Unread.tag"), "8");
    EXPECT_EQ(ReadFile(f + "/LastMsg.tag"), std::to_string(day));
    EXPECT_FALSE(Exists(f + "/Other/Unread.tag"));
    AddToUnreadTag(f, 0);                          // outside a batch: written at once
    EXPECT_EQ(ReadFile(f + "/Unread.tag"), "9");
}

// A tag file read inside a batch is read from disk once: what the batch then writes or erases
// wins over what was read, and after the batch the file is read afresh.
TEST(UnreadTag, ADurableBatchNeverReadsATagFileStaleAfterItsOwnChanges) {
    const std::string f = ProgramDir() + "/ReadOnce";
    WriteFile(f + "/Unread.tag", "1");
    WriteFile(f + "/LastMsg.tag", "99999");
    modLoadSaveMsg::BeginDurableBatch();
    EXPECT_EQ(ReadUnreadTag(f), 1);
    AddToUnreadTag(f, 2);
    EXPECT_EQ(ReadUnreadTag(f), 3);
    DeleteUnreadTag(f);
    EXPECT_EQ(ReadUnreadTag(f), 0);
    AddToUnreadTag(f, 0);
    EXPECT_EQ(ReadUnreadTag(f), 1);
    clsMessage m;
    m.setReceiveDate("2026-12-13 10:00:00");   // older than the day the folder holds
    AddToLastMessageTag(f, m);
    EXPECT_EQ(ReadLastMessageTag(f), 99999);
    ASSERT_TRUE(modLoadSaveMsg::SyncPending().ok());
    EXPECT_EQ(ReadFile(f + "/Unread.tag"), "1");
    EXPECT_EQ(ReadFile(f + "/LastMsg.tag"), "99999");
    WriteFile(f + "/Unread.tag", "7");          // changed by another program after the batch
    modLoadSaveMsg::BeginDurableBatch();
    EXPECT_EQ(ReadUnreadTag(f), 7);
    ASSERT_TRUE(modLoadSaveMsg::SyncPending().ok());
}

TEST(UnreadTag, NamesThatDifferInCaseAreOneFile) {
    const std::string f = ProgramDir() + "/Box";
    WriteFile(f + "/unread.TAG", "4");
    WriteFile(f + "/LASTMSG.TAG", "46000");
    AddToUnreadTag(f, 0);
    EXPECT_EQ(ReadUnreadTag(f), 5);
    clsMessage m;
    m.setReceiveDate("2025-12-10 08:00:00");
    AddToLastMessageTag(f, m);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"LASTMSG.TAG", "unread.TAG"}));
    EXPECT_EQ(ReadFile(f + "/unread.TAG"), "5");
    EXPECT_EQ(ReadFile(f + "/LASTMSG.TAG"), "46001");
    DeleteUnreadTag(f);
    EXPECT_EQ(Names(f), std::vector<std::string>{"LASTMSG.TAG"});
}

TEST(LastMessageTag, KeepsTheNewestUnreadDay) {
    Store store;
    platform::SetFixedNow(QDateTime(QDate(2025, 12, 9), QTime(12, 0)));
    const std::string f = ProgramDir() + "/Box";
    WriteFile(f + "/x", "");
    struct Case {
        std::string before;  // "-" for no file
        std::string received;
        bool read;
        std::string after;   // "-" for no file
    } cases[] = {
        {"46000", "2025-12-10 08:00:00", false, "46001"},
        {"46000", "2025-12-08 23:00:00", false, "46000"},
        {"46000", "2025-12-09 23:59:59", false, "46000"},
        {"46000", "2025-12-10 08:00:00", true, "46000"},
        {"46000\r\n", "2025-12-10 08:00:00", false, "46001"},
        {"-", "2025-12-08 10:00:00", false, "45999"},
        {"-", "", false, "46000"},
        {"-", "", true, "-"},
        {"soon", "1990-01-01 00:00:00", false, "32874"},
        {"46000", "2025-02-30 08:00:00", false, "46000"},  // no such day: nothing written
        {"46000", "2025-12-1x 08:00:00", false, "46000"},
        {"46000", "2026/01/01 08:00:00", false, "46000"},
        {"46000", "2026-01-01", false, "46023"},
    };
    for (const Case& c : cases) {
        QFile::remove(QString::fromStdString(f + "/LastMsg.tag"));
        if (c.before != "-") WriteFile(f + "/LastMsg.tag", c.before);
        clsMessage m;
        m.setRead(c.read);
        m.setReceiveDate(c.received);
        AddToLastMessageTag(f, m);
        if (c.after == "-")
            EXPECT_FALSE(Exists(f + "/LastMsg.tag"));
        else
            EXPECT_EQ(ReadFile(f + "/LastMsg.tag"), c.after) << c.before << " " << c.received;
    }
}

TEST(RemoveCount, StripsTheCountGroups) {
    const std::pair<std::string, std::string> cases[] = {
        {"Inbox", "Inbox"},
        {"Folders/Inbox (3)/Sub (12)", "Folders/Inbox/Sub"},
        {"Work (old) (2)", "Work"},
        {"Open (no end", "Open (no end"},
        {"A (1) B (", "A B ("},
        {"Two  (1)(2)", "Two"},
        {"x  (a) (b)c", "x c"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RemoveCount(in), out) << in;
}
