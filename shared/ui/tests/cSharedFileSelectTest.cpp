// The one-call questions: each builds a finished path from the chooser's answer, and a cancel gives
// the caller's fallback (the old folder, or nothing).
#include <gtest/gtest.h>

#include "shared/cSharedLogging.h"
#include "shared/ui/cSHAREDcDlgG.h"
#include "shared/ui/cSharedFileSelect.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "UiTestApp.h"

using platform::DialogAnswer;
using platform::DialogRequest;
using testing_support::ScriptedDialogs;
using testing_support::TempFolder;

namespace {

DialogAnswer Chose(const std::string& path) {
    DialogAnswer a;
    a.text = path;
    return a;
}

DialogAnswer ChoseMany(const std::string& lines) {
    DialogAnswer a;
    a.fields["files"] = lines;
    return a;
}

class FileSelect : public ::testing::Test {
protected:
    FileSelect() { SharedLog().OverrideLogFilename(dir.file("log.txt")); }
    const DialogRequest& last() const { return script.asked().back(); }

    TempFolder dir{true};
    ScriptedDialogs script;
    cSharedFileSelect& select = SharedFileSelect();
};

}  // namespace

// ---------------------------------------------------------------- folder

TEST_F(FileSelect, GetPathAnswersTheOpenedFolderOrKeepsTheOldOne) {
    const std::string old = dir.file("Old");
    script.answer("FileOpen", Chose(dir.file("New/Select path then click OPEN")));
    EXPECT_EQ(select.GetPath(old), dir.file("New"));
    EXPECT_EQ(last().fields.at("initDir"), old);
    EXPECT_EQ(last().defaultText, "Select path then click OPEN");

    // A settings field handed in keeps its folder when the user cancels.
    script.cancel("FileOpen");
    EXPECT_EQ(select.GetPath(old), old);
    EXPECT_EQ(SharedLog().CurrentAction(), "User selected cancel. (20001) in DisplayDialog of module cSHAREDFileSel");

    // The dialog opens in the folder given, less a doubled separator.
    script.cancel("FileOpen");
    EXPECT_EQ(select.GetPath(old + "//"), old + "//");
    EXPECT_EQ(last().fields.at("initDir"), old + "/");
}

// ---------------------------------------------------------------- file to open

TEST_F(FileSelect, GetFileJoinsFolderAndNameOrGivesNothing) {
    script.answer("FileOpen", Chose(dir.file("Export/list.txt")));
    EXPECT_EQ(select.GetFile(dir.file("Export"), "*.txt"), dir.file("Export/list.txt"));
    EXPECT_EQ(last().fields.at("initDir"), dir.file("Export"));
    EXPECT_EQ(last().fields.at("filter"), cSHAREDcDlgG::PlatformFilter("*.txt | *.txt"));

    // Without a mask no filter is offered.
    script.answer("FileOpen", Chose(dir.file("Export/list.txt")));
    select.GetFile(dir.file("Export"));
    EXPECT_EQ(last().fields.at("filter"), cSHAREDcDlgG::PlatformFilter(""));

    script.cancel("FileOpen");
    EXPECT_EQ(select.GetFile(dir.file("Export"), "*.txt"), "");
}

TEST_F(FileSelect, AskForFilenameStartsInTheDefaultFilesFolderWithoutProposingItsName) {
    struct Case {
        std::string defaultFile, initDir;
    } cases[] = {
        {dir.file("Book/contacts.csv"), dir.file("Book/")},
        // The address book passes no file: the dialog opens in the current folder.
        {"", "./"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultFile);
        script.answer("FileOpen", Chose(dir.file("Book/friends.csv")));
        EXPECT_EQ(select.AskForFilename("Select your file", c.defaultFile, "*.csv"), dir.file("Book/friends.csv"));
        EXPECT_EQ(last().title, "Select your file");
        EXPECT_EQ(last().fields.at("initDir"), c.initDir);
        EXPECT_EQ(last().defaultText, "");
        EXPECT_EQ(last().fields.at("filter"), cSHAREDcDlgG::PlatformFilter("*.csv | *.csv"));
    }

    // The pattern is set even when it is empty.
    script.cancel("FileOpen");
    EXPECT_EQ(select.AskForFilename("Select your file", ""), "");
    EXPECT_EQ(last().fields.at("filter"), cSHAREDcDlgG::PlatformFilter(" | "));
}

