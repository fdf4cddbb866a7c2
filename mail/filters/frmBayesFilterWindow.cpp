// The classifier's settings window, captioned "Spam Filters": the four values the score and the
// table building read, the blacklist, and the hidden sources of a full rebuild.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "mail/filters/SpamSettings.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/cSharedLang.h"

namespace {

// Module name that every ErrorTrap in this file reports along with its procedure name.
constexpr const char* kModule = "frmBayesFilter";

QComboBox* DropDown(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    return c;
}

// Auto-default is off, so a button that takes focus does not become the one Enter presses.
QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Adds every integer from `from` to `to` inclusive, so position p holds the value from + p; for
// example, FillRange(list, 75, 100) gives 26 items, with "75" at index 0 and "100" at index 25.
void FillRange(QComboBox* list, int from, int to) {
    list->clear();
    for (int v = from; v <= to; ++v) list->addItem(QString::number(v));
}

// A position outside the list leaves it without a selection (a hand-edited value).
void SelectPosition(QComboBox* list, double position) {
    // Rounding absorbs floating-point error in the computed position: Spamminess 0.97 gives 100 ×
    // 0.97 − 75, which may come out a hair under or over 22, and lround makes it 22, the item
    // "97".
    const long p = std::lround(position);
    list->setCurrentIndex(p >= 0 && p < list->count() ? int(p) : -1);
}

std::string Lower(const std::string& s) { return systext::Fold(s); }

// Strips only spaces at both ends, not tabs or other blanks; a string of nothing but spaces
// becomes empty.
std::string TrimBlanks(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// The store that every write in this window goes to: the one given by setMainSettings, else the
// program's main store.
cSHAREDSettings& frmBayesFilter::MainSettings() const { return main_ ? *main_ : store_settings::MainStore(); }

// Creates every child widget with this window as its Qt parent, so Qt deletes them with it; the
// lists stay empty until Load fills them.
void frmBayesFilter::BuildWindow() {
    setWindowTitle(QStringLiteral("Spam Filters"));
    auto* outer = new QVBoxLayout(this);

    auto* applying = new QGroupBox(QStringLiteral("Applying the filters"), this);
    auto* grid = new QGridLayout(applying);
    cmbSpamminess = DropDown("cmbSpamminess", applying);
    cmbSpamminess->setToolTip(
        QStringLiteral("When you check for mail, you will not be able to download messages with a Bayes score "
                       "higher than this value.  Select 97 or 98 to start with, move it down later when your "
                       "filters are more comprehensive."));
    cmbSaveToSpamScore = DropDown("cmbSaveToSpamScore", applying);
    cmbHeaderWordCount = DropDown("cmbHeaderWordCount", applying);
    // The two threshold labels span columns 0 and 1, so their lists line up in column 2 with the
    // header-word list.
    grid->addWidget(new QLabel(QStringLiteral("Block messages where score is higher than"), applying), 0, 0, 1, 2);
    grid->addWidget(cmbSpamminess, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Save to spam folder when score is higher than"), applying), 1, 0, 1, 2);
    grid->addWidget(cmbSaveToSpamScore, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Number of significant words:"), applying), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("In Header:"), applying), 2, 1, Qt::AlignRight);
    grid->addWidget(cmbHeaderWordCount, 2, 2);
    outer->addWidget(applying);

    auto* generation = new QGroupBox(QStringLiteral("Filter Generation Settings"), this);
    auto* row = new QHBoxLayout(generation);
    cmbWordCount = DropDown("cmbWordCount", generation);
    cmbWordCount->setToolTip(
        QStringLiteral("Unless a word appears more than the selected number of times across all mail, it's "
                       "ignored.  3 is the recommended value, less will make the dictionary larger."));
    row->addWidget(new QLabel(QStringLiteral("Words must appear"), generation));
    row->addWidget(cmbWordCount);
    row->addWidget(new QLabel(QStringLiteral("times before being included in the filters"), generation));
    row->addStretch(1);
    outer->addWidget(generation);

    // The training section: never shown, it only holds the sources a full rebuild reads.
    trainingGood_ = new QGroupBox(QStringLiteral("Good Mail"), this);
    auto* good = new QVBoxLayout(trainingGood_);
    optGoodFromFolder = new QRadioButton(QStringLiteral("Read good mail from a folder"), trainingGood_);
    optGoodFromFolder->setObjectName(QStringLiteral("optGoodFromFolder"));
    // Radio buttons are exclusive only among siblings in the same group box, so the good and bad
    // sources are chosen independently, each starting on its folder source.
    optGoodFromFolder->setChecked(true);
    cmbGoodMail = DropDown("cmbGoodMail", trainingGood_);
    chkSubfolders[0] = new QCheckBox(QStringLiteral("Search sub-folders"), trainingGood_);
    chkSubfolders[0]->setObjectName(QStringLiteral("chkSubfolders0"));
    chkSubfolders[0]->setChecked(true);
    optGoodFromFile =
        new QRadioButton(QStringLiteral("Read good mail from file generated during the previous run"), trainingGood_);
    optGoodFromFile->setObjectName(QStringLiteral("optGoodFromFile"));
    for (QWidget* w : {static_cast<QWidget*>(optGoodFromFolder), static_cast<QWidget*>(cmbGoodMail),
                       static_cast<QWidget*>(chkSubfolders[0]), static_cast<QWidget*>(optGoodFromFile)})
        good->addWidget(w);
    trainingBad_ = new QGroupBox(QStringLiteral("Bad Mail"), this);
    auto* bad = new QVBoxLayout(trainingBad_);
    optBadFromFolder = new QRadioButton(QStringLiteral("Read spam mail from 'SpamBayes' folder"), trainingBad_);
    optBadFromFolder->setObjectName(QStringLiteral("optBadFromFolder"));
    optBadFromFolder->setChecked(true);
    optBadFromFile =
        new QRadioButton(QStringLiteral("Read spam mail from file generated during the previous run"), trainingBad_);
    optBadFromFile->setObjectName(QStringLiteral("optBadFromFile"));
    optBadFromArchive =
        new QRadioButton(QStringLiteral("Read spam mail from 'Spam Archive' folder (see Settings)"), trainingBad_);
    optBadFromArchive->setObjectName(QStringLiteral("optBadFromArchive"));
    chkSubfolders[1] = new QCheckBox(QStringLiteral("Search sub-folders"), trainingBad_);
    chkSubfolders[1]->setObjectName(QStringLiteral("chkSubfolders1"));
    chkSubfolders[1]->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(optBadFromFolder), static_cast<QWidget*>(optBadFromFile),
                       static_cast<QWidget*>(optBadFromArchive), static_cast<QWidget*>(chkSubfolders[1])})
        bad->addWidget(w);
    // Both buttons sit inside group boxes that are hidden below, so they cannot be pressed from
    // the window as built.
    auto* cmdGenerate = Button("cmdGenerate", "Generate Filters", trainingGood_);
    cmdGenerate->setToolTip(QStringLiteral("This will recreate your filters."));
    auto* cmdUpdateSpam = Button("cmdUpdateSpam", "Refresh Filters", trainingBad_);
    cmdUpdateSpam->setToolTip(
        QStringLiteral("This will read any 'Unread' messages in your SPAM folder, adding them to the filters"));
    good->addWidget(cmdGenerate);
    bad->addWidget(cmdUpdateSpam);
    outer->addWidget(trainingGood_);
    outer->addWidget(trainingBad_);
    trainingGood_->setVisible(false);
    trainingBad_->setVisible(false);
    // Reading good mail from the saved file needs no folder, so the folder list and its sub-folder
    // check are hidden; switching back to the folder source shows them again.
    connect(optGoodFromFile, &QRadioButton::toggled, this, [this](bool on) {
        cmbGoodMail->setVisible(!on);
        chkSubfolders[0]->setVisible(!on);
    });
    // The bad group's sub-folder check is hidden for the file source and shown for the folder
    // source; choosing the archive changes neither, so the check keeps the visibility of the
    // source chosen before.
    connect(optBadFromFile, &QRadioButton::toggled, this, [this](bool on) {
        if (on) chkSubfolders[1]->setVisible(false);
    });
    connect(optBadFromFolder, &QRadioButton::toggled, this, [this](bool on) {
        if (on) chkSubfolders[1]->setVisible(true);
    });
    connect(cmdGenerate, &QPushButton::clicked, this, [this] { GenerateFilters(); });
    connect(cmdUpdateSpam, &QPushButton::clicked, this, [this] { UpdateFromUnread(); });

    // The label RecheckTraining writes its training state into.
    lblTraining = new QLabel(this);
    lblTraining->setObjectName(QStringLiteral("lblTraining"));
    lblTraining->setWordWrap(true);
    outer->addWidget(lblTraining);

    auto* buttons = new QHBoxLayout;
    auto* cmdEditBlacklist = Button("cmdEditBlacklist", "Edit Blacklist", this);
    auto* cmdDefaults = Button("cmdDefaults", "Reset To Defaults", this);
    auto* cmdCancel = Button("cmdCancel", "Exit", this);
    buttons->addWidget(cmdEditBlacklist);
    buttons->addWidget(cmdDefaults);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);
    connect(cmdEditBlacklist, &QPushButton::clicked, this, [this] { cmdEditBlacklist_Click(); });
    connect(cmdDefaults, &QPushButton::clicked, this, [this] { cmdDefaults_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // The strip that ShowProgress draws in; the minimum height keeps it visible when empty.
    picStatus = new PictureBox(this);
    picStatus->setObjectName(QStringLiteral("picStatus"));
    picStatus->setMinimumHeight(22);
    outer->addWidget(picStatus);
}

// The word table judges only when TrainingNeeded reports 0 for both sides; for example, a result
// of good 0 and spam 60 leaves it not judging, and the label asks for 0 more marked as good and 60
// more marked as junk.
void frmBayesFilter::RecheckTraining() {
    const StillToTrain still = TrainingNeeded();
    wordTableJudges_ = still.good == 0 && still.spam == 0;
    if (wordTableJudges_) {
        lblTraining->setText(QStringLiteral("The filters have learnt from enough good mail and spam to judge messages."));
        return;
    }
    // The two-argument arg fills every %1 with the required count and %2 with the neutral score;
    // each later arg then fills the lowest remaining marker, %3 and then %4.
    const QString needed = QString::number(kMessagesToJudge);
    lblTraining->setText(QStringLiteral("Until the filters have learnt from %1 good messages and %1 spam messages, "
                                        "only the blacklist blocks a message: every other score is %2. "
                                        "Still needed: %3 more marked as good, %4 more marked as junk.")
                             .arg(needed, QString::fromStdString(clsHashTable::SingleText(kNeutralScore)))
                             .arg(still.good)
                             .arg(still.spam));
}

// The flag guards against a second load: ShowWindow calls Load and then show, whose showEvent
// calls Load again.
void frmBayesFilter::Load() {
    if (windowLoaded_) return;
    windowLoaded_ = true;
    setWindowIcon(QApplication::windowIcon());
    FillCombos();
    // Translation runs after the lists are filled, so it sees the finished window.
    SharedLang().TranslateForm(this);
}

void frmBayesFilter::ShowWindow() {
    Load();
    show();
    // raise and activateWindow bring the window to the front even when it is already shown.
    raise();
    activateWindow();
}

void frmBayesFilter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Load();
    // Form_Activate: a fresh status strip, and the archive source only when there is an archive.
    ErrorTrap trap("Form_Activate", kModule);
    picStatus->Cls();
    RecheckTraining();
    // The archive path defaults to the message folder, and a failed read falls back to it as well,
    // so without a distinct archive the comparison below finds them equal and hides the archive
    // option. The comparison ignores case and surrounding spaces.
    const std::string archive =
        trap.value_or(keys::GetText(store_settings::PathsStore(), keys::SpamFolder, keys::Reader::Any,
                                    Variant(messageFolder_)),
                      messageFolder_);
    optBadFromArchive->setVisible(Lower(TrimBlanks(archive)) != Lower(TrimBlanks(messageFolder_)));
}

void frmBayesFilter::closeEvent(QCloseEvent* event) {
    // The object is the classifier: closing the window only hides it, keeping what it shows.
    event->ignore();
    // Saves the chosen values, clears the status strip, marks the word table as not loaded and
    // hides the window.
    cmdCancel_Click();
}

void frmBayesFilter::FillCombos() {
    const modSubs::SpamSettingValues& v = modSubs::SpamSettings();
    FillRange(cmbSpamminess, 75, 100);
    SelectPosition(cmbSpamminess, 100.0 * double(v.Spamminess) - 75.0);
    FillRange(cmbWordCount, 1, 10);
    SelectPosition(cmbWordCount, double(v.SpamWordCount) - 1.0);
    FillRange(cmbHeaderWordCount, 3, 15);
    SelectPosition(cmbHeaderWordCount, double(v.HeaderWords) - 3.0);
    FillRange(cmbSaveToSpamScore, 40, 100);
    SelectPosition(cmbSaveToSpamScore, 100.0 * double(v.SaveToSpamScore) - 40.0);
    FillGoodMailList();
}

void frmBayesFilter::FillGoodMailList() {
    modMailSubs::FillFolderCombo(*cmbGoodMail);
    // Only items whose folded text equals one of these exactly are removed.
    static const char* const kLeftOut[] = {"folders/", "/spambayes/", "/deleted/", "/outbox/", "/sent items/"};
    // Walking backwards means a removal shifts only items already checked.
    for (int i = cmbGoodMail->count() - 1; i >= 0; --i) {
        const std::string text = Lower(platform::ToSystemText(cmbGoodMail->itemText(i)));
        for (const char* out : kLeftOut)
            if (text == out) {
                cmbGoodMail->removeItem(i);
                break;
            }
    }
    // With every folder removed, the list is left without a selection.
    if (cmbGoodMail->count() == 0) return;
    cmbGoodMail->setCurrentIndex(0);
    // The first item is selected unless "/inbox/" is found, in which case the inbox is selected.
    for (int i = 0; i < cmbGoodMail->count(); ++i)
        if (Lower(platform::ToSystemText(cmbGoodMail->itemText(i))) == "/inbox/") cmbGoodMail->setCurrentIndex(i);
}

// Percentages become fractions (the item "97" is stored as 0.97), while the two word counts are
// stored as their text.
void frmBayesFilter::SaveLocalSettings() {
    ErrorTrap trap("SaveLocalSettings", kModule);
    cSHAREDSettings& main = MainSettings();
    // A list without a selection (a value stored by hand outside it) keeps the stored value.
    if (cmbSpamminess->currentIndex() >= 0)
        keys::Set(main, keys::Spamminess, Variant(cmbSpamminess->currentText().toDouble() / 100.0));
    if (cmbWordCount->currentIndex() >= 0)
        keys::Set(main, keys::SpamWordCount, Variant(platform::ToSystemText(cmbWordCount->currentText())));
    if (cmbSaveToSpamScore->currentIndex() >= 0)
        keys::Set(main, keys::SaveToSpamScore, Variant(cmbSaveToSpamScore->currentText().toDouble() / 100.0));
    if (cmbHeaderWordCount->currentIndex() >= 0)
        keys::Set(main, keys::HeaderWords, Variant(platform::ToSystemText(cmbHeaderWordCount->currentText())));
    // Re-reading the store brings the values returned by modSubs::SpamSettings() in line with what
    // was just written, including the SpamWordCount that GenerateFilters reads afterwards.
    Result<void> read = modSubs::ReadSpamSettings(main);
    if (!read.ok()) trap(read.error());
    // The values reach the settings file at once: a crash later loses nothing the user chose.
    if (!keys::SaveMainSettings(main)) trap(MakeError(errs::PathFileAccess));
}

void frmBayesFilter::cmdDefaults_Click() {
    ErrorTrap trap("cmdDefaults_Click", kModule);
    cSHAREDSettings& main = MainSettings();
    // These defaults select 99, 2, 12 and 70 when FillCombos runs below.
    keys::Set(main, keys::Spamminess, Variant(0.99));
    keys::Set(main, keys::SpamWordCount, Variant(2));
    keys::Set(main, keys::HeaderWords, Variant(12));
    keys::Set(main, keys::SaveToSpamScore, Variant(0.7));
    Result<void> read = modSubs::ReadSpamSettings(main);
    if (!read.ok()) trap(read.error());
    if (!keys::SaveMainSettings(main)) trap(MakeError(errs::PathFileAccess));
    // Refilling shows the defaults, and it also rebuilds the good-mail list, which resets that
    // list's selection to the inbox or the first folder.
    FillCombos();
}

void frmBayesFilter::cmdCancel_Click() {
    SaveLocalSettings();
    picStatus->Cls();
    ForceRefresh();
    hide();
    SharedDelay().RegularDoEvents();
}

void frmBayesFilter::cmdEditBlacklist_Click() {
    // The user's own editor for the file; a missing file opens nothing.
    SharedFiles().RunFile(cSharedFileSubs::RemoveSlashFromEnd(filterFolder_) + "/BlacklistedWords.txt");
}

// The order matters: settings are saved first so the word count read at the end is the window's;
// the word table is emptied; the good counts are built or loaded, then the bad counts, and the
// word table is built from both.
void frmBayesFilter::GenerateFilters() {
    ErrorTrap trap("GenerateFilters", kModule);
    cSHAREDSubs subs;
    subs.BusyMouse();
    SaveLocalSettings();
    ClearWordTable();
    WordHashLoaded = false;

    // A folder source empties the good counts, recounts them and writes the file; the file source
    // loads the counts only if none are already in memory.
    if (!optGoodFromFile->isChecked()) {
        GoodHash_->ClearArrays();
        GoodHash_->InitHuge();
        // Joins the message root without its trailing slash to the lower-cased list text and ends
        // the result with a slash; for example, root "C:/Mail/" with item "/Inbox/" gives
        // "C:/Mail/inbox/".
        const std::string folder = cSharedFileSubs::AddSlashIfMissing(
            cSharedFileSubs::RemoveSlashFromEnd(messageFolder_) + Lower(platform::ToSystemText(cmbGoodMail->currentText())));
        GenerateTable("Good Mail", folder, false, chkSubfolders[0]->isChecked(), *GoodHash_);
        // A failed write is reported through the trap, but the build carries on with the counts in
        // memory.
        if (!GoodHash_->WriteHashTable(GoodHashFile())) trap(MakeError(errs::PathFileAccess));
    } else if (!GoodHashLoaded) {
        LoadGoodHash(GoodHashFile());
    }

    if (!optBadFromFile->isChecked()) {
        if (optBadFromFolder->isChecked()) {
            BadHash_->ClearArrays();
            BadHash_->InitHuge();
            GenerateTable("Spam Mail", cSharedFileSubs::RemoveSlashFromEnd(messageFolder_) + "/SpamBayes/", false,
                          chkSubfolders[1]->isChecked(), *BadHash_);
        } else {
            const std::string given = trap.value_or(
                keys::GetText(store_settings::PathsStore(), keys::SpamFolder, keys::Reader::Any,
                              Variant(cSharedFileSubs::RemoveSlashFromEnd(messageFolder_) + "/SpamBayes/")),
                std::string());
            const std::string folder = cSharedFileSubs::AddSlashIfMissing(given);
            // Leaving here skips building the word table, which stays emptied and unloaded, while
            // any good counts already written stay written.
            if (!SharedFiles().FolderExists(folder)) {
                platform::MsgBox("Spam Archive " + folder + " not found. Exiting.", platform::vbOKOnly, {}, this);
                subs.NormalMouse();
                return;
            }
            GenerateTable("Spam Mail", folder, false, chkSubfolders[1]->isChecked(), *BadHash_);
        }
        if (!BadHash_->WriteHashTable(BadHashFile())) trap(MakeError(errs::PathFileAccess));
    } else if (!BadHashLoaded) {
        LoadBadHash(BadHashFile());
    }

    // The minimum count is the word count just saved and re-read by SaveLocalSettings.
    GenerateWordHash(*GoodHash_, *BadHash_, modSubs::SpamSettings().SpamWordCount);
    SharedDelay().newDoEvents();
    ShowProgress(1, 1, "Spam filters created");
    subs.NormalMouse();
}
