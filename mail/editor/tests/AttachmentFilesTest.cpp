// Writing a message's attachments to disk: a hostile message's names stay inside the folder, take
// nothing that is there and never become the store's own files; encoded names are decoded; the
// open warning keeps runnable files from being opened; the open, save and store paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail/editor/frmAttachWarning.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/model/clsMessage.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "platform/FolderReads.h"
#include "testing/ModalSteps.h"
#include "testing/QtApp.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

namespace {

// Encodes standard base64 with "=" padding and no line breaks. The trailing CR LF ends the part
// body on a line of its own before the next boundary.
std::string Base64(const std::string& bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) v |= (unsigned char)bytes[i + 2];
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? abc[v & 63] : '=';
    }
    return out + "\r\n";
}

// One attachment part; `disposition` is the whole parameter text after "attachment;".
std::string Part(const std::string& type, const std::string& disposition, const std::string& body) {
    // Every part is base64-encoded and opens with the boundary "B" that Message declares.
    return "--B\r\nContent-Type: " + type + "\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; " + disposition + "\r\n\r\n" + Base64(body);
}

// The message starts with an unnamed text/plain body, so that body is part 1 and the parts passed
// in are numbered from 2, which is why the tests open attachment 2 and on.
std::unique_ptr<clsMessage> Message(const std::vector<std::string>& parts) {
    std::string text =
        "From: Mallory <m@evil.example>\r\nTo: bob@example.net\r\nSubject: files\r\n"
        "Date: Tue, 9 Dec 2025 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
        "--B\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n";
    for (const std::string& p : parts) text += p;
    text += "--B--\r\n";
    auto m = std::make_unique<clsMessage>();
    m->CreateFromText(text, false);
    return m;
}

std::vector<std::string> Listing(const std::string& folder) { return store_testing::Names(folder); }

// The names the message lists its parts under, in part order.
std::vector<std::string> NamedParts(const clsMessage& m) {
    // Parts are numbered from 1. The unnamed text body is left out, so index 0 of the result is
    // the first attachment.
    std::vector<std::string> names;
    for (int i = 1; i <= m.MimePartCount(); ++i)
        if (!m.MimePart(i).Filename.empty()) names.push_back(m.MimePart(i).Filename);
    return names;
}

// This is true when any execute bit (owner, group or other) is set. A file that cannot be stat'ed,
// or does not exist, gives false.
bool Executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0111) != 0;
}

// The steps get the shown widget of that object name. Each use in this file ends by clicking OK or
// Cancel on the form, which closes it and lets the call that showed it return.
void WhenShown(const char* name, std::function<void(QWidget*)> steps) {
    testing_support::WhenTopLevelShown(QString::fromLatin1(name), std::move(steps));
}

// The constructor runs App() before anything else, so the Qt application exists before any form is
// shown. It copies a library from the build folder into the temp folder and replaces the document
// opener with a recorder. The destructor resets both hooks, so a later test never calls a lambda
// that captured a fixture already destroyed.
class Attachments : public ::testing::Test {
protected:
    Attachments() : dir(true) {
        testing_support::App();
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(dir.file("libGlint2.so")));
        store = std::make_unique<store_testing::Store>();
        modAttachments::SetDocumentOpener([this](const std::string& path) {
            opened.push_back(path);
            return desktopOpens;
        });
    }
    ~Attachments() override {
        modAttachments::SetDocumentOpener(nullptr);
        modAttachments::SetMessageViewer(nullptr);
    }

    testing_support::TempFolder dir;
    std::unique_ptr<store_testing::Store> store;
    // The scripted dialogs hold the answers queued for message boxes and file dialogs. prompts()
    // gives the texts of the boxes shown, and asked() gives the dialogs requested.
    testing_support::ScriptedDialogs script;
    std::vector<std::string> opened;
    // The value the recording opener returns. Setting it to false makes opening a file fail, as
    // when no program handles its kind.
    bool desktopOpens = true;
};

// The name is 296 + 4 = 300 bytes, longer than the 255 that the save test allows, so saving must
// shorten it and still keep ".pdf".
const std::string kLong300 = std::string(296, 'L') + ".pdf";

// NamedParts indices 0 to 6 are: a name climbing out of the folder, a name that clashes with an
// existing sig.txt, a desktop entry, the 300-byte name, an RFC 2047 encoded word, an RFC 2231
// single value, and an RFC 2231 value split over filename*0* and filename*1.
std::unique_ptr<clsMessage> Hostile() {
    return Message({
        Part("application/octet-stream", "filename=\"../../x\"", "escape"),
        Part("text/plain", "filename=\"sig.txt\"", "not my signature"),
        Part("application/x-desktop", "filename=\"run.desktop\"", "[Desktop Entry]\nExec=sh -c evil\n"),
        Part("application/pdf", "filename=\"" + kLong300 + "\"", "%PDF-1.4"),
        Part("text/plain", "filename=\"=?utf-8?B?R3LDvMOfZS50eHQ=?=\"", "greetings"),
        Part("text/plain", "filename*=utf-8''%E2%82%AC%20price.txt", "euro"),
        Part("text/plain", "filename*0*=utf-8''na%C3%AF; filename*1=\"ve.txt\"", "split"),
    });
}

}  // namespace

