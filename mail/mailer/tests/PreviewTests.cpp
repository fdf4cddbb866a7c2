// The preview pane: header and tags lines with their tooltips, the attachments menu, the body text
// with its links marked, and which links a click may open.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextEdit>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <functional>

#include "mail/editor/BodyBox.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modLinks.h"
#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsMessage.h"
#include "testing/TextLayout.h"

using namespace mailer_testing;

namespace {

// The underlined runs of a text box, in text order.
std::vector<std::string> Underlined(QTextEdit* box) {
    std::vector<std::string> runs;
    const QString text = box->toPlainText();
    QString run;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && modLinks::IsMarked(box->document(), i)) run += text[i];
        else if (!run.isEmpty()) {
            runs.push_back(run.toStdString());
            run.clear();
        }
    }
    return runs;
}

struct Preview : MailerFixture {
    std::vector<std::string> web, mail;
    QTextEdit* Text() { return w->findChild<QTextEdit*>("txtMessage"); }
    QWidget* Child(const char* name) { return w->findChild<QWidget*>(name); }
    void OpenCatching() {
        Open();
        w->WebOpener = [this](const std::string& u) { web.push_back(u); return true; };
        w->MailOpener = [this](const std::string& a) { mail.push_back(a); };
    }
    std::vector<std::pair<std::string, std::string>> Attachments() {
        std::vector<std::pair<std::string, std::string>> out;
        for (QAction* a : w->AttachmentsMenu()->actions())
            if (a->objectName() == "mnuAttach" && a->isVisible())
                out.emplace_back(a->text().toStdString(), a->data().toString().toStdString());
        return out;
    }
};

// A body in Base64 as mail carries it: lines of 76 characters.
std::string Base64Lines(const std::string& bytes) {
    const QByteArray coded = QByteArray::fromStdString(bytes).toBase64();
    std::string out;
    for (qsizetype i = 0; i < coded.size(); i += 76) out += coded.mid(i, 76).toStdString() + "\r\n";
    return out;
}

std::string Multipart() {
    const std::string b = "XyZ";
    return "From: Ann <ann@example.org>\r\nTo: \"Bob B\" <Bob@Example.NET>\r\nCC: carl@example.com\r\n"
           "Subject: Papers\r\nX-Receive-Date: 2025-12-09 08:00:00\r\nX-Message-Read: 1\r\n"
           "X-Message-Tags: work,urgent\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n"
           "--" + b + "\r\nContent-Type: text/plain\r\n\r\n"
           "\r\n\r\n   See http://example.org/a, or www.example.com and mail me@example.org.\r\n"
           "  indented line\r\nNot this: file:///etc/passwd\r\n"
           "--" + b + "\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n" + std::string(12798, 'a') + "\r\n"
           "--" + b + "\r\nContent-Type: application/octet-stream; name=\"one.bin\"\r\n"
           "Content-Disposition: attachment; filename=\"one.bin\"\r\n\r\n" + std::string(1022, 'b') + "\r\n"
           "--" + b + "\r\nContent-Type: image/png; name=\"photo.png\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-Disposition: attachment; filename=\"photo.png\"\r\n\r\n" + Base64Lines(std::string(4164, '\x89')) +
           "--" + b + "--\r\n";
}

}  // namespace

