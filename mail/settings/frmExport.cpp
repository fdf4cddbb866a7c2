/*
 * Builds the Export Mail dialog: a store path field with a picker button, a group choosing all
 * folders or one folder, a group choosing all mail or only newer mail, and Export and Exit
 * buttons. Only the picker, Exit and the radio buttons are connected, and the radio buttons switch
 * other controls on and off.
 */
#include "mail/settings/frmExport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/CodePage.h"
#include "shared/ui/cSharedFileSelect.h"

frmExport::frmExport(QWidget* parent) : QDialog(parent) {
    setObjectName("frmExport");
    setWindowTitle("Export Mail");
    setModal(true);
    setWindowIcon(QApplication::windowIcon());

    // Gives a widget its object name and returns it; the calls below ignore the returned pointer.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    txtMessageStore = new QLineEdit(this);
    named(txtMessageStore, "txtMessageStore");
    cmdSelectStore = new QPushButton(". . .", this);
    named(cmdSelectStore, "cmdSelectStore");
    cmdSelectStore->setFixedWidth(40);

    auto* folders = new QGroupBox(this);
    optAllFolders = new QRadioButton("All folders", folders);
    named(optAllFolders, "optAllFolders");
    optThisFolder = new QRadioButton("This folder only", folders);
    named(optThisFolder, "optThisFolder");
    cmbParents = new QComboBox(folders);
    named(cmbParents, "cmbParents");
    chkRecursive = new QCheckBox("Recursive", folders);
    named(chkRecursive, "chkRecursive");
    // All folders and All mail start checked before the lambdas below are connected, so these
    // checks trigger none of them; that is why the date label is disabled by hand.
    optAllFolders->setChecked(true);
    auto* folderGrid = new QGridLayout(folders);
    folderGrid->addWidget(optAllFolders, 0, 0);
    folderGrid->addWidget(optThisFolder, 1, 0);
    folderGrid->addWidget(cmbParents, 0, 1);
    folderGrid->addWidget(chkRecursive, 1, 1);

    auto* dates = new QGroupBox(this);
    optAllMail = new QRadioButton("All mail", dates);
    named(optAllMail, "optAllMail");
    optNewerThan = new QRadioButton("Only mail newer than", dates);
    named(optNewerThan, "optNewerThan");
    lblMailDate = new QLabel(dates);
    named(lblMailDate, "lblMailDate");
    optAllMail->setChecked(true);
    lblMailDate->setEnabled(false);
    auto* dateGrid = new QGridLayout(dates);
    dateGrid->addWidget(optAllMail, 0, 0);
    dateGrid->addWidget(optNewerThan, 1, 0);
    dateGrid->addWidget(lblMailDate, 1, 1);

    cmdExport = new QPushButton("Export", this);
    named(cmdExport, "cmdExport");
    cmdExit = new QPushButton("Exit", this);
    named(cmdExit, "cmdExit");

    auto* storeRow = new QHBoxLayout;
    storeRow->addWidget(txtMessageStore, 1);
    storeRow->addWidget(cmdSelectStore);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(storeRow);
    layout->addWidget(folders);
    layout->addWidget(dates);
    layout->addLayout(buttons);

    connect(cmdSelectStore, &QPushButton::clicked, this, &frmExport::cmdSelectStore_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmExport::cmdExit_Click);
    // The two buttons in a group box exclude each other, so one switch fires toggled on both; each
    // lambda acts only on the button turned on. All folders enables the parent list and Recursive
    // box, and This folder only disables them.
    connect(optThisFolder, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        cmbParents->setEnabled(false);
        chkRecursive->setEnabled(false);
    });
    connect(optAllFolders, &QRadioButton::toggled, this, [this](bool on) {
        if (!on) return;
        cmbParents->setEnabled(true);
        chkRecursive->setEnabled(true);
    });
    // The date label follows the newer-than button directly: enabled while it is checked, disabled
    // otherwise.
    connect(optNewerThan, &QRadioButton::toggled, lblMailDate, &QLabel::setEnabled);
    // Export was never written: the button stays and does nothing.
}

void frmExport::cmdSelectStore_Click() {
    // The field's text goes to the picker as system text, and whatever GetFile returns replaces
    // it.
    const std::string chosen = SharedFileSelect().GetFile(platform::ToSystemText(txtMessageStore->text()));
    txtMessageStore->setText(platform::FromSystemText(chosen));
}

// Exit only hides the dialog; its choices stay in the widgets.
void frmExport::cmdExit_Click() { hide(); }