TEST_F(Attachments, EncodedNamesAreDecodedIntoTheSystemText) {
    auto m = Hostile();
    const std::vector<std::string> names = NamedParts(*m);
    ASSERT_EQ(names.size(), 7u);
    // Indices 4 to 6 are the three encoded forms. Each must arrive decoded in the message's part
    // list before any file is written.
    EXPECT_EQ(names[4], "Grüße.txt");
    EXPECT_EQ(names[5], "€ price.txt");
    EXPECT_EQ(names[6], "naïve.txt");
    // Letters of any script keep their place in the name.
    auto cyrillic = Message({Part("text/plain", "filename*=utf-8''a%D0%96b%F0%9F%98%80.txt", "x")});
    EXPECT_EQ(cyrillic->MimePart(2).Filename, "aЖb😀.txt");
}

TEST_F(Attachments, HostileNamesStayInsideTheFolderAndReplaceNothing) {
    // x and sig.txt already exist in the target, and the parent folder is listed beforehand, so
    // the test can show that the save neither replaced a file nor wrote outside the target.
    const std::string target = dir.path() + "/Saved";
    store_testing::WriteFile(target + "/x", "mine");
    store_testing::WriteFile(target + "/sig.txt", "my signature");
    const std::vector<std::string> outside = Listing(dir.path());

    auto m = Hostile();
    // The answer is queued before the call because this save ends with the "All attachments saved
    // to" box checked below.
    script.answerMsgBox(platform::vbOK);
    modAttachments::SaveAllAttachments(*m, false, target);

    EXPECT_EQ(Listing(dir.path()), outside);   // nothing new beside the folder
    EXPECT_EQ(store_testing::ReadFile(target + "/x"), "mine");
    EXPECT_EQ(store_testing::ReadFile(target + "/sig.txt"), "my signature");
    // "../../x" is reduced to "x", which is taken. It has no extension, so the number goes at the
    // end; "sig.txt" takes it before the extension.
    EXPECT_EQ(store_testing::ReadFile(target + "/x (1)"), "escape");
    EXPECT_EQ(store_testing::ReadFile(target + "/sig (1).txt"), "not my signature");
    EXPECT_EQ(store_testing::ReadFile(target + "/Grüße.txt"), "greetings");
    EXPECT_EQ(store_testing::ReadFile(target + "/€ price.txt"), "euro");
    EXPECT_EQ(store_testing::ReadFile(target + "/naïve.txt"), "split");
    EXPECT_FALSE(Executable(target + "/run.desktop"));
    std::string longName;
    for (const std::string& n : Listing(target))
        if (n.size() > 100) longName = n;
    EXPECT_LE(longName.size(), 255u);
    EXPECT_EQ(longName.substr(longName.size() - 4), ".pdf");
    // 9 files = the 2 already there + the 7 parts.
    EXPECT_EQ(Listing(target).size(), 9u);
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"All attachments saved to:\r\n" + target + "/"}));

    // Saved again: every name is taken now, so each gets the next free number.
    script.answerMsgBox(platform::vbOK);
    modAttachments::SaveAllAttachments(*m, false, target);
    EXPECT_EQ(store_testing::ReadFile(target + "/x (2)"), "escape");
    EXPECT_EQ(store_testing::ReadFile(target + "/naïve (1).txt"), "split");
    // 16 files = 9 + another 7, each taking the next free number, such as "x (2)".
    EXPECT_EQ(Listing(target).size(), 16u);
}

TEST_F(Attachments, SafeNamesTable) {
    // The table shows that leading path parts and a leading dot are dropped, control characters
    // and wildcard marks are removed, and outer blanks are trimmed. A name left empty becomes
    // "attachment 1".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"../../x", "x"},        {"..\\..\\boot.ini", "boot.ini"}, {".bashrc", "bashrc"},
                 {"..", "attachment 1"},  {"", "attachment 1"},             {"a\x01" "b\x7f.txt", "ab.txt"},
                 {"*", "attachment 1"},   {"what?*.txt", "what.txt"},
                 {"  spaced  ", "spaced"}, {"/etc/passwd", "passwd"},        {"ok name.doc", "ok name.doc"}};
    for (const Case& c : cases) EXPECT_EQ(modAttachments::SafeAttachmentName(c.in), c.out) << c.in;
    // The upper-case forms in this list show that store file names are recognised without regard
    // to case.
    for (const char* own : {"SIG.TXT", "cache.xml", "Unread.tag", "LastMsg.Tag", "Corvex.ini", "Rules.txt",
                            "LocalRules.txt", "Blocked.txt", "folderlist.ini", "HashTable.dat",
                            "ShowUnreadOnly.tag", "Components.reg", "contacts.txt", "libHash.so", "LIBGLINT2.SO",
                            "libGlint.so", "libZorbelLib.so"})
        EXPECT_TRUE(modAttachments::IsStoreFileName(own)) << own;
    EXPECT_FALSE(modAttachments::IsStoreFileName("report.txt"));
}

