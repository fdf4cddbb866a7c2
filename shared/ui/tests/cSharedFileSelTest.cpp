// The path picker: what it hands the dialog object, how it splits the answer into folder and name,
// and how a cancel or a failing dialog is logged and leaves the last choice alone.
#include <gtest/gtest.h>

#include <functional>

#include "shared/cSharedLogging.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/cSHAREDcDlgG.h"
#include "shared/ui/cSharedFileSel.h"
#include "shared/ui/cSharedLang.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "UiTestApp.h"

using platform::DialogAnswer;
using platform::DialogRequest;
using testing_support::ScriptedDialogs;
using testing_support::TempFolder;

namespace {

// English instruction that GetPath proposes in the name box; a loaded language file keyed by this
// exact text replaces it, as the German test shows.
const char* const kInstruction = "Select path then click OPEN";
// Exact action line the logger holds after a cancel; the cases below expect it from open, save and
// multiple-selection dialogs alike, and from a dialog nobody answered.
const char* const kCancelLine = "User selected cancel. (20001) in DisplayDialog of module cSHAREDFileSel";

// Single-selection answer: the whole chosen path travels in the answer text, and the picker splits
// it into folder and name.
DialogAnswer Chose(const std::string& path) {
    DialogAnswer a;
    a.text = path;
    return a;
}

// Multiple-selection answer: full paths joined by newlines go into the files field, one path per
// line.
DialogAnswer ChoseMany(const std::string& lines) {
    DialogAnswer a;
    a.fields["files"] = lines;
    return a;
}

// Parses the flags field as a decimal number; at() throws if the field is absent and stol throws
// on non-numeric text, so either aborts the test rather than passing silently.
long RequestFlags(const DialogRequest& r) { return std::stol(r.fields.at("flags")); }

// A program folder and a log of its own; the log's buffer starts empty so a test can count lines.
class FileSel : public ::testing::Test {
protected:
    // The log is redirected before the flush, so anything already buffered is written into the
    // temporary folder rather than the previous log file.
    FileSel() {
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        SharedLog().WriteActionsToLog();
    }
    // Calls back() on the request list, so it may only be used after at least one dialog has been
    // asked for.
    const DialogRequest& last() const { return script.asked().back(); }

    TempFolder dir{true};
    // Answers are queued per dialog kind; pending() counts queued answers that no dialog consumed.
    ScriptedDialogs script;
};

}  // namespace

// ---------------------------------------------------------------- cancel and failure