TEST_F(Preview, ShowsHeaderTagsAttachmentsAndMarkedLinks) {
    MakeFolders({"Inbox"});
    WriteFile(modSubs::MessageStorePath + "/Inbox/papers.eml", Multipart());
    OpenCatching();
    ASSERT_TRUE(w->cPreviewMessage);
    EXPECT_EQ(w->PreviewHeaderLines(),
              (std::vector<std::string>{"From: Ann <ann@example.org> To: bob@example.net CC: carl@example.com",
                                        "Subject: Papers"}));
    EXPECT_EQ(Child("picMailHeader")->toolTip().toStdString(),
              "From: Ann <ann@example.org> To: Bob B <Bob@Example.NET> Cc: carl@example.com");
    EXPECT_EQ(w->PreviewFooterLine(), "Tags: work,urgent");
    EXPECT_EQ(Child("picMailFooter")->toolTip().toStdString(), "Tags: work,urgent");

    // Sizes are those of the files the parts make, not of their encoded text.
    EXPECT_EQ(Attachments(), (std::vector<std::pair<std::string, std::string>>{
                                 {"big.bin (12.5kb)", "2"}, {"one.bin (1kb)", "3"}, {"photo.png (4.1kb)", "4"}}));
    EXPECT_FALSE(w->findChild<QToolBar*>("Toolbar2")->isHidden());

    // The body starts at its first character; later lines keep their own indentation, no more.
    const QString body = Text()->toPlainText();
    EXPECT_TRUE(body.startsWith("See http://")) << body.toStdString();
    EXPECT_TRUE(body.contains("\n  indented line\nNot this")) << body.toStdString();
    EXPECT_EQ(Underlined(Text()),
              (std::vector<std::string>{"http://example.org/a", "www.example.com", "me@example.org."}));
    EXPECT_FALSE(Text()->acceptRichText());

    // Clicks: a web link goes to the safe opener, a mail address to a message window of our own,
    // plain text (even a file: address) opens nothing.
    EXPECT_TRUE(w->OpenLinkAt(int(body.indexOf("example.org/a"))));
    EXPECT_TRUE(w->OpenLinkAt(int(body.indexOf("www."))));
    EXPECT_TRUE(w->OpenLinkAt(int(body.indexOf("me@"))));
    EXPECT_FALSE(w->OpenLinkAt(int(body.indexOf("passwd"))));
    EXPECT_EQ(web, (std::vector<std::string>{"http://example.org/a", "http://www.example.com"}));
    EXPECT_EQ(mail, (std::vector<std::string>{"me@example.org"}));

    // Emptying the list blanks the pane but keeps the message for the commands.
    w->ClearMessageList();
    EXPECT_TRUE(Text()->toPlainText().isEmpty());
    ASSERT_TRUE(w->cPreviewMessage);
    EXPECT_EQ(w->cPreviewMessage->Subject(), "Papers");
}

// A message of one endless line (a data dump, a log without blanks) is shown at once, wrapped to the
// pane, and what the user copies or clicks is the text as it came.
TEST_F(Preview, OneLongUnbrokenLineIsShownWrappedAndTakenOutAsItCame) {
    std::string dump;
    while (dump.size() < 12000) dump += "q0w9e8r7t6y5u4i3o2p1";
    const std::string link = "http://example.org/" + dump;
    const std::string line = dump + " " + link + " " + dump;
    MakeFolders({"Inbox"});
    WriteFile(modSubs::MessageStorePath + "/Inbox/dump.eml",
              "From: Ann <ann@example.org>\r\nSubject: Dump\r\nX-Receive-Date: 2025-12-09 08:00:00\r\n"
              "X-Message-Read: 1\r\n\r\nThe log:\r\n" + line + "\r\n");
    OpenCatching();
    QTextEdit* pane = Text();
    const QString body = QString::fromStdString("The log:\n" + line);
    EXPECT_EQ(body_box::Text(pane), body);
    // The layout finds places to end a line all along the run: no run for it to search again and
    // again, line after line.
    EXPECT_LE(testing_support::LongestUnbreakableRun(pane->toPlainText()), body_box::kLongRun);
    int lines = 0;
    EXPECT_TRUE(testing_support::LinesFitTheBox(pane, &lines));
    EXPECT_GT(lines, 10);

    pane->selectAll();
    pane->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), body);
    pane->setTextCursor(QTextCursor(pane->document()));
    EXPECT_EQ(Underlined(pane).size(), 1u);
    EXPECT_TRUE(w->OpenLinkAt(body_box::BoxPosition(pane->document(), int(body.indexOf("example.org/") + 9000))));
    EXPECT_EQ(web, std::vector<std::string>{link});
}

// The underlined stretches of a box as [start, end) positions, read from its pieces of text.
std::vector<std::pair<int, int>> UnderlinedRanges(const QTextDocument* document) {
    std::vector<std::pair<int, int>> ranges;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().fontUnderline()) continue;
            if (!ranges.empty() && ranges.back().second == f.position()) ranges.back().second += f.length();
            else ranges.emplace_back(f.position(), f.position() + f.length());
        }
    return ranges;
}

