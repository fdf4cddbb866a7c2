// The options dialog with its shared user list, and the category editor.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>

#include "reminders/engine/modShared.h"
#include "reminders/windows/frmEditLayers.h"
#include "reminders/windows/frmEvent.h"
#include "reminders/windows/frmMain.h"
#include "reminders/windows/frmOptions.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "WindowsFixture.h"

namespace {

using zorbel::frmOptions;

class Options : public WindowsFixture {
protected:
    // Returns the raw text of Zorbel.ini, so a test can check the file byte for byte, for example
    // that a refused Save leaves it exactly as it was.
    std::string Ini() { return testing_support::TempFolder::read(dir.file("Zorbel.ini")); }
    // Reads a key through modZorbel::Settings(), which is the value held in memory, and gives it
    // back as a string.
    std::string Setting(const char* key) { return modZorbel::Settings().sGet(key).toString(); }
    void StartNetworked(const std::string& owner) {
        // The shared path is given with a trailing slash, and WAVFILE names a four-byte file
        // written here, so the sound path always points at an existing file.
        Start({"OWNER," + owner, "NETWORKED,TRUE", "SHAREDDATAPATH," + dir.path() + "/shared/", "DATAPATH," + dir.path(),
               "NOAUTOBACKUPS,TRUE", "WAVFILE," + dir.write("alarm.wav", "RIFF")});
    }
};

}  // namespace

// The dialog ticks the format the event list and the editor show, and Save without a change leaves
// them showing it; a fresh set-up (no DateStyle) shows the month first.
TEST_F(Options, TheDateFormatTickedIsTheOneInUseAndSaveKeepsIt) {
    zorbel::InstallWindows();
    const std::string sep = SharedDates().DateSeparator();
    struct Case {
        const char* line;  // the DateStyle line of the settings file, or none
        bool dayFirst;
    } cases[] = {{nullptr, false}, {"DATESTYLE,2", false}, {"DATESTYLE,1", true}, {"DATESTYLE,3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no DateStyle");
        // Adding 10 skips the "DATESTYLE," prefix, giving the folders data, data2, data1 and
        // data3. Each case gets its own event file, so the row count of 1 below does not see
        // events from earlier cases.
        const std::string data = dir.file(std::string("data") + (c.line ? c.line + 10 : ""));  // one event file a case
        SharedFiles().MkMissingDir(data);
        std::vector<std::string> ini = {"OWNER,Single", "DATAPATH," + data, "NOAUTOBACKUPS,TRUE", "NOSOUNDS,TRUE"};
        if (c.line) ini.push_back(c.line);
        Start(ini);
        Add(modZorbel::LocalDB(), "Dentist", D(2024, 5, 20))->setRecurring(false);
        modZorbel::LocalDB()->SaveDB();
        // The list column holds month and day only, joined by the system separator, for example
        // "20" + sep + "05" when the day comes first.
        const std::string listed = c.dayFirst ? "20" + sep + "05" : "05" + sep + "20";
        const QString pattern = c.dayFirst ? "DD/MM/YYYY" : "MM/DD/YYYY";
        // A new list window and editor are built on each call, so each pair reflects the settings
        // in force at that moment.
        auto inUse = [&] {
            zorbel::frmMain list;
            list.FillEvents(20);
            auto* rows = Find<QTreeWidget>(&list, "ListEvents");
            EXPECT_EQ(rows->topLevelItemCount(), 1);
            zorbel::frmEvent editor;
            editor.EnsureLoaded();
            // The row check guards topLevelItem(0) when the list is empty; the EXPECT above has
            // already recorded that failure.
            return std::make_pair(rows->topLevelItemCount() ? rows->topLevelItem(0)->text(2).toStdString() : "",
                                  Find<QLabel>(&editor, "lblMonthlyStartDate")->text());
        };
        EXPECT_EQ(inUse(), std::make_pair(listed, pattern));
        frmOptions w;
        EXPECT_EQ(Find<QRadioButton>(&w, "optEuroDate")->isChecked(), c.dayFirst);
        EXPECT_EQ(Find<QRadioButton>(&w, "optUSDate")->isChecked(), !c.dayFirst);
        Click(&w, "cmdSave");
        EXPECT_FALSE(w.Abort);
        EXPECT_EQ(inUse(), std::make_pair(listed, pattern));
        // Re-reading the settings file shows that the saved file, and not only memory, holds the
        // ticked format.
        modZorbel::StartWithPath(dir.path());  // and so it stays once the file is read again
        EXPECT_EQ(inUse(), std::make_pair(listed, pattern));
    }
}

