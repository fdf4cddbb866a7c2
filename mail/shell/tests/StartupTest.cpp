// The start-up sequence: its log, the folders and files it makes, the first-run wizard, the one-time
// moves of old settings, the reminder component's registration retry, the libraries wired together,
// and how failing steps are passed over or end the program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmAccountWizard.h"
#include "mail/settings/frmMailMerge.h"
#include "mail/shell/frmRunner.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "platform/ZorbelComponent.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/mSHAREDZipModule.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/CaseBlindPath.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/mSHAREDSysTray.h"
#include "testing/QtApp.h"
#include "testing/RunUntil.h"
#include "testing/ScriptedServer.h"
#include "testing/TestChild.h"

using shell_test::Contains;
using shell_test::InOrder;
using shell_test::RunUntil;
using shell_test::ShellFolder;

namespace {

void Click(QWidget& w, const char* button) { w.findChild<QPushButton*>(button)->click(); }
void Fill(QWidget& w, const char* box, const char* text) { w.findChild<QLineEdit*>(box)->setText(text); }

// Works the wizard once it is shown (it runs modally inside the start-up).
void AnswerWizardWhenShown(int triesLeft = 200) {
    QTimer::singleShot(10, [triesLeft] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wizard = qobject_cast<frmAccountWizard*>(w); wizard && wizard->isVisible()) {
                Click(*wizard, "cmdNext");
                Fill(*wizard, "txtName", "Bob Smith");
                Fill(*wizard, "txtEmail", "bob@example.test");
                Click(*wizard, "cmdNext");
                Fill(*wizard, "txtPOP3", "pop.example.test");
                Fill(*wizard, "txtSMTP", "smtp.example.test");
                Click(*wizard, "cmdNext");
                Fill(*wizard, "txtUsername", "bob");
                Click(*wizard, "cmdNext");
                Fill(*wizard, "txtAccountName", "Home Mail");
                Click(*wizard, "cmdNext");
                Click(*wizard, "cmdNext");   // Finish
                return;
            }
        if (triesLeft > 0)
            AnswerWizardWhenShown(triesLeft - 1);
        else
            ADD_FAILURE() << "the wizard was not shown";
    });
}

}  // namespace

TEST(Startup, FirstStartRunsTheWizardThenLogsEveryStepInOrder) {
    ShellFolder f;
    f.Link("libZorbelLib.so");
    AnswerWizardWhenShown();
    frmMain& main = f.Start();

    ASSERT_TRUE(main.StartupComplete());
    EXPECT_FALSE(f.ended);
    EXPECT_TRUE(main.isVisible());
    EXPECT_NE(f.File("Corvex.ini").find("SERVER0,pop.example.test"), std::string::npos);
    EXPECT_NE(f.File("msglog.txt").find("Startup"), std::string::npos);

    const auto log = f.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(InOrder(log, {"Corvex version 0.1.0 startup.", "Loading settings", "Unable to run the Quorvane component.",
                              "Attempting to register the component.", "Loading contacts", "Setting up list",
                              "Loading getmail", "Loading mailer", "Loading Sendmail", "Loading Bayes form",
                              "Loading filters form", "Loading server filters", "Loading local filters",
                              "Applying settings", "Setting tray picture", "Loading spam count",
                              "Hiding splash screen", "Displaying tray icon", "Restoring main screen",
                              "Starting Zorbel", "Auto update disabled",
                              "Corvex startup complete, ready for some action.", std::string(50, '=')}));
    EXPECT_FALSE(Contains(log, "Unable to register the Quorvane component. Reminders will not be available."));
    EXPECT_TRUE(main.Zorbel != nullptr);

    // Folders of the store, the data folder's subfolders and the ticket store.
    for (const char* folder : {"Messages", "Messages/Outbox", "AutoReply", "Sigs", "DB", "DB/Attachments", "CMS"})
        EXPECT_TRUE(QDir(QString::fromStdString(f.dir.file(folder))).exists()) << folder;
    EXPECT_TRUE(f.Exists("Sigs/Sig1.txt"));
    // The tray tip names the first account with a reply address; the resting icon adds the count.
    EXPECT_EQ(mSHAREDSysTray::Record().TipText(), "Corvex - Home Mail - 0 message(s)");
    // No setting: the update window makes no automatic check, and the panel says so.
    EXPECT_EQ(main.PanelText(3), "Corvex auto-update disabled");
}

TEST(Startup, SecondStartSkipsTheWizardAndRestartsBothLogs) {
    ShellFolder f;
    f.OneAccount();
    f.dir.write("log.txt", "old line\r\n");
    f.dir.write("msglog.txt", "old message line\r\n");
    f.Start();
    EXPECT_TRUE(f.main->StartupComplete());
    EXPECT_TRUE(f.dialogs.asked().empty());
    EXPECT_EQ(f.File("log.txt").find("old line"), std::string::npos);
    EXPECT_EQ(f.File("msglog.txt").find("old message line"), std::string::npos);
    EXPECT_NE(f.File("msglog.txt").find("Startup"), std::string::npos);
}

