// The language store: listing language files, loading one into the table, going back to English
// and looking texts up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedLang.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

using testing_support::TempFolder;

namespace {

using testing_support::App;

// A program folder of its own with its own log.
struct Fixture {
    TempFolder dir{true};
    Fixture() { SharedLog().OverrideLogFilename(dir.file("log.txt")); }
    void lang(const std::string& name, const std::string& text) const { dir.write("Languages/" + name, text); }
    std::string log() const {
        SharedLog().WriteActionsToLog();
        return TempFolder::read(dir.file("log.txt"));
    }
};

int IndexOf(cSharedLang& lang, const std::string& title) {
    for (int i = 1; i <= lang.LanguageCount(); ++i)
        if (lang.LanguageTitle(i) == title) return i;
    return -1;
}

}  // namespace

TEST(LanguageList, ListsTxtFilesByTitleLeavingOutTheTemplate) {
    Fixture f;
    f.lang("Deutsch.txt", "# comment\r\n\r\nDeutsch\r\nOptions||Optionen\r\n");
    f.lang("TEMPLATE.TXT", "Template\r\nOptions||Options\r\n");
    f.lang("comments.txt", "# only comments\r\n   \r\n\t# and a tabbed one\r\n");
    f.lang("spaced.txt", "\t  Espa\xf1ol\r\n");
    f.lang("readme.doc", "Not a language\r\n");
    cSharedLang lang;
    lang.LoadAllLanguages();
    ASSERT_EQ(lang.LanguageCount(), 3);
    int comments = -1;
    for (int i = 1; i <= 3; ++i)
        if (lang.LanguageTitle(i).rfind("Language ", 0) == 0) comments = i;
    ASSERT_GT(comments, 0);
    // A file without a title is named by its position in the list.
    EXPECT_EQ(lang.LanguageTitle(comments), "Language " + std::to_string(comments));
    // Spaces go before tabs, so the spaces behind a leading tab stay in the title.
    EXPECT_GT(IndexOf(lang, "  Espa\xc3\xb1ol"), 0);
    EXPECT_GT(IndexOf(lang, "Deutsch"), 0);
    EXPECT_EQ(lang.LanguageTitle(4), "");
}

TEST(LanguageList, MissingFolderGivesEnglishOnlyAndRepeatedFillsDoNotGrow) {
    App();
    Fixture f;
    cSharedLang lang;
    QListWidget list;
    lang.FillLanguageList(&list);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), "English");

    f.lang("Deutsch.txt", "Deutsch\r\n");
    f.lang("Fran.txt", "Fran\xe7" "ais\r\n");
    lang.FillLanguageList(&list);
    lang.FillLanguageList(&list);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), "English");
    QStringList shown{list.item(1)->text(), list.item(2)->text()};
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Deutsch", QString::fromUtf8("Français")}));
}

TEST(LanguageList, SetListToSelectedNotifiesAndFallsBackToEnglish) {
    App();
    Fixture f;
    f.lang("Deutsch.txt", "Deutsch\r\n");
    cSharedLang lang;
    QListWidget list;
    lang.FillLanguageList(&list);
    int changed = 0;
    QObject::connect(&list, &QListWidget::currentRowChanged, [&changed](int) { ++changed; });
    lang.SetListToSelected("Deutsch", &list);
    EXPECT_EQ(list.currentItem()->text(), "Deutsch");
    EXPECT_EQ(changed, 1);

    QListWidget other;
    lang.FillLanguageList(&other);
    lang.SetListToSelected("Klingon", &other);
    EXPECT_EQ(other.currentRow(), 0);
    // Titles compare exactly.
    QListWidget third;
    lang.FillLanguageList(&third);
    lang.SetListToSelected("deutsch", &third);
    EXPECT_EQ(third.currentRow(), 0);
}

TEST(LanguageLoad, LinesAreCleanedSplitAtTheFirstBreakAndSortedByKey) {
    Fixture f;
    // A lone LF stays inside its line; a lone CR ends one.
    f.lang("x.txt",
           "Test\r\n&File || &Datei \r\na||b||c\r\nabc\r\n\t# tabbed comment\r\nz\tip||Zip\rlf\nin||LF\r\n"
           "File||X\r\nFile||Y\r\n");
    cSharedLang lang;
    lang.LoadAllLanguages();
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.LoadedTitle(), "Test");
    std::vector<std::string> expected = {"||", "&File||&Datei", "File||X", "File||Y", "a||b||c", "lf\nin||LF", "zip||Zip"};
    EXPECT_EQ(lang.Table(), expected);
    EXPECT_EQ(lang.GetTranslation("a"), "b||c");
    EXPECT_EQ(lang.GetTranslation("zip"), "Zip");
    EXPECT_EQ(lang.GetTranslation("lf\nin"), "LF");
    // The entry that sorts first (the empty key) translates like any other.
    EXPECT_EQ(lang.GetTranslation(""), "");
}

TEST(LanguageLoad, AnEntryIsKeyedByTheTextBeforeItsOwnFirstBreak) {
    Fixture f;
    // "M| ||v" is stored as "M|||v": its key is "M" and its value "|v".
    f.lang("bar.txt", "Bar\r\nA||a\r\nM| ||v\r\nZ||z\r\n");
    cSharedLang lang;
    lang.LoadAllLanguages();
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.Table(), (std::vector<std::string>{"A||a", "M|||v", "Z||z"}));
    EXPECT_EQ(lang.GetTranslation("M"), "|v");
    EXPECT_EQ(lang.GetTranslation("M|"), "M|");
}

