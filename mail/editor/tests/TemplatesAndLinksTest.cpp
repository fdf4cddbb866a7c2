// Reply-template files and their window's preselection; link marking of message text; the
// signature and shortcut windows.
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "EditorTestSupport.h"
#include "mail/editor/frmResponseTemplate.h"
#include "mail/editor/frmShortcuts.h"
#include "mail/editor/frmSig.h"
#include "mail/editor/modLinks.h"

using editor_testing::Program;
using testing_support::TempFolder;

// Templates on disk, hand-written or saved by earlier versions, keep their reading: a header line is
// any line ended by CR LF that holds "subject:" or "attachment:", until the first line that holds
// neither.
TEST(TemplateFile, FilesOnDiskReadAsBefore) {
    struct Case {
        std::string text, subject, attachment, content;
    } cases[] = {
        {"subject:Hi\r\nattachment: a.pdf\r\nBody\r\n", "Hi", " a.pdf", "Body\r\n"},
        {"Subject: Hi\r\nBody", "", "", "Subject: Hi\r\nBody"},                    // capital S is content
        {"subject:Hi", "", "", "subject:Hi"},                                      // no line break: content
        {"subject:Hi\nattachment:a.pdf\nBody", "", "", "subject:Hi\nattachment:a.pdf\nBody"},   // LF only: content
        {"subject:A\r\nsubject:B\r\nx: subject: attachment:z\r\nrest", " subject: attachment:z",
         " subject: attachment:z", "rest"},   // the last wins; one line sets both, from its first colon
        {"attachment:a.pdf\r\nsubject:Hi\r\nBody", "Hi", "a.pdf", "Body"},      // either order
        {"Re subject: x\r\nbody", " x", "", "body"},                             // the word anywhere
        {"subject:Hi\r\nattachment:a.pdf\r\nsee subject: x\r\nbody", " x", "a.pdf", "body"},
        {"\r\nsubject:Hi\r\nbody", "", "", "\r\nsubject:Hi\r\nbody"},             // a blank first line ends the header
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const auto t = modTemplates::Parse(c.text);
        EXPECT_EQ(t.subject, c.subject) << c.text;
        EXPECT_EQ(t.attachment, c.attachment) << c.text;
        EXPECT_EQ(t.content, c.content) << c.text;
    }
}

// Whatever the fields hold, the saved file reads back as them. A template that the plain form would
// read back as it was is written in that form, as before; one whose content (or a value) holds a
// header word gets both header lines, attachment first, and its content stays content.
TEST(TemplateFile, ContentHoldingAHeaderWordReadsBackAsSaved) {
    struct Case {
        modTemplates::Template fields;
        std::string written;
    } cases[] = {
        {{"S", "", "C"}, "subject:S\r\nC"},
        {{"Hi", " a.pdf", "Body\r\n"}, "subject:Hi\r\nattachment: a.pdf\r\nBody\r\n"},
        {{"", "", "Subject: Hi\r\nbody"}, "Subject: Hi\r\nbody"},
        {{"", "", "\r\n\r\nsee subject: x\r\n"}, "\r\n\r\nsee subject: x\r\n"},
        {{"", "", "one line subject: x"}, "one line subject: x"},
        {{"", "", "see subject: x\nbody"}, "see subject: x\nbody"},
        {{"", "", ""}, ""},
        {{"", "", "see subject: x\r\nbody"}, "attachment:\r\nsubject:\r\nsee subject: x\r\nbody"},
        {{"", "", "See the attachment: price list\r\nbody"},
         "attachment:\r\nsubject:\r\nSee the attachment: price list\r\nbody"},
        {{"Order", "price.pdf", "attachment: see below\r\nbody"},
         "attachment:price.pdf\r\nsubject:Order\r\nattachment: see below\r\nbody"},
        {{"", "a.pdf", "subject:\r\nbody"}, "attachment:a.pdf\r\nsubject:\r\nsubject:\r\nbody"},
        {{"see attachment: y", "", "body"}, "attachment:\r\nsubject:see attachment: y\r\nbody"},
        {{"", "see subject: z", "body"}, "attachment:see subject: z\r\nsubject:\r\nbody"},
        {{"", "", "attachment:x\r\nsubject:y\r\nbody"}, "attachment:\r\nsubject:\r\nattachment:x\r\nsubject:y\r\nbody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string text = modTemplates::Compose(c.fields);
        EXPECT_EQ(text, c.written);
        const auto back = modTemplates::Parse(text);
        EXPECT_EQ(back.subject, c.fields.subject);
        EXPECT_EQ(back.attachment, c.fields.attachment);
        EXPECT_EQ(back.content, c.fields.content);
    }
    // A subject or attachment pasted with line breaks is written on its header line, so the file
    // reads back as it was saved instead of turning the rest of the header into content.
    const auto back = modTemplates::Parse(modTemplates::Compose({"Your\r\norder", "a.pdf\n", "Body\r\n"}));
    EXPECT_EQ(back.subject, "Your order");
    EXPECT_EQ(back.attachment, "a.pdf ");
    EXPECT_EQ(back.content, "Body\r\n");
}

// Saved from the window, reopened and saved again, the template keeps its content line.
TEST(TemplateWindow, ContentLineWithAHeaderWordSurvivesSaveReopenAndSaveAgain) {
    Program p;
    const std::string file = p.folder.file("Data/Autoreply/notice.txt");
    p.folder.write("Data/Autoreply/notice.txt", "Old");
    frmResponseTemplate w;
    w.Guess("notice txt");
    ASSERT_EQ(w.CurrentTemplate(), file);
    w.findChild<QPlainTextEdit*>("txtContent")->setPlainText("see subject: x\nbody");
    w.findChild<QPushButton*>("cmdSave")->click();
    const std::string saved = TempFolder::read(file);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frmResponseTemplate again;
        again.Guess("notice txt");
        EXPECT_EQ(again.Subject(), "");
        EXPECT_EQ(again.Attachment(), "");
        EXPECT_EQ(again.Content(), "see subject: x\r\nbody");
        again.findChild<QPushButton*>("cmdSave")->click();
        EXPECT_EQ(TempFolder::read(file), saved);
    }
}

