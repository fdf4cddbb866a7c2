// Commands on the stored messages selected in the list or on the message previewed: replied marks,
// junk training, message windows, contacts, source, attachments, filters, delete, and moving them
// to another folder (the drop on the folder tree). Each one changes the message file first; the row,
// the caches and the folders' tag files follow only once the file change succeeded, so a failure
// leaves the window showing what is on the disk.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QTreeWidget>
#include <QTextCursor>
#include <QTextEdit>

#include "mail/editor/frmEmail.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/editor/modContacts.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailerExtras.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "mail/model/TextBits.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kModule = "frmMailer";

// The name a deleted file gets in the deleted-items folder: its own, or with a counter shared by
// the whole delete when that is taken (x.eml, x_1.eml, x_1_2.eml). A name is taken in any case: the
// move refuses a name that another file holds in another case (a read one's lower-case twin).
std::string DeletedTarget(const std::string& file, int& counter) {
    std::string target = cSharedFileSubs::AddSlashIfMissing(modSubs::DeletedPath) + cSharedFileSubs::FileOnly(file);
    while (SharedFiles().FileExists(target)) {
        ++counter;
        std::string name = cSharedFileSubs::FileOnly(target);
        for (size_t p; (p = mail_text::FindNoCase(name, ".eml")) != std::string::npos;) name.erase(p, 4);
        target = cSharedFileSubs::PathOnly(target) + name + "_" + std::to_string(counter) + "." +
                 cSharedFileSubs::ExtOnly(target);
    }
    return target;
}
// The selected rows as they stand when a command starts. Long commands let the window run between
// messages, and a click may list another folder meanwhile: the command goes on with the messages
// picked here, and a row leaves the list only when it is still listed (found by its key).
struct Picked {
    int row;
    std::string key;
    std::shared_ptr<clsMessage> msg;
    bool unread;
    std::string file;   // as it was picked, exact
};
std::vector<Picked> PickRows(const MessageListModel& list, const std::vector<int>& rows) {
    std::vector<Picked> picked;
    picked.reserve(rows.size());
    for (int r : rows) {
        const MessageListModel::Row& row = list.RowAt(r);
        if (row.msg) picked.push_back({r, row.key, row.msg, row.bold, row.msg->Filename()});
    }
    return picked;
}
void RemoveListed(MessageListModel& list, const Picked& p) {
    // The row must still show the file picked, spelled exactly: a folder listed meanwhile may hold a
    // file of the same key (its twin in other capitals), and the second of two twins in one folder
    // has no key.
    auto same = [&](int r) { return r >= 0 && list.RowAt(r).msg && list.RowAt(r).msg->Filename() == p.file; };
    int now = p.key.empty() ? -1 : list.FindKey(p.key);
    if (now >= 0 && !same(now)) return;
    if (p.key.empty())
        for (int r = 0; r < list.Count() && now < 0; ++r)
            if (same(r)) now = r;
    if (now >= 0) list.RemoveAt(now);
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
    return selectedNode_ > 0 && !modSubs::DeletedPath.empty() && SameFolder(ShownFolderDiskPath(), modSubs::DeletedPath);
}

