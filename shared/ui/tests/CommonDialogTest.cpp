// The common dialog layer and the dialog object, answered in advance by the dialog script.
#include <gtest/gtest.h>

#include <QDir>
#include <QPrinter>
#include <QPainter>

#include "platform/ProgramFolder.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/cSHAREDcDlgG.h"
#include "shared/ui/cSHAREDcDlgMem.h"
#include "shared/ui/mSHAREDPrinters.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "UiTestApp.h"

using platform::DialogAnswer;
using testing_support::ScriptedDialogs;
using testing_support::TempFolder;

namespace {
// Ends each part with a NUL, so a last empty part gives the double-NUL ending: {"a", ""} gives
// "a\0\0".
std::string Nul(std::initializer_list<std::string> parts) {
    std::string s;
    for (auto& p : parts) {
        s += p;
        s += '\0';
    }
    return s;
}
// An answer whose text is the one chosen path.
DialogAnswer Chose(const std::string& path) {
    DialogAnswer a;
    a.text = path;
    return a;
}
// Several chosen paths go in the "files" field, one per line.
DialogAnswer ChoseMany(const std::string& lines) {
    DialogAnswer a;
    a.fields["files"] = lines;
    return a;
}
}  // namespace

// Each bar or colon becomes a NUL, so "Mail: all|*.eml" gives three parts, " all" keeping its
// space, followed by a double-NUL ending.
TEST(DialogLayer, FilterReachesThePlatformWithBarsAndColonsAsNuls) {
    EXPECT_EQ(cSHAREDcDlgG::PlatformFilter("TXT Files|*.txt"), Nul({"TXT Files", "*.txt", ""}));
    EXPECT_EQ(cSHAREDcDlgG::PlatformFilter("Mail: all|*.eml"), Nul({"Mail", " all", "*.eml", ""}));
}

// Pairs are counted from 1. A pair comes back as description, NUL, pattern, with no NUL after it.
// Index 0, a negative index, an index past the last pair or an empty filter all give "".
TEST(DialogLayer, FilterLookupTable) {
    std::string form = cSHAREDcDlgG::PlatformFilter("A|a|B|b");
    struct Case {
        long index;
        std::string expected;
    } cases[] = {{1, std::string("A\0a", 3)}, {2, std::string("B\0b", 3)}, {3, ""}, {0, ""}, {-1, ""}};
    for (auto& c : cases) EXPECT_EQ(cSHAREDcDlgG::FilterLookup(form, c.index), c.expected) << c.index;
    EXPECT_EQ(cSHAREDcDlgG::FilterLookup("", 1), "");
}

// A 40-character name fills all 32 bytes with no NUL. "Arial" overwrites the 0xFF bytes and is
// padded with 27 NULs. An empty buffer grows to the string's length.
TEST(DialogLayer, StrToBytesCutsALongNameWithoutNulAndPadsAShortOne) {
    std::vector<unsigned char> face(32, 0xFF);
    std::string forty(40, 'x');
    cSHAREDcDlgG::StrToBytes(face, forty);
    EXPECT_EQ(cSHAREDcDlgG::BytesToStr(face), std::string(32, 'x'));
    cSHAREDcDlgG::StrToBytes(face, "Arial");
    EXPECT_EQ(cSHAREDcDlgG::BytesToStr(face), std::string("Arial") + std::string(27, '\0'));
    std::vector<unsigned char> empty;
    cSHAREDcDlgG::StrToBytes(empty, "abc");
    EXPECT_EQ(empty.size(), 3u);
}

// Indexes run from 0 to 15; 16 reads as -1 and a write at -1 is ignored. A slot not yet set reads
// as the system colour of that slot.
TEST(DialogLayer, CustomColoursFillOnFirstUseAndIgnoreBadIndexes) {
    cSHAREDcDlgG g;
    EXPECT_EQ(g.CustomColor(16), -1);
    EXPECT_EQ(g.CustomColor(3), cdlg::SystemColour(3));
    g.setCustomColor(-1, 123);
    g.setCustomColor(15, 0x00FF00);
    EXPECT_EQ(g.CustomColor(15), 0x00FF00);
    EXPECT_EQ(g.CustomColor(0), cdlg::SystemColour(0));
}