// The libraries take what they need from the start-up: the stores, the classifier in both filter sets
// with its folders and address book, the sets in the POP3 client. A header judged through the
// program's server set gets a real score.
TEST(Startup, LibrariesAreWiredToTheProgramsState) {
    ShellFolder f;
    f.OneAccount();
    f.Settings("Paths.ini", {"FilterFolder," + f.dir.file("filters")});
    f.dir.write("filters/BlacklistedWords.txt", "lottery\r\n");
    f.Start();
    frmMain& main = *f.main;
    ASSERT_TRUE(main.StartupComplete());

    EXPECT_EQ(&store_settings::MainStore(), &main.MainSettings());
    EXPECT_EQ(&store_settings::PathsStore(), &main.PathsSettings());
    EXPECT_EQ(main.Classifier()->FilterFolder(), f.dir.file("filters"));
    EXPECT_EQ(main.Classifier()->MessageFolder(), modSubs::MessageStorePath);

    auto header = std::make_shared<clsMessage>();
    header->CreateFromText("From: Lucky <win@prize.test>\r\nTo: me@example.test\r\nSubject: lottery winner\r\n"
                         "Message-ID: <1@prize.test>\r\n\r\n",
                         true);
    main.ServerFilterSet()->CheckMessage(*header, true);
    // The blacklist lies in the filter folder the start-up gave the classifier.
    EXPECT_GT(header->Bayes, 0.9f);
    EXPECT_EQ(header->FilterReason, "Subject contains lottery");

    for (const std::string& line : f.Log()) EXPECT_EQ(line.find("Object required"), std::string::npos) << line;
}

// The POP3 client the start-up made judges what it receives through the program's filter sets and
// classifier: a scanned header comes back with a score and the blacklist's reason.
TEST(Startup, ScannedHeadersAreJudgedThroughTheWiredSets) {
    using namespace testing_support;
    ShellFolder f;
    f.Settings("Corvex.ini", {"SERVER0,127.0.20.1", "UNAME0,alice", "TITLE0,Test", "MailTimeout,20"});
    f.dir.write("BlacklistedWords.txt", "lottery\r\n");
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    keys::SetPassword(main.MainSettings(), keys::PWD(0), "secret");

    const std::string msg = "From: Lucky <win@prize.test>\r\nTo: me@example.test\r\nSubject: lottery winner\r\n"
                            "Message-ID: <1@prize.test>\r\n\r\nbody\r\n";
    ScriptedServer server("127.0.20.1");
    server.AddScript({Say("+OK POP3 ready"), Expect("CAPA"), Say("-ERR"), Expect("USER alice"), Say("+OK"),
                      Expect("PASS secret"), Say("+OK"),
                      Expect("LIST"), Say("+OK 1 messages:\r\n1 " + std::to_string(msg.size()) + "\r\n."),
                      Expect("STAT"), Say("+OK 1 " + std::to_string(msg.size())), Expect("TOP 1 1"),
                      Say("+OK\r\n" + msg.substr(0, msg.find("\r\n\r\n") + 2) + "\r\nbody\r\n."), Expect("QUIT"),
                      Say("+OK bye")});
    main.fGetMail->setServerPort(server.Port());
    std::vector<std::shared_ptr<clsMessage>> headers;
    bool finished = false;
    QObject::connect(main.fGetMail, &frmGetMail::HeaderReceived, [&](std::shared_ptr<clsMessage> m) { headers.push_back(m); });
    QObject::connect(main.fGetMail, &frmGetMail::Finished, [&](const std::string&, long) { finished = true; });
    QObject::connect(main.fGetMail, &frmGetMail::POPError, [&](const std::string&, const std::string&) { finished = true; });
    main.fGetMail->GetHeaders(0, false, false, false);
    for (int i = 0; i < 500 && !finished; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    ASSERT_TRUE(finished);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_GT(headers[0]->Bayes, 0.9f);
    EXPECT_EQ(headers[0]->FilterReason, "Subject contains lottery");
    for (const std::string& line : f.Log()) EXPECT_EQ(line.find("Object required"), std::string::npos) << line;
}

// Old versions kept the folders in the main settings file: the first start moves all five keys to
// the paths file, and an old signature text to the first signature file. Neither runs a second time.
TEST(Startup, MovesOldFolderKeysAndTheOldSignatureOnce) {
    ShellFolder f;
    const std::string store = f.dir.file("OldStore");
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "MessageFolder," + store, "DataFolder," + f.dir.file("OldData"),
                              "FilterFolder," + f.dir.file("OldFilters"), "SpamFolder,spam", "ImportMailStore,imp",
                              "SIGNATURE,Best wishes\x01" "Bob"});
    f.Start();
    ASSERT_TRUE(f.main->StartupComplete());

    // Key names are compared without regard to case.
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower((unsigned char)c));
        return s;
    };
    const std::string paths = lower(f.File("Paths.ini"));
    const std::string mainIni = lower(f.File("Corvex.ini"));
    EXPECT_NE(paths.find(lower("MessageFolder," + store)), std::string::npos) << paths;
    EXPECT_NE(paths.find(lower("DataFolder," + f.dir.file("OldData"))), std::string::npos) << paths;
    EXPECT_NE(paths.find(lower("FilterFolder," + f.dir.file("OldFilters"))), std::string::npos) << paths;
    EXPECT_NE(paths.find("spamfolder,spam"), std::string::npos) << paths;
    EXPECT_NE(paths.find("importmailstore,imp"), std::string::npos) << paths;
    for (const char* key : {"messagefolder", "datafolder", "filterfolder", "spamfolder", "importmailstore"})
        EXPECT_EQ(mainIni.find(std::string(key) + ","), std::string::npos) << key;
    EXPECT_EQ(modSubs::DataFolderPath, f.dir.file("OldData"));
    EXPECT_EQ(f.File("OldData/Sigs/Sig1.txt"), "Best wishes\r\nBob");

    // A second start finds nothing to move and leaves the signature file alone.
    f.dir.write("OldData/Sigs/Sig1.txt", "edited");
    f.main.reset();
    modInstance::ReleaseInstanceLock();
    f.Start();
    EXPECT_EQ(f.File("OldData/Sigs/Sig1.txt"), "edited");
    EXPECT_NE(lower(f.File("Paths.ini")).find(lower("MessageFolder," + store)), std::string::npos);
}

