// The word table: counting, lookups, chains that collide, growth and the table file.
#include <gtest/gtest.h>

#include <cmath>

#include "mail/filters/clsHashTable.h"
#include "mail/filters/tests/FilterTestSupport.h"
#include "shared/cSharedLogging.h"
#include "testing/FileFaults.h"

using filter_testing::ProgramFolder;
using filter_testing::Records;

namespace {

// Each case runs once with the hash library and once with every key in one bucket, so chain walks
// and unlinking are exercised where every key collides.
class WordTable : public ::testing::TestWithParam<bool> {
protected:
    ProgramFolder dir;
    clsHashTable table{GetParam() ? &filter_testing::SameBucket : nullptr};
};

INSTANTIATE_TEST_SUITE_P(Hashes, WordTable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OneBucket" : "HashLibrary"; });

TEST_P(WordTable, AbsentKeyGivesTheNotFoundMarker) {
    clsHashRec r = table.HashFind("SUB*nothing");
    EXPECT_EQ(r.Rec, "-1");
    EXPECT_EQ(r.Value, -1);
    EXPECT_EQ(r.p, 0);
    EXPECT_EQ(table.MaxRecords, 50000);   // the lookup sized the table to standard
    EXPECT_EQ(table.RecIndex("SUB*nothing"), -1);
}

TEST_P(WordTable, CountingInsertsAndAmounts) {
    table.Insert("SUB*a");
    table.Insert("SUB*a");
    table.AlterValue("SUB*b", 1);
    table.AlterValue("SUB*b", 1);
    EXPECT_EQ(table.HashFind("SUB*a").Value, 2);
    EXPECT_EQ(table.HashFind("SUB*b").Value, 2);

    table.AlterValue("SUB*c", -7);   // a new key stores 1 whatever the amount
    EXPECT_EQ(table.HashFind("SUB*c").Value, 1);
    table.AlterValue("SUB*c", 0);    // amount 0 on a present key sets 1
    EXPECT_EQ(table.HashFind("SUB*c").Value, 1);
    table.AlterValue("SUB*c", 2);
    table.AlterValue("SUB*c", -5);   // below 0 becomes 0
    EXPECT_EQ(table.HashFind("SUB*c").Value, 0);

    // Keys differ by case.
    table.Insert("SUB*A");
    EXPECT_EQ(table.HashFind("SUB*A").Value, 1);
    EXPECT_EQ(table.HashFind("SUB*a").Value, 2);
    EXPECT_EQ(table.HighWater, 4);
}

TEST_P(WordTable, DuplicateInsertHidesTheOlderRecordButBothAreWritten) {
    table.InitSmall();
    table.InsertRecord("SUB*x", 0.2f);
    table.InsertRecord("SUB*y", 0.3f);
    table.InsertRecord("SUB*x", 0.9f);
    EXPECT_FLOAT_EQ(table.HashFind("SUB*x").Value, 0.9f);
    EXPECT_EQ(table.HashFind("SUB*x").p, 3);
    EXPECT_FLOAT_EQ(table.HashFind("SUB*y").Value, 0.3f);
    ASSERT_TRUE(table.WriteHashTable(dir.file("t.dat")));
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("t.dat")),
              "Count, String\r\n 0 \r\n 0.2 , SUB*x\r\n 0.3 , SUB*y\r\n 0.9 , SUB*x\r\n");
}

TEST_P(WordTable, DeleteUnlinksAndReusesTheSlot) {
    table.InitSmall();
    for (const char* k : {"k1", "k2", "k3"}) table.InsertRecord(k, 1);
    table.HashDelete("k2");
    EXPECT_EQ(table.HashFind("k2").p, 0);
    EXPECT_EQ(table.HashFind("k1").p, 1);
    EXPECT_EQ(table.HashFind("k3").p, 3);
    EXPECT_EQ(table.HighWater, 3);
    table.InsertRecord("k4", 4);   // the freed slot comes out next
    EXPECT_EQ(table.HashFind("k4").p, 2);
    table.HashDelete("k2");        // not there: logged, nothing changes
    EXPECT_EQ(Records(table).size(), 3u);
}