// A cancel overwrites the caller's colour with -1 and leaves APIReturn at 0.
TEST(DialogLayer, CancelledColourDialogGivesMinusOne) {
    ScriptedDialogs script;
    script.cancel("Color");
    cSHAREDcDlgG g;
    long colour = 0x123456;
    EXPECT_FALSE(g.VBChooseColor(colour, false, false, false, 0, 0, false, nullptr));
    EXPECT_EQ(colour, -1);
    EXPECT_EQ(g.APIReturn(), 0);
}

// Screen fonts and init-from-font are always set. A nonzero minimum size (8) adds CF_LIMITSIZE.
// The hook, template and use-style bits in 0x218 are cleared, whatever the caller passed.
TEST(DialogLayer, FontFlagsFollowPrinterAndSizeLimits) {
    ScriptedDialogs script;
    cSHAREDcDlgG g;
    QFont f(QStringLiteral("Arial"), 10);
    long colour = 0, flags = 0;
    script.cancel("Font");
    EXPECT_FALSE(g.VBChooseFont(f, -1, 0, colour, 0, 0, flags, false, nullptr));
    EXPECT_EQ(flags, cdlg::CF_SCREENFONTS | cdlg::CF_INITTOLOGFONTSTRUCT);
    flags = 0;
    script.cancel("Font");
    g.VBChooseFont(f, -1, 0, colour, 8, 0, flags, false, nullptr);
    EXPECT_EQ(flags, cdlg::CF_SCREENFONTS | cdlg::CF_INITTOLOGFONTSTRUCT | cdlg::CF_LIMITSIZE);
    // Hook, template and use-style bits never survive.
    flags = 0x218;
    script.cancel("Font");
    g.VBChooseFont(f, -1, 0, colour, 0, 0, flags, false, nullptr);
    EXPECT_EQ(flags & 0x218, 0);
}

