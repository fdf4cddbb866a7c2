// Category names and their mapping for shared events; the default alarm sound and the sound list.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "reminders/engine/clsLayers.h"
#include "reminders/engine/clsSounds.h"
#include "shared/cSharedFileSubs.h"

namespace {

// Each test starts the component in the fixture's folder dir and works on the category table that
// Main loaded there.
class Categories : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        modZorbel::StartWithPath(dir.path());  // names the settings file, loads the table
        layers = modZorbel::Layers();
    }
    // Returns the whole "KEY,value" line for key, or "" when it is absent. The search needs CR LF
    // before the key, so the file's first line never matches. For example,
    // "\r\nLAYER19,Shared\r\n" gives "LAYER19,Shared".
    std::string SavedLine(const std::string& key) {
        const std::string text = testing_support::TempFolder::read(dir.file("Zorbel.ini"));
        const size_t at = text.find("\r\n" + key + ",");
        if (at == std::string::npos) return "";
        const size_t end = text.find("\r\n", at + 2);
        return text.substr(at + 2, end - at - 2);
    }
    std::shared_ptr<clsLayers> layers;
};

}  // namespace

TEST_F(Categories, FreshTableHasTheFixedAndDefaultNames) {
    // Indices 0 and 20 hold fixed names and 1 to 19 the defaults; 21 and -1 are out of range.
    EXPECT_EQ(layers->Layer(0).value(), "Shared");
    EXPECT_EQ(layers->Layer(1).value(), "Layer 1");
    EXPECT_EQ(layers->Layer(19).value(), "Layer 19");
    EXPECT_EQ(layers->Layer(20).value(), "All Categories");
    EXPECT_EQ(layers->Layer(21).error().number, errs::SubscriptRange);
    EXPECT_EQ(layers->setLayer(-1, "x").error().number, errs::SubscriptRange);
}

TEST_F(Categories, SeekFindsNamesCaseBlindAndTrimmed) {
    EXPECT_EQ(layers->SeekLayerIndex("layer 3"), 3);
    EXPECT_EQ(layers->Layer(3).value(), "Layer 3");
    ASSERT_TRUE(layers->setLayer(5, "Work").ok());
    EXPECT_EQ(layers->SeekLayerIndex("  work  "), 5);
    EXPECT_EQ(layers->SeekLayerIndex("All Categories"), 20);
    // Finding an existing name writes nothing, so no LAYER19 line exists.
    EXPECT_EQ(SavedLine("LAYER19"), "");  // nothing was taken, so nothing saved
}

TEST_F(Categories, NewNameTakesTheHighestFreeUserCategoryAndIsSaved) {
    // "Shared" is never found at index 0: it becomes a user category of its own.
    EXPECT_EQ(layers->SeekLayerIndex("Shared"), 19);
    // The new name took the highest free index, 19, and was written to the settings file at once.
    EXPECT_EQ(SavedLine("LAYER19"), "LAYER19,Shared");
    ASSERT_TRUE(layers->setLayer(18, "Home").ok());
    ASSERT_TRUE(layers->setLayer(17, "layer 17").ok());  // differs from the default in case: not free
    // With 19, 18 and 17 taken, the next new name lands at 16.
    EXPECT_EQ(layers->SeekLayerIndex("Work"), 16);
    EXPECT_EQ(SavedLine("LAYER16"), "LAYER16,Work");
    EXPECT_EQ(SavedLine("LAYER0"), "LAYER0,Shared");
    EXPECT_EQ(SavedLine("LAYER20"), "LAYER20,All Categories");

    // Once every user index from 1 to 19 is renamed, none is free: the search returns -1 and
    // leaves the file unchanged.
    for (int i = 1; i <= 19; ++i) ASSERT_TRUE(layers->setLayer(i, "Mine " + std::to_string(i)).ok());
    const std::string before = testing_support::TempFolder::read(dir.file("Zorbel.ini"));
    EXPECT_EQ(layers->SeekLayerIndex("Brand new"), -1);
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("Zorbel.ini")), before);
}

TEST_F(Categories, LoadRestoresTheFixedEntriesAndReadsTheUsersNames) {
    ASSERT_TRUE(layers->setLayer(0, "Zero").ok());
    ASSERT_TRUE(layers->setLayer(7, "Garden").ok());
    // A new clsLayers reads the saved file; index 0 comes back as "Shared" although "Zero" was
    // saved.
    layers->SaveLayers();
    clsLayers again;
    again.LoadLayers();
    EXPECT_EQ(again.Layer(0).value(), "Shared");
    EXPECT_EQ(again.Layer(7).value(), "Garden");
    EXPECT_EQ(again.Layer(20).value(), "All Categories");
}

TEST_F(Categories, DefaultWavFileFallsBackToTheComponentsSound) {
    // As the expected value shows, dir serves as the component folder here.
    const std::string fallback = dir.file("alarm.wav");
    EXPECT_EQ(modFunctions::DefaultWavFile(), fallback);
    const std::string chosen = dir.write("sounds/bell.wav", "RIFF");
    modZorbel::Settings().sSet("WavFile", Variant(chosen));
    EXPECT_EQ(modFunctions::DefaultWavFile(), chosen);
    ASSERT_TRUE(SharedFiles().EraseFile(chosen));
    EXPECT_EQ(modFunctions::DefaultWavFile(), fallback);
    // When the chosen file is gone, the fallback is also written back to the WavFile setting.
    EXPECT_EQ(modZorbel::Settings().sGet("WavFile").toString(), fallback);
}

TEST_F(Categories, SoundListGivesEachEventItsFileOnceRead) {
    // Keys are matched trimmed, and only the text up to the comma after the key is taken as the
    // file.
    dir.write("EventWavs.ini",
              "123456,/sounds/bell.wav\r\n"
              " 222222 ,/sounds/a,b.wav\r\n"
              "nocomma\r\n"
              "333333,/sounds/last.wav");
    clsSounds sounds;
    EXPECT_EQ(sounds.GetWavName("123456"), "/sounds/bell.wav");
    EXPECT_EQ(sounds.GetWavName("222222"), "/sounds/a");  // a comma in the name cuts it
    EXPECT_EQ(sounds.GetWavName(" 123456 "), "/sounds/bell.wav");
    EXPECT_EQ(sounds.GetWavName("333333"), dir.file("alarm.wav"));  // last line lacks its CR LF
    EXPECT_EQ(sounds.GetWavName("999999"), dir.file("alarm.wav"));
    // Rewriting the list after the first lookup has no effect on this object.
    dir.write("EventWavs.ini", "999999,/sounds/later.wav\r\n");
    EXPECT_EQ(sounds.GetWavName("999999"), dir.file("alarm.wav"));  // the list is read once

    // Lines ended by LF or CR alone (a hand edit) end as in every settings file.
    dir.write("EventWavs.ini", "123456,/sounds/bell.wav\n222222,/sounds/gong.wav\r333333,/sounds/last.wav\r\n");
    clsSounds edited;
    EXPECT_EQ(edited.GetWavName("123456"), "/sounds/bell.wav");
    EXPECT_EQ(edited.GetWavName("222222"), "/sounds/gong.wav");
    // Here the last line ends with a line break, so it is found, unlike 333333 above.
    EXPECT_EQ(edited.GetWavName("333333"), "/sounds/last.wav");
}
