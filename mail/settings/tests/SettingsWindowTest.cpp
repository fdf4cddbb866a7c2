// The settings window driven by its controls: what it shows from the stores, what OK refuses, what
// it writes to Corvex.ini, Paths.ini and sig.txt, and what a failed save leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <cerrno>
#include <functional>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/settings/frmSettings.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedLang.h"
#include "testing/FileFaults.h"
#include "testing/QtApp.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

using testing_support::ScriptedDialogs;
using testing_support::TempFolder;

namespace {

// Fixture for every test below: a temporary program folder, scripted dialogs that record each
// prompt, and the main and paths stores that the settings code reads and writes while a test runs.
// Members are built before SetUp and destroyed after TearDown, so the stores outlive their
// registration.
class SettingsWindow : public ::testing::Test {
protected:
    // Order matters here. The application object exists before any widget. Both stores are
    // registered before StartUp loads into them. The language folder points at the temporary
    // folder, so a Languages file that a test writes there is what the window lists. Language 0
    // with LangID "English" is the starting language every test expects.
    void SetUp() override {
        testing_support::App();
        store_settings::SetMainStore(&main);
        store_settings::SetPathsStore(&paths);
        SharedLang().OverrideLanguagePath(dir.path());
        SharedLang().LoadLanguage(0);
        SharedLang().LangID = "English";
        StartUp();
    }
    // Puts English back, because a test that picks another language changes the shared language
    // object. Both stores are unregistered, so no settings call after the test reaches members
    // that are about to be destroyed.
    void TearDown() override {
        SharedLang().LoadLanguage(0);
        SharedLang().LangID = "English";
        store_settings::SetMainStore(nullptr);
        store_settings::SetPathsStore(nullptr);
    }

    // What the start-up does before the window can open: both files loaded, the folders derived.
    void StartUp() {
        // Tests that write Corvex.ini or Paths.ini call this again, so the stores and derived
        // folders reflect the new files before a window opens. On an empty folder the derived
        // message folder is Messages under the program folder, and the data and filter folders are
        // both the program folder itself, as the paths checks expect.
        keys::LoadMainSettings(main);
        keys::LoadPathsSettings(paths);
        modSubs::ReadMessageFolder();
        modSubs::ReadDataFolder();
        modSubs::ReadFilterFolder();
    }

    std::string MainFile() const { return dir.file("Corvex.ini"); }
    std::string PathsFile() const { return dir.file("Paths.ini"); }
    static std::string Read(const std::string& path) { return TempFolder::read(path); }
    // stat succeeds for files and folders alike, so this one check serves for sig.txt files and
    // store folders. Any stat failure counts as absent.
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    // The whole store as its file would hold it.
    static std::string Bytes(const cSHAREDSettings& store) {
        std::string out;
        cSHAREDSettings& s = const_cast<cSHAREDSettings&>(store);
        for (long i = 1; i <= s.SettingsCount(); ++i) {
            const std::string name = s.SettingNameByIndex(i);
            out += name + "," + cSHAREDSettings::ValueText(s.RetrieveSetting(name)) + "\n";
        }
        return out;
    }

    // The text of every prompt the scripted dialogs were asked to show, in order. Tests compare it
    // whole, so an extra message fails them.
    std::vector<std::string> Messages() const { return script.prompts(); }

    // Destroyed in reverse order, so the stores go first, after TearDown has already unregistered
    // them.
    TempFolder dir{true};
    ScriptedDialogs script;
    cSHAREDSettings main;
    cSHAREDSettings paths;
};

// setText emits textChanged but not textEdited, so only the window's handlers on textChanged see
// the value before OK reads it.
void Type(QLineEdit* box, const std::string& text) { box->setText(QString::fromStdString(text)); }

// A box of the window, found by its name.
QLineEdit* Box(frmSettings& w, const char* name) {
    // A missing name is reported with that name, and null is returned.
    QLineEdit* box = w.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(box, nullptr) << name;
    return box;
}

// Chooses an account in the selector as the user does.
void ChooseAccount(frmSettings& w, int slot) {
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice.
    // Emitting it runs the window's account switch, which the tests rely on to keep the left
    // slot's edits and show the chosen slot.
    w.cmbAccount->setCurrentIndex(slot);
    emit w.cmbAccount->activated(slot);
}

// The main store a first OK on an empty program folder writes, key by key through the catalogue,
// with `change` applied to the values before they are stored.
struct Expected {
    // Field defaults are what an untouched slot is saved with: empty texts, port "25" and all
    // three flags false. Tests fill slots by aggregate initialisation, so member order matters:
    // pwd, uname, server, title, smtp, port, smtpUser, smtpPwd, reply, display, ex0, ex1, then
    // check, stop, auth.
    struct Account {
        std::string pwd, uname, server, title, smtp, port = "25", smtpUser, smtpPwd, reply, display, ex0, ex1;
        bool check = false, stop = false, auth = false;
    };
    // One entry per account slot, 0 to 19, matching the window's twenty selector items.
    std::array<Account, 20> acct;
    // Option defaults as a first OK writes them. Longs, bools and the timeout are written in
    // numeric form, and texts as they stand. For example, scan 1 appears as "SCANONSTART, 1 ",
    // scannerFirst true as "SHOWSCANNERFIRST,-1 " and timeout 30 as "MAILTIMEOUT, 30 ".
    long deleteOnRetrieve = 0, autoDelete = 0, audio = 0, startMin = 0, scan = 1, retrieve = 0, disableRead = 0;
    std::string delay = "0", bounceSubject = "Failure Notice", bouncePrefix = "MAILER-DAEMON@", maxSize = "0";
    std::string age0 = "30", age1 = "14", age2 = "1", fontSize = "8", msgFontSize = "10", fontName = "Arial";
    bool scannerFirst = true, disableUpdates = false;
    double timeout = 30;

    // Titles number the slots from 1: slot 0 gets "Account 1" and slot 19 gets "Account 20", the
    // line the first-OK test looks for.
    Expected() {
        for (int n = 0; n < 20; ++n) acct[size_t(n)].title = "Account " + std::to_string(n + 1);
    }

