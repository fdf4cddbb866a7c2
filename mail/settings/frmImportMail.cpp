#include "mail/settings/frmImportMail.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/model/StoreSettings.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/cSharedFileSelect.h"
#include "shared/ui/cSharedProgress.h"

namespace {
constexpr const char* kForm = "frmImportMail";
}

namespace mail_import {

std::string ImportedFolder(const std::string& storeRoot) {
    return cSharedFileSubs::Combine(storeRoot, "Imported");
}

std::string FreeTargetPath(const std::string& folder, const std::string& fileName) {
    cSharedFileSubs& files = SharedFiles();
    std::string path = cSharedFileSubs::Combine(folder, fileName);
    if (!files.FileExists(path)) return path;
    const std::string stem = cSharedFileSubs::FileWithoutExt(fileName);
    const std::string ext = cSharedFileSubs::ExtOnlyWithDot(fileName);
    for (long n = 2;; ++n) {
        path = cSharedFileSubs::Combine(folder, stem + " (" + std::to_string(n) + ")" + ext);
        if (!files.FileExists(path)) return path;
    }
}

Outcome ImportMail(const Options& options, const ProgressFn& progress) {
    ErrorTrap trap("cmdImport_Click", kForm);
    cSharedFileSubs& files = SharedFiles();
    Outcome out;

    const std::string target = ImportedFolder(options.StoreRoot);
    files.MkMissingDir(target);
    if (!files.FolderExists(target)) {
        trap(files.LastError());
        return out;
    }
    if (progress) progress(0, 1, "Scanning Folders");

    // An empty source would list the program's working folder; it means "nothing chosen yet".
    FileNameList list;
    if (!options.SourceFolder.empty()) {
        Result<void> listed = options.IncludeSubfolders
                                  ? files.FillFilesRecursed(options.SourceFolder, "", ".EML", list)
                                  : files.FillFiles(options.SourceFolder, ".EML", list);
        if (!listed.ok()) trap(listed.error());
    }

    const long n = list.Count();
    out.Listed = n;
    long i = 0;
    for (const std::string& relative : list) {
        ++i;
        const std::string source = cSharedFileSubs::Combine(options.SourceFolder, relative);
        bool wanted = true;
        if (options.UnreadOnly) {
            std::shared_ptr<clsMessage> message = modLoadSaveMsg::ReadMessageHeaders(source);
            if (!message || message->Filename().empty()) {
                // Unreadable: the reader has logged why.
                ++out.Failed;
                wanted = false;
            } else if (message->Read()) {
                ++out.Skipped;
                wanted = false;
            }
        }
        if (wanted) {
            const std::string dest = FreeTargetPath(target, cSharedFileSubs::FileOnly(relative));
            if (files.CopyFile(source, dest)) {
                ++out.Copied;
            } else {
                trap(files.LastError());
                ++out.Failed;
            }
        }
        if (progress) progress(i, n, {});
    }
    return out;
}

}  // namespace mail_import

frmImportMail::frmImportMail(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle("Import Mail");
    setModal(true);

    auto* intro = new QLabel("This routine will import EML files - one message per file.", this);
    intro->setWordWrap(true);
    auto* sourceCaption = new QLabel("Source Mail Store:", this);
    lblMessageStore = new QLabel(this);
    lblMessageStore->setObjectName("lblMessageStore");
    lblMessageStore->setFrameShape(QFrame::StyledPanel);
    lblMessageStore->setMinimumWidth(320);
    lblMessageStore->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdSelectPath = new QPushButton(". . .", this);
    cmdSelectPath->setObjectName("cmdSelectPath");
    cmdSelectPath->setFixedWidth(40);
    chkSubfolders = new QCheckBox("Include Subfolders", this);
    chkSubfolders->setObjectName("chkSubfolders");
    chkSubfolders->setChecked(false);
    chkUnreadOnly = new QCheckBox("Unread Only", this);
    chkUnreadOnly->setObjectName("chkUnreadOnly");
    chkUnreadOnly->setChecked(true);
    picProgress = new PictureBox(this);
    picProgress->setObjectName("picProgress");
    picProgress->setFixedHeight(22);
    cmdImport = new QPushButton("Import", this);
    cmdImport->setObjectName("cmdImport");
    cmdExit = new QPushButton("Exit", this);
    cmdExit->setObjectName("cmdExit");

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourceCaption);
    sourceRow->addWidget(lblMessageStore, 1);
    sourceRow->addWidget(cmdSelectPath);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkSubfolders);
    checks->addWidget(chkUnreadOnly);
    checks->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(sourceRow);
    layout->addLayout(checks);
    layout->addWidget(picProgress);
    layout->addLayout(buttons);

    connect(cmdSelectPath, &QPushButton::clicked, this, &frmImportMail::cmdSelectPath_Click);
    connect(cmdImport, &QPushButton::clicked, this, &frmImportMail::cmdImport_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmImportMail::cmdExit_Click);

    ErrorTrap trap("Form_Load", kForm);
    lblMessageStore->setText(QString::fromStdString(
        trap.value_or(keys::GetText(store_settings::PathsStore(), keys::ImportMailStore), std::string())));
}

frmImportMail::~frmImportMail() {
    keys::Set(store_settings::PathsStore(), keys::ImportMailStore,
              Variant(lblMessageStore->text().toStdString()));
}

void frmImportMail::cmdSelectPath_Click() {
    const std::string chosen = SharedFileSelect().GetPath(lblMessageStore->text().toStdString());
    lblMessageStore->setText(QString::fromStdString(chosen));
}

void frmImportMail::cmdImport_Click() {
    // The progress display lets window messages run; a second import, Exit or the close box must
    // not start or unload the window under the running one.
    if (importing_) return;
    importing_ = true;
    cmdImport->setEnabled(false);
    cmdSelectPath->setEnabled(false);
    cmdExit->setEnabled(false);

    mail_import::Options options;
    options.SourceFolder = lblMessageStore->text().toStdString();
    options.StoreRoot = modSubs::MessageStorePath;
    options.IncludeSubfolders = chkSubfolders->isChecked();
    options.UnreadOnly = chkUnreadOnly->isChecked();
    LastOutcome = mail_import::ImportMail(options, [this](long done, long total, const std::string& caption) {
        if (!caption.empty())
            SharedProgress().ShowProgressString(*picProgress, double(done), double(total), caption);
        else
            SharedProgress().ShowProgressPercent(*picProgress, double(done), double(total));
    });

    importing_ = false;
    cmdImport->setEnabled(true);
    cmdSelectPath->setEnabled(true);
    cmdExit->setEnabled(true);
    if (LastOutcome.Copied > 0) {
        CopiedAny = true;
        emit MailImported(LastOutcome.Copied);
    }
}

void frmImportMail::cmdExit_Click() {
    if (importing_) return;
    Cancelled = true;
    hide();
    QCoreApplication::processEvents();
}

void frmImportMail::reject() {
    if (importing_) return;
    Cancelled = true;
    QDialog::reject();
}

void frmImportMail::closeEvent(QCloseEvent* event) {
    if (importing_) {
        event->ignore();
        return;
    }
    Cancelled = true;
    QDialog::closeEvent(event);
}