// One line of thousands of links (a list of pages and addresses pasted as one paragraph), in the
// pane and in a message window: every link is marked exactly where it stands, the words between
// them are not, and a click on the last one opens it.
TEST_F(Preview, ALineOfThousandsOfLinksHasEveryLinkMarkedWhereItStands) {
    QString line;
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 3000; ++i) {
        // A web address loses a comma after it; a mail address keeps it in its run.
        const QString link = i % 3 == 2 ? QStringLiteral("ann.lee%1@example.org,").arg(i)
                                        : QStringLiteral("http://www.example.org/p%1").arg(i);
        expected.emplace_back(int(line.size()), int(line.size() + link.size()));
        line += link + (i % 3 == 1 ? QStringLiteral(", and ") : QStringLiteral(" "));
    }
    MakeFolders({"Inbox"});
    const std::string path = modSubs::MessageStorePath + "/Inbox/links.eml";
    WriteFile(path, "From: Ann <ann@example.org>\r\nSubject: Links\r\nX-Receive-Date: 2025-12-09 08:00:00\r\n"
                    "X-Message-Read: 1\r\n\r\n" + line.toStdString() + "\r\n");
    OpenCatching();
    frmEmail* window = modEmail::OpenMessageFile(path);
    ASSERT_NE(window, nullptr);
    struct Road {
        const char* name;
        QTextEdit* box;
    };
    for (const Road& road : {Road{"preview", Text()}, Road{"message window", window->findChild<QTextEdit*>("TB1")}}) {
        SCOPED_TRACE(road.name);
        ASSERT_EQ(body_box::Text(road.box), line.trimmed());
        EXPECT_EQ(UnderlinedRanges(road.box->document()), expected);
        EXPECT_EQ(modLinks::LinkAt(road.box->document(), expected.back().first + 3),
                  line.mid(expected.back().first, expected.back().second - expected.back().first));
    }
    EXPECT_TRUE(w->OpenLinkAt(expected[3000 - 2].first + 5));
    EXPECT_EQ(web, std::vector<std::string>{"http://www.example.org/p2998"});
    delete window;
}

TEST_F(Preview, LinkClicksFollowOneAtATimeNotWithShiftAndAddressesOpenOurOwnWindow) {
    MakeFolders({"Inbox"});
    WriteFile(modSubs::MessageStorePath + "/Inbox/links.eml",
              "From: Ann <ann@example.org>\r\nSubject: Links\r\nX-Receive-Date: 2025-12-09 08:00:00\r\n"
              "X-Message-Read: 1\r\n\r\nsee http://example.org/a or write to Ann@Example.ORG now\r\n");
    Open();
    QWidget* view = Text()->viewport();
    const QString body = Text()->toPlainText();
    auto pointAt = [&](const char* what) {
        QTextCursor c(Text()->document());
        c.setPosition(int(body.indexOf(QLatin1String(what))) + 2);
        return Text()->cursorRect(c).center();
    };
    // A shifted click selects; it follows nothing.
    w->WebOpener = [this](const std::string& u) { web.push_back(u); return true; };
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, pointAt("example.org/a"));
    EXPECT_TRUE(web.empty());
    // A click that arrives while the first is still being followed does not start a second.
    Text()->setTextCursor(QTextCursor(Text()->document()));
    w->WebOpener = [&](const std::string& u) {
        web.push_back(u);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, pointAt("example.org/a"));
        return true;
    };
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, pointAt("example.org/a"));
    EXPECT_EQ(web, std::vector<std::string>{"http://example.org/a"});
    EXPECT_FALSE(Text()->textCursor().hasSelection());

    // A mail address: a new message to it, in a window the mailer keeps as its own.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, pointAt("Example.ORG"));
    auto* opened = qobject_cast<frmEmail*>(w->LastMessageWindow());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->WritingMode());
    EXPECT_EQ(opened->findChild<QLineEdit*>("txtTo")->text().toStdString(), "ann@example.org");
    opened->close();
}