TEST_P(WordTable, GrowthByHalfAgainKeepsEveryRecord) {
    table.InitSmall();
    for (int i = 1; i <= 500; ++i) table.Insert("w" + std::to_string(i));
    EXPECT_EQ(table.MaxRecords, 500);
    table.Insert("w501");
    EXPECT_EQ(table.MaxRecords, 750);
    for (int i = 502; i <= 751; ++i) table.Insert("w" + std::to_string(i));
    EXPECT_EQ(table.MaxRecords, 1125);
    for (int i = 752; i <= 1126; ++i) table.Insert("w" + std::to_string(i));
    EXPECT_EQ(table.MaxRecords, 1688);   // 1687.5 rounds to the even neighbour
    for (int i = 1; i <= 1126; ++i) ASSERT_EQ(table.HashFind("w" + std::to_string(i)).p, i);
}

TEST_P(WordTable, KeysNeverCarryControlCharactersOrOuterBlanks) {
    table.InitSmall();
    table.Insert("SUB*a\r\nb\tc\x01");
    table.Insert(" SUB*padded ");
    EXPECT_EQ(table.HashFind("SUB*abc").Value, 1);
    EXPECT_EQ(table.HashFind("SUB*a\rb\nc").Value, 1);   // looked up the way it was stored
    EXPECT_EQ(table.HashFind("SUB*padded").Value, 1);
    table.Insert("\r\n ");                                 // nothing left of it: not stored
    EXPECT_EQ(Records(table).size(), 2u);
}

TEST_P(WordTable, FileRoundTripsByteForByte) {
    const std::string canonical =
        "Count, String\r\n 57 \r\n 0.99 , SUB*hello\r\n 3 , FRM*a,b\r\n-2 , neg\r\n 0.8333333 , x\r\n"
        " 1 , from m1.h2.h3\r\n 0.01 , URL*www.h1.h2\r\n";
    dir.write("in.dat", canonical);
    ASSERT_EQ(table.LoadTable(dir.file("in.dat")), clsHashTable::LoadOutcome::Loaded);
    EXPECT_EQ(table.NumberMails, 57);
    EXPECT_EQ(table.HashFind("FRM*a,b").Value, 3);   // a key may hold commas
    EXPECT_EQ(table.MaxRecords, 2 * (8 + 1000));     // sized from the file's line count
    ASSERT_TRUE(table.WriteHashTable(dir.file("out.dat")));
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("out.dat")), canonical);
}

// A header without a charset gives a word in Windows-1252 bytes; the file is read back as UTF-8.
TEST_P(WordTable, KeysThatAreNotUtf8AreKeptAsTheTextAFileReadsBack) {
    const std::string raw = "HDR*Gr\xfc\xdf" "e";
    const std::string text = "HDR*Gr\xc3\xbc\xc3\x9f" "e";
    table.InitSmall();
    table.NumberMails = 3;
    table.Insert(raw);
    table.Insert(text);
    table.InsertRecord("SUB*caf\xe9", 0.99f);
    EXPECT_EQ(Records(table), (std::vector<std::pair<std::string, float>>{{text, 2}, {"SUB*caf\xc3\xa9", 0.99f}}));
    ASSERT_TRUE(table.WriteHashTable(dir.file("a.dat")));
    const std::string written = testing_support::TempFolder::read(dir.file("a.dat"));
    EXPECT_EQ(written, "Count, String\r\n 3 \r\n 2 , " + text + "\r\n 0.99 , SUB*caf\xc3\xa9\r\n");

    // Read and written again, the file stays as it is, and the word as met in a header still
    // finds its record.
    clsHashTable back{GetParam() ? &filter_testing::SameBucket : nullptr};
    ASSERT_EQ(back.LoadTable(dir.file("a.dat"), clsHashTable::Holds::Counts), clsHashTable::LoadOutcome::Loaded);
    EXPECT_EQ(back.HashFind(raw).Value, 2);
    back.Insert(raw);
    EXPECT_EQ(back.HashFind(text).Value, 3);
    back.AlterValue(raw, -1);
    ASSERT_TRUE(back.WriteHashTable(dir.file("b.dat")));
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("b.dat")), written);
}