TEST(Startup, ComponentThatCannotBeRegisteredLeavesTheProgramWithoutReminders) {
    ShellFolder f;   // no component library anywhere the registration looks
    f.OneAccount();
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    EXPECT_TRUE(main.RemindersUnavailable());
    EXPECT_EQ(main.Zorbel, nullptr);
    EXPECT_FALSE(main.ToolbarAction("zorbel")->isVisible());
    EXPECT_EQ(main.txtHeaders->toPlainText().toStdString(), "Zorbel library not registered - no events can be shown");
    EXPECT_TRUE(InOrder(f.Log(), {"Unable to run the Quorvane component.", "Attempting to register the component.",
                                  "Unable to register the Quorvane component. Reminders will not be available.",
                                  "Quorvane component not running"}));
}

// Errors 5, 75 and negative numbers are passed over; any other ends the program after the error
// report, without a question that could keep a half-built program running.
TEST(Startup, FailingStepsArePassedOverOrEndTheProgram) {
    struct Case {
        long number;
        bool passedOver;
    };
    for (const Case c : {Case{5, true}, Case{75, true}, Case{-2147221164, true}, Case{91, false}, Case{13, false}}) {
        SCOPED_TRACE(c.number);
        ShellFolder f;
        f.OneAccount();
        f.dir.write("Messages/Outbox/01_outbound_0.eml", "To: a@b.test\r\n\r\nhello\r\n");
        frmMain::SetStepFault([&](std::string_view step) -> std::optional<RunError> {
            if (step == "Language") return RunError{c.number, "Failure " + std::to_string(c.number)};
            return std::nullopt;
        });
        frmMain& main = f.Start();
        const auto errorReports = f.dialogs.prompts(kErrorReportDialog);
        if (c.passedOver) {
            EXPECT_TRUE(main.StartupComplete());
            EXPECT_FALSE(f.ended);
            EXPECT_TRUE(errorReports.empty());
            EXPECT_TRUE(Contains(f.Log(), "Failure " + std::to_string(c.number) + " (" + std::to_string(c.number) +
                                              ") in Startup of module frmMain"));
        } else {
            EXPECT_FALSE(main.StartupComplete());
            ASSERT_TRUE(f.ended);
            EXPECT_EQ(*f.ended, 0);
            ASSERT_EQ(errorReports.size(), 1u);
            EXPECT_EQ(errorReports[0], "Error " + std::to_string(c.number) + " - Failure " + std::to_string(c.number) +
                                           " in Startup of frmMain");
            EXPECT_TRUE(f.dialogs.prompts().empty()) << "no outbox question after a fatal error";
            EXPECT_TRUE(InOrder(f.Log(), {"Beginning shutdown", "Finished Shutdown of Corvex", "Finished"}));
            EXPECT_FALSE(main.isVisible());
        }
    }
}

// A fatal error before the settings were read must not write the empty store over the user's file.
TEST(Startup, FatalErrorBeforeTheSettingsKeepsTheSettingsFile) {
    ShellFolder f;
    f.OneAccount();
    const std::string before = f.File("Corvex.ini");
    frmMain::SetStepFault([](std::string_view step) -> std::optional<RunError> {
        if (step == "Settings") return RunError{91, "Object variable or With block variable not set"};
        return std::nullopt;
    });
    f.Start();
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.File("Corvex.ini"), before);
}

