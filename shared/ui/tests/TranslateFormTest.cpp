// Window translation: a window with named controls of every kind shows the texts of a language
// file after TranslateForm, and English again after switching back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/cSharedLogging.h"
#include "shared/ui/cSharedLang.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

using testing_support::TempFolder;

namespace {

using testing_support::App;

// Builds expected texts that hold non-ASCII letters, such as the umlauts in kDeutsch.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct Fixture {
    TempFolder dir{true};
    Fixture() {
        App();
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        // Copies the German and French language files from the test data into a Languages folder
        // inside the temporary folder.
        for (const char* name : {"Deutsch.txt", "Francais.txt"})
            dir.write(std::string("Languages/") + name, TempFolder::read(std::string(CORVEX_TEST_DATA) + "/lang/" + name));
    }
    std::string log() const {
        SharedLog().WriteActionsToLog();
        return TempFolder::read(dir.file("log.txt"));
    }
};

// Languages are numbered from 1 through LanguageCount inclusive. The function returns -1 when no
// title matches, which the callers' ASSERT_GT(de, 0) catches.
int IndexOf(cSharedLang& lang, const std::string& title) {
    for (int i = 1; i <= lang.LanguageCount(); ++i)
        if (lang.LanguageTitle(i) == title) return i;
    return -1;
}

// A window designed in English with a control of every kind.
class frmSample : public QWidget {
public:
    // Every control that the expected lists check gets an object name, except `unnamed`. That
    // label keeps "Cancel" in German while cmdCancel, with the same text, becomes "Abbrechen".
    frmSample() {
        setObjectName("frmSample");
        setWindowTitle("Options");
        auto* lay = new QVBoxLayout(this);
        auto* bar = new QMenuBar(this);
        bar->setObjectName("MenuBar1");
        mnuFile = new QMenu("&File", this);
        mnuFile->setObjectName("mnuFile");
        bar->addMenu(mnuFile);
        mnuExit = mnuFile->addAction("E&xit");
        mnuExit->setObjectName("mnuExit");
        mnuSep = mnuFile->addSeparator();
        // The separator has a name but empty text, and its entry stays empty in both expected
        // lists.
        mnuSep->setObjectName("mnuSep1");

        Toolbar1 = new QToolBar(this);
        Toolbar1->setObjectName("Toolbar1");
        Toolbar1->setToolTip("Main toolbar");
        cmdGet = Toolbar1->addAction("Get Mail");
        cmdGet->setObjectName("tbrGetMail");
        cmdGet->setToolTip("Check all accounts");
        // The button's drop-down menu; Shown reads its three actions in the order they were added.
        auto* m = new QMenu(this);
        m->setObjectName("mnuGetMenu");
        m->addAction("All accounts")->setObjectName("mnuGetAll");
        m->addAction("First account")->setObjectName("mnuGetFirst");
        m->addAction("Inbox")->setObjectName("mnuGetInbox");
        cmdGet->setMenu(m);
        lay->addWidget(Toolbar1);

        cmdOK = add<QPushButton>("cmdOK", "OK");
        cmdOK->setToolTip("Save your changes");
        cmdCancel = add<QPushButton>("cmdCancel", "Cancel");
        lblName = add<QLabel>("lblName", "Name");
        // An empty label stays empty in both languages.
        lblEmpty = add<QLabel>("lblEmpty", "");
        chkPreview = add<QCheckBox>("chkPreview", "Show preview");
        optAll = add<QRadioButton>("optAll", "All accounts");
        fraAccount = new QGroupBox("Account", this);
        fraAccount->setObjectName("fraAccount");
        lay->addWidget(fraAccount);
        optFirst = new QRadioButton("First account", fraAccount);
        optFirst->setObjectName("optFirst");
        txtSubject = add<QLineEdit>("txtSubject", "Subject");
        // Only this line edit's text keeps its English in kDeutsch, while txtSubject's "Subject"
        // becomes "Betreff".
        txtFree = add<QLineEdit>("txtFree", "Hello &world");

        ListView1 = new QTreeWidget(this);
        ListView1->setObjectName("ListView1");
        ListView1->setHeaderLabels({"Name", "Size", "Subject"});
        ListView1->setToolTip("Inbox");
        lay->addWidget(ListView1);
        TreeView1 = new QTreeWidget(this);
        TreeView1->setObjectName("TreeView1");
        TreeView1->setHeaderLabels({"Name"});
        // The header is hidden, yet Shown still reads its text, which stays "Name". The tree's tip
        // "Folders" becomes "Ordner".
        TreeView1->setHeaderHidden(true);
        TreeView1->setToolTip("Folders");
        new QTreeWidgetItem(TreeView1, QStringList{"Inbox"});
        lay->addWidget(TreeView1);

        cmbAccount = new QComboBox(this);
        cmbAccount->setObjectName("cmbAccount");
        cmbAccount->addItem("Inbox");
        cmbAccount->setToolTip("Pick an account");
        lay->addWidget(cmbAccount);

        TabStrip1 = new QTabBar(this);
        TabStrip1->setObjectName("TabStrip1");
        TabStrip1->addTab("General");
        TabStrip1->addTab("Advanced");
        // The same text as TreeView1's tip, yet kDeutsch keeps this tab bar's tip as "Folders"
        // while its tab captions are translated.
        TabStrip1->setToolTip("Folders");
        lay->addWidget(TabStrip1);
        SSTab1 = new QTabWidget(this);
        SSTab1->setObjectName("SSTab1");
        SSTab1->addTab(new QWidget, "General");
        SSTab1->addTab(new QWidget, "Advanced");
        lay->addWidget(SSTab1);

        picPreview = new QWidget(this);
        picPreview->setObjectName("picPreview");
        picPreview->setToolTip("Show preview");
        lay->addWidget(picPreview);

        lstLanguages = new QListWidget(this);
        lstLanguages->setObjectName("lstLanguages");
        lstLanguages->addItem("Inbox");
        lstLanguages->setToolTip("Inbox");
        lay->addWidget(lstLanguages);
        StatusBar1 = new QStatusBar(this);
        StatusBar1->setObjectName("StatusBar1");
        StatusBar1->setToolTip("Status line");
        lay->addWidget(StatusBar1);
        rtfBody = new QTextEdit(this);
        rtfBody->setObjectName("rtfBody");
        rtfBody->setPlainText("Subject");
        rtfBody->setToolTip("Subject");
        lay->addWidget(rtfBody);
        unnamed = new QLabel("Cancel", this);   // no name: not a control of the design
        lay->addWidget(unnamed);
        // A named child that shows no text. Shown reads nothing from it, and the expected lists
        // have no entry for it.
        auto* t = new QTimer(this);
        t->setObjectName("Timer1");
    }