    // Sets every account key, then every option key, in the order the tests expect the window's
    // save to use. On an empty store that order becomes the file's line order, which the
    // byte-for-byte file comparisons depend on. Passwords go through SetPassword, so the expected
    // file holds them in their stored, scrambled form.
    void StoreInto(cSHAREDSettings& s) const {
        for (int n = 0; n < 20; ++n) {
            const Account& a = acct[size_t(n)];
            keys::SetPassword(s, keys::PWD(n), a.pwd);
            keys::Set(s, keys::UNAME(n), a.uname);
            keys::Set(s, keys::SERVER(n), a.server);
            keys::Set(s, keys::TITLE(n), a.title);
            keys::Set(s, keys::CHECK(n), a.check);
            keys::Set(s, keys::STOPATLAST(n), a.stop);
            keys::Set(s, keys::SMTP(n), a.smtp);
            keys::Set(s, keys::SMTPPORT(n), a.port);
            keys::Set(s, keys::SMTPAuth(n), a.auth);
            keys::SetPassword(s, keys::SMTPPWD(n), a.smtpPwd);
            keys::Set(s, keys::SMTPUNAME(n), a.smtpUser);
            keys::Set(s, keys::REPLYADDRESS(n), a.reply);
            keys::Set(s, keys::DISPLAYNAME(n), a.display);
            keys::Set(s, keys::EXCLUSIVE0_(n), a.ex0);
            keys::Set(s, keys::EXCLUSIVE1_(n), a.ex1);
        }
        keys::Set(s, keys::DELETEONRETRIEVE, deleteOnRetrieve);
        keys::Set(s, keys::DELAY, delay);
        keys::Set(s, keys::AUTODELETE, autoDelete);
        keys::Set(s, keys::AUDIO, audio);
        keys::Set(s, keys::STARTMIN, startMin);
        keys::Set(s, keys::BOUNCESUBJECT, bounceSubject);
        keys::Set(s, keys::BOUNCEPREFIX, bouncePrefix);
        keys::Set(s, keys::ScanOnStart, scan);
        keys::Set(s, keys::RetrieveOnStart, retrieve);
        keys::Set(s, keys::DisableReadOnServer, disableRead);
        keys::Set(s, keys::ShowScannerFirst, scannerFirst);
        keys::Set(s, keys::MaxMailSize, maxSize);
        keys::Set(s, keys::Age0, age0);
        keys::Set(s, keys::Age1, age1);
        keys::Set(s, keys::Age2, age2);
        keys::Set(s, keys::MailTimeout, timeout);
        keys::Set(s, keys::DisableAutoUpdateCheck, disableUpdates);
        keys::Set(s, keys::FontSize, fontSize);
        keys::Set(s, keys::MsgFontSize, msgFontSize);
        keys::Set(s, keys::NewFontName, fontName);
    }
};

// ---------------------------------------------------------------------------------------------

TEST_F(SettingsWindow, RefusesInvalidInputWithItsMessageAndSavesNothing) {
    // A folder that is never created. The last case types it with a trailing separator and expects
    // the window neither to accept it nor to create it.
    const std::string otherStore = dir.file("NoSuchStore");
    // Each case names itself for the trace, makes one edit on a fresh window and gives the single
    // message that OK must show.
    struct Case {
        const char* name;
        std::function<void(frmSettings&)> edit;
        const char* message;
    };
    // Ages default to 30, 14 and 1 and must fall strictly from row to row. So 30 30 1 is refused
    // because the first two are equal, 30 40 1 because the second is larger, and 30 14 14 by the
    // second rule. A blank reply address and one without @ get the same message.
    const Case cases[] = {
        {"empty reply address", [](frmSettings& w) { Type(w.txtReplyAddress, "   "); },
         "Please enter a valid email for the reply address"},
        {"reply address without @", [](frmSettings& w) { Type(w.txtReplyAddress, "me.example.org"); },
         "Please enter a valid email for the reply address"},
        {"ages 30 30 1", [](frmSettings& w) { Type(w.txtAge(1), "30"); }, "Age 1 is less than Age 2"},
        {"ages 30 40 1", [](frmSettings& w) { Type(w.txtAge(1), "40"); }, "Age 1 is less than Age 2"},
        {"ages 30 14 14", [](frmSettings& w) { Type(w.txtAge(2), "14"); }, "Age 2 is less than Age 3"},
        {"SMTP port of an account not shown",
         [](frmSettings& w) {
             // Slot 3's port is made invalid and slot 0 is shown again, so OK has to check slots
             // other than the one on screen.
             ChooseAccount(w, 3);
             Type(Box(w, "txtSMTPPort"), "58x");
             ChooseAccount(w, 0);
         },
         "Port (Outgoing Mail): SMTP port must be a whole number from 1 to 65535"},
        {"empty store", [](frmSettings& w) { Type(w.txtMessageStore, "  "); }, "Please specify a message store location."},
        {"new store missing", [&](frmSettings& w) { Type(w.txtMessageStore, otherStore + "/"); },
         "Please specify a valid path to your message store folder"},
    };
    // Each case starts from the same stores and empty folder, because a refused OK leaves them
    // untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, since the single-message check below expects only this case's
        // prompts.
        platform::dialogs::Reset();
        // Snapshots of both stores, to show that the refused OK changed no key in memory as well
        // as writing no file.
        const std::string mainBefore = Bytes(main), pathsBefore = Bytes(paths);
        frmSettings w;
        int reloads = 0;
        // Counts reloads of spam settings and filters; a refused OK must not send one.
        QObject::connect(&w, &frmSettings::ReloadSpamSettingsAndFilters, [&] { ++reloads; });
        // A valid reply address goes in first, so the case's edit is the only invalid input.
        Type(w.txtReplyAddress, "me@example.org");
        c.edit(w);
        w.cmdOK->click();
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(w.ChangesMade);
        EXPECT_EQ(reloads, 0);
        // After a refusal, neither settings file may exist, nor the signature under the default
        // store, nor the typed store folder.
        EXPECT_FALSE(Exists(MainFile()));
        EXPECT_FALSE(Exists(PathsFile()));
        EXPECT_FALSE(Exists(dir.file("Messages/sig.txt")));
        EXPECT_FALSE(Exists(otherStore));
        EXPECT_EQ(Bytes(main), mainBefore);
        EXPECT_EQ(Bytes(paths), pathsBefore);
    }
}