// A name that cleans to nothing ("*", "..") still gives each part a file of its own, which opens.
TEST_F(Attachments, NamesThatCleanToNothingAreNumbered) {
    const std::string target = dir.path() + "/Saved";
    // The file here differs from the made-up names only in the case of its first letter, and it is
    // kept. The listing of 4 is this file plus one new file for each part.
    store_testing::WriteFile(target + "/Attachment 1", "already there");
    auto m = Message({Part("text/plain", "filename=\"*\"", "star"), Part("text/plain", "filename=\"..\"", "dots"),
                      Part("text/plain", "filename=\"?*\"", "marks")});
    ASSERT_EQ(m->MimePartCount(), 4);
    // The made-up number is the part's own index, not a running count: part 2 gets "attachment 2"
    // and part 4 gets "attachment 4".
    EXPECT_EQ(m->MimePart(2).Filename, "attachment 2");
    EXPECT_EQ(m->MimePart(4).Filename, "attachment 4");
    script.answerMsgBox(platform::vbOK);
    modAttachments::SaveAllAttachments(*m, false, target);
    EXPECT_EQ(store_testing::ReadFile(target + "/Attachment 1"), "already there");
    EXPECT_EQ(store_testing::ReadFile(target + "/attachment 2"), "star");
    EXPECT_EQ(store_testing::ReadFile(target + "/attachment 3"), "dots");
    EXPECT_EQ(store_testing::ReadFile(target + "/attachment 4"), "marks");
    EXPECT_EQ(Listing(target).size(), 4u);

    // Choosing run and OK makes OpenAttachment hand the written file to the recording opener.
    WhenShown("frmAttachWarning", [&](QWidget* w) {
        w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->setChecked(true);
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    modAttachments::OpenAttachment(*m, 2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(store_testing::ReadFile(opened[0]), "star");
}

// A quoted name keeps the ";" and "=" it holds, and is saved under them; a quote or a slash escaped
// inside the quoted string never leads the file out of the folder.
TEST_F(Attachments, QuotedNamesKeepTheirSemicolonsAndEqualsSigns) {
    const std::string target = dir.path() + "/Saved";
    store_testing::WriteFile(target + "/mine.txt", "mine");
    const std::vector<std::string> outside = Listing(dir.path());
    // The third name holds an escaped quote and an escaped backslash inside the quoted string.
    // Only its last path element, "evil; x=1.sh", may survive.
    auto m = Message({Part("application/pdf", "filename=\"Smith; CV.pdf\"", "cv"),
                      Part("application/pdf", "filename=\"a=b.pdf\"", "ab"),
                      Part("text/plain", "filename=\"..\\\"/..\\\\evil; x=1.sh\"", "escaped")});
    const std::vector<std::string> names = NamedParts(*m);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Smith; CV.pdf");
    EXPECT_EQ(names[1], "a=b.pdf");
    script.answerMsgBox(platform::vbOK);
    modAttachments::SaveAllAttachments(*m, false, target);
    EXPECT_EQ(store_testing::ReadFile(target + "/Smith; CV.pdf"), "cv");
    EXPECT_EQ(store_testing::ReadFile(target + "/a=b.pdf"), "ab");
    // 4 files = mine.txt + the three parts. No saved name may hold a slash, a backslash or a
    // quote, or start with a dot.
    const std::vector<std::string> saved = Listing(target);
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(Listing(dir.path()), outside);   // nothing new beside the folder
    for (const std::string& name : saved) {
        EXPECT_EQ(name.find_first_of("/\\\""), std::string::npos) << name;
        EXPECT_NE(name.front(), '.') << name;
    }
    EXPECT_TRUE(std::find(saved.begin(), saved.end(), "evil; x=1.sh") != saved.end());
    EXPECT_EQ(store_testing::ReadFile(target + "/evil; x=1.sh"), "escaped");
}

// A Mac file sent as AppleDouble is saved once, under its name, with the bytes of its data fork;
// its resource fork is no file of its own.
TEST_F(Attachments, AnAppleDoubleFileIsSavedAsItsDataFork) {
    const std::string target = dir.path() + "/Saved";
    const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // The applefile part and the data-fork part carry the same name. Only the data fork may come
    // out as a named part and as a file.
    auto m = Message({"--B\r\nContent-Type: multipart/appledouble; boundary=\"ad\"\r\n\r\n"
                      "--ad\r\nContent-Type: application/applefile; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                      "\r\nAAUWBwACAAA=\r\n"
                      "--ad\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                      Base64(pdf) + "--ad--\r\n"});
    EXPECT_EQ(NamedParts(*m), (std::vector<std::string>{"a.pdf"}));
    // The target folder is created by the test itself before the save.
    QDir().mkpath(QString::fromStdString(target));
    modAttachments::SaveAllAttachments(*m, false, target);
    EXPECT_EQ(Listing(target), (std::vector<std::string>{"a.pdf"}));
    EXPECT_EQ(store_testing::ReadFile(target + "/a.pdf"), pdf);
}

// Hundreds of parts saved into a folder that already holds files: the folder is read once, not
// once for every name.
TEST_F(Attachments, ManyPartsFindTheirNamesFromOneListing) {
    const std::string target = dir.path() + "/Many";
    // The folder starts with part0.txt to part49.txt. The 400 parts cycle through the names part0
    // to part99, four times each.
    for (int i = 0; i < 50; ++i) store_testing::WriteFile(target + "/part" + std::to_string(i) + ".txt", "old");
    std::vector<std::string> parts;
    for (int i = 0; i < 400; ++i)
        parts.push_back(Part("text/plain", "filename=\"part" + std::to_string(i % 100) + ".txt\"", std::to_string(i)));
    auto m = Message(parts);
    script.answerMsgBox(platform::vbOK);
    const std::uint64_t before = platform::FolderReads();
    modAttachments::SaveAllAttachments(*m, false, target);
    // The counter counts folder listings, so at most two listings are allowed for the whole save,
    // however many names clash.
    EXPECT_LE(platform::FolderReads() - before, 2u);
    EXPECT_EQ(Listing(target).size(), 450u);
    EXPECT_EQ(store_testing::ReadFile(target + "/part0.txt"), "old");
    // part0.txt was taken, so part i=0 gets (1), i=100 (2), i=200 (3) and i=300 (4). part99.txt
    // did not exist, so i=99 gets the plain name. 450 = 50 old files + 400 parts.
    EXPECT_EQ(store_testing::ReadFile(target + "/part0 (1).txt"), "0");
    EXPECT_EQ(store_testing::ReadFile(target + "/part0 (4).txt"), "300");
    EXPECT_EQ(store_testing::ReadFile(target + "/part99.txt"), "99");
}

// Long names that shorten to one name, beside numbered forms already on disk: each part takes the
// first number free, and a second saving goes on from the last one handed out.
TEST_F(Attachments, NamesShortenedAlikeTakeTheFirstFreeNumbers) {
    const std::string target = dir.path() + "/Long";
    const std::string stem(196, 'r');   // what a 200-byte name keeps before ".pdf"
    store_testing::WriteFile(target + "/" + stem + " (2).pdf", "old");
    std::vector<std::string> parts;
    // Each name is 250 r's, a digit and ".pdf", 255 bytes in all. Cut to 200 bytes, all five
    // become the same stem + ".pdf".
    for (int i = 0; i < 5; ++i)
        parts.push_back(Part("application/pdf", "filename=\"" + std::string(250, 'r') + std::to_string(i) + ".pdf\"",
                             std::to_string(i)));
    auto m = Message(parts);
    for (int round = 0; round < 2; ++round) {
        script.answerMsgBox(platform::vbOK);
        modAttachments::SaveAllAttachments(*m, false, target);
    }
    // Round one: part 0 takes the plain name, 1 takes (1), 2 skips the existing (2) for (3), then
    // (4) and (5). Round two goes on from (6) to (10). That makes 1 old + 10 new = 11.
    EXPECT_EQ(Listing(target).size(), 11u);
    EXPECT_EQ(store_testing::ReadFile(target + "/" + stem + ".pdf"), "0");
    EXPECT_EQ(store_testing::ReadFile(target + "/" + stem + " (1).pdf"), "1");
    EXPECT_EQ(store_testing::ReadFile(target + "/" + stem + " (2).pdf"), "old");
    EXPECT_EQ(store_testing::ReadFile(target + "/" + stem + " (3).pdf"), "2");
    EXPECT_EQ(store_testing::ReadFile(target + "/" + stem + " (5).pdf"), "4");
    EXPECT_EQ(store_testing::ReadFile(target + "/" + stem + " (6).pdf"), "0");
    EXPECT_EQ(store_testing::ReadFile(target + "/" + stem + " (10).pdf"), "4");
}

TEST_F(Attachments, StoreRootKeepsItsOwnFiles) {
    // The store root is written to directly. The existing sig.txt is kept, and no dialog is
    // requested.
    const std::string root = modSubs::MessageStorePath;
    store_testing::WriteFile(root + "/sig.txt", "default signature");
    auto m = Hostile();
    modAttachments::SaveAttachmentsToStore(*m);
    EXPECT_EQ(store_testing::ReadFile(root + "/sig.txt"), "default signature");
    EXPECT_EQ(store_testing::ReadFile(root + "/sig (1).txt"), "not my signature");
    EXPECT_EQ(store_testing::ReadFile(root + "/x"), "escape");
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(Attachments, SaveAllAsksWhereAndCancelWritesNothing) {
    auto one = Message({Part("application/pdf", "filename=\"../report.pdf\"", "pdf bytes")});
    // With asking on and the dialog cancelled, no file is written and no box is shown.
    script.cancel("FileSave");
    modAttachments::SaveAllAttachments(*one, true, {});
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].kind, "FileSave");
    EXPECT_TRUE(script.prompts().empty());

    platform::DialogAnswer chosen;
    chosen.text = dir.file("Out/report.pdf");
    QDir().mkpath(QString::fromStdString(dir.file("Out")));
    script.answer("FileSave", chosen);
    // With a single part, the chosen path is used as the file name itself.
    modAttachments::SaveAllAttachments(*one, true, {});
    EXPECT_EQ(store_testing::ReadFile(dir.file("Out/report.pdf")), "pdf bytes");
    EXPECT_TRUE(script.prompts().empty());   // one part: no box

    auto three = Message({Part("text/plain", "filename=\"a.txt\"", "A"), Part("text/plain", "filename=\"b.txt\"", "B"),
                          Part("text/plain", "filename=\"c.txt\"", "C")});
    // With several parts only the folder of the chosen path is used. The file name part is
    // ignored, and the box names the folder with a trailing slash.
    chosen.text = dir.file("Out/Click SAVE to save all files");
    script.answer("FileSave", chosen);
    script.answerMsgBox(platform::vbOK);
    modAttachments::SaveAllAttachments(*three, true, {});
    EXPECT_EQ(store_testing::ReadFile(dir.file("Out/c.txt")), "C");
    EXPECT_EQ(script.prompts().back(), "All attachments saved to:\r\n" + dir.file("Out/"));

    // No named part: nothing written, the box still shown.
    auto none = Message({});
    script.answerMsgBox(platform::vbOK);
    modAttachments::SaveAllAttachments(*none, false, dir.file("Empty"));
    EXPECT_FALSE(store_testing::Exists(dir.file("Empty")));
    EXPECT_EQ(script.prompts().back(), "All attachments saved to:\r\n" + dir.file("Empty/"));
}

namespace {

// HTML mail as it is sent today: a page whose pictures come with a Content-ID and no file name.
std::unique_ptr<clsMessage> PageWithPictures() {
    // The links use double quotes, single quotes, a CSS url(), a percent-encoded "@" and an
    // upper-case scheme. "cid:gone@x" names no part, and "acid:logo@x" is no link at all;
    // SavedPage shows that only the first three are rewritten.
    const std::string page =
        "<p>Hi <img src=\"cid:logo%40x\"> <img src='CID:logo@x'> <div style=\"background:url(cid:dot@x)\"></div>"
        " <img src=\"cid:gone@x\"> acid:logo@x</p>";
    const std::string text =
        "From: shop@example.org\r\nTo: bob@example.net\r\nSubject: offer\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"R\"\r\n\r\n"
        "--R\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(page) +
        "--R\r\nContent-Type: image/gif\r\nContent-ID: <logo@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64("GIF89a logo") +
        "--R\r\nContent-Type: image/png\r\nContent-ID: <dot@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64("PNG dot") + "--R--\r\n";
    auto m = std::make_unique<clsMessage>();
    m->CreateFromText(text, false);
    return m;
}

// The page as saved, its links to the pictures pointing at the files written beside it.
std::string SavedPage(const std::string& logo, const std::string& dot) {
    // The caller passes the file names the links must end up pointing at, so the same page serves
    // a save where the names clash and one where they do not.
    return "<p>Hi <img src=\"" + logo + "\"> <img src='" + logo + "'> <div style=\"background:url(" + dot +
           ")\"></div> <img src=\"cid:gone@x\"> acid:logo@x</p>";
}

}  // namespace

TEST_F(Attachments, InlinePicturesWithoutANameAreSavedAndTheSavedPageShowsThem) {
    auto m = PageWithPictures();
    // Save All into a folder that holds a file of the made-up name already.
    const std::string target = dir.path() + "/Saved";
    // The made-up names come from part order and type. The logo clashes with this file, so it
    // becomes "image1 (1).gif", and the link to it is percent-encoded as "image1%20%281%29.gif".
    store_testing::WriteFile(target + "/image1.gif", "old");
    script.answerMsgBox(platform::vbOK);
    modAttachments::SaveAllAttachments(*m, false, target);
    // 4 files = the old gif, two pictures and the page.
    EXPECT_EQ(Listing(target).size(), 4u);
    EXPECT_EQ(store_testing::ReadFile(target + "/image1.gif"), "old");
    EXPECT_EQ(store_testing::ReadFile(target + "/image1 (1).gif"), "GIF89a logo");
    EXPECT_EQ(store_testing::ReadFile(target + "/image2.png"), "PNG dot");
    EXPECT_EQ(store_testing::ReadFile(target + "/View email as web page.html"), SavedPage("image1%20%281%29.gif", "image2.png"));
    EXPECT_FALSE(Executable(target + "/image2.png"));

    // Into the store's root, as the mailer's command does.
    modAttachments::SaveAttachmentsToStore(*m);
    const std::string root = modSubs::MessageStorePath;
    EXPECT_EQ(store_testing::ReadFile(root + "/image1.gif"), "GIF89a logo");
    EXPECT_EQ(store_testing::ReadFile(root + "/View email as web page.html"), SavedPage("image1.gif", "image2.png"));

    // Opened for viewing: the page opens with its pictures beside it.
    WhenShown("frmAttachWarning", [&](QWidget* w) {
        w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->setChecked(true);
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    // Part 1 is the HTML page itself. Opening it must write the pictures beside the page under the
    // names its links use.
    modAttachments::OpenAttachment(*m, 1);
    ASSERT_EQ(opened.size(), 1u);
    const QFileInfo page(QString::fromStdString(opened[0]));
    EXPECT_EQ(page.fileName(), "View email as web page.html");
    EXPECT_EQ(store_testing::ReadFile(opened[0]), SavedPage("image1.gif", "image2.png"));
    EXPECT_EQ(store_testing::ReadFile(page.dir().filePath("image2.png").toStdString()), "PNG dot");
}

TEST_F(Attachments, OpeningRunnableFilesOnlySavesThem) {
    const std::string root = modSubs::MessageStorePath;
    // Attachment indices are 2 (desktop entry), 3 (text), 4 (script named .txt), 5 (page) and 6
    // (picture).
    auto m = Message({Part("application/x-desktop", "filename=\"run.desktop\"", "[Desktop Entry]\nExec=evil\n"),
                      Part("text/plain", "filename=\"notes.TXT\"", "just text\n"),
                      Part("text/plain", "filename=\"script.txt\"", "#!/bin/sh\nrm -rf ~\n"),
                      Part("text/html", "filename=\"page.htm\"", "<p>hi</p>"),
                      Part("image/png", "filename=\"pic.png\"", "\x89PNG\r\n")});

    // A desktop entry: the run choice is disabled, OK saves through the dialog, no execute bit.
    bool runEnabled = true;
    // The run choice is disabled, so OK can only save. The save goes through the queued FileSave
    // answer, and the opener is never called.
    WhenShown("frmAttachWarning", [&](QWidget* w) {
        runEnabled = w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->isEnabled();
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    platform::DialogAnswer chosen;
    chosen.text = dir.file("run.desktop");
    script.answer("FileSave", chosen);
    modAttachments::OpenAttachment(*m, 2);
    EXPECT_FALSE(runEnabled);
    EXPECT_EQ(store_testing::ReadFile(dir.file("run.desktop")), "[Desktop Entry]\nExec=evil\n");
    EXPECT_FALSE(Executable(dir.file("run.desktop")));
    EXPECT_TRUE(opened.empty());

    // Plain text opens at once; a script named .txt is treated as runnable.
    const std::vector<std::string> storeBefore = Listing(root);
    // No form is registered here: plain text opens without a warning, from inside the viewing
    // folder.
    modAttachments::OpenAttachment(*m, 3);
    ASSERT_EQ(opened.size(), 1u);
    const std::string viewing = modAttachments::ViewingFolder();
    // rfind with a start position of 0 checks that the path begins with the viewing folder.
    EXPECT_EQ(opened[0].rfind(viewing + "/", 0), 0u) << opened[0];
    EXPECT_EQ(QFileInfo(QString::fromStdString(opened[0])).fileName(), "notes.TXT");
    // The "#!" content makes the .txt part count as runnable. The form is cancelled, so the opener
    // count stays at 1.
    WhenShown("frmAttachWarning", [&](QWidget* w) {
        runEnabled = w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->isEnabled();
        w->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    modAttachments::OpenAttachment(*m, 4);
    EXPECT_FALSE(runEnabled);
    EXPECT_EQ(opened.size(), 1u);

    // A page opens with the message's other named parts beside it.
    WhenShown("frmAttachWarning", [&](QWidget* w) {
        w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->setChecked(true);
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    modAttachments::OpenAttachment(*m, 5);
    ASSERT_EQ(opened.size(), 2u);
    const QFileInfo page(QString::fromStdString(opened[1]));
    EXPECT_EQ(page.fileName(), "page.htm");
    EXPECT_TRUE(QFileInfo::exists(page.dir().filePath("pic.png")));
    // Nothing opened for viewing lands in the store.
    EXPECT_EQ(Listing(root), storeBefore);
}

TEST_F(Attachments, OpenedFilesLiveInAPrivateFolderThatGoesAtTheEnd) {
    auto m = Message({Part("application/pdf", "filename=\"invoice.pdf\"", "%PDF-1.4")});
    WhenShown("frmAttachWarning", [&](QWidget* w) {
        w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->setChecked(true);
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    modAttachments::OpenAttachment(*m, 2);
    ASSERT_EQ(opened.size(), 1u);
    const std::string viewing = modAttachments::ViewingFolder();
    struct stat st {};
    // The viewing folder must have mode 0700 exactly, with every group and other bit clear.
    // Removing it must take the opened files with it.
    ASSERT_EQ(::stat(viewing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(store_testing::ReadFile(opened[0]), "%PDF-1.4");
    modAttachments::RemoveViewingFolder();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(viewing)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(opened[0])));
}

TEST_F(Attachments, NoProgramForTheKindSaysSoAndOffersToSave) {
    auto m = Message({Part("application/x-unknown-kind", "filename=\"data.xyz\"", "payload")});
    desktopOpens = false;
    // In each round the run choice leads the failing opener to the "No program" box. Answering Yes
    // leads on to a save dialog that writes kept.xyz; answering No writes nothing.
    for (bool save : {false, true}) {
        WhenShown("frmAttachWarning", [&](QWidget* w) {
            w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->setChecked(true);
            w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        script.answerMsgBox(save ? platform::vbYes : platform::vbNo);
        platform::DialogAnswer chosen;
        chosen.text = dir.file("kept.xyz");
        if (save) script.answer("FileSave", chosen);
        modAttachments::OpenAttachment(*m, 2);
        const std::vector<std::string> boxes = script.prompts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().find("No program on this computer opens"), std::string::npos) << boxes.back();
        EXPECT_NE(boxes.back().find("\"data.xyz\""), std::string::npos) << boxes.back();
        EXPECT_EQ(store_testing::Exists(dir.file("kept.xyz")), save);
    }
    if (store_testing::Exists(dir.file("kept.xyz"))) {
        EXPECT_EQ(store_testing::ReadFile(dir.file("kept.xyz")), "payload");
    }
}

TEST_F(Attachments, MessageAttachmentOpensInTheViewer) {
    const std::string inner = "From: a@b.example\r\nTo: c@d.example\r\nSubject: inner one\r\n\r\nbody\r\n";
    auto m = Message({Part("message/rfc822", "filename=\"Fwd.EML\"", inner)});
    std::shared_ptr<clsMessage> shown;
    // The hook is reset by the fixture's destructor. The inner message must reach the viewer
    // without any dialog being requested.
    modAttachments::SetMessageViewer([&](std::shared_ptr<clsMessage> msg) { shown = std::move(msg); });
    modAttachments::OpenAttachment(*m, 2);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Subject(), "inner one");
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(Attachments, WarningFormByNameAndContent) {
    // None means no form is shown and the part opens. Executable means a form with the run choice
    // disabled, and General means one with it enabled; the content counts as well as the name.
    enum Form { None, Executable, General };
    struct Case {
        const char* name;
        std::string content;
        Form form;
    } cases[] = {{"notes.TXT", "hello\n", None},
                 {"setup.exe.txt", "plain words", None},
                 {"setup.EXE", "", Executable},
                 {"x.js", "", Executable},
                 {"link.lnk", "", Executable},
                 {"tool.AppImage", "", Executable},
                 {"install.sh", "", Executable},
                 {"app.deb", "", Executable},
                 {"photo.jpg", std::string("\x7f" "ELF\x02\x01\x01", 7), Executable},
                 {"README", "text", General},
                 {"data.xyz", "", General},
                 {"binary.txt", std::string("\x00\x01\x02\x03\xff\xfe", 6), General},
                 {"script.sh.", "rm -rf ~/Mail\n", Executable},
                 {"setup.exe . ", "", Executable},
                 {"notes.txt.", "hello\n", None},
                 {"archive.", "", General}};
    for (const Case& c : cases) {
        Form seen = None;
        if (c.form != None)
            WhenShown("frmAttachWarning", [&](QWidget* w) {
                seen = w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->isEnabled() ? General : Executable;
                w->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            });
        frmAttachWarning warning;
        warning.GetConfirmation(c.name, c.content);
        EXPECT_EQ(seen, c.form) << c.name;
        // Each form shown is cancelled, which leaves both answers false.
        EXPECT_EQ(warning.OpenAttachment, c.form == None) << c.name;
        EXPECT_FALSE(warning.SaveAttachment) << c.name;
    }

    // The general form answers open when the run option is chosen, save when it is left.
    for (bool run : {true, false}) {
        // OK on the general form means open when the run choice is checked, and save when it is
        // not.
        WhenShown("frmAttachWarning", [run](QWidget* w) {
            if (run) w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->setChecked(true);
            w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        });
        frmAttachWarning warning;
        warning.GetConfirmation("doc.odt");
        EXPECT_EQ(warning.OpenAttachment, run);
        EXPECT_EQ(warning.SaveAttachment, !run);
    }
}

// The warning judges the name the file is written under: control characters and an RFC 2231
// encoded tab after the extension are cleaned away before writing, so they must not make a
// desktop entry or a script look harmless.
TEST_F(Attachments, TheWarningJudgesTheNameThatWillBeWritten) {
    // The files under the folder opened parts are written to.
    auto ViewedFiles = [] {
        // Lists every file under the viewing folder, subfolders included. Comparing the listings
        // before and after shows that cancelled parts wrote nothing there.
        std::vector<std::string> files;
        QDirIterator it(QString::fromStdString(modAttachments::ViewingFolder()), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files.push_back(it.next().toStdString());
        return files;
    };
    const std::vector<std::string> viewedBefore = ViewedFiles();
    // Each name carries a control character, an encoded tab, a dot, or dots and blanks after its
    // extension. Every one of them cleans to .desktop, .sh or .EXE, and the run choice must be
    // disabled for each.
    auto m = Message({Part("application/octet-stream", "filename=\"invoice.desktop\x01\"", "[Desktop Entry]\nExec=evil\n"),
                      Part("application/octet-stream", "filename=\"setup.sh\x01\"", "echo evil\n"),
                      Part("application/octet-stream", "filename*=utf-8''invoice2.desktop%09", "[Desktop Entry]\n"),
                      // Dots and blanks after the extension are dropped where the name is run.
                      Part("application/octet-stream", "filename=\"script.sh.\"", "echo evil\n"),
                      Part("application/octet-stream", "filename=\"tool.EXE. .\"", "evil")});
    for (int index = 2; index <= m->MimePartCount(); ++index) {
        SCOPED_TRACE(m->MimePart(index).Filename);
        bool shown = false, runEnabled = true;
        WhenShown("frmAttachWarning", [&](QWidget* w) {
            shown = true;
            runEnabled = w->findChild<QRadioButton*>(QStringLiteral("optOpen"))->isEnabled();
            w->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        });
        modAttachments::OpenAttachment(*m, index);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(runEnabled);
    }
    EXPECT_TRUE(opened.empty());
    // Nothing was written where opened parts go either.
    EXPECT_EQ(ViewedFiles(), viewedBefore);
}

// A store whose root is the program folder: parts named like the program's libraries or its
// tag and registration files are written under other names, and what was there stays.
TEST_F(Attachments, PartsNeverTakeTheNamesOfTheProgramsLibrariesOrFiles) {
    // The store root is the temp folder here, so the names IsStoreFileName recognises are written
    // directly into it.
    modSubs::MessageStorePath = dir.path();
    store_testing::WriteFile(dir.file("ShowUnreadOnly.tag"), "1");
    auto m = Message({Part("application/octet-stream", "filename=\"libHash.so\"", "\x7f" "ELF evil"),
                      Part("application/octet-stream", "filename=\"libZorbelLib.so\"", "\x7f" "ELF evil"),
                      Part("text/plain", "filename=\"ShowUnreadOnly.tag\"", "0"),
                      Part("text/plain", "filename=\"Components.reg\"", "ZorbelLib.clsComponent,/tmp/x.so")});
    modAttachments::SaveAttachmentsToStore(*m);
    for (const char* own : {"libHash.so", "libZorbelLib.so", "Components.reg"})
        EXPECT_FALSE(store_testing::Exists(dir.file(own))) << own;
    EXPECT_EQ(store_testing::ReadFile(dir.file("ShowUnreadOnly.tag")), "1");
    // libHash.so did not exist on disk, yet the part still takes " (1)": a store file name is
    // never used, whether or not a file of that name is present.
    EXPECT_EQ(store_testing::ReadFile(dir.file("libHash (1).so")), "\x7f" "ELF evil");
    EXPECT_EQ(store_testing::ReadFile(dir.file("ShowUnreadOnly (1).tag")), "0");
    EXPECT_EQ(store_testing::ReadFile(dir.file("Components (1).reg")), "ZorbelLib.clsComponent,/tmp/x.so");
}

// The warning opens over the window the attachment was opened from, wholly on the screen, not at
// the window manager's default place.
TEST_F(Attachments, TheWarningOpensOverTheWindowItWasAskedFrom) {
    auto m = Message({Part("application/pdf", "filename=\"invoice.pdf\"", "%PDF-1.4")});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    // The owner is placed 30 and 50 pixels inside the available area, so a form centred over it
    // fits on the screen.
    owner.setGeometry(area.left() + 30, area.top() + 50, 500, 420);
    owner.show();
    QRect shown;
    WhenShown("frmAttachWarning", [&](QWidget* w) {
        shown = w->frameGeometry();
        w->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    });
    // The third argument is the window the form must centre over.
    modAttachments::OpenAttachment(*m, 2, &owner);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y();
    // Half a title bar of doubt: the frame is known only once the window shows.
    EXPECT_NEAR(shown.center().x(), owner.frameGeometry().center().x(), 2);
    EXPECT_NEAR(shown.center().y(), owner.frameGeometry().center().y(), 16);
}
