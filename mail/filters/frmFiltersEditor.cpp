/*
 * A modal Qt dialog that edits a frmFilters set's rule collection in place, one filter at a time.
 * BuildWindow makes the controls once; DisplayFilters refills the combos for the server or local
 * set and rebuilds the list, whose row i then stands for collection element i-1. Clicking a row
 * shows the filter of that name in a form of kRows rule rows, and Save Filter turns the form into
 * a new clsFilterNew that replaces the filter of the same name or joins the end. Move, delete and
 * import commands change the collection directly; only Save and Exit and an import write the rules
 * file. editFlag_ marks typed changes, while filling_ keeps combo refills from counting as edits.
 */
#include "mail/filters/frmFiltersEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/cSharedLang.h"

namespace {

// The same module name frmFilters uses, so errors of both files are reported under one name.
constexpr const char* kModule = "frmFilters";

// A filter stores the chosen entry's text as its field, and DisplayFilter finds it again by exact
// text, so filters saved with a text not in this table are reported when shown.
const char* const kFields[] = {"To:",          "CC:",          "BCC:",
                               "Subject:",     "From:",        "Return-Path:",
                               "X-Spam-Tests-Failed:",         "X-Envelope-To:",
                               "All Headers"};
// Offered only in the local set, after the common fields.
const char* const kLocalFields[] = {"Attachment Filenames", "Message Body"};
// Index of "Subject:" in kFields, the field a newly ticked rule row starts on.
constexpr int kSubjectField = 3;

// The code travels as the combo item's data and is written to the filter as its Action text.
struct ActionEntry {
    const char* text;
    int code;
};
// DisplayFilter maps codes back to positions in these arrays (200 to 1, 400 to 2; 500 to 1, 600 to
// 2, 700 to 3), so their order has to stay as it is.
const ActionEntry kServerActions[] = {
    {"Delete from server", 100}, {"Mark as suspicious", 200}, {"Allow download of message", 400}};
const ActionEntry kLocalActions[] = {{"When downloading, move to folder", 300},
                                     {"Save attachments to ...", 500},
                                     {"Run the following file ...", 600},
                                     {"Tag the email with ...", 700}};

QString Q(const std::string& s) { return platform::FromSystemText(s); }
std::string S(const QString& s) { return platform::ToSystemText(s); }

// Works byte by byte; the unsigned char cast keeps bytes above 127 a valid argument for toupper.
std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool StringsEqual(const std::string& a, const std::string& b) { return SharedText().StringsEqual(a, b); }

// Only spaces are stripped; an all-space name gives an empty key.
std::string TrimBlanks(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Either separator counts, so a folder ending in a backslash is not given a second separator.
bool EndsWithSlash(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// A move-to-folder filter whose folder is not a store folder.
bool MovesOutsideStore(const clsFilterNew& f) {
    // The action is parsed as a number, so "3E2" counts as a move just as "300" does.
    const Result<long> code = filter_lists::ActionCode(f.Action);
    return code && code.value() == 300 && modSubs::FilterDestinationLeavesStore(f.DestFolder);
}

// With autoDefault off no button becomes the dialog's default, so Enter in a text field presses
// none.
QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The window is built here but translated only on first display, in FormLoad.
frmFiltersEditor::frmFiltersEditor(frmFilters& set, QWidget* parent) : QDialog(parent), set_(set) {
    setObjectName(QStringLiteral("frmFilters"));
    setWindowTitle(QStringLiteral("Filters"));
    setModal(true);
    BuildWindow();
}

frmFiltersEditor::~frmFiltersEditor() = default;

void frmFiltersEditor::BuildWindow() {
    auto* outer = new QVBoxLayout(this);

    // One column of filter names with single selection, so HighlightedPosition sees at most one
    // row.
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(1);
    ListView1->setHeaderHidden(true);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setMinimumHeight(140);
    outer->addWidget(ListView1, 1);
    // Only a mouse click shows a filter; a highlight moved by code or by the keyboard leaves the
    // form as it is.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this] { ListView1_Click(); });

    auto* moveRow = new QHBoxLayout;
    QPushButton* up = Button("cmdUp", "Up", this);
    QPushButton* down = Button("cmdDown", "Down", this);
    QPushButton* up10 = Button("cmdUp10", "Up 10", this);
    QPushButton* down10 = Button("cmdDown10", "Down 10", this);
    QPushButton* top = Button("cmdTop", "Top", this);
    QPushButton* bottom = Button("cmdBottom", "Bottom", this);
    QPushButton* find = Button("cmdFind", "Find", this);
    txtSearchString = new QLineEdit(this);
    txtSearchString->setObjectName(QStringLiteral("txtSearchString"));
    QPushButton* next = Button("cmdNext", "Next", this);
    for (QWidget* w : {static_cast<QWidget*>(up), static_cast<QWidget*>(down), static_cast<QWidget*>(up10),
                       static_cast<QWidget*>(down10), static_cast<QWidget*>(top), static_cast<QWidget*>(bottom),
                       static_cast<QWidget*>(find), static_cast<QWidget*>(txtSearchString),
                       static_cast<QWidget*>(next)})
        moveRow->addWidget(w);
    outer->addLayout(moveRow);
    // Steps are counted in list rows; negative moves toward the top.
    connect(up, &QPushButton::clicked, this, [this] { cmdStep_Click(-1); });
    connect(down, &QPushButton::clicked, this, [this] { cmdStep_Click(1); });
    connect(up10, &QPushButton::clicked, this, [this] { cmdStep_Click(-10); });
    connect(down10, &QPushButton::clicked, this, [this] { cmdStep_Click(10); });
    connect(top, &QPushButton::clicked, this, [this] { cmdTop_Click(); });
    connect(bottom, &QPushButton::clicked, this, [this] { cmdBottom_Click(); });
    connect(find, &QPushButton::clicked, this, [this] { cmdFind_Click(); });
    connect(next, &QPushButton::clicked, this, [this] { cmdNext_Click(); });

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* form = new QGridLayout(Frame1);
    auto* nameLabel = new QLabel(QStringLiteral("Filter Name:"), Frame1);
    txtFilterName = new QLineEdit(QStringLiteral("New Filter"), Frame1);
    txtFilterName->setObjectName(QStringLiteral("txtFilterName"));
    // The same limit cuts the name Copy Filter builds.
    txtFilterName->setMaxLength(kNameLimit);
    txtFilterName->setToolTip(
        QStringLiteral("This is just used to identify the filter. It doesn't have any effect on the program"));
    auto* categoryLabel = new QLabel(QStringLiteral("Category:"), Frame1);
    cmbCategory = new QComboBox(Frame1);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    form->addWidget(nameLabel, 0, 0);
    form->addWidget(txtFilterName, 0, 1, 1, 3);
    form->addWidget(categoryLabel, 0, 4);
    form->addWidget(cmbCategory, 0, 5);
    // textChanged fires on setText from code as well, so whoever fills the form clears editFlag_
    // afterwards.
    connect(txtFilterName, &QLineEdit::textChanged, this, [this] { editFlag_ = true; });

    // Each rule row is a tick box beside a frame holding field, comparison and text; the frame
    // shows only while its box is ticked, and only the first row starts ticked.
    for (int i = 0; i < kRows; ++i) {
        chkOn[size_t(i)] = new QCheckBox(Frame1);
        chkOn[size_t(i)]->setObjectName(QStringLiteral("chkOn%1").arg(i));
        Frame2[size_t(i)] = new QFrame(Frame1);
        Frame2[size_t(i)]->setObjectName(QStringLiteral("Frame2%1").arg(i));
        auto* row = new QHBoxLayout(Frame2[size_t(i)]);
        row->setContentsMargins(0, 0, 0, 0);
        cmbField[size_t(i)] = new QComboBox(Frame2[size_t(i)]);
        cmbField[size_t(i)]->setObjectName(QStringLiteral("cmbField%1").arg(i));
        cmbComparison[size_t(i)] = new QComboBox(Frame2[size_t(i)]);
        cmbComparison[size_t(i)]->setObjectName(QStringLiteral("cmbComparison%1").arg(i));
        if (i > 0) cmbComparison[size_t(i)]->setToolTip(QStringLiteral("Be careful with 'Doesn't Contain'!"));
        txtText[size_t(i)] = new QLineEdit(Frame2[size_t(i)]);
        txtText[size_t(i)]->setObjectName(QStringLiteral("txtText%1").arg(i));
        row->addWidget(cmbField[size_t(i)]);
        row->addWidget(cmbComparison[size_t(i)]);
        row->addWidget(txtText[size_t(i)], 1);
        form->addWidget(chkOn[size_t(i)], 1 + i, 0);
        form->addWidget(Frame2[size_t(i)], 1 + i, 1, 1, 5);
        const bool first = i == 0;
        chkOn[size_t(i)]->setChecked(first);
        Frame2[size_t(i)]->setVisible(first);
        // toggled fires for setChecked from code too, so DisplayFilter's and ClearForm's ticking
        // also runs chkOn_Click.
        connect(chkOn[size_t(i)], &QCheckBox::toggled, this, [this, i] { chkOn_Click(i); });
        // currentIndexChanged misses a user's reselection of the current entry, which activated
        // catches; both are ignored while FillCombos runs.
        connect(cmbField[size_t(i)], &QComboBox::currentIndexChanged, this, [this] {
            if (!filling_) editFlag_ = true;
        });
        connect(cmbField[size_t(i)], &QComboBox::activated, this, [this] {
            if (!filling_) editFlag_ = true;
        });
        connect(txtText[size_t(i)], &QLineEdit::textChanged, this, [this] { editFlag_ = true; });
    }
    // The rows' frames keep their place while hidden, so ticking one never moves the others.
    for (QFrame* f : Frame2) {
        QSizePolicy p = f->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        f->setSizePolicy(p);
    }

    auto* whenLabel = new QLabel(QStringLiteral("When matched:"), Frame1);
    cmbWhenMatched = new QComboBox(Frame1);
    cmbWhenMatched->setObjectName(QStringLiteral("cmbWhenMatched"));
    cmbMailFolders = new QComboBox(Frame1);
    cmbMailFolders->setObjectName(QStringLiteral("cmbMailFolders"));
    txtDestFolder = new QLineEdit(Frame1);
    txtDestFolder->setObjectName(QStringLiteral("txtDestFolder"));
    // Hidden until an action that takes a file or folder text is chosen.
    txtDestFolder->setVisible(false);
    {
        // Keeps its space while hidden, like the rule frames, so swapping it with txtDestFolder
        // does not reflow the form.
        QSizePolicy p = cmbMailFolders->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        cmbMailFolders->setSizePolicy(p);
    }
    form->addWidget(whenLabel, 5, 0);
    form->addWidget(cmbWhenMatched, 5, 1, 1, 2);
    // One and the same place for the two parameter controls.
    form->addWidget(cmbMailFolders, 5, 3, 1, 3);
    form->addWidget(txtDestFolder, 5, 3, 1, 3);
    // Also fires while FillCombos clears and refills the combo; cmbWhenMatched_Click returns at
    // once then.
    connect(cmbWhenMatched, &QComboBox::currentIndexChanged, this, [this] { cmbWhenMatched_Click(); });

    chkStopProcessing = new QCheckBox(QStringLiteral("Don't process subsequent rules"), Frame1);
    chkStopProcessing->setObjectName(QStringLiteral("chkStopProcessing"));
    // Checked for a new form, as ClearForm leaves it too.
    chkStopProcessing->setChecked(true);
    chkStopProcessing->setToolTip(
        QStringLiteral("If you tick this box, matching messages will also skip any bayesian checks. This allows "
                       "you to set up 'always pass' rules."));
    form->addWidget(chkStopProcessing, 6, 0, 1, 6);
    form->setColumnStretch(3, 1);
    outer->addWidget(Frame1);

    auto* buttons = new QHBoxLayout;
    QPushButton* exitButton = Button("cmdExitWithoutSave", "Exit", this);
    QPushButton* help = Button("cmdHelp", "Help", this);
    QPushButton* exportButton = Button("cmdExportSharedFilters", "Export Filters", this);
    QPushButton* importButton = Button("cmdImportFilters", "Import Filters", this);
    importButton->setToolTip(QStringLiteral("You can only import a Rules file in the correct format"));
    QPushButton* deleteButton = Button("cmdDelete", "Delete Filter", this);
    QPushButton* copyButton = Button("cmdDuplicate", "Copy Filter", this);
    QPushButton* saveButton = Button("cmdUpdate", "Save Filter", this);
    QPushButton* saveExit = Button("cmdSaveAndExit", "Save and Exit", this);
    for (QPushButton* b : {exitButton, help, exportButton, importButton, deleteButton, copyButton, saveButton, saveExit})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    connect(exitButton, &QPushButton::clicked, this, [this] { cmdExitWithoutSave_Click(); });
    connect(help, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { cmdExportSharedFilters_Click(); });
    connect(importButton, &QPushButton::clicked, this, [this] { cmdImportFilters_Click(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(copyButton, &QPushButton::clicked, this, [this] { cmdDuplicate_Click(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { StoreFilter(); });
    connect(saveExit, &QPushButton::clicked, this, [this] { cmdSaveAndExit_Click(); });
    resize(760, 560);
}

// Runs once per window, on the first DisplayFilters or ShowModal, so the translation is applied
// only once.
void frmFiltersEditor::FormLoad() {
    if (loaded_) return;
    loaded_ = true;
    setWindowIcon(QApplication::windowIcon());
    SharedLang().TranslateForm(this);
    ListView1->header()->setStretchLastSection(true);
}

// ---------------------------------------------------------------- preparing the window

void frmFiltersEditor::DisplayFilters(bool LocalFilters) {
    // The set kind is taken anew on every call, so one window can show the combos of either set.
    FormLoad();
    local_ = LocalFilters;
    setWindowTitle(LocalFilters ? QStringLiteral("These filters will move inbound messages to selected folders")
                                : QStringLiteral("These filters will delete spam based on header fields"));
    FillCombos(LocalFilters);
    RefreshFilterList();
}

// filling_ covers the whole refill: clearing and refilling combos fires their change signals,
// which would otherwise mark the form edited and run the action reaction.
void frmFiltersEditor::FillCombos(bool LocalFilters) {
    filling_ = true;
    for (int i = 0; i < kRows; ++i) {
        QComboBox* field = cmbField[size_t(i)];
        field->clear();
        for (const char* f : kFields) field->addItem(QString::fromLatin1(f));
        if (LocalFilters)
            for (const char* f : kLocalFields) field->addItem(QString::fromLatin1(f));
        QComboBox* comparison = cmbComparison[size_t(i)];
        comparison->clear();
        comparison->addItem(QStringLiteral("Contains"));
        comparison->addItem(QStringLiteral("Doesn't Contain"));
        field->setCurrentIndex(0);
        comparison->setCurrentIndex(0);
    }
    cmbMailFolders->clear();
    cmbWhenMatched->clear();
    // The first local action is the folder move, so the folder combo starts shown; no server
    // action takes a parameter.
    if (LocalFilters) {
        for (const ActionEntry& a : kLocalActions) cmbWhenMatched->addItem(QString::fromLatin1(a.text), a.code);
        cmbMailFolders->setVisible(true);
    } else {
        for (const ActionEntry& a : kServerActions) cmbWhenMatched->addItem(QString::fromLatin1(a.text), a.code);
        cmbMailFolders->setVisible(false);
    }
    // The server set's actions take no parameter; the local set's first one takes a folder.
    txtDestFolder->setVisible(false);
    cmbWhenMatched->setCurrentIndex(0);
    // Index 0 is Shared and 1 Private, the values a filter's Category holds.
    cmbCategory->clear();
    cmbCategory->addItem(QStringLiteral("Shared"));
    cmbCategory->addItem(QStringLiteral("Private"));
    cmbCategory->setCurrentIndex(0);
    modMailSubs::FillFolderCombo(*cmbMailFolders, true);
    filling_ = false;
}

// Rows are added in collection order, which positions, moves and searches rely on. editFlag_ is
// cleared first so the click on the first row does not ask about losing changes.
void frmFiltersEditor::RefreshFilterList() {
    ListView1->clear();
    editFlag_ = false;
    for (const auto& f : set_.Filters()) {
        auto* item = new QTreeWidgetItem(ListView1);
        item->setText(0, Q(f ? f->FilterName : std::string()));
    }
    if (ListView1->topLevelItemCount() > 0) {
        ListView1->setCurrentItem(ListView1->topLevelItem(0));
        ListView1_Click();
    }
    editFlag_ = false;
}

// When the user keeps the unsaved text, the form stays as it is.
void frmFiltersEditor::ListView1_Click() {
    if (!ListView1->currentItem()) return;
    if (!LoseChangesOK()) return;
    DisplaySelected();
    editFlag_ = false;
}

// Looks the filter up by the row's name through StringsEqual and shows the first match.
void frmFiltersEditor::DisplaySelected() {
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item) return;
    const std::string name = S(item->text(0));
    for (const auto& f : set_.Filters()) {
        if (f && StringsEqual(f->FilterName, name)) {
            DisplayFilter(*f);
            return;
        }
    }
}

// Rows after the first are reset before the rules are shown; the first row is always on and is
// overwritten. A filter without rules is logged and shown with only its name and stop flag. At
// most kRows rules appear.
void frmFiltersEditor::DisplayFilter(const clsFilterNew& filter) {
    ErrorTrap trap("DisplayFilter", kModule);
    txtFilterName->setText(Q(filter.FilterName));
    chkStopProcessing->setChecked(filter.StopProcessing);
    for (int i = 1; i < kRows; ++i) {
        chkOn[size_t(i)]->setChecked(false);
        txtText[size_t(i)]->clear();
        cmbComparison[size_t(i)]->setCurrentIndex(0);
        cmbField[size_t(i)]->setCurrentIndex(0);
    }
    if (filter.RuleCount < 1) {
        SharedLog().AddDebug("Rule " + filter.FilterName + " has no parameters", "DisplayFilter", kModule);
        return;
    }
    // A category outside the combo's entries is reported and the current category kept.
    if (filter.Category >= 0 && filter.Category < cmbCategory->count())
        cmbCategory->setCurrentIndex(filter.Category);
    else
        trap(MakeError(errs::InvalidCall));
    const int rules = std::min(filter.RuleCount, kRows);
    // Rules are numbered from 1 in the filter and from 0 in the rows. Ticking a row moves its
    // field to Subject, so the field is set after the tick.
    for (int n = 1; n <= rules; ++n) {
        const size_t row = size_t(n - 1);
        chkOn[row]->setChecked(true);
        txtText[row]->setText(Q(filter.Strings(n).value_or(std::string())));
        const std::string comparison = filter.Comparisons(n).value_or(std::string());
        // Any other comparison text leaves the row's comparison as it was.
        if (comparison == "cnt")
            cmbComparison[row]->setCurrentIndex(0);
        else if (comparison == "!cnt")
            cmbComparison[row]->setCurrentIndex(1);
        const int field = cmbField[row]->findText(Q(filter.Fields(n).value_or(std::string())), Qt::MatchExactly);
        if (field >= 0)
            cmbField[row]->setCurrentIndex(field);
        else
            trap(MakeError(errs::InvalidCall));
    }
    // Selecting the first action resets both parameter controls, whatever the filter's action.
    SelectAction(0);
    const std::string& action = filter.Action;
    // Action codes are matched as exact text here.
    if (action == "300") {
        SelectAction(0);
        FindMailFolder(filter.DestFolder);
        cmbMailFolders->setVisible(true);
        txtDestFolder->setVisible(false);
    } else if (action == "500" || action == "600" || action == "700") {
        const int index = action == "500" ? 1 : action == "600" ? 2 : 3;
        // The bound keeps the index inside the combo of the set shown.
        if (index < cmbWhenMatched->count()) SelectAction(index);
        // Set after SelectAction, because the action reaction empties this field.
        txtDestFolder->setText(Q(filter.DestFolder));
        txtDestFolder->setVisible(true);
        cmbMailFolders->setVisible(false);
    } else if (action == "200" || action == "400") {
        const int index = action == "200" ? 1 : 2;
        if (index < cmbWhenMatched->count()) SelectAction(index);
    }
}

// The reaction decides which parameter control shows and empties the text field; DisplayFilter and
// ClearForm depend on that even when the index does not change.
void frmFiltersEditor::SelectAction(int index) {
    // A program's selection reacts like the user's, also when the entry was already selected.
    if (cmbWhenMatched->currentIndex() == index)
        cmbWhenMatched_Click();
    else
        cmbWhenMatched->setCurrentIndex(index);
}

// Names are compared folded, with separators normalized in the wanted folder. When no entry
// matches, the entry folding to /inbox/ is left selected if the combo has one; otherwise the
// selection is unchanged.
void frmFiltersEditor::FindMailFolder(const std::string& folder) {
    const std::string wanted = platform::NormalizeSeparators(folder);
    for (int i = 0; i < cmbMailFolders->count(); ++i) {
        const std::string entry = S(cmbMailFolders->itemText(i));
        if (systext::Fold(entry) == "/inbox/") cmbMailFolders->setCurrentIndex(i);
        if (systext::Fold(entry) == systext::Fold(wanted)) {
            cmbMailFolders->setCurrentIndex(i);
            return;
        }
    }
}

// ---------------------------------------------------------------- reactions of the form

void frmFiltersEditor::chkOn_Click(int row) {
    // Ticking moves the row's field to Subject when the combo has that many entries; unticking
    // only hides the row and keeps its values.
    editFlag_ = true;
    const bool on = chkOn[size_t(row)]->isChecked();
    Frame2[size_t(row)]->setVisible(on);
    if (on && cmbField[size_t(row)]->count() > kSubjectField) cmbField[size_t(row)]->setCurrentIndex(kSubjectField);
}

// Returns at once while FillCombos runs. Both parameter controls are hidden first, then the one
// for the code is shown: the folder combo for 300, the emptied text field for 500, 600 and 700.
void frmFiltersEditor::cmbWhenMatched_Click() {
    if (filling_) return;
    SharedDelay().RegularDoEvents();
    cmbMailFolders->setVisible(false);
    txtDestFolder->setVisible(false);
    const int code = cmbWhenMatched->currentData().toInt();
    if (code == 300) {
        cmbMailFolders->setVisible(true);
    } else if (code == 500 || code == 600 || code == 700) {
        txtDestFolder->setVisible(true);
        txtDestFolder->clear();
    }
    SharedDelay().RegularDoEvents();
}

// True only for Yes.
bool frmFiltersEditor::MayLoseUnsavedText() {
    return platform::MsgBox("You will lose your changes - are you sure?", platform::vbYesNo, {}, this) ==
           platform::vbYes;
}

// Asks only when HoldsUnsavedText reports unsaved text; true lets the caller go on.
bool frmFiltersEditor::LoseChangesOK() { return !HoldsUnsavedText() || MayLoseUnsavedText(); }

// The rows' fields and comparisons keep their last values; only ticks, texts, name, stop flag and
// action are reset, and ticking the first row again moves its field to Subject. editFlag_ is set
// so leaving the blank form asks first.
void frmFiltersEditor::ClearForm() {
    for (int i = 0; i < kRows; ++i) {
        chkOn[size_t(i)]->setChecked(false);
        txtText[size_t(i)]->clear();
    }
    chkOn[0]->setChecked(true);
    txtFilterName->clear();
    chkStopProcessing->setChecked(true);
    SelectAction(0);
    editFlag_ = true;
}

// Returns false without changing the collection when the name is empty, a ticked row has no text,
// or a move leaves the store. The stored filter lives only in memory until Save and Exit or an
// import writes the rules file.
bool frmFiltersEditor::StoreFilter() {
    if (txtFilterName->text().isEmpty()) {
        platform::MsgBox("Please supply a name for this filter", platform::vbOKOnly, {}, this);
        return false;
    }
    // Commas in the name become blanks, and the changed name goes back into the field.
    if (txtFilterName->text().contains(QLatin1Char(',')))
        txtFilterName->setText(txtFilterName->text().replace(QLatin1Char(','), QLatin1Char(' ')));
    // Rows are checked in order, and the message numbers them from 1.
    for (int i = 0; i < kRows; ++i) {
        if (chkOn[size_t(i)]->isChecked() && txtText[size_t(i)]->text().isEmpty()) {
            platform::MsgBox("Rule " + std::to_string(i + 1) +
                                 " doesn't have anything in the text field. Please deselect this rule, or enter some "
                                 "text.",
                             platform::vbOKOnly, {}, this);
            return false;
        }
    }
    // Cleared before building and set again on the store test, so a refused filter still counts as
    // unsaved.
    editFlag_ = false;

    auto filter = std::make_shared<clsFilterNew>();
    filter->FilterName = S(txtFilterName->text());
    const int code = cmbWhenMatched->currentData().toInt();
    filter->Action = std::to_string(code);
    // For 500, "att" is stored as "att/" and "att\" as it is; 600 and 700 keep their text
    // unchanged.
    if (code == 300) {
        filter->DestFolder = S(cmbMailFolders->currentText());
    } else if (code == 500) {
        filter->DestFolder = S(txtDestFolder->text());
        if (!filter->DestFolder.empty() && !EndsWithSlash(filter->DestFolder)) filter->DestFolder += '/';
    } else if (code == 600 || code == 700) {
        filter->DestFolder = S(txtDestFolder->text());
    }
    // Tested once the folder is known; the form keeps its text for correction.
    if (MovesOutsideStore(*filter)) {
        platform::MsgBox("The folder " + filter->DestFolder + " is outside the message store. Please choose a mail folder.",
                         platform::vbOKOnly, {}, this);
        editFlag_ = true;
        return false;
    }
    filter->StopProcessing = chkStopProcessing->isChecked();
    // Ticked rows are renumbered from 1 without gaps: rows 0 and 2 ticked become rules 1 and 2.
    for (int i = 0; i < kRows; ++i) {
        if (!chkOn[size_t(i)]->isChecked()) continue;
        const int n = ++filter->RuleCount;
        filter->setFields(n, S(cmbField[size_t(i)]->currentText()));
        (void)filter->setStrings(n, S(txtText[size_t(i)]->text()));
        (void)filter->setComparisons(n, cmbComparison[size_t(i)]->currentIndex() == 1 ? "!cnt" : "cnt");
    }
    // An empty category combo reports -1, stored as 0.
    filter->Category = std::max(0, cmbCategory->currentIndex());

    // Names are matched upper-cased byte by byte; a match is replaced where it stands, keeping its
    // place in the order, and needs no new row.
    const std::string key = Upper(filter->FilterName);
    for (auto& existing : set_.Filters()) {
        if (existing && Upper(existing->FilterName) == key) {
            existing = filter;
            return true;
        }
    }
    // A new name joins the end of the collection and gets a row at the end of the list, keeping
    // rows and collection in step.
    set_.Filters().push_back(filter);
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, Q(filter->FilterName));
    return true;
}

// The window opens even when no row bears the name. A match is highlighted and shown, and
// editFlag_ cleared because filling the form marks it edited.
void frmFiltersEditor::ShowFilter(const std::string& FilterName) {
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (StringsEqual(S(item->text(0)), FilterName)) {
            HighlightAndReveal(i + 1);
            DisplaySelected();
            editFlag_ = false;
            break;
        }
    }
    ShowModal();
}

// exec blocks until the dialog is hidden; Leave hides it.
void frmFiltersEditor::ShowModal() {
    FormLoad();
    exec();
    SharedDelay().RegularDoEvents();
}

// ---------------------------------------------------------------- list commands

int frmFiltersEditor::HighlightedPosition() const {
    // 1-based position of the highlighted row, or 0 when there is no current row or it is not
    // selected.
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected()) return 0;
    return ListView1->indexOfTopLevelItem(item) + 1;
}

// position is 1-based; one past the list does nothing. Setting the current item emits no
// itemClicked, so the form is not redisplayed.
void frmFiltersEditor::HighlightAndReveal(int position) {
    QTreeWidgetItem* item = ListView1->topLevelItem(position - 1);
    if (!item) return;
    // Scrolled to the end first, so the entry comes into view near the top.
    if (QTreeWidgetItem* last = ListView1->topLevelItem(ListView1->topLevelItemCount() - 1))
        ListView1->scrollToItem(last);
    ListView1->setCurrentItem(item);
    item->setSelected(true);
    ListView1->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

// The row only tells whether and where something is highlighted; the filter removed is the first
// whose name equals the form's name exactly, case included. Nothing is asked and the file is not
// written. Afterwards the same position is highlighted, or the last row: deleting row 5 of 5
// highlights row 4.
void frmFiltersEditor::cmdDelete_Click() {
    const int position = HighlightedPosition();
    if (position == 0) return;
    const std::string name = S(txtFilterName->text());
    auto& filters = set_.Filters();
    auto it = std::find_if(filters.begin(), filters.end(), [&](const auto& f) { return f && f->FilterName == name; });
    if (it != filters.end()) filters.erase(it);
    RefreshFilterList();
    const int count = ListView1->topLevelItemCount();
    if (count > 0) {
        QTreeWidgetItem* item = ListView1->topLevelItem(std::min(position, count) - 1);
        // Highlighting alone: the form keeps the filter the rebuild showed.
        const QSignalBlocker block(ListView1);
        ListView1->setCurrentItem(item);
        item->setSelected(true);
    }
    editFlag_ = false;
}

// Only the name changes; Save Filter then stores the form as a new filter, since no filter has
// that name.
void frmFiltersEditor::cmdDuplicate_Click() {
    editFlag_ = true;
    txtFilterName->setText(QStringLiteral("Copy of ").append(txtFilterName->text()).left(kNameLimit));
}

// Positions are 1-based. Nothing moves with fewer than two filters or a From outside the
// collection; To is clamped into range. Example with five filters: From 2 To 4 removes the second
// element and inserts it at index 3, so it ends fourth. The rebuild shows the first filter; the
// highlight goes to position From with signals blocked, and callers wanting it on the moved filter
// highlight again.
void frmFiltersEditor::MoveFilterFromTo(int From, int To) {
    auto& filters = set_.Filters();
    const int count = int(filters.size());
    if (count > 1 && From >= 1 && From <= count) {
        To = std::clamp(To, 1, count);
        auto moved = filters[size_t(From - 1)];
        filters.erase(filters.begin() + (From - 1));
        filters.insert(filters.begin() + (To - 1), moved);
    }
    RefreshFilterList();
    const QSignalBlocker block(ListView1);
    HighlightAndReveal(From);
}

// Asks first because the rebuild replaces the form's content.
void frmFiltersEditor::cmdTop_Click() {
    if (!LoseChangesOK()) return;
    const int position = HighlightedPosition();
    if (position == 0) return;
    MoveFilterFromTo(position, 1);
}

void frmFiltersEditor::cmdBottom_Click() {
    if (!LoseChangesOK()) return;
    const int position = HighlightedPosition();
    if (position == 0) return;
    // The last position; the highlight then follows the filter there.
    const int last = int(set_.Filters().size());
    MoveFilterFromTo(position, last);
    HighlightAndReveal(last);
}

void frmFiltersEditor::cmdStep_Click(int by) {
    if (!LoseChangesOK()) return;
    const int position = HighlightedPosition();
    if (position == 0) return;
    // The upper bound is at least 1 so the clamp's bounds stay in order. Example: position 3 with
    // Up 10 gives -7, clamped to 1.
    const int target = std::clamp(position + by, 1, std::max(1, int(set_.Filters().size())));
    MoveFilterFromTo(position, target);
    // The highlight follows the moved filter, so the button can be pressed again.
    HighlightAndReveal(target);
}

void frmFiltersEditor::cmdFind_Click() {
    // Find always starts from the first filter.
    if (LoseChangesOK()) SearchString(1);
}

// Searches from the row after the highlight, starting again at the first row after the last or
// when nothing is highlighted.
void frmFiltersEditor::cmdNext_Click() {
    if (!LoseChangesOK()) return;
    const int position = HighlightedPosition();
    if (position == 0)
        SearchString(1);
    else if (position + 1 <= ListView1->topLevelItemCount())
        SearchString(position + 1);
    else
        SearchString(1);
}

// Case-folded substring search over filter names from the 1-based start; an empty search text
// matches the first filter reached. Signals are blocked, so only the highlight moves and the form
// keeps its filter. Without a match, or with one beyond the rows, nothing changes.
void frmFiltersEditor::SearchString(int start) {
    const std::string needle = systext::Fold(S(txtSearchString->text()));
    const auto& filters = set_.Filters();
    for (int i = std::max(1, start); i <= int(filters.size()); ++i) {
        const auto& f = filters[size_t(i - 1)];
        if (f && systext::Fold(f->FilterName).find(needle) != std::string::npos) {
            if (i > ListView1->topLevelItemCount()) return;
            const QSignalBlocker block(ListView1);
            HighlightAndReveal(i);
            return;
        }
    }
}

// ---------------------------------------------------------------- files

void frmFiltersEditor::cmdImportFilters_Click() {
    ErrorTrap trap("cmdImportFilters_Click", kModule);
    cSHAREDcDlg dialog;
    dialog.setDefaultExt("TXT");
    dialog.setInitDir(platform::ProgramFolder());
    dialog.setFilter("TXT Files|*.txt");
    if (!dialog.ShowOpen().ok() || dialog.Filename().empty()) return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    frmFilters::FilterCollection imported;
    set_.LoadFilters(imported, dialog.Filename(), false);

    // A filter that would file mail outside the store never joins the set.
    std::string refused;
    std::erase_if(imported, [&](const std::shared_ptr<clsFilterNew>& f) {
        if (!f || !MovesOutsideStore(*f)) return false;
        refused += "\r\n" + f->FilterName + ": " + f->DestFolder;
        return true;
    });
    if (!refused.empty()) {
        SharedLog().AddAction("Imported filters refused, their folder is outside the message store:" + refused,
                              "cmdImportFilters_Click", kModule);
        // The cursor is normal while the message is up and busy again after it.
        subs.NormalMouse();
        platform::MsgBox("These imported filters move mail to a folder outside the message store and were not imported:" +
                             refused,
                         platform::vbOKOnly | platform::vbExclamation, {}, this);
        subs.BusyMouse();
    }

    // Filters that would start a program or write files from mail are named before they join the
    // set: a rules file from elsewhere must not do either unseen. The action is read as the
    // judgement reads it, so "6E2" is asked about as "600" is.
    std::string risky;
    {
        std::vector<std::string> present;
        // Names already in the set are left out of the question, because MergeFilters does not
        // append them.
        for (const auto& f : set_.Filters())
            if (f) present.push_back(systext::Fold(TrimBlanks(f->FilterName)));
        for (const auto& f : imported) {
            if (!f) continue;
            const Result<long> code = filter_lists::ActionCode(f->Action);
            // Tag filters (700) and the rest pass without a question.
            if (!code || (code.value() != 500 && code.value() != 600)) continue;
            const std::string key = systext::Fold(TrimBlanks(f->FilterName));
            if (std::find(present.begin(), present.end(), key) != present.end()) continue;
            risky += "\r\n" + f->FilterName + ": " +
                     (code.value() == 600 ? "runs " : "saves attachments to ") + f->DestFolder;
        }
    }
    if (!risky.empty()) {
        subs.NormalMouse();
        const int answer = platform::MsgBox(
            "These imported filters run a file or save attachments:" + risky + "\r\n\r\nImport them?",
            platform::vbYesNo | platform::vbExclamation, {}, this);
        // The cursor is already normal here, so returning leaves it so.
        if (answer != platform::vbYes) return;
        subs.BusyMouse();
    }
    set_.MergeFilters(imported, set_.Filters());
    set_.SaveFilters(set_.RulesPath(), false);
    subs.NormalMouse();
}

// Writes to the chosen file and leaves the set's own rules path alone; Yes writes Category 0
// filters only.
void frmFiltersEditor::cmdExportSharedFilters_Click() {
    cSHAREDcDlg dialog;
    dialog.setDefaultExt("TXT");
    dialog.setInitDir(platform::ProgramFolder());
    if (!dialog.ShowSave().ok() || dialog.Filename().empty()) return;
    const bool sharedOnly =
        platform::MsgBox("Only save shared filters?", platform::vbYesNo, {}, this) == platform::vbYes;
    set_.SaveFilters(dialog.Filename(), sharedOnly);
}

void frmFiltersEditor::cmdHelp_Click() { SharedHelp().ShowHelp(long(winId()), "filters.htm"); }

// The form is stored first; a refused form or a failed save keeps the window open.
void frmFiltersEditor::cmdSaveAndExit_Click() {
    if (!StoreFilter()) return;
    if (!set_.SaveFilters(set_.RulesPath(), false)) return;
    Leave();
}

// Changes Save Filter, Delete and the moves made to the collection stay in memory; only the rules
// file is left unwritten.
void frmFiltersEditor::cmdExitWithoutSave_Click() {
    if (LoseChangesOK()) Leave();
}

// Goes through the unsaved-text question, so the dialog ends only through Leave.
void frmFiltersEditor::reject() {
    // Esc and the close box leave as "Exit" does.
    cmdExitWithoutSave_Click();
}

// Hiding ends the exec loop ShowModal runs.
void frmFiltersEditor::Leave() {
    hide();
    SharedDelay().RegularDoEvents();
}