// Each number box takes the whole numbers its setting can use, and saves them as the box shows
// them; anything else is refused by a message that names the box as the window shows it, with the
// box on its page and in focus, and nothing is saved. Before, "-5" seconds and "-3" Kb were saved
// as 0 without a word (no automatic check), "1.5" went into the file raw, a size of 99999999999 was
// saved, and a cleared port was saved empty and read as 25.
TEST_F(SettingsWindow, NumberBoxesTakeTheWholeNumbersTheirSettingsUseAndRefuseTheRestByName) {
    // Each refusal reads as the box's label, a colon, then the rule.
    const std::string every = "Check mail every: Mail check interval must be a whole number of seconds from 0 to 32767 (0 for never)";
    const std::string size = "Ignore mail bigger than: Mail size limit must be a whole number of Kb from 0 to 9999999 (0 for none)";
    // The timeout has two refusals. "0", "-3" and "abc" get the 0 to 999 text, while "1.5" and
    // "9e1" get the whole-number text.
    const std::string timeoutShort = "Mail retrieval timeout: Timeout must be 0 to 999 seconds";
    const std::string timeoutWhole = "Mail retrieval timeout: Timeout must be a whole number of seconds from 1 to 999";
    const std::string port = "Port (Outgoing Mail): SMTP port must be a whole number from 1 to 65535";
    // Rows count from 1, so txtAge(1) is reported as row 2 and txtAge(2) as row 3.
    auto age = [](int row, const char* rule) {
        return "Message is older than (Message Age, row " + std::to_string(row) + "): " + rule;
    };
    // A zero or negative age gets zeroAge. A fraction, trailing letters or 40000 get wholeAge.
    const char* const zeroAge = "Message ages cannot be zero or less";
    const char* const wholeAge = "Message ages must be whole numbers of days from 1 to 32767";
    struct Case {
        const char* box;
        int index;                // of a box of a control array, else -1
        const char* typed;
        std::string savedLine;    // the line the file holds; empty when the box is refused
        std::string refusal;
    };
    // Cases cover each box's bounds and inputs such as signs, decimals, exponents, "&H10", units,
    // blanks and overlong digits. Accepted values give the exact line: DELAY, MAXMAILSIZE and
    // SMTPPORT0 hold the text as typed, and MAILTIMEOUT holds the number with a space on each
    // side.
    const Case cases[] = {
        {"txtSeconds", -1, "-5", "", every},
        {"txtSeconds", -1, "1.5", "", every},
        {"txtSeconds", -1, " ", "", every},
        {"txtSeconds", -1, "+5", "", every},
        {"txtSeconds", -1, "1e2", "", every},
        {"txtSeconds", -1, "40000", "", every},
        {"txtSeconds", -1, "0", "DELAY,0", ""},
        {"txtSeconds", -1, "300", "DELAY,300", ""},
        {"txtSeconds", -1, "32767", "DELAY,32767", ""},
        {"txtMaxSize", -1, "-3", "", size},
        {"txtMaxSize", -1, "1.5", "", size},
        {"txtMaxSize", -1, "99999999999", "", size},
        {"txtMaxSize", -1, "99999999999999999999999999", "", size},
        {"txtMaxSize", -1, "10 MB", "", size},
        {"txtMaxSize", -1, "&H10", "", size},
        {"txtMaxSize", -1, "", "", size},
        {"txtMaxSize", -1, "0", "MAXMAILSIZE,0", ""},
        {"txtMaxSize", -1, "2048", "MAXMAILSIZE,2048", ""},
        {"txtMaxSize", -1, "9999999", "MAXMAILSIZE,9999999", ""},
        {"txtTimeout", -1, "0", "", timeoutShort},
        {"txtTimeout", -1, "-3", "", timeoutShort},
        {"txtTimeout", -1, "abc", "", timeoutShort},
        {"txtTimeout", -1, "1.5", "", timeoutWhole},
        {"txtTimeout", -1, "9e1", "", timeoutWhole},
        {"txtTimeout", -1, "1", "MAILTIMEOUT, 1 ", ""},
        {"txtTimeout", -1, "999", "MAILTIMEOUT, 999 ", ""},
        {"txtSMTPPort", -1, "", "", port},
        {"txtSMTPPort", -1, "0", "", port},
        {"txtSMTPPort", -1, "-25", "", port},
        {"txtSMTPPort", -1, "587.5", "", port},
        {"txtSMTPPort", -1, "65536", "", port},
        {"txtSMTPPort", -1, "1", "SMTPPORT0,1", ""},
        {"txtSMTPPort", -1, "65535", "SMTPPORT0,65535", ""},
        {"txtAge", 1, "0", "", age(2, zeroAge)},
        {"txtAge", 2, "-3", "", age(3, zeroAge)},
        {"txtAge", 2, "0.5", "", age(3, wholeAge)},
        {"txtAge", 2, "1x", "", age(3, wholeAge)},
        {"txtAge", 0, "40000", "", age(1, wholeAge)},
        {"txtAge", 0, "32767", "AGE0,32767", ""},
        {"txtAge", 2, "13", "AGE2,13", ""},
    };
    // Every case starts with no Corvex.ini and an empty main store, which is reset at the bottom
    // of the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.index) + " \"" + c.typed + "\"");
        platform::dialogs::Reset();
        ::unlink(MainFile().c_str());
        const std::string mainBefore = Bytes(main);
        frmSettings w;
        Type(w.txtReplyAddress, "me@example.org");
        // Page 5 is shown, not the box's own page, so a refusal has to bring the box's page
        // forward. The container check below proves it did.
        w.findChild<QTabBar*>("TabStrip1")->setCurrentIndex(5);   // another page than the box's
        QLineEdit* box = c.index < 0 ? Box(w, c.box) : w.txtAge(c.index);
        Type(box, c.typed);
        w.cmdOK->click();
        // The box keeps exactly what was typed, whether the value was refused or saved.
        EXPECT_EQ(box->text().toStdString(), c.typed);
        if (c.savedLine.empty()) {
            EXPECT_EQ(Messages(), std::vector<std::string>{c.refusal});
            EXPECT_FALSE(w.ChangesMade);
            EXPECT_FALSE(Exists(MainFile()));
            EXPECT_EQ(Bytes(main), mainBefore);
            // Focus goes to the refused box, and the page now shown is the one whose container
            // holds it.
            EXPECT_EQ(w.focusWidget(), box);
            const int page = w.findChild<QTabBar*>("TabStrip1")->currentIndex();
            EXPECT_TRUE(w.FraContainer(page)->isAncestorOf(box)) << page;
        } else {
            EXPECT_TRUE(Messages().empty()) << Messages().front();
            EXPECT_TRUE(w.ChangesMade);
            // The saved line is matched between "\n" and "\r\n", so it must be a whole line.
            // Typing "1" in the timeout box must give exactly "MAILTIMEOUT, 1 ".
            EXPECT_NE(Read(MainFile()).find("\n" + c.savedLine + "\r\n"), std::string::npos) << Read(MainFile());
        }
        // A saved case filled the store; a fresh object returns it to empty.
        main = cSHAREDSettings();   // the next window starts from the same empty program folder
    }
}

// A refused port is shown where it can be mended: its page, its account, as it was left (a cleared
// one empty, not with the 25 an empty port is shown with). A slot that was never shown and holds no
// port is saved with the 25 it would show.
TEST_F(SettingsWindow, ARefusedPortIsShownInItsAccountAndPageAsItWasLeft) {
    // Slot 5 holds a blank port and is never shown; the save must still write it as 25.
    keys::Set(main, keys::SMTPPORT(5), std::string(" "));
    // Two rounds, letters and then a cleared box; both are refused with the same message.
    for (const char* left : {"abc", ""}) {
        SCOPED_TRACE(left);
        platform::dialogs::Reset();
        frmSettings w;
        Type(w.txtReplyAddress, "me@example.org");
        ChooseAccount(w, 3);
        Type(Box(w, "txtSMTPPort"), left);
        ChooseAccount(w, 0);
        // Slot 0's own port is absent from the store and shows as 25.
        EXPECT_EQ(Box(w, "txtSMTPPort")->text(), "25");
        // Page 1 is shown, so the refusal must return to the accounts page, page 0.
        w.findChild<QTabBar*>("TabStrip1")->setCurrentIndex(1);
        w.findChild<QPushButton*>("cmdOK")->click();
        EXPECT_EQ(Messages(), std::vector<std::string>{"Port (Outgoing Mail): SMTP port must be a whole number from 1 to 65535"});
        // The selector moves back to slot 3, whose box shows the text left in it rather than 25,
        // and takes focus.
        EXPECT_EQ(w.findChild<QComboBox*>("cmbAccount")->currentIndex(), 3);
        EXPECT_EQ(Box(w, "txtSMTPPort")->text().toStdString(), left);
        EXPECT_EQ(w.findChild<QTabBar*>("TabStrip1")->currentIndex(), 0);
        EXPECT_EQ(w.focusWidget(), Box(w, "txtSMTPPort"));
        EXPECT_FALSE(Exists(MainFile()));

        // Surrounding spaces are kept, so the line saved is "SMTPPORT3, 587 ".
        Type(Box(w, "txtSMTPPort"), " 587 ");
        ChooseAccount(w, 0);
        w.findChild<QPushButton*>("cmdOK")->click();
        // Only the earlier refusal is recorded; the second OK adds no message.
        EXPECT_EQ(Messages().size(), 1u);
        ASSERT_TRUE(w.ChangesMade);
        const std::string file = Read(MainFile());
        for (const char* line : {"SMTPPORT3, 587 \r\n", "SMTPPORT5,25\r\n", "REPLYADDRESS0,me@example.org\r\n"})
            EXPECT_NE(file.find(line), std::string::npos) << line;
        ::unlink(MainFile().c_str());
        // The save put 587 for slot 3 and 25 for slot 5 into the store. Both are put back, and the
        // main file is removed, so the next round starts as the first did.
        keys::Set(main, keys::SMTPPORT(3), std::string("25"));
        keys::Set(main, keys::SMTPPORT(5), std::string(" "));
    }
}

