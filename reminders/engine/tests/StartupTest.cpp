// Start-up: settings, the owner decision, where the stores live, legacy conversion, backups, the
// expiry pass; shut-down: windows and settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "EngineFixture.h"
#include "platform/Dialogs.h"
#include "shared/cSharedFileSubs.h"
#include "testing/FileFaults.h"

namespace {

// Each test gets a temporary folder with runtime and component subfolders. The engine's legacy
// conversion, zip backup and expiry steps are replaced by recorders, so tests check what start-up
// asked for without real conversions or archives.
class Startup : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        runtime = dir.path() + "/runtime";
        component = dir.path() + "/component";
        SharedFiles().MkMissingDir(runtime);
        SharedFiles().MkMissingDir(component);
        // The component folder is set before every Start; the tests that make it unwritable depend
        // on start-up looking at this folder.
        modZorbel::SetComponentFolder(component);
        platform::dialogs::Reset();
        modZorbel::Steps steps;
        // The stub also writes an XML header to the target, so the file exists afterwards. This is
        // why a second Start finds Events.xml and converts nothing more.
        steps.ConvertLegacy = [this](const std::string& legacy, const std::string& xml, bool expired) {
            conversions.push_back(legacy + " -> " + xml + (expired ? " (expired)" : ""));
            SharedFiles().WriteTextFile(xml, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
        };
        // Returning true reports the backup as made; the recorded kind, such as "Autobackup", is
        // what the tests compare.
        steps.BackupDataToZip = [this](const std::string& kind) {
            backups.push_back(kind);
            return true;
        };
        // Counts expiry passes, and the tests expect exactly one for each Start.
        steps.UpdateAllEvents = [this] { ++expiryPasses; };
        modZorbel::SetSteps(steps);
    }
    void Start() {
        // The log goes into the runtime folder before start-up, so this run's lines land where the
        // test reads them.
        SharedLog().OverrideLogFilename(runtime + "/Log_Zorbel.txt");
        modZorbel::StartWithPath(runtime);
    }
    std::string Ini() { return testing_support::TempFolder::read(runtime + "/Zorbel.ini"); }
    // Each line is searched for from where the previous one was found, so the lines must appear in
    // the given order. Searching "B A B" for {"A", "B"} finds A at 2 and then B at 4, giving true.
    // A line repeated in the list can match the same occurrence again.
    bool InOrder(const std::string& log, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const auto& l : lines) {
            at = log.find(l, at);
            if (at == std::string::npos) return false;
        }
        return true;
    }

    std::string runtime, component;
    std::vector<std::string> conversions, backups;
    int expiryPasses = 0;
};

}  // namespace

// Start-up without a settings file forces single-user mode and writes OWNER Single with DATAPATH
// set to the runtime path.
TEST_F(Startup, FirstStartForcesSingleUserModeInTheRuntimePath) {
    EXPECT_FALSE(modZorbel::Initialised());
    Start();
    EXPECT_TRUE(modZorbel::Initialised());
    EXPECT_TRUE(InOrder(Log(), {"Zorbel Startup", "Options loaded", "Loading category names", "Forcing single user mode",
                                "Shared DB file: Shared_Single.xml", "DB file: " + runtime + "/Events.xml",
                                "Expired DB file: " + runtime + "/Expired.xml", "Local events loaded",
                                "Expired events loaded", "Data automatically zipped to Autobackups folder in " + runtime}));
    EXPECT_EQ(Ini(), "OWNER,Single\r\nDATAPATH," + runtime + "\r\n");
    EXPECT_EQ(modZorbel::LocalEventsFile(), runtime + "/Events.xml");
    EXPECT_TRUE(modZorbel::LocalDB()->IsEventsDB);
    EXPECT_TRUE(modZorbel::ExpiredDB()->IsExpiredDB);
    EXPECT_TRUE(modZorbel::SharedDB()->IsSharedDB);
    EXPECT_EQ(modZorbel::Layers()->Layer(20).value(), "All Categories");
    EXPECT_EQ(backups, std::vector<std::string>{"Autobackup"});
    EXPECT_EQ(expiryPasses, 1);

    // Each run makes new stores; a second start does not force again.
    auto firstLocal = modZorbel::LocalDB();
    // The second start reads the settings the first one wrote, so it logs "Not forcing" and runs a
    // second expiry pass.
    Start();
    EXPECT_NE(modZorbel::LocalDB(), firstLocal);
    EXPECT_NE(Log().find("Not forcing single user mode"), std::string::npos);
    EXPECT_EQ(expiryPasses, 2);
}

// NOAUTOBACKUPS read as -1, despite the spaces, turns the backup off. The settings file is
// compared byte for byte to show start-up left it untouched.
TEST_F(Startup, OwnerSetAndNoDataPathKeepsTheStoresInTheRuntimePath) {
    dir.write("runtime/Zorbel.ini", "OWNER,anne\r\nNOAUTOBACKUPS, -1 \r\n");
    dir.write("runtime/Events.xml", testing_support::TempFolder::read(std::string(CORVEX_TEST_DATA) + "/Events.xml"));
    Start();
    const std::string log = Log();
    EXPECT_NE(log.find("Not forcing single user mode"), std::string::npos);
    EXPECT_NE(log.find("Autobackups disabled"), std::string::npos);
    EXPECT_TRUE(backups.empty());
    EXPECT_EQ(modZorbel::LocalEventsFile(), runtime + "/Events.xml");
    EXPECT_EQ(modZorbel::LocalDB()->RecordCount(), 2);
    EXPECT_EQ(Ini(), "OWNER,anne\r\nNOAUTOBACKUPS, -1 \r\n");  // start-up wrote nothing
}

