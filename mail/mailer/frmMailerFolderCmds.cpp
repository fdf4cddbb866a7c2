// Commands of the folder tree's menu: a new folder under a chosen parent, rescanning one folder
// from the disk, searching from a folder and the folder's signature.
#include <QTreeWidget>

#include "mail/editor/frmSig.h"
#include "mail/mailer/frmMailer.h"
#include "mail/mailer/frmNewFolder.h"
#include "mail/model/clsMailer.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMailer";
}

std::string frmMailer::NodeParentText(int index) const {
    if (index < 1 || index > NodeCount()) return {};
    // The captions from the root down, without their counts; the root's own caption stands for
    // the store root.
    std::vector<const std::string*> captions;
    for (int i = index; i >= 1; i = nodes_[size_t(i - 1)].parent) {
        captions.push_back(&nodes_[size_t(i - 1)].caption);
        if (nodes_[size_t(i - 1)].parent == 0) break;
    }
    std::string path;
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) path += (path.empty() ? "" : "/") + **it;
    path = modMailSubs::RemoveCount(path);
    const std::string root = "Folders/";
    if (path.compare(0, root.size(), root) == 0) path.replace(0, root.size(), "/");
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

void frmMailer::mnuNewFolder_Click() {
    if (selectedNode_ <= 0) return;
    AddFolder(NodeParentText(selectedNode_));
}

void frmMailer::AddFolder(const std::string& Parent) {
    ErrorTrap trap("AddFolder", kModule);
    frmNewFolder dialog(this);
    if (!Parent.empty()) dialog.ShowFolder(Parent);
    dialog.exec();
    if (dialog.ParentNode == 0 || dialog.ParentPath.empty() || dialog.NewFolderName.empty()) return;
    // The parent is taken by its path, which names the same folder however the list was ordered.
    std::string relative = dialog.ParentPath;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    const std::string folder = cSharedFileSubs::AddSlashIfMissing(modSubs::MessageStorePath) + relative + dialog.NewFolderName;
    SharedFiles().MkMissingDir(folder);
    if (!SharedFiles().FolderExists(folder)) {
        SharedLog().AddAction("AddFolder: could not create " + folder);
        return;
    }
    SharedLog().AddAction("Created folder " + folder);
    if (cMailer) cMailer->PopulateFolders(true);
}

void frmMailer::RescanSingleFolder() {
    ErrorTrap trap("RescanSingleFolder", kModule);
    if (selectedNode_ <= 0) return;
    const FolderNode n = nodes_[size_t(selectedNode_ - 1)];
    modMailSubs::DeleteUnreadTag(n.diskPath);
    RescanCache(n.diskPath, n.tag);
    PopulateListView(n.tag, n.key);
}

void frmMailer::mnuSearch_Click() { ShowSearch(); }

void frmMailer::mnuEditSig_Click() {
    if (selectedNode_ <= 0) return;
    modSignatures::EditSignature(nodes_[size_t(selectedNode_ - 1)].diskPath);
}
