// The settings store: the exact file format, what reads return before and after a save and a load,
// sets, and the faults that would lose accounts or let a value forge another setting.
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/stat.h>

#include <QLocale>

#include "platform/CaseBlindPath.h"
#include "platform/Dialogs.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedEncrypt.h"
#include "shared/cSharedDecrypt.h"
#include "shared/cSharedLogging.h"
#include "testing/FileFaults.h"
#include "testing/TempFolder.h"

namespace {

// Each test gets US English number and date formats, a fresh dialog record and its own temporary
// folder. LogText flushes the shared log and reads log.txt from that folder.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        SetSharedDatesLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        platform::dialogs::Reset();
    }
    void TearDown() override { SetSharedDatesLocale(std::nullopt); }
    std::string LogText() {
        SharedLog().WriteActionsToLog();
        return testing_support::TempFolder::read(dir.file("log.txt"));
    }
    testing_support::TempFolder dir{true};
};

// Names are upper-cased and joined to the value by a comma, with CR LF after each line. Numbers
// get a leading space (or the minus sign) and a trailing space, with no 0 before the point, so
// 0.99 prints as space .99 space. True prints -1 and False prints 0. Text goes out as it stands,
// commas included, and Empty leaves nothing after the comma. A date at midnight drops its time.
TEST_F(SettingsStore, WritesTheExactFileFormat) {
    cSHAREDSettings s;
    s.sSet("MaxSize", 30);
    s.sSet("Negative", -7);
    s.sSet("Flag", true);
    s.sSet("Off", false);
    s.sSet("Ratio", 0.99);
    s.sSet("Minus", -0.5);
    s.sSet("Big", 1e20);
    s.sSet("Single", 2.5f);
    s.sSet("Server", "pop.example.com, port 110");
    s.sSet("Empty", Variant());
    s.sSet("When", QDateTime(QDate(2001, 12, 25), QTime(0, 0)));
    s.sSet("WhenTimed", QDateTime(QDate(2001, 12, 25), QTime(15, 4, 5)));
    // Day 0 (30 December 1899) has no date part: its time stands alone, also at midnight.
    s.sSet("TimeOnly", QDateTime(QDate(1899, 12, 30), QTime(15, 4, 5)));
    s.sSet("DayZero", QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    ASSERT_TRUE(s.SaveSettings(dir.file("Corvex.ini")));
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("Corvex.ini")),
              "MAXSIZE, 30 \r\nNEGATIVE,-7 \r\nFLAG,-1 \r\nOFF, 0 \r\nRATIO, .99 \r\nMINUS,-.5 \r\n"
              "BIG, 1E+20 \r\nSINGLE, 2.5 \r\nSERVER,pop.example.com, port 110\r\nEMPTY,\r\n"
              "WHEN,12/25/2001\r\nWHENTIMED,12/25/2001 3:04:05 PM\r\nTIMEONLY,3:04:05 PM\r\n"
              "DAYZERO,12:00:00 AM\r\n");
}

// Before a save, reads ignore name case, True reads as -1, and the texts False and spaced tRuE
// read as Booleans. After a load, values are the file text as written, spaces included, so MaxSize
// returns the text 30 with a space on each side rather than the number.
TEST_F(SettingsStore, ReadsBeforeAndAfterSaveAndLoad) {
    cSHAREDSettings s;
    s.sSet("MaxSize", 30);
    s.sSet("Flag", true);
    s.sSet("Word", "False");
    s.sSet("Spaced", "  tRuE ");
    s.sSet("Empty", "");
    EXPECT_EQ(s.sGet("maxsize").toLong(), 30);
    EXPECT_EQ(s.sGet("FLAG"), Variant(-1));
    EXPECT_EQ(s.sGet("word"), Variant(false));
    EXPECT_EQ(s.sGet("spaced"), Variant(true));
    EXPECT_EQ(s.sGet("missing", "dflt"), Variant("dflt"));
    EXPECT_TRUE(s.sGet("missing").isEmpty());

    ASSERT_TRUE(s.SaveSettings(dir.file("a.ini")));
    cSHAREDSettings t;
    t.LoadSettings(dir.file("A.INI"));  // the same file in another case
    EXPECT_EQ(t.sGet("MAXSIZE"), Variant(" 30 "));
    EXPECT_EQ(t.sGet("mAxSiZe"), Variant(" 30 "));
    EXPECT_EQ(t.sGet("Flag"), Variant("-1 "));
    EXPECT_EQ(t.sGet("Word"), Variant(0));  // the text False was written as it is and loads as 0
    EXPECT_EQ(t.sGet("Empty"), Variant(""));
    // Names are counted from 1, and an index past the end gives an empty name.
    EXPECT_EQ(t.SettingNameByIndex(1), "MAXSIZE");
    EXPECT_EQ(t.SettingNameByIndex(99), "");
}

