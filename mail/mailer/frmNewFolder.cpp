// The new-folder dialog: the parent list holds the store's folders ("/Inbox/", "/Work/Sub/"), the
// outbox left out; the name is cleaned to letters, digits and blanks before it is used in a path.
#include "mail/mailer/frmNewFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "mail/filters/modMailSubsFilters.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedText.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kModule = "frmNewFolder";
}

frmNewFolder::frmNewFolder(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewFolder"));
    setWindowTitle(QStringLiteral("Add a Folder"));
    setModal(true);
    // Each widget gets an object name so that it can be looked up by name, for example with
    // findChild.
    auto named = [](QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
    Label1 = new QLabel(QStringLiteral("Parent:"), this);
    named(Label1, "Label1");
    Label2 = new QLabel(QStringLiteral("New Folder:"), this);
    named(Label2, "Label2");
    Label3 = new QLabel(QStringLiteral("Use the drop-down list to choose where you want to create the folder. Then, "
                                       "enter the name of the new folder in the 'New Folder' box."),
                        this);
    named(Label3, "Label3");
    Label3->setWordWrap(true);
    cmbParents = new QComboBox(this);
    named(cmbParents, "cmbParents");
    cmbParents->setEditable(false);
    cmbParents->setMinimumWidth(260);
    txtNewFolder = new QLineEdit(this);
    named(txtNewFolder, "txtNewFolder");
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    named(cmdOK, "cmdOK");
    // As the default button, OK is the one that Enter presses while the name box has focus.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(cmdCancel, "cmdCancel");

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(cmbParents, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(txtNewFolder, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // Form_Load runs last because it fills cmbParents, so the list must already exist.
    Form_Load();
}

void frmNewFolder::Form_Load() {
    ErrorTrap trap("Form_Load", kModule);
    setWindowIcon(QApplication::windowIcon());
    SharedLang().TranslateForm(this);
    modMailSubs::FillFolderCombo(*cmbParents);
}

// The scan runs top to bottom and each entry is turned into system text before it is compared with
// Folder, so the first match wins.
void frmNewFolder::ShowFolder(const std::string& Folder) {
    for (int i = 0; i < cmbParents->count(); ++i)
        if (SharedText().StringsEqual(platform::ToSystemText(cmbParents->itemText(i)), Folder)) {
            cmbParents->setCurrentIndex(i);
            return;
        }
}

void frmNewFolder::cmdOK_Click() {
    ErrorTrap trap("cmdOK_Click", kModule);
    std::string name = platform::ToSystemText(txtNewFolder->text());
    SharedText().RemoveNonAlphaNumeric(name);
    // NewFolderName is set before any check is made, so a name that is empty after cleaning leaves
    // it empty, and a duplicate name clears it below.
    NewFolderName = name;
    // The cleaned name is written back to the box, so the user sees the text that was checked. For
    // example, "Work!" comes back as "Work".
    txtNewFolder->setText(platform::FromSystemText(name));
    // A name made only of symbols, such as "!!!", becomes empty after cleaning. The dialog then
    // stays open.
    if (name.empty()) {
        platform::MsgBox(SharedLang().GetTranslation("Please enter a folder name"), platform::vbOKOnly, {}, this);
        return;
    }
    const std::string parent = platform::ToSystemText(cmbParents->currentText());
    // Parent "/Work/" and name "Sub" give "/Work/Sub/", which is the same form the list uses. Both
    // sides go through Fold, so the test compares them in the same folded form.
    const std::string wanted = systext::Fold(parent + name + "/");
    for (int i = 0; i < cmbParents->count(); ++i) {
        if (systext::Fold(platform::ToSystemText(cmbParents->itemText(i))) != wanted) continue;
        platform::MsgBox(SharedLang().GetTranslation("There's already a folder called ") + name +
                             SharedLang().GetTranslation(".  Please try again."),
                         platform::vbOKOnly, {}, this);
        NewFolderName.clear();
        return;
    }
    // The first entry, at index 0, gives 2. No choice gives 0, so 0 is left free to mean
    // cancelled.
    ParentNode = cmbParents->currentIndex() + 2;
    ParentPath = parent;
    // The window is hidden and pending events are handled before accept() ends the modal run.
    hide();
    SharedDelay().newDoEvents();
    accept();
}

void frmNewFolder::cmdCancel_Click() {
    // NewFolderName is left as it is; a failed OK has already left it empty.
    ParentNode = 0;
    ParentPath.clear();
    hide();
    SharedDelay().newDoEvents();
    reject();
}
