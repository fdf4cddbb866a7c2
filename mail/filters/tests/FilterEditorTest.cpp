// The filter editor, driven by its controls' names: both sets' vocabularies, showing and storing a
// filter, the store checks, the list commands, import, export, leaving, and the judgement that uses
// what was stored at once. Files written are compared byte for byte.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "FilterSetTestSupport.h"
#include "mail/filters/frmFiltersEditor.h"
#include "mail/filters/modMailSubsFilters.h"
#include "platform/ProgramFolder.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modSubs.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "testing/ModalSteps.h"
#include "testing/QtApp.h"
#include "testing/ScriptedDialogs.h"

using filterset_testing::FilterSetTest;

namespace {

using filterset_testing::Filter;

// Builds a one-line text of a filter so a whole filter can be checked in one comparison. Rules are
// read 1-based from 1 to RuleCount as field|comparison|string, and the stop flag and category
// print as integers. For example, a filter with one Subject rule, action 100, no folder, stop true
// and category 0 gives "[x] (Subject:|cnt|a) 100 [] stop 1 cat 0".
std::string Describe(const clsFilterNew& f) {
    std::string s = "[" + f.FilterName + "]";
    for (int i = 1; i <= f.RuleCount; ++i)
        s += " (" + f.Fields(i).value() + "|" + f.Comparisons(i).value() + "|" + f.Strings(i).value() + ")";
    return s + " " + f.Action + " [" + f.DestFolder + "] stop " + std::to_string(f.StopProcessing) + " cat " +
           std::to_string(f.Category);
}

// Filter names in the set's own order; the list-command checks compare against this rather than
// against the list control, which is not always rebuilt.
std::vector<std::string> Names(const frmFilters& set) {
    std::vector<std::string> out;
    for (const auto& f : set.Filters()) out.push_back(f->FilterName);
    return out;
}

// Looks a child widget up by its object name. A missing name is reported with that name, so a
// renamed control shows up as a named failure.
template <class T>
T* Find(QWidget& w, const QString& name) {
    T* found = w.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The visible texts of a combo box in order, so a whole vocabulary compares as one vector.
std::vector<std::string> Items(QComboBox* c) {
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
    return out;
}

// Column-0 texts of the top-level list entries, in display order.
std::vector<std::string> Entries(QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(0).toStdString());
    return out;
}

using testing_support::WhenShown;

// Drives the editor of one filter set through its named controls. The store, the set and the
// scripted dialogs are members; because `store` is declared first, it is destroyed after `set`,
// which holds a pointer to its settings.
class FilterEditor : public FilterSetTest {
protected:
    // App() comes first so that a Qt application exists before any widget is made. The .keep files
    // create the Archive and Work folders, which is why they appear in the folder list later on.
    // The set is given the store's main settings before any test opens the editor.
    FilterEditor() : set(folder) {
        testing_support::App();
        store_testing::WriteFile(store_testing::ProgramDir() + "/Messages/Archive/.keep", "");
        store_testing::WriteFile(store_testing::ProgramDir() + "/Messages/Work/.keep", "");
        store.reset(new store_testing::Store);
        set.setMainSettings(&store->main);
    }
    // One test registers this fixture's sets as the filter services. Clearing the registration
    // here keeps later code from reaching sets that have already been destroyed.
    ~FilterEditor() override { modMailSubs::SetFilterServices(nullptr, nullptr, nullptr); }

    // Reloads the set in the given mode and then displays the editor in that same mode, so the
    // vocabularies and the list match the set being tested.
    frmFiltersEditor& Open(bool local) {
        set.ReloadFilters(local);
        frmFiltersEditor& w = set.Editor();
        w.DisplayFilters(local);
        return w;
    }
    // Clicks by object name, so each command runs through the same signal path as a user's click.
    void Click(const char* name) { Find<QPushButton>(set.Editor(), QString::fromLatin1(name))->click(); }
    // The current item is set first so the click handler sees the right row. itemClicked is
    // emitted by hand because setCurrentItem alone does not emit it.
    void ClickEntry(int row) {
        QTreeWidget* list = set.Editor().ListView1;
        list->setCurrentItem(list->topLevelItem(row));
        emit list->itemClicked(list->topLevelItem(row), 0);
    }
    // Gives the 1-based row of the current entry, or 0 when nothing is current or the current
    // entry is not selected. For example, a highlight on the second entry (index 1) gives 2.
    int Highlighted() {
        QTreeWidgetItem* item = set.Editor().ListView1->currentItem();
        return item && item->isSelected() ? set.Editor().ListView1->indexOfTopLevelItem(item) + 1 : 0;
    }