// Of the eight lines, the one without a comma and the one with a blank key are skipped, leaving
// six. Only the first comma splits, so Key1 keeps a,b,c. The values true and FALSE load as -1 and
// 0.
TEST_F(SettingsStore, LoadsFileLinesByTheRules) {
    dir.write("in.ini",
              "Key1,a,b,c\r\nno comma here\r\n  ,blank key\r\nBool, true \r\nBOOL2,FALSE\r\nSeven, 7 \r\n"
              "Zero, 0 \r\nText,abc\r\n");
    cSHAREDSettings s;
    s.LoadSettings(dir.file("in.ini"));
    EXPECT_EQ(s.SettingsCount(), 6);
    EXPECT_EQ(s.sGet("key1"), Variant("a,b,c"));
    EXPECT_EQ(s.sGet("bool"), Variant(-1));
    EXPECT_EQ(s.sGet("bool2"), Variant(0));
    // sGetWD: the default for absent, zero, False and empty values; the stored text otherwise.
    s.sSet("StoredZero", 0);
    s.sSet("StoredFalse", false);
    s.sSet("Blank", "");
    for (const char* name : {"absent", "Zero", "StoredZero", "StoredFalse", "Blank", "Bool2"})
        EXPECT_EQ(s.sGetWD(name, 5), Variant(5)) << name;
    // A nonzero number comes back as its stored text, spaces and all.
    EXPECT_EQ(s.sGetWD("Seven", 5), Variant(" 7 "));
    EXPECT_EQ(s.sGetWD("Text", 5), Variant("abc"));

    ASSERT_TRUE(s.SaveSettings(dir.file("out.ini")));
    // The Boolean loaded as -1 is saved as a number, with its trailing space.
    EXPECT_NE(testing_support::TempFolder::read(dir.file("out.ini")).find("BOOL,-1 \r\n"), std::string::npos);

    // A missing file leaves the store empty.
    s.LoadSettings(dir.file("nothere.ini"));
    EXPECT_EQ(s.SettingsCount(), 0);
}

// A file edited by hand may end a line in LF or CR alone: the line ends there all the same, and
// the next line is a setting of its own, not the end of this one's value (a reply address that
// swallowed the display name below it). Saves write CR LF.
TEST_F(SettingsStore, EveryLineEndEndsASettingAsCrLfDoes) {
    // Each variant must give exactly three settings and be saved back with CR LF. In the last one,
    // the blank lines from CR LF LF and CR CR LF add nothing, and the final line loads without a
    // break.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"CR LF", "REPLYADDRESS0,me@example.org\r\nDISPLAYNAME0,Me Here\r\nDELAY,300\r\n"},
        {"LF", "REPLYADDRESS0,me@example.org\nDISPLAYNAME0,Me Here\nDELAY,300\n"},
        {"CR", "REPLYADDRESS0,me@example.org\rDISPLAYNAME0,Me Here\rDELAY,300\r"},
        {"one LF among CR LF", "REPLYADDRESS0,me@example.org\nDISPLAYNAME0,Me Here\r\nDELAY,300\r\n"},
        {"mixed, no end", "REPLYADDRESS0,me@example.org\r\n\nDISPLAYNAME0,Me Here\r\r\nDELAY,300"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        dir.write("Corvex.ini", text);
        cSHAREDSettings s;
        s.LoadSettings(dir.file("Corvex.ini"));
        EXPECT_EQ(s.SettingsCount(), 3);
        EXPECT_EQ(s.sGet("ReplyAddress0"), Variant("me@example.org"));
        EXPECT_EQ(s.sGet("DisplayName0"), Variant("Me Here"));
        EXPECT_EQ(s.sGet("Delay"), Variant("300"));
        ASSERT_TRUE(s.SaveSettings(dir.file("Corvex.ini")));
        EXPECT_EQ(testing_support::TempFolder::read(dir.file("Corvex.ini")),
                  "REPLYADDRESS0,me@example.org\r\nDISPLAYNAME0,Me Here\r\nDELAY,300\r\n");
    }
    // Keys that are not plain text on any line still mark a file that holds no setting.
    EXPECT_TRUE(cSHAREDSettings::HoldsNoSetting("\x01\x02,x\n\xFF\xFE,y\r"));
    // A single line with a readable key is enough for the file to hold a setting.
    EXPECT_FALSE(cSHAREDSettings::HoldsNoSetting("\x01\x02,x\nKEY,y"));
}