// The answer's fields go back into the QFont, and "color" goes into the colour argument; a choice
// leaves APIReturn at 1.
TEST(DialogLayer, FontChoiceComesBackInTheFontObject) {
    ScriptedDialogs script;
    DialogAnswer a;
    a.fields = {{"name", "Courier New"}, {"size", "12"}, {"bold", "1"}, {"italic", "1"}, {"color", "255"}};
    script.answer("Font", a);
    cSHAREDcDlgG g;
    QFont f(QStringLiteral("Arial"), 10);
    long colour = 0, flags = 0;
    ASSERT_TRUE(g.VBChooseFont(f, -1, 0, colour, 0, 0, flags, false, nullptr));
    EXPECT_EQ(f.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_EQ(colour, 255);
    EXPECT_EQ(g.APIReturn(), 1);
}

// The pointer is 0 before a lock. A second lock fails and leaves the same pointer. After
// FreeMemory the handle is 0 and the old handle no longer finds any bytes.
TEST(DialogLayer, MemoryBlockLocksOnceAndFrees) {
    cSHAREDcDlgMem m;
    EXPECT_EQ(m.Pointer(), 0u);
    ASSERT_TRUE(m.AllocateMemory(26, 0x40));
    EXPECT_EQ(m.Size(), 26);
    ASSERT_TRUE(m.LockMemory());
    auto p = m.Pointer();
    EXPECT_NE(p, 0u);
    EXPECT_FALSE(m.LockMemory());
    EXPECT_EQ(m.Pointer(), p);
    long h = m.Handle();
    m.FreeMemory();
    EXPECT_EQ(m.Handle(), 0);
    EXPECT_EQ(cSHAREDcDlgMem::BlockBytes(h), nullptr);
}

// ---------------------------------------------------------------- the dialog object: files

class DialogObject : public ::testing::Test {
protected:
    TempFolder dir{true};
    ScriptedDialogs script;
};

// After a choice, Filter holds only the chosen pair, 15 bytes with one inner NUL, and FilterIndex
// is 1. The process's current folder is unchanged. Exactly one request is recorded, carrying the
// title, initDir and the filter in its NUL form.
TEST_F(DialogObject, OpenReturnsChoiceFilterAndTitleAndLeavesCurrentFolderAlone) {
    std::string before = QDir::currentPath().toStdString();
    script.answer("FileOpen", Chose(dir.file("rules.txt")));
    cSHAREDcDlg d;
    d.setFilter("TXT Files|*.txt|All|*.*");
    d.setInitDir(dir.path());
    d.setDialogTitle("Import Filters");
    ASSERT_TRUE(d.ShowOpen().ok());
    EXPECT_EQ(d.Filename(), dir.file("rules.txt"));
    EXPECT_EQ(d.FileTitle(), "rules.txt");
    EXPECT_EQ(d.Filter(), std::string("TXT Files\0*.txt", 15));
    EXPECT_EQ(d.FilterIndex(), 1);
    EXPECT_EQ(QDir::currentPath().toStdString(), before);
    ASSERT_EQ(script.asked().size(), 1u);
    const auto& req = script.asked()[0];
    EXPECT_EQ(req.title, "Import Filters");
    EXPECT_EQ(req.fields.at("initDir"), dir.path());
    EXPECT_EQ(req.fields.at("filter"), cSHAREDcDlgG::PlatformFilter("TXT Files|*.txt|All|*.*"));
}

// With CancelError off, a cancel is not an error. It clears the file name, title, filter and
// flags, and sets FilterIndex to -1.
TEST_F(DialogObject, OpenCancelledQuietlyClearsTheOutputs) {
    script.cancel("FileOpen");
    cSHAREDcDlg d;
    d.setFilename("old");
    d.setFileTitle("old");
    d.setFilter("A|a");
    d.setFlags(4);
    EXPECT_TRUE(d.ShowOpen().ok());
    EXPECT_EQ(d.Filename(), "");
    EXPECT_EQ(d.FileTitle(), "");
    EXPECT_EQ(d.Filter(), "");
    EXPECT_EQ(d.flags(), 0);
    EXPECT_EQ(d.FilterIndex(), -1);
}

// A cancel of open gives 20001 with the executable's name plus ".cSHAREDcDlg" as source. A cancel
// of save names "ShowSave" and leaves FilterIndex at 0, not -1 as after open.
TEST_F(DialogObject, CancelErrorsOfOpenSaveAndPrinter) {
    cSHAREDcDlg d;
    d.setCancelError(true);
    script.cancel("FileOpen");
    auto r = d.ShowOpen();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, 20001);
    EXPECT_EQ(r.error().description, "User selected cancel.");
    EXPECT_EQ(d.LastErrorSource(), platform::ExecutableName() + ".cSHAREDcDlg");

    script.cancel("FileSave");
    r = d.ShowSave();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, 20001);
    EXPECT_EQ(d.LastErrorSource(), "ShowSave");
    EXPECT_EQ(d.FilterIndex(), 0);

    // The printer's cancel is an error whatever CancelError says.
    d.setCancelError(false);
    script.cancel("Printer");
    r = d.ShowPrinter();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, 24000);
    EXPECT_EQ(r.error().description, "Cancelled");
}

// A failing apiReturn with an extended error gives that error ORed with 13450. Here 13450 is
// 0x348A, which already holds every bit of 0x3002, so the number is 13450 itself.
TEST_F(DialogObject, PlatformFailureGivesExtendedErrorOrBase) {
    DialogAnswer a;
    a.fields = {{"apiReturn", "2"}, {"extendedError", "0x3002"}};
    script.answer("FileOpen", a);
    cSHAREDcDlg d;
    auto r = d.ShowOpen();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().number, 0x3002 | 13450);
}

// The request's flags are exactly multi-select plus explorer. The name comes back in an 8192-byte
// buffer: folder, NUL, each file name, NUL, a final NUL, then NULs to the end. Parsing splits it
// into the folder, three names and a count of 3.
TEST_F(DialogObject, MultipleSelectionListAndItsParsing) {
    script.answer("FileOpen", ChoseMany("/mail/a.eml\n/mail/b.eml\n/mail/c.eml"));
    cSHAREDcDlg d;
    d.setFlags(512);
    d.setDialogTitle("Select file(s) to attach");
    ASSERT_TRUE(d.ShowOpen().ok());
    std::string expected = Nul({"/mail", "a.eml", "b.eml", "c.eml", ""});
    ASSERT_EQ(d.Filename().size(), 8192u);
    EXPECT_EQ(d.Filename().substr(0, expected.size()), expected);
    EXPECT_EQ(d.Filename().find_first_not_of('\0', expected.size()), std::string::npos);
    EXPECT_TRUE(script.asked()[0].fields.at("flags") ==
                std::to_string(cdlg::OFN_ALLOWMULTISELECT | cdlg::OFN_EXPLORER));

    std::string dirOut;
    std::vector<std::string> files;
    long count = 0;
    d.ParseMultiFileName(dirOut, files, count);
    EXPECT_EQ(dirOut, "/mail");
    EXPECT_EQ(files, (std::vector<std::string>{"a.eml", "b.eml", "c.eml"}));
    EXPECT_EQ(count, 3);
}