TEST_F(SettingsWindow, FirstOkWritesEverySlotAndOptionAsTheCatalogueDoes) {
    // On an empty folder, a reply address is all that OK needs to go through.
    frmSettings w;
    Type(w.txtReplyAddress, "me@example.org");
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);
    EXPECT_TRUE(Messages().empty());

    // Builds what the window should have written: the defaults plus the one reply address, saved
    // by the same store code, so the two files must match byte for byte.
    Expected e;
    e.acct[0].reply = "me@example.org";
    cSHAREDSettings expected;
    e.StoreInto(expected);
    ASSERT_TRUE(expected.SaveSettings(dir.file("expected.ini")));
    EXPECT_EQ(Read(MainFile()), Read(dir.file("expected.ini")));

    // A few lines as they stand in the file.
    const std::string file = Read(MainFile());
    // String values follow the comma directly, as in "TITLE19,Account 20" and "SMTPPORT3,25".
    // Numbers and flags are padded, with false as " 0 " and true as "-1 ".
    for (const char* line : {"TITLE19,Account 20\r\n", "CHECK7, 0 \r\n", "SMTPPORT3,25\r\n", "SCANONSTART, 1 \r\n",
                             "SHOWSCANNERFIRST,-1 \r\n", "MAILTIMEOUT, 30 \r\n", "DISABLEAUTOUPDATECHECK, 0 \r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;

    // The paths file holds the folders in use and the spam archive.
    cSHAREDSettings expectedPaths;
    // The paths file gets the message, data and filter folders as derived at start-up. It also
    // gets a spam archive of SpamBayes under the message folder, with no trailing separator.
    keys::Set(expectedPaths, keys::MessageFolder, dir.file("Messages"));
    keys::Set(expectedPaths, keys::DataFolder, dir.path());
    keys::Set(expectedPaths, keys::FilterFolder, dir.path());
    keys::Set(expectedPaths, keys::SpamFolder, dir.file("Messages/SpamBayes"));
    ASSERT_TRUE(expectedPaths.SaveSettings(dir.file("expectedPaths.ini")));
    EXPECT_EQ(Read(PathsFile()), Read(dir.file("expectedPaths.ini")));

    // The language goes into the store after the save: the file has it only at the next save.
    EXPECT_EQ(file.find("LANGID"), std::string::npos);
    // The store holds the chosen language, though the file written by this OK does not.
    EXPECT_EQ(keys::GetText(main, keys::langID).value(), "English");
}

TEST_F(SettingsWindow, SecondAccountFoldersAndFontsReachBothFilesAndTheRunningProgram) {
    // A set-up as the wizard leaves it, with a value the window does not know about.
    dir.write("Corvex.ini", "PWD0,\r\nUNAME0,joe\r\nSERVER0,pop.example.org\r\nTITLE0,Home\r\nCHECK0,TRUE\r\n"
                            "SMTP0,smtp.example.org\r\nREPLYADDRESS0,joe@example.org\r\nDISPLAYNAME0,Joe\r\n"
                            "MAINWIDTH,9000\r\n");
    // Reloads the stores from the file just written.
    StartUp();
    const std::string newStore = dir.file("Store2");
    const std::string newData = dir.file("Data2");
    // Both target folders exist beforehand, because a store folder that does not exist is refused.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(newStore)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(newData)));
    // Copies of the loaded stores. The expected files are built on top of them, so the unknown
    // MAINWIDTH key carries over.
    const cSHAREDSettings mainBefore = main;
    const cSHAREDSettings pathsBefore = paths;

    frmSettings w;
    std::vector<std::string> seenAtReload;
    // Records the running folders at the moment the reload signal arrives, to show they are
    // already updated by then.
    QObject::connect(&w, &frmSettings::ReloadSpamSettingsAndFilters, [&] {
        seenAtReload = {modSubs::MessageStorePath, modSubs::DataFolderPath, modSubs::FilterFolderPath};
    });
    // Slot 0 shows the wizard's values, and CHECK0 stored as TRUE ticks the box.
    EXPECT_EQ(w.txtTitle->text(), "Home");
    EXPECT_TRUE(w.chkUseServer->isChecked());

    ChooseAccount(w, 1);
    Type(w.txtTitle, "Work");
    Type(w.txtServer, "pop.work.example");
    Type(w.txtUsername, "jbloggs");
    Type(w.txtPassword, "pop pass");
    w.chkUseServer->setChecked(true);
    Type(w.txtSMTP, "smtp.work.example");
    Type(w.txtSMTPPort, "587");
    w.chkSMTPAuth->setChecked(true);
    // Ticking authentication enables the SMTP user box.
    EXPECT_TRUE(w.txtSMTPUser->isEnabled());
    Type(w.txtSMTPUser, "jb");
    Type(w.txtSMTPPasswd, "smtp pass");
    Type(w.txtReplyAddress, "jb@work.example");
    // Folders typed with one trailing separator are stored and used without it.
    Type(w.txtMessageStore, newStore + "/");
    Type(w.txtDataFolder, newData + "/");
    w.cmbFontSize->setCurrentText("12");
    w.cmbMsgFontSize->setCurrentText("14");
    Type(w.txtFontname, "Courier New");
    // Each "\n" in the signature is written to sig.txt as "\r\n".
    w.txtSig->setPlainText("Regards,\nJoe");
    w.cmdOK->click();

    ASSERT_TRUE(w.ChangesMade);
    EXPECT_TRUE(Messages().empty());
    // WhatChanged reports accounts, folders and fonts; no option or language was touched.
    EXPECT_TRUE(w.WhatChanged().Accounts);
    EXPECT_TRUE(w.WhatChanged().Folders);
    EXPECT_TRUE(w.WhatChanged().Fonts);
    EXPECT_FALSE(w.WhatChanged().Language);
    EXPECT_FALSE(w.WhatChanged().Options);
    EXPECT_FALSE(w.SaveFailed());

    // The running program points at the new folders, and did so when the filters were reloaded.
    EXPECT_EQ(modSubs::MessageStorePath, newStore);
    EXPECT_EQ(modSubs::DataFolderPath, newData);
    // At reload time the filter folder is still the program folder; only the store and data
    // folders moved.
    EXPECT_EQ(seenAtReload, (std::vector<std::string>{newStore, newData, dir.path()}));
    // The save creates the standard folders inside the new store.
    for (const char* folder : {"Inbox", "Outbox", "Sent Items", "Archive", "Deleted", "SpamBayes"})
        EXPECT_TRUE(Exists(newStore + "/" + folder)) << folder;
    EXPECT_EQ(Read(newStore + "/sig.txt"), "Regards,\r\nJoe");

    // Both files hold exactly what the catalogue writes for the values given.
    Expected e;
    // Slot 0 keeps the wizard's values, with CHECK0 true. Slot 1 has the typed values, port "587"
    // and authentication on.
    e.acct[0] = {"", "joe", "pop.example.org", "Home", "smtp.example.org", "25", "", "", "joe@example.org", "Joe",
                  "", "", true, false, false};
    e.acct[1] = {"pop pass", "jbloggs", "pop.work.example", "Work", "smtp.work.example", "587", "jb", "smtp pass",
                  "jb@work.example", "", "", "", true, false, true};
    e.fontSize = "12";
    e.msgFontSize = "14";
    e.fontName = "Courier New";
    cSHAREDSettings expected = mainBefore;
    e.StoreInto(expected);
    ASSERT_TRUE(expected.SaveSettings(dir.file("expected.ini")));
    EXPECT_EQ(Read(MainFile()), Read(dir.file("expected.ini")));
    EXPECT_NE(Read(MainFile()).find("MAINWIDTH,9000\r\n"), std::string::npos);

    cSHAREDSettings expectedPaths = pathsBefore;
    keys::Set(expectedPaths, keys::MessageFolder, newStore);
    keys::Set(expectedPaths, keys::DataFolder, newData);
    keys::Set(expectedPaths, keys::FilterFolder, dir.path());
    // The spam archive stays under the old Messages folder, not under the new store.
    keys::Set(expectedPaths, keys::SpamFolder, dir.file("Messages/SpamBayes"));
    ASSERT_TRUE(expectedPaths.SaveSettings(dir.file("expectedPaths.ini")));
    EXPECT_EQ(Read(PathsFile()), Read(dir.file("expectedPaths.ini")));

    // What a new window reads back from the saved files.
    StartUp();
    // A second window, opened after the files are reloaded, shows what the first one saved. Each
    // selector item reads number, " - ", title.
    frmSettings again;
    ChooseAccount(again, 1);
    // Passwords come back readable after the round trip through the file.
    EXPECT_EQ(again.txtPassword->text(), "pop pass");
    EXPECT_EQ(again.txtSMTPPasswd->text(), "smtp pass");
    EXPECT_EQ(again.cmbAccount->itemText(1), "2 - Work");
    EXPECT_EQ(again.cmbFontSize->currentText(), "12");
    EXPECT_EQ(again.txtSig->toPlainText(), "Regards,\nJoe");
}

TEST_F(SettingsWindow, PasswordsAreStoredScrambledInAnOwnerOnlyFileAndNeverLogged) {
    // Both passwords contain "Secret", and the checks below also look for that fragment alone, so
    // a partly shown password is caught. The characters &, < and > must survive the round trip.
    const std::string pop = "Pop&Secret pw", smtp = "Smtp<Secret>";
    const std::string previousLog = SharedLog().CurrentLogFilename();
    // The log goes to a file in the temporary folder and is restored at the end.
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    frmSettings w;
    Type(w.txtServer, "pop.example.org");
    Type(w.txtPassword, pop);
    w.chkSMTPAuth->setChecked(true);
    Type(w.txtSMTPPasswd, smtp);
    Type(w.txtReplyAddress, "me@example.org");
    // A failing check on the way must not show the password either.
    Type(w.txtTimeout, "0");
    // This first OK is refused because the timeout is 0; the second, with 30, saves.
    w.cmdOK->click();
    Type(w.txtTimeout, "30");
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);
    // Writes the log out before the file name is restored, so this window's entries land in
    // log.txt.
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(previousLog);

    const std::string file = Read(MainFile());
    for (const std::string& secret : {pop, smtp, std::string("Secret")}) {
        EXPECT_EQ(file.find(secret), std::string::npos);
        EXPECT_EQ(Read(dir.file("log.txt")).find(secret), std::string::npos);
        // Every prompt shown, the timeout refusal included, must be free of the secrets.
        for (const auto& r : script.asked()) EXPECT_EQ(r.prompt.find(secret), std::string::npos);
    }
    struct stat st {};
    ASSERT_EQ(::stat(MainFile().c_str(), &st), 0);
    // Only the owner may read or write the main file: mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A fresh store loaded from the file gives back the typed passwords.
    cSHAREDSettings back;
    keys::LoadMainSettings(back);
    EXPECT_EQ(keys::GetPassword(back, keys::PWD(0)).value(), pop);
    EXPECT_EQ(keys::GetPassword(back, keys::SMTPPWD(0)).value(), smtp);
}

