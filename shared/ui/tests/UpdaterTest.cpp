// The update check against a real HTTP server on loopback: the version rule, the version file with
// and without its checksum line, the stored check date, the installer download into a chosen folder
// (verified, unverified, corrupted), and the proxy settings window.
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedDecrypt.h"
#include "shared/cSharedEncrypt.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/fSHAREDProxy.h"
#include "shared/ui/fSHAREDUpdater.h"
#include "shared/ui/tests/UiTestApp.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "testing/WebPeer.h"

using testing_support::ScriptedDialogs;
using testing_support::TempFolder;
using testing_support::WebPeer;

namespace {

// Builds n bytes where byte i is (i * 31 + 7) & 0xFF, so byte 0 is 7, byte 1 is 38 and byte 9 is
// 286 & 255 = 30; the same n always gives the same bytes, so the served file and the expected
// content can be built apart and still match.
std::string Installer(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + 7) & 0xFF);
    return s;
}

// Gives the SHA-256 of the bytes as 64 lower-case hex characters, the form the third line of a
// version file carries.
std::string Sha(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

// The scripted answer to the folder question: the test expects the installer to land in the folder
// named before the trailing "/Select path then click OPEN", that is at path + "/CorvexUpd.exe".
platform::DialogAnswer Folder(const std::string& path) {
    platform::DialogAnswer a;
    a.text = path + "/Select path then click OPEN";
    return a;
}

TEST(UpdateRules, VersionTextsAndTheNewerRule) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor, revision;
        const char* suffix;
    } cases[] = {
        {"3.2.1", true, 3, 2, 1, ""},     {"3.2.1b", true, 3, 2, 1, "b"},  {"4.0.12rc1", true, 4, 0, 12, "rc1"},
        {"1.0.01", true, 1, 0, 1, "1"},   {" 2. 7.x", true, 2, 7, 0, ""}, {"3.2", false, 0, 0, 0, ""},
        {"5.1.2.9", true, 5, 1, 2, ""},
    };
    // From the table: "1.0.01" reads as revision 1 with suffix "1", spaces and a non-digit
    // revision give 2.7.0 with no suffix, a fourth part is dropped, and "3.2" fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at zero lets the failing "3.2" case expect 0.0.0 and an empty suffix.
        int a = 0, b = 0, r = 0;
        std::string suffix;
        EXPECT_EQ(fSHAREDUpdater::ExtractVersionFromAppVer(c.text, a, b, r, suffix), c.ok);
        EXPECT_EQ(a, c.major);
        EXPECT_EQ(b, c.minor);
        EXPECT_EQ(r, c.revision);
        EXPECT_EQ(suffix, c.suffix);
    }
    struct Order {
        int n[3];
        const char* ns;
        int c[3];
        const char* cs;
        bool newer;
    } order[] = {
        {{3, 2, 1}, "b", {3, 2, 1}, "", true},  {{3, 2, 1}, "", {3, 2, 1}, "", false},
        {{3, 10, 0}, "", {3, 9, 9}, "", true},  {{2, 9, 9}, "", {3, 0, 0}, "", false},
        {{3, 2, 0}, "z", {3, 2, 1}, "", false}, {{4, 0, 0}, "", {3, 9, 9}, "b", true},
    };
    // Same numbers with a suffix count as newer than none; 10 beats 9 as a number, not as text; a
    // suffix never outweighs a lower revision (3.2.0z against 3.2.1); and a higher major wins even
    // over a suffixed current version.
    for (const Order& o : order)
        EXPECT_EQ(fSHAREDUpdater::IsNewer(o.n[0], o.n[1], o.n[2], o.ns, o.c[0], o.c[1], o.c[2], o.cs), o.newer)
            << o.n[0] << "." << o.n[1] << "." << o.n[2] << o.ns;
}