// A multi-select answer with a single path returns that 11-character path padded with NULs to 8192
// bytes. Parsing gives an empty folder and the full path as the only file.
TEST_F(DialogObject, MultipleSelectionOfOneFileIsItsFullPath) {
    script.answer("FileOpen", ChoseMany("/mail/a.eml"));
    cSHAREDcDlg d;
    d.setFlags(512);
    ASSERT_TRUE(d.ShowOpen().ok());
    EXPECT_EQ(d.Filename(), std::string("/mail/a.eml") + std::string(8192 - 11, '\0'));
    std::string dirOut;
    std::vector<std::string> files;
    long count = 0;
    d.ParseMultiFileName(dirOut, files, count);
    EXPECT_EQ(dirOut, "");
    EXPECT_EQ(files, std::vector<std::string>{"/mail/a.eml"});
    EXPECT_EQ(count, 1);
}

// Each case starts with dirOut "x" and count 7 to show both are overwritten. A name is split at
// its last slash, but a slash in first place keeps the whole name and leaves the folder empty.
TEST_F(DialogObject, ParseSingleNameTable) {
    struct Case {
        std::string name, dir, first;
    } cases[] = {{"/Mail/a.eml", "/Mail", "a.eml"}, {"a.eml", "", "a.eml"}, {"/a.eml", "", "/a.eml"}};
    for (auto& c : cases) {
        cSHAREDcDlg d;
        d.setFilename(c.name);
        std::string dirOut = "x";
        std::vector<std::string> files;
        long count = 7;
        d.ParseMultiFileName(dirOut, files, count);
        EXPECT_EQ(dirOut, c.dir) << c.name;
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], c.first);
        EXPECT_EQ(count, 1);
    }
}

// Without an instance, bit 64 is dropped from the request and from the object's own flags. Through
// VBGetOpenFileName2 with instance 5 the bit stays, and the instance and template go along as
// text.
TEST_F(DialogObject, TemplateBitNeedsAnInstance) {
    cSHAREDcDlg d;
    d.setFlags(64);
    script.answer("FileOpen", Chose("/x/y.txt"));
    ASSERT_TRUE(d.ShowOpen().ok());
    EXPECT_EQ(std::stol(script.asked()[0].fields.at("flags")) & 64, 0);
    EXPECT_EQ(d.flags() & 64, 0);

    cSHAREDcDlgG g;
    std::string fn, title, filter, init, dt, ext;
    bool must = false, multi = false, ro = false, hide = false, hook = false;
    long idx = 1, owner = 0, flags = 64, inst = 5, tmpl = 9;
    script.answer("FileOpen", Chose("/x/y.txt"));
    g.VBGetOpenFileName2(fn, title, must, multi, ro, hide, filter, idx, init, dt, ext, owner, flags, hook, inst, tmpl,
                         nullptr);
    const auto& req = script.asked().back();
    EXPECT_EQ(std::stol(req.fields.at("flags")) & 64, 64);
    EXPECT_EQ(req.fields.at("hInstance"), "5");
    EXPECT_EQ(req.fields.at("templateName"), "9");
}

// FilterIndex 0 is sent as 1 to the open dialog but stays 0 for the save dialog.
TEST_F(DialogObject, FilterIndexZeroStartsOnFirstPairForOpenOnly) {
    cSHAREDcDlg d;
    d.setFilter("A|*.a|B|*.b");
    d.setFilterIndex(0);
    script.answer("FileOpen", Chose("/x/y.a"));
    ASSERT_TRUE(d.ShowOpen().ok());
    EXPECT_EQ(script.asked().back().fields.at("filterIndex"), "1");
    d.setFilter("A|*.a|B|*.b");
    d.setFilterIndex(0);
    script.answer("FileSave", Chose("/x/y.a"));
    ASSERT_TRUE(d.ShowSave().ok());
    EXPECT_EQ(script.asked().back().fields.at("filterIndex"), "0");
}

