// The event file: its exact form, the tolerant reader, codes, deletion marks and owner-wide edits.
#include <gtest/gtest.h>

#include <QDir>
#include <fstream>
#include <set>

#include "EngineFixture.h"
#include "reminders/engine/clsDbXml.h"
#include "shared/cSharedFileSubs.h"
#include "testing/FileFaults.h"

namespace {

// Reads a checked-in data file from the folder named by CORVEX_TEST_DATA.
std::string Fixture(const std::string& name) {
    return testing_support::TempFolder::read(std::string(CORVEX_TEST_DATA) + "/" + name);
}

// Wraps the given element lines in one EVENT block inside the root element, using the same tabs
// and CRLF line ends the tests expect the writer to use.
std::string Block(const std::string& elements) {
    return "<Zorbel2>\r\n\t<EVENT>\r\n" + elements + "\t</EVENT>\r\n</Zorbel2>\r\n";
}

class EventStore : public EngineFixture {
protected:
    // Sets the current owner, which events loaded without an owner take on.
    void SetUp() override {
        EngineFixture::SetUp();
        modZorbel::Settings().sSet("Owner", Variant("anne"));
    }
    // Writes the text to Events.xml in the test folder and loads it into a new store. Later saves
    // therefore overwrite that same file.
    std::shared_ptr<clsDbXml> Load(const std::string& text, bool shared = false) {
        const std::string file = dir.write("Events.xml", text);
        auto db = std::make_shared<clsDbXml>();
        db->IsSharedDB = shared;
        db->LoadDB(file);
        return db;
    }
};

}  // namespace

// Loading the fixture and saving it must give back the exact same bytes, including the
// percent-encoded text, multi-line share names and negative values.
TEST_F(EventStore, FixtureWithSpecialCharactersSavesBackByteForByte) {
    const std::string original = Fixture("Events.xml");
    ASSERT_FALSE(original.empty());
    auto db = Load(original);
    ASSERT_EQ(db->RecordCount(), 2);
    const clsEvent& e = *db->AllEvents[0];
    EXPECT_EQ(e.Desc(), "Dentist\r\n<bring card> & caf\xE9 100% \"sure\"");
    EXPECT_EQ(e.ShareNames, "bob\r\ncarl\r\n");
    EXPECT_EQ(e.SharedLayerName, "Health & Body");
    EXPECT_EQ(e.WavFile, "/sounds/caf\xE9 bell.wav");
    EXPECT_EQ(e.DaysLeft(), -3);
    EXPECT_EQ(e.WeekDays(), 34);
    EXPECT_TRUE(e.AlarmSet());
    EXPECT_EQ(zorbel::FormatIsoDateTime(e.AlarmTime()), "1899-12-30 14:05");
    EXPECT_EQ(db->AllEvents[1]->Desc(), "Rent \x80" "500 \x96 \xBD paid; \x91quoted\x92");
    EXPECT_EQ(db->AllEvents[1]->MinutesWarning(), -5);

    ASSERT_TRUE(db->SaveDB());
    EXPECT_EQ(testing_support::TempFolder::read(db->DBFilename()), original);
}

// With the owner set to Single, the fixture holds a description of every byte from 1 to 255, the
// lowest 32-bit and 16-bit values, and the last possible date. None of them may change on a round
// trip.
TEST_F(EventStore, EveryByteAndTheValueLimitsSurviveASingleUserRoundTrip) {
    modZorbel::Settings().sSet("Owner", Variant("Single"));
    const std::string original = Fixture("Expired.xml");
    auto db = Load(original);
    ASSERT_EQ(db->RecordCount(), 3);
    std::string allBytes;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    EXPECT_EQ(db->AllEvents[0]->Desc(), allBytes);
    EXPECT_EQ(db->AllEvents[0]->DaysLeft(), -2147483648L);
    EXPECT_EQ(db->AllEvents[0]->Period(), -32768);
    EXPECT_EQ(zorbel::FormatIsoDate(db->AllEvents[0]->DueDate()), "9999-12-31");
    EXPECT_EQ(db->AllEvents[1]->DueTime(), 1.5);
    EXPECT_EQ(db->AllEvents[2]->IDCode, "x y%z");
    ASSERT_TRUE(db->SaveDB());
    EXPECT_EQ(testing_support::TempFolder::read(db->DBFilename()), original);
}

// Even with no events, the declaration line is written, ending in CRLF.
TEST_F(EventStore, EmptyStoreWritesTheDeclarationAlone) {
    clsDbXml db;
    db.SetDBFilename(dir.file("Events.xml"));
    ASSERT_TRUE(db.SaveDB());
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("Events.xml")),
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
}