// Commas are taken out of names on set and on presence checks, but sGet with the comma still
// returns the default. A second set in another case updates the one entry and keeps the first
// spelling, SmtpServer.
TEST_F(SettingsStore, KeysLoseCommasAndKeepFirstCase) {
    cSHAREDSettings s;
    s.sSet("Smtp,Server", "x");
    EXPECT_TRUE(s.IsSettingPresent("Smtp,Server"));
    EXPECT_TRUE(s.sGet("Smtp,Server", "dflt") == Variant("dflt"));
    EXPECT_EQ(s.sGet("SMTPSERVER"), Variant("x"));
    s.sSet("smtpserver", "y");
    EXPECT_EQ(s.SettingsCount(), 1);
    EXPECT_EQ(s.SettingNameByIndex(1), "SmtpServer");
    s.DeleteSettingByName("SMTPserver");
    EXPECT_EQ(s.SettingsCount(), 0);
    s.DeleteSetting(3);  // out of range: logged, nothing else
    EXPECT_NE(LogText().find("Subscript out of range (9) in DeleteSetting of module cSHAREDSettings"),
              std::string::npos);
}

// The CR LF inside the value is removed before saving, so the file holds one line and PWD0 never
// appears. The log names the setting but never shows its value.
TEST_F(SettingsStore, ALineBreakCannotForgeAnotherSetting) {
    cSHAREDSettings s;
    s.sSet("Signature", "hello\r\nPWD0,stolen");
    ASSERT_TRUE(s.SaveSettings(dir.file("c.ini")));
    cSHAREDSettings t;
    t.LoadSettings(dir.file("c.ini"));
    EXPECT_EQ(t.SettingsCount(), 1);
    EXPECT_FALSE(t.IsSettingPresent("PWD0"));
    EXPECT_EQ(t.sGet("Signature"), Variant("helloPWD0,stolen"));
    const std::string log = LogText();
    EXPECT_NE(log.find("Line break removed from setting 'Signature'"), std::string::npos);
    EXPECT_EQ(log.find("stolen"), std::string::npos);
}

TEST_F(SettingsStore, AnUnreadableFileIsNeverOverwrittenByAnEmptyStore) {
    const std::string file = dir.write("Corvex.ini", "PWD0,secret\r\nSERVER0,pop.example.com\r\n");
    platform::SetFileFaultHook([file](platform::FileOp op, const std::string& path) {
        return (op == platform::FileOp::Open || op == platform::FileOp::Read) && path == file ? EIO : 0;
    });
    cSHAREDSettings s;
    s.LoadSettings(file);
    // The hook is removed before the save, so the save's false result comes from the store
    // refusing, not from another injected fault.
    platform::SetFileFaultHook(nullptr);
    EXPECT_EQ(s.SettingsCount(), 0);
    ASSERT_FALSE(platform::dialogs::Asked().empty());
    EXPECT_EQ(platform::dialogs::Asked().back().prompt.rfind("Error ", 0), 0u);
    EXPECT_NE(platform::dialogs::Asked().back().prompt.find(" in setting file. Line: "), std::string::npos);
    // A store whose load failed must not replace the file. The passwords stay on disk, and the
    // prompt shown does not contain them.
    EXPECT_FALSE(s.SaveSettings(file));
    EXPECT_EQ(platform::dialogs::Asked().back().prompt.find("secret"), std::string::npos);
    EXPECT_EQ(testing_support::TempFolder::read(file), "PWD0,secret\r\nSERVER0,pop.example.com\r\n");
    EXPECT_NE(LogText().find("could not be read"), std::string::npos);
}