// A returned name without an extension gets the default one, so "filters" becomes "filters.TXT".
// The request's flags come out as overwrite-prompt plus hide-read-only.
TEST_F(DialogObject, SaveAddsDefaultExtensionAndAsksOverwritePrompt) {
    cSHAREDcDlg d;
    d.setDefaultExt("TXT");
    d.setFlags(2);
    script.answer("FileSave", Chose(dir.file("filters")));
    ASSERT_TRUE(d.ShowSave().ok());
    EXPECT_EQ(d.Filename(), dir.file("filters.TXT"));
    EXPECT_EQ(std::stol(script.asked().back().fields.at("flags")),
              cdlg::OFN_OVERWRITEPROMPT | cdlg::OFN_HIDEREADONLY);
}

// Flags 0x1005 together with the must-exist, read-only and hide switches set each bit once: OR
// merges bits that are given twice, where a sum would carry into another option. The hook switch
// leaves no bit, and owner -1 is sent as "0".
TEST_F(DialogObject, FlagsAreCombinedNotAdded) {
    // Read-only given both by the caller's bit and the switch must not turn into another option.
    cSHAREDcDlgG g;
    std::string fn, title, filter, init, dt, ext;
    bool must = true, multi = false, ro = true, hide = true, hook = true;
    long idx = 1, owner = -1, flags = 0x1005, inst = 0, tmpl = 0;
    script.answer("FileOpen", Chose("/x/y.txt"));
    ASSERT_TRUE(g.VBGetOpenFileName2(fn, title, must, multi, ro, hide, filter, idx, init, dt, ext, owner, flags, hook,
                                     inst, tmpl, nullptr));
    EXPECT_EQ(std::stol(script.asked().back().fields.at("flags")),
              cdlg::OFN_FILEMUSTEXIST | cdlg::OFN_READONLY | cdlg::OFN_HIDEREADONLY);
    EXPECT_EQ(script.asked().back().fields.at("owner"), "0");
}

// Both 513 and 515 are rejected with 13705 before any dialog is asked.
TEST_F(DialogObject, ShowHelpRefusesSetPositionCommands) {
    cSHAREDcDlg d;
    for (long cmd : {513L, 515L}) {
        d.setHelpCommand(cmd);
        auto r = d.ShowHelp();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().number, 13705);
        EXPECT_EQ(r.error().description, "Invalid WinHelp Command Passed to ShowHelp Function.");
    }
}

// Even with CancelError on, a cancelled font dialog returns ok; the cancel only becomes the log's
// current action.
TEST_F(DialogObject, FontCancelIsOnlyLogged) {
    cSHAREDcDlg d;
    d.setCancelError(true);
    script.cancel("Font");
    EXPECT_TRUE(d.ShowFont().ok());
    EXPECT_EQ(SharedLog().CurrentAction(), "User selected cancel. (20001) in ShowFont of module clscDlg");
}

// A cancel leaves the colour set before; an answer's "color" field replaces it.
TEST_F(DialogObject, ColourCancelKeepsColourAndChoiceSetsIt) {
    cSHAREDcDlg d;
    d.setColor(0x102030);
    script.cancel("Color");
    EXPECT_TRUE(d.ShowColor().ok());
    EXPECT_EQ(d.Color(), 0x102030);
    DialogAnswer a;
    a.fields["color"] = std::to_string(0x0000FF);
    script.answer("Color", a);
    EXPECT_TRUE(d.ShowColor().ok());
    EXPECT_EQ(d.Color(), 0x0000FF);
}

// ---------------------------------------------------------------- printing