void frmMailer::DeleteSelectedMessages() {
    ErrorTrap trap("DeleteSelectedMessages", kModule);
    if (selectedNode_ <= 0) return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    const bool erase = ShowingDeletedFolder();
    const std::string shownFolder = ShownFolderDiskPath();
    const int sourceNode = selectedNode_;
    const std::vector<int> rows = SelectedRows();
    const std::vector<Picked> picked = PickRows(*listModel_, rows);
    int counter = 0;
    int after = rows.empty() ? 1 : rows.front() + 1;
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        const std::string file = it->msg->Filename();
        if (erase) {
            if (!SharedFiles().EraseFile(file)) {
                SharedLog().AddAction("DeleteSelectedMessages: could not erase " + file);
                continue;
            }
            RemoveMsgFromCache(shownFolder, file);
            RemoveListed(*listModel_, *it);
            SharedDelay().RegularDoEvents();
            continue;
        }
        const std::string target = DeletedTarget(file, counter);
        if (!SharedFiles().MoveFile(file, target) || !SharedFiles().FileExists(target)) {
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
        RemoveListed(*listModel_, *it);
        SharedDelay().RegularDoEvents();
    }
    subs.NormalMouse();
    if (const int node = GetNodeIndexFromFolder(modSubs::DeletedPath)) SetNodeColour(node);
    SetNodeColour(sourceNode);
    if (selectedNode_ == sourceNode) {
        listingUnread_ = -1;   // the count the listing gave no longer holds
        RecountUnread(shownFolder);
    }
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
    const int sourceNode = selectedNode_;
    const std::vector<Picked> picked = PickRows(*listModel_, SelectedRows());
    // The rows leave one by one. A current row that left would hand its place to a neighbour, and the
    // list would lay out and scroll all its rows for each message moved; none is current until the
    // row after the last one moved is chosen at the end.
    ListView1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    int moved = 0;
    int after = 1;
    // The source's cache drops the moved records in one pass before the window may run (a click may
    // list the source from its cache) and at the end: one by one, each would shift the whole cache.
    std::vector<std::string> gone;
    auto dropFromSourceCache = [&] {
        if (clsCache* c = gone.empty() ? nullptr : CacheFor(sourcePath)) c->RemoveByFilenames(gone);
        gone.clear();
    };
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        after = it->row + 1;
        const std::string file = it->msg->Filename();
        const bool unread = it->unread;
        const std::string newPath = modSubs::GetUnusedFilename(
            !unread, targetPath, cSharedFileSubs::FileWithoutExt(cSharedFileSubs::FileOnly(file)), "eml");
        if (!SharedFiles().MoveFile(file, newPath) || !SharedFiles().FileExists(newPath)) {
            // The row, both caches and both counts stay as they are: the file did not move.
            SharedLog().AddAction("MoveSelectedToFolder: could not move " + file + " to " + newPath);
            continue;
        }
        gone.push_back(file);
        const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadMessageHeaders(newPath);
        if (unread) {
            modMailSubs::AddToUnreadTag(targetPath, 1);
            modMailSubs::AddToLastMessageTag(targetPath, *rec);
            modMailSubs::RemoveFromUnreadTag(sourcePath, 1);
        }
        if (CacheFor(targetPath)) AddMsgToCache(rec);
        RemoveListed(*listModel_, *it);
        ++moved;
        if (SharedDelay().PumpDue()) {
            dropFromSourceCache();
            SharedDelay().RegularDoEvents();
        }
    }
    dropFromSourceCache();
    SetNodeColour(sourceNode);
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
        de->setDropAction(Qt::CopyAction);
        de->accept();
        MoveSelectedToFolder(node);
        return true;
    }
    de->acceptProposedAction();
    return true;
}

// ---------------------------------------------------------------------------------------------
// junk training, message windows, contacts, source

void frmMailer::MarkSelectedAsJunkOrNot(bool AsJunk) {
    ErrorTrap trap("MarkSelectedAsJunkOrNot", kModule);
    cSHAREDSubs subs;
    subs.BusyMouse();
    std::vector<std::shared_ptr<clsMessage>> records;
    for (int r : SelectedRows()) {
        const MessageListModel::Row& row = listModel_->RowAt(r);
        if (!row.msg) continue;
        std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadMessageHeaders(row.msg->Filename());
        if (!rec || rec->Filename().empty()) {
            trap(53);
            continue;
        }
        records.push_back(std::move(rec));
    }
    subs.NormalMouse();
    if (records.empty()) return;
    // Training reads the records only: files, rows and caches stay as they are.
    if (JunkTrainer) JunkTrainer(records, AsJunk);
    else if (AsJunk) modMailSubs::MarkAsJunk(records, this);
    else modMailSubs::MarkAsNotJunk(records, this);
    records.clear();
}

// Replies and forwards work on a copy read afresh from the message's file: composing rewrites the
// record it is given, and the record shown must keep its attachments for the menus.
void frmMailer::ReplyToMessage(const std::shared_ptr<clsMessage>& cMessage, bool ReplyToAll, bool UseSender) {
    ErrorTrap trap("ReplyToMessage", kModule);
    if (!cMessage) return;
    if (!cMessage->Filename().empty()) {
        OpenMessageWindow(modEmail::ReplyToFile(cMessage->Filename(), ReplyToAll, UseSender));
        return;
    }
    auto copy = std::make_shared<clsMessage>(*cMessage);
    copy->ClearAttachments();
    auto* w = new frmEmail;
    OpenMessageWindow(w);
    w->ReplyToMessage(copy, ReplyToAll, UseSender);
}

void frmMailer::ForwardMessage(const std::shared_ptr<clsMessage>& cMessage, bool AsAttachment) {
    ErrorTrap trap("ForwardMessage", kModule);
    if (!cMessage) return;
    if (!cMessage->Filename().empty()) {
        OpenMessageWindow(modEmail::ForwardFile(cMessage->Filename(), AsAttachment));
        return;
    }
    auto copy = std::make_shared<clsMessage>(*cMessage);
    copy->ClearAttachments();
    auto* w = new frmEmail;
    OpenMessageWindow(w);
    w->ForwardMessage(copy, AsAttachment);
}

void frmMailer::NewMailMessage() { OpenMessageWindow(modEmail::NewMessage()); }

void frmMailer::OpenSelectedMessage() {
    ErrorTrap trap("ListView1_DblClick", kModule);
    if (SelectedRows().empty()) return;
    MarkSelectedReadUnread(true);
    const QModelIndex cur = ListView1->currentIndex();
    const int row = cur.isValid() ? cur.row() : SelectedRows().front();
    const MessageListModel::Row& r = listModel_->RowAt(row);
    if (!r.msg) return;
    OpenMessageWindow(modEmail::OpenMessageFile(r.msg->Filename()));
}

