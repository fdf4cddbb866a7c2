// The word-list spell checker: which words it knows, which characters of a text box it colours, and
// how the user's own list grows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <optional>

#include "platform/CodePage.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cDict.h"
#include "shared/ui/cSharedSpell.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

using testing_support::TempFolder;

namespace {

using testing_support::App;

const std::string kData = std::string(CORVEX_TEST_DATA) + "/dict/";

struct Fixture {
    TempFolder dir{true};
    Fixture() : Fixture(std::vector<std::string>{"Custom.txt", "2of12inf.txt", "5desk.txt", "6of12.txt"}) {}
    explicit Fixture(const std::vector<std::string>& lists, bool withFolder = true) {
        App();
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        if (withFolder) QDir().mkpath(QString::fromStdString(dir.file("Dict")));
        for (const std::string& name : lists) dir.write("Dict/" + name, TempFolder::read(kData + name));
    }
    std::string log() const {
        SharedLog().WriteActionsToLog();
        return TempFolder::read(dir.file("log.txt"));
    }
};

const QColor kRed(255, 0, 0);

// The colour of the character at `i`; a line's end has none.
QColor ColourAt(QTextEdit& box, int i) {
    const QTextBlock block = box.document()->findBlock(i);
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().contains(i)) return it.fragment().charFormat().foreground().color();
    return {};
}

// The characters shown in red, as a string of '^' under the text.
std::string RedMarks(QTextEdit& box) {
    std::string marks;
    const int n = int(box.toPlainText().size());
    for (int i = 0; i < n; ++i) marks += ColourAt(box, i) == kRed ? '^' : ' ';
    return marks;
}

}  // namespace

TEST(SpellCheck, ColoursExactlyTheUnknownWords) {
    Fixture fx;
    cSharedSpell spell;
    QTextEdit box;
    box.setPlainText(QString::fromUtf8("'abc def, Hello dog's e-mail 12 3.14 xyzzy\nÉcole café the"));
    QTextCursor caret = box.textCursor();
    caret.setPosition(7);
    caret.setPosition(12, QTextCursor::KeepAnchor);
    box.setTextCursor(caret);

    spell.SpellCheckRichText(&box, false, cSharedSpell::vbWindowText, 255);
    // The leading apostrophe stays normal, the comma is not part of "def", "e-mail" is two known
    // words, numbers pass, and "École" is one unknown word.
    std::string expected(57, ' ');
    for (auto [from, to] : {std::pair{1, 4}, {37, 42}, {43, 48}})
        for (int i = from; i < to; ++i) expected[size_t(i)] = '^';
    EXPECT_EQ(RedMarks(box), expected);
    EXPECT_EQ(ColourAt(box, 5), box.palette().color(QPalette::Text));
    EXPECT_EQ(box.textCursor().position(), 12);
    EXPECT_FALSE(box.textCursor().hasSelection());
}

// A word is a run of letters of any alphabet: a known word with letters outside ASCII is left alone
// whatever its case, and an unknown one is coloured whole, not in the pieces between its letters.
TEST(SpellCheck, WordsOfAnyAlphabetAreCheckedWhole) {
    Fixture fx;
    fx.dir.write("Dict/3esl.txt", "gr\xc3\xbc\xc3\x9f" "e\r\n\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n");
    cSharedSpell spell;
    QTextEdit box;
    box.setPlainText(QString::fromUtf8("Grüße, ПРИВЕТ! Приветы naïve e\u0301te Stra\u00dfenbahn \U0001D538bc"));
    spell.SpellCheckRichText(&box, false, 0, 255);
    // Positions count UTF-16 units, as the box does: the last word's first letter takes two.
    std::string expected(50, ' ');
    for (auto [from, to] : {std::pair{15, 22}, {23, 28}, {29, 33}, {34, 45}, {46, 50}})
        for (int i = from; i < to; ++i) expected[size_t(i)] = '^';
    EXPECT_EQ(RedMarks(box), expected);
}