TEST_F(SettingsWindow, TypedLineBreaksNeverMakeSettingsLinesOfTheirOwn) {
    frmSettings w;
    // Each text carries a CR, LF or CRLF followed by what would read as another key's line.
    Type(w.txtTitle, "Work\r\nSERVER5,evil.example");
    Type(w.txtReplyAddress, "me@example.org\nREPLYADDRESS6,x@evil.example");
    Type(w.txtBounceSubject, "Gone\rDELAY,1");
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);

    const std::string file = Read(MainFile());
    // No embedded break may start a line that holds the injected key.
    EXPECT_EQ(file.find("\r\nSERVER5,evil"), std::string::npos);
    EXPECT_EQ(file.find("\r\nREPLYADDRESS6,x@"), std::string::npos);
    EXPECT_EQ(file.find("\r\nDELAY,1"), std::string::npos);
    cSHAREDSettings back;
    keys::LoadMainSettings(back);
    // When loaded back, the injected keys hold nothing: SERVER5 and REPLYADDRESS6 are empty and
    // DELAY keeps its default of 0.
    EXPECT_EQ(keys::GetText(back, keys::SERVER(5)).value(), "");
    EXPECT_EQ(keys::GetText(back, keys::REPLYADDRESS(6)).value(), "");
    EXPECT_EQ(keys::GetText(back, keys::DELAY).value(), "0");
    // Every line is a key and its value: as many lines as keys.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), back.SettingsCount());
}

TEST_F(SettingsWindow, FailedSaveKeepsTheOldFilesStoresFoldersAndSignature) {
    // The old set-up: an existing main file, a paths file naming the default store, and a
    // signature in that store.
    dir.write("Corvex.ini", "SERVER0,old.example.org\r\nREPLYADDRESS0,old@example.org\r\nFONTSIZE,9\r\n");
    dir.write("Paths.ini", "MESSAGEFOLDER," + dir.file("Messages") + "\r\n");
    dir.write("Messages/sig.txt", "Old sig");
    const std::string newStore = dir.file("Store2");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(newStore)));
    // The new store has its own signature, which a failed save must not overwrite.
    dir.write("Store2/sig.txt", "Second store sig");

    // Each round makes renaming onto one of the two settings files fail with EACCES. In both
    // rounds, every file, store and folder must end as it was before.
    for (const char* failing : {"Corvex.ini", "Paths.ini"}) {
        SCOPED_TRACE(failing);
        // Reloads from the old files, which the previous round put back.
        StartUp();
        platform::dialogs::Reset();
        const std::string oldMain = Read(MainFile()), oldPaths = Read(PathsFile());
        const std::string mainBefore = Bytes(main), pathsBefore = Bytes(paths);
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Rename, failing, EACCES);

        frmSettings w;
        std::vector<std::string> reloads;
        QObject::connect(&w, &frmSettings::ReloadSpamSettingsAndFilters,
                         [&] { reloads.push_back(modSubs::MessageStorePath); });
        // The edits touch an account, the store folder, a font and the signature.
        Type(w.txtServer, "new.example.org");
        Type(w.txtMessageStore, newStore);
        w.cmbFontSize->setCurrentText("14");
        w.txtSig->setPlainText("New sig");
        w.cmdOK->click();

        // A failed save is not a change: ChangesMade stays false, SaveFailed is set and
        // WhatChanged reports nothing.
        EXPECT_FALSE(w.ChangesMade);
        EXPECT_TRUE(w.SaveFailed());
        EXPECT_FALSE(w.WhatChanged().Any());
        ASSERT_FALSE(Messages().empty());
        // rfind from position 0 checks that the last message starts with this text.
        EXPECT_EQ(Messages().back().rfind("Your settings could not be saved", 0), 0u);
        EXPECT_EQ(Read(MainFile()), oldMain);
        EXPECT_EQ(Read(PathsFile()), oldPaths);
        EXPECT_EQ(Bytes(main), mainBefore);
        EXPECT_EQ(Bytes(paths), pathsBefore);
        // The running program is back on the old store.
        EXPECT_EQ(modSubs::MessageStorePath, dir.file("Messages"));
        // The filters were pointed at the new folders and then back at the old ones.
        EXPECT_EQ(reloads, (std::vector<std::string>{newStore, dir.file("Messages")}));
        // Neither signature file was rewritten.
        EXPECT_EQ(Read(newStore + "/sig.txt"), "Second store sig");
        EXPECT_EQ(Read(dir.file("Messages/sig.txt")), "Old sig");
        // With the faults cleared, a second OK saves the same window's edits.
        faults.clear();

        // With the fault gone, a second OK goes through.
        w.cmdOK->click();
        EXPECT_TRUE(w.ChangesMade);
        EXPECT_FALSE(w.SaveFailed());
        EXPECT_NE(Read(MainFile()).find("SERVER0,new.example.org\r\n"), std::string::npos);
        // Put the old set-up back for the next round.
        dir.write("Corvex.ini", oldMain);
        dir.write("Paths.ini", oldPaths);
        dir.write("Store2/sig.txt", "Second store sig");
    }
}