// A newly created file gets mode 0600. Saving an empty store leaves an empty file rather than the
// old lines.
TEST_F(SettingsStore, SavesReplaceTheFileWholeAndNewFilesArePrivate) {
    cSHAREDSettings s;
    s.sSet("A", 1);
    ASSERT_TRUE(s.SaveSettings(dir.file("new.ini")));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    cSHAREDSettings empty;
    ASSERT_TRUE(empty.SaveSettings(dir.file("new.ini")));
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("new.ini")), "");
}

// The 0400 file is made writable and replaced whole, so OLD is gone.
TEST_F(SettingsStore, AReadOnlyFileIsMadeWritableOrLeftAlone) {
    const std::string file = dir.write("ro.ini", "OLD,1\r\n");
    chmod(file.c_str(), 0400);
    cSHAREDSettings s;
    s.sSet("New", 2);
    EXPECT_TRUE(s.SaveSettings(file));
    EXPECT_EQ(testing_support::TempFolder::read(file), "NEW, 2 \r\n");

    // Opening for output fails: a read-only file that stays read-only, a folder that cannot take the
    // new file. Each is one line in the log and a false result; nobody is asked anything, and the
    // old file stays as it was.
    chmod(file.c_str(), 0400);
    testing_support::FileFaults faults;
    faults.fail(platform::FileOp::Chmod, "ro.ini", EPERM);
    platform::dialogs::Reset();
    s.sSet("New", 3);
    EXPECT_FALSE(s.SaveSettings(file));
    EXPECT_EQ(testing_support::TempFolder::read(file), "NEW, 2 \r\n");
    EXPECT_NE(LogText().find(file + " is read only, can't change it to read write, can't update it\r\n"),
              std::string::npos);

    const std::string locked = dir.write("locked/s.ini", "OLD,1\r\n");
    // Opening fails with EACCES for this folder. The log gives error 70 from cFile, and no dialog
    // is shown.
    faults.fail(platform::FileOp::Open, "locked/", EACCES);
    EXPECT_FALSE(s.SaveSettings(locked));
    EXPECT_EQ(testing_support::TempFolder::read(locked), "OLD,1\r\n");
    EXPECT_NE(LogText().find("Permission denied (70) in CreateOutputFile of module cFile"), std::string::npos);
    EXPECT_TRUE(platform::dialogs::Asked().empty());
}

// The write fails with ENOSPC. The scripted Retry leads to a second attempt that fails the same
// way, and the save gives up with false instead of asking again.
TEST_F(SettingsStore, AFullDiskAsksToRetryOnceAndNamesTheDrive) {
    const std::string file = dir.write("full.ini", "OLD,1\r\n");
    cSHAREDSettings s;
    s.sSet("New", 2);
    testing_support::FileFaults faults;
    faults.fail(platform::FileOp::Write, "full.ini", ENOSPC);
    platform::DialogAnswer retry;
    retry.button = platform::vbRetry;
    platform::dialogs::Script(platform::kMsgBox, retry);
    EXPECT_FALSE(s.SaveSettings(file));  // the retry runs into the full disk again and is not asked twice
    EXPECT_EQ(testing_support::TempFolder::read(file), "OLD,1\r\n");
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    // A name that starts with a separator has no drive letter: the whole name stands in for it.
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt,
              "You've run out of disk space on drive " + file + ":\rPlease clear some space and then click Retry, "
              "else click Cancel to abort.");
    EXPECT_EQ(platform::dialogs::Asked()[0].style, platform::vbRetryCancel);

    faults.clear();
    // With the fault cleared, the same store saves normally.
    EXPECT_TRUE(s.SaveSettings(file));
    EXPECT_EQ(testing_support::TempFolder::read(file), "NEW, 2 \r\n");
}

