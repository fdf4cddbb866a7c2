// The folder caches: one per folder listed since the window loaded, keyed by the folder's full path
// as it lies on disk (two folders of one name, or of names that differ only in case, are two caches). A change to a stored message is made in its file by the
// caller and mirrored here, so the next listing from the cache shows it.
#include <QTreeView>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "platform/Clock.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMailer";
}

// Looks the folder up by its on-disk form in cacheIndex_, whose values are positions in caches_.
// Gives null when the folder has no cache, whatever the cache setting.
clsCache* frmMailer::CacheFor(const std::string& FolderPath) const {
    auto it = cacheIndex_.find(FolderOnDisk(FolderPath));
    return it == cacheIndex_.end() ? nullptr : caches_[it->second].cache.get();
}

// Every cache update goes through here. It gives null when caching is off. When the folder has no
// cache, it gives null after logging the folder key and the calling member, so the update is
// dropped.
clsCache* frmMailer::FindCache(const std::string& FolderPath, const char* member) const {
    if (store_settings::NoCache()) return nullptr;
    if (clsCache* c = CacheFor(FolderPath)) return c;
    SharedLog().AddAction("Unknown cache '" + FolderKey(FolderPath) + "' in " + member);
    return nullptr;
}

// A repeat call gives the existing cache. The index records caches_.size() before the push, which
// is the new entry's position (with three caches, the fourth maps to 3). Because each cache is
// held by a unique_ptr, handed-out pointers stay valid as caches_ grows.
clsCache* frmMailer::AddCache(const std::string& FolderPath) {
    const std::string key = FolderOnDisk(FolderPath);
    if (auto it = cacheIndex_.find(key); it != cacheIndex_.end()) return caches_[it->second].cache.get();
    cacheIndex_.emplace(key, caches_.size());
    caches_.push_back(CacheEntry{key, std::make_unique<clsCache>()});
    return caches_.back().cache.get();
}

// The folder comes from the path part of the message's own filename; a null message is ignored.
void frmMailer::AddMsgToCache(const std::shared_ptr<clsMessage>& cMessage) {
    if (!cMessage || store_settings::NoCache()) return;
    if (clsCache* c = FindCache(cSharedFileSubs::PathOnly(cMessage->Filename()), "AddMsgToCache"))
        c->AddNewMsg(cMessage);
}

void frmMailer::RemoveMsgFromCache(const std::string& FolderPath, const std::string& MsgFilename) {
    if (clsCache* c = FindCache(FolderPath, "RemoveMsgFromCache")) c->RemoveByFilename(MsgFilename);
}

// The lookup uses DiskPath as given, while the refill gets it with a trailing slash added. A blank
// path is logged with the folder's name, and nothing is scanned.
void frmMailer::RescanCache(const std::string& DiskPath, const std::string& MailFolderName) {
    if (store_settings::NoCache()) return;
    if (DiskPath.empty()) {
        SharedLog().LogEvent("Trying to cache folder " + MailFolderName + " but cache path is blank");
        return;
    }
    if (clsCache* c = FindCache(DiskPath, "RescanCache"))
        c->FillCache(this, MailFolderName, cSharedFileSubs::AddSlashIfMissing(DiskPath));
}

void frmMailer::MarkMessageInCacheReadUnread(const std::string& FolderPath, const std::string& Filename, bool AsRead) {
    if (clsCache* c = FindCache(FolderPath, "MarkMessageInCacheReadUnread")) c->MarkMsgReadUnread(Filename, AsRead);
}

void frmMailer::MarkMessageInCachePriority(const std::string& FolderPath, const std::string& Filename, bool AsHigh) {
    if (clsCache* c = FindCache(FolderPath, "MarkMessageInCachePriority")) c->MarkMsgPriority(Filename, AsHigh);
}

void frmMailer::ChangeMessageInCacheTags(const std::string& FolderPath, const std::string& Filename,
                                         const std::string& NewTags) {
    if (clsCache* c = FindCache(FolderPath, "ChangeMessageInCacheTags")) c->ChangeTags(Filename, NewTags);
}

void frmMailer::MarkMessageInCacheRepliedOrNot(const std::string& Filename, bool Replied) {
    if (clsCache* c = FindCache(cSharedFileSubs::PathOnly(Filename), "MarkMessageInCacheRepliedOrNot"))
        c->MarkMsgRepliedOrNot(Filename, Replied);
}