TEST_F(EventStore, DeletedEventsAreNeitherWrittenNorLoaded) {
    clsDbXml db;
    db.SetDBFilename(dir.file("Events.xml"));
    auto keep = std::make_shared<clsEvent>();
    keep->setDesc("keep");
    auto gone = std::make_shared<clsEvent>();
    gone->setDesc("gone");
    db.StoreRecord(keep);
    db.StoreRecord(gone);
    // The event is marked deleted after it has been stored. SaveDB leaves it out at write time,
    // not at store time.
    gone->Deleted = true;
    db.SaveDB();
    auto back = Load(testing_support::TempFolder::read(dir.file("Events.xml")));
    ASSERT_EQ(back->RecordCount(), 1);
    EXPECT_EQ(back->AllEvents[0]->Desc(), "keep");

    // A block marked deleted by another writer stays out too.
    std::string text = testing_support::TempFolder::read(dir.file("Events.xml"));
    // Replaces the 11 characters of a false mark with a true one, -1, to imitate another program
    // deleting the event in the file. The loader skips the block.
    text.replace(text.find("<Deleted>0<"), 11, "<Deleted>-1<");
    EXPECT_EQ(Load(text)->RecordCount(), 0);
}

TEST_F(EventStore, TimesAreWrittenToTheMinuteOnTheZeroDate) {
    clsEvent e;
    // 14:05 is 845/1440 of a day. The due time includes 45 seconds, which the writer drops: the
    // time reads back as exactly 9:30, that is 570/1440.
    e.setAlarmTime((14 * 60 + 5) / 1440.0);
    e.setDueTime((9 * 3600 + 30 * 60 + 45) / 86400.0);
    e.setDesc("a\r\nb<c&d\xE9");
    const std::string xml = clsDbXml::TransferObjectToXML(e);
    EXPECT_NE(xml.find("\t\t<AlarmTime>1899-12-30 14:05</AlarmTime>\r\n"), std::string::npos);
    // Line breaks, < and & in the description are written as percent codes, so the element holds
    // no raw markup.
    EXPECT_NE(xml.find("<Desc>a%0D%0Ab%3Cc%26d%E9</Desc>"), std::string::npos);
    EXPECT_NE(xml.find("\t\t<DayNumber>0</DayNumber>"), std::string::npos);
    // The last 10 characters are the closing root tag, so a single serialised event has no line
    // end after it, unlike the blocks made by Block.
    EXPECT_EQ(xml.substr(xml.size() - 10), "</Zorbel2>");
    auto back = clsDbXml::TransferXMLToObject(xml);
    EXPECT_EQ(zorbel::HourOf(back->DueTime()), 9);
    EXPECT_EQ(zorbel::MinuteOf(back->DueTime()), 30);
    EXPECT_EQ(back->DueTime(), (9 * 60 + 30) / 1440.0);
    EXPECT_EQ(back->Desc(), "a\r\nb<c&d\xE9");
}

TEST_F(EventStore, TolerantReaderTakesWhatItCanFromOddBlocks) {
    // The first block uses lower-case element names, and -1 for true is accepted. It has no owner,
    // so it takes the current one.
    const std::string lower = Block("\t\t<idcode>111111</idcode>\r\n\t\t<daynumber>4</daynumber>\r\n\t\t<desc>lower%20case</desc>\r\n"
                                    "\t\t<DueDate>2024-06-01</DueDate>\r\n\t\t<recurring>-1</recurring>\r\n");
    // The second block holds values the reader will not take: 1 and True as flags, a text that is
    // not a date, and a layer of 99999. Each falls back to zero or false, and Owner Single (with
    // that capital) reads as the current user.
    const std::string odd = Block("\t\t<IDCode>222222</IDCode>\r\n\t\t<AlarmSet>1</AlarmSet>\r\n\t\t<Recurring>True</Recurring>\r\n"
                                  "\t\t<DueDate>not a date</DueDate>\r\n\t\t<Layer>99999</Layer>\r\n\t\t<Owner>Single</Owner>\r\n");
    // Lower-case single is kept as written. A SharedEvent value with a space before -1 reads as
    // false.
    const std::string single = Block("\t\t<IDCode>333333</IDCode>\r\n\t\t<Owner>single</Owner>\r\n\t\t<SharedEvent> -1</SharedEvent>\r\n");
    auto db = Load(std::string("<?xml version=\"1.0\"?>\r\n") + lower + odd + single);
    ASSERT_EQ(db->RecordCount(), 3);
    const clsEvent& a = *db->AllEvents[0];
    EXPECT_EQ(a.IDCode, "111111");
    EXPECT_EQ(a.Daynumber(), 4);
    EXPECT_EQ(a.Desc(), "lower case");
    EXPECT_EQ(zorbel::FormatIsoDate(a.DueDate()), "2024-06-01");
    EXPECT_TRUE(a.Recurring());
    EXPECT_EQ(a.Owner(), "anne");  // absent owner takes the current user
    EXPECT_FALSE(a.PlayWav);
    EXPECT_EQ(a.DaysLeft(), 0);

    const clsEvent& b = *db->AllEvents[1];
    EXPECT_FALSE(b.AlarmSet());
    EXPECT_FALSE(b.Recurring());
    EXPECT_EQ(b.DueDate(), 0.0);
    EXPECT_EQ(b.Layer(), 0);
    EXPECT_EQ(b.Owner(), "anne");
    EXPECT_EQ(db->AllEvents[2]->Owner(), "single");
    EXPECT_FALSE(db->AllEvents[2]->SharedEvent);
    EXPECT_NE(Log().find("TransferXMLToObject"), std::string::npos);
}

