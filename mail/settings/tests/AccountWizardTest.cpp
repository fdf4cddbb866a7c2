#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <QFile>
#include <functional>

#include "mail/settings/SettingsAccess.h"
#include "mail/settings/frmAccountWizard.h"
#include "mail/settings/modSetupWizard.h"
#include "shared/cSHAREDSettings.h"
#include "testing/FileFaults.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

using testing_support::ScriptedDialogs;
using testing_support::TempFolder;

namespace {

void EnsureApp() {
    static int argc = 1;
    static char name[] = "AccountWizardTest";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

class AccountWizard : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
};

QString VisibleCaption(const frmAccountWizard& w) {
    QString caption = "<none>";
    int visible = 0;
    for (QGroupBox* f : w.findChildren<QGroupBox*>("Frame1"))
        if (!f->isHidden()) {
            caption = f->title();
            ++visible;
        }
    return visible == 1 ? caption : QString("<%1 visible>").arg(visible);
}

void Fill(frmAccountWizard& w, const char* box, const QString& text) {
    w.findChild<QLineEdit*>(box)->setText(text);
}

void Click(frmAccountWizard& w, const char* button) { w.findChild<QPushButton*>(button)->click(); }

// Works the wizard from inside its modal display once it is shown. The wizard lets pending events run
// while it builds its pages, so the first look may come before it is shown: look again then.
void DriveWhenShown(std::function<void(frmAccountWizard&)> drive, int triesLeft = 100) {
    QTimer::singleShot(0, [drive, triesLeft] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wizard = qobject_cast<frmAccountWizard*>(w); wizard && wizard->isVisible()) {
                drive(*wizard);
                return;
            }
        if (triesLeft > 0)
            DriveWhenShown(drive, triesLeft - 1);
        else
            ADD_FAILURE() << "the wizard was not shown";
    });
}

// Runs the first-run procedure while `drive` works the wizard.
Result<void> RunWizardDriven(std::function<void(frmAccountWizard&)> drive) {
    DriveWhenShown(std::move(drive));
    return modSetupWizard::RunSetupWizard();
}

void FillEveryPage(frmAccountWizard& w) {
    Click(w, "cmdNext");
    Fill(w, "txtName", "Bob Smith");
    Fill(w, "txtEmail", "bob@example.com");
    Click(w, "cmdNext");
    Fill(w, "txtPOP3", "pop.example.com");
    Fill(w, "txtSMTP", "smtp.example.com");
    Click(w, "cmdNext");
    Fill(w, "txtUsername", " bob");
    Click(w, "cmdNext");
    Fill(w, "txtAccountName", "Home Mail");
    Click(w, "cmdNext");
}

const char* const kSetUpMessage =
    "Before using this program you will have to set up a mail account. Click the spanner icon on the "
    "main menu for the settings page.";

}  // namespace

TEST_F(AccountWizard, PagesMoveByNextAndBackWithTheirCaptionsAndButtons) {
    TempFolder dir(true);
    ScriptedDialogs dialogs;
    frmAccountWizard w;
    EXPECT_EQ(w.windowTitle(), "Welcome to the Corvex setup wizard");
    EXPECT_EQ(VisibleCaption(w), "Page 1 of 5");
    EXPECT_FALSE(w.findChild<QPushButton*>("cmdBack")->isEnabled());
    EXPECT_EQ(w.findChild<QLineEdit*>("txtAccountName")->text(), "Account 1");

    FillEveryPage(w);   // the last Next lands on the closing page
    EXPECT_EQ(w.CurrentPage(), 5);
    EXPECT_EQ(VisibleCaption(w), "");
    EXPECT_EQ(w.findChild<QPushButton*>("cmdNext")->text(), "Finish");
    EXPECT_TRUE(w.findChild<QPushButton*>("cmdBack")->isEnabled());
    EXPECT_TRUE(dialogs.prompts().empty());

    Click(w, "cmdBack");
    EXPECT_EQ(VisibleCaption(w), "Page 5 of 5");
    EXPECT_EQ(w.findChild<QPushButton*>("cmdNext")->text(), "Next >>");
    for (int i = 0; i < 4; ++i) Click(w, "cmdBack");
    EXPECT_EQ(VisibleCaption(w), "Page 1 of 5");
    EXPECT_FALSE(w.findChild<QPushButton*>("cmdBack")->isEnabled());
    EXPECT_FALSE(w.Cancelled);
}