void frmMailer::AddNewMessage(const std::string& MessageFilename, const std::string& MessagePath,
                              const std::shared_ptr<clsMessage>& cMessage) {
    ErrorTrap trap("AddNewMessage", kModule);
    if (!cMessage) return;
    // All trailing separators are stripped so the path matches folder and node lookups:
    // "Mail/Inbox//" becomes "Mail/Inbox". Unlike FoldersChanged, a path made only of separators
    // ends up empty.
    std::string path = MessagePath;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();

    modMailSubs::AddToUnreadTag(path, 0);
    // A message without a receive date gets the current time before the last-message tag and the
    // cache take it, so both show the same date.
    if (cMessage->ReceiveDate().empty())
        cMessage->setReceiveDate(platform::Now().toString("yyyy-MM-dd HH:mm:ss").toStdString());
    modMailSubs::AddToLastMessageTag(path, *cMessage);
    AddMsgToCache(cMessage);

    // In the shown folder, the message gets its filename and a row, and then the list scrolls to
    // its last row. Otherwise only the folder node's colour is refreshed.
    if (selectedNode_ > 0 && SameFolder(ShownFolderDiskPath(), path)) {
        cMessage->setFilename(MessageFilename);
        AddMessageToListView(cMessage);
        SetNodeColour(selectedNode_);
        if (listModel_->Count() > 0) ListView1->scrollTo(listModel_->index(listModel_->Count() - 1, 0));
    } else if (const int node = GetNodeIndexFromFolder(path)) {
        SetNodeColour(node);
    } else {
        trap(35601);   // no folder node carries the path
    }
    SharedDelay().RegularDoEvents();
}

// The cache is marked first; the listed row then takes its Replied flag and icon from headers read
// back from the file.
void frmMailer::fEmail_MarkReplied(const std::string& Filename) {
    ErrorTrap trap("fEmail_MarkReplied", kModule);
    MarkMessageInCacheRepliedOrNot(Filename, true);
    const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadMessageHeaders(Filename);
    const int row = listModel_->FindKey(Filename);
    if (row < 0) {
        trap(35601);   // the replied message is not listed
        return;
    }
    if (const auto& shown = listModel_->RowAt(row).msg) shown->Replied = rec->Replied;
    SetMessageIcon(row, *rec);
}

// Trailing separators are removed, but one character always stays, so "/" remains "/". Only
// folders that already have a cache are rescanned, and none is created. The shown listing is
// rebuilt once, after the loop.
void frmMailer::FoldersChanged(const std::vector<std::string>& folders) {
    ErrorTrap trap("FoldersChanged", kModule);
    bool shownChanged = false;
    for (std::string path : folders) {
        while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
        if (path.empty()) continue;
        const int node = GetNodeIndexFromFolder(path);
        // CacheFor is used rather than FindCache because a changed folder without a cache is
        // normal and should not be logged.
        if (clsCache* c = store_settings::NoCache() ? nullptr : CacheFor(path))
            RescanCache(path, c->MailFolderName());
        // The count follows the cache just made again (or the folder itself without one).
        const int32_t unread = CountUnreadInFolder(path);
        modMailSubs::DeleteUnreadTag(path);
        if (unread > 0) modMailSubs::CreateUnreadTag(path, unread);
        if (node) SetNodeColour(node);
        if (selectedNode_ > 0 && SameFolder(ShownFolderDiskPath(), path)) shownChanged = true;
    }
    if (shownChanged) {
        listingUnread_ = -1;   // the count the listing gave no longer holds
        const FolderNode& shown = Node(selectedNode_);
        PopulateListView(shown.tag, shown.key);
    }
}

// Refills every cache from the path and folder name it stores, then rebuilds the folder tree and
// recolours all nodes. A cache with a blank path is logged and skipped.
void frmMailer::RescanAllCaches() {
    ErrorTrap trap("RescanAllCaches", kModule);
    if (store_settings::NoCache()) return;
    cSHAREDSubs subs;
    subs.BusyMouse();
    for (size_t i = 0; i < caches_.size(); ++i) {
        clsCache& c = *caches_[i].cache;
        if (c.Path().empty()) {
            SharedLog().LogEvent("Cache.path blank in RescanAllCaches");
            continue;
        }
        // The copies are taken first so the arguments stay fixed while FillCache refills the cache
        // they came from.
        const std::string path = c.Path(), name = c.MailFolderName();
        c.FillCache(this, name, path);
    }
    if (cMailer) cMailer->PopulateFolders(true);
    SetNodeColours();
    subs.NormalMouse();
}
