/*
 * Tests the message search from the criteria parser up to the search window. They cover size-limit
 * and word-list parsing, header and body matching on an in-memory message, and the file-level body
 * test across many MIME shapes, each checked against a full read of the message. They also cover
 * the folder walk's examined and parsed counters, and the window's folder list, result order,
 * stop, close, column sorting, delete and open actions. Before each window test, SearchFixture
 * builds a Work folder tree of five messages. WalkOrder derives the expected row order from the
 * same folder listing the search walks, so the expectations hold whatever order that listing
 * returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "mail/model/StoreSettings.h"
#include "mail/model/clsMessage.h"
#include "mail/model/TextBits.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMime.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmSearch.h"
#include "platform/Dialogs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedText.h"
#include "shared/cSHAREDSettings.h"
#include "mail/settings/tests/StoreToolFixture.h"
#include "testing/HeaderClick.h"
#include "testing/TempFolder.h"

using testing_support::TempFolder;
using namespace store_tool_testing;

namespace {

// One message for the fixture store: its folder relative to the root, its file name, its header
// values and its body text.
struct Mail {
    std::string folder, file, from, sender, to, subject, body;
    size_t padding = 0;   // extra body bytes, for the size criterion
};

// Builds the raw message with CRLF line ends. A Sender header is written only when sender is
// non-empty, so b1.eml is the only message that gets one. Every message is marked read and carries
// the same receive date. The padding line goes after the body, which makes b2.eml (3000 bytes of
// padding) the only message that passes the later size limit of 2.
std::string MessageText(const Mail& m) {
    std::string text = "From: " + m.from + "\r\n";
    if (!m.sender.empty()) text += "Sender: " + m.sender + "\r\n";
    text += "To: " + m.to + "\r\nSubject: " + m.subject +
            "\r\nX-Message-Read: 1\r\nX-Receive-Date: 2024-05-03 10:00:00\r\n\r\n" + m.body + "\r\n" +
            std::string(m.padding, 'x') + "\r\n";
    return text;
}

// A store with a folder tree: Work has two sub-folders, the first with a sub-folder of its own.
struct SearchFixture : StoreFixture {
    // The base fixture's SetUp runs first, then the library is copied into the program folder, and
    // only then are the messages written into the Work tree.
    void SetUp() override {
        StoreFixture::SetUp();
        // Base64 bodies are decoded by the native text library.
        QFile::copy(QStringLiteral(CORVEX_BIN_DIR "/libGlint2.so"), QString::fromStdString(program.file("libGlint2.so")));
        // Five messages: b1's From lacks the searched address but its upper-case Sender holds it,
        // and b2 is the only one without "report" in its subject and the only padded one.
        for (const Mail& m : std::vector<Mail>{
                 {"Work", "w1.eml", "Ann <ann@example.org>", "", "me@example.org", "Quarterly report", "numbers inside"},
                 {"Work/A", "a1.eml", "Bob <bob@example.org>", "", "me@example.org", "Report draft", "alpha beta"},
                 {"Work/A/Deep", "d1.eml", "Cy <cy@example.org>", "", "you@example.org", "Deep report", "alpha gamma"},
                 {"Work/B", "b1.eml", "list@example.org", "ANN@EXAMPLE.ORG", "me@example.org", "Weekly report", "beta"},
                 {"Work/B", "b2.eml", "Dee <dee@example.org>", "", "me@example.org", "Lunch", "none", 3000},
             })
            WriteFile(Folder(m.folder) + "/" + m.file, MessageText(m));
    }
    // Plain string concatenation with no case folding, so Folder("work") and Folder("Work") stay
    // distinct paths; the preselection test relies on this.
    std::string Folder(const std::string& rel) const { return root + "/" + rel; }

    // A window on the store's folders with Work chosen.
    frmSearch* Open(bool subfolders) {
        // Allocated with new and never deleted here; tests hold it in a QPointer because closing
        // the window leads to a deferred delete, as the closing test shows.
        auto* w = new frmSearch;
        // The first argument is the full folder list with the root included; the second is the
        // folder to preselect. The folder-list test shows that the root is left out of the combo
        // box.
        w->DoSearch({root, Folder("Inbox"), Folder("Work"), Folder("Work/A"), Folder("Work/A/Deep"), Folder("Work/B")},
                    Folder("Work"));
        // Set after DoSearch so that each test chooses whether the walk descends into sub-folders.
        w->chkSubfolders->setChecked(subfolders);
        return w;
    }
    // The rows a search of Work with sub-folders lists, among `wanted`: each sub-folder (in the
    // order the folder listing gives them, with its own sub-folders first), then Work's own.
    std::vector<std::string> WalkOrder(const std::vector<std::string>& wanted) const {
        // Example: if the listing gives "B/" before "A/", the order is b1, b2, d1, a1, w1, and
        // filtering by {d1, a1, b1, w1} leaves b1, d1, a1, w1.
        std::vector<std::string> order;
        FileNameList subs;
        // Sub-folder names come back relative to Work and end in a slash, as the comparisons below
        // expect.
        SharedFiles().FillFolders(Folder("Work"), subs);
        for (const std::string& sub : subs) {
            // Deep is A's only sub-folder, and it is walked before A's own file, so d1.eml comes
            // before a1.eml.
            if (sub == "A/") order.insert(order.end(), {"d1.eml", "a1.eml"});
            if (sub == "B/") order.insert(order.end(), {"b1.eml", "b2.eml"});
        }
        order.push_back("w1.eml");
        // Removes the names not in wanted but keeps the walk order, not the order in which wanted
        // lists them.
        std::erase_if(order, [&](const std::string& f) { return std::find(wanted.begin(), wanted.end(), f) == wanted.end(); });
        return order;
    }
    // Reads one column's text from every top-level row in display order. Column 5 holds the file
    // name, so most tests compare that column with file names.
    static std::vector<std::string> Column(const frmSearch& w, int column) {
        std::vector<std::string> out;
        for (int i = 0; i < w.listResults->topLevelItemCount(); ++i)
            out.push_back(w.listResults->topLevelItem(i)->text(column).toStdString());
        return out;
    }
};

// Empty or non-numeric text gives 0, and a leading blank is skipped. Trailing letters are dropped,
// so "12kb" gives 12. Halves round to the even neighbour: "2.5" gives 2 and "3.5" gives 4.
TEST(SearchCriteria, BiggerThanIsAFullWidthWholeNumberWithHalvesToEven) {
    const std::pair<const char*, long long> cases[] = {
        {"", 0}, {"abc", 0}, {"0", 0}, {"2.5", 2}, {"3.5", 4}, {"12kb", 12}, {" 7", 7}, {"40000", 40000},
    };
    for (const auto& [text, limit] : cases) EXPECT_EQ(mail_search::SizeLimitOf(text), limit) << text;
}

TEST(SearchCriteria, WordsSplitAtEverySeparatorKeepingTheirBlanks) {
    // The arguments are from, to, subject, words and size. The blanks before the first word are
    // dropped, but each ';' starts a new word with its own blanks kept, so "  alpha; beta;;" gives
    // "alpha", " beta" and two empty words.
    const auto c = mail_search::Criteria::Read("", "", "", "  alpha; beta;;", "");
    EXPECT_EQ(c.WordList, (std::vector<std::string>{"alpha", " beta", "", ""}));
    // Empty words still count, so the words criterion is on while the other empty fields leave
    // theirs off.
    EXPECT_TRUE(c.WordsOn());
    EXPECT_FALSE(c.FromOn() || c.ToOn() || c.SubjectOn() || c.SizeOn());
}

TEST(SearchCriteria, HeaderAndBodyTests) {
    // Only the Sender holds the searched address, and it is in mixed case. The size of 5 is the
    // value the limit cases compare against.
    clsMessage m;
    m.setFrom("List <list@example.org>");
    m.setSender("Ann@Example.org");
    m.setTo_Email("me@example.org");
    m.setSubject("Weekly Report");
    m.setSize(5);
    m.setMessageBody("Alpha and beta");
    struct Case {
        const char *from, *to, *subject, *words, *size;
        bool headers, body;
    } cases[] = {
        {"", "", "", "", "", true, true},               // nothing asked: everything matches
        {"ANN@", "", "", "", "", true, true},           // the sender counts, case ignored
        {"bob", "", "", "", "", false, true},
        {"", "ME@", "report", "", "", true, true},
        {"", "", "", "", "5", false, true},             // exactly the limit is not bigger
        {"", "", "", "", "4.5", true, true},            // 4.5 rounds to 4
        {"", "", "", "beta;ALPHA", "", true, true},
        {"", "", "", "alpha; beta", "", true, true},    // " beta" with its blank is in the body
        {"", "", "", "alpha;gamma", "", true, false},
        {"", "", "", "alpha;", "", true, true},         // an empty word is found in any body
    };
    // Header and body tests are independent: a from of "bob" fails HeadersMatch, yet BodyMatches
    // is true because no words are asked.
    for (const Case& c : cases) {
        const auto crit = mail_search::Criteria::Read(c.from, c.to, c.subject, c.words, c.size);
        EXPECT_EQ(mail_search::HeadersMatch(crit, m), c.headers) << c.from << c.to << c.subject << c.size;
        EXPECT_EQ(mail_search::BodyMatches(crit, m), c.body) << c.words;
    }
}

// Message files in the shapes a store holds, each searched for body words by the file test and by
// a full read of the message: both must give the same hit, and the file is parsed only when its raw
// text may hold the words.
TEST_F(SearchFixture, BodyWordsFoundInEveryShapeAsByAFullRead) {
    // head ends without a blank line, so each shape adds its own headers; plain adds a text/plain
    // type and the blank line that starts the body.
    const std::string head = "From: a@example.org\r\nSubject: Note\r\n";
    const std::string plain = head + "Content-Type: text/plain\r\n\r\n";
    // hit is the expected match. parsed records whether the file test had to parse the message:
    // raw text lacking a word leaves plain files unparsed, while encoded bodies are parsed even
    // when their raw bytes lack the word.
    struct Shape {
        const char* name;
        std::string text;
        const char* words;
        bool hit, parsed;
    } shapes[] = {
        {"plain", plain + "The PAYMENT is late.\r\n", "payment", true, true},
        {"plain, word absent", plain + "Nothing to see.\r\n", "payment", false, false},
        {"plain, every word needed", plain + "payment due\r\n", "payment;overdue", false, false},
        {"plain, word only in a header", head + "X-Note: payment\r\n\r\nNothing here.\r\n", "payment", false, true},
        {"plain, words across a line break", plain + "the payment\r\noverdue now\r\n", "payment overdue", true, true},
        // Only a part that says it is quoted-printable is decoded; "=" elsewhere is the sender's.
        {"plain, '=' as written", plain + "a=3Db pay=\r\nment\r\n", "a=3Db pay=", true, true},
        {"plain, '=' not decoded", plain + "a=3Db\r\n", "a=b", false, false},
        {"plain, words after what would decode to a NUL", plain + "price a=00b then zebra\r\n", "price;zebra", true, true},
        {"HTML, words after a colour value",
         head + "Content-Type: text/html\r\n\r\n<font color=003300>Green</font> and zebra\r\n", "zebra", true, true},
        {"quoted-printable, words after an encoded NUL",
         head + "Content-Transfer-Encoding: quoted-printable\r\n\r\nprice a=00b then zebra\r\n", "zebra", true, true},
        {"quoted-printable web page, decoded once",
         head + "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>x=3D41 zebra</p>\r\n",
         "x=41 zebra", true, true},
        {"quoted-printable, soft line break", head + "Content-Transfer-Encoding: quoted-printable\r\n\r\nThe pay=\r\nment is late.\r\n",
         "payment", true, true},
        {"LF line ends, quoted-printable soft line break",
         "From: a@example.org\nSubject: s\nContent-Transfer-Encoding: quoted-printable\n\nThe pay=\nment is late.\n",
         "payment", true, true},
        {"quoted-printable, word split at the standard width",
         head + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + std::string(72, 'x') + "pay=\r\nment" +
             std::string(71, 'y') + "=\r\nend\r\n",
         "payment", true, true},
        {"quoted-printable, coded letter", head + "Content-Transfer-Encoding: quoted-printable\r\n\r\nThe p=61yment\r\n",
         "payment", true, true},
        {"base64", head + "Content-Transfer-Encoding: base64\r\n\r\n" +
                       QByteArray("The payment is late.").toBase64().toStdString() + "\r\n",
         "payment", true, true},
        {"HTML with an entity", head + "Content-Type: text/html\r\n\r\n<p>Pay&#109;ent</p>\r\n", "payment", true, true},
        {"HTML, word split by mark-up", head + "Content-Type: text/html\r\n\r\n<p>pay<b>ment</b></p>\r\n", "payment",
         true, true},
        {"HTML, word only in the mark-up", head + "Content-Type: text/html\r\n\r\n<p class=\"payment\">Hi</p>\r\n",
         "payment", false, true},
        // The only text a page inside a multipart, as spam sends it.
        {"multipart, Base64 page alone",
         head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n" +
             QByteArray("<html><body><p>Lower your <b>mortgage</b>\r\npayments</p></body></html>").toBase64().toStdString() +
             "\r\n--b--\r\n",
         "mortgage payments", true, true},
        {"multipart, quoted-printable page with its picture",
         head + "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p style=3D\"x\">Lower your mortgage</p><img src=3D\"cid:i\">\r\n"
                "--b\r\nContent-Type: image/gif\r\nContent-ID: <i>\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n--b--\r\n",
         "mortgage", true, true},
        {"plain, a byte 0 inside a word", plain + std::string("The pay\0ment is late.\r\n", 23), "payment", true, true},
        {"UTF-8 body, an ellipsis shown as three dots",
         head + "Content-Type: text/plain; charset=utf-8\r\n\r\nPlease wait\xE2\x80\xA6 then pay\r\n", "wait...", true, true},
        {"encoded header, plain body", head + "To: =?utf-8?B?" + QByteArray("payment").toBase64().toStdString() +
                                           "?=\r\n\r\nNothing here.\r\n",
         "payment", false, false},
        {"word only in the second part",
         head + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                "Nothing here.\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>payment</p>\r\n--b--\r\n",
         "payment", false, true},
        // Every text part is read, not only the first: the words after an attachment, after an empty part.
        {"word in the text after an attachment",
         head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                "See the trace below.\r\n--b\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n\r\nQUJD\r\n"
                "--b\r\nContent-Type: text/plain\r\n\r\nThe payment trace.\r\n--b--\r\n",
         "trace below;payment trace", true, true},
        {"word after an empty first part",
         head + "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n\r\n"
                "--b\r\nContent-Type: text/plain\r\n\r\nThe payment is late.\r\n--b--\r\n",
         "payment", true, true},
        {"empty word, plain body", plain + "Anything.\r\n", "anything;", true, true},
        {"UTF-8 body, a word outside ASCII", head + "Content-Type: text/plain; charset=utf-8\r\n\r\nUn CAF\xC3\x89 noir\r\n",
         "caf\xC3\xA9", true, true},
        {"Latin-1 body, a word outside ASCII", head + "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nUn CAF\xC9 noir\r\n",
         "caf\xC3\xA9", true, true},
        // A page is searched in its charset, as it is shown.
        {"koi8-r page", head + "Content-Type: text/html; charset=koi8-r\r\n\r\n<p>\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2</p>\r\n",
         "привет", true, true},
    };
    // Numbers the files s1.eml, s2.eml and so on, so each shape gets its own file in the Shapes
    // folder.
    int n = 0;
    for (const Shape& shape : shapes) {
        const std::string path = Folder("Shapes") + "/s" + std::to_string(++n) + ".eml";
        WriteFile(path, shape.text);
        const auto crit = mail_search::Criteria::Read("", "", "", shape.words, "");
        // Set by FileBodyMatches through the optional pointer; the call at the end of the test
        // passes none.
        bool parsed = false;
        EXPECT_EQ(mail_search::FileBodyMatches(crit, path, &parsed), shape.hit) << shape.name;
        EXPECT_EQ(parsed, shape.parsed) << shape.name;
        // As the preview shows the whole record, word by word with the shared case-blind test, a
        // phrase found across a line break.
        const auto full = modLoadSaveMsg::ReadFullMessage(path);
        // CRLF pairs become one space first, then each stray CR or LF becomes a space. Example:
        // "the payment\r\noverdue" becomes "the payment overdue", which holds the single word
        // "payment overdue".
        std::string shown = mail_text::ReplaceAll(modMime::ExtractPlainMessage(*full), "\r\n", " ");
        std::replace(shown.begin(), shown.end(), '\r', ' ');
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        bool all = true;
        // Every word of the list must be found; the file test's result must agree with this
        // case-blind containment check on the shown text.
        for (const std::string& w : crit.WordList) all = all && SharedText().StringContains(shown, w);
        EXPECT_EQ(all, shape.hit) << shape.name << ": " << shown;
    }
    // A file gone since the folder was listed does not match.
    EXPECT_FALSE(mail_search::FileBodyMatches(mail_search::Criteria::Read("", "", "", "x", ""), Folder("Shapes/gone.eml")));
}

// Three files: the upper-case name must be opened as it lies on disk. two.eml's raw text lacks the
// word, so it is examined but not parsed. three.eml is base64 and must be parsed to find the word.
TEST_F(SearchFixture, BodySearchParsesOnlyFilesThatMayHoldTheWords) {
    // The walk opens each file by the name it lies under, whatever case its read state asks for.
    WriteFile(Folder("Walk") + "/UNREAD ONE.EML",
              "From: a@example.org\r\nSubject: One\r\nX-Message-Read: 1\r\n\r\nAlpha beta.\r\n");
    WriteFile(Folder("Walk") + "/two.eml", "From: b@example.org\r\nSubject: Two\r\n\r\nGamma.\r\n");
    WriteFile(Folder("Walk") + "/three.eml",
              "From: c@example.org\r\nSubject: Three\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                  QByteArray("Alpha here").toBase64().toStdString() + "\r\n");
    mail_search::Searcher s;
    s.criteria = mail_search::Criteria::Read("", "", "", "ALPHA", "");
    std::vector<std::string> found;
    // OnMatch is called for each matching message; StoredFilename gives its full path, and only
    // the file name is kept here.
    s.OnMatch = [&](const clsMessage& m) { found.push_back(cSharedFileSubs::FileOnly(m.StoredFilename())); };
    s.SearchFolder(Folder("Walk"));
    // Sorted because these expectations don't depend on the order in which the walk lists the
    // folder.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"UNREAD ONE.EML", "three.eml"}));
    EXPECT_EQ(s.Examined, 3);
    EXPECT_EQ(s.Parsed, 2);   // two.eml cannot hold the word
}

TEST_F(SearchFixture, FolderListLeavesOutTheRootAndPreselectsExactly) {
    QPointer<frmSearch> w = Open(false);
    // Six folders were passed and the root is left out, which leaves five. The entries are shown
    // relative to the root with a leading slash.
    ASSERT_EQ(w->cmbFolders->count(), 5);
    EXPECT_EQ(w->cmbFolders->itemText(0).toStdString(), "/Inbox");
    EXPECT_EQ(w->cmbFolders->currentText().toStdString(), "/Work");
    // The results list stays hidden until a search has run.
    EXPECT_FALSE(w->listResults->isVisible());
    // The preselection compares names exactly, so "work" chooses nothing and the current index
    // becomes -1.
    w->DoSearch({root, Folder("Work")}, Folder("work"));   // case-sensitive: nothing chosen
    EXPECT_EQ(w->cmbFolders->currentIndex(), -1);
    w->close();
}

TEST_F(SearchFixture, SubFoldersComeFirstDepthFirstAndCriteriaAreRereadEachSearch) {
    {
        // Gives w1.eml a modification day of its own so that the date-column check below compares
        // a known value. The block closes the file before the search.
        QFile old(QString::fromStdString(Folder("Work") + "/w1.eml"));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        old.setFileTime(QDateTime(QDate(2020, 3, 4), QTime(12, 0)), QFileDevice::FileModificationTime);
    }
    QPointer<frmSearch> w = Open(true);
    // "report" is in four subjects; Lunch, in b2.eml, is the only message left out.
    w->txtSubject->setText("report");
    w->cmdSearch->click();
    EXPECT_TRUE(w->listResults->isVisible());
    // Sub-folder A (with Deep first) and B come before Work's own message.
    EXPECT_EQ(Column(*w, 5), WalkOrder({"d1.eml", "a1.eml", "b1.eml", "w1.eml"}));
    // After completion the caption reports the result, the button reads Search again, and
    // Searching() is false.
    EXPECT_EQ(w->windowTitle().toStdString(), "Search Complete. Results listed below.");
    EXPECT_EQ(w->cmdSearch->text().toStdString(), "Search");
    EXPECT_FALSE(w->Searching());
    // RowPath maps a row to its file's full path; row 3 is w1 because Work's own message follows
    // the three sub-folder rows.
    EXPECT_EQ(frmSearch::RowPath(w->listResults->topLevelItem(3)), Folder("Work") + "/w1.eml");
    // Each row's date is its file's.
    EXPECT_EQ(w->listResults->topLevelItem(3)->text(3).toStdString(), "2020-03-04");
    for (int i = 0; i < w->listResults->topLevelItemCount(); ++i) {
        const QString file = QString::fromStdString(frmSearch::RowPath(w->listResults->topLevelItem(i)));
        EXPECT_EQ(w->listResults->topLevelItem(i)->text(3), QFileInfo(file).lastModified().toString("yyyy-MM-dd"));
    }
    // Column 0 is the subject, 1 the recipient and 2 the From header.
    EXPECT_EQ(w->listResults->topLevelItem(3)->text(0).toStdString(), "Quarterly report");
    EXPECT_EQ(w->listResults->topLevelItem(3)->text(1).toStdString(), "me@example.org");
    EXPECT_EQ(w->listResults->topLevelItem(3)->text(2).toStdString(), "Ann <ann@example.org>");
    EXPECT_EQ(w->listResults->topLevelItem(0)->text(3).toStdString().size(), 10u);   // YYYY-MM-DD

    // The Sender counts (b1's From lacks ann, its Sender has it; the record now comes from the
    // cache.xml the first search wrote), then body words, then size.
    w->txtSubject->clear();
    // The match ignores case: it finds w1 through its From header and b1 through its Sender
    // header.
    w->txtFrom->setText("ANN@example");
    w->cmdSearch->click();
    EXPECT_EQ(Column(*w, 5), WalkOrder({"b1.eml", "w1.eml"}));
    w->txtFrom->clear();
    // Only d1's and a1's bodies hold "alpha".
    w->txtMessage->setText("alpha");
    w->cmdSearch->click();
    EXPECT_EQ(Column(*w, 5), WalkOrder({"d1.eml", "a1.eml"}));
    // Both words are needed; d1 has "alpha" but not "beta", so a1 is the only match.
    w->txtMessage->setText("alpha;beta");
    w->cmdSearch->click();
    EXPECT_EQ(Column(*w, 5), (std::vector<std::string>{"a1.eml"}));
    w->txtMessage->clear();
    // Only b2.eml, with its padding, is bigger than a limit of 2.
    w->txtSize->setText("2");
    w->cmdSearch->click();
    EXPECT_EQ(Column(*w, 5), (std::vector<std::string>{"b2.eml"}));
    w->txtSize->setText("zzz");
    // No message is addressed to "nobody@", so nothing matches, and the caption says so.
    w->txtTo->setText("nobody@");
    w->cmdSearch->click();
    EXPECT_EQ(w->listResults->topLevelItemCount(), 0);
    EXPECT_EQ(w->windowTitle().toStdString(), "Search Complete. No matches found.");

    // Without sub-folders only Work's own message is searched; the caches were written.
    w->txtTo->clear();
    // With the box cleared, the next search reads its state anew and searches Work's own file
    // alone.
    w->chkSubfolders->setChecked(false);
    w->cmdSearch->click();
    EXPECT_EQ(Column(*w, 5), (std::vector<std::string>{"w1.eml"}));
    // Deep's cache was written by the earlier searches that walked into sub-folders.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Folder("Work/A/Deep") + "/cache.xml")));
    w->close();
}

TEST_F(SearchFixture, StopKeepsRowsFoundAndEndsWithTheCompletionCaption) {
    QPointer<frmSearch> w = Open(true);
    std::vector<std::string> titles;
    // Guards the handler so that only the first "Found in" caption clicks; later captions are only
    // recorded.
    bool clicked = false;
    QObject::connect(w, &QWidget::windowTitleChanged, w, [&](const QString& t) {
        titles.push_back(t.toStdString());
        if (!clicked && t.startsWith("Found in")) {
            clicked = true;
            w->cmdSearch->click();   // while searching: a stop request only
        }
    });
    w->cmdSearch->click();
    // No criteria are set, so every message matches; the stop lands after the first row has been
    // added.
    EXPECT_EQ(w->listResults->topLevelItemCount(), 1);   // the first message examined, then the stop
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Search stopped"), titles.end());
    // A stopped search still ends with the completion caption, and the stop caption comes before
    // it.
    EXPECT_EQ(titles.back(), "Search Complete. Results listed below.");
    EXPECT_FALSE(w->Searching());

    // The next search starts with the stop request cleared.
    w->cmdSearch->click();
    // All five messages are found, which shows that the stop request from the previous search has
    // been cleared.
    EXPECT_EQ(w->listResults->topLevelItemCount(), 5);
    w->close();
}

TEST_F(SearchFixture, ClosingWhileSearchingStopsAndDeletesOnlyAfterTheWalk) {
    // Runs once with the Exit button and once with the window's close box.
    for (bool byExit : {true, false}) {
        QPointer<frmSearch> w = Open(true);
        bool aliveAfterClose = false;
        QObject::connect(w, &QWidget::windowTitleChanged, w, [&](const QString& t) {
            // Acts only on the first "Found in" caption; once a stop has been requested, later
            // captions are ignored, so the window is closed once.
            if (!t.startsWith("Found in") || w->StopRequested()) return;
            if (byExit) w->cmdExit->click();
            else w->close();   // the close box
            // Right after the close, the window must still exist, with a stop requested and
            // already hidden.
            aliveAfterClose = !w.isNull() && w->StopRequested() && !w->isVisible();
        });
        w->cmdSearch->click();
        EXPECT_TRUE(aliveAfterClose) << byExit;
        ASSERT_FALSE(w.isNull());
        // The row found before the close is kept while the walk winds down.
        EXPECT_EQ(w->listResults->topLevelItemCount(), 1);
        // Processes the pending deferred deletes; only now is the window destroyed and the
        // QPointer set to null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull()) << byExit;
    }
}

TEST_F(SearchFixture, ColumnClickTogglesTheOrder) {
    QPointer<frmSearch> w = Open(true);
    w->txtSubject->setText("report");
    w->cmdSearch->click();
    // Emits the header signal directly rather than sending a mouse click.
    emit w->listResults->header()->sectionClicked(0);
    // The first click sorts the subjects in descending order. The next click, on column 5, gives
    // ascending file names, so the direction flips on each click, not per column.
    EXPECT_EQ(Column(*w, 0), (std::vector<std::string>{"Weekly report", "Report draft", "Quarterly report",
                                                        "Deep report"}));
    emit w->listResults->header()->sectionClicked(5);
    EXPECT_EQ(Column(*w, 5), (std::vector<std::string>{"a1.eml", "b1.eml", "d1.eml", "w1.eml"}));
    w->close();
}

// The date column shows the day only and the size a number of kilobytes: as text two messages of
// one day keep the walk's order and 10.2 comes before 9.2. A click on either header orders by the
// file's time or the size.
TEST_F(SearchFixture, DateAndSizeHeadersSortByValue) {
    // a1 has the latest day; b1 and b2 share a day and b1 has the later hour; w1 has the earliest.
    // The sizes run from w1, the largest, down to b1, which is unpadded.
    const struct {
        const char* file;
        QDateTime time;
        size_t padding;
    } files[] = {
        {"Work/w1.eml", QDateTime(QDate(2026, 12, 11), QTime(9, 0)), 10 * 1024},
        {"Work/A/a1.eml", QDateTime(QDate(2026, 12, 14), QTime(8, 0)), 9 * 1024},
        {"Work/A/Deep/d1.eml", QDateTime(QDate(2026, 12, 12), QTime(10, 0)), 2 * 1024},
        {"Work/B/b1.eml", QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 0},
        {"Work/B/b2.eml", QDateTime(QDate(2026, 12, 13), QTime(9, 0)), 3 * 1024},
    };
    for (const auto& f : files) {
        const std::string path = Folder(f.file);
        // Adds the padding to the fixture's message and then sets the time, so the write does not
        // overwrite the modification time.
        WriteFile(path, TempFolder::read(path) + std::string(f.padding, 'p') + "\r\n");
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(f.time, QFileDevice::FileModificationTime);
    }
    QPointer<frmSearch> w = Open(true);
    // Shown so that ClickHeader can click on a laid-out header.
    w->show();
    w->cmdSearch->click();
    ASSERT_EQ(w->listResults->topLevelItemCount(), 5);
    const struct {
        int section;
        std::vector<std::string> order;
    } clicks[] = {
        {3, {"a1.eml", "b1.eml", "b2.eml", "d1.eml", "w1.eml"}},   // the first click: latest first
        {3, {"w1.eml", "d1.eml", "b2.eml", "b1.eml", "a1.eml"}},
        {4, {"w1.eml", "a1.eml", "b2.eml", "d1.eml", "b1.eml"}},
        {4, {"b1.eml", "d1.eml", "b2.eml", "a1.eml", "w1.eml"}},
    };
    for (const auto& c : clicks) {
        testing_support::ClickHeader(w->listResults->header(), c.section);
        EXPECT_EQ(Column(*w, 5), c.order) << "after a click on column " << c.section;
    }
    w->close();
}

// Messages of under a kilobyte all show the same size; a click on the Size header still orders
// them by their bytes.
TEST_F(SearchFixture, SizeHeaderOrdersMessagesWithinAKilobyteByTheirBytes) {
    // The padding keeps each file under a kilobyte, so all four show the same size text; the
    // assert below checks this bound.
    const std::pair<const char*, size_t> padding[] = {
        {"Work/w1.eml", 300}, {"Work/A/a1.eml", 0}, {"Work/A/Deep/d1.eml", 520}, {"Work/B/b1.eml", 90}};
    std::vector<std::pair<qint64, std::string>> sizes;
    for (const auto& [file, extra] : padding) {
        const std::string path = Folder(file);
        WriteFile(path, TempFolder::read(path) + std::string(extra, 'p'));
        const qint64 bytes = QFileInfo(QString::fromStdString(path)).size();
        ASSERT_LT(bytes, 1024) << file;
        sizes.emplace_back(bytes, cSharedFileSubs::FileOnly(path));
    }
    // The expected order is taken from the real file sizes, so the test does not depend on the
    // exact header bytes.
    std::sort(sizes.begin(), sizes.end());
    std::vector<std::string> smallestFirst;
    for (const auto& [bytes, name] : sizes) smallestFirst.push_back(name);
    QPointer<frmSearch> w = Open(true);
    w->show();
    w->txtSize->clear();
    // "report" excludes b2.eml, which leaves the four small files.
    w->txtSubject->setText("report");   // the four small ones
    w->cmdSearch->click();
    ASSERT_EQ(w->listResults->topLevelItemCount(), 4);
    // The first click on Size gives the largest first, and the second reverses it.
    testing_support::ClickHeader(w->listResults->header(), 4);
    EXPECT_EQ(Column(*w, 5), std::vector<std::string>(smallestFirst.rbegin(), smallestFirst.rend()));
    testing_support::ClickHeader(w->listResults->header(), 4);
    EXPECT_EQ(Column(*w, 5), smallestFirst);
    w->close();
}

TEST_F(SearchFixture, DeleteMovesSelectedRowsAndKeepsTheOneThatFailed) {
    QPointer<frmSearch> w = Open(true);
    w->cmdSearch->click();
    ASSERT_EQ(w->listResults->topLevelItemCount(), 5);
    // Select a1, b2 and w1; w1's file vanishes before the move.
    for (int i = 0; i < 5; ++i) {
        const QString name = w->listResults->topLevelItem(i)->text(5);
        w->listResults->topLevelItem(i)->setSelected(name == "a1.eml" || name == "b2.eml" || name == "w1.eml");
    }
    // w1's file is removed after it has been selected, so its move fails.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Folder("Work") + "/w1.eml")));
    // A cache file in A, which the delete must remove along with a1.eml.
    WriteFile(Folder("Work/A") + "/cache.csv", "old");

    // "No" changes nothing.
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbNo));
    w->mnuPopup->findChild<QAction*>("mnuDelete")->trigger();
    EXPECT_EQ(w->listResults->topLevelItemCount(), 5);

    // Yes confirms the move, and OK dismisses the report of the file that could not be moved.
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbYes));
    platform::dialogs::Script(platform::kMsgBox, Button(platform::vbOK));
    w->mnuPopup->findChild<QAction*>("mnuDelete")->trigger();
    // a1 and b2 are gone; w1's row stays because its move failed.
    EXPECT_EQ(Column(*w, 5), WalkOrder({"d1.eml", "b1.eml", "w1.eml"}));
    const QStringList deleted = QDir(QString::fromStdString(modSubs::DeletedPath)).entryList(QDir::Files);
    ASSERT_EQ(deleted.size(), 2) << deleted.join(",").toStdString();
    // Each moved file lands in the deleted folder under a lower-case name.
    for (const QString& f : deleted) EXPECT_EQ(f, f.toLower());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Folder("Work/A") + "/a1.eml")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Folder("Work/A") + "/cache.csv")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Folder("Work/B") + "/b1.eml")));
    const auto& asked = platform::dialogs::Asked();
    // Three prompts in all: the refused confirmation, the accepted one, and the failure report
    // that names w1.eml.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].prompt, "Are you sure you want to move the selected message(s) to the deleted folder?");
    EXPECT_NE(asked[2].prompt.find("w1.eml"), std::string::npos);
    w->close();
}

TEST_F(SearchFixture, ViewSourceWithoutSelectionAsksForOne) {
    QPointer<frmSearch> w = Open(false);
    w->cmdSearch->click();
    // Clears the current item as well as the selection, so no row can be taken as the message to
    // view.
    w->listResults->clearSelection();
    w->listResults->setCurrentItem(nullptr);
    w->mnuPopup->findChild<QAction*>("mnuViewSource")->trigger();
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt, "Please select a message first");
    w->close();
}

TEST_F(SearchFixture, DoubleClickAsksToOpenTheRowsFile) {
    QPointer<frmSearch> w = Open(false);
    w->cmdSearch->click();
    std::string opened;
    // Records the path that the window asks to open.
    QObject::connect(w, &frmSearch::OpenMessage, [&](const std::string& p) { opened = p; });
    w->listResults->setCurrentItem(w->listResults->topLevelItem(0));
    // Without sub-folders the only row is w1's, and double-clicking the current row emits its full
    // path.
    w->listResults_DblClick();
    EXPECT_EQ(opened, Folder("Work") + "/w1.eml");
    w->close();
}

}  // namespace