// Tables written before kept a header word under its raw bytes beside the same word in UTF-8, one
// more record for each session that counted it.
TEST_P(WordTable, AnOlderTablesRepeatedWordsAreAddedOrHidden) {
    dir.write("old.dat", "Count, String\r\n 3 \r\n 1 , HDR*Gr\xc3\xbc\xc3\x9f" "e\r\n 1 , SUB*hi\r\n"
                         " 1 , HDR*Gr\xc3\xbc\xc3\x9f" "e\r\n 1 , HDR*Gr\xfc\xdf" "e\r\n");
    ASSERT_EQ(table.LoadTable(dir.file("old.dat"), clsHashTable::Holds::Counts), clsHashTable::LoadOutcome::Loaded);
    EXPECT_EQ(Records(table),
              (std::vector<std::pair<std::string, float>>{{"HDR*Gr\xc3\xbc\xc3\x9f" "e", 3}, {"SUB*hi", 1}}));
    // Probabilities are not added: the last one read is the one found, as ever.
    dir.write("words.dat", "Count, String\r\n 0 \r\n 0.2 , HDR*Gr\xfc\xdf" "e\r\n 0.9 , HDR*Gr\xc3\xbc\xc3\x9f" "e\r\n");
    clsHashTable words{GetParam() ? &filter_testing::SameBucket : nullptr};
    words.LoadTable(dir.file("words.dat"));
    EXPECT_FLOAT_EQ(words.HashFind("HDR*Gr\xfc\xdf" "e").Value, 0.9f);
}

TEST_P(WordTable, ReaderTakesWhatTheFileFormatAllows) {
    dir.write("in.dat",
              "Count, String\r\n 0 \r\n"
              " .99 , SUB*nozero \r\n"       // value without its zero, key trimmed
              "no comma here\r\n"             // skipped
              " abc , SUB*bad\r\n"            // not a number: logged, skipped
              " 2 , a,b\r\n"
              " 5 , SUB*last");               // no line end: not loaded
    table.LoadTable(dir.file("in.dat"));
    EXPECT_EQ(table.NumberMails, 1);          // a count of 0 reads as 1
    EXPECT_FLOAT_EQ(table.HashFind("SUB*nozero").Value, 0.99f);
    EXPECT_EQ(table.HashFind("a,b").Value, 2);
    EXPECT_EQ(table.HashFind("SUB*bad").p, 0);
    EXPECT_EQ(table.HashFind("SUB*last").p, 0);
    EXPECT_EQ(Records(table).size(), 2u);
}

TEST_P(WordTable, LoadingIntoAFilledTableAddsAndTheFileWins) {
    dir.write("in.dat", "Count, String\r\n 4 \r\n 0.7 , k\r\n");
    table.InitSmall();
    table.InsertRecord("k", 0.1f);
    table.InsertRecord("other", 0.5f);
    table.LoadTable(dir.file("in.dat"));
    EXPECT_EQ(table.MaxRecords, 500);   // a sized table is not resized
    EXPECT_FLOAT_EQ(table.HashFind("k").Value, 0.7f);
    EXPECT_EQ(Records(table).size(), 3u);
}

TEST_P(WordTable, EmptyAndMissingFiles) {
    EXPECT_EQ(table.LoadTable(dir.file("missing.dat")), clsHashTable::LoadOutcome::Missing);
    EXPECT_EQ(table.MaxRecords, 0);   // still unsized
    table.InitSmall();
    table.NumberMails = 0;
    ASSERT_TRUE(table.WriteHashTable(dir.file("empty.dat")));
    EXPECT_EQ(testing_support::TempFolder::read(dir.file("empty.dat")), "Count, String\r\n 0 \r\n");
}