    std::unique_ptr<store_testing::Store> store;
    frmFilters set;
    // Answers message boxes and file dialogs from a queue, and records every prompt text it was
    // shown.
    testing_support::ScriptedDialogs script;
};

}  // namespace

TEST_F(FilterEditor, EachSetOffersItsOwnFieldsAndActions) {
    // The server set's nine header fields, in the order the combo boxes must list them.
    const std::vector<std::string> serverFields = {"To:",          "CC:",          "BCC:",
                                                   "Subject:",     "From:",        "Return-Path:",
                                                   "X-Spam-Tests-Failed:",         "X-Envelope-To:",
                                                   "All Headers"};
    // The local set offers the same fields plus two that need the whole downloaded message.
    std::vector<std::string> localFields = serverFields;
    localFields.push_back("Attachment Filenames");
    localFields.push_back("Message Body");

    // The second pass reopens the same editor. Equal lists on that pass show that filling the
    // vocabularies replaces items instead of appending to them.
    for (int pass = 0; pass < 2; ++pass) {   // opening again never doubles a list
        frmFiltersEditor& w = Open(false);
        EXPECT_EQ(w.windowTitle().toStdString(), "These filters will delete spam based on header fields");
        // There are four rule rows, and each row's field box carries the full list.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Items(w.cmbField[size_t(i)]), serverFields) << i;
        EXPECT_EQ(Items(w.cmbComparison[3]), (std::vector<std::string>{"Contains", "Doesn't Contain"}));
        EXPECT_EQ(Items(w.cmbWhenMatched),
                  (std::vector<std::string>{"Delete from server", "Mark as suspicious", "Allow download of message"}));
        EXPECT_EQ(Items(w.cmbCategory), (std::vector<std::string>{"Shared", "Private"}));
        // No server action shows a destination: both the folder box and the parameter box stay
        // hidden for every choice.
        for (int a = 0; a < w.cmbWhenMatched->count(); ++a) {
            w.cmbWhenMatched->setCurrentIndex(a);
            EXPECT_TRUE(w.cmbMailFolders->isHidden() && w.txtDestFolder->isHidden()) << a;
        }

        // The same editor is switched to the local set without being rebuilt, so the title, fields
        // and actions must all be replaced.
        w.DisplayFilters(true);
        EXPECT_EQ(w.windowTitle().toStdString(), "These filters will move inbound messages to selected folders");
        EXPECT_EQ(Items(w.cmbField[0]), localFields);
        EXPECT_EQ(Items(w.cmbWhenMatched),
                  (std::vector<std::string>{"When downloading, move to folder", "Save attachments to ...",
                                            "Run the following file ...", "Tag the email with ..."}));
        // The tag action carries 700 as its item data, the same code the Tagger filter below
        // stores as its action.
        EXPECT_EQ(w.cmbWhenMatched->itemData(3).toInt(), 700);
        EXPECT_EQ(Items(w.cmbCategory).size(), 2u);
        // The store's folders, the outbox left out, sorted, the inbox chosen.
        EXPECT_EQ(Items(w.cmbMailFolders),
                  (std::vector<std::string>{"/Archive/", "/Deleted/", "/Inbox/", "/Sent Items/", "/SpamBayes/",
                                            "/SpamBayes/BayesOld/", "/Work/"}));
        // With no filter shown, the folder box still chooses the inbox.
        EXPECT_EQ(w.cmbMailFolders->currentText().toStdString(), "/Inbox/");
        EXPECT_FALSE(w.cmbMailFolders->isHidden());
        EXPECT_TRUE(w.txtDestFolder->isHidden());
    }
    // An empty set leaves the form as it was made.
    EXPECT_EQ(set.Editor().ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(set.Editor().txtFilterName->text().toStdString(), "New Filter");
}

// The set is reloaded first so that the list assigned next is not replaced by a later load.
TEST_F(FilterEditor, ShowsAFilterAndStoresItBackUnchanged) {
    set.ReloadFilters(true);
    set.Filters() = {
        Filter("Three rules", {{"From:", "cnt", "boss"}, {"Subject:", "!cnt", "lunch"}, {"Message Body", "cnt", "q3"}},
               "300", "/Gone/", false, 1),
        Filter("Attachments", {{"Subject:", "cnt", "invoice"}}, "500", "/tmp/invoices"),
        Filter("Tagger", {{"To:", "cnt", "list@"}}, "700", "lists,work"),
    };
    frmFiltersEditor& w = set.Editor();
    w.DisplayFilters(true);
    EXPECT_EQ(Entries(w.ListView1), (std::vector<std::string>{"Three rules", "Attachments", "Tagger"}));
    // Displaying a filter is not an edit, so moving away from it does not ask.
    EXPECT_FALSE(w.EditFlag());

    // The first filter shows; its folder is gone, so the inbox is chosen.
    EXPECT_EQ(w.txtFilterName->text().toStdString(), "Three rules");
    // Three rules tick the first three rows. The fourth row is unticked and its frame is hidden.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.chkOn[size_t(i)]->isChecked(), i < 3) << i;
        EXPECT_EQ(w.Frame2[size_t(i)]->isHidden(), i == 3) << i;
    }
    EXPECT_EQ(w.cmbField[2]->currentText().toStdString(), "Message Body");
    EXPECT_EQ(w.cmbComparison[1]->currentText().toStdString(), "Doesn't Contain");
    EXPECT_EQ(w.cmbCategory->currentIndex(), 1);
    EXPECT_FALSE(w.chkStopProcessing->isChecked());
    EXPECT_EQ(w.cmbMailFolders->currentText().toStdString(), "/Inbox/");
    // StoreFilter reports success. Storing an unchanged form must give back the same filter,
    // except that the missing folder has become the inbox.
    ASSERT_TRUE(w.StoreFilter());
    EXPECT_EQ(Describe(*set.Filters()[0]),
              "[Three rules] (From:|cnt|boss) (Subject:|!cnt|lunch) (Message Body|cnt|q3) 300 [/Inbox/] stop 0 cat 1");

    // The save-attachments folder gets its closing separator; a tag list is stored as typed.
    ClickEntry(1);
    EXPECT_FALSE(w.txtDestFolder->isHidden());
    EXPECT_TRUE(w.cmbMailFolders->isHidden());
    EXPECT_EQ(w.txtDestFolder->text().toStdString(), "/tmp/invoices");
    ASSERT_TRUE(w.StoreFilter());
    // For example, "/tmp/invoices" is stored as "/tmp/invoices/".
    EXPECT_EQ(set.Filters()[1]->DestFolder, "/tmp/invoices/");
    ClickEntry(2);
    EXPECT_EQ(w.txtDestFolder->text().toStdString(), "lists,work");
    ASSERT_TRUE(w.StoreFilter());
    EXPECT_EQ(set.Filters()[2]->DestFolder, "lists,work");
    EXPECT_EQ(set.Filters().size(), 3u);

    // Picking the tag action empties the parameter even when it held text.
    w.cmbWhenMatched->setCurrentIndex(1);
    w.txtDestFolder->setText(QStringLiteral("something"));
    w.cmbWhenMatched->setCurrentIndex(3);
    EXPECT_EQ(w.txtDestFolder->text().toStdString(), "");
}