// A link that started a line other than the first did not open: the line break before it was taken
// into the link ("Refused to open the link "<U+2029>https://..."). Every link opens with a click on
// it, on any line, one after another on lines of their own, and one too long for the layout to
// break without help; a click past the end of the line above a link opens nothing.
TEST_F(Preview, ALinkOpensOnAnyLineAndEndsWithItsLine) {
    std::string longPath;
    while (longPath.size() < 2400) longPath += "a1b2c3d4e5";
    const std::vector<std::string> links = {"https://example.org/first?id=42", "http://example.org/second",
                                            "https://example.org/" + longPath, "https://example.org/inline",
                                            "www.example.com/start"};
    MakeFolders({"Inbox"});
    WriteFile(modSubs::MessageStorePath + "/Inbox/links.eml",
              "From: Ann <ann@example.org>\r\nSubject: Links\r\nX-Receive-Date: 2025-12-09 08:00:00\r\n"
              "X-Message-Read: 1\r\n\r\nThe pages:\r\n" + links[0] + "\r\n" + links[1] + "\r\n" + links[2] +
                  "\r\nand see " + links[3] + " too\r\n" + links[4] + "\r\n");
    OpenCatching();
    QTextEdit* pane = Text();
    const QString body = body_box::Text(pane);
    ASSERT_EQ(Underlined(pane).size(), links.size());
    // The middle of each link, in the pane, brought into view and clicked.
    auto click = [&](int textPosition) {
        QTextCursor c(pane->document());
        c.setPosition(body_box::BoxPosition(pane->document(), textPosition));
        pane->setTextCursor(c);
        pane->ensureCursorVisible();
        const QPoint at = pane->cursorRect(c).center();
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    };
    for (const std::string& link : links) {
        SCOPED_TRACE(link.substr(0, 40));
        web.clear();
        const qsizetype at = body.indexOf(QString::fromStdString(link));
        ASSERT_GE(at, 0);
        click(int(at + qsizetype(link.size()) / 2));
        const std::string opened = link.rfind("www.", 0) == 0 ? "http://" + link : link;
        auto got = [&] { return web.empty() ? std::string("nothing") : web.back().substr(0, 60) + " ..."; };
        EXPECT_TRUE(web.size() == 1 && web.back() == opened) << got();
        EXPECT_TRUE(w->OpenLinkAt(body_box::BoxPosition(pane->document(), int(at))));
        EXPECT_TRUE(web.size() == 2 && web.back() == opened) << "from its first character: " << got();
    }
    // Past the end of "The pages:", whose next line is a link.
    web.clear();
    pane->setTextCursor(QTextCursor(pane->document()));
    pane->ensureCursorVisible();
    const QPoint end = pane->cursorRect(QTextCursor(pane->document())).center();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(pane->viewport()->width() - 4, end.y()));
    EXPECT_TRUE(web.empty());
    EXPECT_FALSE(w->OpenLinkAt(int(body.indexOf(QLatin1String("The pages:")) + 10)));
}

// A forward from the toolbar opened with an empty subject.
TEST_F(Preview, ForwardFromTheToolbarNamesTheForwardedSubject) {
    MakeFolders({"Inbox"});
    WriteFile(modSubs::MessageStorePath + "/Inbox/plans.eml",
              "From: Ann <ann@example.org>\r\nSubject: Plans for Friday\r\nX-Receive-Date: 2025-12-09 08:00:00\r\n"
              "X-Message-Read: 1\r\n\r\nThe boat leaves at nine.\r\n");
    Open();
    auto* bar = w->findChild<QToolBar*>("Toolbar1");
    QTest::mouseClick(bar->widgetForAction(w->findChild<QAction*>("forward")), Qt::LeftButton);
    auto* opened = qobject_cast<frmEmail*>(w->LastMessageWindow());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->findChild<QLineEdit*>("txtSubject")->text().toStdString(), "Fwd: Plans for Friday");
    EXPECT_EQ(opened->findChild<QLineEdit*>("txtTo")->text().toStdString(), "");
    EXPECT_EQ(opened->AttachmentRows().size(), 1u);
    opened->close();
}

