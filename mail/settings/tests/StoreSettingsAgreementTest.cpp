// The mail store sits below the settings catalogue and reads its few keys by name with defaults of
// its own (the folder paths, the age colours, the footer switch, the no-cache switch). These tests
// hold those names and defaults to the catalogue's, so neither can change without the other.
#include <gtest/gtest.h>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/settings/SettingsKeys.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "testing/TempFolder.h"

using keys::Reader;
using testing_support::TempFolder;

namespace {

// Hands the stores to the mail store for one test and takes them back after it.
struct StoresInstalled {
    StoresInstalled(cSHAREDSettings& main, cSHAREDSettings& paths) {
        store_settings::SetMainStore(&main);
        store_settings::SetPathsStore(&paths);
    }
    ~StoresInstalled() {
        store_settings::SetMainStore(nullptr);
        store_settings::SetPathsStore(nullptr);
    }
};

}  // namespace

TEST(StoreSettingsAgreement, FolderKeysAndDefaultsAreTheCatalogues) {
    TempFolder dir(true);
    cSHAREDSettings main, paths;
    StoresInstalled installed(main, paths);

    struct Name {
        const char* storeName;
        const keys::Key* entry;
    };
    for (const Name& n : {Name{store_settings::kMessageFolder, &keys::MessageFolder},
                          Name{store_settings::kFilterFolder, &keys::FilterFolder},
                          Name{store_settings::kDataFolder, &keys::DataFolder}}) {
        SCOPED_TRACE(n.storeName);
        EXPECT_EQ(keys::Lookup(n.storeName, keys::File::Paths).key, n.entry);
    }

    // An empty paths file: what the store falls back to is what the catalogue gives its readers.
    const cSHAREDSettings empty;
    modSubs::ReadMessageFolder();
    modSubs::ReadFilterFolder();
    modSubs::ReadDataFolder();
    EXPECT_EQ(modSubs::MessageStorePath, keys::GetText(empty, keys::MessageFolder).value());
    EXPECT_EQ(modSubs::FilterFolderPath, keys::GetText(empty, keys::FilterFolder).value());
    EXPECT_EQ(modSubs::DataFolderPath, keys::GetText(empty, keys::DataFolder).value());
    // The spam archive's default lies in the store, which makes that folder for it.
    EXPECT_TRUE(SharedFiles().FolderExists(keys::GetText(empty, keys::SpamFolder).value()));

    // What the store keeps back in the paths file reads through the catalogue as the same folders.
    EXPECT_EQ(keys::GetText(paths, keys::MessageFolder).value(), modSubs::MessageStorePath);
    EXPECT_EQ(keys::GetText(paths, keys::FilterFolder).value(), modSubs::FilterFolderPath);
    EXPECT_EQ(keys::GetText(paths, keys::DataFolder).value(), modSubs::DataFolderPath);

    // And a folder stored through the catalogue is the one the store takes.
    const std::string elsewhere = dir.file("Mail store");
    keys::Set(paths, keys::MessageFolder, elsewhere);
    modSubs::ReadMessageFolder();
    EXPECT_EQ(modSubs::MessageStorePath, elsewhere);
    EXPECT_EQ(keys::GetText(paths, keys::SpamFolder).value(), elsewhere + "/SpamBayes");
}

TEST(StoreSettingsAgreement, AgesTweaksAndNoCacheReadAsTheCatalogueSays) {
    TempFolder dir(true);
    cSHAREDSettings main, paths;
    StoresInstalled installed(main, paths);
    const keys::Key* ages[] = {&keys::Age0, &keys::Age1, &keys::Age2};

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store_settings::AgeDays(i), keys::GetLong(main, *ages[i], Reader::Populator).value());
        EXPECT_EQ(store_settings::AgeDays(i), keys::GetLong(main, *ages[i], Reader::Mailer).value());
        EXPECT_EQ(std::to_string(store_settings::AgeDays(i)),
                  keys::GetText(main, *ages[i], Reader::SettingsWindow).value());
    }
    EXPECT_EQ(store_settings::Tweaks(), keys::GetBool(main, keys::Tweaks).value());
    EXPECT_EQ(store_settings::NoCache(), keys::GetBool(main, keys::NoCache, Reader::Shell).value());

    // Values the settings window stores (as digits, under the catalogue's names) reach the store.
    for (int i = 0; i < 3; ++i) keys::Set(main, *ages[i], std::to_string(40 - 10 * i));
    keys::Set(main, keys::Tweaks, true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(store_settings::AgeDays(i), 40 - 10 * i);
    EXPECT_TRUE(store_settings::Tweaks());
}