TEST_F(FileSel, CancelOrFailureInEveryDialogIsLoggedOnceAndKeepsTheLastChoice) {
    struct Case {
        const char* name;
        const char* kind;
        std::function<DialogAnswer()> answer;  // none: nobody answers, which is a cancel too
        std::string line;
        std::function<void(cSharedFileSel&)> run;
    };
    // A dialog failure rather than a cancel: the answer carries the platform's return value and an
    // extended error code.
    DialogAnswer failure;
    failure.fields = {{"apiReturn", "2"}, {"extendedError", "0x3002"}};
    // The expected log code is the extended error combined with kDialogErrorBase by bitwise OR, so
    // the line follows that constant.
    const std::string failureLine = " (" + std::to_string(0x3002 | cSHAREDcDlg::kDialogErrorBase) +
                                    ") in DisplayDialog of module cSHAREDFileSel";
    // The caller's multiple-selection outputs start non-empty, so a cancel that cleared or rewrote
    // them would show; the lambdas capture them by reference.
    std::string multiDir = "/in";
    std::vector<std::string> multiFiles{"kept"};
    long multiCount = 1;
    auto cancel = [] {
        DialogAnswer a;
        a.cancelled = true;
        return a;
    };
    const Case cases[] = {
        {"GetPath", "FileOpen", cancel, kCancelLine, [](cSharedFileSel& s) { s.GetPath(); }},
        {"GetFilename", "FileOpen", cancel, kCancelLine, [](cSharedFileSel& s) { s.GetFilename(); }},
        {"GetOutputFile", "FileSave", cancel, kCancelLine,
         [](cSharedFileSel& s) { s.GetOutputFile("Save", "new.txt"); }},
        {"GetMultiFiles", "FileOpen", cancel, kCancelLine,
         [&](cSharedFileSel& s) { s.GetMultiFiles(multiDir, multiFiles, multiCount, 0); }},
        {"unanswered Open", "FileOpen", nullptr, kCancelLine, [](cSharedFileSel& s) { s.GetFilename(); }},
        {"failing Open", "FileOpen", [&] { return failure; }, failureLine, [](cSharedFileSel& s) { s.GetFilename(); }},
        {"failing Save", "FileSave", [&] { return failure; }, failureLine,
         [](cSharedFileSel& s) { s.GetOutputFile("Save", "new.txt"); }},
    };
    // Each case uses a new picker whose first save succeeds, giving it a previous choice (folder
    // dir/out, name first.txt) that the failing dialog must leave alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cSharedFileSel sel;
        script.answer("FileSave", Chose(dir.file("out/first.txt")));
        sel.GetOutputFile("Save", "first.txt");
        ASSERT_FALSE(sel.Cancelled);
        // Flushing after the successful save means the single buffered line counted later can only
        // come from the cancelled or failing dialog.
        SharedLog().WriteActionsToLog();
        ASSERT_EQ(SharedLog().BufferedCount(), 0);

        // An empty std::function tests false, so the unanswered case queues nothing and the dialog
        // finds no answer.
        if (c.answer) script.answer(c.kind, c.answer());
        c.run(sel);

        // Cancelled is set, but folder, name and OutputFile still hold the first save's values.
        EXPECT_TRUE(sel.Cancelled);
        EXPECT_EQ(sel.SelectedPath, dir.file("out"));
        EXPECT_EQ(sel.SelectedFilename, "first.txt");
        EXPECT_EQ(sel.OutputFile, "first.txt");
        EXPECT_EQ(SharedLog().BufferedCount(), 1);
        EXPECT_EQ(SharedLog().CurrentAction(), c.line);
        // Zero pending answers shows the dialog of the expected kind actually ran and took its
        // queued answer.
        EXPECT_EQ(script.pending(), 0);
    }
    // A cancelled multiple selection leaves the caller's lists as they were.
    EXPECT_EQ(multiDir, "/in");
    // Checked once after the loop, since only the GetMultiFiles case can touch these variables.
    EXPECT_EQ(multiFiles, std::vector<std::string>{"kept"});
    EXPECT_EQ(multiCount, 1);
}

TEST_F(FileSel, FreshInstanceCancelledLeavesTheResultsEmpty) {
    script.cancel("FileOpen");
    cSharedFileSel sel;
    sel.GetFilename();
    EXPECT_TRUE(sel.Cancelled);
    EXPECT_EQ(sel.SelectedPath, "");
    EXPECT_EQ(sel.SelectedFilename, "");
    // With both folder and name empty, the joined path is empty too, with no separator added.
    EXPECT_EQ(sel.PathPlusFilename(), "");
    EXPECT_EQ(SharedLog().CurrentAction(), kCancelLine);
}

// ---------------------------------------------------------------- folder choice

TEST_F(FileSel, GetPathOffersTheInstructionInTheProgramFolderAndAnswersTheOpenedFolder) {
    // The answer is a folder with the proposed instruction still in the name box, as when the user
    // opens a folder and clicks OPEN without choosing a file.
    script.answer("FileOpen", Chose(dir.file("Mail/Inbox/") + kInstruction));
    cSharedFileSel sel;
    sel.GetPath();
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(last().kind, "FileOpen");
    EXPECT_EQ(last().defaultText, kInstruction);
    // With no default path set, the dialog starts in the program folder, which this fixture makes
    // the temporary folder.
    EXPECT_EQ(last().fields.at("initDir"), dir.path());
    // The instruction is no file, so the dialog must not insist on one.
    EXPECT_EQ(RequestFlags(last()) & cdlg::OFN_FILEMUSTEXIST, 0);
    EXPECT_FALSE(sel.Cancelled);
    // Only the folder is kept, without its trailing separator; the instruction text becomes the
    // file name.
    EXPECT_EQ(sel.SelectedPath, dir.file("Mail/Inbox"));
    EXPECT_EQ(sel.SelectedFilename, kInstruction);
    EXPECT_EQ(sel.SelectedDrive, "");
}

