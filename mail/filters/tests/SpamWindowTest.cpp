// The "Spam Filters" settings window, the junk question and the word list, driven by their controls'
// names: the four lists, what "Exit" and "Reset To Defaults" store (the settings file compared byte
// for byte), the question texts, and junk marking that trains the classifier only after a Yes.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "FilterSetTestSupport.h"
#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmConfirmMarkAs.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/model/clsMessage.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "mail/settings/SettingsKeys.h"
#include "testing/ModalSteps.h"
#include "testing/QtApp.h"
#include "testing/ScriptedDialogs.h"

using filterset_testing::FilterSetTest;

namespace {

// Every item's text in list order, so a whole list can be compared with a Range below in one
// check.
std::vector<std::string> Items(QComboBox* c) {
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
    return out;
}

// Gives "(none)" when no item is current, so an empty selection stays apart from any item's text;
// a stored spamminess of 0.5, which no list item holds, shows this way.
std::string Selected(QComboBox* c) { return c->currentIndex() < 0 ? "(none)" : c->currentText().toStdString(); }

// findText returns -1 for a text the list lacks, and that clears the selection; the tests only
// pick texts that the lists hold.
void Pick(QComboBox* c, const char* text) { c->setCurrentIndex(c->findText(QString::fromLatin1(text))); }

class SpamWindow : public FilterSetTest {
protected:
    // Each test starts from the default spam settings and a classifier whose filter folder is the
    // fixture's folder, so Exists and Write below see the count files and HashTable.dat it writes.
    SpamWindow() {
        store = std::make_unique<store_testing::Store>();
        modSubs::SpamSettings() = modSubs::SpamSettingValues{};
        classifier.setFilterFolder(folder);
        classifier.setMessageFolder(modSubs::MessageStorePath);
    }
    // Registered filter services are cleared and the settings reset, so no later test starts with
    // this one's classifier registered or with its choices.
    ~SpamWindow() override {
        modMailSubs::SetFilterServices(nullptr, nullptr, nullptr);
        modSubs::SpamSettings() = modSubs::SpamSettingValues{};
    }
    // Children are found by object name; Click calls click() on the result without checking it, so
    // the name must belong to a button the window has.
    QComboBox* List(const char* name) { return classifier.findChild<QComboBox*>(QString::fromLatin1(name)); }
    void Click(const char* name) { classifier.findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    std::string SettingsFile() { return store_testing::ReadFile(keys::MainSettingsFile()); }
    // The four selections, always in this order: spamminess, save-to-spam score, header word
    // count, word count.
    std::vector<std::string> Shown() {
        return {Selected(List("cmbSpamminess")), Selected(List("cmbSaveToSpamScore")),
                Selected(List("cmbHeaderWordCount")), Selected(List("cmbWordCount"))};
    }

    // The comma expression makes the application in a member initialiser; members start in
    // declaration order, so it exists before the classifier widget is built.
    bool appMade = (testing_support::App(), true);   // before the first widget
    std::unique_ptr<store_testing::Store> store;
    frmBayesFilter classifier;
    testing_support::ScriptedDialogs script;
};

// Both ends included: Range(75, 100) gives 26 texts and Range(40, 100) gives 61, the sizes the
// reset test checks.
std::vector<std::string> Range(int from, int to) {
    std::vector<std::string> out;
    for (int v = from; v <= to; ++v) out.push_back(std::to_string(v));
    return out;
}

}  // namespace

TEST_F(SpamWindow, ListsShowTheSettingsAndExitStoresTheChoice) {
    classifier.ShowWindow();
    EXPECT_EQ(classifier.windowTitle().toStdString(), "Spam Filters");
    EXPECT_EQ(Items(List("cmbSpamminess")), Range(75, 100));
    EXPECT_EQ(Items(List("cmbSaveToSpamScore")), Range(40, 100));
    EXPECT_EQ(Items(List("cmbHeaderWordCount")), Range(3, 15));
    EXPECT_EQ(Items(List("cmbWordCount")), Range(1, 10));
    // The defaults as shown: spamminess 99, save-to-spam 70, 12 header words, 2 words.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"99", "70", "12", "2"}));
    // The training section is there for the rebuild, never for the user.
    EXPECT_FALSE(classifier.findChild<QPushButton*>(QStringLiteral("cmdGenerate"))->isVisibleTo(&classifier));
    EXPECT_FALSE(classifier.cmbGoodMail->isVisibleTo(&classifier));

    // The picks below store 75 as .75 and 40 as .4; the file keeps its own key order whatever
    // order the lists are set in.
    Pick(List("cmbSpamminess"), "75");
    Pick(List("cmbSaveToSpamScore"), "40");
    Pick(List("cmbHeaderWordCount"), "5");
    Pick(List("cmbWordCount"), "3");
    Click("cmdCancel");
    EXPECT_FALSE(classifier.isVisible());
    // Thresholds are stored as numbers, counts as the lists' texts.
    EXPECT_EQ(SettingsFile(), "SPAMMINESS, .75 \r\nSPAMWORDCOUNT,3\r\nSAVETOSPAMSCORE, .4 \r\nHEADERWORDS,5\r\n");
    const modSubs::SpamSettingValues& v = modSubs::SpamSettings();
    EXPECT_FLOAT_EQ(v.Spamminess, 0.75f);
    EXPECT_FLOAT_EQ(v.SaveToSpamScore, 0.4f);
    EXPECT_EQ(v.HeaderWords, 5);
    EXPECT_EQ(v.SpamWordCount, 3);

    // Shown again, the window keeps its lists as they were.
    classifier.ShowWindow();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"75", "40", "5", "3"}));
    // "100" stores 1: no score blocks a message any more.
    Pick(List("cmbSpamminess"), "100");
    Click("cmdCancel");
    EXPECT_EQ(SettingsFile(), "SPAMMINESS, 1 \r\nSPAMWORDCOUNT,3\r\nSAVETOSPAMSCORE, .4 \r\nHEADERWORDS,5\r\n");
}