// The first line is the version, the second the address with each "@@@" replaced by the digits and
// suffix run together ("3.2.1b" gives "321b", "4.0.12" gives "4012"), and a third line's "sha256:
// " prefix is stripped; later lines are ignored and both "\r\n" and "\n" end a line.
TEST(UpdateRules, VersionFileLinesAndTheChecksumLine) {
    int a = 0, b = 0, r = 0;
    std::string suffix, url, sha;
    const std::string digest(64, 'a');
    ASSERT_TRUE(fSHAREDUpdater::ExtractVersionFromWebFile("3.2.1b\r\nhttp://h/CorvexUpd@@@.exe\r\nsha256: " + digest +
                                                              "\r\nmore\r\n",
                                                          a, b, r, suffix, url, &sha));
    EXPECT_EQ(url, "http://h/CorvexUpd321b.exe");
    EXPECT_EQ(sha, digest);
    // An older file of two lines: no checksum, nothing else changes.
    suffix.clear();
    // The second call reuses the cleared suffix and the same address and checksum outputs, so the
    // expectations below show what this call alone wrote.
    ASSERT_TRUE(fSHAREDUpdater::ExtractVersionFromWebFile("4.0.12\nftp://h/@@@/Upd@@@.exe", a, b, r, suffix, url, &sha));
    EXPECT_EQ(url, "ftp://h/4012/Upd4012.exe");
    EXPECT_EQ(sha, "");
    // One line only: unreadable.
    EXPECT_FALSE(fSHAREDUpdater::ExtractVersionFromWebFile("3.2.1", a, b, r, suffix, url, &sha));
    // A failed read leaves the address empty rather than keeping the one from the call before.
    EXPECT_EQ(url, "");
}

// Each test gets its own program folder, served folder, settings and scripted dialogs, and
// TearDown hands the clock back so a fixed time never leaks into the next test.
class Updater : public ::testing::Test {
protected:
    // The clock stays real where transfers run: the message pump's throttle goes by it.
    void TearDown() override { platform::SetFixedNow(std::nullopt); }
    // Goes through platform::Now, so under a fixed clock both this and the stored number move
    // together.
    long Today() const { return fSHAREDUpdater::DayNumber(platform::Now()); }

    TempFolder program{true};
    TempFolder served;
    cSHAREDSettings settings;
    ScriptedDialogs dialogs;
};

TEST_F(Updater, TheDueTestReadsDayNumbersAndOldDateTextsAndTreatsTheUnreadableAsDue) {
    platform::SetFixedNow(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    fSHAREDUpdater u(settings);
    EXPECT_TRUE(u.NoAutoCheck()) << "a missing setting means off";
    settings.StoreSetting("DisableAutoUpdateCheck", Variant(false));
    EXPECT_FALSE(u.NoAutoCheck());
    settings.StoreSetting("DisableAutoUpdateCheck", Variant(true));
    EXPECT_TRUE(u.NoAutoCheck());

    EXPECT_TRUE(u.DoCheckNow()) << "never checked";
    // With the clock fixed at 13 Dec 2026, a number or date seven days back is due and six days
    // back is not: "06/Dec/2026" is seven days old, "07/Dec/2026" six; unreadable or empty text
    // counts as due.
    struct Case {
        std::string stored;
        bool due;
    } cases[] = {
        {std::to_string(Today() - 7), true}, {std::to_string(Today() - 6), false}, {std::to_string(Today()), false},
        {"06/Dec/2026", true},               {"07/Dec/2026", false},              {"not a date", true},
        {"", true},
    };
    for (const Case& c : cases) {
        settings.StoreSetting("LastUpdateCheck", c.stored);
        EXPECT_EQ(u.DoCheckNow(), c.due) << "'" << c.stored << "'";
    }
    u.SaveLastCheckDate();
    EXPECT_EQ(settings.sGet("LastUpdateCheck").toLong(), Today());
    // At 13:00 Today() itself also gives the next day's number, since it reads the same fixed
    // clock, so the stored value still equals it.
    platform::SetFixedNow(QDateTime(QDate(2026, 12, 13), QTime(13, 0)));
    u.SaveLastCheckDate();
    EXPECT_EQ(settings.sGet("LastUpdateCheck").toLong(), Today()) << "after noon the number is the next day's";
}

TEST_F(Updater, TheDateTextUsesTheLocalesMonthNameAndSeparatorAndReadsBack) {
    struct Case {
        QLocale locale;
        const char* text;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "03/Dec/2026"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "03/Dec/2026"},
        {QLocale(QLocale::English, QLocale::Canada), "03-Dec-2026"},
    };
    // The default locale is process-wide, so the one in force before is kept and put back at the
    // end.
    const QLocale before;
    fSHAREDUpdater u(settings);
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(fSHAREDUpdater::DateText(QDate(2026, 12, 3)), c.text);
        // From 3 to 9 December is six days, not yet due; the text written under each locale must
        // read back as that date.
        platform::SetFixedNow(QDateTime(QDate(2026, 12, 9), QTime(9, 0)));
        settings.StoreSetting("LastUpdateCheck", fSHAREDUpdater::DateText(QDate(2026, 12, 3)));
        EXPECT_FALSE(u.DoCheckNow()) << c.text << " is six days old";
        platform::SetFixedNow(QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
        EXPECT_TRUE(u.DoCheckNow()) << c.text << " is a week old";
    }
    QLocale::setDefault(before);
}