TEST_F(FileSel, GetPathOffersTheInstructionInTheUsersLanguage) {
    // The first line names the language; each later line pairs the English text with its
    // translation across a double bar.
    dir.write("Languages/Deutsch.txt", "Deutsch\r\nSelect path then click OPEN||Ordner waehlen, dann OEFFNEN\r\n");
    cSharedLang& lang = SharedLang();
    lang.OverrideLanguagePath(dir.path());
    lang.LoadAllLanguages();
    ASSERT_EQ(lang.LanguageCount(), 1);
    lang.LoadLanguage(1);
    // The destructor switches back to English even when an ASSERT leaves the test early, so later
    // tests see the English instruction.
    struct English {
        ~English() { SharedLang().RevertToEnglish(); }
    } restore;

    // The user returns with the translated instruction in the name box, and it is stripped off
    // just like the English one.
    script.answer("FileOpen", Chose(dir.file("Mail/Ordner waehlen, dann OEFFNEN")));
    cSharedFileSel sel;
    sel.GetPath();
    EXPECT_EQ(last().defaultText, "Ordner waehlen, dann OEFFNEN");
    EXPECT_EQ(sel.SelectedPath, dir.file("Mail"));
}

TEST_F(FileSel, GetPathAsksForAnExistingFileOnlyWhenTheCallerDoes) {
    cSharedFileSel sel;
    script.answer("FileOpen", Chose(dir.file("x.txt")));
    // Flags passed to GetPath are forwarded to the dialog request.
    sel.GetPath(cdlg::OFN_FILEMUSTEXIST);
    EXPECT_EQ(RequestFlags(last()) & cdlg::OFN_FILEMUSTEXIST, cdlg::OFN_FILEMUSTEXIST);
}

// ---------------------------------------------------------------- splitting the answer

TEST_F(FileSel, AnswerSplitsIntoFolderWithoutItsSlashAndName) {
    struct Case {
        std::string chosen, path, name, whole;
    } cases[] = {
        {dir.file("a/b.txt"), dir.file("a"), "b.txt", dir.file("a/b.txt")},
        // The root keeps its only separator.
        {"/x.txt", "/", "x.txt", "/x.txt"},
        {"C:\\x.txt", "C:", "x.txt", "C:/x.txt"},
        {"C:\\Mail\\In\\a.eml", "C:\\Mail\\In", "a.eml", "C:\\Mail\\In/a.eml"},
        // A bare name lies in the current folder.
        {"b.txt", ".", "b.txt", "./b.txt"},
    };
    // A fresh picker per case keeps one split from leaking into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        script.answer("FileOpen", Chose(c.chosen));
        cSharedFileSel sel;
        sel.GetFilename();
        ASSERT_FALSE(sel.Cancelled);
        EXPECT_EQ(sel.SelectedPath, c.path);
        EXPECT_EQ(sel.SelectedFilename, c.name);
        EXPECT_EQ(sel.PathPlusFilename(), c.whole);
    }
}

// ---------------------------------------------------------------- settings handed to the dialog