TEST_P(WordTable, AFileWithoutTitleAndCountLinesReadsNothingAndReportsNoLoad) {
    const std::string marker = "before the load";
    for (const char* text : {"", "Count, String", "Count, String\r\n 5 "}) {
        dir.write("short.dat", text);
        clsHashTable t{GetParam() ? &filter_testing::SameBucket : nullptr};
        t.NumberMails = 7;
        SharedLog().AddAction(marker);
        EXPECT_EQ(t.LoadTable(dir.file("short.dat")), clsHashTable::LoadOutcome::Loaded);
        const int32_t crs = int32_t(std::string(text).find('\r') != std::string::npos);
        EXPECT_EQ(t.MaxRecords, 2 * (crs + 1000)) << text;   // sized from the file all the same
        EXPECT_EQ(t.NumberMails, 7) << text;
        EXPECT_EQ(t.HighWater, 0) << text;
        EXPECT_EQ(SharedLog().CurrentAction(), marker) << text;
    }
    dir.write("full.dat", "Count, String\r\n 5 \r\n");
    table.LoadTable(dir.file("full.dat"));
    EXPECT_EQ(table.NumberMails, 5);
    EXPECT_EQ(SharedLog().CurrentAction().rfind("Hashtable loaded " + dir.file("full.dat") + " in ", 0), 0u);
}

TEST_P(WordTable, LineEndsOfEveryKindReadAlike) {
    struct Case {
        const char* name;
        const char* end;
    };
    for (const Case& c : {Case{"CR LF", "\r\n"}, Case{"LF", "\n"}, Case{"CR", "\r"}}) {
        const std::string e = c.end;
        dir.write("ends.dat", "Count, String" + e + " 57 " + e + " 3 , SUB*hello" + e + " 0.5 , FRM*a,b" + e +
                                  "no comma" + e + " 7 , SUB*last");
        clsHashTable t{GetParam() ? &filter_testing::SameBucket : nullptr};
        EXPECT_EQ(t.LoadTable(dir.file("ends.dat")), clsHashTable::LoadOutcome::Loaded) << c.name;
        EXPECT_EQ(t.NumberMails, 57) << c.name;
        EXPECT_EQ(Records(t), (std::vector<std::pair<std::string, float>>{{"SUB*hello", 3}, {"FRM*a,b", 0.5f}}))
            << c.name;
        EXPECT_EQ(t.MaxRecords, 2 * (5 + 1000)) << c.name;   // sized from its line ends of either kind
    }
    // Both kinds in one file, as an editor that keeps neither leaves it.
    dir.write("mixed.dat", "Count, String\n 4 \r\n 1 , a\n 2 , b\r\n");
    clsHashTable t{GetParam() ? &filter_testing::SameBucket : nullptr};
    t.LoadTable(dir.file("mixed.dat"));
    EXPECT_EQ(t.NumberMails, 4);
    EXPECT_EQ(Records(t).size(), 2u);
}

TEST_P(WordTable, TextWithoutAnyRecordIsUnreadableAndLeavesTheTableAlone) {
    std::string utf16 = "\xff\xfe";   // the table as a UTF-16 editor saves it
    for (char ch : std::string("Count, String\r\n 1 \r\n 3 , k\r\n")) utf16 += std::string{ch, '\0'};
    for (const std::string& text :
         {std::string("\x8f\x03\xff\xfe random bytes \x01\x02"), std::string("<html>\n<body>Not found</body>\n</html>\n"),
          utf16, std::string("Count, String\r\n 9 \r\ngarbage without a comma\r\n")}) {
        dir.write("bad.dat", text);
        clsHashTable t{GetParam() ? &filter_testing::SameBucket : nullptr};
        t.NumberMails = 7;
        SharedLog().AddAction("before the load");
        EXPECT_EQ(t.LoadTable(dir.file("bad.dat")), clsHashTable::LoadOutcome::Unreadable) << text;
        EXPECT_EQ(t.NumberMails, 7) << text;
        EXPECT_EQ(t.HighWater, 0) << text;
        EXPECT_NE(SharedLog().CurrentAction().find("No word table records in " + dir.file("bad.dat")), std::string::npos)
            << SharedLog().CurrentAction();
    }
}

