/*
 * Checks that a TempFolder built with true serves as the program folder while it lives, and that
 * the earlier folder returns once it is gone.
 */
#include <gtest/gtest.h>

#include "platform/ProgramFolder.h"
#include "testing/TempFolder.h"

using testing_support::TempFolder;

TEST(TempFolder, BecomesProgramFolderAndRestoresIt) {
    std::string before = platform::ProgramFolder();
    {
        TempFolder dir(true);
        EXPECT_EQ(platform::ProgramFolder(), dir.path());
        // The three bytes hold a NUL in the middle, so a write or read that stopped at the first
        // NUL would fail this check.
        std::string f = dir.write("a/b/c.txt", std::string("x\0y", 3));
        EXPECT_EQ(TempFolder::read(f), std::string("x\0y", 3));
    }
    // Checked after the block closes, so the TempFolder's destructor has run.
    EXPECT_EQ(platform::ProgramFolder(), before);
}