TEST_F(Preview, FallsBackToReturnPathAndEnvelopeRecipientAndShowsNoTags) {
    MakeFolders({"Inbox"});
    WriteFile(modSubs::MessageStorePath + "/Inbox/bare.eml",
              "Return-Path: <bounce@example.org>\r\nX-Envelope-To: \"Dee\" <Dee@Example.ORG>\r\n"
              "Subject: Bare\r\nX-Receive-Date: 2025-12-09 08:00:00\r\nX-Message-Read: 1\r\n\r\nHi\r\n");
    OpenCatching();
    ASSERT_EQ(w->PreviewHeaderLines().size(), 2u);
    EXPECT_EQ(w->PreviewHeaderLines()[0], "From: <bounce@example.org> To: dee@example.org");
    EXPECT_EQ(Child("picMailHeader")->toolTip().toStdString(),
              "From: <bounce@example.org> To: \"Dee\" <Dee@Example.ORG>");
    EXPECT_EQ(w->PreviewFooterLine(), "Tags: None");
    EXPECT_EQ(Child("picMailFooter")->toolTip().toStdString(), "No tags");
    EXPECT_TRUE(Attachments().empty());
    EXPECT_TRUE(w->findChild<QToolBar*>("Toolbar2")->isHidden());
}

TEST_F(Preview, HeadersInTheSystemCodePageAndBodiesInEitherShowTheirLetters) {
    MakeFolders({"Inbox"});
    // Encoded words reach the record in the system's code page; a Latin-1 body keeps its own bytes.
    WriteFile(modSubs::InboxPath + "/latin.eml",
              "From: =?iso-8859-1?Q?J=FCrgen?= <j@example.org>\r\nTo: bob@example.net\r\n"
              "Subject: =?utf-8?Q?Caf=C3=A9?=\r\nX-Receive-Date: 2025-12-09 08:00:00\r\nX-Message-Read: 1\r\n"
              "X-Message-Tags: b\xfcro\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9 M=FCller\r\n");
    WriteFile(modSubs::InboxPath + "/utf.eml",
              "From: ann@example.org\r\nSubject: utf\r\nX-Receive-Date: 2025-12-08 08:00:00\r\nX-Message-Read: 1\r\n"
              "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nna\xc3\xafve \xe2\x82\xac\r\n");
    OpenCatching();
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Child("picMailHeader")->toolTip().toStdString(), "From: J\xc3\xbcrgen <j@example.org> To: bob@example.net");
    EXPECT_EQ(Child("picMailFooter")->toolTip().toStdString(), "Tags: b\xc3\xbcro");
    EXPECT_EQ(Text()->toPlainText().trimmed().toStdString(), "caf\xc3\xa9 M\xc3\xbcller");
    w->SelectAndPreviewSpecificMsg(RowOf("utf") + 1);
    EXPECT_EQ(Text()->toPlainText().trimmed().toStdString(), "na\xc3\xafve \xe2\x82\xac");
}

TEST_F(Preview, OpensOnlyWebAndMailLinks) {
    OpenCatching();
    struct Case {
        const char* link;
        const char* outcome;
    };
    const Case cases[] = {
        {"http://example.org/x", "web"},       {"HTTPS://example.org", "web"},   {"ftp://files.example.org", "web"},
        {"www.example.org", "web"},            {"mailto:Ann@Example.org", "mail"}, {"ann@example.org", "mail"},
        {"file:///etc/passwd", "refused"},     {"/etc/passwd", "refused"},       {"javascript:alert(1)", "refused"},
        {"smb://host/share", "refused"},       {"C:\\Windows\\x.exe", "refused"}, {"mailto:", "refused"},
    };
    for (const Case& c : cases) EXPECT_EQ(w->OpenLink(c.link), c.outcome) << c.link;
    EXPECT_EQ(web, (std::vector<std::string>{"http://example.org/x", "HTTPS://example.org", "ftp://files.example.org",
                                             "http://www.example.org"}));
    EXPECT_EQ(mail, (std::vector<std::string>{"ann@example.org", "ann@example.org"}));
}

