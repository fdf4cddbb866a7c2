// Two users' components meeting through one shared folder: publication of each user's shared events
// and the reading of the others' files named in the user list.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "reminders/engine/modShared.h"
#include "shared/cSharedFileSubs.h"

namespace {

// Runs two users' engines one after the other on the same temp folder to check how shared events
// are published to a shared folder and read back from it. SetUp creates the shared folder and a
// user list that names anne and bob around a blank line and a line of spaces. StartAs resets the
// engine and starts it from a runtime folder for each user, writing that user's Zorbel.ini only on
// the first start, so later starts of the same user keep the settings given the first time. Add
// stores an event in the local store and returns it, so a test can still change the event before
// SaveDB, which is what writes the shared file.
class SharedStores : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        shared = dir.path() + "/shared";
        SharedFiles().MkMissingDir(shared);
        dir.write("shared/ZorbelShared.ini", "anne\r\n\r\n   \r\nbob\r\n");
    }
    // Starts the component as one user with his own runtime folder (the settings' home).
    void StartAs(const std::string& user, const std::string& extraSettings = "") {
        modZorbel::Reset();
        modZorbel::SetComponentFolder(dir.path());
        const std::string runtime = dir.path() + "/" + user;
        SharedFiles().MkMissingDir(runtime);
        if (!SharedFiles().FileExists(runtime + "/Zorbel.ini"))
            dir.write(user + "/Zorbel.ini", "OWNER," + user + "\r\nNOAUTOBACKUPS,True\r\n" + extraSettings);
        SharedLog().OverrideLogFilename(runtime + "/Log_Zorbel.txt");
        modZorbel::StartWithPath(runtime);
    }
    EventPtr Add(const std::string& desc, int layer, bool sharedEvent, const std::string& owner = "") {
        auto e = std::make_shared<clsEvent>();
        e->setDesc(desc);
        e->setLayer(layer);
        e->SharedEvent = sharedEvent;
        // An empty owner means the current user's OWNER setting.
        e->setOwner(owner.empty() ? modZorbel::OwnerSetting() : owner);
        e->setDueDate(D(2024, 6, 1));
        modZorbel::LocalDB()->StoreRecord(e);
        return e;
    }
    static std::vector<std::string> Descs(const DbPtr& db) {
        std::vector<std::string> out;
        for (const auto& e : db->AllEvents) out.push_back(e->Desc());
        return out;
    }
    std::string SharedFile(const std::string& user) {
        return testing_support::TempFolder::read(shared + "/Shared_" + user + ".xml");
    }

    std::string shared;
};

}  // namespace