// The libraries must lie beside the program; a missing one ends it before any log is touched, and
// Glint2 is checked first.
TEST(Startup, MissingLibraryEndsTheProgramBeforeTheLogs) {
    struct Case {
        std::vector<const char*> missing;
        const char* message;
    };
    const Case cases[] = {
        {{"libHash.so"}, "Hash.dll missing.  Please download and install the full Corvex package from "},
        {{"libGlint2.so", "libHash.so"}, "Glint2.dll missing.  Please download and install the full Corvex package from "},
    };
    for (const Case& c : cases) {
        ShellFolder f;
        f.OneAccount();
        for (const char* lib : c.missing) f.Unlink(lib);
        f.Start();
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(*f.ended, 1);
        const auto boxes = f.dialogs.prompts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(c.message, 0), 0u) << boxes[0];
        EXPECT_FALSE(f.Exists("log.txt"));
        EXPECT_FALSE(f.Exists("msglog.txt"));
        EXPECT_FALSE(f.main->StartupComplete());
    }
}

TEST(Startup, SettingsDecideTicketButtonHiddenStartAndFirstRun) {
    ShellFolder f;
    f.Settings("Corvex.ini", {"SERVER0,pop.example.test", "CMSMODE,True", "STARTMIN,1", "ScanOnStart,1",
                              "RetrieveOnStart,1", "NoCache,True"});
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());
    EXPECT_TRUE(main.ToolbarAction("cms")->isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(Contains(f.Log(), "Hiding main form"));
    EXPECT_TRUE(main.TimerAutoScan->isActive());
    EXPECT_EQ(main.TimerAutoScan->interval(), 200);
    EXPECT_FALSE(main.DownloadNext) << "a scan wins over a download";
    EXPECT_TRUE(store_settings::NoCache());
    // Added with the program's name, the icon at rest then shows the count.
    EXPECT_EQ(mSHAREDSysTray::Record().TipText(), "Corvex - 0 message(s)");
}

TEST(Startup, SavedSizeAndStatePlaceTheWindow) {
    {
        ShellFolder f;
        f.Settings("Corvex.ini", {"SERVER0,pop", "MainWidth,9000", "MainHeight,8000"});
        frmMain& main = f.Start();
        EXPECT_FALSE(main.isMaximized());
        EXPECT_NEAR(main.OuterWidthTwips(), 9000, 15);
        EXPECT_NEAR(main.OuterHeightTwips(), 8000, 15);
    }
    {
        ShellFolder f;
        f.Settings("Corvex.ini", {"SERVER0,pop", "MainWindowState,2", "MainWidth,9000", "MainHeight,8000"});
        frmMain& main = f.Start();
        EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(Contains(f.Log(), "Maximising main screen"));
    }
}

// A scanner window saved maximised came back maximised, but un-maximising it gave the design size
// at the top-left corner: the size stored was the maximised one, and none was set before
// maximising. It stores the size and place it had before it was maximised, and goes back there.
TEST(Startup, AScannerSavedMaximisedUnMaximisesToTheSizeAndPlaceItHadBefore) {
    testing_support::App();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const double t = cSharedGraphicsAPI::TwipsPerPixel();
    const QRect normal(area.left() + 60, area.top() + 40, 620, 540);
    {
        ShellFolder f;
        f.Settings("Corvex.ini", {"SERVER0,pop"});
        frmMain& main = f.Start();
        window_placement::SetOuterGeometry(&main, normal.size(), normal.topLeft());
        main.showMaximized();
        ASSERT_TRUE(testing_support::RunUntil([&] { return main.isMaximized() && main.width() > normal.width(); }));
        main.ExitProg();
        EXPECT_EQ(main.MainSettings().sGet("MainWindowState").toLong(), 2);
        EXPECT_NEAR(main.MainSettings().sGet("MainWidth").toDouble(), normal.width() * t, 1);
        EXPECT_NEAR(main.MainSettings().sGet("MainHeight").toDouble(), normal.height() * t, 1);
        EXPECT_NEAR(main.MainSettings().sGet("MainLeft").toDouble(), normal.left() * t, 1);
        EXPECT_NEAR(main.MainSettings().sGet("MainTop").toDouble(), normal.top() * t, 1);
    }
    ShellFolder f;
    f.Settings("Corvex.ini", {"SERVER0,pop", "MainWindowState,2", "MainWidth," + std::to_string(normal.width() * t),
                              "MainHeight," + std::to_string(normal.height() * t),
                              "MainLeft," + std::to_string(normal.left() * t), "MainTop," + std::to_string(normal.top() * t)});
    frmMain& main = f.Start();
    main.show();
    ASSERT_TRUE(testing_support::RunUntil([&] { return main.isMaximized(); }));
    // What a window manager goes back to on un-maximising (the test of the placement under a real
    // one shows that it does), and what the next save stores.
    EXPECT_EQ(window_placement::NormalOuterGeometry(&main), normal);
}