TEST_F(EventStore, LowerCaseEndOfBlockJoinsTwoBlocksAndCutFileKeepsItsHead) {
    std::string first = Block("\t\t<IDCode>1</IDCode>\r\n\t\t<Desc>one</Desc>\r\n");
    // With a lower-case end tag, the first block's end is not found, so the reader runs on into
    // the second block and keeps the first block's values.
    first.replace(first.find("</EVENT>"), 8, "</event>");
    const std::string second = Block("\t\t<IDCode>2</IDCode>\r\n\t\t<Desc>two</Desc>\r\n");
    auto db = Load(first + second);
    ASSERT_EQ(db->RecordCount(), 1);
    EXPECT_EQ(db->AllEvents[0]->IDCode, "1");
    EXPECT_EQ(db->AllEvents[0]->Desc(), "one");

    // A file cut short keeps its whole events; the one it ends in is logged and dropped, never
    // loaded as an event of the zero date.
    const std::string full = Fixture("Events.xml");
    // Cuts the file three characters into the Owner element that follows code 099999. That event
    // is left unfinished, and only the whole event before it is loaded.
    const std::string cut = full.substr(0, full.find("<Owner>", full.find("099999")) + 3);
    auto partial = Load(cut);
    ASSERT_EQ(partial->RecordCount(), 1);
    EXPECT_NE(partial->AllEvents[0]->IDCode, "099999");
    EXPECT_NE(Log().find(" is cut short and was not loaded"), std::string::npos);
}

TEST_F(EventStore, UnreadableFileIsSetAsideNeverSavedOver) {
    const std::string valid = Fixture("Events.xml");
    QByteArray utf16;
    for (unsigned char c : valid) utf16.append(char(c)).append('\0');
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise += char((i * 131 + 7) % 256);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"random bytes", noise},
        {"an HTML page", "<!DOCTYPE html>\r\n<html><body><h1>502 Bad Gateway</h1></body></html>\r\n"},
        {"UTF-16 text", std::string("\xFF\xFE", 2) + utf16.toStdString()},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, and the clock is set to 10:00:07, so the name the file is
        // set aside under is known in advance.
        testing_support::TempFolder folder;
        platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(10, 0, 7)));
        const std::string file = folder.write("Events.xml", c.bytes);
        auto db = std::make_shared<clsDbXml>();
        db->LoadDB(file);
        EXPECT_EQ(db->RecordCount(), 0) << c.what;
        const std::string aside = folder.file("Events unreadable 20240515-100007.xml");
        EXPECT_EQ(testing_support::TempFolder::read(aside), c.bytes) << c.what;
        EXPECT_NE(Log().find(file + " holds no readable event; it was set aside as " + aside), std::string::npos)
            << c.what;
        // Start-up goes on with an empty store, and saving it leaves the set-aside file alone.
        ASSERT_TRUE(db->SaveDB());
        EXPECT_EQ(testing_support::TempFolder::read(aside), c.bytes) << c.what;
        EXPECT_EQ(testing_support::TempFolder::read(file).find("<EVENT>"), std::string::npos);
    }

    // An empty store (the declaration alone, or no text) is no damage: it stays where it is.
    for (const std::string& text : {std::string("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"),
                                   std::string(), std::string("\r\n")}) {
        testing_support::TempFolder folder;
        const std::string file = folder.write("Events.xml", text);
        auto db = std::make_shared<clsDbXml>();
        db->LoadDB(file);
        // The folder still holds a single file, so no empty or declaration-only store is set
        // aside.
        EXPECT_EQ(QDir(QString::fromStdString(folder.path())).entryList(QDir::Files).size(), 1) << text;
    }
}