TEST_F(FileSel, DefaultPathLosesOneOfTwoTrailingSeparators) {
    // Only a doubled trailing separator is cut, and only by one character: Data// becomes Data/,
    // while Data/ and Data stay as they are.
    struct Case {
        std::string given, initDir;
    } cases[] = {
        {dir.file("Data//"), dir.file("Data/")},
        {dir.file("Data/"), dir.file("Data/")},
        {dir.file("Data"), dir.file("Data")},
        {"C:\\Data\\\\", "C:\\Data\\"},
        {"x//", "x/"},
        // Two characters are never shortened.
        {"//", "//"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        script.answer("FileOpen", Chose(dir.file("a.txt")));
        cSharedFileSel sel;
        sel.setDefaultPath(c.given);
        sel.GetFilename();
        EXPECT_EQ(last().fields.at("initDir"), c.initDir);
    }
}

// Setting a pattern or a filter moves the selection back to the first pair, whatever index was set
// before (3 and then 2 here).
TEST_F(FileSel, FilepatternIsItsOwnDescriptionAndStartsOnTheFirstPair) {
    cSharedFileSel sel;
    sel.Dialog().setFilterIndex(3);
    // A bare pattern is wrapped as pattern, space, bar, space, pattern, so it describes itself.
    sel.setFilepattern("*.txt");
    EXPECT_EQ(sel.Dialog().Filter(), "*.txt | *.txt");
    EXPECT_EQ(sel.Dialog().FilterIndex(), 1);

    sel.Dialog().setFilterIndex(2);
    sel.setFilter("TXT Files|*.txt|All|*.*");
    EXPECT_EQ(sel.Dialog().Filter(), "TXT Files|*.txt|All|*.*");
    EXPECT_EQ(sel.Dialog().FilterIndex(), 1);

    // The default extension reaches the dialog exactly as given, upper case included.
    sel.setDefaultExt("TXT");
    script.answer("FileOpen", Chose(dir.file("a.txt")));
    sel.GetFilename();
    // The request carries the filter after PlatformFilter has converted it, not the bar-separated
    // form.
    EXPECT_EQ(last().fields.at("filter"), cSHAREDcDlgG::PlatformFilter("TXT Files|*.txt|All|*.*"));
    EXPECT_EQ(last().fields.at("filterIndex"), "1");
    EXPECT_EQ(last().fields.at("defaultExt"), "TXT");
}

TEST_F(FileSel, DefaultFilenameProposesItsNameInTheDefaultPathForEveryDialog) {
    struct Case {
        const char* name;
        const char* kind;
        const char* title;
        std::function<void(cSharedFileSel&)> run;
    } cases[] = {
        {"GetFilename", "FileOpen", "Pick one", [](cSharedFileSel& s) { s.GetFilename(); }},
        {"GetPath", "FileOpen", "Pick one", [](cSharedFileSel& s) { s.GetPath(); }},
        {"GetOutputFile", "FileSave", "Export", [](cSharedFileSel& s) { s.GetOutputFile("Export", "other.txt"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.answer(c.kind, Chose(dir.file("report.txt")));
        cSharedFileSel sel;
        // Only the name part of DefaultFilename is proposed; its /old folder gives way to the
        // default path, and for GetOutputFile it is proposed ahead of the name argument other.txt.
        sel.DefaultFilename = "/old/report.txt";
        sel.setDefaultPath(dir.file("Reports"));
        // The caption reaches both open dialogs, while GetOutputFile shows its own prompt, as the
        // Export case expects.
        sel.SetCaption("Pick one");
        c.run(sel);
        EXPECT_EQ(last().kind, c.kind);
        EXPECT_EQ(last().title, c.title);
        EXPECT_EQ(last().defaultText, "report.txt");
        EXPECT_EQ(last().fields.at("initDir"), dir.file("Reports"));
        EXPECT_FALSE(sel.Cancelled);
    }
}

// ---------------------------------------------------------------- save as

TEST_F(FileSel, SaveAsProposesTheDefaultFileAndAsksBeforeOverwriting) {
    script.answer("FileSave", Chose(dir.file("out/emails.csv")));
    cSharedFileSel sel;
    // The prompt passed to GetOutputFile becomes both the dialog title and WindowTitle; the
    // earlier caption is not shown.
    sel.SetCaption("ignored");
    sel.GetOutputFile("Specify your output file", "emails.csv");
    const DialogRequest& r = last();
    EXPECT_EQ(r.kind, "FileSave");
    EXPECT_EQ(r.title, "Specify your output file");
    EXPECT_EQ(r.defaultText, "emails.csv");
    // Save requests always carry the overwrite prompt, so an existing file is confirmed before it
    // is replaced.
    EXPECT_EQ(RequestFlags(r) & cdlg::OFN_OVERWRITEPROMPT, cdlg::OFN_OVERWRITEPROMPT);
    EXPECT_FALSE(sel.Cancelled);
    EXPECT_EQ(sel.WindowTitle, "Specify your output file");
    // OutputFile holds the bare name; the folder goes to SelectedPath.
    EXPECT_EQ(sel.OutputFile, "emails.csv");
    EXPECT_EQ(sel.SelectedFilename, "emails.csv");
    EXPECT_EQ(sel.SelectedPath, dir.file("out"));

    // Without a default file the DefaultFilename field is proposed.
    script.answer("FileSave", Chose(dir.file("out/b.txt")));
    cSharedFileSel other;
    other.DefaultFilename = "b.txt";
    other.GetOutputFile("Save", "");
    EXPECT_EQ(last().defaultText, "b.txt");
}

TEST_F(FileSel, SaveAsWithoutAFileNameCountsAsCancelledWithoutALogLine) {
    // A save answer ending in a separator names no file: the picker treats it as cancelled, clears
    // OutputFile and logs nothing.
    script.answer("FileSave", Chose(dir.file("out/")));
    cSharedFileSel sel;
    sel.GetOutputFile("Save", "x.txt");
    EXPECT_TRUE(sel.Cancelled);
    EXPECT_EQ(sel.OutputFile, "");
    EXPECT_EQ(SharedLog().BufferedCount(), 0);
}

// ---------------------------------------------------------------- several files

TEST_F(FileSel, MultiFilesFillDirectoryFilesAndCounter) {
    // Full paths come back in two layouts: with a start folder given, the chosen folder is
    // appended as an entry ahead of the names; without one, the folder is written to the directory
    // argument and only names are appended.
    const std::string mail = dir.file("Mail");
    struct Case {
        const char* name;
        std::string chosen;  // one full path a line
        std::string dirIn;
        std::vector<std::string> filesIn;
        std::string dirOut;
        std::vector<std::string> filesOut;
    } cases[] = {
        {"start folder given: the chosen folder comes first", mail + "/a.eml\n" + mail + "/b.eml", "/in", {}, "/in",
         {mail, "a.eml", "b.eml"}},
        {"no start folder: the folder goes apart", mail + "/a.eml\n" + mail + "/b.eml", "", {}, mail,
         {"a.eml", "b.eml"}},
        {"one file is its full path", mail + "/a.eml", "/in", {}, "/in", {mail + "/a.eml"}},
        {"one file without a start folder", mail + "/a.eml", "", {}, "", {mail + "/a.eml"}},
        {"entries already held are kept", mail + "/a.eml\n" + mail + "/b.eml", "/in", {"held"}, "/in",
         {"held", mail, "a.eml", "b.eml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.answer("FileOpen", ChoseMany(c.chosen));
        cSharedFileSel sel;
        std::string directory = c.dirIn;
        std::vector<std::string> files = c.filesIn;
        // The counter starts at the number of entries already held, and after the call it must
        // equal the new list length.
        long counter = long(c.filesIn.size());
        sel.GetMultiFiles(directory, files, counter, 0);
        ASSERT_FALSE(sel.Cancelled);
        EXPECT_EQ(RequestFlags(last()) & cdlg::OFN_ALLOWMULTISELECT, cdlg::OFN_ALLOWMULTISELECT);
        // The directory argument does not choose the dialog's start folder; every case opens in
        // the program folder.
        EXPECT_EQ(last().fields.at("initDir"), dir.path());
        EXPECT_EQ(directory, c.dirOut);
        EXPECT_EQ(files, c.filesOut);
        EXPECT_EQ(counter, long(c.filesOut.size()));
    }
}

TEST_F(FileSel, MultiFilesKeepsSeveralChoicesOnASecondCall) {
    cSharedFileSel sel;
    std::string directory = "/in";
    std::vector<std::string> files;
    long counter = 0;
    script.answer("FileOpen", ChoseMany(dir.file("a.eml") + "\n" + dir.file("b.eml")));
    sel.GetMultiFiles(directory, files, counter, 0);
    ASSERT_FALSE(sel.Cancelled);
    // After a dialog, Dialog().flags() reads back the flags that dialog ran with,
    // multiple-selection bit included.
    const long returned = sel.Dialog().flags();
    ASSERT_EQ(returned & cdlg::OFN_ALLOWMULTISELECT, cdlg::OFN_ALLOWMULTISELECT);

    // The returned flags already hold the multiple-selection bit; options are combined with Or, so a
    // second dialog on the same instance still offers several files and no bit carries into the next.
    script.answer("FileOpen", Chose(dir.file("c.eml")));
    sel.GetMultiFiles(directory, files, counter, 0);
    EXPECT_EQ(RequestFlags(last()) & cdlg::OFN_ALLOWMULTISELECT, cdlg::OFN_ALLOWMULTISELECT);
    // Shifting by one picks the bit next to the multiple-selection option, so this compares that
    // neighbouring bit between the flags read back and the second request.
    EXPECT_EQ(RequestFlags(last()) & (cdlg::OFN_ALLOWMULTISELECT << 1), returned & (cdlg::OFN_ALLOWMULTISELECT << 1));

    // A fresh instance starts from no flags and does allow several files.
    cSharedFileSel fresh;
    // Clearing the outputs keeps the first picker's results out of the fresh instance's list and
    // counter.
    files.clear();
    counter = 0;
    script.answer("FileOpen", ChoseMany(dir.file("a.eml") + "\n" + dir.file("b.eml")));
    // The caller's flag is added to the multiple-selection bit instead of replacing it.
    fresh.GetMultiFiles(directory, files, counter, cdlg::OFN_FILEMUSTEXIST);
    EXPECT_EQ(RequestFlags(last()) & (cdlg::OFN_ALLOWMULTISELECT | cdlg::OFN_FILEMUSTEXIST),
              cdlg::OFN_ALLOWMULTISELECT | cdlg::OFN_FILEMUSTEXIST);
}