TEST_F(SettingsWindow, LoadingShowsStoredValuesWithTheWindowsOwnDefaults) {
    // Slot 1 has a blank server and a title. Slot 2 has authentication and a blank port. FONTSIZE
    // 4 lies outside the list.
    dir.write("Corvex.ini", "SERVER0,pop.example.org\r\nSERVER1,   \r\nTITLE1,Kept\r\nSERVER2,pop2.example.org\r\n"
                            "SCANONSTART,1\r\nRETRIEVEONSTART,1\r\nFONTSIZE,4\r\nMSGFONTSIZE,12\r\n"
                            "SMTPAUTH2,TRUE\r\nSMTPPORT2,\r\nMAILTIMEOUT, 45 \r\nSHOWSCANNERFIRST,0\r\n");
    StartUp();
    frmSettings w;
    // Slot 0 has a server but neither title nor check flag: its server titles it, the box is clear.
    EXPECT_EQ(w.txtTitle->text(), "pop.example.org");
    EXPECT_FALSE(w.chkUseServer->isChecked());
    EXPECT_FALSE(w.chkStopAtLast->isChecked());
    EXPECT_FALSE(w.chkSMTPAuth->isChecked());
    EXPECT_FALSE(w.txtSMTPUser->isEnabled());
    EXPECT_EQ(w.txtSMTPPort->text(), "25");
    // All twenty slots are listed as "number - title". A title comes first, then a server, then
    // "Account n". Here slot 0 has only a server, slot 1 a blank server and the title Kept, and
    // slot 3 nothing.
    EXPECT_EQ(w.cmbAccount->count(), 20);
    EXPECT_EQ(w.cmbAccount->itemText(0), "1 - pop.example.org");
    EXPECT_EQ(w.cmbAccount->itemText(1), "2 - Kept");
    EXPECT_EQ(w.cmbAccount->itemText(3), "4 - Account 4");
    // In slot 2, the stored TRUE ticks authentication and enables the password box, and the blank
    // port shows 25.
    ChooseAccount(w, 2);
    EXPECT_TRUE(w.chkSMTPAuth->isChecked());
    EXPECT_TRUE(w.txtSMTPPasswd->isEnabled());
    EXPECT_EQ(w.txtSMTPPort->text(), "25");

    // Both start-up boxes stored as 1: only the retrieve box stays ticked.
    EXPECT_FALSE(w.chkScanOnStartup->isChecked());
    EXPECT_TRUE(w.chkRetrieveOnStartup->isChecked());
    // The update-check box is ticked when no key is stored for it.
    EXPECT_TRUE(w.chkAutoUpdateCheck->isChecked());
    // SHOWSCANNERFIRST 0 selects the second window option.
    EXPECT_TRUE(w.optWindow(1)->isChecked());
    // The stored " 45 " is shown trimmed.
    EXPECT_EQ(w.txtTimeout->text(), "45");
    EXPECT_EQ(w.txtAge(0)->text(), "30");
    EXPECT_EQ(w.txtBounceSubject->text(), "Failure Notice");
    // FONTSIZE 4 shows 8. MSGFONTSIZE 12 is in the list and is shown as it is.
    EXPECT_EQ(w.cmbFontSize->currentText(), "8");
    EXPECT_EQ(w.cmbMsgFontSize->currentText(), "12");
    EXPECT_EQ(w.txtFontname->text(), "Arial");
    // The window opens on the first of its seven pages.
    EXPECT_EQ(w.ShownPage(), 0);
    EXPECT_EQ(w.TabStrip1->count(), 7);

    ChooseAccount(w, 0);
    Type(w.txtReplyAddress, "me@example.org");
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);
    // Saving writes what the window showed: scan on start off because retrieve won, slot 2's
    // authentication on, and slot 1's title kept.
    EXPECT_EQ(keys::GetText(main, keys::ScanOnStart).value(), "0");
    EXPECT_TRUE(keys::GetBool(main, keys::SMTPAuth(2)).value());
    EXPECT_EQ(keys::GetText(main, keys::TITLE(1)).value(), "Kept");
}

// Opening the window wrote "Type mismatch (13) in Form_Load of module frmSettings" for every slot
// without an SMTPAuth key (twenty lines on a fresh set-up) and for any option stored blank, and left
// such fields at whatever state the control started in. Each field shows its stored value, or the
// window's default when the key is absent or blank, and opening logs nothing.
TEST_F(SettingsWindow, OpeningLogsNoMismatchAndShowsStoredValuesOrDefaults) {
    // Pending entries go to the previous log file before the log is redirected.
    const std::string previousLog = SharedLog().CurrentLogFilename();
    SharedLog().WriteActionsToLog();
    SharedLog().OverrideLogFilename(dir.file("log.txt"));

    // What the window shows of the fields that used to fail, and of the neighbours they share a step with.
    struct Shown {
        // These defaults are the window's own: scan on start and scanner first on, timeout "30"
        // and message font "10", everything else off.
        bool auth0 = false, auth1 = false, check0 = false, stop0 = false, scan = true, retrieve = false,
             audio = false, startMin = false, scannerFirst = true;
        const char* timeout = "30";
        const char* msgFont = "10";
    };
    // A null ini removes Corvex.ini, so the case opens with no file at all.
    struct Case {
        const char* name;
        const char* ini;   // nullptr: no Corvex.ini at all
        Shown shown;
    };
    // Every key, as the window's OK writes them.
    Expected saved;
    // A store as OK writes it, with slot 0's three flags set and each of these options moved off
    // its default, so every field read sees a non-default value.
    saved.acct[0].server = "pop.example.org";
    saved.acct[0].check = saved.acct[0].stop = saved.acct[0].auth = true;
    saved.scan = 0;
    saved.retrieve = saved.audio = saved.startMin = 1;
    saved.scannerFirst = false;
    saved.timeout = 45;
    saved.msgFontSize = "12";
    cSHAREDSettings savedStore;
    saved.StoreInto(savedStore);
    ASSERT_TRUE(savedStore.SaveSettings(dir.file("saved.ini")));
    const std::string savedIni = Read(dir.file("saved.ini"));
    // Five set-ups: no file, the window's own output, the wizard's file with window-state keys,
    // hand-written flags in "-1 " and " 0 " form, and blank values. Blank values must show the
    // defaults.
    const Case cases[] = {
        {"fresh set-up", nullptr, {}},
        {"as the window's OK saves it", savedIni.c_str(),
         {.auth0 = true, .check0 = true, .stop0 = true, .scan = false, .retrieve = true, .audio = true,
          .startMin = true, .scannerFirst = false, .timeout = "45", .msgFont = "12"}},
        {"as the first-run wizard and a shut-down leave it",
         "PWD0,\r\nUNAME0,joe\r\nSERVER0,pop.example.org\r\nTITLE0,Home\r\nCHECK0,TRUE\r\nSMTP0,smtp.example.org\r\n"
         "REPLYADDRESS0,joe@example.org\r\nDISPLAYNAME0,Joe\r\nLANGID,English\r\nAUDIO,1\r\nMAINWIDTH,9000\r\n"
         "MAINHEIGHT,7300\r\nMAINWINDOWSTATE, 0 \r\nMAILERWINDOWSTATE, 2 \r\nTREEVIEWWIDTH, 2580 \r\n",
         {.check0 = true, .audio = true}},
        {"flags, check states and sizes as the window stores them",
         "SERVER0,pop.example.org\r\nCHECK0,-1 \r\nSTOPATLAST0,-1 \r\nSMTPAUTH0,-1 \r\nSMTPAUTH1, 0 \r\n"
         "SCANONSTART, 0 \r\nRETRIEVEONSTART, 1 \r\nAUDIO, 0 \r\nSTARTMIN, 1 \r\nSHOWSCANNERFIRST, 0 \r\n"
         "MAILTIMEOUT, 45 \r\nMSGFONTSIZE,12\r\n",
         {.auth0 = true, .check0 = true, .stop0 = true, .scan = false, .retrieve = true, .startMin = true,
          .scannerFirst = false, .timeout = "45", .msgFont = "12"}},
        {"older file with values left blank",
         "SERVER0,pop.example.org\r\nCHECK0,\r\nSTOPATLAST0, \r\nSMTPAUTH0,\r\nSMTPAUTH1,\r\nSCANONSTART,\r\n"
         "RETRIEVEONSTART,\r\nAUDIO,\r\nSTARTMIN, \r\nSHOWSCANNERFIRST,\r\nMSGFONTSIZE,\r\n",
         {}},
    };
    // What the window's handlers logged.
    auto logged = [&] {
        // Writes the log out and keeps only the lines that name frmSettings, each ending in "\n".
        // An empty result means the window logged nothing.
        SharedLog().WriteActionsToLog();
        std::string lines;
        for (const QString& line : QString::fromStdString(Read(dir.file("log.txt"))).split(QStringLiteral("\r\n")))
            if (line.contains(QLatin1String("frmSettings"))) lines += line.toStdString() + "\n";
        return lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ini) dir.write("Corvex.ini", c.ini);
        else ::unlink(MainFile().c_str());
        // Cleared so that keys from the previous case do not survive into this one.
        main.DeleteAllSettings();
        StartUp();
        // Emptied so that only this window's entries are read.
        dir.write("log.txt", "");

        frmSettings w;
        // Opening the window alone must log nothing.
        EXPECT_EQ(logged(), "");

        const Shown& s = c.shown;
        EXPECT_EQ(w.chkSMTPAuth->isChecked(), s.auth0);
        EXPECT_EQ(w.txtSMTPUser->isEnabled(), s.auth0);
        EXPECT_EQ(w.chkUseServer->isChecked(), s.check0);
        EXPECT_EQ(w.chkStopAtLast->isChecked(), s.stop0);
        EXPECT_EQ(w.chkScanOnStartup->isChecked(), s.scan);
        EXPECT_EQ(w.chkRetrieveOnStartup->isChecked(), s.retrieve);
        EXPECT_EQ(w.chkAudio->isChecked(), s.audio);
        EXPECT_EQ(w.chkStartMinimised->isChecked(), s.startMin);
        // The two window options exclude each other, so exactly one is checked.
        EXPECT_EQ(w.optWindow(0)->isChecked(), s.scannerFirst);
        EXPECT_EQ(w.optWindow(1)->isChecked(), !s.scannerFirst);
        EXPECT_EQ(w.txtTimeout->text().toStdString(), s.timeout);
        EXPECT_EQ(w.cmbMsgFontSize->currentText().toStdString(), s.msgFont);
        // Switching to slot 1 reads its authentication flag as well, and must not log anything
        // either.
        ChooseAccount(w, 1);
        EXPECT_EQ(w.chkSMTPAuth->isChecked(), s.auth1);
        EXPECT_EQ(w.txtSMTPPasswd->isEnabled(), s.auth1);
        EXPECT_EQ(logged(), "");
    }
    SharedLog().OverrideLogFilename(previousLog);
}