TEST_F(EventStore, PlainValuesThatWouldBreakTheFileAreKeptReadable) {
    auto e = std::make_shared<clsEvent>();
    e->Email = "Anne <anne@example.com>";
    // A file name holding a closing tag, an Owner element and a line break. Once read back, it
    // must not have changed the owner or the description, and it must hold no line feed.
    e->Filename = "evil</Filename><Owner>mallory</Owner>\r\nnext";
    e->setDesc("after");
    clsDbXml db;
    db.SetDBFilename(dir.file("Events.xml"));
    db.StoreRecord(e);
    db.SaveDB();
    auto back = Load(testing_support::TempFolder::read(dir.file("Events.xml")));
    ASSERT_EQ(back->RecordCount(), 1);
    EXPECT_EQ(back->AllEvents[0]->Email, "Anne <anne@example.com>");
    EXPECT_EQ(back->AllEvents[0]->Owner(), "anne");
    EXPECT_EQ(back->AllEvents[0]->Desc(), "after");
    EXPECT_EQ(back->AllEvents[0]->Filename.find('\n'), std::string::npos);
}

// A draw r is r times 100000 rounded, six digits with zeros in front: "000000" up to "100000".
TEST(EventCodes, DrawBecomesSixDigitsRounded) {
    // Each draw times 100000 is rounded to the nearest whole number. For example, 0.1234564 gives
    // 12345.64, which rounds to 012346, and 0.999996 gives 99999.6, which rounds up to 100000.
    const std::pair<double, const char*> cases[] = {
        {0.0, "000000"},       {0.000004, "000000"}, {0.000006, "000001"}, {0.1234564, "012346"},
        {0.999994, "099999"},  {0.999996, "100000"}, {0.9999999999, "100000"},
    };
    for (const auto& [r, code] : cases) EXPECT_EQ(zorbel::IDCodeFromFraction(r), code) << r;
    // A thousand random codes are checked to keep to six characters and never go above 100000.
    for (int i = 0; i < 1000; ++i) {
        const std::string code = zorbel::RandomIDCode();
        ASSERT_EQ(code.size(), 6u);
        ASSERT_LE(std::stol(code), 100000);
    }
}

TEST_F(EventStore, StoreRecordReplacesByCodeAndGivesUniqueSixDigitCodes) {
    clsDbXml db;
    std::set<std::string> codes;
    // Events stored without a code each get a six-character code, unique among the 200.
    for (int i = 0; i < 200; ++i) {
        auto e = std::make_shared<clsEvent>();
        db.StoreRecord(e);
        ASSERT_EQ(e->IDCode.size(), 6u);
        ASSERT_TRUE(codes.insert(e->IDCode).second);
    }
    auto first = db.AllEvents[0];
    auto replacement = std::make_shared<clsEvent>();
    replacement->IDCode = first->IDCode;
    replacement->setDesc("new");
    // A record with a code already in use replaces the old one. The count stays at 200, and the
    // new record ends up last in the list.
    db.StoreRecord(replacement);
    EXPECT_EQ(db.RecordCount(), 200);
    EXPECT_EQ(db.AllEvents.back(), replacement);
    EXPECT_EQ(db.ReadEvent(first->IDCode), replacement);
    EXPECT_EQ(db.ReadEvent("nope"), nullptr);
}

TEST_F(EventStore, DeleteRecordMarksAndAlwaysRewrites) {
    auto db = Load(Fixture("Events.xml"));
    // In memory the event is only marked deleted, so RecordCount still says 2. The rewritten file
    // loads with 1.
    db->DeleteRecord("004211");
    EXPECT_TRUE(db->AllEvents[0]->Deleted);
    EXPECT_EQ(db->RecordCount(), 2);
    EXPECT_EQ(Load(testing_support::TempFolder::read(dir.file("Events.xml")))->RecordCount(), 1);

    ASSERT_TRUE(SharedFiles().EraseFile(dir.file("Events.xml")));
    // Even a code that is not found causes a rewrite: the erased file exists again afterwards.
    db->DeleteRecord("no such code");
    EXPECT_TRUE(SharedFiles().FileExists(dir.file("Events.xml")));
}

