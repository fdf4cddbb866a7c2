// The folder tree: built only from the populator's events; clicks list a folder; colours, captions
// and counts from the folders' tag files; the per-folder view markers.
#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/clsCache.h"
#include "mail/model/clsMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedText.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kModule = "frmMailer";
// The two marker names are appended directly to a folder's key, as the view-marker functions at
// the end show.
constexpr const char* kUnreadOnlyMarker = "ShowUnreadOnly.tag";
constexpr const char* kHighOnlyMarker = "ShowUnreadHighOnly.tag";
// Registers the two marker names with the platform layer during static initialisation; the bool
// exists only so that the call runs.
[[maybe_unused]] const bool kOwnNames = platform::AddOwnFileNames({kUnreadOnlyMarker, kHighOnlyMarker});
// A folder listing of more than this many messages shows the archive hint in the status bar.
constexpr int kArchiveHintCount = 1500;

// A folder path with '/' separators and no trailing one.
std::string PlainFolder(const std::string& folder) {
    std::string p = platform::NormalizeSeparators(folder);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Only spaces are trimmed, not tabs. An all-space string gives an empty result.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The low byte is red, the next green and the third blue. For example, 0xFF0000 gives (0, 0, 255),
// which is blue.
QColor FromBgr(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// the populator's folder events

void frmMailer::cMailer_ClearFolders() {
    // Nodes are addressed by 1-based index into nodes_, with 0 meaning none. The tree, the vector,
    // both lookup maps and the selection are cleared together so that no stale index survives.
    TreeView1->clear();
    nodes_.clear();
    nodeByKey_.clear();
    nodeByPath_.clear();
    selectedNode_ = 0;
}

// Parents must arrive before their children, since a parent is looked up among nodes already
// added. The first folder with empty parent text becomes the root (parent 0); later ones with
// empty parent text hang under node 1.
void frmMailer::cMailer_AddFolder(const std::string& NodeText, const std::string& NodeParentText, const std::string&) {
    ErrorTrap trap("cMailer_AddFolder", kModule);
    int parent = 0;
    if (NodeParentText.empty()) {
        parent = nodes_.empty() ? 0 : 1;
    } else {
        // Names are not unique: a folder may share its parent's name, even the root's ("Folders").
        // Of the folders so named, the last added that holds this one on disk is its parent; when
        // none does, the last added.
        const std::string wanted = Trimmed(NodeParentText);
        int named = 0;
        // Searches from the newest node back. The first name match is kept in named, and the
        // search stops at the first match whose disk folder holds a subfolder called NodeText.
        for (int i = int(nodes_.size()); i >= 1 && !parent; --i) {
            if (!systext::EqualNoCase(Trimmed(nodes_[size_t(i - 1)].tag), wanted)) continue;
            if (!named) named = i;
            if (SharedFiles().FolderExists(nodes_[size_t(i - 1)].diskPath + "/" + NodeText)) parent = i;
        }
        if (!parent) parent = named;
        // A parent name that matches no node falls back to the root.
        if (!parent && !nodes_.empty()) parent = 1;
    }

    FolderNode node;
    node.parent = parent;
    node.tag = NodeText;
    node.caption = NodeText;
    node.colour = kWindowTextColour;
    if (parent == 0) {
        node.diskPath = modSubs::MessageStorePath;
    } else {
        // The path below the root: the names from the root's child down to this node.
        std::vector<const std::string*> names{&NodeText};
        // Walks the parent links up to, but not including, the root. For "Work" under "Clients"
        // under the root, names holds Work and Clients, and the path becomes the store path plus
        // "/Clients/Work".
        for (int p = parent; p > 1; p = nodes_[size_t(p - 1)].parent) names.push_back(&nodes_[size_t(p - 1)].tag);
        node.diskPath = modSubs::MessageStorePath;
        for (auto it = names.rbegin(); it != names.rend(); ++it) node.diskPath += "/" + **it;
    }
    node.key = FolderKey(node.diskPath);
    // The item is created under its parent's item, which already exists because a parent's index
    // is always lower than its child's.
    node.item = parent == 0 ? new QTreeWidgetItem(TreeView1) : new QTreeWidgetItem(nodes_[size_t(parent - 1)].item);
    nodes_.push_back(std::move(node));
    const int index = int(nodes_.size());
    // The 1-based index is stored in the item's user data, and NodeIndexOfItem reads it back.
    nodes_.back().item->setData(0, Qt::UserRole, index);
    // emplace keeps an existing entry, so when two folders share a key or disk path, lookups find
    // the one added first.
    nodeByKey_.emplace(nodes_.back().key, index);
    nodeByPath_.emplace(FolderOnDisk(nodes_.back().diskPath), index);
    ApplyNode(index);
}

void frmMailer::cMailer_FinishedAddingFolders() {
    ErrorTrap trap("cMailer_FinishedAddingFolders", kModule);
    // Later listings of the folders (a new folder, a rescan) find the window loaded already.
    const bool loading = !Loaded;
    SharedGraphics().LockWindowUpdate(0);
    cSharedLogging& log = SharedLog();
    log.AddAction("Finished adding folders");

    int inbox = GetNodeIndexFromFolder(modSubs::InboxPath);
    // inboxAttempts_ allows two extra listings. On the first, the folders are only rescanned. On
    // the second, the inbox folder is created and then rescanned. After that the count is 2, so
    // the branch is skipped, "Inbox not found" is logged and node 1 is selected instead.
    if (inbox == 0 && inboxAttempts_ < 2 && cMailer) {
        // First the folder list files are made again from the disk; if the inbox is still missing it
        // is created and the list made once more. The nested listing completes the tree.
        if (++inboxAttempts_ == 1) log.AddAction("Inbox not found, rescanning");
        else if (QDir().mkpath(QFile::decodeName(modSubs::InboxPath.c_str())))
            log.LogEvent("Inbox not found, created " + modSubs::InboxPath);
        else
            log.LogEvent("Inbox not found and " + modSubs::InboxPath + " could not be created");
        cMailer->PopulateFolders(true);
        // This pass ends here; the nested PopulateFolders listing calls this method again when it
        // finishes.
        return;
    }
    if (inbox == 0) {
        log.LogEvent("Inbox not found");
        inbox = nodes_.empty() ? 0 : 1;
    }
    // Reset after success or fallback, so a later listing gets two tries again.
    inboxAttempts_ = 0;
    SelectNode(inbox);

    Loaded = true;
    // The message list stays hidden while the selected folder is listed and is shown again
    // afterwards.
    ListView1->hide();
    log.AddAction("Populating message folder");
    if (selectedNode_ > 0) {
        const FolderNode& n = nodes_[size_t(selectedNode_ - 1)];
        PopulateListView(n.tag, n.key);
    }
    ListView1->show();
    SetNodeColours();
    DisplaySpecialCounts();
    // FinishedLoading is emitted only for the first completed listing, because Loaded was already
    // true for later ones.
    if (loading) emit FinishedLoading();
}

// ---------------------------------------------------------------------------------------------
// the populator's message events

void frmMailer::cMailer_ClearMessages() {
    ClearMessageList();
    SharedDelay().newDoEvents();
}

// The two count arguments are ignored; each message is simply appended.
void frmMailer::cMailer_AddMessage(const MessageRef& cMessage, qint32, qint32) {
    AddMessageToListView(cMessage);
}

void frmMailer::cMailer_SomeUnreadMessages() { ShowNodeAsUnread(); }

void frmMailer::cMailer_NoUnreadMessages() { ShowNodeAsRead(); }

// Only the selected node is marked, because the populator's unread events concern the folder being
// listed.
void frmMailer::ShowNodeAsUnread() {
    if (selectedNode_ <= 0) return;
    nodes_[size_t(selectedNode_ - 1)].bold = true;
    ApplyNode(selectedNode_);
}

void frmMailer::ShowNodeAsRead() {
    if (selectedNode_ <= 0) return;
    FolderNode& n = nodes_[size_t(selectedNode_ - 1)];
    // A view of high-priority unread mail met no unread row, but the folder may still hold
    // ordinary unread mail: its count stands unless the folder itself says otherwise.
    if (listingHighOnly_ && CountUnreadInFolder(n.diskPath) > 0) return;
    n.bold = false;
    ApplyNode(selectedNode_);
    // Removing the unread tag means a later SetNodeColour finds no count and draws the node plain.
    modMailSubs::DeleteUnreadTag(n.diskPath);
}

void frmMailer::cMailer_FinishedAddingMessages(qint32 UnreadCount, qint32) {
    ErrorTrap trap("cMailer_FinishedAddingMessages", kModule);
    // A high-priority-only listing counts only part of the unread mail, so -1 stops
    // CountUnreadInFolder from using it.
    listingUnread_ = listingHighOnly_ ? -1 : UnreadCount;
    listModel_->Flush();
    const std::string key = ShownFolderKey();
    DisplayCount(IsUnreadOnlyFolder(key));
    // The folder's unread state is recounted only for an unfiltered listing, since a tag or search
    // filter lists only some of the rows.
    if (TagFilter.empty() && SearchString.empty()) RecountUnread(ShownFolderDiskPath());
    FillTagCombo();
    const int rows = listModel_->Count();
    if (rows > 0) ListView1->clearSelection();
    ApplyListSortOrder();
    if (rows > 0) {
        // Scrolls to the last row, and SelectAndPreviewLastMsg then selects and previews it.
        ListView1->scrollTo(listModel_->index(rows - 1, 0));
        if (ListView1->isVisible()) FocusList();
    }
    SelectAndPreviewLastMsg();
    ListView1->show();
    if (isVisible()) FocusList();
    ListView1->viewport()->update();
    SharedDelay().newDoEvents();
}

void frmMailer::cMailer_FolderMessageCount(qint32 MessageCount) {
    statusPanels_[0]->setText(QString::number(MessageCount) + QStringLiteral(" messages"));
    // 1501 messages show the archive hint, while 1500 or fewer clear panel 1.
    statusPanels_[1]->setText(MessageCount > kArchiveHintCount
                                  ? QStringLiteral("You can speed the program up by using 'Archive old mail'")
                                  : QString());
    SharedDelay().RegularDoEvents();
}

// ---------------------------------------------------------------------------------------------
// clicks

void frmMailer::NodeClick(int index) { ListNodeAfterClick(index, true); }

// A left click lists the folder; a right click on another folder selects it, pops up the folder
// menu (whose command acts on the new selection) and then lists the folder selected by then.
void frmMailer::ListNodeAfterClick(int index, bool leftClick) {
    // Out-of-range indices are ignored. The tree is disabled for the whole run and any listing
    // under way is stopped before the new folder is selected.
    if (index < 1 || index > NodeCount()) return;
    ErrorTrap trap(leftClick ? "TreeView1_NodeClick" : "TreeView1_MouseDown", kModule);
    cSHAREDSubs subs;
    TreeView1->setEnabled(false);
    SharedDelay().newDoEvents();
    if (cMailer) cMailer->StopPopulating();
    subs.BusyBGmouse();
    SelectNode(index);
    if (leftClick)
        listModel_->SetColumnCaption(
            MessageListModel::ColFrom,
            platform::FromSystemText(SharedLang().GetTranslation(IsOutgoingFolder(nodes_[size_t(index - 1)].key) ? "To" : "From")));
    else
        PopupMenu(mnuRightClickTree);
    // selectedNode_ is read after the popup, because the menu's command may have changed or
    // cleared the selection.
    if (selectedNode_ > 0) {
        const std::string tag = nodes_[size_t(selectedNode_ - 1)].tag, key = nodes_[size_t(selectedNode_ - 1)].key;
        PopulateListView(tag, key);
    }
    subs.NormalMouse();
    if (selectedNode_ > 0) {
        nodes_[size_t(selectedNode_ - 1)].expanded = true;
        nodes_[size_t(selectedNode_ - 1)].item->setExpanded(true);
    }
    TreeView1->setEnabled(true);
    SharedDelay().newDoEvents();
}

void frmMailer::NodeRightClick(int index) {
    // A right click does nothing unless a node is already selected. On the selected node it only
    // shows the menu, without listing the folder again.
    if (selectedNode_ <= 0 || index < 1 || index > NodeCount()) return;
    if (index == selectedNode_) PopupMenu(mnuRightClickTree);
    else ListNodeAfterClick(index, false);
}

void frmMailer::SelectNode(int index) {
    // An out-of-range index clears both the selection and the tree's current item.
    selectedNode_ = index >= 1 && index <= NodeCount() ? index : 0;
    if (selectedNode_) TreeView1->setCurrentItem(nodes_[size_t(selectedNode_ - 1)].item);
    else TreeView1->setCurrentItem(nullptr);
}

int frmMailer::NodeIndexOfItem(const QTreeWidgetItem* item) const {
    if (!item) return 0;
    const int idx = item->data(0, Qt::UserRole).toInt();
    // The stored index must still point back to this very item, so an item from an earlier tree,
    // or any item without an index, gives 0.
    return idx >= 1 && idx <= NodeCount() && nodes_[size_t(idx - 1)].item == item ? idx : 0;
}

// The case-folded form of the plain path. It is used for lookups, for comparisons and as the base
// of the marker file names.
std::string frmMailer::FolderKey(const std::string& folder) { return platform::FoldKey(PlainFolder(folder)); }

std::string frmMailer::FolderOnDisk(const std::string& folder) {
    return PlainFolder(platform::ResolvePath(PlainFolder(folder)));
}

// Paths with different keys are different folders. With the same key, they are the same folder
// only when spelled identically or when both resolve to the same folder on disk.
bool frmMailer::SameFolder(const std::string& a, const std::string& b) {
    const std::string ka = FolderKey(a), kb = FolderKey(b);
    if (ka != kb) return false;
    // Spelled alike is the same folder; spelled in another case it may be another folder of its own.
    const std::string na = PlainFolder(a), nb = PlainFolder(b);
    return na == nb || FolderOnDisk(na) == FolderOnDisk(nb);
}

// Tries the resolved disk path first and then the case-folded key. Returns 0 when neither is
// known.
int frmMailer::GetNodeIndexFromFolder(const std::string& Folder) const {
    if (auto it = nodeByPath_.find(FolderOnDisk(Folder)); it != nodeByPath_.end()) return it->second;
    auto it = nodeByKey_.find(FolderKey(Folder));
    return it == nodeByKey_.end() ? 0 : it->second;
}

bool frmMailer::IsOutgoingFolder(const std::string& folderKey) const {
    return folderKey == FolderKey(modSubs::SentItemsPath) || folderKey == FolderKey(modSubs::OutboxPath);
}

std::string frmMailer::ShownFolderKey() const {
    return selectedNode_ > 0 ? nodes_[size_t(selectedNode_ - 1)].key : std::string();
}

std::string frmMailer::ShownFolderDiskPath() const {
    return selectedNode_ > 0 ? nodes_[size_t(selectedNode_ - 1)].diskPath : std::string();
}

// ---------------------------------------------------------------------------------------------
// colours, captions, counts

void frmMailer::ApplyNode(int index) {
    // Copies the node's caption, boldness and colour onto its item, changing only what differs.
    // The two special colour values follow the tree's palette; any other value is read as BGR.
    const FolderNode& n = nodes_[size_t(index - 1)];
    QTreeWidgetItem* item = n.item;
    const QString caption = QFile::decodeName(n.caption.c_str());
    if (item->text(0) != caption) item->setText(0, caption);
    QFont f = item->font(0);
    if (f.bold() != n.bold) {
        f.setBold(n.bold);
        item->setFont(0, f);
    }
    const QColor colour = n.colour == kWindowTextColour   ? TreeView1->palette().color(QPalette::WindowText)
                          : n.colour == kButtonTextColour ? TreeView1->palette().color(QPalette::ButtonText)
                                                          : FromBgr(n.colour);
    if (item->foreground(0).color() != colour) item->setForeground(0, colour);
}

void frmMailer::SetNodeColours() {
    // SettingColours stops a nested call (for example, one reached during newDoEvents) from
    // starting a second pass. Nothing is coloured before the controls are built.
    if (SettingColours || !controlsBuilt_) return;
    SettingColours = true;
    bool changed = false;
    // SetNodeColour sits left of the ||, so every node is still coloured after the first change
    // sets changed.
    for (int i = 1; i <= NodeCount(); ++i) changed = SetNodeColour(i) || changed;
    if (changed) {
        TreeView1->viewport()->update();
        SharedDelay().newDoEvents();
    }
    SettingColours = false;
}

// Returns whether the node changed. With no unread tag, or a count of zero or less, the node goes
// plain. Otherwise it turns bold with a caption such as "Inbox (3)" and takes a colour from the
// age of its last message.
bool frmMailer::SetNodeColour(int index) {
    if (index < 1 || index > NodeCount()) return false;
    ErrorTrap trap("SetNodeColour", kModule);
    FolderNode& n = nodes_[size_t(index - 1)];
    bool changed = false;
    const int32_t count = modMailSubs::ReadUnreadTag(n.diskPath);
    if (count <= 0) {
        if (n.bold) n.bold = false, changed = true;
        if (n.caption != n.tag) n.caption = n.tag, changed = true;
        if (n.colour != kWindowTextColour) n.colour = kWindowTextColour, changed = true;
        ApplyNode(index);
        return changed;
    }
    if (!n.bold) n.bold = true, changed = true;
    const std::string caption = n.tag + " (" + std::to_string(count) + ")";
    if (n.caption != caption) n.caption = caption, changed = true;

    const long day = modMailSubs::ReadLastMessageTag(n.diskPath);
    // A day number outside this range gives an invalid date, which leaves level 3.
    const QDate date = day < -657434 || day > 2958465 ? QDate() : DateFromDayNumber(day);
    const QDateTime d = date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    const QDateTime now = platform::Now();
    int level = 3;
    if (d.isValid()) {
        // For example, with AgeDays of 30, 7 and 1, a last message 10 days old is not older than
        // 30 days but is at least 7 days old. That gives level 2, which is grey; level 0, the
        // newest, is green.
        if (d < now.addDays(-store_settings::AgeDays(0))) level = 3;
        else if (d <= now.addDays(-store_settings::AgeDays(1))) level = 2;
        else if (d <= now.addDays(-store_settings::AgeDays(2))) level = 1;
        else level = 0;
    }
    static constexpr int32_t kLevelColour[4] = {kGreen, kDarkGrey, kGrey, kLightGrey};
    const int32_t colour = kLevelColour[level];
    if (n.colour != colour) {
        n.colour = colour;
        changed = true;
        if (n.parent == 0) {
            // Reached only when the root's colour changes; the root's own colour is still applied
            // below.
            trap(91);   // the root has no parent to pass the colour to
        } else {
            FolderNode& p = nodes_[size_t(n.parent - 1)];
            bool take = true;
            // The parent takes the child's colour only when the child is newer than the parent's
            // current level. A green parent never changes, while any colour outside the four
            // levels always gives way.
            if (p.colour == kGreen) take = false;
            else if (p.colour == kDarkGrey) take = level == 0;
            else if (p.colour == kGrey) take = level < 2;
            else if (p.colour == kLightGrey) take = level < 3;
            if (take && p.colour != colour) {
                p.colour = colour;
                ApplyNode(n.parent);
            }
        }
    }
    ApplyNode(index);
    return changed;
}

// Connected once for the model. A reset marks the count as stale, so rows inserted during a
// listing do not redraw it until DisplayCount runs again.
void frmMailer::WatchListCount() {
    // A listing under way counts when it has finished; until then the count of the last one stands.
    connect(listModel_, &QAbstractItemModel::modelReset, this, [this] { countShown_ = false; });
    auto recount = [this] {
        if (countShown_) DisplayCount(countUnreadOnly_);
    };
    connect(listModel_, &QAbstractItemModel::rowsInserted, this, recount);
    connect(listModel_, &QAbstractItemModel::rowsRemoved, this, recount);
}

// For example, one unread row in Inbox shows "1 unread message in Inbox", and none shows "No
// unread messages in Inbox".
void frmMailer::DisplayCount(bool UnreadOnly) {
    countShown_ = true;
    countUnreadOnly_ = UnreadOnly;
    const int n = listModel_->Count();
    const std::string q = UnreadOnly ? " unread" : "";
    const std::string f = selectedNode_ > 0 ? nodes_[size_t(selectedNode_ - 1)].tag : std::string();
    std::string text;
    if (n == 0) text = "No" + q + " messages in " + f;
    else if (n == 1) text = "1" + q + " message in " + f;
    else text = std::to_string(n) + q + " messages in " + f;
    statusPanels_[0]->setText(QFile::decodeName(text.c_str()));
}

void frmMailer::DisplaySpecialCounts() {
    ErrorTrap trap("DisplaySpecialCounts", kModule);
    // Stopping first and then starting restarts the two-second countdown from this call.
    Timer1->stop();
    DisplayThisCount(modSubs::OutboxPath);
    Timer1->start(2000);
    SharedDelay().newDoEvents();
}

// Counts the .eml files in the folder and compares their sorted, case-folded names with those seen
// last time. The first call only records them, so nothing is refreshed at start-up.
void frmMailer::DisplayThisCount(const std::string& FolderPath) {
    ErrorTrap trap("DisplayThisCount", kModule);
    FileNameList files;
    if (auto r = SharedFiles().FillFiles(FolderPath, ".eml", files); !r.ok()) trap(r.error());
    const int count = files.Count();
    const int index = GetNodeIndexFromFolder(FolderPath);
    if (index == 0) {
        trap(35601);   // element not found
        return;
    }
    // Mail spooled into the folder by any path (a reply, a bounce, a ticket) shows in its list at
    // once: a change of the files refreshes its cache and, when it is shown, its list.
    std::vector<std::string> names;
    names.reserve(size_t(count));
    for (const std::string& f : files) names.push_back(platform::FoldKey(f));
    std::sort(names.begin(), names.end());
    const bool changed = outboxSeen_ && names != outboxFiles_;
    outboxFiles_ = std::move(names);
    outboxSeen_ = true;
    if (changed) {
        const std::string tag = nodes_[size_t(index - 1)].tag, key = nodes_[size_t(index - 1)].key;
        const std::string diskPath = nodes_[size_t(index - 1)].diskPath;
        if (CacheFor(diskPath) && !store_settings::NoCache()) RescanCache(cSharedFileSubs::AddSlashIfMissing(diskPath), tag);
        // The list is not rebuilt while the populator is still adding messages.
        if (selectedNode_ == index && !(cMailer && cMailer->AddingMessages)) PopulateListView(tag, key);
    }

    FolderNode& n = nodes_[size_t(index - 1)];
    // The caption counts files, not unread mail. For example, two spooled files give "Outbox (2)"
    // in button-text colour, not bold.
    const std::string wanted = count > 0 ? n.tag + " (" + std::to_string(count) + ")" : n.tag;
    if (n.caption != wanted) {
        n.bold = false;
        n.colour = kButtonTextColour;
        n.caption = wanted;
        ApplyNode(index);
    }
}

// Takes the count from three sources in order: a filled cache, then the last listing's count when
// this is the shown folder, and finally the header of every .eml file.
int32_t frmMailer::CountUnreadInFolder(const std::string& FolderPath) {
    if (clsCache* cache = store_settings::NoCache() ? nullptr : CacheFor(FolderPath); cache && cache->CacheFilled()) {
        int32_t n = 0;
        for (int i = 1; i <= cache->MailCol.Count(); ++i) n += cache->MailCol.FlagsAt(i).read ? 0 : 1;
        return n;
    }
    if (listingUnread_ >= 0 && selectedNode_ > 0 && SameFolder(FolderPath, ShownFolderDiskPath())) return listingUnread_;
    // Without a cache the files say it: the read state is a header line of each.
    FileNameList files;
    const std::string folder = cSharedFileSubs::AddSlashIfMissing(FolderPath);
    SharedFiles().FillFiles(folder, ".eml", files);
    int32_t n = 0;
    for (const std::string& f : files) {
        auto rec = modLoadSaveMsg::ReadMessageHeaders(folder + f);
        if (!rec->Filename().empty() && !rec->Read()) ++n;
    }
    return n;
}

// The unread tag is rebuilt from the new count, and a count of zero leaves no tag. SetNodeColour
// then reads that tag to set the selected node's caption and colour.
void frmMailer::RecountUnread(const std::string& FolderPath) {
    const int32_t n = CountUnreadInFolder(FolderPath);
    modMailSubs::DeleteUnreadTag(FolderPath);
    if (selectedNode_ > 0) {
        nodes_[size_t(selectedNode_ - 1)].bold = n > 0;
        ApplyNode(selectedNode_);
    }
    if (n > 0) modMailSubs::CreateUnreadTag(FolderPath, n);
    if (selectedNode_ > 0) SetNodeColour(selectedNode_);
}

// ---------------------------------------------------------------------------------------------
// view markers

void frmMailer::SetUnreadOnlyMarker(const std::string& FolderPath, bool HighOnly) {
    // Writes one marker per call. The two markers are separate files, so setting one does not
    // remove the other; ClearUnreadOnlyMarkers removes both.
    const std::string base = FolderKey(FolderPath);
    if (HighOnly) SharedFiles().WriteTextFile(base + kHighOnlyMarker, "Only show high priority unread messages");
    else SharedFiles().WriteTextFile(base + kUnreadOnlyMarker, "Only show unread messages");
}

void frmMailer::ClearUnreadOnlyMarkers(const std::string& FolderPath) {
    const std::string base = FolderKey(FolderPath);
    SharedFiles().EraseFile(base + kUnreadOnlyMarker);
    SharedFiles().EraseFile(base + kHighOnlyMarker);
}

bool frmMailer::IsUnreadOnlyFolder(const std::string& FolderPath) {
    // An empty path answers false without touching the disk.
    return !FolderPath.empty() && SharedFiles().FileExists(FolderKey(FolderPath) + kUnreadOnlyMarker);
}

bool frmMailer::IsUnreadHighOnlyFolder(const std::string& FolderPath) {
    return !FolderPath.empty() && SharedFiles().FileExists(FolderKey(FolderPath) + kHighOnlyMarker);
}

bool frmMailer::HasUnreadOnlyMarker(const std::string& FolderPath) {
    return IsUnreadOnlyFolder(FolderPath) || IsUnreadHighOnlyFolder(FolderPath);
}

void frmMailer::UpdateUnreadOnlyIcon(bool UnreadOnly, bool HighOnly) {
    // UnreadOnly takes precedence over HighOnly. The key and the drawn circle (blue, red or light
    // grey) follow the same choice.
    unreadImage_ = UnreadOnly ? "unread" : HighOnly ? "unreadhigh" : "readandunread";
    QAction* button = Toolbar1 ? Toolbar1->findChild<QAction*>(QStringLiteral("unread")) : nullptr;
    if (!button) {
        ErrorTrap("UpdateUnreadOnlyIcon", kModule)(35601);
        return;
    }
    button->setProperty("imageKey", QString::fromLatin1(unreadImage_.c_str()));
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(UnreadOnly ? QColor(0, 90, 200) : HighOnly ? QColor(200, 0, 0) : QColor(230, 230, 230));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    // The painter is ended before the pixmap becomes the icon.
    p.end();
    button->setIcon(QIcon(pm));
}