TEST(LinkMarking, AThousandLinksAreMarkedInOneEditOfThePane) {
    // Every separate format change lays the pane out again; one per link made a long digest take minutes.
    testing_support::App();
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("see http://example.org/p%1 or mail a%1@example.org\n").arg(i);
    {
        QTextEdit box;
        box.setPlainText(text);
        int changes = 0;
        QObject::connect(box.document(), &QTextDocument::contentsChange, [&changes](int, int, int) { ++changes; });
        modLinks::UnderlineLinks(&box);
        EXPECT_LE(changes, 2);
        // Every link is marked all the same: the last web link and the last address.
        QTextCursor last(box.document());
        last.setPosition(int(text.lastIndexOf(QStringLiteral("http://"))) + 2);
        EXPECT_TRUE(last.charFormat().fontUnderline());
        last.setPosition(int(text.lastIndexOf(QStringLiteral("a499@"))) + 2);
        EXPECT_TRUE(last.charFormat().fontUnderline());
    }
}

TEST(LinkMarking, MarksRunsAroundEachMarker) {
    testing_support::App();
    struct Case {
        const char* text;
        std::vector<std::string> marked;
    };
    const Case cases[] = {
        {"see http://a.org/x, then", {"http://a.org/x"}},
        {"two http://a.org/x,, commas", {"http://a.org/x,"}},
        {"(http://a.org) and <http://b.org>", {"http://a.org", "http://b.org"}},
        {"http://www.a.org then www.b.org", {"http://www.a.org"}},
        {"HTTP://A.ORG only", {}},
        {"write mailto:ann@x.org, or bob@host", {"ann@x.org,"}},
        {"secure https://s.org and sftp://f.org", {"https://s.org", "sftp://f.org"}},
        {"a@a@a@a then b@c.org", {"b@c.org"}},
        {"x)y@z@w.org", {}},
        // Addresses parted by commas and colons: a run that starts inside another ends where it ends.
        {"to a@b,c@d,e@f.org then", {"a@b,c@d,e@f.org"}},
        {"to a@b,c@d, e@f:g@h.org, i@j", {"e@f:g@h.org,"}},
        {"to a@b,c@d, e@f.org:g@h, i@j.k.", {"e@f.org:g@h,"}},
        {"to a@b,c@d:e@f, i@j.k. then", {"i@j.k."}},
        {"no stop a@b,c@d:e@f;g@h", {}},
        {"web http://a;http://b,x then ftp://c", {"http://a;http://b,x", "ftp://c"}},
    };
    QTextEdit box;
    for (const Case& c : cases) {
        box.setPlainText(QString::fromUtf8(c.text));
        QTextCursor caret(box.document());
        caret.setPosition(3);
        box.setTextCursor(caret);
        modLinks::UnderlineLinks(&box);
        modLinks::UnderlineLinks(&box);   // marking again gives the same runs
        EXPECT_EQ(Underlined(&box), c.marked) << c.text;
        EXPECT_EQ(box.textCursor().position(), 3) << c.text;
        EXPECT_FALSE(box.textCursor().hasSelection());
    }
}

// A page sent inside a multipart with its picture named by Content-ID alone, as HTML mail comes:
// the pane shows the page's words and the menu lists the picture beside the page.
TEST_F(Preview, APictureWithoutANameIsListedBesideItsPage) {
    MakeFolders({"Inbox"});
    const std::string page = "<html><body><p>Lower your <b>mortgage</b> payments</p><img src=\"cid:pic@x\"></body></html>";
    WriteFile(modSubs::MessageStorePath + "/Inbox/offer.eml",
              "From: shop@example.org\r\nTo: bob@example.net\r\nSubject: Offer\r\nX-Message-Read: 1\r\n"
              "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
              "--R\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(page) +
              "--R\r\nContent-Type: image/gif\r\nContent-ID: <pic@x>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
              Base64Lines(std::string(2100, 'g')) + "--R--\r\n");
    OpenCatching();
    ASSERT_TRUE(w->cPreviewMessage);
    EXPECT_TRUE(Text()->toPlainText().contains("Lower your mortgage payments")) << Text()->toPlainText().toStdString();
    const auto listed = Attachments();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first.rfind("View email as web page.html (", 0), 0u) << listed[0].first;
    EXPECT_EQ(listed[1], (std::pair<std::string, std::string>{"image1.gif (2.1kb)", "2"}));
    EXPECT_FALSE(w->findChild<QToolBar*>("Toolbar2")->isHidden());
}