// Every stored form is made of bytes 128 and up, so values like TRUE and 0, which a plain load
// would turn into -1 and 0, come back exactly. The NUL, the commas and the entity-like texts
// survive too.
TEST_F(SettingsStore, PasswordsRoundTripThroughScramblerAndFile) {
    const std::string passwords[] = {"&lt;", "&amp;", "a b\"<c>", " ", "  ", "p\xE9t\xE9\xA2\xDF\x80!", "x,y=z",
                                     std::string("nul\0in", 6), "TRUE", "0"};
    cSHAREDSettings s;
    int n = 0;
    for (const auto& p : passwords) s.sSet("PWD" + std::to_string(n++), cSharedEncrypt().Encrypt(p));
    ASSERT_TRUE(s.SaveSettings(dir.file("p.ini")));
    cSHAREDSettings t;
    t.LoadSettings(dir.file("p.ini"));
    n = 0;
    for (const auto& p : passwords)
        EXPECT_EQ(cSharedDecrypt().Decrypt(t.sGet("PWD" + std::to_string(n++)).toString()), p);
    // The log must not show a password in plain form.
    EXPECT_EQ(LogText().find("&lt;"), std::string::npos);
}

// AddToSet takes the next free number after BLOCK_INDEX, so with BLOCK_2 already set, the second
// add lands on 3. Deleting the value taken moves BLOCK_3 down to 2 and lowers the index.
TEST_F(SettingsStore, SetsCountSkipAndShift) {
    cSHAREDSettings s;
    EXPECT_EQ(s.AddToSet("Block", "a@x"), 1);
    EXPECT_EQ(s.sGet("BLOCK_INDEX"), Variant(1));
    s.sSet("BLOCK_2", "taken");
    EXPECT_EQ(s.AddToSet("block", "b@x"), 3);
    EXPECT_EQ(s.LastIndexInSet("Block"), 3);
    // Matching ignores case and surrounding spaces.
    EXPECT_TRUE(s.ValueInSet("block", " B@X "));
    s.DeleteFromSetByValue("Block", "taken");
    EXPECT_EQ(s.sGet("BLOCK_2"), Variant("b@x"));
    EXPECT_FALSE(s.IsSettingPresent("BLOCK_3"));
    EXPECT_EQ(s.LastIndexInSet("Block"), 2);

    // With the index at 3 but only members 1 and 3, SetCount counts the two present and logs the
    // mismatch. DeleteASet removes the members and the index.
    s.sSet("HOLE_INDEX", 3);
    s.sSet("HOLE_1", "a");
    s.sSet("HOLE_3", "c");
    EXPECT_EQ(s.SetCount("HOLE"), 2);
    EXPECT_NE(LogText().find("WARNING: LastIDX and Setcount not the same with setting 'HOLE'"), std::string::npos);
    s.DeleteASet("HOLE");
    EXPECT_FALSE(s.IsSettingPresent("HOLE_3"));
    EXPECT_FALSE(s.IsSettingPresent("HOLE_INDEX"));
}

// The German format writes 0.25 as space ,25 space and the date as day.month.year with a 24-hour
// time. Wahr and falsch load as -1 and 0.
TEST_F(SettingsStore, GermanSystemWritesItsOwnSeparatorAndReadsItsWords) {
    SetSharedDatesLocale(QLocale(QLocale::German, QLocale::Germany));
    cSHAREDSettings s;
    s.sSet("Ratio", 0.25);
    s.sSet("When", QDateTime(QDate(2001, 12, 25), QTime(14, 30, 5)));
    ASSERT_TRUE(s.SaveSettings(dir.file("de.ini")));
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("de.ini")), "RATIO, ,25 \r\nWHEN,25.12.2001 14:30:05\r\n");
    dir.write("w.ini", "A,Wahr\r\nB, falsch \r\n");
    s.LoadSettings(dir.file("w.ini"));
    EXPECT_EQ(s.sGet("A"), Variant(-1));
    EXPECT_EQ(s.sGet("B"), Variant(0));
}

}  // namespace
