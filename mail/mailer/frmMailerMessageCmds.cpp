// Commands on the stored messages selected in the list: replied marks, delete, and moving them to
// another folder (the drop on the folder tree). Each one changes the message file first; the row,
// the caches and the folders' tag files follow only once the file change succeeded, so a failure
// leaves the window showing what is on the disk.
#include <QApplication>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QTreeWidget>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMailer";

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The name a deleted file gets in the deleted-items folder: its own, or with a counter shared by
// the whole delete when that is taken (x.eml, x_1.eml, x_1_2.eml).
std::string DeletedTarget(const std::string& file, int& counter) {
    std::string target = cSharedFileSubs::AddSlashIfMissing(modSubs::DeletedPath) + cSharedFileSubs::FileOnly(file);
    while (Exists(target)) {
        ++counter;
        std::string name = cSharedFileSubs::FileOnly(target);
        for (size_t p; (p = name.find(".eml")) != std::string::npos;) name.erase(p, 4);
        target = cSharedFileSubs::PathOnly(target) + name + "_" + std::to_string(counter) + "." +
                 cSharedFileSubs::ExtOnly(target);
    }
    return target;
}
}  // namespace

const char* const frmMailer::kMessageDragType = MessageListModel::kDragType;

void frmMailer::MarkSelectedRepliedOrNot(bool Replied) {
    ErrorTrap trap("MarkSelectedRepliedOrNot", kModule);
    cSHAREDSubs subs;
    subs.BusyMouse();
    for (int r : SelectedRows()) {
        const std::shared_ptr<clsMessage>& shown = listModel_->RowAt(r).msg;
        if (!shown) continue;
        const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadFullMessage(shown->Filename());
        if (rec->Filename().empty()) {
            trap(53);
            continue;
        }
        if (rec->Replied != Replied) {
            rec->Replied = Replied;
            if (!modLoadSaveMsg::SaveMessage(*rec)) {
                SharedLog().AddAction("MarkSelectedRepliedOrNot: could not save " + rec->Filename());
                continue;
            }
            MarkMessageInCacheRepliedOrNot(rec->Filename(), Replied);
        }
        shown->Replied = rec->Replied;
        SetMessageIcon(r, *rec);
    }
    subs.NormalMouse();
}

bool frmMailer::ShowingDeletedFolder() const {
    return selectedNode_ > 0 && !modSubs::DeletedPath.empty() && ShownFolderKey() == FolderKey(modSubs::DeletedPath);
}

void frmMailer::DeleteSelectedMessages() {
    ErrorTrap trap("DeleteSelectedMessages", kModule);
    if (selectedNode_ <= 0) return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    const bool erase = ShowingDeletedFolder();
    const std::string shownFolder = ShownFolderDiskPath();
    const std::vector<int> rows = SelectedRows();
    int counter = 0;
    int after = rows.empty() ? 1 : rows.front() + 1;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int r = *it;
        const std::shared_ptr<clsMessage> shown = listModel_->RowAt(r).msg;
        if (!shown) continue;
        const std::string file = shown->Filename();
        if (erase) {
            if (!SharedFiles().EraseFile(file)) {
                SharedLog().AddAction("DeleteSelectedMessages: could not erase " + file);
                continue;
            }
            RemoveMsgFromCache(shownFolder, file);
            listModel_->RemoveAt(r);
            SharedDelay().RegularDoEvents();
            continue;
        }
        const std::string target = DeletedTarget(file, counter);
        if (!SharedFiles().MoveFile(file, target) || !Exists(target)) {
            SharedLog().AddAction("DeleteSelectedMessages: could not move " + file + " to " + target);
            continue;
        }
        RemoveMsgFromCache(shownFolder, file);
        std::shared_ptr<clsMessage> moved = modLoadSaveMsg::ReadMessageHeaders(target);
        if (!moved->Read()) {
            modMailSubs::RemoveFromUnreadTag(cSharedFileSubs::PathOnly(file), 0);
            // A deleted message is always kept as read.
            moved = modLoadSaveMsg::ReadFullMessage(target);
            moved->setRead(true);
            if (!modLoadSaveMsg::SaveMessage(*moved))
                SharedLog().AddAction("DeleteSelectedMessages: could not mark " + target + " read");
        }
        if (CacheFor(modSubs::DeletedPath)) AddMsgToCache(moved);
        listModel_->RemoveAt(r);
        SharedDelay().RegularDoEvents();
    }
    subs.NormalMouse();
    if (const int node = GetNodeIndexFromFolder(modSubs::DeletedPath)) SetNodeColour(node);
    SetNodeColour(selectedNode_);
    RecountUnread(shownFolder);
    SelectAndPreviewSpecificMsg(after);
}