TEST_F(Options, SaveChecksTheIdAndTheSoundAndStoresTheFolders) {
    StartSingle();
    const std::string before = Ini();
    frmOptions w;
    EXPECT_TRUE(Find<QRadioButton>(&w, "optSingle")->isChecked());
    EXPECT_FALSE(Find<QWidget>(&w, "Frame2")->isVisibleTo(&w));
    // In single mode the shared path box shows the data folder with a trailing slash.
    EXPECT_EQ(Find<QLineEdit>(&w, "txtSharedDBPath")->text().toStdString(), dir.path() + "/");
    Type(&w, "txtOwner", "   ");
    Click(&w, "cmdSave");
    // The sound warning comes before the ID message, so the sound check runs first and ticks No
    // Sound even though this Save is refused.
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"Cannot find specified WAV file. Sounds disabled.",
                                                          "You must specify a user ID"}));
    EXPECT_TRUE(Find<QCheckBox>(&w, "chkNoSound")->isChecked());
    EXPECT_EQ(Ini(), before);

    Type(&w, "txtOwner", "Single");
    Type(&w, "txtDatapath", QString::fromStdString(dir.path() + "/data/"));
    Find<QRadioButton>(&w, "optEuroDate")->setChecked(true);
    Click(&w, "cmdSave");
    EXPECT_EQ(script.prompts().size(), 2u);  // "No Sounds" is ticked now: no second warning
    EXPECT_FALSE(w.Abort);
    // The trailing slash is dropped from the data path, both in the setting and in the text box;
    // the shared path keeps its slash.
    EXPECT_EQ(Setting("DataPath"), dir.path() + "/data");
    EXPECT_EQ(Find<QLineEdit>(&w, "txtDatapath")->text().toStdString(), dir.path() + "/data");
    EXPECT_EQ(Setting("DateStyle"), "1");
    EXPECT_TRUE(modZorbel::Settings().sGet("NoSounds").toBool());
    EXPECT_EQ(Setting("SharedDataPath"), dir.path() + "/");
    // The file stores keys in upper case, with CRLF line ends.
    EXPECT_NE(Ini().find("DATAPATH," + dir.path() + "/data\r\n"), std::string::npos);
}

