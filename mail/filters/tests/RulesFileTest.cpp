/*
 * Checks how frmFilters writes filters to a rules file and reads them back. The tests cover a full
 * round trip and its line layout, older one-digit actions, lines that are skipped and logged, and
 * the accepted stop-flag values. They also cover a missing or unreadable file, the separate server
 * and local files, export, import by name and a save that fails. Each test works in the
 * FilterSetTest folder, writes its input with Write, and checks the collection through Describe or
 * Names, which turn filters into text so that a whole list compares in one EXPECT_EQ. The last
 * test checks clsFilterNew's rule indexes on their own.
 */
#include <cerrno>

#include "FilterSetTestSupport.h"
#include "testing/FileFaults.h"

using filterset_testing::FilterSetTest;

namespace {

using filterset_testing::Filter;

// A filter as one comparable line of text.
std::string Describe(const clsFilterNew& f) {
    // Rules are numbered from 1 to RuleCount. value() reads each accessor's result, which holds an
    // error for indexes outside 1 to 4, as the last test shows.
    std::string s = "[" + f.FilterName + "] " + std::to_string(f.RuleCount) + " rules:";
    for (int i = 1; i <= f.RuleCount; ++i)
        s += " (" + f.Fields(i).value() + "|" + f.Comparisons(i).value() + "|" + f.Strings(i).value() + ")";
    return s + " action " + f.Action + " dest [" + f.DestFolder + "] stop " + std::to_string(f.StopProcessing) +
           " cat " + std::to_string(f.Category);
}

std::vector<std::string> Describe(const frmFilters::FilterCollection& c) {
    std::vector<std::string> out;
    for (const auto& f : c) out.push_back(Describe(*f));
    return out;
}

std::vector<std::string> Names(const frmFilters::FilterCollection& c) {
    std::vector<std::string> out;
    for (const auto& f : c) out.push_back(f->FilterName);
    return out;
}

}  // namespace

TEST_F(FilterSetTest, RulesFileRoundTripsEveryFilterInOrder) {
    frmFilters set(folder);
    // Names, strings and destinations holding commas or blank padding, a filter with no rules,
    // four rules at once and both categories must all survive the trip.
    set.Filters() = {
        Filter("Work mail", {{"From:", "cnt", "@work.example"}}, "300", "\\Work\\", true, 0),
        Filter("Offers, deals", {{"Subject:", "cnt", "cheap, fast"}, {"Message Body", "!cnt", "unsubscribe"},
                                  {"To:", "cnt", ""}, {"All Headers", "cnt", "X-Mailer"}},
               "100", "", false, 1),
        Filter("No rules", {}, "400", "  padded dest  ", false, 0),
        Filter("Tagger", {{"CC:", "cnt", "team"}}, "700", "team, urgent", true, 1),
    };
    const std::string path = folder + "/Rules.txt";
    // With false as the second argument every filter is written; the export test passes true.
    ASSERT_TRUE(set.SaveFilters(path, false));

    frmFilters::FilterCollection back;
    ASSERT_TRUE(set.LoadFilters(back, path, true));
    EXPECT_EQ(Describe(back), Describe(set.Filters()));
    EXPECT_EQ(Log().find("skipped"), std::string::npos);

    // The file keeps the layout older versions read and write.
    const std::string text = Read("Rules.txt");
    // Each key is followed by ', ' and each line ends in CRLF. A true stop flag is written as -1,
    // and the category as a number with a blank on each side, as in ' 0 '.
    EXPECT_EQ(text.substr(0, text.find("Filtername, Offers")),
              "Filtername, Work mail\r\nFilterField, From:\r\nFilterComparison, cnt\r\nFilterString, @work.example\r\n"
              "FilterAction, 300\r\nFilterDest, \\Work\\\r\nFilterStop, -1\r\nFilter_Category,  0 \r\n");
    EXPECT_NE(text.find("FilterStop, 0\r\nFilter_Category,  1 \r\n"), std::string::npos);
}

