// Mail as a user's mail travels: downloaded from a real POP3 server through both filter sets and the
// trained classifier, stored by the owner in the folder the filters chose, its attachments saved,
// the folder cached, listed and marked read; and a new message spooled, uploaded to a real SMTP
// server and kept in Sent Items.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>
#include <set>

#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMailer.h"
#include "mail/model/modAttachments.h"
#include "mail/model/modMailSubs.h"
#include "mail/transport/SmtpText.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "mail/transport/tests/Pop3TestSupport.h"
#include "mail/transport/tests/StoreAsScanner.h"
#include "mail/transport/tests/TransportTestSupport.h"
#include "platform/Dialogs.h"
#include "shared/cSharedFileSubs.h"
#include "testing/Pop3Peer.h"
#include "testing/SmtpPeer.h"

using namespace testing_support;
using pop3_test::Harness;

namespace {

// Header blocks are cut at find(kHeaderEnd) + 2, so the kept text still ends with the last header
// line's CRLF and a search for "\r\nName: value\r\n" can match that last line too.
const char* const kHeaderEnd = "\r\n\r\n";

// Deterministic pseudo-random bytes: each step advances a 32-bit linear congruential state
// (unsigned wrap-around is defined) and keeps bits 16 to 23, so NUL and high bytes both occur. The
// same n and seed always give the same string, which lets decoded attachments be compared with
// what was sent.
std::string Binary(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

// Base64 in lines of 76, as mail programs send it.
std::string Base64Lines(const std::string& bytes) {
    // toBase64 gives one unbroken line, which the loop cuts every 76 characters, each piece ending
    // in CRLF. For the 5000-byte photo that is 6668 characters: 87 full lines and a last line of
    // 56. Empty input gives an empty result.
    const std::string all = QByteArray::fromStdString(bytes).toBase64().toStdString();
    std::string out;
    for (size_t i = 0; i < all.size(); i += 76) out += all.substr(i, 76) + "\r\n";
    return out;
}

// Quoted-printable of CR LF text: hard line breaks kept, soft breaks before 76 columns.
std::string QuotedPrintable(const std::string& text) {
    // Upper-case hex digits, as =XX escapes are written.
    static const char* hex = "0123456789ABCDEF";
    std::string out, line;
    // Ends the current line with a soft break "=" CRLF, which a decoder removes when it joins the
    // lines back together.
    auto flushSoft = [&] {
        out += line + "=\r\n";
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Only a CR followed by LF is a hard break; a lone CR or LF falls through and is escaped
        // as =0D or =0A.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Trailing space or tab before a hard break is escaped, because decoders drop trailing
            // whitespace. "Trailing blank \r\n" becomes "Trailing blank=20\r\n".
            if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                const char b = line.back();
                line.pop_back();
                line += std::string("=") + hex[b >> 4] + hex[b & 15];
            }
            out += line + "\r\n";
            line.clear();
            // Skips the LF of the pair just handled.
            ++i;
            continue;
        }
        std::string piece;
        // '=', control bytes and bytes above 126 become =XX; the 0x80 in the notes becomes =80.
        if (c == '=' || c < 32 || c > 126) piece = std::string("=") + hex[c >> 4] + hex[c & 15];
        else piece = std::string(1, char(c));
        // Pieces are never split. Breaking once the line would pass 75 keeps each line, with its
        // trailing "=", at 76 columns or fewer.
        if (line.size() + piece.size() > 75) flushSoft();
        line += piece;
    }
    // Text after the last CRLF is kept without a break. The notes end in CRLF, so this is empty
    // for them.
    return out + line;
}