TEST(LanguageLoad, CaseAndSpacesAreForgivenOnlyAtTheEndsOfTheTable) {
    Fixture f;
    f.lang("ends.txt", "Ends\r\nFile||Datei\r\nMiddle||Mitte\r\nZebra||Zebra2\r\n");
    f.lang("inner.txt", "Inner\r\nApple||Apfel\r\nFile||Datei\r\nZebra||Zebra2\r\n");
    cSharedLang lang;
    lang.LoadAllLanguages();

    lang.LoadLanguage(IndexOf(lang, "Ends"));
    EXPECT_EQ(lang.GetTranslation("file"), "Datei");      // first entry
    EXPECT_EQ(lang.GetTranslation(" ZEBRA "), "Zebra2");  // last entry
    EXPECT_EQ(lang.GetTranslation("Middle"), "Mitte");
    EXPECT_EQ(lang.GetTranslation("middle"), "middle");   // between: exact only
    EXPECT_EQ(lang.GetTranslation("Unknown"), "Unknown");

    lang.LoadLanguage(IndexOf(lang, "Inner"));
    EXPECT_EQ(lang.LoadedTitle(), "Inner");
    EXPECT_EQ(lang.GetTranslation("File"), "Datei");
    EXPECT_EQ(lang.GetTranslation("file"), "file");
}

TEST(LanguageLoad, RevertSwapsTheTableAndStaysLoaded) {
    Fixture f;
    f.lang("de.txt", "Deutsch\r\nOptions||Optionen\r\n&File||&Datei\r\n");
    cSharedLang lang;
    lang.LoadAllLanguages();
    EXPECT_EQ(lang.GetTranslation("Options"), "Options");   // nothing loaded yet
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.GetTranslation("Options"), "Optionen");

    lang.LoadLanguage(0);
    EXPECT_EQ(lang.LoadedTitle(), "English");
    EXPECT_EQ(lang.GetTranslation("Optionen"), "Options");
    EXPECT_EQ(lang.GetTranslation("&Datei"), "&File");
    std::vector<std::string> swapped = {"&Datei||&File", "Optionen||Options"};
    EXPECT_EQ(lang.Table(), swapped);
    lang.LoadLanguage(0);   // already English: the swapped table stays as it is
    EXPECT_EQ(lang.Table(), swapped);

    // Loading again replaces the swapped table.
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.GetTranslation("Options"), "Optionen");
    // The same language again is not re-read.
    f.lang("de.txt", "Deutsch\r\nOptions||Changed\r\n");
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.GetTranslation("Options"), "Optionen");
}

TEST(LanguageLoad, FirstRevertWithoutTableAndTitlelessOrEnglishFiles) {
    Fixture f;
    f.lang("a.txt", "# nothing but comments\r\n");
    f.lang("b.txt", "English\r\nOptions||Opciones\r\n");
    cSharedLang lang;
    lang.LoadLanguage(0);
    EXPECT_EQ(lang.LoadedTitle(), "English");
    EXPECT_FALSE(lang.HasTable());

    lang.LoadAllLanguages();
    int empty = IndexOf(lang, "Language 1") > 0 ? 1 : 2;
    lang.LoadLanguage(empty);
    EXPECT_TRUE(lang.HasTable());
    EXPECT_TRUE(lang.Table().empty());
    EXPECT_EQ(lang.LoadedTitle(), "English");

    // A file titled "English" loads like any other in a fresh run, and then going back to English
    // does nothing.
    cSharedLang fresh;
    fresh.LoadAllLanguages();
    fresh.LoadLanguage(IndexOf(fresh, "English"));
    EXPECT_EQ(fresh.LoadedTitle(), "English");
    fresh.LoadLanguage(0);
    EXPECT_EQ(fresh.GetTranslation("Options"), "Opciones");
}

TEST(LanguageLoad, UnreadableOrUnknownLanguageFallsBackToEnglishWithALogLine) {
    Fixture f;
    f.lang("de.txt", "Deutsch\r\nOptions||Optionen\r\n");
    f.lang("fr.txt", "Fran\xe7" "ais\r\nOptions||Choix\r\n");
    cSharedLang lang;
    lang.LoadAllLanguages();
    const int de = IndexOf(lang, "Deutsch"), fr = IndexOf(lang, "Fran\xc3\xa7" "ais");
    lang.LoadLanguage(de);
    ASSERT_EQ(lang.GetTranslation("Options"), "Optionen");

    // The file went away after the list was made.
    std::remove(f.dir.file("Languages/fr.txt").c_str());
    lang.LoadLanguage(fr);
    EXPECT_EQ(lang.LoadedTitle(), "English");
    EXPECT_FALSE(lang.HasTable());
    EXPECT_EQ(lang.GetTranslation("Options"), "Options");
    std::string log = f.log();
    EXPECT_NE(log.find("Cannot read language file"), std::string::npos) << log;
    EXPECT_NE(log.find("fr.txt"), std::string::npos);

    lang.LoadLanguage(de);
    EXPECT_EQ(lang.GetTranslation("Options"), "Optionen");
    lang.LoadLanguage(99);
    EXPECT_EQ(lang.LoadedTitle(), "English");
    EXPECT_EQ(lang.GetTranslation("Options"), "Options");
    EXPECT_NE(f.log().find("Language 99 is not in the language list"), std::string::npos);
}
