// The tools for the people who make language files: listing window texts and topping up language
// files from the template.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedLang.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

using testing_support::TempFolder;

namespace {

using testing_support::App;

// Setting the name and handing back the same pointer, typed as the widget's own class, lets a test
// create, name and set up a child in one expression, as in Named(new QLabel(...),
// "lblFind")->setToolTip(...).
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// "Options" with an OK button without tooltip and a menu separator.
struct SmallWindow : QWidget {
    // This window yields exactly four lines: the window title, the button's text, then one empty
    // line for the button's missing tooltip and one for the separator.
    SmallWindow() {
        setObjectName("frmOptions");
        setWindowTitle("Options");
        Named(new QPushButton("OK", this), "cmdOK");
        // The separator is a QAction, not a widget, and its separator flag is what turns it into
        // an empty line rather than a text.
        auto* sep = Named(new QAction(this), "mnuSep");
        sep->setSeparator(true);
    }
};

}  // namespace

// Each text is written as key||key, with the English text serving as its own translation, so a
// translator only has to edit the right-hand side.
TEST(WriteStrings, ListsEachTextTwiceAndBlanksEmptyOnesAndSeparators) {
    App();
    TempFolder dir(true);
    cSharedLang lang;
    SmallWindow w;
    const std::string file = dir.file("out.txt");
    lang.WriteStrings(&w, file);
    EXPECT_EQ(TempFolder::read(file), "Options||Options\r\nOK||OK\r\n\r\n\r\n");
    // The second call opens the same file for appending, so the expected content is the first
    // output twice rather than a replacement.
    lang.WriteStrings(&w, file);   // appends
    EXPECT_EQ(TempFolder::read(file), "Options||Options\r\nOK||OK\r\n\r\n\r\nOptions||Options\r\nOK||OK\r\n\r\n\r\n");
}

// Each child's lines appear in the order the children were created, so the expected string reads
// top to bottom like the list of widgets below.
TEST(WriteStrings, KindsGiveTheirTextsButToolbarsAndTabStripsNone) {
    App();
    TempFolder dir(true);
    cSharedLang lang;
    QWidget w;
    w.setWindowTitle("Search");
    Named(new QLabel("Find what", &w), "lblFind")->setToolTip("Words to look for");
    Named(new QLineEdit("invoice", &w), "txtFind");
    auto* list = Named(new QTreeWidget(&w), "lvwResults");
    list->setHeaderLabels({"From", "Subject"});
    // A tree whose header is hidden gives no header texts, only its empty tooltip line, unlike the
    // tree above, which gives one line per header label before its tooltip line.
    Named(new QTreeWidget(&w), "tvwFolders")->setHeaderHidden(true);
    auto* tb = Named(new QToolBar(&w), "Toolbar1");
    tb->addAction("Go")->setToolTip("Start");
    // Neither the toolbar (with its tooltipped action) nor the bare tab bar adds anything, while
    // the tab widget below gives its tab titles and no tooltip line.
    Named(new QTabBar(&w), "TabStrip1")->addTab("Mail");
    auto* tabs = Named(new QTabWidget(&w), "SSTab1");
    tabs->addTab(new QWidget, "Basic");
    tabs->addTab(new QWidget, "More");
    Named(new QComboBox(&w), "cmbFolder")->setToolTip("Where");
    // The expected output holds nothing from this list widget or from the timer below, although
    // the list widget has a tooltip.
    Named(new QListWidget(&w), "lstHits")->setToolTip("Hits");
    Named(new QTimer(&w), "Timer1");

    const std::string file = dir.file("forms.txt");
    lang.WriteStrings(&w, file);
    EXPECT_EQ(TempFolder::read(file),
              "Search||Search\r\n"
              "Find what||Find what\r\nWords to look for||Words to look for\r\n"   // label
              "invoice||invoice\r\n\r\n"                                             // text box
              "From||From\r\nSubject||Subject\r\n\r\n"                               // list view
              "\r\n"                                                                 // tree view tip
              "Basic||Basic\r\nMore||More\r\n"                                       // tabbed control
              "Where||Where\r\n");                                                   // combo tip
}

// With no file given, WriteStrings writes FormsText.txt in the program folder that
// TempFolder(true) sets up, and it needs no earlier call to know that folder.
TEST(WriteStrings, DefaultFileIsInTheProgramFolderEvenBeforeFirstUse) {
    App();
    TempFolder dir(true);
    cSharedLang lang;
    SmallWindow w;
    lang.WriteStrings(&w);
    EXPECT_EQ(TempFolder::read(dir.file("FormsText.txt")), "Options||Options\r\nOK||OK\r\n\r\n\r\n");
}