TEST_F(Updater, ChecksAgainstTheServerAndStoresTheDayOfTheCheck) {
    // Each server test binds its own loopback address.
    WebPeer web(WebPeer::Http, "127.0.31.10", 8080, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    served.write("same.txt", "3.2.1\r\nhttp://x/Upd@@@.exe\r\n");
    served.write("newer.txt", "3.2.1b\r\nhttp://x/Upd@@@.exe\r\n");
    served.write("page.txt", "<html><body>404 Not Found</body></html>");
    served.write("oneline.txt", "3.9.0");
    served.write("notes.txt", "Fixed things\nand more");

    fSHAREDUpdater u(settings);
    int finished = 0;
    QObject::connect(&u, &fSHAREDUpdater::Finished, [&] { ++finished; });

    // The same version returns false, shows the message in red (192, 0, 0) and still stores
    // today's day number.
    EXPECT_FALSE(u.CheckForUpdate(true, web.Url("same.txt"), web.Url("notes.txt"), "CorvexUpd.exe", "3.2.1"));
    EXPECT_EQ(u.lblUpdate->text().toStdString(), "You're up to date!");
    EXPECT_EQ(u.lblUpdate->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    EXPECT_EQ(settings.sGet("LastUpdateCheck").toLong(), Today());
    EXPECT_TRUE(u.cmdCheckAgain->isEnabled());

    // Removing the stored date lets the next check's own store be seen.
    settings.DeleteSettingByName("LastUpdateCheck");
    // No answers the "view the details" question, so no window is opened.
    dialogs.answerMsgBox(platform::vbNo);
    const QLocale before;
    // A United Kingdom locale fixes the text form ("dd/MMM/yyyy" with an English month); the
    // expectation compares with the real current date because the clock is not fixed here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_TRUE(u.CheckForUpdate(true, web.Url("newer.txt"), web.Url("notes.txt"), "CorvexUpd.exe", "3.2.1"));
    EXPECT_EQ(u.lblUpdate->text().toStdString(), "Version 3.2.1B is available!");
    EXPECT_EQ(u.InstallerAddress(), "http://x/Upd321b.exe");
    EXPECT_EQ(dialogs.prompts(), std::vector<std::string>{"An update is available. Would you like to view the details now?"});
    EXPECT_EQ(settings.sGet("LastUpdateCheck").toString(),
              QLocale().toString(QDate::currentDate(), "dd/MMM/yyyy").toStdString())
        << "a newer version stores the date as text";
    // The locale is restored before DoCheckNow so the stored text must read back under the default
    // locale too.
    QLocale::setDefault(before);
    EXPECT_FALSE(u.DoCheckNow()) << "and the text reads back as today";

    // An HTML page and a missing file both count as a failed retrieval, and neither stores a check
    // date.
    for (const char* failing : {"page.txt", "missing.txt"}) {
        settings.DeleteSettingByName("LastUpdateCheck");
        EXPECT_FALSE(u.CheckForUpdate(true, web.Url(failing), web.Url("notes.txt"), "CorvexUpd.exe", "3.2.1")) << failing;
        EXPECT_EQ(u.lblUpdate->text().toStdString(), "Could not retrieve update status");
        EXPECT_FALSE(settings.IsSettingPresent("LastUpdateCheck")) << "a failed check stores nothing";
    }
    EXPECT_FALSE(u.CheckForUpdate(true, web.Url("oneline.txt"), web.Url("notes.txt"), "CorvexUpd.exe", "3.2.1"));
    EXPECT_EQ(u.lblUpdate->text().toStdString(), "Could not read update status from file");
    // One Finished per check: same, newer, page, missing and one-line make five.
    EXPECT_EQ(finished, 5);

    // The details come from the notes address given to the last check.
    u.cmdShowDetail_Click();
    EXPECT_EQ(u.txtDetails->toPlainText().toStdString(), "Fixed things\nand more");
}

// Once the user says Yes to the details of a newer version, the window is his to work in: after an
// automatic check, and after the check "Download Only" runs when no installer address is known yet.
TEST_F(Updater, TheWindowShownForANewerVersionHasItsButtonsEnabled) {
    WebPeer web(WebPeer::Http, "127.0.31.12", 8080, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    served.write("notes.txt", "Fixed things");
    served.write("v.txt", "3.2.1b\r\nhttp://x/Upd@@@.exe\r\n");

    std::vector<std::string> seen;
    fSHAREDUpdater* watched = nullptr;
    // Once the window stands open for the user: note which of its four buttons answer, then leave.
    QTimer watch;
    // Polls every 5 ms; acts only once the window is visible and application-modal, records which
    // of the four buttons are enabled, then clicks Exit so the blocking call that opened the
    // window returns.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!watched || !watched->isVisible() || watched->windowModality() != Qt::ApplicationModal) return;
        std::string state;
        for (QPushButton* b : {watched->cmdShowDetail, watched->cmdDownload, watched->cmdDownloadInstall, watched->cmdCheckAgain})
            state += b->isEnabled() ? "on " : "off ";
        seen.push_back(state);
        watched->cmdExit->click();
    });
    watch.start(5);

    // Yes to the details question opens the window modally; the timer then records its buttons.
    fSHAREDUpdater automatic(settings);
    watched = &automatic;
    dialogs.answerMsgBox(platform::vbYes);
    EXPECT_TRUE(automatic.CheckForUpdate(true, web.Url("v.txt"), web.Url("notes.txt"), "CorvexUpd.exe", "3.2.1"));

    fSHAREDUpdater downloadOnly(settings);
    watched = &downloadOnly;
    // A one-line version file makes the check fail, so no installer address is known.
    served.write("v.txt", "3.2.1b");   // no installer address yet
    EXPECT_FALSE(downloadOnly.CheckForUpdate(true, web.Url("v.txt"), web.Url("notes.txt"), "CorvexUpd.exe", "3.2.1"));
    EXPECT_EQ(downloadOnly.InstallerAddress(), "");
    // The full file is served again so the check run by cmdDownload_Click finds an address; Yes
    // opens the window, and the cancelled folder question means nothing is downloaded.
    served.write("v.txt", "3.2.1b\r\nhttp://x/Upd@@@.exe\r\n");
    dialogs.answerMsgBox(platform::vbYes);
    dialogs.cancel("FileOpen");
    downloadOnly.cmdDownload_Click();

    // One snapshot per window opened, each with all four buttons enabled.
    EXPECT_EQ(seen, (std::vector<std::string>{"on on on on ", "on on on on "}));
    // Every scripted answer was used.
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(downloadOnly.cmdDownloadInstall->toolTip().toStdString().find("update your copy"), std::string::npos)
        << "the installer is never started";
}

TEST_F(Updater, DownloadsTheInstallerIntoTheChosenFolderAndSaysWhetherItVerified) {
    WebPeer web(WebPeer::Http, "127.0.31.11", 8080, served.path());
    ASSERT_TRUE(web.Started()) << web.Output();
    const std::string good = Installer(30000);
    served.write("Upd321b.bin", good);
    // Flipping the low bit of byte 100 makes the file's hash differ from Sha(good), which
    // bad-sha.txt still promises.
    std::string corrupted = good;
    corrupted[100] ^= 1;
    served.write("Bad321b.bin", corrupted);
    served.write("with-sha.txt", "3.2.1b\r\n" + web.Url("Upd@@@.bin") + "\r\n" + Sha(good) + "\r\n");
    served.write("no-sha.txt", "3.2.1b\r\n" + web.Url("Upd@@@.bin") + "\r\n");
    served.write("bad-sha.txt", "3.2.1b\r\n" + web.Url("Bad@@@.bin") + "\r\n" + Sha(good) + "\r\n");
    // Writing the .keep file makes the Downloads folder exist for the folder answer.
    const std::string chosen = program.file("Downloads");
    program.write("Downloads/.keep", "");

    // The checksum-bearing file is verified, the one without it is saved with a warning, and the
    // mismatching one is refused and not saved.
    struct Case {
        const char* versionFile;
        bool install;
        bool saved;
        const char* says;
    } cases[] = {
        {"with-sha.txt", false, true, "It matches the SHA-256 checksum given by the update server."},
        {"no-sha.txt", true, true, "could not be verified"},
        {"bad-sha.txt", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionFile);
        fSHAREDUpdater u(settings);
        int installs = 0;
        QObject::connect(&u, &fSHAREDUpdater::InstallFile, [&] { ++installs; });
        dialogs.answerMsgBox(platform::vbNo);   // do not show details
        ASSERT_TRUE(u.CheckForUpdate(true, web.Url(c.versionFile), web.Url("notes.txt"), "CorvexUpd.exe", "3.2.1"));
        dialogs.answer("FileOpen", Folder(chosen));
        // An OK is queued only where a success message is expected.
        if (c.saved) dialogs.answerMsgBox(platform::vbOK);
        // Counting the prompts before the click lets the test require exactly one new message.
        const size_t asked = dialogs.prompts().size();
        c.install ? u.cmdDownloadInstall_Click() : u.cmdDownload_Click();
        const std::string target = chosen + "/CorvexUpd.exe";
        EXPECT_EQ(QFile::exists(QString::fromStdString(target)), c.saved);
        EXPECT_EQ(installs, 0) << "nothing is ever started";
        if (c.saved) {
            EXPECT_EQ(TempFolder::read(target), good);
            // The saved installer is not marked executable, and the InstallFile signal never
            // fires, even for Download and Install.
            EXPECT_FALSE(QFileInfo(QString::fromStdString(target)).isExecutable());
            ASSERT_EQ(dialogs.prompts().size(), asked + 1);
            EXPECT_NE(dialogs.prompts().back().find(target), std::string::npos);
            EXPECT_NE(dialogs.prompts().back().find(c.says), std::string::npos) << dialogs.prompts().back();
            // Removed so the next case's existence check starts from no file.
            QFile::remove(QString::fromStdString(target));
        } else {
            EXPECT_EQ(dialogs.prompts().size(), asked) << "no success message for a refused file";
        }
        EXPECT_TRUE(u.cmdDownload->isEnabled()) << "buttons come back after the transfer";
    }
}

TEST(ProxyWindow, LoadsAndStoresTheFiveKeys) {
    TempFolder program(true);
    ScriptedDialogs dialogs;
    cSHAREDSettings settings;
    {
        fSHAREDProxy w(settings);
        // Fresh settings open with no proxy chosen and the server fields hidden.
        EXPECT_TRUE(w.optNoProxy->isChecked());
        EXPECT_TRUE(w.fraProxy->isHidden());
        w.optNamed->click();
        EXPECT_FALSE(w.fraProxy->isHidden());
        w.txtServer->setText("proxy.example.net");
        w.txtPort->setText("8080");
        w.txtUser->setText("me");
        // The passwords differ only in case, and that already counts as a mismatch: the message is
        // shown and nothing is stored.
        w.txtPassword->setText("Secret");
        w.txtPassword2->setText("secret");
        w.cmdOK->click();
        EXPECT_EQ(dialogs.prompts(), std::vector<std::string>{"Your passwords don't match.  Please retype them."});
        EXPECT_FALSE(settings.IsSettingPresent("ProxyType")) << "nothing stored";
        w.txtPassword2->setText("Secret");
        w.cmdOK->click();
    }
    // 2 is the type stored for a named server.
    EXPECT_EQ(settings.sGet("ProxyType").toLong(), 2);
    EXPECT_EQ(settings.sGet("ProxyServer").toString(), "proxy.example.net");
    EXPECT_EQ(settings.sGet("ProxyPort").toString(), "8080");
    // The stored password is not the typed text, but cSharedDecrypt turns it back into it.
    const std::string stored = settings.sGet("ProxyPwd").toString();
    EXPECT_NE(stored, "Secret") << "never in the clear";
    EXPECT_EQ(cSharedDecrypt().Decrypt(stored), "Secret");

    // A stored type of 3 opens with no proxy chosen, and OK then stores 1.
    settings.StoreSetting("ProxyType", Variant(3L));
    fSHAREDProxy again(settings);
    EXPECT_TRUE(again.optNoProxy->isChecked());
    // The stored password is read back into the field as plain text.
    EXPECT_EQ(again.txtPassword->text().toStdString(), "Secret");
    again.cmdOK->click();
    EXPECT_EQ(settings.sGet("ProxyType").toLong(), 1);

    // Help opens the program's help, or says where it should be.
    fSHAREDProxy third(settings);
    // OK answers the message that names the help file it could not find, built from
    // cSharedHelp::HelpIndexFile().
    dialogs.answerMsgBox(platform::vbOK);
    third.cmdHelp->click();
    EXPECT_EQ(dialogs.prompts().back(), "Cannot find help file " + cSharedHelp::HelpIndexFile());
}

}  // namespace
