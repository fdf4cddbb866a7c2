/*
 * Builds the options dialog, fills it from the settings store when it is constructed, and writes
 * everything back only when Save gets past its checks. The shared-folder text box decides where
 * the user list file lives: ReadSharedIni and WriteSharedIni load and store that list as one ID
 * per line, and Add and Delete rewrite the file at once, apart from Save and not undone by Cancel.
 * Save also moves event ownership in the local and shared databases between the old ID, "Single"
 * and the new ID, then pushes the shared events. Cancel and closing the window set Abort to true;
 * Save sets it back to false once its checks pass.
 */
#include "reminders/windows/frmOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "reminders/engine/clsDbXml.h"
#include "reminders/engine/modShared.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/ZorbelWindows.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedText.h"
#include "shared/cSharedWWW.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/cSharedFileSel.h"

namespace zorbel {
namespace {

// Module name given to every ErrorTrap in this file, next to the method name.
constexpr const char* kModule = "frmOptions";
constexpr const char* kHomePage = "https://www.corvex.example/zorbel/";
// Shown whenever IsValidUserId rejects an ID: by Add always, and by Save only in networked mode.
constexpr const char* kBadId =
    "A user ID may hold only letters, digits, \"_\", \".\" and \"-\", and may not start with \".\"";

void Pump() { SharedDelay().newDoEvents(); }
// Every message box in this file's helpers carries the same fixed caption and only an OK button.
void Say(const std::string& text) { platform::MsgBox(text, platform::vbOKOnly, "Zorbel2"); }

// Either separator counts. An empty string counts as not ending in one, so Save turns an empty
// networked path into "/".
bool EndsWithSlash(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// Sets the object name and hands back the same pointer, so a widget is created and named in one
// expression.
template <class T>
T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

frmOptions::frmOptions(QWidget* parent) : QDialog(parent) {
    setObjectName("frmOptions");
    setWindowTitle("Reminder Options");
    auto* root = new QVBoxLayout(this);
    // The dialog grows and shrinks with the network group.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(new QLabel("Data folder:", this));
    txtDatapath = Named(new QLineEdit(this), "txtDatapath");
    txtDatapath->setToolTip("This is the folder where the program will store your data.");
    dataRow->addWidget(txtDatapath, 1);
    cmdDatapath = Named(new QPushButton(". . .", this), "cmdDatapath");
    dataRow->addWidget(cmdDatapath);
    root->addLayout(dataRow);

    chkNoAutoBackups = Named(new QCheckBox("No Autobackups", this), "chkNoAutoBackups");
    chkSilentStart = Named(new QCheckBox("Silent startup (Show reminders, but not event list)", this), "chkSilentStart");
    chkDisableAutoUpdate =
        Named(new QCheckBox("Disable automatic check for new versions of Zorbel", this), "chkDisableAutoUpdate");
    root->addWidget(chkNoAutoBackups);
    root->addWidget(chkSilentStart);
    root->addWidget(chkDisableAutoUpdate);

    Frame3 = Named(new QGroupBox("WAV file for alarms", this), "Frame3");
    auto* soundRow = new QHBoxLayout(Frame3);
    chkNoSound = Named(new QCheckBox("No Sounds", Frame3), "chkNoSound");
    txtAlarmWav = Named(new QLineEdit(Frame3), "txtAlarmWav");
    cmdPickWav = Named(new QPushButton(". . .", Frame3), "cmdPickWav");
    soundRow->addWidget(chkNoSound);
    soundRow->addWidget(txtAlarmWav, 1);
    soundRow->addWidget(cmdPickWav);
    root->addWidget(Frame3);

    auto* modeRow = new QHBoxLayout;
    // The button group makes the two modes exclusive; the toggled connections below show Frame2
    // only while Networked is checked.
    optNetworked = Named(new QRadioButton("Networked", this), "optNetworked");
    optNetworked->setToolTip("You can share events on a LAN");
    optSingle = Named(new QRadioButton("Single User", this), "optSingle");
    auto* modes = new QButtonGroup(this);
    modes->addButton(optNetworked);
    modes->addButton(optSingle);
    modeRow->addWidget(optSingle);
    modeRow->addWidget(optNetworked);
    modeRow->addStretch(1);
    root->addLayout(modeRow);

    Frame2 = Named(new QGroupBox("Network Settings (Specify path first, click Reload, then add your ID)", this), "Frame2");
    auto* net = new QGridLayout(Frame2);
    net->addWidget(new QLabel("Path to shared data folder (all users must have write access)", Frame2), 0, 0, 1, 3);
    txtSharedDBPath = Named(new QLineEdit(Frame2), "txtSharedDBPath");
    txtSharedDBPath->setToolTip("If you are running a networked version, you must specify the shared data path. ");
    net->addWidget(txtSharedDBPath, 1, 0, 1, 3);
    lstUsers = Named(new QListWidget(Frame2), "lstUsers");
    // Extended selection lets Delete remove several users in one go.
    lstUsers->setSelectionMode(QAbstractItemView::ExtendedSelection);
    net->addWidget(lstUsers, 2, 0, 4, 1);
    cmdReload = Named(new QPushButton("Reload", Frame2), "cmdReload");
    cmdReload->setToolTip("If you change the shared folder, you'll need to reload the user list.");
    cmdDel = Named(new QPushButton("Delete", Frame2), "cmdDel");
    cmdAddUser = Named(new QPushButton("Add", Frame2), "cmdAddUser");
    net->addWidget(cmdReload, 2, 1);
    net->addWidget(cmdDel, 3, 1);
    net->addWidget(cmdAddUser, 4, 1);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(new QLabel("ID:", Frame2));
    txtOwner = Named(new QLineEdit(Frame2), "txtOwner");
    // Caps the ID at 12 characters as typed; Save and Add still check which characters it holds.
    txtOwner->setMaxLength(12);
    txtOwner->setToolTip("A short name to identify the user on the network (e.g. Dad, Fred, etc)");
    idRow->addWidget(txtOwner);
    net->addLayout(idRow, 5, 1);
    net->addWidget(new QLabel("Click ADD once your ID is set.", Frame2), 6, 0, 1, 2);
    net->addWidget(new QLabel("The ID MUST be unique to each copy of Zorbel using the shared folder (above)", Frame2), 7, 0, 1, 2);
    root->addWidget(Frame2);

    Frame1 = Named(new QGroupBox("Date Format", this), "Frame1");
    auto* dateRow = new QHBoxLayout(Frame1);
    optUSDate = Named(new QRadioButton("MM/DD/YYYY", Frame1), "optUSDate");
    optEuroDate = Named(new QRadioButton("DD/MM/YYYY", Frame1), "optEuroDate");
    dateRow->addWidget(optUSDate);
    dateRow->addWidget(optEuroDate);
    dateRow->addStretch(1);
    root->addWidget(Frame1);

    auto* buttons = new QHBoxLayout;
    cmdHomePage = Named(new QPushButton("Zorbel Home Page", this), "cmdHomePage");
    cmdAbort = Named(new QPushButton("&Cancel", this), "cmdAbort");
    cmdSave = Named(new QPushButton("&Save", this), "cmdSave");
    // None of the three becomes the dialog's default button, so Enter in a text box does not press
    // Save, Cancel or the home page button.
    for (QPushButton* b : {cmdHomePage, cmdAbort, cmdSave}) b->setAutoDefault(false);
    buttons->addWidget(cmdHomePage);
    buttons->addStretch(1);
    buttons->addWidget(cmdAbort);
    buttons->addWidget(cmdSave);
    root->addLayout(buttons);

    // Both radios are wired, so checking either one fires both lambdas, and they agree on Frame2's
    // visibility.
    connect(optNetworked, &QRadioButton::toggled, this, [this](bool on) { Frame2->setVisible(on); });
    connect(optSingle, &QRadioButton::toggled, this, [this](bool on) { Frame2->setVisible(!on); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    // Reload reads the list for the path now in the box, even if that path was never saved.
    connect(cmdReload, &QPushButton::clicked, this, [this] { ReadSharedIni(); });
    connect(cmdAddUser, &QPushButton::clicked, this, [this] { cmdAddUser_Click(); });
    connect(cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });
    connect(cmdDatapath, &QPushButton::clicked, this, [this] { cmdDatapath_Click(); });
    connect(cmdPickWav, &QPushButton::clicked, this, [this] { cmdPickWav_Click(); });
    connect(cmdHomePage, &QPushButton::clicked, this, [] { cSharedWWW().WebSiteVisit(0, kHomePage); });
    txtDatapath->setMinimumWidth(Px(5000));
    // Form_Load runs after the connections exist, so checking a mode radio there also sets
    // Frame2's visibility.
    Form_Load();
}

frmOptions::~frmOptions() = default;

void frmOptions::Form_Load() {
    ErrorTrap trap("Form_Load", kModule);
    WindowLoaded(this);
    auto& settings = modZorbel::Settings();
    auto& files = SharedFiles();
    txtSharedDBPath->setText(Q(files.AddSlashIfMissing(
        settings.sGet("SharedDataPath", Variant(cSharedFileSubs::PathOnly(modZorbel::LocalEventsFile()))).toString())));
    txtOwner->setText(Q(settings.sGet("Owner", Variant("Not Set")).toString()));
    // The format ticked is the one the list and the editor use, so Save without a change keeps it.
    (DayFirstDates() ? optEuroDate : optUSDate)->setChecked(true);
    // In networked mode the user list is read straight away from the stored shared path.
    if (settings.sGet("Networked", Variant(false)).toBool()) {
        optNetworked->setChecked(true);
        ReadSharedIni();
    } else {
        optSingle->setChecked(true);
        Frame2->setVisible(false);
    }
    txtDatapath->setText(Q(settings.sGet("DataPath", Variant(modZorbel::RuntimePath())).toString()));
    txtAlarmWav->setText(Q(settings.sGet("WavFile", Variant(files.AddSlashIfMissing(modZorbel::ComponentFolder()) + "alarm.wav"))
                               .toString()));
    chkNoSound->setChecked(settings.sGet("NoSounds").toBool());
    chkSilentStart->setChecked(settings.sGet("SilentStart").toBool());
    chkNoAutoBackups->setChecked(settings.sGet("NoAutoBackups").toBool());
    // This switch alone defaults to checked when nothing is stored; the three checkboxes above are
    // read with no default.
    chkDisableAutoUpdate->setChecked(settings.sGet("DisableAutoUpdateCheck", Variant(true)).toBool());
}

// Built from the text box, not from the saved setting, so Reload, Add and Delete follow an edited
// path before Save.
std::string frmOptions::SharedIniPath() const {
    return SharedFiles().AddSlashIfMissing(S(txtSharedDBPath->text())) + "ZorbelShared.ini";
}

// The read's result is not checked: text starts empty and is handed on as it is after the read.
void frmOptions::ReadSharedIni() {
    std::string text;
    SharedFiles().ReadTextFile(SharedIniPath(), text);
    modShared::FillUserList(text, *lstUsers, true);
    Pump();
}

// Rewrites the whole file in list order, each ID followed by CR LF.
void frmOptions::WriteSharedIni() {
    std::string text;
    for (int i = 0; i < lstUsers->count(); ++i) text += S(lstUsers->item(i)->text()) + "\r\n";
    SharedFiles().WriteTextFile(SharedIniPath(), text);
}

// Checks run in this order: an ID that is blank after trimming, a blank shared path, then the ID's
// characters. Only then is the file reread, so IDs other users added since the last load are kept
// before this one is appended.
void frmOptions::cmdAddUser_Click() {
    const std::string id = S(txtOwner->text());
    if (QString::fromStdString(id).trimmed().isEmpty()) {
        Say("You need to enter an ID before you can add it");
        return;
    }
    // A path made only of spaces counts as missing.
    if (S(txtSharedDBPath->text()).find_first_not_of(' ') == std::string::npos) {
        Say("You need to supply the shared data path before you can add users to it.");
        return;
    }
    // The ID names the user's shared file, so it may not reach outside the shared folder.
    if (!IsValidUserId(id)) {
        Say(kBadId);
        return;
    }
    ReadSharedIni();
    // Runs backwards so taking out a row does not shift the rows still to be compared. Any entry
    // equal to the ID under StringsEqual goes, so an ID added again appears once, at the end.
    for (int i = lstUsers->count() - 1; i >= 0; --i)
        if (SharedText().StringsEqual(S(lstUsers->item(i)->text()), id)) delete lstUsers->takeItem(i);
    lstUsers->addItem(Q(id));
    WriteSharedIni();
}

// With nothing selected it returns silently. After a Yes, all selected rows go and the file is
// rewritten from the list as shown, without rereading it first.
void frmOptions::cmdDel_Click() {
    if (lstUsers->selectedItems().isEmpty()) return;
    if (platform::MsgBox("Are you sure you want to remove these users?", platform::vbYesNo, "Zorbel2", this) != platform::vbYes)
        return;
    for (int i = lstUsers->count() - 1; i >= 0; --i)
        if (lstUsers->item(i)->isSelected()) delete lstUsers->takeItem(i);
    WriteSharedIni();
}

void frmOptions::cmdSave_Click() {
    ErrorTrap trap("cmdSave_Click", kModule);
    auto& settings = modZorbel::Settings();
    auto& files = SharedFiles();
    const bool networked = optNetworked->isChecked();
    // Only networked mode gets the trailing slash, and it goes into the box so the saved path
    // carries it.
    if (networked && !EndsWithSlash(S(txtSharedDBPath->text())))
        txtSharedDBPath->setText(txtSharedDBPath->text() + "/");
    const std::string wav = S(txtAlarmWav->text());
    // A missing or empty WAV path forces No Sounds only when sounds were on, and the save goes on.
    if ((wav.empty() || !files.FileExists(wav)) && !chkNoSound->isChecked()) {
        Say("Cannot find specified WAV file. Sounds disabled.");
        chkNoSound->setChecked(true);
    }
    const std::string id = S(txtOwner->text());
    // A blank ID stops Save in either mode, even though single-user mode then stores "Single" as
    // the owner.
    if (QString::fromStdString(id).trimmed().isEmpty()) {
        Say("You must specify a user ID");
        return;
    }
    if (networked && !IsValidUserId(id)) {
        Say(kBadId);
        return;
    }
    settings.sSet("DisableAutoUpdateCheck", Variant(chkDisableAutoUpdate->isChecked()));
    settings.sSet("SilentStart", Variant(chkSilentStart->isChecked()));
    settings.sSet("NoAutoBackups", Variant(chkNoAutoBackups->isChecked()));
    // Abort is cleared only here, after every check that can end Save early; an early return
    // leaves it as it was.
    Abort = false;
    settings.sSet("SharedDataPath", Variant(S(txtSharedDBPath->text())));

    // Either database may be null; a null shared database only skips the wipe.
    DbPtr local = modZorbel::LocalDB(), shared = modZorbel::SharedDB();
    if (!networked) {
        settings.sSet("Owner", Variant("Single"));
        if (local) local->SetAllToSingleUser();
        else trap(MakeError(errs::ObjectRequired));
    } else {
        const std::string old = modZorbel::OwnerSetting();
        if (local) {
            local->RenameOwner(old, id);
            local->RenameOwner("Single", id);
        } else {
            trap(MakeError(errs::ObjectRequired));
        }
        if (shared) shared->WipeRecordsByOwner(old);
        settings.sSet("Owner", Variant(id));
        trap.check(modShared::PushSharedEvents());
    }
    // Stored as 1 for day-first and 2 for month-first.
    settings.sSet("DateStyle", Variant(optEuroDate->isChecked() ? 1L : 2L));
    settings.sSet("Networked", Variant(networked));
    std::string data = S(txtDatapath->text());
    // One trailing separator is dropped, and the box shows the result: "C:\Data\" is saved as
    // "C:\Data".
    if (EndsWithSlash(data)) {
        data.pop_back();
        txtDatapath->setText(Q(data));
    }
    settings.sSet("DataPath", Variant(data));
    settings.sSet("WavFile", Variant(S(txtAlarmWav->text())));
    settings.sSet("NoSounds", Variant(chkNoSound->isChecked()));
    // Every value is set in memory first and then saved in one call.
    modZorbel::SaveSettings();
    modZorbel::SetInitialised();
    // Hiding does not raise closeEvent, so Abort keeps the false set above.
    hide();
    Pump();
}

void frmOptions::cmdAbort_Click() {
    // Nothing is saved here, but user list changes already written by Add or Delete stay in the
    // file.
    Abort = true;
    hide();
    Pump();
}

void frmOptions::closeEvent(QCloseEvent* event) {
    // Closing the window from its frame counts as Cancel for the caller.
    Abort = true;
    QDialog::closeEvent(event);
}

void frmOptions::cmdDatapath_Click() {
    cSharedFileSel sel;
    sel.WindowTitle = "Select the storage path for your data files";
    // The picker starts in the process's current folder, not in the path already in the box; a
    // cancelled or empty choice leaves the box alone.
    sel.setDefaultPath(QDir::currentPath().toStdString());
    sel.GetPath();
    if (!sel.Cancelled && !sel.SelectedPath.empty()) txtDatapath->setText(Q(sel.SelectedPath));
}

void frmOptions::cmdPickWav_Click() {
    cSHAREDcDlg dlg;
    dlg.setFilter("WAV files (*.wav)|*.wav");
    // The filter uses description|pattern form; the box changes only when a file name comes back.
    if (dlg.ShowOpen() && !dlg.Filename().empty()) txtAlarmWav->setText(Q(dlg.Filename()));
}

}  // namespace zorbel