TEST(TemplateWindow, GuessShowsTheBestTemplateAndSaveWritesANewOne) {
    Program p;
    p.folder.write("Data/Autoreply/Support/printer trouble.txt", "subject:Printer help\r\nTry turning it off.");
    p.folder.write("Data/Autoreply/general.txt", "Thanks!");
    frmResponseTemplate w;
    // One word preselects nothing but the root.
    w.Guess("printer");
    EXPECT_EQ(w.CurrentTemplate(), "");
    EXPECT_EQ(w.findChild<QTreeWidget*>("TreeView1")->currentItem()->text(0), "Reply templates");
    w.Guess("printer trouble again");
    EXPECT_EQ(w.CurrentTemplate(), p.folder.file("Data/Autoreply/Support/printer trouble.txt"));
    EXPECT_EQ(w.Subject(), "Printer help");
    EXPECT_EQ(w.Content(), "Try turning it off.");
    // OK with a template shown picks it.
    w.findChild<QLineEdit*>("txtFilename")->setText(QString::fromStdString(p.folder.file("Data/Autoreply/new one.txt")));
    w.findChild<QLineEdit*>("txtSubject")->setText("");
    w.findChild<QPushButton*>("cmdSave")->click();
    EXPECT_EQ(TempFolder::read(p.folder.file("Data/Autoreply/new one.txt")), "Try turning it off.");
    EXPECT_EQ(w.CurrentTemplate(), p.folder.file("Data/Autoreply/new one.txt"));
    w.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_TRUE(w.DidPick);
}