TEST_F(FilterSetTest, OlderDigitActionsReadAsCodesAndAreWrittenBackAsCodes) {
    std::string text;
    // '0' to '4' read as the codes 100 to 500, and blanks around a digit are ignored, so ' 3 '
    // becomes 400. '600' is already a code, and '9' is no older digit, so it is kept as written.
    for (const char* digit : {"0", "1", "2", "3", "4", " 3 ", "600", "9"})
        text += std::string("Filtername, F") + digit + "\r\nFilterAction, " + digit + "\r\nFilterDest, \r\n";
    Write("Rules.txt", text);
    frmFilters set(folder);
    set.ReloadFilters(false);
    std::vector<std::string> actions;
    for (const auto& f : set.Filters()) actions.push_back(f->Action);
    EXPECT_EQ(actions, (std::vector<std::string>{"100", "200", "300", "400", "500", "400", "600", "9"}));
    // Saving writes the codes, not the digits that were read, so F4 is written back with 500.
    ASSERT_TRUE(set.SaveFilters(set.RulesPath(), false));
    EXPECT_NE(Read("Rules.txt").find("Filtername, F4\r\nFilterAction, 500\r\n"), std::string::npos);
}

// Reading goes on past lines it cannot use, so a later save never drops the filters behind them.
TEST_F(FilterSetTest, BadLinesAreSkippedWithALogLineAndTheRestIsRead) {
    Write("Rules.txt",
          "FilterField, Subject:\r\n"                      // before any filter
          "Filtername, First\r\n"
          "FilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, a\r\n"
          "\r\n"                                           // blank
          "Colour, red\r\n"                                // unknown key
          "garbage without separator\r\n"
          "FilterStop, maybe\r\n"                          // not a Boolean
          "FilterAction, 100\r\nFilterDest,\r\n"           // the value's blank lost
          "Filtername, Second\r\n"
          "FilterField, To:\r\nFilterComparison, cnt\r\nFilterString, b\r\n"
          "FilterField, CC:\r\nFilterComparison, cnt\r\nFilterString, c\r\n"
          "FilterField, BCC:\r\nFilterComparison, cnt\r\nFilterString, d\r\n"
          "FilterField, From:\r\nFilterComparison, cnt\r\nFilterString, e\r\n"
          "FilterField, Return-Path:\r\nFilterComparison, cnt\r\nFilterString, f\r\n"   // a fifth rule
          "FilterAction, 200\r\nFilterStop, True\r\nFilter_Category, 1.6xyz\r\n"
          "Filtername, Third\r\nFilterAction, 400\r\n");
    frmFilters set(folder);
    set.ReloadFilters(false);
    // The field before any filter, the blank line, the unknown key, the line without a comma and
    // the non-Boolean stop are all dropped. 'FilterDest,' without a blank still reads as an empty
    // destination. A fifth rule is dropped, so Second keeps four. Category '1.6xyz' reads as 2,
    // its leading number rounded.
    EXPECT_EQ(Describe(set.Filters()),
              (std::vector<std::string>{
                  "[First] 1 rules: (Subject:|cnt|a) action 100 dest [] stop 0 cat 0",
                  "[Second] 4 rules: (To:|cnt|b) (CC:|cnt|c) (BCC:|cnt|d) (From:|cnt|e) action 200 dest [] stop 1 cat 2",
                  "[Third] 0 rules: action 400 dest [] stop 0 cat 0",
              }));
    const std::string log = Log();
    for (const char* line : {"Line 1 of", "Line 6 of", "Line 7 of", "Line 8 of", "Line 9 of", "Line 25 of",
                             "Line 26 of", "Line 27 of"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("in LoadFilters of module frmFilters"), std::string::npos);
}

// A stop flag is -1, 0, any other decimal number or the words True and False; anything else is
// skipped and leaves the flag as the line before it set it.
TEST_F(FilterSetTest, StopFlagValues) {
    // before is set first, so a skipped value shows up as that earlier setting. Only '0x0' and the
    // empty text, which start from -1, show a skip directly; values starting from 0 that end false
    // would read the same either way. '0D0' reads as zero, and the words match in any case.
    struct Case { const char* before; const char* value; bool want; };
    const Case cases[] = {
        {"0", "-1", true},   {"-1", "0", false},   {"0", " 2.5 ", true}, {"0", "1E2", true},  {"-1", "0D0", false},
        {"0", "TRUE", true}, {"-1", "false", false}, {"-1", "0x0", true}, {"0", "nan", false}, {"0", "inf", false},
        {"0", "1e", false},  {"0", "&H1", false},  {"-1", "", true},
    };
    std::string text;
    // Each filter is named after its value in brackets, so a failure names its case.
    for (const Case& c : cases)
        text += std::string("Filtername, [") + c.value + "]\r\nFilterStop, " + c.before + "\r\nFilterStop, " + c.value + "\r\n";
    Write("Rules.txt", text);
    frmFilters set(folder);
    set.ReloadFilters(false);
    ASSERT_EQ(set.Filters().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(set.Filters()[i]->StopProcessing, cases[i].want) << set.Filters()[i]->FilterName;
}

TEST_F(FilterSetTest, MissingRulesFileLeavesTheSetEmptyAndIsLogged) {
    frmFilters set(folder);
    // A reload empties the collection first, so the stale filter is gone even though no file
    // replaces it.
    set.Filters().push_back(Filter("stale", {}, "100", "", false, 0));
    set.ReloadFilters(false);
    EXPECT_TRUE(set.Filters().empty());
    // RulesPath names the file that was tried even though it was not found.
    EXPECT_EQ(set.RulesPath(), folder + "/Rules.txt");
    const std::string log = Log();
    EXPECT_NE(log.find("Error 53 (File not found) in LoadFilters of frmFilters"), std::string::npos) << log;
}

TEST_F(FilterSetTest, ServerAndLocalSetsReadTheirOwnRulesFile) {
    Write("Rules.txt", "Filtername, server rule\r\nFilterAction, 100\r\n");
    Write("LocalRules.txt", "Filtername, local rule\r\nFilterAction, 300\r\n");
    frmFilters server(folder), local(folder);
    // ReloadFilters(true) reads LocalRules.txt and false reads Rules.txt; each set keeps the path
    // of its last reload as RulesPath.
    server.ReloadFilters(false);
    local.ReloadFilters(true);
    EXPECT_EQ(Names(server.Filters()), std::vector<std::string>{"server rule"});
    EXPECT_EQ(Names(local.Filters()), std::vector<std::string>{"local rule"});
    EXPECT_EQ(local.RulesPath(), local.LocalRulesPath());
    EXPECT_EQ(server.RulesPath(), server.ServerRulesPath());
}

TEST_F(FilterSetTest, ExportOfSharedFiltersLeavesPrivateOnesOut) {
    frmFilters set(folder);
    set.Filters() = {Filter("shared one", {}, "100", "", false, 0), Filter("private", {}, "100", "", false, 1),
                     Filter("shared two", {}, "400", "", false, 0)};
    // With true as the second argument only filters of category 0 are written, so the category-1
    // filter is left out.
    ASSERT_TRUE(set.SaveFilters(folder + "/export.txt", true));
    frmFilters::FilterCollection back;
    set.LoadFilters(back, folder + "/export.txt", true);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"shared one", "shared two"}));
}