// Builds a header block with no blank line after it. The caller appends "\r\n" to end the headers,
// and extra must end in CRLF itself. n is used both in the Message-ID <m{n}@mail.example>, which
// the tests use as the key, and as the second digit of the hour: "1" gives 11:15.
std::string Head(const std::string& n, const std::string& from, const std::string& subject,
                 const std::string& extra = {}) {
    return "Return-Path: <" + modSubs::ExtractEmail(from) + ">\r\nFrom: " + from +
           "\r\nTo: Owner <owner@home.example>\r\nSubject: " + subject + "\r\nMessage-ID: <m" + n +
           "@mail.example>\r\nDate: Tue, 09 Dec 2025 1" + n + ":15:00 +0100\r\nMIME-Version: 1.0\r\n" + extra;
}

// The six server messages, in server order: server[i] has Message-ID <m{i+1}@mail.example>, and
// the tests depend on that.
struct Corpus {
    // Seed 3 with 5000 bytes gives the Base64 attachment. Its decoded bytes must match exactly.
    std::string photo = Binary(5000, 3);
    // Holds a 0x80 byte, a line long enough to need soft breaks and a trailing blank, so every
    // branch of QuotedPrintable is used.
    std::string notes = "Price: 5 \x80 = five euros\r\nA long line that goes on and on past the column where "
                        "quoted-printable has to break it softly, and then some more words\r\nTrailing blank \r\n";
    std::string utf8Subject = "Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen";
    // Goes into a single 1200-character header line of message 1, which must come back unchanged.
    std::string longHeader = std::string(1200, 'x');
    std::vector<std::string> server;

    // Message 1 has lines that begin with a dot, so it checks that POP3 dot-stuffing is undone.
    // The stored text is later compared byte for byte with this corpus.
    Corpus() {
        // 1. Plain text; lines that start with a dot; one very long header line.
        server.push_back(Head("1", "Alice Example <alice@friends.example>", "Lunch on Friday",
                              "X-Long: " + longHeader + "\r\nContent-Type: text/plain; charset=us-ascii\r\n") +
                         "\r\nHi,\r\n.\r\n..two dots\r\n. a dot and a blank\r\n.\r\nAlice\r\n");
        // 2. multipart/alternative, subject encoded in UTF-8.
        server.push_back(Head("2", "Bernd <bernd@friends.example>",
                              "=?UTF-8?B?" + QByteArray::fromStdString(utf8Subject).toBase64().toStdString() + "?=",
                              "Content-Type: multipart/alternative; boundary=\"alt-1\"\r\n") +
                         "\r\nThis is a multi-part message.\r\n--alt-1\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n\r\nSch=C3=B6ne Gr=C3=BC=C3=9Fe\r\n"
                         "--alt-1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Sch&ouml;ne Gr&uuml;&szlig;e</p>\r\n"
                         "--alt-1--\r\n");
        // 3. Two attachments, Base64 and quoted-printable; subject in ISO-8859-1.
        server.push_back(Head("3", "Claire <claire@friends.example>", "=?ISO-8859-1?Q?Caf=E9_cr=E8me?=",
                              "Content-Type: multipart/mixed; boundary=\"mix-3\"\r\n") +
                         "\r\n--mix-3\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\nSee the photo and notes.\r\n"
                         "--mix-3\r\nContent-Type: image/jpeg; name=\"photo.jpg\"\r\nContent-Transfer-Encoding: base64\r\n"
                         "Content-Disposition: attachment; filename=\"photo.jpg\"\r\n\r\n" +
                         Base64Lines(photo) +
                         "--mix-3\r\nContent-Type: text/plain; charset=windows-1252; name=\"notes.txt\"\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n"
                         "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\n" +
                         QuotedPrintable(notes) + "\r\n--mix-3--\r\n");
        // 4. A blocked sender.
        server.push_back(Head("4", "Pest <blocked@nuisance.example>", "Hello again",
                              "Content-Type: text/plain\r\n") + "\r\nYou blocked me.\r\n");
        // 5. Spam.
        server.push_back(Head("5", "Mega Deals <promo@cheap-pills.example>", "Cheap pills discount casino winner",
                              "Content-Type: text/plain\r\n") +
                         "\r\nCheap pills discount casino winner jackpot bonus click unsubscribe\r\n");
        // 6. A newsletter a local rule files away.
        server.push_back(Head("6", "Club <news@lists.example>", "Weekly Newsletter 42", "Content-Type: text/plain\r\n") +
                         "\r\nThis week at the club.\r\n");
    }
};

