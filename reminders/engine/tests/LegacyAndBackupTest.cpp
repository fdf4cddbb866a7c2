// Old record files converted once into the XML stores, and the weekday backup archives.
#include <gtest/gtest.h>

#include <zip.h>

#include "EngineFixture.h"
#include "platform/Dialogs.h"
#include "reminders/engine/clsDB2.h"
#include "reminders/engine/clsReminder.h"
#include "reminders/engine/modBackupZorbel.h"
#include "shared/cSharedFileSubs.h"

namespace {

// Tests the one-time conversion of fixed-length legacy record files into the XML stores, and the
// zip backups named by weekday. Record fills an event and serializes it with
// clsDB2::TransferObjectToType, always on layer 2 and owned by Single unless told otherwise, so
// tests can concatenate records into a .dat file. ZipNames lists an archive's entry names in
// stored order. The Legacy fixture writes a Zorbel.ini whose data path is the temp folder and
// clears the recorded dialogs. Start points the log into that folder and starts the engine there,
// and calling it again restarts on the same files, which is how the tests check that conversion
// happens only once.
std::string Record(const std::string& id, const std::string& desc, zorbel::Date due, const std::string& owner = "Single",
                   bool deleted = false) {
    clsEvent e;
    e.IDCode = id;
    e.setDesc(desc);
    e.setDueDate(due);
    e.setOwner(owner);
    e.Deleted = deleted;
    e.setLayer(2);
    return clsDB2::TransferObjectToType(e);
}

std::vector<std::string> ZipNames(const std::string& file) {
    std::vector<std::string> names;
    int err = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    // An archive that cannot be opened gives an empty list, so a missing zip shows up as failed
    // expectations.
    if (!z) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    zip_close(z);
    return names;
}

class Legacy : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Clearing the recorded dialogs makes Asked() count only the prompts raised in this test.
        platform::dialogs::Reset();
        zorbel::InstallEngineSteps();
        // OWNER user1 is what a record owned by the exact word Single is read as, and DATAPATH
        // puts the converted and backed-up files in the temp folder.
        dir.write("Zorbel.ini", "OWNER,user1\r\nDATAPATH," + dir.path() + "\r\n");
    }
    void Start() {
        SharedLog().OverrideLogFilename(dir.file("Log_Zorbel.txt"));
        modZorbel::StartWithPath(dir.path());
    }
    std::string File(const std::string& name) { return testing_support::TempFolder::read(dir.file(name)); }
};

}  // namespace

TEST(LegacyRecords, CountRoundsHalvesToEven) {
    // With 498 bytes per record the length is divided and rounded half to even: 249 is half a
    // record and gives 0, 250 is just over half and gives 1, 747 is 1.5 and gives 2, and 498 * 3 +
    // 249 is 3.5 and gives 4.
    EXPECT_EQ(clsDB2::RecordsInLength(0), 0);
    EXPECT_EQ(clsDB2::RecordsInLength(249), 0);
    EXPECT_EQ(clsDB2::RecordsInLength(250), 1);
    EXPECT_EQ(clsDB2::RecordsInLength(747), 2);
    EXPECT_EQ(clsDB2::RecordsInLength(498 * 3 + 249), 4);
}

TEST_F(Legacy, FieldsReadAsStored) {
    // The spaces around the code and before the description are expected to be dropped on load.
    std::string r = Record("  000123 ", "   Word", D(2024, 6, 1));
    // A NUL inside the file name ends it; the rest of the field is ignored.
    const std::string name = "C:\\run.bat";
    // The test treats the 150 bytes from offset 300 as the file name field and blanks them first,
    // so only the written name and the planted bytes differ.
    r.replace(300, 150, std::string(150, ' '));
    r.replace(300, name.size(), name);
    // The name is 10 characters long, so the NUL sits right after it and the x at offset 312 lies
    // past the end and must be ignored.
    r[300 + 10] = '\0';
    r[300 + 12] = 'x';
    // The middle record is marked deleted and is skipped on load, which is why only two events are
    // expected.
    dir.write("one.dat", r + Record("000124", "Gone", D(2024, 6, 1), "Single", true) +
                             Record("000125", "Theirs", D(2024, 6, 2), "single"));
    modZorbel::StartWithPath(dir.path());
    clsDB2 db;
    db.LoadDB(dir.file("one.dat"));
    ASSERT_EQ(db.AllEvents.size(), 2u);
    EXPECT_EQ(db.AllEvents[0]->IDCode, "000123");
    EXPECT_EQ(db.AllEvents[0]->Desc(), "Word");
    EXPECT_EQ(db.AllEvents[0]->Filename, name);
    // The record was written with owner Single, which reads back as the OWNER setting user1.
    EXPECT_EQ(db.AllEvents[0]->Owner(), "user1");
    EXPECT_EQ(db.AllEvents[0]->DueDate(), D(2024, 6, 1));
    EXPECT_EQ(db.AllEvents[0]->SharedLayerName, "Layer 2");
    EXPECT_EQ(db.AllEvents[1]->Owner(), "single");  // only the exact word means the single user
}