bool frmMailer::CanDropOnNode(int target) const {
    if (target <= 0 || target > NodeCount()) return false;
    const std::string key = Node(target).key;
    if (key == FolderKey(modSubs::MessageStorePath)) return false;
    if (key == FolderKey(modSubs::OutboxPath) && ShownFolderKey() != FolderKey(modSubs::SentItemsPath)) return false;
    if (key == FolderKey(modSubs::SentItemsPath)) return false;
    if (selectedNode_ > 0 && Node(target).caption == Node(selectedNode_).caption) return false;
    return true;
}

int frmMailer::MoveSelectedToFolder(int target) {
    ErrorTrap trap("MoveSelectedToFolder", kModule);
    if (!CanDropOnNode(target) || selectedNode_ <= 0) return 0;
    const std::string targetPath = Node(target).diskPath;
    const std::string sourcePath = ShownFolderDiskPath();
    const std::vector<int> rows = SelectedRows();
    int moved = 0;
    int after = 1;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int r = *it;
        const MessageListModel::Row& row = listModel_->RowAt(r);
        if (!row.msg) continue;
        after = r + 1;
        const std::string file = row.msg->Filename();
        const bool unread = row.bold;
        const std::string newPath = modSubs::GetUnusedFilename(
            !unread, targetPath, cSharedFileSubs::FileWithoutExt(cSharedFileSubs::FileOnly(file)), "eml");
        if (!SharedFiles().MoveFile(file, newPath) || !Exists(newPath)) {
            // The row, both caches and both counts stay as they are: the file did not move.
            SharedLog().AddAction("MoveSelectedToFolder: could not move " + file + " to " + newPath);
            continue;
        }
        RemoveMsgFromCache(sourcePath, file);
        const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadMessageHeaders(newPath);
        if (unread) {
            modMailSubs::AddToUnreadTag(targetPath, 1);
            modMailSubs::AddToLastMessageTag(targetPath, *rec);
            modMailSubs::RemoveFromUnreadTag(sourcePath, 1);
        }
        if (CacheFor(targetPath)) AddMsgToCache(rec);
        listModel_->RemoveAt(r);
        ++moved;
        SharedDelay().RegularDoEvents();
    }
    SetNodeColour(selectedNode_);
    SetNodeColour(target);
    SelectAndPreviewSpecificMsg(after);
    return moved;
}

bool frmMailer::TreeDragEvent(QEvent* e) {
    if (e->type() != QEvent::DragEnter && e->type() != QEvent::DragMove && e->type() != QEvent::Drop) return false;
    auto* de = static_cast<QDropEvent*>(e);
    // Only the message list's own rows are dropped here; text or files from elsewhere are refused.
    const bool ours = de->mimeData() && de->mimeData()->hasFormat(kMessageDragType);
    const int node = NodeIndexOfItem(TreeView1->itemAt(de->position().toPoint()));
    if (!ours || !CanDropOnNode(node)) {
        de->ignore();
        return true;
    }
    if (e->type() == QEvent::Drop) {
        de->setDropAction(Qt::MoveAction);
        de->accept();
        MoveSelectedToFolder(node);
        return true;
    }
    de->acceptProposedAction();
    return true;
}