// What the scanner window does with a downloaded message: into the folder the filters chose (the
// inbox when none), named by the shared naming routine, the folder's tag files told.
struct Owner {
    // Both maps are keyed by Message-ID, so storing a second message with the same ID overwrites
    // the entry instead of adding one.
    std::map<std::string, std::string> folderOf;   // Message-ID -> folder stored in
    std::map<std::string, std::string> fileOf;     // Message-ID -> file

    // An empty target from StoreAsScanner means the store failed: nothing is recorded and false
    // goes back to the caller.
    bool Store(clsMessage& m) {
        const std::string target = pop3_test::StoreAsScanner(m);
        if (target.empty()) return false;
        folderOf[m.MessageID()] = target;
        fileOf[m.MessageID()] = m.Filename();
        return true;
    }
};

// Returns file names only, sorted by name. The default *.eml pattern leaves out cache.xml and
// other non-message files.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern = "*.eml") {
    std::vector<std::string> out;
    for (const QString& f :
         QDir(QString::fromStdString(folder)).entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name))
        out.push_back(f.toStdString());
    return out;
}

clsMessage Parsed(const std::string& text) {
    clsMessage m;
    m.CreateFromText(text, false);
    return m;
}

// MIME parts are numbered from 1. Returns the first part whose Filename matches, or nullptr when
// none does. The pointer refers into m's own part.
const clsMimeType* PartNamed(const clsMessage& m, const std::string& name) {
    for (int i = 1; i <= m.MimePartCount(); ++i)
        if (m.MimePart(i).Filename == name) return &m.MimePart(i);
    return nullptr;
}

}  // namespace