TEST_F(FilterEditor, NewFilterIsStoredSavedAndJudgesTheNextMessage) {
    frmFiltersEditor& w = Open(true);
    // ClearForm starts a new filter and counts as an edit.
    w.ClearForm();
    EXPECT_TRUE(w.EditFlag());
    w.txtFilterName->setText(QStringLiteral("Offers, deals"));
    w.txtText[0]->setText(QStringLiteral("offer"));
    // Ticking a row reveals its frame, and a fresh row defaults to the Subject field.
    w.chkOn[2]->setChecked(true);
    EXPECT_FALSE(w.Frame2[2]->isHidden());
    EXPECT_EQ(w.cmbField[2]->currentText().toStdString(), "Subject:");
    w.cmbField[2]->setCurrentIndex(w.cmbField[2]->findText(QStringLiteral("From:")));
    w.cmbComparison[2]->setCurrentIndex(1);
    w.txtText[2]->setText(QStringLiteral("friend.example"));
    w.cmbMailFolders->setCurrentIndex(w.cmbMailFolders->findText(QStringLiteral("/Work/")));
    w.cmbCategory->setCurrentIndex(1);
    // Save and exit stores the filter, writes the set's rules file and hides the editor.
    Click("cmdSaveAndExit");

    // Commas become blanks; rows 0 and 2 become rules 1 and 2.
    EXPECT_EQ(w.txtFilterName->text().toStdString(), "Offers  deals");
    ASSERT_EQ(set.Filters().size(), 1u);
    EXPECT_EQ(Describe(*set.Filters()[0]),
              "[Offers  deals] (Subject:|cnt|offer) (From:|!cnt|friend.example) 300 [/Work/] stop 1 cat 1");
    // Each line is key, comma, blank, value, CRLF, with one field, comparison and string triple
    // per rule in order. A true stop flag is written as -1, and the category is written with a
    // blank on each side.
    EXPECT_EQ(Read("LocalRules.txt"),
              "Filtername, Offers  deals\r\n"
              "FilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, offer\r\n"
              "FilterField, From:\r\nFilterComparison, !cnt\r\nFilterString, friend.example\r\n"
              "FilterAction, 300\r\nFilterDest, /Work/\r\nFilterStop, -1\r\nFilter_Category,  1 \r\n");
    EXPECT_FALSE(w.isVisible());

    // Showing it again puts the two rules in rows 0 and 1.
    w.DisplayFilters(true);
    EXPECT_TRUE(w.chkOn[1]->isChecked());
    EXPECT_FALSE(w.chkOn[2]->isChecked());
    EXPECT_EQ(w.txtText[1]->text().toStdString(), "friend.example");

    // The set judges by it at once.
    set.setSpamScorer([](clsMessage&, bool) { return 0.1f; });
    clsMessage m;
    m.setFrom("Shop <shop@sales.example>");
    m.setTo_Email("me@mine.example");
    m.setSubject("Big offer today");
    m.setSize(10);
    // The subject contains "offer" and the sender lacks "friend.example", so both rules hold. The
    // message takes the filter's folder, and the filter's name becomes the reason.
    set.CheckMessage(m, false);
    EXPECT_EQ(m.DestFolder(), "/Work/");
    EXPECT_EQ(m.FilterReason, "Offers  deals");
}