// The existing "old text" is gone afterwards, so the template is rewritten from scratch, not
// appended to.
TEST(GenerateLanguageTemplate, ReplacesTheFileWithEveryNamedWindowByName) {
    App();
    TempFolder dir(true);
    dir.write("FormsText.txt", "old text\r\n");
    cSharedLang lang;
    QWidget b;
    b.setObjectName("frmB");
    b.setWindowTitle("Beta");
    SmallWindow a;
    // A top-level window without an object name, like this "Popup", is left out of the template.
    QWidget unnamed;
    unnamed.setWindowTitle("Popup");
    lang.GenerateLanguageTemplate();
    // frmB's block comes before frmOptions's because 'B' sorts before 'O'.
    EXPECT_EQ(TempFolder::read(dir.file("FormsText.txt")),
              "Beta||Beta\r\n"                                    // frmB
              "Options||Options\r\nOK||OK\r\n\r\n\r\n");         // frmOptions
}

namespace {

// The program folder holds only the log, while the language files live in a second folder that
// each test hands to UpdateTemplates; each template line covers one case of what gets appended.
struct TemplateFixture {
    TempFolder program{true};
    TempFolder other;
    TemplateFixture() {
        App();
        SharedLog().OverrideLogFilename(program.file("log.txt"));
        other.write("Languages/Deutsch.txt", TempFolder::read(std::string(CORVEX_TEST_DATA) + "/lang/Deutsch.txt"));
        other.write("Languages/Template.txt",
                    "Template\r\n"
                    "# Comment||not a key\r\n"
                    "E&xit||&Beenden\r\n"
                    "Left out||Left out\r\n"
                    "options||options\r\n"        // differs in case from a key between the ends
                    "&file||&file\r\n"            // differs in case from the first key
                    "  Spaced  ||Spaced\r\n"
                    "no break here\r\n"
                    "Left out||Left out\r\n");    // twice in the template
    }
    // The file is read from disk on every call, so comparing before and after sees exactly what
    // UpdateTemplates wrote.
    std::string deutsch() const { return TempFolder::read(other.file("Languages/Deutsch.txt")); }
};

}  // namespace

TEST(UpdateTemplates, AppendsMissingKeysOnceAndASecondRunAddsNothing) {
    TemplateFixture fx;
    const std::string before = fx.deutsch();
    cSharedLang lang;
    lang.UpdateTemplates(fx.other.path());
    // Each missing key goes in as an empty line followed by key||key: "options" is missing because
    // only an exact match counts between the ends, while "&file" is taken as present because case
    // is forgiven at the first entry.
    const std::string added =
        "\r\nLeft out||Left out\r\n"
        "\r\noptions||options\r\n"
        "\r\nSpaced||Spaced\r\n"
        "\r\nLeft out||Left out\r\n";
    EXPECT_EQ(fx.deutsch(), before + added);
    // UpdateTemplates leaves its folder and the last language it loaded in place, which is why the
    // plain load below reads from the other folder.
    EXPECT_EQ(lang.LanguageFolder(), fx.other.path() + "/Languages");
    EXPECT_EQ(lang.LoadedTitle(), "Deutsch");

    // After the first run every template key exists in the file, so the second run appends
    // nothing.
    lang.UpdateTemplates(fx.other.path());
    EXPECT_EQ(fx.deutsch(), before + added);
    // The topped-up file still loads, and the new entries translate into themselves.
    lang.LoadAllLanguages();
    // Index 1 is Deutsch.txt, the only listed language, because the template file is left out of
    // the list.
    lang.LoadLanguage(1);
    EXPECT_EQ(lang.GetTranslation("Left out"), "Left out");
    EXPECT_EQ(lang.GetTranslation("Cancel"), "Abbrechen");
}

TEST(UpdateTemplates, AFileWithTheTitleJustLoadedIsComparedWithThatTable) {
    TemplateFixture fx;
    // twin.txt lists after Deutsch.txt under the same title, so loading it is skipped: it gets what
    // Deutsch.txt lacks (its own "Left out" notwithstanding) and nothing that Deutsch.txt holds.
    const std::string twinText = "Deutsch\r\nLeft out||Ausgelassen\r\n";
    fx.other.write("Languages/twin.txt", twinText);
    cSharedLang lang;
    lang.UpdateTemplates(fx.other.path());
    const std::string added =
        "\r\nLeft out||Left out\r\n"
        "\r\noptions||options\r\n"
        "\r\nSpaced||Spaced\r\n"
        "\r\nLeft out||Left out\r\n";
    // The twin's own text stays untouched at the front, with the lines appended after it.
    EXPECT_EQ(TempFolder::read(fx.other.file("Languages/twin.txt")), twinText + added);
    EXPECT_EQ(lang.GetTranslation("Left out"), "Left out");   // the table still is Deutsch.txt's
}

// Without Template.txt there are no keys to compare, so the language file keeps its exact content.
TEST(UpdateTemplates, MissingTemplateAddsNothing) {
    TemplateFixture fx;
    std::remove(fx.other.file("Languages/Template.txt").c_str());
    const std::string before = fx.deutsch();
    cSharedLang lang;
    lang.UpdateTemplates(fx.other.path());
    EXPECT_EQ(fx.deutsch(), before);
}