// The scanner window opened at the screen's top-left corner on the first start, and could be
// shrunk to a few pixels, a size it then reopened at.
TEST(Startup, OnTheFirstStartTheScannerOpensCentredAndNeverSmallerThanItsMinimum) {
    testing_support::App();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize minimum(int(cSharedGraphicsAPI::TwipsToPixels(7668)), int(cSharedGraphicsAPI::TwipsToPixels(7300)));
    {
        ShellFolder f;
        f.Settings("Corvex.ini", {"SERVER0,pop"});
        frmMain& main = f.Start();
        const QPoint centre = window_placement::OuterGeometry(&main).center();
        EXPECT_LE(std::abs(centre.x() - area.center().x()), 1) << centre.x();
        EXPECT_LE(std::abs(centre.y() - area.center().y()), 1) << centre.y();
        main.show();
        // The window manager is told the least size, so a drag stops there.
        EXPECT_EQ(window_placement::OuterGeometry(&main).size() - main.size() + main.minimumSize(), minimum);
        main.resize(61, 67);
        EXPECT_GE(window_placement::OuterGeometry(&main).width(), minimum.width());
        EXPECT_GE(window_placement::OuterGeometry(&main).height(), minimum.height());
    }
    ShellFolder f;
    f.Settings("Corvex.ini", {"SERVER0,pop", "MainWidth,915", "MainHeight,1005", "MainLeft,1500", "MainTop,1500"});
    frmMain& main = f.Start();
    EXPECT_EQ(window_placement::OuterGeometry(&main).size(), minimum);
}

namespace {
std::string Utf16(const std::string& ascii) {
    std::string out("\xff\xfe", 2);
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}
std::string RandomBytes(int n) {
    std::string out;
    unsigned v = 12345;
    for (int i = 0; i < n; ++i) out += char((v = v * 1103515245u + 12345u) >> 16);
    return out;
}
std::vector<std::string> SetAside(const ShellFolder& f, const char* stem) {
    std::vector<std::string> out;
    for (const QString& n : QDir(QString::fromStdString(f.dir.path())).entryList({QString::fromLatin1(stem) + "*"}, QDir::Files))
        out.push_back(n.toStdString());
    return out;
}
}  // namespace

// A main settings file that yields no setting (another encoding, random bytes) was read as one
// garbage key and written back at Quit. It is set aside under a dated name, the user is told, and
// the start goes on as a first start.
TEST(Startup, ASettingsFileOfNoSettingIsSetAsideAndTheStartIsAFirstStart) {
    const std::string damaged[] = {Utf16("SERVER0,pop.example.test\r\nUNAME0,me\r\n"), RandomBytes(4096)};
    for (const std::string& bytes : damaged) {
        ShellFolder f;
        f.dir.write("Corvex.ini", bytes);
        AnswerWizardWhenShown();
        f.Start();
        ASSERT_TRUE(f.main->StartupComplete());
        const auto aside = SetAside(f, "Corvex unreadable ");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(f.File(aside[0]), bytes);
        ASSERT_FALSE(f.dialogs.prompts().empty());
        EXPECT_NE(f.dialogs.prompts()[0].find("It was set aside as " + f.dir.file(aside[0])), std::string::npos)
            << f.dialogs.prompts()[0];
        EXPECT_NE(f.File("Corvex.ini").find("SERVER0,pop.example.test"), std::string::npos);
    }
}

// A copy of the program stopped part-way leaves temporary files in the store; the next start clears
// them once its windows are up: one beside the message it was to replace goes; one written in full
// that was to become a message of its own takes that message's name; one cut off while it was
// written (anywhere: inside an attachment, or at a line end, where it looks like a whole message)
// goes and is never listed as a message. Until the sweep has run, the mailer lists none of them.
TEST(Startup, AStartClearsWhatAStoppedCopyLeftInTheStore) {
    ShellFolder f;
    f.OneAccount();
    const std::string unread = "Subject: news\r\n\r\nbody\r\n";
    const std::string moved = "Subject: moved\r\n\r\nbody\r\n";
    const std::string multipart =
        "From: a@example.org\r\nSubject: report\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
        "See the attachment.\r\n--b1\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFI+PgpzdHJl";
    const std::string plain = "From: a@example.org\r\nSubject: short\r\n\r\nThe first line.\r\nThe second line.\r\n";
    f.dir.write("Messages/Deleted/NEWS.EML", unread);
    const std::string beside = f.dir.write("Messages/Deleted/.NEWS.EML.corvex-new-Qw12Er", "Subject: news\r\nX-Message-Read: 1");
    const std::string whole = f.dir.write("Messages/Work/.moved.eml.corvex-whole-As34Df", moved);
    const std::string cutInAttachment = f.dir.write("Messages/Inbox/.REPORT.EML.corvex-new-Cv56Bn", multipart);
    const std::string cutAtLineEnd = f.dir.write("Messages/Work/.short.eml.corvex-new-Gh78Jk", plain);
    const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 180, 0}};
    for (const std::string& file : {beside, whole, cutInAttachment, cutAtLineEnd})
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);

    f.Start();
    ASSERT_TRUE(f.main->StartupComplete());
    // The start itself reads no folder of the store for them.
    EXPECT_FALSE(f.main->LeftoversSwept());
    EXPECT_TRUE(f.Exists("Messages/Work/.moved.eml.corvex-whole-As34Df"));
    EXPECT_TRUE(f.Exists("Messages/Inbox/.REPORT.EML.corvex-new-Cv56Bn"));
    {
        // A folder listed meanwhile shows the messages only, and keeps the whole one for the sweep.
        clsCache work;
        work.FillCache(nullptr, "Work", f.dir.file("Messages/Work"));
        EXPECT_EQ(work.Count(), 0);
        EXPECT_TRUE(f.Exists("Messages/Work/.moved.eml.corvex-whole-As34Df"));
    }

    ASSERT_TRUE(RunUntil([&] { return f.main->LeftoversSwept(); }));
    EXPECT_FALSE(f.Exists("Messages/Deleted/.NEWS.EML.corvex-new-Qw12Er"));
    EXPECT_EQ(f.File("Messages/Deleted/NEWS.EML"), unread);
    EXPECT_FALSE(f.Exists("Messages/Work/.moved.eml.corvex-whole-As34Df"));
    EXPECT_EQ(f.File("Messages/Work/moved.eml"), moved);
    for (const char* folder : {"Messages/Inbox", "Messages/Work"}) {
        const QStringList left = QDir(QString::fromStdString(f.dir.file(folder)))
                                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const QString& n) {
            return n.contains(QStringLiteral("report"), Qt::CaseInsensitive) || n.contains(QStringLiteral("short"));
        })) << left.join(' ').toStdString();
    }
    const std::string all = f.LogText();
    EXPECT_NE(all.find("kept as " + f.dir.file("Messages/Work/moved.eml")), std::string::npos);
    EXPECT_NE(all.find("A copy of " + f.dir.file("Messages/Inbox/REPORT.EML") + " cut off"), std::string::npos) << all;
}