    // Builds W from (text, parent), names it and appends it to the window's layout. layout() is
    // null until the QVBoxLayout is created at the top of the constructor, so every call to add
    // comes after that.
    template <class W>
    W* add(const char* name, const char* text) {
        auto* w = new W(text, this);
        w->setObjectName(name);
        layout()->addWidget(w);
        return w;
    }

    QMenu* mnuFile;
    QAction *mnuExit, *mnuSep, *cmdGet;
    QToolBar* Toolbar1;
    QPushButton *cmdOK, *cmdCancel;
    QLabel *lblName, *lblEmpty, *unnamed;
    QCheckBox* chkPreview;
    QRadioButton *optAll, *optFirst;
    QGroupBox* fraAccount;
    QLineEdit *txtSubject, *txtFree;
    QTreeWidget *ListView1, *TreeView1;
    QComboBox* cmbAccount;
    QTabBar* TabStrip1;
    QTabWidget* SSTab1;
    QWidget* picPreview;
    QListWidget* lstLanguages;
    QStatusBar* StatusBar1;
    QTextEdit* rtfBody;
};

// What the window shows, text by text, in a fixed order.
QStringList Shown(frmSample& f) {
    // The order here must match kEnglish and kDeutsch entry for entry. A control added to
    // frmSample needs an entry in all three at the same position.
    QStringList s{f.windowTitle(),
                  f.mnuFile->title(),
                  f.mnuExit->text(),
                  f.mnuSep->text(),
                  f.Toolbar1->toolTip(),
                  f.cmdGet->text(),
                  f.cmdGet->toolTip()};
    // The menu's actions in the order they were added: "All accounts", "First account", "Inbox".
    for (QAction* a : f.cmdGet->menu()->actions()) s << a->text();
    s << f.cmdOK->text() << f.cmdOK->toolTip() << f.cmdCancel->text() << f.lblName->text() << f.lblEmpty->text()
      << f.chkPreview->text() << f.optAll->text() << f.fraAccount->title() << f.optFirst->text()
      << f.txtSubject->text() << f.txtFree->text();
    // All three column captions of ListView1. kDeutsch translates "Size" and "Subject" and leaves
    // "Name".
    for (int c = 0; c < 3; ++c) s << f.ListView1->headerItem()->text(c);
    s << f.ListView1->toolTip() << f.TreeView1->headerItem()->text(0) << f.TreeView1->topLevelItem(0)->text(0)
      << f.TreeView1->toolTip() << f.cmbAccount->itemText(0) << f.cmbAccount->toolTip()
      << f.TabStrip1->tabText(0) << f.TabStrip1->tabText(1) << f.TabStrip1->toolTip() << f.SSTab1->tabText(0)
      << f.SSTab1->tabText(1) << f.picPreview->toolTip() << f.lstLanguages->item(0)->text()
      << f.lstLanguages->toolTip() << f.StatusBar1->toolTip() << f.rtfBody->toPlainText() << f.rtfBody->toolTip()
      << f.unnamed->text();
    return s;
}