// A fresh install keeps its default alarm sound beside the component: saving the options with it
// leaves sounds on, and the file is a short PCM wave any player takes.
TEST_F(Options, TheShippedAlarmSoundIsFoundByTheSoundCheck) {
    StartSingle();
    // The shipped alarm.wav lives in the component folder, and the dialog's default sound path is
    // built from that folder.
    modZorbel::SetComponentFolder(CORVEX_BIN_DIR);
    frmOptions w;
    EXPECT_EQ(Find<QLineEdit>(&w, "txtAlarmWav")->text().toStdString(), std::string(CORVEX_BIN_DIR) + "/alarm.wav");
    Click(&w, "cmdSave");
    // front() is evaluated only when the expectation fails, that is, only when prompts is not
    // empty.
    EXPECT_TRUE(script.prompts().empty()) << script.prompts().front();
    EXPECT_FALSE(Find<QCheckBox>(&w, "chkNoSound")->isChecked());
    EXPECT_FALSE(modZorbel::Settings().sGet("NoSounds", Variant(false)).toBool());

    const std::string wav = testing_support::TempFolder::read(std::string(CORVEX_BIN_DIR) + "/alarm.wav");
    // The offsets below assume the 44-byte header layout, with fmt at 12 and the data chunk at 36.
    ASSERT_GT(wav.size(), 44u);
    // The bytes are read little-endian, and the uint8_t cast stops bytes above 127 from
    // sign-extending.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(wav[at])) | unsigned(uint8_t(wav[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u) << "PCM";
    const unsigned channels = u16(22), rate = u32(24), bits = u16(34);
    // The byte rate must equal rate × channels × bits / 8; for example, 22050 Hz mono 16-bit gives
    // 44100.
    EXPECT_EQ(u32(28), rate * channels * bits / 8);
    EXPECT_EQ(wav.substr(36, 4), "data");
    // The data size equals everything after the header, so the file holds no extra chunks.
    EXPECT_EQ(u32(40), wav.size() - 44);
    // Duration is data bytes divided by byte rate; for example, 44100 bytes at 44100 per second is
    // 1 second.
    const double seconds = double(u32(40)) / u32(28);
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 3.0);
}

TEST_F(Options, OwnerAndModeChangesReachTheStoredEvents) {
    StartNetworked("Dad");
    dir.write("shared/ZorbelShared.ini", "Dad\r\n");
    DbPtr local = modZorbel::LocalDB();
    Add(local, "Dad's", D(2024, 6, 1), "Dad")->SharedEvent = true;
    Add(local, "Old single", D(2024, 6, 2), "Single");
    Add(local, "Anne's", D(2024, 6, 3), "Anne");
    local->SaveDB();
    // The shared store holds its own copy of Dad's event, beside the local one marked SharedEvent.
    Add(modZorbel::SharedDB(), "Dad's shared copy", D(2024, 6, 1), "Dad");

    frmOptions w;
    EXPECT_TRUE(Find<QRadioButton>(&w, "optNetworked")->isChecked());
    EXPECT_EQ(Find<QListWidget>(&w, "lstUsers")->count(), 1);
    Type(&w, "txtOwner", "Fred");
    // The path is typed without a trailing slash; Save adds it, as the next check shows.
    Type(&w, "txtSharedDBPath", QString::fromStdString(dir.path() + "/shared"));
    Click(&w, "cmdSave");
    EXPECT_EQ(Setting("Owner"), "Fred");
    EXPECT_EQ(Setting("SharedDataPath"), dir.path() + "/shared/");
    // The rename moves events owned by the old owner and by "Single" to Fred, while Anne's event
    // keeps its owner.
    EXPECT_EQ(local->AllEvents[0]->Owner(), "Fred");
    EXPECT_EQ(local->AllEvents[1]->Owner(), "Fred");
    EXPECT_EQ(local->AllEvents[2]->Owner(), "Anne");
    // The shared event is written to the new owner's shared file, with its apostrophe stored as
    // %27.
    EXPECT_NE(testing_support::TempFolder::read(dir.file("shared/Shared_Fred.xml")).find("Dad%27s"), std::string::npos);

    frmOptions single;
    // Switching to single mode sets the owner to Single and moves every local event to it, Anne's
    // included.
    Find<QRadioButton>(&single, "optSingle")->setChecked(true);
    Click(&single, "cmdSave");
    EXPECT_EQ(Setting("Owner"), "Single");
    for (const auto& e : local->AllEvents) EXPECT_EQ(e->Owner(), "Single");
    EXPECT_FALSE(modZorbel::Settings().sGet("Networked").toBool());
}