// A merge stopped outright (kill -9, a crash) while it queued a message leaves that message cut off in
// the outbox under the program's own temporary name. The next start clears it once its windows are
// up, even when it comes at once, as a user starting the program again does: the messages the merge
// queued before stay, as does a file of the user's named alike, a new message written in full before
// a stop takes its name, and a zip file a stop cut off goes too. The merge runs in a child (this test program again, told so by the
// environment) that kills itself as it flushes its third message.
TEST(Startup, AStartRightAfterAKilledMergeClearsTheMessageItWasQueuingFromTheOutbox) {
    const char* const kChild = "CORVEX_KILLED_MERGING";
    if (const char* folder = std::getenv(kChild)) {
        ShellFolder f;
        f.WorkInParentsFolder(folder);
        frmMain& main = f.Start();
        if (!main.StartupComplete()) std::_Exit(4);
        platform::SetFileFaultHook([](platform::FileOp op, const std::string& path) {
            if (op == platform::FileOp::Sync && path.find("/Outbox/00_outbound_2.eml") != std::string::npos)
                ::raise(SIGKILL);
            return 0;
        });
        frmSendMailWrapperNew spooler(main.MainSettings());
        mail_merge::Merge("Subject: Hello $NAME\r\nDear $NAME,\r\nour news.\r\n",
                          "$EMAIL,$NAME\r\nann@example.org,Ann\r\nbob@example.org,Bob\r\n"
                          "carol@example.org,Carol\r\ndave@example.org,Dave\r\n",
                          [&](clsMessage& m) { return spooler.SpoolMessage(m); }, spooler.OutboxFolder());
        std::_Exit(3);   // not reached: the child kills itself on the way
    }

    ShellFolder f;
    f.OneAccount();
    f.dir.write("Messages/Outbox/00_outbound_9.eml.new-Gh56Ij", "the user's own");
    const std::string saved = "Subject: saved\r\n\r\nbody\r\n";
    f.dir.write("Messages/Inbox/.SAVED.EML.corvex-whole-Qw12Er", saved);
    // A zip stopped the same way: the work file of an update, and the zip library's file beside it.
    f.dir.write("Messages/Archive/" + mSHAREDZipModule::WorkName("2004M05.zip"), "PK\x03\x04 the old one");
    f.dir.write("Messages/Archive/" + mSHAREDZipModule::WorkName("2004M05.zip") + ".zx98cv", "PK\x03\x04 cut off");
    QProcess child;
    testing_support::StartTestAsChild(child, kChild, f.dir.path(), f.dir.file("child-tmp"));
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << "the child did not kill itself (exit " << child.exitCode() << ")\n" << f.File("child-log.txt");
    const QDir outbox(QString::fromStdString(f.dir.file("Messages/Outbox")));
    const auto names = [&] {
        return outbox.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(' ').toStdString();
    };
    const QStringList cut = outbox.entryList({QStringLiteral(".00_outbound_2.eml.corvex-new-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(cut.size(), 1) << names();
    EXPECT_NE(f.File("Messages/Outbox/" + cut[0].toStdString()).find("carol@example.org"), std::string::npos);

    f.StartAsTheOnlyCopy();
    ASSERT_TRUE(f.main->StartupComplete());
    ASSERT_TRUE(RunUntil([&] { return f.main->LeftoversSwept(); }));
    EXPECT_TRUE(outbox.entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden).isEmpty()) << names();
    for (const char* kept : {"00_outbound_0.eml", "00_outbound_1.eml", "00_outbound_9.eml.new-Gh56Ij"})
        EXPECT_TRUE(outbox.exists(QString::fromLatin1(kept))) << kept << " in " << names();
    EXPECT_NE(f.File("Messages/Outbox/00_outbound_1.eml").find("bob@example.org"), std::string::npos);
    EXPECT_EQ(f.File("Messages/Inbox/SAVED.EML"), saved);
    EXPECT_EQ(QDir(QString::fromStdString(f.dir.file("Messages/Archive"))).entryList(QDir::Files | QDir::Hidden),
              QStringList());
    const std::string all = f.LogText();
    EXPECT_NE(all.find("A copy of " + f.dir.file("Messages/Outbox/00_outbound_2.eml") +
                       " cut off by a stopped program was removed; it is no message"),
              std::string::npos)
        << all;
}

// The start's sweep removes only what the program made and left. Files of the user's named like the
// program's temporary files of old, in the archive folder and in mail folders, stay as they are at
// every start; the program's own leftovers beside them go (or, written in full, take their names).
TEST(Startup, AStartKeepsTheUsersFilesWhateverTheirNames) {
    const char* const users[] = {
        "Messages/Archive/2023M05.zip.backup",
        "Messages/Archive/2023M05.zip.before",
        "Messages/Archive/2023M05 Sent Items.zip.copy01",
        "Messages/Archive/2023M05.zip.Ab12Cd",
        "Messages/Inbox/.notes.new-backup",
        "Messages/Inbox/.plan.whole-draft1",
        "Messages/Inbox/.REPORT.EML.whole-Ab12Cd",
        "Messages/Work/.todo.txt.new-Qw12Er",
        "Messages/Work/notes.corvex-new-Ab12Cd",
        "Messages/Outbox/00_outbound_9.eml.new-Gh56Ij",
    };
    ShellFolder f;
    f.OneAccount();
    for (const char* name : users) f.dir.write(name, std::string("the user's own: ") + name);
    f.dir.write("Messages/Archive/2023M05.zip", "PK\x03\x04 the month");
    const std::string work = "Messages/Archive/" + mSHAREDZipModule::WorkName("2023M05.zip");
    f.dir.write(work, "PK\x03\x04 the month");
    f.dir.write(work + ".ab12cd", "PK\x03\x04 cut off");
    f.dir.write("Messages/Inbox/.notes.eml.corvex-new-Zx98Cv", "Subject: cut");
    f.dir.write("Messages/Work/.kept.eml.corvex-whole-Po09Iu", "Subject: kept\r\n\r\nbody\r\n");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
        f.StartAsTheOnlyCopy();
        ASSERT_TRUE(f.main->StartupComplete());
        ASSERT_TRUE(RunUntil([&] { return f.main->LeftoversSwept(); }));
        for (const char* name : users) EXPECT_EQ(f.File(name), std::string("the user's own: ") + name) << name;
        EXPECT_FALSE(f.Exists(work));
        EXPECT_FALSE(f.Exists(work + ".ab12cd"));
        EXPECT_EQ(f.File("Messages/Archive/2023M05.zip"), "PK\x03\x04 the month");
        EXPECT_FALSE(f.Exists("Messages/Inbox/.notes.eml.corvex-new-Zx98Cv"));
        EXPECT_EQ(f.File("Messages/Work/kept.eml"), "Subject: kept\r\n\r\nbody\r\n");
        f.main.reset();
        modInstance::ReleaseInstanceLock();
    }
}

// A message written in full by a stopped program waits under its whole mark for its name; when another
// message took that name meanwhile (in any case), the start gives it a free name of its own instead of
// removing it. Files named like the program's temporaries of a file it never writes in that folder
// stay; its own leftovers there go.
TEST(Startup, AStartKeepsAWholeLeftoverUnderAFreeNameAndOnlyRemovesWhatTheProgramLeft) {
    struct Case {
        const char* leftover;   // its text is the leftover's name
        const char* kept;       // where its text is found after the start; empty: nowhere
    };
    const Case cases[] = {
        {"Messages/Inbox/.REPORT (101010-261212).EML.corvex-whole-Ab12Cd", "Messages/Inbox/REPORT (101010-261212) 1.EML"},
        {"Messages/Inbox/.NOTICE.EML.corvex-whole-Ab12Cd", "Messages/Inbox/NOTICE 1.EML"},
        {"Messages/Deleted/.OLD.EML.corvex-whole-Qw12Er", "Messages/Deleted/OLD 2.EML"},
        // The leftover of the file it became (one file under two names, or a copy): nothing to keep.
        {"Messages/Inbox/.SAME.EML.corvex-whole-Ab12Cd", "Messages/Inbox/SAME.EML"},
        {"Messages/Inbox/.Corvex.ini.corvex-new-AB12CD", "Messages/Inbox/.Corvex.ini.corvex-new-AB12CD"},
        {"Messages/Inbox/.Corvex.ini.corvex-whole-AB12CD", "Messages/Inbox/.Corvex.ini.corvex-whole-AB12CD"},
        {"Messages/Work/.plan.txt.corvex-new-Zx98Cv", "Messages/Work/.plan.txt.corvex-new-Zx98Cv"},
        {"Messages/Work/.contacts.txt.corvex-whole-Zx98Cv", "Messages/Work/.contacts.txt.corvex-whole-Zx98Cv"},
        {"Messages/Inbox/.Unread.tag.corvex-new-Po09Iu", ""},
        {"Messages/Inbox/.cache.xml.corvex-new-Po09Iu", ""},
        {"Messages/Work/.CUT.EML.corvex-new-Lk87Jh", ""},
    };
    // The names taken meanwhile, each holding another message.
    const char* const taken[] = {"Messages/Inbox/REPORT (101010-261212).EML", "Messages/Inbox/notice.eml",
                                 "Messages/Deleted/OLD.EML", "Messages/Deleted/old 1.eml"};
    ShellFolder f;
    f.OneAccount();
    for (const char* name : taken) f.dir.write(name, std::string("Subject: taken\r\n\r\n") + name + "\r\n");
    for (const Case& c : cases) f.dir.write(c.leftover, std::string("Subject: left\r\n\r\n") + c.leftover + "\r\n");
    ASSERT_EQ(::link(f.dir.file(cases[3].leftover).c_str(), f.dir.file(cases[3].kept).c_str()), 0);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
        f.StartAsTheOnlyCopy();
        ASSERT_TRUE(f.main->StartupComplete());
        ASSERT_TRUE(RunUntil([&] { return f.main->LeftoversSwept(); }));
        for (const char* name : taken) EXPECT_EQ(f.File(name), std::string("Subject: taken\r\n\r\n") + name + "\r\n");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.leftover);
            if (std::string(c.kept) != c.leftover) {
                EXPECT_FALSE(f.Exists(c.leftover));
            }
            if (*c.kept) {
                EXPECT_EQ(f.File(c.kept), std::string("Subject: left\r\n\r\n") + c.leftover + "\r\n");
            }
        }
        EXPECT_FALSE(f.Exists("Messages/Inbox/SAME 1.EML"));
        f.main.reset();
        modInstance::ReleaseInstanceLock();
    }
}