const QStringList kEnglish = {
    "Options", "&File", "E&xit", "", "Main toolbar", "Get Mail", "Check all accounts", "All accounts",
    "First account", "Inbox", "OK", "Save your changes", "Cancel", "Name", "", "Show preview", "All accounts",
    "Account", "First account", "Subject", "Hello &world", "Name", "Size", "Subject", "Inbox", "Name", "Inbox",
    "Folders", "Inbox", "Pick an account", "General", "Advanced", "Folders", "General", "Advanced",
    "Show preview", "Inbox", "Inbox", "Status line", "Subject", "Subject", "Cancel"};

// Deutsch: every kind translated as designed; list box, status bar, rich text box, combo entries,
// the tree's header, the toolbar's own tip and the unnamed label keep their English.
const QStringList kDeutsch = {
    "Optionen", "&Datei", "&Beenden", "", "Main toolbar", "Post holen", U("Alle Konten prüfen"), "Alle Konten",
    "Erstes Konto", "Posteingang", "OK", U("Änderungen speichern"), "Abbrechen", "Name", "", "Vorschau zeigen",
    "Alle Konten", "Konto", "Erstes Konto", "Betreff", "Hello &world", "Name", U("Größe"), "Betreff",
    "Posteingang", "Name", "Inbox", "Ordner", "Inbox", U("Konto wählen"), "Allgemein", "Erweitert", "Folders",
    "Allgemein", "Erweitert", "Vorschau zeigen", "Inbox", "Inbox", "Status line", "Subject", "Subject", "Cancel"};

}  // namespace

// The languages are never loaded here, so TranslateForm leaves every text exactly as designed.
TEST(TranslateForm, NoLanguageLoadedLeavesEveryTextAsDesigned) {
    Fixture fx;
    cSharedLang lang;
    frmSample f;
    lang.TranslateForm(&f);
    EXPECT_EQ(Shown(f), kEnglish);
}