TEST_F(Options, SharedUserList) {
    StartNetworked("Fred");
    dir.write("shared/ZorbelShared.ini", "Fred\r\nAnne\r\n");
    frmOptions w;
    auto* users = Find<QListWidget>(&w, "lstUsers");
    ASSERT_EQ(users->count(), 2);
    Type(&w, "txtOwner", "fred");
    Click(&w, "cmdAddUser");
    // Adding an ID that differs from an existing one only by case leaves one entry, spelled as
    // typed, after Anne.
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("shared/ZorbelShared.ini")), "Anne\r\nfred\r\n");

    // An ID that would name a file outside the shared folder is refused.
    for (const char* bad : {"../evil", ".hidden", "a b"}) {
        Type(&w, "txtOwner", bad);
        Click(&w, "cmdAddUser");
        // Each bad ID goes through both Add User and Save: three IDs times two clicks give the six
        // prompts. Neither the list file nor Owner changes.
        Click(&w, "cmdSave");
    }
    EXPECT_EQ(script.prompts().size(), 6u);
    EXPECT_EQ(script.prompts()[0].find("A user ID may hold only letters"), 0u);
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("shared/ZorbelShared.ini")), "Anne\r\nfred\r\n");
    EXPECT_EQ(Setting("Owner"), "Fred");

    Click(&w, "cmdDel");  // nothing selected: no question
    EXPECT_EQ(script.prompts().size(), 6u);
    // Item 0 is Anne, the first line of the file, and the Yes answer confirms the delete question.
    users->item(0)->setSelected(true);
    script.answerMsgBox(platform::vbYes);
    Click(&w, "cmdDel");
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("shared/ZorbelShared.ini")), "fred\r\n");

    Type(&w, "txtOwner", "Bob");
    Type(&w, "txtSharedDBPath", "");
    // With the shared path box empty, adding a user is refused with a message.
    Click(&w, "cmdAddUser");
    EXPECT_EQ(script.prompts().back(), "You need to supply the shared data path before you can add users to it.");

    // Reload reads the list of the folder typed; the setting changes only on Save.
    dir.write("other/ZorbelShared.ini", "X\r\nY\r\n");
    Type(&w, "txtSharedDBPath", QString::fromStdString(dir.path() + "/other"));
    // The count of 2 comes from the other folder's X and Y.
    Click(&w, "cmdReload");
    EXPECT_EQ(users->count(), 2);
    EXPECT_EQ(Setting("SharedDataPath"), dir.path() + "/shared/");
    w.close();
    // Closing without Save sets Abort.
    EXPECT_TRUE(w.Abort);
}

TEST_F(Options, CategoryEditorRenamesTheUsersCategories) {
    StartSingle();
    {
        zorbel::frmEditLayers w;
        EXPECT_EQ(Find<QLineEdit>(&w, "txtDesc0")->text(), "Shared");
        // Layer 0 starts as "Shared" and layer 20 as "All Categories".
        EXPECT_EQ(Find<QLineEdit>(&w, "txtDesc20")->text(), "All Categories");
        Type(&w, "txtDesc5", " Family ");
        Type(&w, "txtDesc0", "Everyone");
        Type(&w, "txtDesc7", "");
        // Accept stores the text exactly as typed, spaces included, and also takes a new name for
        // layer 0.
        Click(&w, "cmdAccept");
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(Setting("Layer5"), " Family ");
    EXPECT_EQ(Setting("Layer0"), "Everyone");
    // Once the names are reloaded, they show trimmed, layer 0 shows "Shared" again despite its
    // stored setting, and an emptied name stays empty.
    modZorbel::Layers()->LoadLayers();
    {
        zorbel::frmEditLayers w;
        EXPECT_EQ(Find<QLineEdit>(&w, "txtDesc5")->text(), "Family");
        EXPECT_EQ(Find<QLineEdit>(&w, "txtDesc0")->text(), "Shared");
        EXPECT_EQ(Find<QLineEdit>(&w, "txtDesc7")->text(), "");
        Type(&w, "txtDesc5", "Changed");
        // Abort discards the typed change, so the stored name is still " Family ".
        Click(&w, "cmdAbort");
    }
    EXPECT_EQ(Setting("Layer5"), " Family ");
}