// A name typed without a folder is a new template beside the others, shown in the tree. The
// program's working folder never receives one. A name that does not end in ".txt" gets it, or the
// tree (which lists ".txt" files) would never offer it.
TEST(TemplateWindow, SaveUnderABareNameWritesIntoTheTemplateFolder) {
    Program p;
    p.folder.write("Data/Autoreply/Support/printer trouble.txt", "subject:Printer help\r\nTry turning it off.");
    TempFolder workingFolder;
    const QString startedIn = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(workingFolder.path()));
    struct Case {
        std::string typed, written;
        bool inTree;
    } cases[] = {
        {"thanks.txt", p.folder.file("Data/Autoreply/thanks.txt"), true},
        {"greeting", p.folder.file("Data/Autoreply/greeting.txt"), true},
        {"Shouting.TXT", p.folder.file("Data/Autoreply/Shouting.TXT"), true},
        {"notes.md", p.folder.file("Data/Autoreply/notes.md.txt"), true},
        {"dotted.", p.folder.file("Data/Autoreply/dotted.txt"), true},
    };
    frmResponseTemplate w;
    w.Guess("printer trouble");
    auto* tree = w.findChild<QTreeWidget*>("TreeView1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        w.findChild<QLineEdit*>("txtFilename")->setText(QString::fromStdString(c.typed));
        w.findChild<QPushButton*>("cmdSave")->click();
        EXPECT_EQ(TempFolder::read(c.written), "subject:Printer help\r\nTry turning it off.");
        EXPECT_EQ(w.CurrentTemplate(), c.written);
        EXPECT_EQ(w.Filename(), c.written);
        const QString label = QString::fromStdString(c.written.substr(c.written.rfind('/') + 1));
        EXPECT_EQ(tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive).size(), c.inTree ? 1 : 0);
        if (c.inTree) {
            const QTreeWidgetItem* shown = tree->currentItem();
            EXPECT_EQ(shown ? shown->text(0) : QString(), label);
        }
    }
    EXPECT_TRUE(QDir(QString::fromStdString(workingFolder.path())).isEmpty());
    QDir::setCurrent(startedIn);
    for (const char* never : {"greeting", "notes.md", "dotted."})
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(p.folder.file("Data/Autoreply/") + never))) << never;

    // Saving under the same bare name again replaces that template, once the user agrees: one
    // file, one node.
    p.dialogs.answerMsgBox(platform::vbYes);
    w.findChild<QLineEdit*>("txtFilename")->setText("greeting");
    w.findChild<QLineEdit*>("txtSubject")->setText("Hello again");
    w.findChild<QPushButton*>("cmdSave")->click();
    EXPECT_EQ(p.dialogs.prompts(), std::vector<std::string>{"A template named \"greeting.txt\" already exists. Replace it?"});
    EXPECT_EQ(TempFolder::read(p.folder.file("Data/Autoreply/greeting.txt")), "subject:Hello again\r\nTry turning it off.");
    EXPECT_EQ(tree->findItems("greeting.txt", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    EXPECT_EQ(w.Subject(), "Hello again");
}

// A template's name is a name inside the template folder. A name that leads out of it (over the
// block list or the address book beside it, or anywhere else), a separator, ".." or a blank name is
// refused with a message, and no file anywhere changes; the full path the box shows for a template
// of the tree still saves there.
TEST(TemplateWindow, NameThatLeadsOutOfTheTemplateFolderIsRefused) {
    Program p;
    const std::string blocked = p.folder.write("Data/Blocked.txt", "spam@x.example\r\n");
    const std::string contacts = p.folder.write("Data/contacts.txt", "<contact>\r\nname Ann\r\n");
    const std::string shown = p.folder.write("Data/Autoreply/Support/printer trouble.txt", "subject:Printer help\r\nOff.");
    TempFolder elsewhere;
    const std::string outside = elsewhere.write("notes.txt", "mine");
    const std::string root = p.folder.file("Data/Autoreply/");
    const struct {
        std::string typed;
        const char* message;
    } refused[] = {
        {"../Blocked", "is not a template name"},
        {"../contacts", "is not a template name"},
        {"..\\contacts", "is not a template name"},
        {"../../../../../../../../tmp/x", "is not a template name"},
        {"Support/../../Blocked", "is not a template name"},
        {"Support/faq", "is not a template name"},
        {"Support\\faq", "is not a template name"},
        {"..", "is not a template name"},
        {".", "is not a template name"},
        {outside, "is not a template name"},
        {elsewhere.file("new"), "is not a template name"},
        {root + "../Blocked.txt", "is not a template name"},
        {root + "Support/../../contacts.txt", "is not a template name"},
        {root + "Support/", "is not a template name"},
        {root, "is not a template name"},   // the root folder the tree shows is no template
        {"", "Please enter a name"},
        {" \t ", "Please enter a name"},
    };
    frmResponseTemplate w;
    w.Guess("printer trouble");
    ASSERT_EQ(w.CurrentTemplate(), shown);
    w.findChild<QLineEdit*>("txtSubject")->setText("Overwritten");
    const auto listing = [&] {
        QStringList all;
        for (const QString& f : QDir(QString::fromStdString(p.folder.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            all << f;
        for (const QString& f : QDir(QString::fromStdString(root)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) all << f;
        for (const QString& f : QDir(QString::fromStdString(elsewhere.path())).entryList(QDir::Files)) all << f;
        return all.join('|').toStdString();
    };
    const std::string before = listing();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed);
        platform::dialogs::Reset();
        p.dialogs.answerMsgBox(platform::vbOK);
        w.findChild<QLineEdit*>("txtFilename")->setText(QString::fromStdString(c.typed));
        w.findChild<QPushButton*>("cmdSave")->click();
        const std::vector<std::string> asked = p.dialogs.prompts();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(c.message), std::string::npos) << asked[0];
        EXPECT_EQ(TempFolder::read(blocked), "spam@x.example\r\n");
        EXPECT_EQ(TempFolder::read(contacts), "<contact>\r\nname Ann\r\n");
        EXPECT_EQ(TempFolder::read(outside), "mine");
        EXPECT_EQ(TempFolder::read(shown), "subject:Printer help\r\nOff.");
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(w.Filename(), c.typed);   // kept for the user to mend
    }

    // The full path of a place in the tree, as the box shows it, saves there without a question.
    for (const std::string& path : {shown, root + "Support/more help.txt"}) {
        SCOPED_TRACE(path);
        platform::dialogs::Reset();
        w.findChild<QLineEdit*>("txtFilename")->setText(QString::fromStdString(path));
        w.findChild<QPushButton*>("cmdSave")->click();
        EXPECT_TRUE(p.dialogs.prompts().empty());
        EXPECT_EQ(TempFolder::read(path), "subject:Overwritten\r\nOff.");
        EXPECT_EQ(w.CurrentTemplate(), path);
    }
}

// Saving under the name of another template (in any capitals: the file toolkit reaches it so) asks
// first, and No leaves it as it was; saving the shown template back asks nothing.
TEST(TemplateWindow, SavingOverAnotherTemplateAsksFirst) {
    Program p;
    const std::string thanks = p.folder.write("Data/Autoreply/Thanks.txt", "subject:Thanks\r\nMany thanks.");
    p.folder.write("Data/Autoreply/printer trouble.txt", "subject:Printer help\r\nOff.");
    frmResponseTemplate w;
    w.Guess("printer trouble");
    for (const char* typed : {"Thanks", "THANKS.txt", "thanks.TXT"}) {
        SCOPED_TRACE(typed);
        platform::dialogs::Reset();
        p.dialogs.answerMsgBox(platform::vbNo);
        w.findChild<QLineEdit*>("txtFilename")->setText(typed);
        w.findChild<QPushButton*>("cmdSave")->click();
        const std::vector<std::string> asked = p.dialogs.prompts();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("already exists. Replace it?"), std::string::npos) << asked[0];
        EXPECT_EQ(TempFolder::read(thanks), "subject:Thanks\r\nMany thanks.");
    }
    platform::dialogs::Reset();
    p.dialogs.answerMsgBox(platform::vbYes);
    w.findChild<QPushButton*>("cmdSave")->click();
    EXPECT_EQ(p.dialogs.prompts().size(), 1u);
    EXPECT_EQ(TempFolder::read(thanks), "subject:Printer help\r\nOff.");
    QStringList names = QDir(QString::fromStdString(p.folder.file("Data/Autoreply"))).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Thanks.txt", "printer trouble.txt"}));
    // Now the shown template: saved back without a question.
    platform::dialogs::Reset();
    w.findChild<QLineEdit*>("txtSubject")->setText("Again");
    w.findChild<QPushButton*>("cmdSave")->click();
    EXPECT_TRUE(p.dialogs.prompts().empty());
    EXPECT_EQ(TempFolder::read(thanks), "subject:Again\r\nOff.");
}

TEST(SignatureWindow, BlankFolderSignatureShowsDefaultAndOkWritesIt) {
    Program p;
    p.folder.write("Messages/sig.txt", "The default");
    p.folder.write("Messages/Inbox/sig.txt", " \r\n  \r\n");
    editor_testing::WhenShown<frmSig>([](frmSig& w) {
        EXPECT_EQ(w.Box()->toPlainText(), "The default");
        w.Box()->setPlainText("Line one\nLine two");
        w.findChild<QPushButton*>("cmdOK")->click();
    });
    modSignatures::EditSignature(p.Store("Inbox"));
    EXPECT_EQ(TempFolder::read(p.Store("Inbox/sig.txt")), "Line one\r\nLine two");
    // Read Default then Cancel changes no file.
    editor_testing::WhenShown<frmSig>([](frmSig& w) {
        w.findChild<QPushButton*>("cmdReadDefault")->click();
        w.findChild<QPushButton*>("cmdCancel")->click();
    });
    modSignatures::EditSignature(p.Store("Inbox"));
    EXPECT_EQ(TempFolder::read(p.Store("Inbox/sig.txt")), "Line one\r\nLine two");
}

TEST(ShortcutWindow, RowsShowDefaultsAndOkStoresEveryDigit) {
    Program p;
    keys::Set(p.main, keys::Shortcut_(1), Variant(std::string("Regards")));
    frmShortcuts w;
    EXPECT_EQ(w.Box(0)->text(), "Regards");
    EXPECT_EQ(w.Box(9)->text(), "Shortcut 0");
    w.Box(9)->setText("Zero text");
    w.findChild<QPushButton*>("cmdOK")->click();
    EXPECT_EQ(keys::GetText(p.main, keys::Shortcut_(0)).value_or(""), "Zero text");
    EXPECT_EQ(keys::GetText(p.main, keys::Shortcut_(5)).value_or(""), "Shortcut 5");
}