// Exit with nothing selected keeps the value set by hand: .5 stays in the file.
TEST_F(SpamWindow, ResetToDefaultsStoresAndShowsThemOnce) {
    store->main.sSet("Spamminess", Variant(0.5));   // set by hand, outside the list
    ASSERT_TRUE(modSubs::ReadSpamSettings(store->main).ok());
    classifier.ShowWindow();
    EXPECT_EQ(Selected(List("cmbSpamminess")), "(none)");
    Click("cmdCancel");
    EXPECT_EQ(SettingsFile(), "SPAMMINESS, .5 \r\nSPAMWORDCOUNT,2\r\nSAVETOSPAMSCORE, .7 \r\nHEADERWORDS,12\r\n");

    classifier.ShowWindow();
    Click("cmdDefaults");
    // A second reset leaves the file and the lists as one reset does: still 26 and 61 items and
    // the default selections.
    Click("cmdDefaults");   // all four stored as numbers
    EXPECT_EQ(Items(List("cmbSpamminess")).size(), 26u);
    EXPECT_EQ(Items(List("cmbSaveToSpamScore")).size(), 61u);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"99", "70", "12", "2"}));
    EXPECT_EQ(SettingsFile(), "SPAMMINESS, .99 \r\nSPAMWORDCOUNT, 2 \r\nSAVETOSPAMSCORE, .7 \r\nHEADERWORDS, 12 \r\n");
    EXPECT_TRUE(classifier.isVisible());
    Click("cmdCancel");
}

TEST_F(SpamWindow, SaysHowMuchTrainingTheScoreStillWaitsFor) {
    // The label is read afresh on each call, so it shows any change made while the window is up.
    auto text = [this] { return classifier.findChild<QLabel*>(QStringLiteral("lblTraining"))->text().toStdString(); };
    const std::string waiting =
        "Until the filters have learnt from 100 good messages and 100 spam messages, only the blacklist blocks a "
        "message: every other score is 0.01. Still needed: ";
    classifier.ShowWindow();
    EXPECT_EQ(text(), waiting + "100 more marked as good, 100 more marked as junk.");

    // Training while the window is up: what it says follows.
    auto mark = [this](const char* from, bool junk) {
        clsMessage m;
        m.CreateFromText(std::string("From: ") + from + "\r\nSubject: hello\r\n\r\nbody\r\n", false);
        junk ? classifier.AddToJunk(m) : classifier.RemoveFromJunk(m);
    };
    for (int i = 0; i < 4; ++i) mark("Seller <s@cheap.example>", true);
    mark("Ann <ann@work.example>", false);
    classifier.RecreateWordHash();
    // Four junk marks and one good mark, after the rebuild: 100 - 4 = 96 junk and 100 - 1 = 99
    // good still needed.
    EXPECT_EQ(text(), waiting + "99 more marked as good, 96 more marked as junk.");

    // Count files that say enough, written by another run: read when the window is shown again.
    Click("cmdCancel");
    for (const char* name : {"HashGood.dat", "HashBad.dat"})
        Write(name, "Count, String\r\n 150 \r\n 3 , SUB*hello\r\n");
    // With both loaded flags cleared, showing the window reads the count files again instead of
    // keeping the counts it already holds.
    classifier.GoodHashLoaded = classifier.BadHashLoaded = false;
    classifier.ShowWindow();
    EXPECT_EQ(text(), "The filters have learnt from enough good mail and spam to judge messages.");
    Click("cmdCancel");
}