class PrintDialog : public ::testing::Test {
protected:
    // Three fixed printers; the two long names stay the same well past 31 characters and differ
    // only at the end.
    void SetUp() override {
        mSHAREDPrinters::SetPrintersForTests(std::vector<std::string>{
            "Office Laser", "Very Long Printer Name Beyond Thirty-One Characters A",
            "Very Long Printer Name Beyond Thirty-One Characters B"});
    }
    // Back to the system's printers, which also drops the current printer built during the test.
    void TearDown() override { mSHAREDPrinters::SetPrintersForTests(std::nullopt); }
    TempFolder dir{true};
    ScriptedDialogs script;
};

// The answered copy count reaches both the current printer and the dialog object.
TEST_F(PrintDialog, LongNameFoundByPrefixFirstInCollectionWins) {
    DialogAnswer a;
    a.fields = {{"printer", "Very Long Printer Name Beyond Thirty-One Characters B"}, {"copies", "3"}};
    script.answer("Printer", a);
    cSHAREDcDlg d;
    d.setObject(mSHAREDPrinters::PrinterRef{"Office Laser"});
    ASSERT_TRUE(d.ShowPrinter().ok());
    // The name arrives cut to 31 characters, so the first printer sharing that start is taken.
    EXPECT_EQ(mSHAREDPrinters::Current().DeviceName, "Very Long Printer Name Beyond Thirty-One Characters A");
    EXPECT_EQ(mSHAREDPrinters::Current().Copies, 3);
    EXPECT_EQ(d.Copies(), 3);
}

TEST_F(PrintDialog, EmptyPrinterNameNeverSwitches) {
    // With a fixed list, the first use of Current takes the first printer in the list.
    ASSERT_EQ(mSHAREDPrinters::Current().DeviceName, "Office Laser");
    DialogAnswer a;
    a.fields = {{"printer", ""}, {"copies", "2"}};
    script.answer("Printer", a);
    cSHAREDcDlg d;
    d.setObject(mSHAREDPrinters::PrinterRef{"Office Laser"});
    ASSERT_TRUE(d.ShowPrinter().ok());
    EXPECT_EQ(mSHAREDPrinters::Current().DeviceName, "Office Laser");
    // The copies still apply although the empty name changes no printer.
    EXPECT_EQ(mSHAREDPrinters::Current().Copies, 2);
}

// Without an object set, the printer named in the answer is ignored.
TEST_F(PrintDialog, WithoutObjectTheCurrentPrinterStays) {
    DialogAnswer a;
    a.fields = {{"printer", "Very Long Printer Name Beyond Thirty-One Characters B"}};
    script.answer("Printer", a);
    cSHAREDcDlg d;
    ASSERT_TRUE(d.ShowPrinter().ok());
    EXPECT_EQ(mSHAREDPrinters::Current().DeviceName, "Office Laser");
}

// The range, pages, collate and copies from the answer come back through the arguments, and a
// device context is returned. The hook bit is removed from the request, while no-selection,
// hide-print-to-file, return-DC and devmode copies/collate are added.
TEST_F(PrintDialog, PageRangeAndFlagsFromTheDialog) {
    DialogAnswer a;
    a.fields = {{"printRange", "1"}, {"fromPage", "2"}, {"toPage", "5"}, {"collate", "1"}, {"copies", "2"}};
    script.answer("Printer", a);
    cSHAREDcDlgG g;
    long hdc = 0, range = 0, from = 0, to = 0, flags = cdlg::PD_ENABLEPRINTHOOK;
    int copies = 1;
    bool toFile = false, collate = false;
    ASSERT_TRUE(g.VBPrintDlg(hdc, range, false, from, to, true, copies, false, false, toFile, collate, false, 0,
                             std::nullopt, flags, false, nullptr));
    EXPECT_NE(hdc, 0);
    EXPECT_EQ(range, 1);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 5);
    EXPECT_TRUE(collate);
    EXPECT_EQ(copies, 2);
    long sent = std::stol(script.asked().back().fields.at("flags"));
    EXPECT_EQ(sent & cdlg::PD_ENABLEPRINTHOOK, 0);
    EXPECT_EQ(sent & (cdlg::PD_NOSELECTION | cdlg::PD_HIDEPRINTTOFILE | cdlg::PD_RETURNDC |
                      cdlg::PD_USEDEVMODECOPIESANDCOLLATE),
              cdlg::PD_NOSELECTION | cdlg::PD_HIDEPRINTTOFILE | cdlg::PD_RETURNDC | cdlg::PD_USEDEVMODECOPIESANDCOLLATE);
}

