// Text macros over macros.txt, and the suggestion database: filing a message once, its attachments
// kept inside DB/Attachments, and the thank-you reply queued from the user's own address.
#include <QDir>

#include "EditorTestSupport.h"
#include "mail/editor/clsMacros.h"
#include "mail/editor/modSuggestions.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "shared/cSharedLogging.h"

using editor_testing::Program;
using testing_support::TempFolder;

namespace {

// Collects the names of the plain files in folder that match pattern, sorted by QDir::Name, which
// is case-sensitive because IgnoreCase is not set.
std::vector<std::string> Files(const std::string& folder, const QString& pattern = QStringLiteral("*")) {
    std::vector<std::string> out;
    for (const QString& f : QDir(QString::fromStdString(folder)).entryList({pattern}, QDir::Files, QDir::Name))
        out.push_back(f.toStdString());
    return out;
}

}  // namespace

TEST(Macros, LookupLoadsOnceWhateverTheLineEndsAndAppendsWaitForReload) {
    Program p;
    // The lines end in CRLF, LF and lone CR; the "\r\r" pair leaves an empty line; "TY" repeats
    // "ty" in another case; and the two spaces after "sig" mean its expansion keeps one leading
    // space.
    p.folder.write("Data/macros.txt", "brb be right back\r\nty thank you\nnoexpansion\r\rTY thank you twice\rsig  Kind regards\r\n");
    clsMacros macros;
    const struct {
        const char* key;
        const char* expansion;
    } cases[] = {
        {"brb", "be right back"}, {" BRB ", "be right back"}, {"ty", "thank you"},   // the earlier of two wins
        {"sig", " Kind regards"},  {"noexpansion", ""},        {"missing", ""},
    };
    // Keys are trimmed and matched case-insensitively, so " BRB " gives "be right back". A key
    // with no text and a key that is not in the file both give "".
    for (const auto& c : cases) EXPECT_EQ(macros.SwapWord(c.key), c.expansion) << c.key;
    // The five entries are brb, ty, noexpansion, TY and sig. The empty line is not counted, but
    // the duplicate TY line is.
    EXPECT_EQ(macros.Count(), 5);

    // AddMacro writes to the file, but lookups keep using the set already loaded until Reload is
    // called.
    ASSERT_TRUE(macros.AddMacro("afk", "away from keyboard"));
    EXPECT_EQ(macros.SwapWord("afk"), "");
    macros.Reload();
    EXPECT_EQ(macros.SwapWord("afk"), "away from keyboard");
    const std::string file = TempFolder::read(p.folder.file("Data/macros.txt"));
    // 33 is 9 characters for "regards\r\n" plus 24 for "afk away from keyboard\r\n". The new line
    // follows the old last line with no blank line between them and ends in CRLF.
    EXPECT_EQ(file.substr(file.size() - 33), "regards\r\nafk away from keyboard\r\n");

    // The object is built while the file still exists and is first asked only after the file is
    // removed, so its lookup finds no file and every key gives "".
    clsMacros none;
    QFile::remove(QString::fromStdString(p.folder.file("Data/macros.txt")));
    EXPECT_EQ(none.SwapWord("brb"), "");
}

// Sends logging to a temp file, sets reply addresses in slots 0 and 3, and writes the signature
// that replies append.
struct SuggestionProgram : Program {
    SuggestionProgram() {
        SharedLog().OverrideLogFilename(folder.file("test-log.txt"));
        ReplyAddress(0, "me@home.example");
        ReplyAddress(3, "ideas@corvex.example");
        folder.write("Messages/sig.txt", "-- \r\nThe Corvex team");
    }
    // Flushes the pending log actions first; otherwise the file could lack the latest lines.
    std::string Log() {
        SharedLog().WriteActionsToLog();
        return TempFolder::read(folder.file("test-log.txt"));
    }
    // Every call overwrites the same Inbox file, with a blank line between the headers and the
    // body.
    std::shared_ptr<clsMessage> Message(const std::string& headers, const std::string& body) {
        const std::string path = folder.write("Messages/Inbox/m.eml", headers + "\r\n" + body);
        return modLoadSaveMsg::ReadFullMessage(path);
    }
    std::vector<std::shared_ptr<clsMessage>> Queued() {
        std::vector<std::shared_ptr<clsMessage>> out;
        for (const std::string& f : Files(Store("Outbox"), QStringLiteral("*.eml")))
            out.push_back(modLoadSaveMsg::ReadFullMessage(Store("Outbox") + "/" + f));
        return out;
    }
};