TEST(TranslateForm, ShowsTheLanguageFileTextsAndEnglishAgainAfterSwitchingBack) {
    Fixture fx;
    cSharedLang lang;
    lang.LoadAllLanguages();
    const int de = IndexOf(lang, "Deutsch");
    ASSERT_GT(de, 0);

    frmSample f;
    // The language chosen by LoadLanguage is the one the following TranslateForm applies.
    lang.LoadLanguage(de);
    lang.TranslateForm(&f);
    EXPECT_EQ(Shown(f), kDeutsch);

    // Index 0 switches the window back to the designed English and reports "English" as the loaded
    // title.
    lang.Localise(&f, 0);
    EXPECT_EQ(Shown(f), kEnglish);
    EXPECT_EQ(lang.LoadedTitle(), "English");
    EXPECT_TRUE(lang.HasTable());   // the swapped table stays loaded

    // Switching back to the German index translates the restored English texts again, giving the
    // same list as the first translation.
    lang.Localise(&f, de);
    EXPECT_EQ(Shown(f), kDeutsch);
}

TEST(TranslateForm, LocaliseSwitchesOneWindowBetweenLanguages) {
    Fixture fx;
    cSharedLang lang;
    lang.LoadAllLanguages();
    // The French title is written as UTF-8 bytes for its c-cedilla.
    const int de = IndexOf(lang, "Deutsch"), fr = IndexOf(lang, "Fran\xc3\xa7" "ais");
    frmSample settings, scanner;
    lang.Localise(&settings, de);
    lang.Localise(&scanner, de);
    // The window shows German here, yet the French result depends only on the English design.
    // lblName and mnuExit, which the French file lacks, show their English texts.
    lang.Localise(&settings, fr);
    EXPECT_EQ(settings.mnuFile->title(), "&Fichier");
    EXPECT_EQ(settings.cmdGet->text(), "Relever");
    EXPECT_EQ(settings.cmdCancel->text(), "Annuler");
    // Texts the French file lacks come back in English, not in German.
    EXPECT_EQ(settings.lblName->text(), "Name");
    EXPECT_EQ(settings.mnuExit->text(), "E&xit");

    // The other window still shows German; the French table has no German keys.
    lang.TranslateForm(&scanner);
    EXPECT_EQ(scanner.mnuFile->title(), "&Datei");
    EXPECT_EQ(scanner.cmdCancel->text(), "Abbrechen");
}

// A symbol-font button and a picture box keep their own families, while the window and its other
// controls take FormFontName.
TEST(TranslateForm, WindowFontIsAppliedExceptToWebdingsButtonsAndPictureBoxes) {
    Fixture fx;
    cSharedLang lang;
    frmSample f;
    QFont symbols = f.cmdCancel->font();
    symbols.setFamily("Webdings");
    f.cmdCancel->setFont(symbols);
    // The picture box's family is recorded beforehand, since the test only requires it to be
    // unchanged.
    const QString pictureFamily = f.picPreview->font().family();
    // The surrounding blanks are dropped: the family applied is exactly "Liberation Sans".
    lang.FormFontName = "  Liberation Sans ";
    lang.TranslateForm(&f);
    EXPECT_EQ(f.font().family(), "Liberation Sans");
    EXPECT_EQ(f.cmdOK->font().family(), "Liberation Sans");
    EXPECT_EQ(f.lblName->font().family(), "Liberation Sans");
    EXPECT_EQ(f.ListView1->font().family(), "Liberation Sans");
    EXPECT_EQ(f.cmdCancel->font().family(), "Webdings");
    EXPECT_EQ(f.picPreview->font().family(), pictureFamily);
    EXPECT_EQ(fx.log().find("Cannot set font"), std::string::npos);
}

// After the first failure FormFontName is cleared, so the second window is neither re-fonted nor
// logged again.
TEST(TranslateForm, MissingFontIsLoggedOnceAndThenForgotten) {
    Fixture fx;
    cSharedLang lang;
    lang.FormFontName = "No Such Font 4711";
    frmSample a, b;
    const QString before = a.cmdOK->font().family();
    lang.TranslateForm(&a);
    lang.TranslateForm(&b);
    EXPECT_EQ(lang.FormFontName, "");
    // The failed font leaves the button's family as it was before TranslateForm.
    EXPECT_EQ(a.cmdOK->font().family(), before);
    const std::string log = fx.log();
    const std::string line = "Cannot set font to No Such Font 4711. Not present.";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // A search starting one past the first hit finds no second copy, so the line was logged
    // exactly once across both windows.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
}