// Each page refuses what is missing with its own message and stays; the first failing check wins.
TEST_F(AccountWizard, PageChecksRefuseMissingFields) {
    TempFolder dir(true);
    struct Case {
        int page;
        std::vector<std::pair<const char*, const char*>> boxes;
        const char* message;   // nullptr: the page is accepted
    };
    const Case cases[] = {
        {1, {{"txtName", "   "}, {"txtEmail", ""}}, "Please specify a user name"},
        {1, {{"txtName", "Bob"}, {"txtEmail", "   "}},
         "Please specify a valid email address, e.g. joe.bloggs@example.com"},
        {1, {{"txtName", "Bob"}, {"txtEmail", "bob.example.com"}},
         "Please specify a valid email address, e.g. joe.bloggs@example.com"},
        {1, {{"txtName", "Bob"}, {"txtEmail", "bob@example.com"}}, nullptr},
        {2, {{"txtPOP3", " "}, {"txtSMTP", ""}}, "Please specify an Inbound Mail Server"},
        {2, {{"txtPOP3", "pop"}, {"txtSMTP", "  "}}, "Please specify an Outbound Mail Server"},
        {3, {{"txtUsername", "  "}}, "Please specify the username you log into your mail server with"},
        {3, {{"txtUsername", " bob"}}, nullptr},
        {4, {{"txtAccountName", "   "}}, "Please specify a title for this mail account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + (c.message ? c.message : " accepted"));
        ScriptedDialogs dialogs;
        frmAccountWizard w;
        FillEveryPage(w);   // valid throughout, so Back reaches any page with the others filled
        while (w.CurrentPage() > c.page) Click(w, "cmdBack");
        for (auto& [box, text] : c.boxes) Fill(w, box, text);
        Click(w, "cmdNext");
        if (c.message) {
            EXPECT_EQ(w.CurrentPage(), c.page);
            ASSERT_EQ(dialogs.prompts().size(), 1u);
            EXPECT_EQ(dialogs.prompts()[0], c.message);
            EXPECT_EQ(dialogs.asked()[0].style, platform::vbOKOnly);
        } else {
            EXPECT_EQ(w.CurrentPage(), c.page + 1);
            EXPECT_TRUE(dialogs.prompts().empty());
        }
    }
}

// Finishing writes exactly the eight account-0 settings, values as typed, into a new private
// settings file under the wizard's lower-case name, which the next start finds.
TEST_F(AccountWizard, FinishWritesAccountZeroIntoANewMainSettingsFile) {
    TempFolder dir(true);
    ScriptedDialogs dialogs;
    ASSERT_FALSE(platform::Stat(keys::MainSettingsFile()).has_value());

    Result<void> r = RunWizardDriven([](frmAccountWizard& w) {
        FillEveryPage(w);
        Click(w, "cmdNext");   // Finish
    });
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(dialogs.prompts().empty());

    // One main settings file, the one every reader opens: no lower-case twin is made.
    const std::string path = dir.file("Corvex.ini");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("corvex.ini"))));
    EXPECT_EQ(TempFolder::read(path),
              "PWD0,\r\n"
              "UNAME0, bob\r\n"
              "SERVER0,pop.example.com\r\n"
              "TITLE0,Home Mail\r\n"
              "CHECK0,-1 \r\n"
              "SMTP0,smtp.example.com\r\n"
              "REPLYADDRESS0,bob@example.com\r\n"
              "DISPLAYNAME0,Bob Smith\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start: the file is there, so no wizard, and the account reads through the catalogue.
    EXPECT_EQ(keys::MainSettingsFile(), path);
    EXPECT_TRUE(platform::Stat(keys::MainSettingsFile()).has_value());
    cSHAREDSettings store;
    keys::LoadMainSettings(store);
    EXPECT_TRUE(keys::GetBool(store, keys::CHECK(0), keys::Reader::SettingsWindow).value());
    EXPECT_EQ(keys::GetPassword(store, keys::PWD(0), keys::Reader::Pop3Client).value(), "");
    EXPECT_EQ(keys::GetText(store, keys::TITLE(0), keys::Reader::ShellMenus).value(), "Home Mail");
}

TEST_F(AccountWizard, CancelAdvisesAndWritesNothing) {
    TempFolder dir(true);
    ScriptedDialogs dialogs;
    Result<void> r = RunWizardDriven([](frmAccountWizard& w) {
        Click(w, "cmdNext");
        Fill(w, "txtName", "Bob");
        Click(w, "cmdCancel");
    });
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(dialogs.prompts().size(), 2u);
    // Three lines, separated by CR, naming the one main settings file.
    EXPECT_EQ(dialogs.prompts()[0],
              "If you want the wizard to run again you should exit Corvex,\r"
              "delete the configuration file " + dir.path() + "/Corvex.ini\r"
              "and restart Corvex.");
    EXPECT_EQ(dialogs.asked()[0].style, platform::vbOKOnly);
    EXPECT_EQ(dialogs.prompts()[1], kSetUpMessage);
    EXPECT_FALSE(platform::Stat(keys::MainSettingsFile()).has_value());
}

// The close box leaves without the advice, and writes nothing either. Escape is no way out: the
// wizard stays on its page until Cancel, Finish or the close box.
TEST_F(AccountWizard, CloseBoxCancelsQuietly) {
    TempFolder dir(true);
    ScriptedDialogs dialogs;
    Result<void> r = RunWizardDriven([](frmAccountWizard& w) {
        FillEveryPage(w);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&w, &escape);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.Cancelled);
        EXPECT_EQ(w.CurrentPage(), 5);
        w.close();
    });
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0], kSetUpMessage);
    EXPECT_FALSE(platform::Stat(keys::MainSettingsFile()).has_value());
}

// A settings file that cannot be written is a failure of the start-up step, and leaves no empty
// file behind that would pass for settings at the next start.
TEST_F(AccountWizard, UnwritableSettingsFileFailsTheStep) {
    TempFolder dir(true);
    ScriptedDialogs dialogs;
    testing_support::FileFaults faults;
    for (auto op : {platform::FileOp::Open, platform::FileOp::Write, platform::FileOp::Rename})
        faults.fail(op, "orvex.ini", EACCES);
    Result<void> r = RunWizardDriven([](frmAccountWizard& w) {
        FillEveryPage(w);
        Click(w, "cmdNext");
    });
    faults.clear();
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(platform::Stat(keys::MainSettingsFile()).has_value());
}