TEST_F(Legacy, ConvertedOnceWithOneMessage) {
    // EventWavs.ini maps a record code to a sound file; conversion puts it into the WavFile of the
    // matching event and then deletes the ini, as checked below.
    dir.write("EventWavs.ini", "000002,/sounds/bell.wav\r\n");
    // Four records, one repeating the code 000001 and one with no code, so the converted store
    // should hold three events.
    dir.write("Events.dat", Record("000001", "First", D(2024, 6, 1)) + Record("000002", "Second", D(2024, 6, 2)) +
                                Record("000001", "First again", D(2024, 6, 3)) + Record("", "No code", D(2024, 6, 4)));
    dir.write("Expired.dat", Record("000009", "Long ago", D(2020, 1, 1)));
    Start();
    // Converting both .dat files raises exactly one dialog.
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    const std::string events = File("Events.xml");
    // The later record with a code wins, at the later position; a blank code gets a new one.
    EXPECT_EQ(events.find("<Desc>First</Desc>"), std::string::npos);
    // Descriptions are stored with spaces written as %20, hence the encoded search.
    EXPECT_LT(events.find("Second"), events.find("First%20again"));
    EXPECT_NE(events.find("<WavFile>/sounds/bell.wav</WavFile>"), std::string::npos);
    ASSERT_EQ(modZorbel::LocalDB()->AllEvents.size(), 3u);
    EXPECT_EQ(modZorbel::LocalDB()->AllEvents[2]->IDCode.size(), 6u);
    EXPECT_NE(File("Expired.xml").find("<IDCode>000009</IDCode>"), std::string::npos);
    EXPECT_FALSE(SharedFiles().FileExists(dir.file("EventWavs.ini")));
    EXPECT_TRUE(SharedFiles().FileExists(dir.file("Events.dat")));

    // A second start finds the XML stores and converts nothing, so no dialog is added.
    Start();
    EXPECT_EQ(platform::dialogs::Asked().size(), 1u);

    // Deleting Events.xml converts the events again but keeps the expired events gathered since.
    modZorbel::ExpiredDB()->ReadEvent("000009")->setDesc("Kept since");
    modZorbel::ExpiredDB()->SaveDB();
    SharedFiles().EraseFile(dir.file("Events.xml"));
    // Events.dat is still there, so this start converts again, and the expired store must keep the
    // edited description instead of being rebuilt from Expired.dat.
    Start();
    EXPECT_NE(File("Expired.xml").find("Kept%20since"), std::string::npos);
}

TEST_F(Legacy, BackupListsTheDataFilesThatExist) {
    // The archive name takes its weekday prefix from the fixed clock.
    platform::SetFixedNow(QDateTime(QDate(2024, 5, 13), QTime(10, 0)));  // a Monday
    dir.write("Events.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
    dir.write("Expired.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
    Start();
    const std::string zip = dir.file("Autobackups/Mon Autobackup.zip");
    EXPECT_NE(Log().find("Backup to " + zip + " complete"), std::string::npos);
    EXPECT_NE(Log().find("Data automatically zipped to Autobackups folder in " + dir.path()), std::string::npos);
    auto names = ZipNames(zip);
    // Entries are matched by path suffix because stored names also carry the folder the files came
    // from.
    auto has = [&](const std::string& n) {
        for (const auto& x : names)
            if (x.size() >= n.size() && x.compare(x.size() - n.size(), n.size(), n) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("/Events.xml"));
    EXPECT_TRUE(has("/Expired.xml"));
    EXPECT_TRUE(has("/Zorbel.ini"));
    EXPECT_TRUE(has("/Log_Zorbel.txt"));
    EXPECT_FALSE(has("tasklist.xml"));  // missing files are passed over, not the end of the backup

    dir.write("tasklist.xml", "<tasks/>");
    // Once tasklist.xml exists the manual backup holds five entries, and the label takes the place
    // of Autobackup in the archive name.
    EXPECT_TRUE(modBackupZorbel::BackupDataToZip("Manual"));
    EXPECT_EQ(ZipNames(dir.file("Autobackups/Mon Manual.zip")).size(), 5u);
    EXPECT_EQ(modBackupZorbel::BackupZipName("Manual"), dir.file("Autobackups/Mon Manual.zip"));
}

TEST_F(Legacy, BackupHoldsTheSevenDataFilesInTheirOrder) {
    platform::SetFixedNow(QDateTime(QDate(2024, 5, 17), QTime(10, 0)));  // a Friday
    // The data files move to a data subfolder and automatic backups are turned off, so the archive
    // checked below comes from the manual call.
    dir.write("Zorbel.ini", "OWNER,user1\r\nDATAPATH," + dir.file("data") + "\r\nNOAUTOBACKUPS,TRUE\r\n");
    const std::string header = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";
    dir.write("data/Events.xml", header);
    dir.write("data/Expired.xml", header);
    dir.write("data/Events.dat", "");
    dir.write("data/Expired.dat", "");
    dir.write("data/tasklist.xml", "<tasks/>");
    // A task list beside the runtime settings must not be archived in place of the one in the data
    // folder.
    dir.write("tasklist.xml", "<tasks/>");  // not the one: the task list lies in the data folder
    Start();
    ASSERT_TRUE(modBackupZorbel::BackupDataToZip("Manual"));
    // The archive goes into an Autobackups folder under the data path, not under the runtime
    // folder.
    const auto names = ZipNames(dir.file("data/Autobackups/Fri Manual.zip"));
    // The two XML stores come first, then Zorbel.ini and the log from the runtime folder, then the
    // task list and the two legacy files.
    const std::vector<std::string> wanted = {"data/Events.xml", "data/Expired.xml", "/Zorbel.ini", "/Log_Zorbel.txt",
                                             "data/tasklist.xml", "data/Events.dat", "data/Expired.dat"};
    ASSERT_EQ(names.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        const std::string& n = names[i];
        // Each entry must end with the wanted path at the same index, so the order is checked as
        // well as the set.
        EXPECT_TRUE(n.size() >= wanted[i].size() && n.compare(n.size() - wanted[i].size(), wanted[i].size(), wanted[i]) == 0)
            << i << ": " << n;
    }
}