// Print-to-file with an output file becomes the current printer's output file. ConfigurePrinter
// then makes a PDF writer, so the file starts with "%PDF".
TEST_F(PrintDialog, PrintToPdfFilePrints) {
    std::string pdf = dir.file("out.pdf");
    DialogAnswer a;
    a.fields = {{"printer", "Office Laser"}, {"printToFile", "1"}, {"outputFile", pdf}};
    script.answer("Printer", a);
    cSHAREDcDlg d;
    d.setObject(mSHAREDPrinters::PrinterRef{"Office Laser"});
    ASSERT_TRUE(d.ShowPrinter().ok());
    QPrinter printer;
    mSHAREDPrinters::ConfigurePrinter(printer);
    {
        QPainter p;
        ASSERT_TRUE(p.begin(&printer));
        p.drawText(100, 100, QStringLiteral("Hello"));
        p.end();
    }
    std::string bytes = TempFolder::read(pdf);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), "%PDF");
}

// Margins go out in hundredths of a millimetre: left 10.5 is sent as "1050". The answer's 2550 and
// 1000 come back as 25.5 and 10.0. Right, which the answer does not name, stays 20, and the
// minimums are unchanged. Flags follow the boolean arguments. Paper, orientation, quality and
// copies also reach the current printer.
TEST_F(PrintDialog, PageSetupMarginsUnitsAndPrinterSettings) {
    DialogAnswer a;
    // Hundredths of a millimetre come back.
    a.fields = {{"left", "2550"}, {"top", "1000"}, {"paperSize", "9"}, {"orientation", "2"}, {"printQuality", "300"},
                {"copies", "4"}};
    script.answer("PageSetup", a);
    cSHAREDcDlgG g;
    float left = 10.5f, minLeft = 5, right = 20, minRight = 0, top = 15, minTop = 0, bottom = 15, minBottom = 0;
    long paper = 0, orientation = 1, quality = 0;
    ASSERT_TRUE(g.VBPageSetupDlg2(0, true, false, true, false, left, minLeft, right, minRight, top, minTop, bottom,
                                  minBottom, paper, orientation, quality, 1, mSHAREDPrinters::PrinterRef{"Office Laser"},
                                  0x7FFF, false, nullptr));
    const auto& asked = script.asked().back().fields;
    EXPECT_EQ(std::stol(asked.at("flags")),
              cdlg::PSD_DISABLEMARGINS | cdlg::PSD_DISABLEPAPER | cdlg::PSD_INHUNDREDTHSOFMILLIMETERS);
    EXPECT_EQ(asked.at("left"), "1050");
    EXPECT_FLOAT_EQ(left, 25.5f);
    EXPECT_FLOAT_EQ(top, 10.0f);
    EXPECT_FLOAT_EQ(right, 20.0f);
    EXPECT_FLOAT_EQ(minLeft, 5.0f);
    EXPECT_EQ(paper, 9);
    EXPECT_EQ(orientation, 2);
    EXPECT_EQ(quality, 300);
    EXPECT_EQ(g.APIReturn(), 0);  // a page set-up leaves it at 0
    const auto& cur = mSHAREDPrinters::Current();
    EXPECT_EQ(cur.Copies, 4);
    EXPECT_EQ(cur.Orientation, 2);
    EXPECT_EQ(cur.PaperSize, 9);
    EXPECT_EQ(cur.PrintQuality, 300);

    // Inches go as thousandths; a cancel is no choice and changes nothing.
    script.cancel("PageSetup");
    left = 1.25f;
    EXPECT_FALSE(g.VBPageSetupDlg2(0, false, false, false, false, left, minLeft, right, minRight, top, minTop, bottom,
                                   minBottom, paper, orientation, quality, 0, std::nullopt, 0, false, nullptr));
    // The flags carry only thousandths of inches; 1.25 is sent as "1250". The cancel returns false
    // and left keeps 1.25.
    EXPECT_EQ(std::stol(script.asked().back().fields.at("flags")), cdlg::PSD_INTHOUSANDTHSOFINCHES);
    EXPECT_EQ(script.asked().back().fields.at("left"), "1250");
    EXPECT_FLOAT_EQ(left, 1.25f);
}
