#include "mail/settings/frmImportMail.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
#include "platform/CaseBlindPath.h"
#include "platform/CodePage.h"

namespace {
constexpr const char* kForm = "frmImportMail";
}

namespace mail_import {

std::string ImportedFolder(const std::string& storeRoot) {
    return cSharedFileSubs::Combine(storeRoot, "Imported");
}

namespace {

// The target folder's files by size, each file's digest worked out only when a source file of its
// size comes along: one listing of the folder, a file read only when its size matches another's,
// never a compare of every pair. Also the folder's names (case-blind) for the free name of a copy.
class TargetIndex {
public:
    explicit TargetIndex(const std::string& folder) : folder_(folder), reader_(folder) {
        platform::ListOptions options;
        options.birthTime = false;
        if (auto listed = platform::ListFolder(folder, "*", options); listed.ok()) {
            for (const platform::DirEntry& e : listed.value()) {
                // A copy stopped before it took its name is no copy.
                if (platform::IsReplacementName(e.name)) continue;
                names_.insert(platform::FoldKey(e.name));
                if (!e.facts.isFolder) bySize_[e.facts.size].push_back({e.name, {}});
            }
        }
    }

    // Whether a file of exactly the source's bytes stands in the folder. `size` is the source's.
    bool Holds(const std::string& source, std::int64_t size, QByteArray& digest) {
        auto same = bySize_.find(size);
        if (same == bySize_.end()) return false;
        if (digest.isEmpty()) digest = DigestOf(SharedFiles(), source);
        if (digest.isEmpty()) return false;   // unreadable: the copy reports why
        for (Known& k : same->second) {
            if (k.digest.isEmpty()) {
                Result<std::string> bytes = reader_.ReadAll(k.name);
                k.digest = bytes ? Digest(bytes.value()) : QByteArray("unreadable");
            }
            if (k.digest == digest) return true;
        }
        return false;
    }

    // A path for `fileName` that names nothing in the folder in any case: the name itself, else
    // "name (2).eml", "name (3).eml", ... The letters keep their case, which carries the read state.
    std::string FreePath(const std::string& fileName) const {
        return cSharedFileSubs::Combine(folder_, cSharedFileSubs::FreeNumberedName(fileName, 2, [this](const std::string& name) {
                                            return names_.count(platform::FoldKey(name)) != 0;
                                        }));
    }

    // A copy made: later files of the same bytes are already there, and its name is taken.
    void Add(const std::string& name, std::int64_t size, QByteArray digest) {
        names_.insert(platform::FoldKey(name));
        bySize_[size].push_back({name, std::move(digest)});
    }

private:
    struct Known {
        std::string name;
        QByteArray digest;   // empty until needed
    };
    static QByteArray Digest(std::string_view bytes) {
        return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                        QCryptographicHash::Sha256);
    }
    static QByteArray DigestOf(cSharedFileSubs& files, const std::string& path) {
        std::string bytes;
        if (!files.LoadTextFile(path, bytes)) return {};
        return Digest(bytes);
    }

    std::string folder_;
    platform::FolderFileReader reader_;
    std::unordered_set<std::string> names_;   // folded
    std::unordered_map<std::int64_t, std::vector<Known>> bySize_;
};

}  // namespace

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
    TargetIndex index(target);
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
        // An import run again after it was stopped part-way brings only what is not there yet.
        std::int64_t size = -1;
        QByteArray digest;
        if (wanted) {
            if (std::optional<platform::FileFacts> facts = platform::Stat(source)) size = facts->size;
            if (size >= 0 && index.Holds(source, size, digest)) {
                ++out.AlreadyThere;
                wanted = false;
            }
        }
        if (wanted) {
            const std::string dest = index.FreePath(cSharedFileSubs::FileOnly(relative));
            if (files.CopyFile(source, dest)) {
                ++out.Copied;
                index.Add(cSharedFileSubs::FileOnly(dest), size, std::move(digest));
            } else {
                trap(files.LastError());
                ++out.Failed;
            }
        }
        if (progress) progress(i, n, {});
    }
    // Every import ends saying what it did; run again after a stop part-way, also how much of the
    // source it found in place.
    if (progress) {
        std::string counts = std::to_string(out.Copied) + " copied";
        if (out.AlreadyThere > 0) counts += ", " + std::to_string(out.AlreadyThere) + " already there";
        if (out.Skipped > 0) counts += ", " + std::to_string(out.Skipped) + " read left out";
        if (out.Failed > 0) counts += ", " + std::to_string(out.Failed) + " could not be copied";
        progress(std::max(n, 1L), std::max(n, 1L), counts);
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