TEST(SpellCheck, RecheckingClearsColoursOfWordsNowKnown) {
    Fixture fx;
    cSharedSpell spell;
    QTextEdit box;
    box.setPlainText("zorbel dog");
    ASSERT_TRUE(spell.DictAvailable());
    spell.SpellCheckRichText(&box, false, 0, 255);
    EXPECT_EQ(RedMarks(box), "^^^^^^    ");
    spell.AddWordToCustomDict("Zorbel");
    spell.SpellCheckRichText(&box, true, 0, 255);
    EXPECT_EQ(RedMarks(box), "          ");
    EXPECT_EQ(ColourAt(box, 0), QColor(0, 0, 0));
}

TEST(SpellCheck, WordOKKnowsListWordsPossessivesNumbersAndDates) {
    Fixture fx;
    cSharedSpell spell;
    const std::string date = platform::ToSystemText(SharedDates().Locale().toString(QDate(2001, 12, 25), QLocale::ShortFormat));
    struct Case {
        std::string word;
        bool ok;
    } cases[] = {
        {"Hello", true}, {"HELLO", true},  {"ROSE", true},   {"quick", true}, {"corvex", true},
        {"caf\xe9", true}, {"dog's", true}, {"DOG'S", true},  {"12", true},    {"3.14", true},
        {date, true},    {"xyzzy", false}, {"dogs", false},  {"cat's", false}, {"brow", false},
        // Qt reads these as numbers; the system's number rules do not.
        {"nan", false},  {"NaN", false},   {"inf", false},   {"Inf", false},   {"1e5", true},
    };
    for (const Case& c : cases) EXPECT_EQ(spell.WordOK(c.word), c.ok) << c.word;
}

TEST(SpellCheck, LoadingLogsEachListAndKeepsOneEntryPerWord) {
    Fixture fx;
    cSharedSpell spell;
    EXPECT_TRUE(spell.InitDict());
    const std::string log = fx.log();
    const std::string folder = fx.dir.file("Dict/");
    // "Rose" and "rose" are one entry.
    EXPECT_NE(log.find("Loaded dictionary '" + folder + "2of12inf.txt' and total words now equal 7."), std::string::npos)
        << log;
    EXPECT_NE(log.find("Could not find " + folder + "2of4brif.txt"), std::string::npos);
    EXPECT_NE(log.find(folder + "6of12.txt is empty"), std::string::npos);
    EXPECT_NE(log.find("Dictionaries initialised"), std::string::npos);
}

// Every line read is an entry, an empty one included: a list of one blank line holds one entry and
// makes its list available, and blank lines between words count once in the logged total.
TEST(SpellCheck, BlankLinesOfAListAreOneEntry) {
    Fixture fx(std::vector<std::string>{});
    fx.dir.write("Dict/blank.txt", "\r\n");
    fx.dir.write("Dict/words.txt", "alpha\r\n\r\nbeta\r\n\r\ngamma\r\n");
    cDict blank, words;
    blank.LoadDict(fx.dir.file("Dict/blank.txt"));
    words.LoadDict(fx.dir.file("Dict/words.txt"));
    EXPECT_TRUE(blank.Available);
    EXPECT_TRUE(words.WordExists("Beta"));
    const std::string log = fx.log();
    EXPECT_NE(log.find("Loaded dictionary '" + fx.dir.file("Dict/blank.txt") + "' and total words now equal 1."),
              std::string::npos) << log;
    EXPECT_NE(log.find("Loaded dictionary '" + fx.dir.file("Dict/words.txt") + "' and total words now equal 4."),
              std::string::npos) << log;
}