TEST_F(SettingsWindow, FontListsFollowTheStoredSizesWithinTheirRange) {
    struct Case {
        const char* stored;
        const char* list;
        const char* message;
    };
    // Worked values: FONTSIZE 4 shows 8, 11 shows 11, "big" shows 8 and 9.5 shows 10. MSGFONTSIZE
    // 12 shows 12, 20 shows 16, an absent key shows 10 and 3 shows 6.
    const Case cases[] = {
        {"FONTSIZE,4\r\nMSGFONTSIZE,12\r\n", "8", "12"},
        {"FONTSIZE,11\r\nMSGFONTSIZE,20\r\n", "11", "16"},
        {"FONTSIZE,big\r\n", "8", "10"},
        {"FONTSIZE,9.5\r\nMSGFONTSIZE,3\r\n", "10", "6"},
    };
    // Each round writes its own file and reloads before a window opens.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        dir.write("Corvex.ini", c.stored);
        StartUp();
        frmSettings w;
        EXPECT_EQ(w.cmbFontSize->currentText(), c.list);
        EXPECT_EQ(w.cmbMsgFontSize->currentText(), c.message);
    }
}

TEST_F(SettingsWindow, SelectorShowsAnEditedTitleOnlyAfterAnotherChoiceAndOnlyTheShownReplyIsChecked) {
    frmSettings w;
    // The title is typed into slot 0, but the selector item keeps "Account 1" until another slot
    // is chosen.
    Type(w.txtTitle, "Home");
    EXPECT_EQ(w.cmbAccount->itemText(0), "1 - Account 1");
    ChooseAccount(w, 4);
    EXPECT_EQ(w.cmbAccount->itemText(0), "1 - Home");
    EXPECT_EQ(w.ShownSlot(), 4);
    Type(w.txtTitle, "Spare");
    // Slot 0 has no reply address, but only the shown slot's is checked.
    Type(w.txtReplyAddress, "spare@example.org");
    // After the save, slot 4's new title is stored, but its item still reads "5 - Account 5"
    // because no other choice followed.
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);
    EXPECT_EQ(w.cmbAccount->itemText(4), "5 - Account 5");
    EXPECT_EQ(keys::GetText(main, keys::TITLE(0)).value(), "Home");
    EXPECT_EQ(keys::GetText(main, keys::TITLE(4)).value(), "Spare");
    // Slot 0's empty reply address was not checked and is stored empty.
    EXPECT_EQ(keys::GetText(main, keys::REPLYADDRESS(0)).value(), "");
}

TEST_F(SettingsWindow, StartupBoxesExcludeEachOther) {
    frmSettings w;
    // click() toggles the box as a user does, and ticking one box clears the other.
    w.chkRetrieveOnStartup->click();
    EXPECT_TRUE(w.chkRetrieveOnStartup->isChecked());
    EXPECT_FALSE(w.chkScanOnStartup->isChecked());
    w.chkScanOnStartup->click();
    EXPECT_TRUE(w.chkScanOnStartup->isChecked());
    EXPECT_FALSE(w.chkRetrieveOnStartup->isChecked());
}

TEST_F(SettingsWindow, PathCorrectionsAndTheUnchangedStore) {
    frmSettings w;
    Type(w.txtReplyAddress, "me@example.org");
    // The store in use, with a trailing separator, needs no test; the other folders are missing.
    Type(w.txtMessageStore, modSubs::MessageStorePath + "/");
    Type(w.txtFilterFolder, dir.file("gone/filters"));
    Type(w.txtDataFolder, dir.file("gone/data"));
    Type(w.txtSpamArchive, dir.file("gone/spam"));
    // Messages come in this order: spam archive, filters, data. The spam reset text ends in
    // "/SpamBayes/", while the box and the store get the path without the trailing separator.
    // Missing filter and data folders fall back to the program folder.
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Invalid spam archive path. Resetting to " + dir.file("Messages") + "/SpamBayes/",
                              "Invalid filters path. Resetting to " + dir.path(),
                              "Invalid data path. Resetting to " + dir.path()}));
    // The store box loses its trailing separator.
    EXPECT_EQ(w.txtMessageStore->text().toStdString(), dir.file("Messages"));
    EXPECT_EQ(w.txtSpamArchive->text().toStdString(), dir.file("Messages/SpamBayes"));
    EXPECT_EQ(keys::GetText(paths, keys::FilterFolder).value(), dir.path());
    EXPECT_EQ(keys::GetText(paths, keys::SpamFolder).value(), dir.file("Messages/SpamBayes"));
    // Nothing under "gone" is created.
    EXPECT_FALSE(Exists(dir.file("gone")));
}

TEST_F(SettingsWindow, ExistingFoldersLoseOneTrailingSeparatorAndOnlyAMissingFilterFolderIsReset) {
    // Both folders exist, so neither is refused.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("Filters"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("Spam"))));
    frmSettings w;
    Type(w.txtReplyAddress, "me@example.org");
    Type(w.txtFilterFolder, dir.file("Filters") + "/");
    Type(w.txtDataFolder, dir.path() + "/");
    Type(w.txtSpamArchive, dir.file("Spam") + "/");
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);
    EXPECT_TRUE(Messages().empty());
    // One trailing separator is dropped from the filter and data folders.
    EXPECT_EQ(keys::GetText(paths, keys::FilterFolder).value(), dir.file("Filters"));
    EXPECT_EQ(keys::GetText(paths, keys::DataFolder).value(), dir.path());
    // The spam archive is stored as typed.
    EXPECT_EQ(keys::GetText(paths, keys::SpamFolder).value(), dir.file("Spam") + "/");
    // The running filter folder follows the stored one.
    EXPECT_EQ(modSubs::FilterFolderPath, dir.file("Filters"));
}