TEST_P(WordTable, OwnErrorsAreLoggedWithTheirNumber) {
    table.InitSmall();
    table.Delete(12345);
    EXPECT_EQ(SharedLog().CurrentAction(),
              "Key not found: CHash.Delete  (-2147220991) in Raise of module clsHashTable");
}

TEST_P(WordTable, SizingEmptiesButKeepsTheMessageCount) {
    table.NumberMails = 9;
    table.InitSmall();
    table.Insert("a");
    table.InitHuge();
    EXPECT_EQ(table.MaxRecords, 350000);
    EXPECT_EQ(table.HighWater, 0);
    EXPECT_EQ(table.HashFind("a").p, 0);
    table.HashClear();
    EXPECT_EQ(table.NumberMails, 9);
    EXPECT_EQ(table.MaxRecords, 0);
    table.Insert("b");   // a cleared table sizes itself to standard again
    EXPECT_EQ(table.MaxRecords, 50000);
    EXPECT_EQ(table.HashFind("b").Value, 1);
    // Sized again after growing past its size (as the scratch table of each message is): nothing
    // of the records before is left anywhere.
    table.InitSmall();
    for (int i = 0; i < 700; ++i) table.AlterValue("k" + std::to_string(i), 3);
    table.ChangeValue(650, 0.5f);
    table.InitSmall();
    EXPECT_EQ(table.MaxRecords, 500);
    EXPECT_EQ(table.HashFind("k1").p, 0);
    table.Insert("x");
    EXPECT_EQ(table.RecIndex("x"), 1);
    EXPECT_EQ(table.RecKey(2), "");
    EXPECT_EQ(table.RecValue(2), 0);
    EXPECT_EQ(table.RecValue(450), 0);
    // And sized again at the same size, with a value set beyond the last record.
    for (int i = 0; i < 20; ++i) table.AlterValue("k" + std::to_string(i), 2);
    table.ChangeValue(450, 0.5f);
    table.InitSmall();
    EXPECT_EQ(table.HashFind("x").p, 0);
    EXPECT_EQ(table.HashFind("k3").p, 0);
    EXPECT_EQ(table.RecKey(2), "");
    EXPECT_EQ(table.RecValue(2), 0);
    EXPECT_EQ(table.RecValue(450), 0);
    table.Insert("y");
    EXPECT_EQ(table.RecIndex("y"), 1);
    EXPECT_EQ(table.HighWater, 1);
}

TEST(WordTableValues, SingleTextIsTheShortestForm) {
    struct Case { float v; const char* text; };
    for (const Case& c : {Case{0.99f, "0.99"}, Case{3, "3"}, Case{0.4f, "0.4"}, Case{-0.5f, "-0.5"},
                          Case{1, "1"}, Case{0, "0"}, Case{0.8333333f, "0.8333333"}, Case{1234567, "1234567"},
                          // Hundredths, their neighbours and values between them.
                          Case{0.07f, "0.07"}, Case{std::nextafter(0.07f, 1.f), "0.07000001"},
                          Case{std::nextafter(0.07f, 0.f), "0.06999999"}, Case{0.29f, "0.29"}, Case{0.57f, "0.57"},
                          Case{std::nextafter(1.f, 0.f), "0.9999999"}, Case{-0.01f, "-0.01"}, Case{0.995f, "0.995"},
                          Case{0.005f, "0.005"}, Case{1e-05f, "1e-05"}, Case{0.0001f, "0.0001"},
                          Case{-0.0f, "0"}})
        EXPECT_EQ(clsHashTable::SingleText(c.v), c.text) << c.text;
}

TEST(WordTableFiles, FullDiskKeepsTheOldFile) {
    ProgramFolder dir;
    const std::string old = "Count, String\r\n 1 \r\n 1 , old\r\n";
    const std::string path = dir.write("t.dat", old);
    clsHashTable table;
    table.InitSmall();
    for (int i = 0; i < 200; ++i) table.Insert("SUB*word" + std::to_string(i));
    {
        testing_support::FileSizeLimit limit(64);
        EXPECT_FALSE(table.WriteHashTable(path));
    }
    EXPECT_EQ(testing_support::TempFolder::read(path), old);
}

}  // namespace