TEST_F(SpamWindow, JunkAndGoodQuestionsSpeakOfTheCount) {
    struct Case {
        int count;
        bool junk;
        const char* label;
        std::string text;
    } cases[] = {
        {1, true, "lblBad",
         "You are about to mark 1 message as Junk mail. If you proceed, future messages containing similar parts "
         "(subject words, sender, addressee) have a higher probability of being recognised as spam.  Are you certain "
         "you want to mark the selected message as Junk?"},
        {3, true, "lblBad",
         "You are about to mark 3 messages as Junk mail. If you proceed, future messages containing similar parts "
         "(subject words, sender, addressee) have a higher probability of being recognised as spam.  Are you certain "
         "you want to mark the selected messages as Junk?"},
        {1, false, "lblGood", "Do you want to mark the selected message as 'Good' mail?"},
        {3, false, "lblGood", "Do you want to mark the 3 selected messages as 'Good' mail?"},
    };
    for (const Case& c : cases) {
        // Each case gets its own window, so neither frame's visibility can carry over from the
        // case before.
        frmConfirmMarkAs q;   // a fresh window for each question
        q.MessageCount = c.count;
        c.junk ? q.DisplayMarkAsJunkQuestion() : q.DisplayMarkAsNOTJunkQuestion();
        EXPECT_EQ(q.findChild<QLabel*>(QString::fromLatin1(c.label))->text().toStdString(), c.text);
        // Only one frame is visible: the junk frame for a junk question, the good frame otherwise.
        EXPECT_EQ(q.findChild<QWidget*>(QStringLiteral("FrameAsJunk"))->isVisibleTo(&q), c.junk);
        EXPECT_EQ(q.findChild<QWidget*>(QStringLiteral("FrameAsGood"))->isVisibleTo(&q), !c.junk);
        EXPECT_EQ(q.windowTitle().toStdString(), "Confirm your selection");
    }
}

TEST_F(SpamWindow, JunkMarkingTrainsOnlyAfterYes) {
    modMailSubs::SetFilterServices(nullptr, nullptr, &classifier);
    auto message = [](const char* subject) {
        auto m = std::make_shared<clsMessage>();
        m->CreateFromText(std::string("From: Seller <s@cheap.example>\r\nTo: me@mine.example\r\nSubject: ") + subject +
                              "\r\n\r\nBuy cheap watches today\r\n",
                          false);
        return m;
    };
    modMailSubs::MessageList list = {message("cheap watches"), message("cheap pills")};

    // The handler answers No as soon as the confirmation window appears; MarkAsJunk then keeps
    // both messages and writes no word table.
    testing_support::WhenTopLevelShown(QStringLiteral("frmConfirmMarkAs"), [](QWidget* w) {
        w->findChild<QPushButton*>(QStringLiteral("cmdNo"))->click();
    });
    modMailSubs::MarkAsJunk(list);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(Exists("HashTable.dat"));

    std::string asked;
    // This handler records the question before it answers Yes, so the count in the text can be
    // checked after MarkAsJunk returns.
    testing_support::WhenTopLevelShown(QStringLiteral("frmConfirmMarkAs"), [&](QWidget* w) {
        asked = w->findChild<QLabel*>(QStringLiteral("lblBad"))->text().toStdString();
        w->findChild<QPushButton*>(QStringLiteral("cmdYes"))->click();
    });
    modMailSubs::MarkAsJunk(list);
    // After Yes the marked messages leave the list, both are counted in the junk table, and the
    // junk counts and the rebuilt word table are written and loaded.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(asked.substr(0, 40), "You are about to mark 2 messages as Junk");
    EXPECT_EQ(classifier.BadHash().NumberMails, 2);
    EXPECT_TRUE(Exists("HashBad.dat"));
    EXPECT_TRUE(Exists("HashTable.dat"));
    EXPECT_TRUE(classifier.WordHashLoaded);

    // An empty list asks nothing.
    bool askedAgain = false;
    testing_support::WhenTopLevelShown(QStringLiteral("frmConfirmMarkAs"), [&](QWidget* w) {
        askedAgain = true;
        w->findChild<QPushButton*>(QStringLiteral("cmdNo"))->click();
    });
    // An empty list returns before any question: the handler never runs.
    modMailSubs::MarkAsNotJunk(list);
    EXPECT_FALSE(askedAgain);
}

TEST_F(SpamWindow, BreakdownListsEachLineOfTheScore) {
    modMailSubs::SetFilterServices(nullptr, nullptr, &classifier);
    clsMessage m;
    m.setSubject("hello");
    // Each CRLF-ended line becomes one list item without its line end; with no word table, scoring
    // keeps this text as given.
    m.SpamSplit = "cheap\t(0.95)\r\nwatch\t(0.9)\r\n";   // no word table: the score leaves it as it is
    std::vector<std::string> lines;
    testing_support::WhenTopLevelShown(QStringLiteral("frmList"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle().toStdString(), "Word List");
        auto* list = w->findChild<QListWidget*>(QStringLiteral("lstWords"));
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    modMailSubs::ShowBayesBreakdown(m);
    EXPECT_EQ(lines, (std::vector<std::string>{"cheap\t(0.95)", "watch\t(0.9)"}));
}