TEST(SpellCheck, WithoutWordListsNothingIsColouredAndInstructionsAreShown) {
    for (bool customOnly : {false, true}) {
        std::optional<Fixture> f;
        if (customOnly)
            f.emplace(std::vector<std::string>{"Custom.txt"});
        else
            f.emplace(std::vector<std::string>{}, false);
        Fixture& fx = *f;
        testing_support::ScriptedDialogs dialogs;
        cSharedSpell spell;
        EXPECT_FALSE(spell.DictAvailable());
        QTextEdit box;
        box.setPlainText("xyzzy");
        QTextCursor all(box.document());
        all.select(QTextCursor::Document);
        QTextCharFormat blue;
        blue.setForeground(QColor(0, 0, 255));
        all.mergeCharFormat(blue);
        spell.SpellCheckRichText(&box, false, 0, 255);
        EXPECT_EQ(ColourAt(box, 0), QColor(0, 0, 255));

        spell.ShowInstructions();
        ASSERT_EQ(dialogs.prompts().size(), 1u);
        EXPECT_EQ(dialogs.prompts()[0],
                  "To enable spell checking, follow these instructions:\r\n"
                  "1) Download the latest 12dicts from http://wordlist.aspell.net/12dicts/\r\n"
                  "2) Extract to " + fx.dir.file("Dict") + "\r\n"
                  "3) Restart this program");
        EXPECT_EQ(fx.log().find("Dictionaries initialised") != std::string::npos, customOnly);
    }
}

TEST(SpellCheck, InstructionsAreNotShownWhenListsAreThere) {
    Fixture fx;
    testing_support::ScriptedDialogs dialogs;
    cSharedSpell spell;
    spell.ShowInstructions();
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST(CustomWords, AWordIsAddedOnceAsItsOwnLine) {
    Fixture fx;
    cSharedSpell spell;
    ASSERT_TRUE(spell.DictAvailable());
    const std::string custom = fx.dir.file("Dict/Custom.txt");
    const std::string before = TempFolder::read(custom);   // no line end after the last word

    spell.AddWordToCustomDict("CORVEX");   // already there in another case
    EXPECT_EQ(TempFolder::read(custom), before);

    spell.AddWordToCustomDict("zorbel");
    spell.AddWordToCustomDict("Zorbel");
    EXPECT_EQ(TempFolder::read(custom), before + "\r\nzorbel\r\n");
    EXPECT_TRUE(spell.WordOK("ZORBEL"));

    // Nothing but the list is left in the folder.
    QDir folder(QString::fromStdString(fx.dir.file("Dict")));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 4);

    // A fresh checker reads the word back.
    cSharedSpell again;
    EXPECT_TRUE(again.WordOK("zorbel"));
}

TEST(CustomWords, MissingCustomListIsCreatedAndLineBreaksAreRefused) {
    Fixture fx(std::vector<std::string>{"2of12inf.txt"});
    cSharedSpell spell;
    ASSERT_TRUE(spell.DictAvailable());
    spell.AddWordToCustomDict("two\r\nwords");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fx.dir.file("Dict/Custom.txt"))));
    spell.AddWordToCustomDict("glint");
    EXPECT_EQ(TempFolder::read(fx.dir.file("Dict/Custom.txt")), "glint\r\n");
}

TEST(CleanUpScene, KeepsWordCharactersInPlace) {
    cSharedSpell spell;
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   ", "   "},
        {"it's a-b,c.\r\n\td", "it's a b c    d"},
        {"\xc9" "cole caf\xe9 ni\xf1o \xfc", "\xc9" "cole caf\xe9 ni\xf1o \xfc"},
        {"A1 z9_x", "A1 z9 x"},
        {"Gr\xc3\xbc\xc3\x9f" "e, \xd0\x9f\xd1\x80\xd0\xb8!", "Gr\xc3\xbc\xc3\x9f" "e  \xd0\x9f\xd1\x80\xd0\xb8 "},
        {"\xf0\x9d\x94\xb8" "bc e\xcc\x81t\xc3\xa9", "\xf0\x9d\x94\xb8" "bc e\xcc\x81t\xc3\xa9"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        spell.CleanUpScene(s);
        EXPECT_EQ(s, c.out) << c.in;
        EXPECT_EQ(cSharedSpell::CleanUpScene(platform::FromSystemText(c.in)), platform::FromSystemText(c.out)) << c.in;
    }
    // A character that is no letter becomes one blank in the box's text and a blank for each of
    // its bytes in the system's, so positions stay in either.
    std::string dash = "a\xe2\x80\x94" "b\xe2\x80\x99s";
    spell.CleanUpScene(dash);
    EXPECT_EQ(dash, "a   b   s");
    EXPECT_EQ(cSharedSpell::CleanUpScene(QString::fromUtf8("a\u2014b\u2019s")), QString("a b s"));
}