TEST(EndToEnd, DownloadedMailIsFiledWholeDecodedCachedListedAndMarkedRead) {
    // Each test uses its own loopback address, .60 here and .61 below.
    Harness h("127.0.0.60", Pop3Peer::Port());
    // The copy results are not checked.
    for (const char* lib : {"libHash.so", "libGlint2.so"})
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/") + QString::fromLatin1(lib), QString::fromStdString(h.dir.file(lib)));
    Corpus corpus;
    Pop3Peer peer(h.dir.path(), Pop3PeerOptions{"127.0.0.60", "alice", "secret"});
    peer.Seed(corpus.server);
    ASSERT_TRUE(peer.Start()) << peer.StartError();

    // The owner's settings: the score files spam away and never deletes it unseen.
    modSubs::SpamSettings() = modSubs::SpamSettingValues();
    modSubs::SpamSettings().Spamminess = 1.0f;

    // The classifier, taught by the user's junk marking on top of enough mail to judge.
    const std::string trained = "Count, String\r\n " + std::to_string(frmBayesFilter::kMessagesToJudge) + " \r\n";
    h.dir.write("HashGood.dat", trained);
    h.dir.write("HashBad.dat", trained);
    frmBayesFilter bayes;
    bayes.setFilterFolder(h.dir.path());
    bayes.setMessageFolder(modSubs::MessageStorePath);
    // Each of the two rounds marks one spam message as junk and one ordinary message as not junk.
    // The subject differs by i, while the Message-ID stays m7 or m8.
    for (int i = 0; i < 2; ++i) {
        clsMessage spam = Parsed(Head("7", "Mega Deals <promo@cheap-pills.example>",
                                      "Cheap pills discount casino winner " + std::to_string(i)) +
                                 "\r\nCheap pills discount casino winner jackpot bonus click unsubscribe\r\n");
        bayes.AddToJunk(spam);
        clsMessage good = Parsed(Head("8", "Dora <dora@friends.example>", "Minutes of the meeting") +
                                 "\r\nThe minutes of our meeting are below.\r\n");
        bayes.RemoveFromJunk(good);
    }
    // The hash is rebuilt after all marking is done and before any filter set uses the classifier.
    bayes.RecreateWordHash();
    bayes.ForceRefresh();

    // The server set blocks a sender; the local set files the newsletter with a destination as older
    // rules files store it.
    frmFilters serverSet(h.dir.path() + "/"), localSet(h.dir.path() + "/");
    serverSet.setClassifier(&bayes);
    localSet.setClassifier(&bayes);
    serverSet.ReloadFilters(false);
    serverSet.BlockSender("blocked@nuisance.example");
    // FilterDest is written with backslashes and a leading one. It is expected to end up as
    // Lists/News under the message store.
    h.dir.write("LocalRules.txt", "Filtername, Club news\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\n"
                                  "FilterString, newsletter\r\nFilterAction, 300\r\nFilterDest, \\Lists\\News\r\n"
                                  "FilterStop, -1\r\nFilter_Category, 0\r\n");
    localSet.ReloadFilters(true);
    // Proves the rule file was parsed into exactly one filter.
    ASSERT_EQ(localSet.Filters().size(), 1u);
    h.client->setFilterSets(&serverSet, &localSet);

    Owner owner;
    // A file name is recorded only when Store succeeds, so storedFiles counts the messages
    // actually stored.
    h.store = [&](clsMessage& m) {
        const bool ok = owner.Store(m);
        if (ok) h.storedFiles.push_back(m.Filename());
        return ok;
    };
    h.client->GetMessages(0, true, false, false);
    // On failure, both the peer's log and the harness log are printed.
    ASSERT_TRUE(h.RunSession()) << peer.Log() << h.Log();
    EXPECT_TRUE(h.Saw("DeletedSpam:1")) << ::testing::PrintToString(h.Events());

    // The blocked message is gone from the server and never stored; the rest stay on the server
    // (no delete after download) and each is stored once.
    auto remaining = corpus.server;
    // Index 3 is message 4, the blocked sender. The server should hold the corpus in its original
    // order minus that message, and five messages should be stored: six minus one.
    remaining.erase(remaining.begin() + 3);
    EXPECT_EQ(peer.Remaining(), remaining);
    ASSERT_EQ(h.storedFiles.size(), 5u);
    ASSERT_EQ(owner.fileOf.count("<m4@mail.example>"), 0u);

    // Each file is the server's text plus the program's own header lines only.
    for (int i : {0, 1, 2, 4, 5}) {
        const std::string id = "<m" + std::to_string(i + 1) + "@mail.example>";
        ASSERT_EQ(owner.fileOf.count(id), 1u) << id;
        const std::string stored = TempFolder::read(owner.fileOf[id]);
        // After the program's own headers are removed, the text must equal the server text
        // exactly. This covers dot-unstuffing, the 1200-character header and the encoded parts.
        EXPECT_EQ(pop3_test::WithoutOwnHeaders(stored), corpus.server[size_t(i)]) << id;
        const std::string head = stored.substr(0, stored.find(kHeaderEnd) + 2);
        EXPECT_NE(head.find("\r\nX-Receive-Date: "), std::string::npos) << id;
        // A freshly downloaded message carries no read mark.
        EXPECT_EQ(head.find("X-Message-Read"), std::string::npos) << id;
    }

    // Filed where the filters said: spam in the spam folder, the newsletter in its folder, the rest
    // in the inbox, every unread file in upper case.
    const QString store = QString::fromStdString(modSubs::MessageStorePath);
    // 1 + 1 + 3 = 5: message 5 in SpamBayes, message 6 in Lists/News, and messages 1, 2 and 3 in
    // the inbox.
    EXPECT_EQ(FilesIn(modSubs::MessageStorePath + "/SpamBayes").size(), 1u);
    EXPECT_EQ(FilesIn(modSubs::MessageStorePath + "/Lists/News").size(), 1u);
    EXPECT_EQ(FilesIn(modSubs::InboxPath).size(), 3u);
    // A name equal to its upper-case form marks an unread file. After being marked read, a file is
    // expected in lower case (see below).
    for (const auto& [id, file] : owner.fileOf) {
        const std::string name = cSharedFileSubs::FileOnly(file);
        EXPECT_EQ(name, QString::fromStdString(name).toUpper().toStdString()) << file;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(platform::NormalizeSeparators(file)))) << file;
    }
    EXPECT_EQ(modMailSubs::ReadUnreadTag(modSubs::InboxPath), 3);

    // Attachments decoded to the bytes that were sent.
    auto withAttachments = modLoadSaveMsg::ReadFullMessage(owner.fileOf["<m3@mail.example>"]);
    EXPECT_EQ(withAttachments->Subject(), "Café crème");
    const clsMimeType* photo = PartNamed(*withAttachments, "photo.jpg");
    const clsMimeType* notes = PartNamed(*withAttachments, "notes.txt");
    ASSERT_TRUE(photo && notes) << withAttachments->AttachmentFilenames();
    // WriteFile decodes by each part's Encoding: Base64 for the photo, quoted-printable for the
    // notes, where =80 and =20 must give back the original bytes.
    modAttachments::WriteFile(h.dir.file("photo.jpg"), photo->Content, photo->Encoding);
    modAttachments::WriteFile(h.dir.file("notes.txt"), notes->Content, notes->Encoding);
    EXPECT_EQ(TempFolder::read(h.dir.file("photo.jpg")), corpus.photo);
    EXPECT_EQ(TempFolder::read(h.dir.file("notes.txt")), corpus.notes);

    // The inbox cache, made from the files, written and read back, knows what the files say.
    std::map<std::string, std::tuple<std::string, std::string, std::string>> fromFiles;
    for (const std::string& name : FilesIn(modSubs::InboxPath)) {
        auto m = modLoadSaveMsg::ReadFullMessage(modSubs::InboxPath + "/" + name);
        // Keys are lower-cased so the cache's names can be matched to these whatever their case.
        fromFiles[QString::fromStdString(name).toLower().toStdString()] = {m->Subject(), m->From(), m->SendDate()};
    }
    // Guards against messages that parse to empty fields, which would make the tuple comparisons
    // below meaningless.
    EXPECT_EQ(std::get<0>(fromFiles.begin()->second).empty(), false);
    {
        // This cache is built, written and destroyed inside the scope. The cache filled afterwards
        // is a separate object.
        clsCache cache;
        cache.FillCache(nullptr, "Inbox", modSubs::InboxPath);
        ASSERT_EQ(cache.Count(), 3);
        cache.WriteCache(true);
    }
    ASSERT_TRUE(QFile::exists(QString::fromStdString(modSubs::InboxPath + "/cache.xml")));
    clsCache cache;
    cache.FillCache(nullptr, "Inbox", modSubs::InboxPath);
    ASSERT_EQ(cache.Count(), 3);
    std::set<std::string> subjects;
    // Cache items are numbered from 1. Each must match the record made from its file, and none may
    // be read yet.
    for (int i = 1; i <= cache.Count(); ++i) {
        auto r = cache.Item(i);
        const std::string key = QString::fromStdString(cSharedFileSubs::FileOnly(r->Filename())).toLower().toStdString();
        ASSERT_EQ(fromFiles.count(key), 1u) << r->Filename();
        EXPECT_EQ(std::make_tuple(r->Subject(), r->From(), r->SendDate()), fromFiles[key]) << key;
        EXPECT_FALSE(r->Read()) << key;
        subjects.insert(r->Subject());
    }
    // Message 2's subject must decode from UTF-8 Base64.
    EXPECT_EQ(subjects, (std::set<std::string>{"Lunch on Friday", "Grüße aus München", "Café crème"}));

    // The populator lists them.
    clsMailer mailer;
    std::set<std::string> listed;
    QObject::connect(&mailer, &clsMailer::AddMessage,
                     [&](const std::shared_ptr<clsMessage>& m, qint32, qint32) { listed.insert(m->Subject()); });
    qint32 unread = -1;
    // The first argument of the signal is taken as the unread count, expected to be 3.
    QObject::connect(&mailer, &clsMailer::FinishedAddingMessages, [&](qint32 u, qint32) { unread = u; });
    mailer.PopulateFromCache(cache, false, false, "", "");
    EXPECT_EQ(listed, subjects);
    EXPECT_EQ(unread, 3);

    // Marking one read: one file, renamed to lower case, that says so; the text is otherwise the
    // server's.
    const std::string lunchFile = owner.fileOf["<m1@mail.example>"];
    auto lunch = modLoadSaveMsg::ReadFullMessage(lunchFile);
    lunch->setRead(true);
    // Saving is expected to rename the file to lower case. The cache is then told the new name
    // from lunch->Filename().
    ASSERT_TRUE(modLoadSaveMsg::SaveMessage(*lunch));
    cache.MarkMsgReadUnread(lunch->Filename(), true);
    const std::string lower = QString::fromStdString(cSharedFileSubs::FileOnly(lunchFile)).toLower().toStdString();
    const auto inbox = FilesIn(modSubs::InboxPath);
    // Still three files: the file was renamed, not copied.
    EXPECT_EQ(inbox.size(), 3u);
    EXPECT_EQ(std::count(inbox.begin(), inbox.end(), lower), 1) << ::testing::PrintToString(inbox);
    const std::string readText = TempFolder::read(modSubs::InboxPath + "/" + lower);
    // The head keeps its final CRLF (see kHeaderEnd), so the exact line matches even when it is
    // the last header.
    EXPECT_NE(readText.substr(0, readText.find(kHeaderEnd) + 2).find("\r\nX-Message-Read: 1\r\n"), std::string::npos);
    EXPECT_EQ(pop3_test::WithoutOwnHeaders(readText), corpus.server[0]);
    // Written with false this time, then read back through a fresh cache. Exactly one item, the
    // lunch message found under its lower-case name, must be read.
    cache.WriteCache(false);
    clsCache again;
    again.FillCache(nullptr, "Inbox", modSubs::InboxPath);
    ASSERT_EQ(again.Count(), 3);
    int readCount = 0;
    for (int i = 1; i <= again.Count(); ++i) readCount += again.Item(i)->Read() ? 1 : 0;
    EXPECT_EQ(readCount, 1);
    auto lunchRecord = again.MailCol.Find(lower);
    ASSERT_TRUE(lunchRecord);
    EXPECT_TRUE(lunchRecord->Read());
}