TEST_F(EventStore, NoClearAppendsAndChangeDetectionFollowsTheFileDate) {
    auto db = Load(Fixture("Events.xml"));
    EXPECT_FALSE(db->DatabaseChanged());
    // Loading with the second argument true adds to the loaded events instead of replacing them,
    // so the 2 events become 4.
    db->LoadDB(db->DBFilename(), true);
    EXPECT_EQ(db->RecordCount(), 4);
    db->SaveDB();
    EXPECT_FALSE(db->DatabaseChanged());
    // Moving the file date forward is enough for DatabaseChanged to report a change.
    // LoadDBIfChanged reloads and clears the flag.
    ASSERT_TRUE(SharedFiles().SetFileDateTime(db->DBFilename(), QDateTime(QDate(2030, 1, 1), QTime(1, 2, 3))).ok());
    EXPECT_TRUE(db->DatabaseChanged());
    db->LoadDBIfChanged(db->DBFilename());
    EXPECT_FALSE(db->DatabaseChanged());
}

TEST_F(EventStore, OwnerWideEdits) {
    std::string text = Fixture("Events.xml");
    // The 12 characters of the last owner element are replaced with an owner that has the same
    // length but a trailing space.
    text.replace(text.rfind("<Owner>anne<"), 12, "<Owner>bob <");
    auto db = Load(text);
    // An empty owner name changes nothing, and the file is left byte for byte as it was.
    db->WipeAllButThisOwner("");
    EXPECT_EQ(testing_support::TempFolder::read(db->DBFilename()), text);

    // The rename matches BOB against the stored name despite the different case and the trailing
    // space.
    db->RenameOwner("BOB", "carl");
    EXPECT_EQ(db->AllEvents[1]->Owner(), "carl");
    // The wipe trims the name and ignores case: only the event of the other owner, now carl, is
    // marked deleted.
    db->WipeAllButThisOwner(" Anne ");
    EXPECT_FALSE(db->AllEvents[0]->Deleted);
    EXPECT_TRUE(db->AllEvents[1]->Deleted);
    EXPECT_EQ(Load(testing_support::TempFolder::read(dir.file("Events.xml")))->RecordCount(), 1);

    db = Load(Fixture("Events.xml"));
    db->SetAllToSingleUser();
    EXPECT_NE(testing_support::TempFolder::read(dir.file("Events.xml")).find("<Owner>Single</Owner>"), std::string::npos);

    db->WipeRecordsByOwner("anne");  // reloads: Single reads as the current user, then all go
    EXPECT_EQ(Load(testing_support::TempFolder::read(dir.file("Events.xml")))->RecordCount(), 0);
}

// Write and rename of Events.xml fail while FileFaults is in scope. SaveDB returns false, the file
// on disk keeps its old text, the change stays in memory, and the next save writes it.
TEST_F(EventStore, FailedSaveKeepsTheOldFileAndSaysSo) {
    const std::string original = Fixture("Events.xml");
    auto db = Load(original);
    db->AllEvents[0]->setDesc("changed");
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Write, "Events.xml", ENOSPC);
        faults.fail(platform::FileOp::Rename, "Events.xml", ENOSPC);
        EXPECT_FALSE(db->SaveDB());
    }
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("Events.xml")), original);
    EXPECT_NE(Log().find("Output file readonly. Unable to write events."), std::string::npos);
    EXPECT_EQ(db->AllEvents[0]->Desc(), "changed");
    EXPECT_TRUE(db->SaveDB());
    EXPECT_NE(testing_support::TempFolder::read(dir.file("Events.xml")).find("<Desc>changed</Desc>"), std::string::npos);
}

TEST_F(EventStore, LoadingReportsRulesThatNeverMatchButKeepsTheEvent) {
    // A weekly rule with no weekdays chosen can never match. Loading logs that and still keeps the
    // event.
    auto db = Load(Block("\t\t<IDCode>424242</IDCode>\r\n\t\t<RecurrenceType>0</RecurrenceType>\r\n\t\t<WeekDays>0</WeekDays>\r\n"
                         "\t\t<Recurring>-1</Recurring>\r\n\t\t<DueDate>2024-01-01</DueDate>\r\n"));
    ASSERT_EQ(db->RecordCount(), 1);
    EXPECT_NE(Log().find("Event 424242 has a recurrence rule that never matches"), std::string::npos);
    // With no matching day, CalcNextDueDate leaves the due date where it was.
    db->AllEvents[0]->CalcNextDueDate();
    EXPECT_EQ(zorbel::FormatIsoDate(db->AllEvents[0]->DueDate()), "2024-01-01");
}