TEST_F(FilterEditor, StoreChecksKeepTheFormAndWriteNothing) {
    frmFiltersEditor& w = Open(false);
    // A cleared form has an empty name, the first check. Its answer is queued before the click,
    // because the box appears during the click.
    w.ClearForm();
    script.answerMsgBox(platform::vbOK);
    Click("cmdSaveAndExit");
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"Please supply a name for this filter"}));

    w.txtFilterName->setText(QStringLiteral("Two rows"));
    // Only an empty text fails. A single blank counts as text, so row 0 passes and the check moves
    // on to row 1.
    w.txtText[0]->setText(QStringLiteral(" "));   // blank, not empty: passes
    w.chkOn[1]->setChecked(true);
    script.answerMsgBox(platform::vbOK);
    Click("cmdSaveAndExit");
    // Rows are numbered from 1 in this message, so the second row is "Rule 2".
    EXPECT_EQ(script.prompts().back(),
              "Rule 2 doesn't have anything in the text field. Please deselect this rule, or enter some text.");
    // A failed check stores nothing, writes no rules file, keeps the edit flag and leaves the
    // typed name in place.
    EXPECT_TRUE(set.Filters().empty());
    EXPECT_TRUE(w.EditFlag());
    EXPECT_FALSE(Exists("Rules.txt"));
    EXPECT_EQ(w.txtFilterName->text().toStdString(), "Two rows");
}