TEST_F(FilterSetTest, ImportAddsOnlyFiltersWhoseNamesAreNew) {
    frmFilters set(folder);
    set.Filters() = {Filter("Newsletter", {}, "300", "\\News\\", false, 0), Filter("Spam words", {}, "100", "", false, 0)};
    Write("import.txt",
          "Filtername,  newsletter \r\nFilterAction, 100\r\n"   // present, other case and blanks
          "Filtername, Holiday\r\nFilterAction, 300\r\nFilterDest, first\r\n"
          "Filtername, Holiday\r\nFilterAction, 300\r\nFilterDest, second\r\n"   // same name: dropped on reading
          "Filtername, holiday \r\nFilterAction, 400\r\n"   // differs in case and blank: both kept
          "Filtername, Invoices\r\nFilterAction, 300\r\n");
    frmFilters::FilterCollection imported;
    // With false as the third argument, reading keeps the first of two filters whose names are
    // exactly the same, 'Holiday' with dest 'first'.
    ASSERT_TRUE(set.LoadFilters(imported, folder + "/import.txt", false));
    // Merging empties imported and appends the new filters in file order. ' newsletter ' is
    // dropped because it matches 'Newsletter' once case and blanks are ignored, yet 'holiday '
    // joins beside 'Holiday', so the test expects only names present before the merge to be
    // matched.
    set.MergeFilters(imported, set.Filters());
    EXPECT_TRUE(imported.empty());
    EXPECT_EQ(Names(set.Filters()),
              (std::vector<std::string>{"Newsletter", "Spam words", "Holiday", "holiday ", "Invoices"}));
    EXPECT_EQ(set.Filters()[2]->DestFolder, "first");
}