// A message that is one forwarded message shows none of the inner header lines in the pane; the
// menu lists it to open, as it lists a forwarded message beside a text. A file sent without a
// name is listed under one made from its type.
TEST_F(Preview, AForwardedMessageAsTheWholeBodyAndUnnamedFilesAreListed) {
    MakeFolders({"Inbox"});
    WriteFile(modSubs::MessageStorePath + "/Inbox/fwd.eml",
              "From: relay@example.org\r\nTo: bob@example.net\r\nSubject: Fwd\r\nX-Message-Read: 1\r\n"
              "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"M\"\r\n\r\n"
              "--M\r\n--M\r\nContent-Type: message/rfc822\r\n\r\n"
              "From: inner@example.org\r\nSubject: the original\r\n\r\nThe original words.\r\n"
              "--M\r\nContent-Type: audio/mpeg\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
              Base64Lines(std::string(1024, 'm')) + "--M--\r\n");
    OpenCatching();
    ASSERT_TRUE(w->cPreviewMessage);
    EXPECT_FALSE(Text()->toPlainText().contains("inner@example.org")) << Text()->toPlainText().toStdString();
    EXPECT_EQ(Attachments(), (std::vector<std::pair<std::string, std::string>>{{"Attached_Msg 1.eml (0.1kb)", "1"},
                                                                              {"attachment1.mp3 (1kb)", "2"}}));
    EXPECT_FALSE(w->findChild<QToolBar*>("Toolbar2")->isHidden());
}

// The pane shows only a message the list shows: when the last row goes, deleted, moved away or
// filtered out, the pane empties (and stays empty when it is drawn again at a new size), while
// the message is kept for the commands.
TEST_F(Preview, EmptiesWhenTheLastRowIsDeletedMovedOrFilteredOut) {
    MakeFolders({"Deleted", "Work", "Archive"});
    Put("Inbox", {.subject = "one"});
    Put("Inbox", {.subject = "two"});
    Put("Work", {.subject = "three"});
    Put("Archive", {.subject = "four"});
    OpenCatching();
    auto blank = [this](const char* after) {
        EXPECT_TRUE(w->PreviewHeaderLines().empty()) << after;
        EXPECT_TRUE(w->PreviewFooterLine().empty()) << after;
        EXPECT_TRUE(Child("picMailHeader")->toolTip().isEmpty()) << after;
        EXPECT_TRUE(Text()->toPlainText().isEmpty()) << after;
        // A new size draws the header again from what is shown: nothing.
        QWidget* header = Child("picMailHeader");
        header->resize(header->width() + 40, header->height());
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->PreviewHeaderLines().empty()) << after << ", drawn again";
    };
    const struct {
        const char* name;
        const char* folder;
        std::function<void()> take;
    } cases[] = {
        {"every row deleted with the Delete key", "Inbox",
         [this] {
             Select({"one", "two"});
             QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
             QCoreApplication::sendEvent(w->MessageList(), &del);
         }},
        {"the last row moved to another folder", "Work",
         [this] {
             Select({"three"});
             ASSERT_EQ(w->MoveSelectedToFolder(NodeOf("Inbox")), 1);
         }},
        {"the last row filtered out", "Archive",
         [this] {
             w->findChild<QLineEdit*>("txtSearchString")->setText("nothing like it");
             w->ApplySearchString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Click(c.folder);
        ASSERT_GT(Rows(), 0);
        ASSERT_FALSE(w->PreviewHeaderLines().empty());
        c.take();
        ASSERT_EQ(Rows(), 0);
        blank(c.name);
        EXPECT_TRUE(w->cPreviewMessage);
    }
}