// ---------------------------------------------------------------- file to save

TEST_F(FileSelect, GetOutputFilenameAddsThePatternsExtensionWhenTheNameLacksIt) {
    // The folders are the dialog's answer only; nothing is written there. Their names matter, because
    // the extension is looked for in the whole path.
    struct Case {
        std::string pattern, chosen, expected;
    } cases[] = {
        {"*.csv", "/exports/emails", "/exports/emails.CSV"},
        {"*.csv", "/exports/emails.csv", "/exports/emails.csv"},
        {"*.csv", "/exports/EMAILS.Csv", "/exports/EMAILS.Csv"},
        {"*.csv", "/exports/my.csv.old", "/exports/my.csv.old"},
        {"*.csv", "/exports/emails.txt", "/exports/emails.txt.CSV"},
        {"*.csv", "/data.csv.d/emails", "/data.csv.d/emails"},
        {"*.Csv", "/exports/emails", "/exports/emails.CSV"},
        // A pattern without a dot gives a lone dot to a path without one.
        {"*", "/exports/emails", "/exports/emails."},
        {"*", "/exports/a.b", "/exports/a.b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " " + c.chosen);
        script.answer("FileSave", Chose(c.chosen));
        EXPECT_EQ(select.GetOutputFilename("Specify your output file", dir.path(), "emails.csv", c.pattern),
                  c.expected);
    }
}

TEST_F(FileSelect, GetOutputFilenameAsksWithPromptFolderNameAndUpperCasedPattern) {
    script.answer("FileSave", Chose(dir.file("Out/emails.csv")));
    EXPECT_EQ(select.GetOutputFilename("Specify your output file", dir.file("Out"), "emails.csv", "*.csv"),
              dir.file("Out/emails.csv"));
    const DialogRequest& r = last();
    EXPECT_EQ(r.kind, "FileSave");
    EXPECT_EQ(r.title, "Specify your output file");
    EXPECT_EQ(r.defaultText, "emails.csv");
    EXPECT_EQ(r.fields.at("initDir"), dir.file("Out"));
    EXPECT_EQ(r.fields.at("filter"), cSHAREDcDlgG::PlatformFilter("*.CSV | *.CSV"));

    script.cancel("FileSave");
    EXPECT_EQ(select.GetOutputFilename("Specify your output file", dir.file("Out"), "emails.csv", "*.csv"), "");
    // A name without a file part is no answer either.
    script.answer("FileSave", Chose(dir.file("Out/")));
    EXPECT_EQ(select.GetOutputFilename("Specify your output file", dir.file("Out"), "emails.csv", "*.csv"), "");
}

// ---------------------------------------------------------------- several files

TEST_F(FileSelect, GetFilesGivesFullPathsInOrder) {
    const std::string mail = dir.file("Mail");
    struct Case {
        const char* name;
        std::string directory;
        std::string chosen;  // one full path a line; empty: cancel
        std::vector<std::string> expected;
    } cases[] = {
        {"two files", dir.file("In"), mail + "/a.eml\n" + mail + "/b.eml",
         {mail + "/a.eml", mail + "/b.eml"}},
        {"three files keep their order", dir.file("In"), mail + "/c.eml\n" + mail + "/a.eml\n" + mail + "/b.eml",
         {mail + "/c.eml", mail + "/a.eml", mail + "/b.eml"}},
        {"one file", dir.file("In"), mail + "/a.eml", {mail + "/a.eml"}},
        {"cancelled", dir.file("In"), "", {}},
        // Without a start folder the chooser hands the folder back apart and every entry is a name.
        {"two files without a start folder", "", mail + "/a.eml\n" + mail + "/b.eml",
         {mail + "/a.eml", mail + "/b.eml"}},
        {"one file without a start folder", "", mail + "/a.eml", {mail + "/a.eml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.chosen.empty()) script.cancel("FileOpen");
        else script.answer("FileOpen", ChoseMany(c.chosen));
        EXPECT_EQ(select.GetFiles(c.directory, "*.eml"), c.expected);
        EXPECT_EQ(last().fields.at("initDir"), c.directory.empty() ? dir.path() : c.directory);
        EXPECT_EQ(last().fields.at("filter"), cSHAREDcDlgG::PlatformFilter("*.eml | *.eml"));
    }
}