TEST_F(FilterSetTest, AFailedSaveKeepsTheOldRulesFile) {
    Write("Rules.txt", "Filtername, keep me\r\nFilterAction, 100\r\n");
    frmFilters set(folder);
    set.ReloadFilters(false);
    set.Filters().push_back(Filter("new", {}, "400", "", false, 0));
    // While limit lives, a write past 20 bytes fails, and the two-filter text is longer.
    // SaveFilters returns false and the file still holds exactly its old text.
    testing_support::FileSizeLimit limit(20);
    EXPECT_FALSE(set.SaveFilters(set.RulesPath(), false));
    EXPECT_EQ(Read("Rules.txt"), "Filtername, keep me\r\nFilterAction, 100\r\n");
}

TEST_F(FilterSetTest, ARulesFileThatCouldNotBeReadIsNotSavedOver) {
    Write("Rules.txt", "Filtername, keep me\r\nFilterAction, 100\r\n");
    frmFilters set(folder);
    {
        testing_support::FileFaults faults;
        // While faults lives, reading Rules.txt fails with EIO, so the reload ends with an empty
        // set.
        faults.fail(platform::FileOp::Read, "Rules.txt", EIO);
        set.ReloadFilters(false);
    }
    EXPECT_TRUE(set.Filters().empty());
    // After a failed read the set refuses to save, so its empty collection cannot replace the
    // rules still on disk. A successful reload allows saving again.
    EXPECT_FALSE(set.SaveFilters(set.RulesPath(), false));
    EXPECT_EQ(Read("Rules.txt"), "Filtername, keep me\r\nFilterAction, 100\r\n");
    set.ReloadFilters(false);
    EXPECT_EQ(set.Filters().size(), 1u);
    EXPECT_TRUE(set.SaveFilters(set.RulesPath(), false));
}

// Rules are indexed 1 to 4. Reading index 0 or 5 gives a SubscriptRange error, setComparisons
// reports failure through its result, and setFields at 5 leaves the record unchanged. A rule slot
// that was never set reads as empty text.
TEST(FilterRecord, RuleIndexesOutsideOneToFour) {
    clsFilterNew f;
    EXPECT_EQ(f.Fields(0).error().number, errs::SubscriptRange);
    EXPECT_EQ(f.Strings(5).error().number, errs::SubscriptRange);
    EXPECT_FALSE(f.setComparisons(5, "cnt").ok());
    f.setFields(5, "ignored");
    f.setFields(4, "To:");
    EXPECT_EQ(f.Fields(4).value(), "To:");
    EXPECT_EQ(f.Comparisons(1).value(), "");
}