// A folder in the settings file's place is an error that ends the start, not a first start.
TEST(Startup, AFolderWhereTheSettingsFileBelongsEndsTheStart) {
    ShellFolder f;
    QDir().mkpath(QString::fromStdString(f.dir.file("Corvex.ini")));
    f.Start();
    ASSERT_TRUE(f.ended);
    EXPECT_FALSE(f.main->StartupComplete());
    const auto reports = f.dialogs.prompts(kErrorReportDialog);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("is a folder, not the settings file"), std::string::npos) << reports[0];
    EXPECT_TRUE(QFileInfo(QString::fromStdString(f.dir.file("Corvex.ini"))).isDir());
}

// A damaged paths file would silently point the program at a new empty store: the user is told,
// and the file is kept and never saved over.
TEST(Startup, ADamagedPathsFileIsReportedAndKept) {
    ShellFolder f;
    f.OneAccount();
    const std::string bytes = Utf16("MessageFolder,/elsewhere/Messages\r\n");
    f.dir.write("Paths.ini", bytes);
    f.Start();
    ASSERT_TRUE(f.main->StartupComplete());
    ASSERT_FALSE(f.dialogs.prompts().empty());
    EXPECT_NE(f.dialogs.prompts()[0].find("Paths.ini holds no readable setting"), std::string::npos)
        << f.dialogs.prompts()[0];
    const auto log = f.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
        return l.find("Paths.ini holds no readable setting") != std::string::npos;
    }));
    f.main->ExitProg();
    EXPECT_EQ(f.File("Paths.ini"), bytes);
}