TEST(Suggestions, FiledOnceWithAttachmentsContainedAndAnsweredFromTheAccountItWasSentTo) {
    SuggestionProgram p;
    p.folder.write("Data/DB/Zorbel.txt", "");
    p.folder.write("Data/DB/alpha.TXT", "");
    p.folder.write("Data/DB/notes.doc", "");
    // Only .txt files count, whatever the case of the extension. They are sorted
    // case-insensitively, so "alpha" comes before "Zorbel". Each pair holds the name without its
    // extension and the file path.
    const auto dbs = modSuggestions::ListDatabases();
    ASSERT_EQ(dbs.size(), 2u);
    EXPECT_EQ(dbs[0].first, "alpha");
    EXPECT_EQ(dbs[1].first, "Zorbel");
    p.folder.write("AutoReply/Good Suggestion.txt", "Your idea for @Progname@ is noted. @Progname@ thanks you.\r\n");

    // The attachment name tries to climb out of the folder with "../../".
    auto m = p.Message(
        "From: Pat <pat@x.example>\r\nSender: list-owner@x.example\r\nReply-To: replies@x.example\r\n"
        "To: Ideas <IDEAS@corvex.example>\r\nSubject: Verified idea: dark mode\r\nMessage-ID: <s1@x.example>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n",
        "--b\r\nContent-Type: text/plain\r\n\r\nPlease add it.\r\n--b\r\nContent-Type: application/octet-stream; "
        "name=\"../../evil.txt\"\r\nContent-Disposition: attachment; filename=\"../../evil.txt\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n--b--\r\n");
    const std::string db = dbs[1].second;
    ASSERT_TRUE(modSuggestions::FileMessage(*m, "Please add it.\r\nSoon.", db));
    const std::string filed = TempFolder::read(db);
    // Each entry is the headers, "\r\r", the body, CRLF, a "." line and a blank line, starting at
    // offset 0.
    EXPECT_EQ(filed.find(m->Headers() + "\r\rPlease add it.\r\nSoon.\r\n.\r\n\r\n"), 0u) << filed;
    // Only the base name is kept, so the file lands inside DB/Attachments.
    EXPECT_EQ(Files(p.folder.file("Data/DB/Attachments")), std::vector<std::string>{"evil.txt"});
    EXPECT_EQ(TempFolder::read(p.folder.file("Data/DB/Attachments/evil.txt")), "hello");

    // The same message again: nothing appended, the log says why.
    EXPECT_FALSE(modSuggestions::FileMessage(*m, "Please add it.\r\nSoon.", db));
    EXPECT_EQ(TempFolder::read(db), filed);
    EXPECT_NE(p.Log().find("Not adding Verified idea: dark mode to suggestions - already there"), std::string::npos);

    ASSERT_TRUE(modSuggestions::QueueReply(*m, "Please add it.\r\nSoon.", "Zorbel"));
    const auto queued = p.Queued();
    ASSERT_EQ(queued.size(), 1u);
    const clsMessage& reply = *queued[0];
    // Sender is chosen over both Reply-To and From.
    EXPECT_EQ(modSubs::ExtractEmail(reply.To_Email()), "list-owner@x.example");   // the Sender header wins
    // The To address matched reply slot 3 despite its different case, so that slot answers.
    EXPECT_EQ(modSubs::ExtractEmail(reply.From()), "ideas@corvex.example");
    // "Verified idea: dark mode" becomes "RE: idea: dark mode", and in the next test "Unverified
    // plan" becomes "RE: plan".
    EXPECT_EQ(reply.Subject(), "RE: idea: dark mode");
    // The body has a greeting, the auto-reply text with @Progname@ replaced by the database name,
    // the signature, a blank line and the original body quoted line by line with "> ".
    EXPECT_NE(reply.MessageBody().find("\r\nHi, and thanks for your email\r\nYour idea for Zorbel is noted. Zorbel thanks you.\r\n"
                                       "-- \r\nThe Corvex team\r\n\r\n> Please add it.\r\n> Soon."),
              std::string::npos)
        << reply.MessageBody();
    // Queuing marks the Outbox as having unread mail by writing '1' at the start of Unread.tag.
    EXPECT_EQ(TempFolder::read(p.Store("Outbox/Unread.tag")).find('1'), 0u);
}

TEST(Suggestions, MessageWithoutIdIsFiledAndAForeignToAddressNeverBecomesTheSender) {
    SuggestionProgram p;
    const std::string db = p.folder.file("Data/DB/Pinglet.txt");
    auto m = p.Message("From: mallory@x.example\r\nTo: \"victim\" <boss@bank.example>\r\nSubject: Unverified plan\r\n",
                       "Body\r\n");
    ASSERT_TRUE(modSuggestions::FileMessage(*m, "Body", db));
    // With no Message-ID, a second filing of the same message succeeds and appends again.
    ASSERT_TRUE(modSuggestions::FileMessage(*m, "Body", db));
    const std::string filed = TempFolder::read(db);
    // Different first and last positions of the terminator prove two entries.
    EXPECT_NE(filed.find(".\r\n\r\n"), filed.rfind(".\r\n\r\n"));   // two entries

    // No reply text: nothing is queued.
    EXPECT_FALSE(modSuggestions::QueueReply(*m, "Body", "Pinglet"));
    p.folder.write("AutoReply/Good Suggestion.txt", "Thanks.");
    ASSERT_TRUE(modSuggestions::QueueReply(*m, "Body", "Pinglet"));
    const auto queued = p.Queued();
    ASSERT_EQ(queued.size(), 1u);
    // The To address matches no reply slot, so slot 0 is used instead of the foreign address.
    EXPECT_EQ(modSubs::ExtractEmail(queued[0]->From()), "me@home.example");
    EXPECT_EQ(queued[0]->Subject(), "RE: plan");
    // With no Sender or Reply-To, the reply goes to From.
    EXPECT_EQ(modSubs::ExtractEmail(queued[0]->To_Email()), "mallory@x.example");
}