TEST_F(SharedStores, TwoUsersSeeEachOthersSharedEvents) {
    const std::string settings = "SHAREDDATAPATH," + shared + "\r\nNETWORKED,True\r\n";
    StartAs("anne", settings);
    // Category 4 is named Work in anne's table, and bob's side must map that name back.
    ASSERT_TRUE(modZorbel::Layers()->setLayer(4, "Work").ok());
    modZorbel::Layers()->SaveLayers();
    auto team = Add("Team meeting", 4, true);
    Add("Dentist", 2, false);
    // Category 0 is published even though it is not marked shared, under the name Shared, as the
    // checks below show.
    auto zero = Add("Category zero", 0, false);
    auto forBob = Add("For bob", 4, true);
    forBob->ShareWithSpecific = true;
    // ShareNames is matched without regard to case, so BOB lets bob see this event, while an event
    // shared only with carl stays out.
    forBob->ShareNames = "Carl\r\nBOB\r\n";
    auto forCarl = Add("For carl", 4, true);
    forCarl->ShareWithSpecific = true;
    forCarl->ShareNames = "carl\r\n";
    // Owned by zed, so it is not put into anne's file.
    Add("Someone else's", 4, true, "zed");
    auto gone = Add("Deleted shared", 4, true);
    gone->Deleted = true;
    ASSERT_TRUE(modZorbel::LocalDB()->SaveDB());

    // Anne's own file holds what she shares, in her order, each with its category's name.
    auto published = std::make_shared<clsDbXml>();
    published->LoadDB(shared + "/Shared_anne.xml");
    // Dentist, zed's event and the deleted one are left out, and the rest keep the order they were
    // added in.
    EXPECT_EQ(Descs(published), (std::vector<std::string>{"Team meeting", "Category zero", "For bob", "For carl"}));
    EXPECT_EQ(team->SharedLayerName, "Work");
    EXPECT_EQ(zero->SharedLayerName, "Shared");
    // The deleted event still gets its category name filled in, although it is not published.
    EXPECT_EQ(gone->SharedLayerName, "Work");
    EXPECT_EQ(team->IDCode.size(), 6u);
    // Her shared store now reads the others' files only; Bob has none yet.
    DbPtr anneShared = modZorbel::SharedDB();
    EXPECT_EQ(anneShared->DBFilename(), shared + "/Shared_anne.xml");
    EXPECT_TRUE(anneShared->AllEvents.empty());
    // Anne is skipped as the current user, so only bob's file is listed, with a null refresh date
    // because the file does not exist yet.
    ASSERT_EQ(anneShared->FileList(), std::vector<std::string>{shared + "/Shared_bob.xml"});
    EXPECT_TRUE(anneShared->FileDateList()[0].isNull());
    const std::string anneLog = Log();
    EXPECT_NE(anneLog.find("Not loading - belongs to current user (anne)"), std::string::npos);
    EXPECT_NE(anneLog.find(shared + "/Shared_bob.xml not found. Setting null refresh date."), std::string::npos);
    EXPECT_NE(anneLog.find("Setting Database filename to Shared_anne.xml"), std::string::npos);

    // Bob reads Anne's events: the one for Carl stays out, categories map onto his own table.
    StartAs("bob", settings);
    DbPtr bobShared = modZorbel::SharedDB();
    // Loading the list from bob's side skips bob's own name and reads anne's file.
    bobShared->LoadMultiple(shared + "/ZorbelShared.ini");
    EXPECT_EQ(Descs(bobShared), (std::vector<std::string>{"Team meeting", "Category zero", "For bob"}));
    // Bob's table has no Work or Shared entry, so they are added to it as 19 and 18, and the new
    // entry is written to his Zorbel.ini.
    EXPECT_EQ(bobShared->AllEvents[0]->Layer(), 19);
    EXPECT_EQ(modZorbel::Layers()->Layer(19).value(), "Work");
    EXPECT_EQ(bobShared->AllEvents[1]->Layer(), 18);
    EXPECT_EQ(modZorbel::Layers()->Layer(18).value(), "Shared");
    EXPECT_EQ(bobShared->AllEvents[2]->Layer(), 19);
    EXPECT_NE(testing_support::TempFolder::read(dir.path() + "/bob/Zorbel.ini").find("LAYER19,Work\r\n"), std::string::npos);
    EXPECT_EQ(bobShared->AllEvents[0]->Owner(), "anne");

    // Bob publishes; Anne's shared store notices his new file and shows his event.
    Add("Bob's party", 1, true);
    modZorbel::LocalDB()->SaveDB();
    // No settings are passed, but the Zorbel.ini from anne's first start is kept, so the shared
    // path still applies.
    StartAs("anne");
    anneShared = modZorbel::SharedDB();
    anneShared->LoadMultiple(shared + "/ZorbelShared.ini");
    EXPECT_EQ(Descs(anneShared), std::vector<std::string>{"Bob's party"});
    // Just after loading, the stored file dates match, so nothing counts as changed until the date
    // of bob's file is moved.
    EXPECT_FALSE(anneShared->DatabaseChanged());
    ASSERT_TRUE(SharedFiles().SetFileDateTime(shared + "/Shared_bob.xml", QDateTime(QDate(2031, 1, 1), QTime(0, 0))).ok());
    EXPECT_TRUE(anneShared->DatabaseChanged());
}

TEST_F(SharedStores, UserListLinesAreMatchedCheckedAndCounted) {
    // The list mixes case and padding, repeats bob, names that would climb out of the folder or
    // start with a dot, a name with a space, and carl, who has no file yet.
    dir.write("shared/ZorbelShared.ini", " ANNE \r\n\r\nbob\r\n  \r\nbob\r\n../../etc/passwd\r\n.hidden\r\nbob smith\r\ncarl\r\n");
    StartAs("anne", "SHAREDDATAPATH," + shared + "\r\n");
    // Bob's file is a copy of the fixture store.
    dir.write("shared/Shared_bob.xml", testing_support::TempFolder::read(std::string(CORVEX_TEST_DATA) + "/Events.xml"));
    DbPtr db = modZorbel::SharedDB();
    db->LoadMultiple(shared + "/ZorbelShared.ini");
    // Bob listed twice is loaded twice; only the event shared with him (not with anne) of his file
    // is missing: the fixture's first event names bob and carl.
    EXPECT_EQ(db->FileList(), (std::vector<std::string>{shared + "/Shared_bob.xml", shared + "/Shared_bob.xml",
                                                        shared + "/Shared_carl.xml"}));
    EXPECT_EQ(db->RecordCount(), 2);
    EXPECT_FALSE(db->DatabaseChanged());
    // Writing carl's missing file gives it a date where there was none, which counts as a change.
    dir.write("shared/Shared_carl.xml", "");
    EXPECT_TRUE(db->DatabaseChanged());
    const std::string log = Log();
    // Seven lines are not blank: ANNE, bob twice, the three invalid names and carl.
    size_t found = 0;
    for (size_t at = log.find("Found shared database "); at != std::string::npos; at = log.find("Found shared database ", at + 1))
        ++found;
    EXPECT_EQ(found, 7u);  // blank lines name nobody and are not logged
    EXPECT_NE(log.find("Not loading - belongs to current user (anne)"), std::string::npos);
    EXPECT_NE(log.find("Not loading - '../../etc/passwd' is not a valid user ID"), std::string::npos);
    EXPECT_NE(log.find("Not loading - '.hidden' is not a valid user ID"), std::string::npos);
    EXPECT_NE(log.find("Not loading - 'bob smith' is not a valid user ID"), std::string::npos);
}