TEST(EndToEnd, SentMailArrivesOncePerRecipientWithoutBccAndIsKeptInSentItems) {
    Harness h("127.0.0.61", Pop3Peer::Port());
    // Only libGlint2 is copied for the sending test.
    QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(h.dir.file("libGlint2.so")));
    // The peer's user and password match the SMTPUNAME and SMTPPWD settings below.
    SmtpPeer peer(h.dir.path(), {"127.0.0.61", "alice", "pw", {}});
    ASSERT_TRUE(peer.Started()) << peer.StartError();
    platform::dialogs::Reset();

    cSHAREDSettings settings;
    // All settings use account index 0, which the message selects with setFromAccount(0). The port
    // is stored as a string.
    keys::Set(settings, keys::SMTP(0), Variant(peer.Address()));
    keys::Set(settings, keys::SMTPPORT(0), Variant(std::to_string(peer.Port())));
    keys::Set(settings, keys::REPLYADDRESS(0), Variant("owner@home.example"));
    keys::Set(settings, keys::DISPLAYNAME(0), Variant("Owner"));
    keys::Set(settings, keys::SMTPAuth(0), Variant(true));
    keys::Set(settings, keys::SMTPUNAME(0), Variant(std::string("alice")));
    keys::SetPassword(settings, keys::SMTPPWD(0), "pw");

    frmSendMailWrapperNew spooler(settings);
    spooler.setFolders(modSubs::OutboxPath, modSubs::SentItemsPath);
    std::vector<std::string> failed;
    bool finished = false;
    QObject::connect(&spooler, &frmSendMailWrapperNew::Failed, [&](const std::string& t) { failed.push_back(t); });
    QObject::connect(&spooler, &frmSendMailWrapperNew::SendingFinished, [&] { finished = true; });

    // Seed 11 with 20000 bytes. The attachment must decode back to exactly these bytes.
    const std::string pdf = Binary(20000, 11);
    const std::string pdfPath = h.dir.write("files/Angebot.pdf", pdf);
    const std::string subject = "Grüße und Angebot € 10";
    clsMessage m;
    m.setFromAccount(0);
    // The display name holds a comma inside quotes. It must not be split, so exactly one To
    // recipient is expected.
    m.setTo_Email("\"Smith, John\" <john@x.example>");
    m.setCC("cc@y.example");
    m.setBCC("hidden@z.example");
    m.setSubject(subject);
    // The body line that starts with a dot must arrive unstuffed.
    m.setMessageBody("Hello John,\r\n.a line with a leading dot\r\n");
    m.AddAttachment(pdfPath);
    ASSERT_TRUE(spooler.SpoolMessage(m));
    // Spooling writes one file to the outbox before anything is uploaded.
    ASSERT_EQ(FilesIn(modSubs::OutboxPath).size(), 1u);

    spooler.UploadSpooledMail();
    // Waits until the finished signal arrives or the spooler stops sending; the test fails if that
    // takes longer than the limit.
    ASSERT_TRUE(transport_testing::RunUntil([&] { return finished || !spooler.Sending(); }, 30000));
    // gtest only evaluates the streamed message when the expectation fails, so front() is called
    // only on a non-empty vector.
    EXPECT_TRUE(failed.empty()) << failed.front();

    const auto got = peer.Messages();
    ASSERT_EQ(got.size(), 1u);
    auto rcpts = got[0].rcptTos;
    // Sorted so the check does not depend on the order of RCPT TO commands. The Bcc address is in
    // the envelope but must appear nowhere in the content.
    std::sort(rcpts.begin(), rcpts.end());
    EXPECT_EQ(rcpts, (std::vector<std::string>{"cc@y.example", "hidden@z.example", "john@x.example"}));
    EXPECT_EQ(got[0].mailFrom, "owner@home.example");
    const std::string& content = got[0].content;
    EXPECT_FALSE(smtp_text::HasHeader(content, "Bcc"));
    EXPECT_EQ(content.find("hidden@z.example"), std::string::npos);

    // What arrived, read as this program reads mail.
    clsMessage arrived = Parsed(content);
    EXPECT_EQ(arrived.Subject(), subject);
    EXPECT_EQ(modSubs::ExtractEmail(arrived.To_Email()), "john@x.example");
    const clsMimeType* part = PartNamed(arrived, "Angebot.pdf");
    ASSERT_TRUE(part) << arrived.AttachmentFilenames();
    // The part is decoded with DecodeBase64Exact and compared with the original bytes.
    EXPECT_EQ(modAttachments::DecodeBase64Exact(part->Content), pdf);
    EXPECT_NE(content.find("\r\n.a line with a leading dot\r\n"), std::string::npos);

    // The outbox is empty and Sent Items holds the copy, read and readable.
    EXPECT_TRUE(FilesIn(modSubs::OutboxPath).empty());
    const auto sent = FilesIn(modSubs::SentItemsPath);
    ASSERT_EQ(sent.size(), 1u);
    auto copy = modLoadSaveMsg::ReadFullMessage(modSubs::SentItemsPath + "/" + sent[0]);
    EXPECT_EQ(copy->Subject(), subject);
    EXPECT_TRUE(copy->Read());
    EXPECT_TRUE(PartNamed(*copy, "Angebot.pdf"));
}