// A program file read whole at start that has grown far past anything its kind holds is damaged
// (a 300 MB note of kept messages held up the start and took gigabytes): it is not read, the start
// goes on, the log names it, and it is left as it is, neither erased nor saved over.
TEST(Startup, AFileFarLargerThanItsKindIsLeftUnreadAndTheStartGoesOn) {
    struct Case {
        const char* file;
        const char* line;
        size_t bound;
    } cases[] = {
        {"KeptMessages.txt", "/home/someone/Messages/Inbox/kept.eml\n", file_bounds::kList},
        {"Paths.ini", "MessageFolder,/elsewhere/Messages\r\n", file_bounds::kSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ShellFolder f;
        f.OneAccount();
        std::string bytes;
        while (bytes.size() <= c.bound) bytes += c.line;
        f.dir.write(c.file, bytes);
        f.Start();
        ASSERT_TRUE(f.main->StartupComplete());
        shell_test::RunUntil([] { return false; }, 300);
        for (const std::string& p : f.dialogs.prompts())
            EXPECT_EQ(p.find("kept in your Inbox"), std::string::npos) << p.substr(0, 200);
        const auto log = f.Log();
        const std::string said = std::string(c.file) + " is " + std::to_string(bytes.size()) + " bytes, far more than";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [&](const std::string& l) { return l.find(said) != std::string::npos; }));
        f.main->ExitProg();
        EXPECT_TRUE(f.File(c.file) == bytes);
    }
}