TEST_F(SharedStores, PublicationKeepsOtherOwnersAndDropsWhatIsNoLongerShared) {
    StartAs("anne", "SHAREDDATAPATH," + shared + "\r\n");
    std::string foreign = testing_support::TempFolder::read(std::string(CORVEX_TEST_DATA) + "/Events.xml");
    // The fixture's second event, made another owner's.
    foreign.erase(foreign.find("<Zorbel2>"), foreign.find("<Zorbel2>", 60) - foreign.find("<Zorbel2>"));
    // The 12-character replacement keeps the text length and makes the owner zoe with a trailing
    // space, which must survive the round trip.
    foreign.replace(foreign.find("<Owner>anne<"), 12, "<Owner>zoe <");
    dir.write("shared/Shared_anne.xml", foreign);
    auto e = Add("Was shared", 3, true);
    modZorbel::LocalDB()->SaveDB();
    auto published = std::make_shared<clsDbXml>();
    published->LoadDB(shared + "/Shared_anne.xml");
    // Anne's publication keeps zoe's record ahead of her own, making two records.
    EXPECT_EQ(published->RecordCount(), 2);
    EXPECT_EQ(published->AllEvents[0]->Owner(), "zoe ");

    // After unsharing and saving again, anne's event is dropped and zoe's record stays.
    e->SharedEvent = false;
    modZorbel::LocalDB()->SaveDB();
    published->LoadDB(shared + "/Shared_anne.xml");
    ASSERT_EQ(published->RecordCount(), 1);
    EXPECT_EQ(published->AllEvents[0]->Owner(), "zoe ");
}

TEST_F(SharedStores, FailedPublicationLeavesTheOwnFileAsItWas) {
    StartAs("anne", "SHAREDDATAPATH," + shared + "\r\n");
    Add("Good", 3, true);
    modZorbel::LocalDB()->SaveDB();
    const std::string before = SharedFile("anne");
    ASSERT_NE(before.find("<Desc>Good</Desc>"), std::string::npos);

    // Category 25 makes publication fail with the logged subscript error, and the event added
    // after it is not published either.
    Add("Broken category", 25, true);
    Add("Later", 3, true);
    EXPECT_TRUE(modZorbel::LocalDB()->SaveDB());  // the local file itself is saved
    // The shared file is exactly what the last good save wrote.
    EXPECT_EQ(SharedFile("anne"), before);
    EXPECT_NE(Log().find("Subscript out of range (9) in SaveDB of module clsDbXml"), std::string::npos);
}

TEST_F(SharedStores, WithoutASharedFolderPublicationGoesToTheRuntimePath) {
    StartAs("anne");
    Add("Mine", 0, false);
    modZorbel::LocalDB()->SaveDB();
    // With no SHAREDDATAPATH the file is written into anne's runtime folder.
    EXPECT_TRUE(SharedFiles().FileExists(dir.path() + "/anne/Shared_anne.xml"));
    // Reading the others' files without a folder setting names the own file without a folder.
    EXPECT_EQ(modZorbel::SharedDB()->DBFilename(), "Shared_anne.xml");
}

TEST_F(SharedStores, AnOwnerThatCannotNameAFileIsNotPublished) {
    modZorbel::Reset();
    modZorbel::SetComponentFolder(dir.path());
    // This owner would name a file two folders above the shared folder.
    dir.write("evil/Zorbel.ini", "OWNER,../../x\r\nNOAUTOBACKUPS,True\r\nSHAREDDATAPATH," + shared + "\r\n");
    SharedLog().OverrideLogFilename(dir.path() + "/evil/Log_Zorbel.txt");
    modZorbel::StartWithPath(dir.path() + "/evil");
    Add("Shared", 0, true);
    // The local save still succeeds; only publication is refused, and the refusal is logged.
    EXPECT_TRUE(modZorbel::LocalDB()->SaveDB());
    EXPECT_FALSE(SharedFiles().FileExists(dir.path() + "/x.xml"));
    EXPECT_FALSE(SharedFiles().FileExists(shared + "/../../x.xml"));
    EXPECT_NE(Log().find("cannot name a shared file"), std::string::npos);
}