// An empty DATAPATH value gives the same store location as no DATAPATH line at all.
TEST_F(Startup, BlankDataPathMeansTheRuntimePath) {
    dir.write("runtime/Zorbel.ini", "OWNER,anne\r\nDATAPATH,\r\n");
    Start();
    EXPECT_EQ(modZorbel::LocalEventsFile(), runtime + "/Events.xml");
}

// A value that is not a number is reported with the module name in the log and does not turn the
// backup off.
TEST_F(Startup, AWordInNoAutoBackupsIsLoggedAndTheBackupRuns) {
    dir.write("runtime/Zorbel.ini", "OWNER,anne\r\nNOAUTOBACKUPS,maybe\r\n");
    Start();
    EXPECT_EQ(backups, std::vector<std::string>{"Autobackup"});
    EXPECT_NE(Log().find("in Main of module modZorbel"), std::string::npos);
}

TEST_F(Startup, UnwritableComponentFolderLeavesTheDataInTheRuntimePath) {
    {
        testing_support::FileFaults faults;
        // Failing every open below the component folder makes start-up keep the data in the
        // runtime path and record that path.
        faults.fail(platform::FileOp::Open, component + "/", EACCES);
        Start();
    }
    EXPECT_EQ(Ini(), "OWNER,Single\r\nDATAPATH," + runtime + "\r\n");
    EXPECT_EQ(modZorbel::LocalEventsFile(), runtime + "/Events.xml");

    // An older set-up that kept its events beside a component folder that can no longer be written:
    // they are carried over and used from the runtime path.
    modZorbel::Reset();
    modZorbel::SetComponentFolder(component);
    dir.write("runtime/Zorbel.ini", "OWNER,anne\r\nDATAPATH," + component + "\r\n");
    dir.write("component/Events.xml", testing_support::TempFolder::read(std::string(CORVEX_TEST_DATA) + "/Events.xml"));
    // Erasing the runtime Events.xml left by the first start means the two records counted below
    // can only come from the component folder's copy.
    SharedFiles().EraseFile(runtime + "/Events.xml");
    {
        testing_support::FileFaults faults;
        // Only opening this one path fails, so component/Events.xml can still be read.
        faults.fail(platform::FileOp::Open, component + "/.zorbel", EACCES);
        Start();
    }
    EXPECT_EQ(modZorbel::LocalEventsFile(), runtime + "/Events.xml");
    EXPECT_EQ(modZorbel::LocalDB()->RecordCount(), 2);
}

// Only Events.dat exists, yet both files are converted, the expired one marked as such, and the
// user sees one message.
TEST_F(Startup, LegacyFilesAreConvertedOnceWithOneMessage) {
    dir.write("runtime/Zorbel.ini", "OWNER,anne\r\n");
    dir.write("runtime/Events.dat", "old");
    Start();
    ASSERT_EQ(conversions.size(), 2u);
    EXPECT_EQ(conversions[0], runtime + "/Events.dat -> " + runtime + "/Events.xml");
    EXPECT_EQ(conversions[1], runtime + "/Expired.dat -> " + runtime + "/Expired.xml (expired)");
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(platform::dialogs::Asked()[0].title, "Zorbel2");
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt.find("Your Zorbel2 database has been converted to the new XML format (events.xml)\r\n"), 0u);

    // The stub wrote both XML files, so a second start converts nothing and asks nothing.
    Start();
    EXPECT_EQ(conversions.size(), 2u);
    EXPECT_EQ(platform::dialogs::Asked().size(), 1u);
}

// With Events.xml already present, only Expired.xml is made, and no message is shown.
TEST_F(Startup, OnlyTheMissingExpiredFileIsConvertedSilently) {
    dir.write("runtime/Zorbel.ini", "OWNER,anne\r\n");
    dir.write("runtime/Events.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
    dir.write("runtime/Events.dat", "old");
    dir.write("runtime/Expired.dat", "old");
    Start();
    ASSERT_EQ(conversions.size(), 1u);
    EXPECT_EQ(conversions[0], runtime + "/Expired.dat -> " + runtime + "/Expired.xml (expired)");
    EXPECT_TRUE(platform::dialogs::Asked().empty());
}

TEST_F(Startup, ShutDownUnloadsAllButTheFirstTwoWindowsAndSavesTheSettings) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // QApplication keeps references to argc and argv, so both stay in scope for its whole life;
    // widgets need the application to exist.
    QApplication app(argc, argv);
    Start();
    std::vector<QPointer<QWidget>> windows;
    for (int i = 0; i < 5; ++i) {
        windows.emplace_back(new QWidget);
        modZorbel::WindowLoaded(windows.back());
    }
    modZorbel::Settings().sSet("MainWindowWidth", Variant(9000));
    modZorbel::ShutDownAll();
    // QPointer turns null when its widget is deleted, which shows which windows the shut-down
    // removed.
    EXPECT_TRUE(!windows[0].isNull() && !windows[1].isNull());
    EXPECT_TRUE(windows[2].isNull() && windows[3].isNull() && windows[4].isNull());
    EXPECT_EQ(modZorbel::LoadedWindowCount(), 2);
    // The setting is saved under its upper-case key, with the number surrounded by spaces.
    EXPECT_NE(Ini().find("MAINWINDOWWIDTH, 9000 \r\n"), std::string::npos);
    modZorbel::ShutDownAll();
    EXPECT_EQ(modZorbel::LoadedWindowCount(), 2);
    // The two windows the shut-down kept are deleted here, before the QApplication goes out of
    // scope.
    delete windows[0].data();
    delete windows[1].data();
}