TEST_F(FilterEditor, LosingAnEditIsAskedFirst) {
    set.ReloadFilters(false);
    set.Filters() = {Filter("One", {{"Subject:", "cnt", "a"}}, "100"), Filter("Two", {{"From:", "cnt", "b"}}, "200")};
    frmFiltersEditor& w = set.Editor();
    w.DisplayFilters(false);
    // Typing into a rule row marks the form as edited.
    w.txtText[0]->setText(QStringLiteral("edited"));

    // Answering No leaves the edited text in the form, and the question is asked once.
    script.answerMsgBox(platform::vbNo);
    ClickEntry(1);
    EXPECT_EQ(w.txtText[0]->text().toStdString(), "edited");
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"You will lose your changes - are you sure?"}));

    script.answerMsgBox(platform::vbYes);
    ClickEntry(1);
    EXPECT_EQ(w.txtFilterName->text().toStdString(), "Two");
    // Action 200 in the server set displays as the second action, "Mark as suspicious".
    EXPECT_EQ(w.cmbWhenMatched->currentText().toStdString(), "Mark as suspicious");
    EXPECT_FALSE(w.EditFlag());

    // A name that differs only in case replaces that filter in place; the entry keeps its text.
    w.txtFilterName->setText(QStringLiteral("ONE"));
    ASSERT_TRUE(w.StoreFilter());
    EXPECT_EQ(Names(set), (std::vector<std::string>{"ONE", "Two"}));
    EXPECT_EQ(Entries(w.ListView1), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(FilterEditor, ListCommandsDeleteCopyMoveAndFind) {
    set.ReloadFilters(false);
    set.Filters() = {Filter("Alpha", {{"Subject:", "cnt", "a"}}, "100"),
                     Filter("Beta news", {{"Subject:", "cnt", "b"}}, "100"),
                     Filter("Gamma", {{"Subject:", "cnt", "c"}}, "100"),
                     Filter("Delta NEWS", {{"Subject:", "cnt", "d"}}, "100")};
    frmFiltersEditor& w = set.Editor();
    w.DisplayFilters(false);

    // Find and Next: names only, any case; Next from the last entry starts again at the first.
    w.txtSearchString->setText(QStringLiteral("news"));
    Click("cmdFind");
    EXPECT_EQ(Highlighted(), 2);
    EXPECT_EQ(w.txtFilterName->text().toStdString(), "Alpha");   // the form is not changed
    Click("cmdNext");
    EXPECT_EQ(Highlighted(), 4);
    // Next from row 4 wraps to the first match at row 2.
    Click("cmdNext");
    EXPECT_EQ(Highlighted(), 2);
    w.txtSearchString->setText(QStringLiteral("nowhere"));
    // When nothing matches, the earlier highlight stays.
    Click("cmdFind");
    EXPECT_EQ(Highlighted(), 2);

    // Top: the highlighted filter goes first and shows; the highlight stays where it was.
    ClickEntry(2);
    Click("cmdTop");
    EXPECT_EQ(Names(set), (std::vector<std::string>{"Gamma", "Alpha", "Beta news", "Delta NEWS"}));
    EXPECT_EQ(w.txtFilterName->text().toStdString(), "Gamma");
    EXPECT_EQ(Highlighted(), 3);

    // Delete goes by the name box's exact text: after an unstored rename nothing is deleted.
    ClickEntry(3);
    // "beta news" differs in case from "Beta news", and Delete needs the exact text, so nothing
    // goes.
    w.txtFilterName->setText(QStringLiteral("beta news"));
    Click("cmdDelete");
    EXPECT_EQ(Names(set).size(), 4u);
    // Deleting the fourth entry leaves three filters. The highlight moves to the new last row and
    // the form shows the first filter.
    ClickEntry(3);
    Click("cmdDelete");
    EXPECT_EQ(Names(set), (std::vector<std::string>{"Gamma", "Alpha", "Beta news"}));
    EXPECT_EQ(Highlighted(), 3);   // the new last entry
    EXPECT_EQ(w.txtFilterName->text().toStdString(), "Gamma");

    // Copy: "Copy of " in front, cut to sixty characters; storing appends a new filter.
    const std::string long57(57, 'n');
    set.Filters()[0]->FilterName = long57;
    w.DisplayFilters(false);
    Click("cmdDuplicate");
    EXPECT_EQ(w.txtFilterName->text().toStdString(), ("Copy of " + long57).substr(0, 60));
    EXPECT_TRUE(w.EditFlag());
    // The copied name matches no filter, so Update appends a fifth filter, and the list shows it
    // at the end.
    Click("cmdUpdate");
    EXPECT_EQ(Names(set).size(), 4u);
    EXPECT_EQ(Entries(w.ListView1).back(), ("Copy of " + long57).substr(0, 60));

    // Down moves a filter one place and the highlight follows it.
    ClickEntry(0);
    Click("cmdDown");
    EXPECT_EQ(Names(set)[1], long57);
    EXPECT_EQ(Highlighted(), 2);
}

TEST_F(FilterEditor, ImportListsFiltersThatRunOrSaveBeforeMerging) {
    set.ReloadFilters(true);
    // Keep is a tag filter that stops processing, so the file written later shows FilterStop -1.
    set.Filters() = {Filter("Keep", {{"Subject:", "cnt", "k"}}, "700", "x", true)};
    frmFiltersEditor& w = set.Editor();
    w.DisplayFilters(true);
    // The file holds "keep " and Runner. "keep " differs from Keep only in case and a trailing
    // blank, so it counts as a name the set has, and only Runner is offered. Runner's action 600
    // runs the file named as its destination.
    const std::string imported = Write("import.txt",
                                       "Filtername, keep \r\nFilterField, To:\r\nFilterComparison, cnt\r\n"
                                       "FilterString, z\r\nFilterAction, 700\r\nFilterDest, y\r\n"
                                       "Filtername, Runner\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\n"
                                       "FilterString, go\r\nFilterAction, 600\r\nFilterDest, /bin/evil\r\n"
                                       "FilterStop, 0\r\nFilter_Category,  0 \r\n");
    platform::DialogAnswer chosen;
    chosen.text = imported;

    script.answer("FileOpen", chosen);
    // The prompt names each filter that runs or saves, together with its target. No merges nothing
    // and writes nothing.
    script.answerMsgBox(platform::vbNo);
    Click("cmdImportFilters");
    ASSERT_EQ(script.prompts().size(), 1u);
    EXPECT_NE(script.prompts()[0].find("Runner: runs /bin/evil"), std::string::npos) << script.prompts()[0];
    EXPECT_EQ(Names(set), (std::vector<std::string>{"Keep"}));
    EXPECT_FALSE(Exists("LocalRules.txt"));

    script.answer("FileOpen", chosen);
    // Yes appends Runner after the set's own filters. Keep keeps its own rule, not the imported
    // To: rule.
    script.answerMsgBox(platform::vbYes);
    Click("cmdImportFilters");
    EXPECT_EQ(Names(set), (std::vector<std::string>{"Keep", "Runner"}));
    EXPECT_EQ(Read("LocalRules.txt"),
              "Filtername, Keep\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, k\r\n"
              "FilterAction, 700\r\nFilterDest, x\r\nFilterStop, -1\r\nFilter_Category,  0 \r\n"
              "Filtername, Runner\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, go\r\n"
              "FilterAction, 600\r\nFilterDest, /bin/evil\r\nFilterStop, 0\r\nFilter_Category,  0 \r\n");
    // The list shows imports at its next rebuild.
    EXPECT_EQ(Entries(w.ListView1), (std::vector<std::string>{"Keep"}));

    // A file of names the set already has merges nothing, asks nothing, and still writes the set.
    script.answer("FileOpen", chosen);
    Click("cmdImportFilters");
    EXPECT_EQ(Names(set).size(), 2u);
    EXPECT_EQ(script.prompts().size(), 2u);
}

TEST_F(FilterEditor, ExportWritesSharedOrAllFilters) {
    set.ReloadFilters(false);
    // Category 0 is shared and category 1 is private, as the Filter_Category lines below show.
    set.Filters() = {Filter("Shared one", {{"Subject:", "cnt", "s"}}, "100", "", true, 0),
                     Filter("Private one", {{"From:", "!cnt", "p"}}, "400", "", false, 1)};
    set.Editor().DisplayFilters(false);
    const std::string sharedText =
        "Filtername, Shared one\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, s\r\n"
        "FilterAction, 100\r\nFilterDest, \r\nFilterStop, -1\r\nFilter_Category,  0 \r\n";
    const std::string privateText =
        "Filtername, Private one\r\nFilterField, From:\r\nFilterComparison, !cnt\r\nFilterString, p\r\n"
        "FilterAction, 400\r\nFilterDest, \r\nFilterStop, 0\r\nFilter_Category,  1 \r\n";
    // Each case pairs the answer to "Only save shared filters?" with a target file and its
    // expected bytes: Yes writes only the shared filter, and No writes both in set order.
    struct Case {
        int answer;
        const char* file;
        std::string want;
    } cases[] = {{platform::vbYes, "shared.txt", sharedText}, {platform::vbNo, "all.txt", sharedText + privateText}};
    for (const Case& c : cases) {
        platform::DialogAnswer chosen;
        // The save dialog is answered with a path in the temporary folder, and that path is where
        // the file is written.
        chosen.text = dir.file(c.file);
        script.answer("FileSave", chosen);
        script.answerMsgBox(c.answer);
        Click("cmdExportSharedFilters");
        EXPECT_EQ(testing_support::TempFolder::read(dir.file(c.file)), c.want) << c.file;
    }
    EXPECT_EQ(script.prompts(), (std::vector<std::string>{"Only save shared filters?", "Only save shared filters?"}));
    // Exporting writes only the chosen file; the set's own rules file is not saved.
    EXPECT_FALSE(Exists("Rules.txt"));
}

TEST_F(FilterEditor, ShowFilterOpensOnThatFilterAndExitKeepsTheSetInMemory) {
    set.ReloadFilters(false);
    set.Filters() = {Filter("First", {{"Subject:", "cnt", "1"}}, "100"),
                     Filter("Second one", {{"Subject:", "cnt", "2"}}, "200")};
    frmFiltersEditor& w = set.Editor();
    w.DisplayFilters(false);
    std::string shown;
    // ShowFilter shows the editor modally, so the steps are registered to run once it is shown,
    // and they end by closing it.
    WhenShown(&w, [&] {
        shown = w.txtFilterName->text().toStdString();
        w.txtText[0]->setText(QStringLiteral("changed"));
        // Leaving with an edit asks first. Yes discards the change, so nothing is written.
        script.answerMsgBox(platform::vbYes);   // lose the change
        Click("cmdExitWithoutSave");
    });
    // The name is matched after trimming and without regard to case, so "  SECOND ONE " opens
    // "Second one".
    set.ShowFilter("  SECOND ONE ");
    EXPECT_EQ(shown, "Second one");
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(Exists("Rules.txt"));

    // A name no entry has opens on the first filter.
    w.DisplayFilters(false);
    WhenShown(&w, [&] {
        shown = w.txtFilterName->text().toStdString();
        Click("cmdExitWithoutSave");
    });
    set.ShowFilter("missing");
    EXPECT_EQ(shown, "First");
}

TEST_F(FilterEditor, FilterFromAMessagePresetsSubjectWordsAndMoving) {
    // A separate server set lets one message feed both sets. The services are registered as the
    // server set first and the local set second.
    frmFilters server(folder);
    server.setMainSettings(&store->main);
    modMailSubs::SetFilterServices(&server, &set, nullptr);
    set.ReloadFilters(true);
    server.ReloadFilters(false);
    clsMessage m;
    // The double blank makes an empty word, and the dot is dropped. Rows 0 to 2 get "Cheap", ""
    // and "pillsnow", and all three are ticked. The whole subject becomes the name.
    m.setSubject("Cheap  pills.now");

    struct Case {
        bool local;
        frmFilters* target;
        const char* action;
    } cases[] = {{true, &set, "When downloading, move to folder"}, {false, &server, "Delete from server"}};
    for (const Case& c : cases) {
        frmFiltersEditor& w = c.target->Editor();
        std::vector<std::string> texts;
        std::vector<bool> ticked;
        std::string name, action;
        WhenShown(&w, [&] {
            name = w.txtFilterName->text().toStdString();
            for (int i = 0; i < 4; ++i) {
                ticked.push_back(w.chkOn[size_t(i)]->isChecked());
                texts.push_back(w.txtText[size_t(i)]->text().toStdString());
            }
            action = w.cmbWhenMatched->currentText().toStdString();
            // Row 1 is ticked but empty and would fail the text check, so it is filled before
            // Update stores the filter.
            w.txtText[1]->setText(QStringLiteral("x"));
            Find<QPushButton>(w, QStringLiteral("cmdUpdate"))->click();
            Find<QPushButton>(w, QStringLiteral("cmdExitWithoutSave"))->click();
        });
        modMailSubs::CreateFilterFromMessage(m, c.local);
        EXPECT_EQ(name, "Cheap  pills.now");
        EXPECT_EQ(ticked, (std::vector<bool>{true, true, true, false}));
        EXPECT_EQ(texts, (std::vector<std::string>{"Cheap", "", "pillsnow", ""}));
        EXPECT_EQ(action, c.action);
        ASSERT_EQ(c.target->Filters().size(), 1u);
        // The second rule still matches on the Subject field.
        EXPECT_EQ(c.target->Filters()[0]->Fields(2).value(), "Subject:");
    }
    // The local preset is a move (300) to the inbox.
    EXPECT_EQ(set.Filters()[0]->Action, "300");
    EXPECT_EQ(set.Filters()[0]->DestFolder, "/Inbox/");
}

// The Help button goes through the program's one help display: it says so when the pages are missing
// instead of failing silently.
TEST_F(FilterEditor, HelpGoesThroughTheHelpDisplay) {
    const std::string bin = store_testing::ProgramDir() + "/bin";
    // No Help folder exists under this program folder, so the display reports the missing page.
    // The folder is reset after the click so that later tests use the usual one.
    platform::SetExecutableFolder(bin);
    Open(false);
    Click("cmdHelp");
    platform::SetExecutableFolder(std::nullopt);
    EXPECT_EQ(script.prompts(), std::vector<std::string>{"Cannot find help file " + bin + "/Help/Index.htm"});
}

// The question is asked for every action text the judgement reads as running a file or saving
// attachments, not only for the plain spellings.
TEST_F(FilterEditor, ImportAsksForEveryActionTheJudgementReadsAsRunOrSave) {
    struct Case {
        const char* action;
        bool asked;
    };
    // Each text is paired with whether import must ask. Only "700" and "60O" are merged without a
    // question.
    const Case cases[] = {{"600.0", true}, {"6E2", true}, {"0600", true}, {"+600", true}, {"599.7", true},
                          {"5e2", true},   {"4", true},   {" 500 ", true}, {"700", false}, {"60O", false}};
    set.ReloadFilters(true);
    set.Editor().DisplayFilters(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Each pass starts from an empty set, so the filter count shows whether that pass merged
        // anything.
        set.Filters().clear();
        const std::string file = Write("import.txt", std::string("Filtername, Odd\r\nFilterField, Subject:\r\n"
                                                                 "FilterComparison, cnt\r\nFilterString, go\r\n"
                                                                 "FilterAction, ") +
                                                         c.action + "\r\nFilterDest, /tmp/run.sh\r\n");
        platform::DialogAnswer chosen;
        chosen.text = file;
        // No message-box answer is queued, so each question counts as No and the filter is
        // dropped.
        script.answer("FileOpen", chosen);   // the question, unanswered, is a No
        const size_t before = script.prompts().size();
        Click("cmdImportFilters");
        // The prompt count is measured as a difference because the recorder keeps every earlier
        // prompt.
        EXPECT_EQ(script.prompts().size() - before, c.asked ? 1u : 0u);
        EXPECT_EQ(set.Filters().size(), c.asked ? 0u : 1u);
    }
}

// A move-to-folder filter names a store folder; one that climbs out of the store or names a
// drive or network place is refused on import and when stored, and the download files matching
// mail in the inbox instead.
TEST_F(FilterEditor, DestinationsOutsideTheStoreAreRefused) {
    set.ReloadFilters(true);
    frmFiltersEditor& w = set.Editor();
    w.DisplayFilters(true);
    // Up and Deep climb above the store with "..". Drive names a drive and Share names a network
    // place. Fine's "..x" is an ordinary folder name, not a step up, so it stays inside Work.
    const std::string file = Write("import.txt",
                                   "Filtername, Up\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, a\r\n"
                                   "FilterAction, 300\r\nFilterDest, ../x\r\n"
                                   "Filtername, Deep\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, b\r\n"
                                   "FilterAction, 3E2\r\nFilterDest, \\Work\\..\\..\\x\\\r\n"
                                   "Filtername, Drive\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, c\r\n"
                                   "FilterAction, 300\r\nFilterDest, C:\\Mail\r\n"
                                   "Filtername, Share\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, d\r\n"
                                   "FilterAction, 300\r\nFilterDest, \\\\host\\share\r\n"
                                   "Filtername, Fine\r\nFilterField, Subject:\r\nFilterComparison, cnt\r\nFilterString, e\r\n"
                                   "FilterAction, 300\r\nFilterDest, \\Work\\..x\\\r\n");
    platform::DialogAnswer chosen;
    chosen.text = file;
    script.answer("FileOpen", chosen);
    script.answerMsgBox(platform::vbOK);
    Click("cmdImportFilters");
    EXPECT_EQ(Names(set), (std::vector<std::string>{"Fine"}));
    // All four refusals are listed in one prompt, and Up's entry also shows its folder.
    ASSERT_EQ(script.prompts().size(), 1u);
    for (const char* name : {"Up: ../x", "Deep:", "Drive:", "Share:"})
        EXPECT_NE(script.prompts()[0].find(name), std::string::npos) << name;

    // The editor refuses to store one, even when its folder list offers it.
    w.ClearForm();
    w.txtFilterName->setText(QStringLiteral("Escape"));
    w.txtText[0]->setText(QStringLiteral("x"));
    // The folder box is given an entry the store never offered, so that the store check itself
    // must catch it.
    w.cmbMailFolders->addItem(QStringLiteral("/../outside/"));
    w.cmbMailFolders->setCurrentIndex(w.cmbMailFolders->count() - 1);
    script.answerMsgBox(platform::vbOK);
    Click("cmdSaveAndExit");
    EXPECT_NE(script.prompts().back().find("outside the message store"), std::string::npos);
    EXPECT_EQ(Names(set), (std::vector<std::string>{"Fine"}));
    // A refused store keeps the form in its edited state and adds nothing to the set.
    EXPECT_TRUE(w.EditFlag());

    // What still reaches a message (a rules file edited by hand) lands in the inbox.
    EXPECT_EQ(modSubs::FilterDestinationPath("/../x/"), modSubs::InboxPath);
    EXPECT_EQ(modSubs::FilterDestinationPath("\\Work\\"), modSubs::MessageStorePath + "/Work");
}