TEST_F(SettingsWindow, ChoosingANewDataFolderErasesTheFolderListsAtOnceAndRefillsTheSignature) {
    // Folder list files in the current data folder, which choosing a new data folder erases.
    dir.write("foldernames.ini", "x");
    dir.write("folderlist.ini", "y");
    const std::string newData = dir.file("Data2");
    // The new data folder has its own signature, with CRLF line ends.
    dir.write("Data2/sig.txt", "Data sig\r\nline 2");
    {
        frmSettings w;
        // The scripted open dialog returns a file name under the new folder, and the window keeps
        // only its folder part.
        script.answer("FileOpen", [&] {
            platform::DialogAnswer a;
            a.text = newData + "/Select path then click OPEN";
            return a;
        }());
        w.cmdSelectDataPath->click();
        EXPECT_EQ(w.txtDataFolder->text().toStdString(), newData);
        // Both lists are erased as soon as the folder is chosen, before OK or Cancel.
        EXPECT_FALSE(Exists(dir.file("foldernames.ini")));
        EXPECT_FALSE(Exists(dir.file("folderlist.ini")));
        // No sig.txt in the mail store: the new data folder's is shown.
        EXPECT_EQ(w.txtSig->toPlainText(), "Data sig\nline 2");
        // Cancel then stores nothing, though the lists are already gone.
        w.cmdCancel->click();
        EXPECT_FALSE(w.ChangesMade);
    }
    // Cancel stored nothing, and the same folder chosen again erases nothing.
    EXPECT_FALSE(Exists(MainFile()));
    // The paths store still names the program folder.
    EXPECT_EQ(keys::GetText(paths, keys::DataFolder).value(), dir.path());
    dir.write("folderlist.ini", "y");
    frmSettings w;
    // This time the chooser is cancelled, so the box keeps the current folder and the rewritten
    // list survives.
    script.cancel("FileOpen");
    w.cmdSelectDataPath->click();
    EXPECT_EQ(w.txtDataFolder->text().toStdString(), dir.path());
    EXPECT_TRUE(Exists(dir.file("folderlist.ini")));
}

TEST_F(SettingsWindow, CancelAndTheCloseBoxStoreNothing) {
    // Once with Cancel and once through reject(), which closing a dialog calls.
    for (bool closeBox : {false, true}) {
        frmSettings w;
        Type(w.txtServer, "pop.example.org");
        Type(w.txtReplyAddress, "me@example.org");
        if (closeBox) w.reject();
        else w.cmdCancel->click();
        EXPECT_FALSE(w.ChangesMade);
        EXPECT_FALSE(Exists(MainFile()));
        // The typed server reaches neither the file nor the in-memory store.
        EXPECT_FALSE(keys::IsPresent(main, keys::SERVER(0)));
    }
}

TEST_F(SettingsWindow, TabsShowOnePageAtATimeBelowTheTabs) {
    frmSettings w;
    for (int page : {3, 6, 0}) {
        w.TabStrip1->setCurrentIndex(page);
        EXPECT_EQ(w.ShownPage(), page);
        // Only the chosen page's container is visible; isVisibleTo ignores whether the window
        // itself is shown.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(w.FraContainer(i)->isVisibleTo(&w), i == page) << page << " " << i;
        // The page sits between the tab bar and the OK button.
        EXPECT_GE(w.FraContainer(page)->y(), w.TabStrip1->geometry().bottom());
        EXPECT_LE(w.FraContainer(page)->geometry().bottom(), w.cmdOK->y());
    }
}

TEST_F(SettingsWindow, ChosenLanguageTranslatesTheWindowAndIsStoredAfterTheSave) {
    // A language file: its first line names the language, and each later line maps English text to
    // its translation with "||".
    dir.write("Languages/Deutsch.txt", "Deutsch\r\nSettings||Einstellungen\r\nAccounts||Konten\r\n");
    frmSettings w;
    // The list holds English and the one file found, with English first and selected.
    ASSERT_EQ(w.lstLanguages->count(), 2);
    EXPECT_EQ(w.lstLanguages->currentRow(), 0);
    // Selecting the row switches the shared language and retranslates the window at once.
    w.lstLanguages->setCurrentRow(1);
    EXPECT_EQ(SharedLang().LangID, "Deutsch");
    EXPECT_EQ(w.windowTitle(), "Einstellungen");
    EXPECT_EQ(w.TabStrip1->tabText(0), "Konten");
    Type(w.txtReplyAddress, "me@example.org");
    w.cmdOK->click();
    ASSERT_TRUE(w.ChangesMade);
    EXPECT_TRUE(w.WhatChanged().Language);
    EXPECT_EQ(keys::GetText(main, keys::langID).value(), "Deutsch");
    // The file from this OK lacks the language; only the in-memory store holds it until the next
    // save.
    EXPECT_EQ(Read(MainFile()).find("Deutsch"), std::string::npos);

    // A window opened afterwards comes up in the saved language.
    frmSettings again;
    // The new window selects Deutsch from the shared language. TearDown restores English
    // afterwards.
    EXPECT_EQ(again.lstLanguages->currentRow(), 1);
    EXPECT_EQ(again.windowTitle(), "Einstellungen");
}

TEST_F(SettingsWindow, HelpButtonOpensTheHelpEntryPageOrSaysItIsMissing) {
    // The executable folder points into the temporary folder, where no Help folder exists.
    platform::SetExecutableFolder(dir.file("bin"));
    frmSettings w;
    w.cmdHelp->click();
    // Reset straight after the click, so later tests see the usual executable folder.
    platform::SetExecutableFolder(std::nullopt);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot find help file " + dir.file("bin/Help/Index.htm")});
}

TEST_F(SettingsWindow, ASignatureThatCannotBeWrittenIsReportedAndTheSettingsAreStillSaved) {
    dir.write("Messages/sig.txt", "Old sig");
    testing_support::FileFaults faults;
    // Only replacing sig.txt fails, with EIO.
    faults.fail(platform::FileOp::Rename, "sig.txt", EIO);
    frmSettings w;
    Type(w.txtReplyAddress, "me@example.org");
    w.txtSig->setPlainText("New sig");
    w.cmdOK->click();
    // A signature failure does not stop the save: ChangesMade is set, the main file is written,
    // the old signature is left and one message is shown.
    EXPECT_TRUE(w.ChangesMade);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to save the signature to " + dir.file("Messages/sig.txt")});
    EXPECT_EQ(Read(dir.file("Messages/sig.txt")), "Old sig");
    EXPECT_TRUE(Exists(MainFile()));
}

TEST_F(SettingsWindow, SignatureButtonOpensTheEditorOnTheStoresSigFileAndReadsItBack) {
    frmSettings w;
    QString edited;
    // The signal carries the store folder. The handler rewrites sig.txt there, as an editor would,
    // before the window reads it back.
    QObject::connect(&w, &frmSettings::EditSignatureRequested, [&](const QString& folder) {
        edited = folder;
        dir.write("Messages/sig.txt", "  Edited\r\nsig  ");
    });
    w.cmdEditSignature->click();
    EXPECT_EQ(edited.toStdString(), dir.file("Messages"));
    // The read-back text is trimmed at both ends, and its CRLF is shown as a single line break.
    EXPECT_EQ(w.txtSig->toPlainText(), "Edited\nsig");
}

}  // namespace