void frmMailer::ShowBayes() {
    if (ShowBayesWindow) ShowBayesWindow(this);
}

void frmMailer::mnuAddToContacts_Click(int Index) {
    ErrorTrap trap("mnuAddToContacts_Click", kModule);
    if (SelectedRows().empty()) return;
    // The book's entry for that address opens as it stands; only an unknown sender is stored new.
    const bool useFrom = Index == 1 || SharedText().TrimcTrim(modSubs::ExtractEmail(PreviewSender)).empty();
    std::string name = modSubs::ExtractName(PreviewSender);
    if (Index == 1 || SharedText().TrimcTrim(name).empty()) name = modSubs::ExtractName(PreviewFrom);
    const std::string address = modSubs::ExtractEmail(useFrom ? PreviewFrom : PreviewSender);
    if (address.empty()) return;
    modContacts::AddSenderToContacts(name.empty() ? address : "\"" + name + "\" <" + address + ">");
}

void frmMailer::mnuViewSource_Click() {
    ErrorTrap trap("mnuViewSource_Click", kModule);
    const QModelIndex cur = ListView1->currentIndex();
    if (!cur.isValid() || cur.row() >= listModel_->Count()) return;
    const MessageListModel::Row& r = listModel_->RowAt(cur.row());
    const std::string file = r.msg && !r.msg->Filename().empty() ? r.msg->Filename() : r.key;
    if (!ShowInTextEditor || !ShowInTextEditor(file))
        SharedLog().AddAction("mnuViewSource_Click: could not show the source of " + file);
}

void frmMailer::mnuCopySender_Click(int Index) {
    std::string address = modSubs::ExtractEmail(PreviewSender);
    if (Index == 1 || SharedText().TrimcTrim(address).empty()) address = modSubs::ExtractEmail(PreviewFrom);
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(platform::FromSystemText(address));
}

void frmMailer::mnuSaveAllAttach_Click() {
    ErrorTrap trap("mnuSaveAllAttach_Click", kModule);
    cSHAREDSubs subs;
    subs.BusyMouse();
    for (int r : SelectedRows()) {
        const MessageListModel::Row& row = listModel_->RowAt(r);
        if (!row.msg) continue;
        const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadFullMessage(row.msg->Filename());
        if (!rec || rec->Filename().empty()) {
            trap(53);
            continue;
        }
        modAttachments::SaveAttachmentsToStore(*rec);
    }
    subs.NormalMouse();
}

namespace {
// The focused row's file read headers-only or in full; null (logged) when there is none.
std::shared_ptr<clsMessage> FocusedRecord(const QTreeView* list, const MessageListModel* model, bool full,
                                          const ErrorTrap& trap) {
    const QModelIndex cur = list->currentIndex();
    if (!cur.isValid() || cur.row() >= model->Count() || !model->RowAt(cur.row()).msg) {
        trap(91);   // no row has the focus
        return nullptr;
    }
    const std::string file = model->RowAt(cur.row()).msg->Filename();
    std::shared_ptr<clsMessage> rec = full ? modLoadSaveMsg::ReadFullMessage(file) : modLoadSaveMsg::ReadMessageHeaders(file);
    if (!rec || rec->Filename().empty()) {
        trap(53);
        return nullptr;
    }
    return rec;
}
}  // namespace

void frmMailer::mnuCreateFilter_Click(bool Local) {
    ErrorTrap trap(Local ? "mnuCreateLocalFilter_Click" : "mnuCreateFilter_Click", kModule);
    if (auto rec = FocusedRecord(ListView1, listModel_, false, trap)) modMailSubs::CreateFilterFromMessage(*rec, Local);
}

void frmMailer::mnuShowSpamSplit_Click() {
    ErrorTrap trap("mnuShowSpamSplit_Click", kModule);
    if (auto rec = FocusedRecord(ListView1, listModel_, true, trap)) modMailSubs::ShowBayesBreakdown(*rec);
}

void frmMailer::mnuBounce_Click() {
    ErrorTrap trap("mnuBounce_Click", kModule);
    auto rec = FocusedRecord(ListView1, listModel_, true, trap);
    if (!rec) return;
    emit BounceMessage(rec);
    platform::MsgBox(SharedLang().GetTranslation(
                         "Selected message has been bounced. If you change your mind, delete the outbound message "
                         "before you do another 'send/receive mail'"),
                     platform::vbOKOnly, {}, this);
}

void frmMailer::mnuSubmitToSpamcop_Click() {
    ErrorTrap trap("mnuSubmitToSpamcop_Click", kModule);
    if (auto rec = FocusedRecord(ListView1, listModel_, false, trap)) emit SubmitToSpamcop(rec);
}

void frmMailer::mnuOpenInCMS_Click() { frmMailerExtras::mnuOpenInCMS_Click(*this); }
