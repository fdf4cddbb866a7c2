// The message list: listing a folder through the populator, rows, sorting, selection after a
// listing, the delayed tag and search filters, and marking the selected messages.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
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
#include "mail/model/modSubs.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/mSHAREDListViewSortIcon.h"

namespace {
// Module name handed to every ErrorTrap in this file, so its reports are filed under the form's
// name.
constexpr const char* kModule = "frmMailer";
}

// Shared by every frmMailer and flipped on each header click whatever the column, so the direction
// alternates from click to click even when the column changes.
bool frmMailer::SortToggle = false;
int frmMailer::SortColumn = 0;

void frmMailer::PopulateListView(const std::string& FolderName, const std::string& FolderPath) {
    ErrorTrap trap("PopulateListView", kModule);
    // Each listing takes a new serial; after yielding to events, a listing whose serial is no
    // longer the latest stops, so the newest click's folder is the one that fills the list.
    const unsigned long serial = ++listingSerial_;
    ClearMessageList();
    const bool unreadOnly = IsUnreadOnlyFolder(FolderPath);
    const bool highOnly = IsUnreadHighOnlyFolder(FolderPath);
    UpdateUnreadOnlyIcon(unreadOnly, highOnly);
    // A high-only listing counts as such only without unread-only: both flags set gives false
    // here.
    listingHighOnly_ = highOnly && !unreadOnly;
    // -1 marks the unread count as not yet known for this listing.
    listingUnread_ = -1;
    Loaded = true;
    if (!cMailer) return;

    // The folder is the selected node's when the path is its key: another folder may carry the same
    // key, its name differing only in case.
    const int node = selectedNode_ > 0 && nodes_[size_t(selectedNode_ - 1)].key == FolderKey(FolderPath)
                         ? selectedNode_
                         : GetNodeIndexFromFolder(FolderPath);
    // The disk path always ends in a slash, whether it came from the node or from FolderPath
    // itself.
    const std::string diskPath =
        cSharedFileSubs::AddSlashIfMissing(node ? nodes_[size_t(node - 1)].diskPath : FolderPath);
    // With caching on, the list comes from the folder's cache, which is built first when missing;
    // with NoCache the populator reads the folder directly.
    if (!store_settings::NoCache()) {
        clsCache* cache = CacheFor(diskPath);
        if (!cache) {
            SharedLog().AddAction("Unknown cache '" + FolderName + "' in PopulateListView");
            listModel_->SetPlaceholder("Scanning messages...");
            ListView1->selectionModel()->select(listModel_->index(0, 0),
                                                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            // Lets the placeholder paint before the slow fill; a click handled here may start
            // another listing, which the serial check catches.
            SharedDelay().newDoEvents();
            if (serial != listingSerial_) return;
            cache = AddCache(diskPath);
            cache->FillCache(this, FolderName, diskPath);
            // A click while the folder was read has listed another folder meanwhile.
            if (serial != listingSerial_) return;
        }
        // Both routes pass the same four filters: unread-only, high-only, the tag and the search
        // text.
        cMailer->PopulateFromCache(*cache, unreadOnly, highOnly, TagFilter, SearchString);
    } else {
        cMailer->PopulateMessageList(diskPath, unreadOnly, highOnly, TagFilter, SearchString);
    }
}

// Rows come only from messages in the shown folder; any other message is dropped without a row.
void frmMailer::AddMessageToListView(const MessageRef& cMessage) {
    if (!cMessage) return;
    ErrorTrap trap("AddMessageToListView", kModule);
    // The row is made from the values alone; the record itself is made when the row is used.
    const std::string file = cMessage.Filename();
    const std::string folder = cSharedFileSubs::PathOnly(file);
    if (selectedNode_ <= 0) return;
    const std::string shown = ShownFolderDiskPath();
    RowFolder& f = rowFolder_;
    // rowFolder_ keeps the last folder comparison, so a run of messages from one folder costs one
    // SameFolder and one IsOutgoingFolder; it is redone when the file's folder, the shown folder,
    // or the sent-items or outbox path changes.
    if (folder != f.folder || shown != f.shown || modSubs::SentItemsPath != f.sentItems ||
        modSubs::OutboxPath != f.outbox) {
        f = RowFolder{folder, shown, modSubs::SentItemsPath, modSubs::OutboxPath, SameFolder(folder, shown),
                      IsOutgoingFolder(FolderKey(folder))};
    }
    if (!f.shownFolder) return;
    const RecordFlags flags = cMessage.Flags();

    MessageListModel::Row row;
    row.msg = cMessage;
    row.key = platform::FoldKey(file);
    row.colour = cMessage.Colour();
    row.bold = !flags.read;
    row.icon = MessageListModel::IconFor(flags.highPriority, flags.read, flags.replied);
    // In an outgoing folder the row is marked to show the recipient.
    row.recipient = f.outgoing;
    // During a bulk fill rows are appended deferred, with no sorted insert or selection change per
    // row; otherwise the row goes to its sorted place.
    if (cMailer && cMailer->AddingMessages) {
        listModel_->AppendDeferred(std::move(row));
        return;
    }
    bool keyed = true;
    const int at = listModel_->Insert(std::move(row), &keyed);
    if (!keyed) trap(35602);   // another row has this key already
    // The inserted row is deselected, so adding a message never changes what the commands act on.
    ListView1->selectionModel()->select(listModel_->index(at, 0),
                                        QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

// The view is hidden while the model empties and shown again; the preview is cleared so the pane
// never shows a message from the previous list.
void frmMailer::ClearMessageList() {
    ListView1->hide();
    listModel_->Clear();
    ListView1->show();
    SetFontSizes();
    ClearPreview();
}

void frmMailer::ListHeaderClicked(int section) { ListView1_ColumnClick(section); }

// Worked case: from start SortToggle is false, so the first click makes it true and sorts
// descending; the next click on any column sorts ascending.
void frmMailer::ListView1_ColumnClick(int column) {
    ErrorTrap trap("ListView1_ColumnClick", kModule);
    ListView1->hide();
    SortToggle = !SortToggle;
    SortColumn = column;
    const bool descending = SortToggle;
    ListView1->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The size column sorts once, the other way round from the other columns.
    if (column == MessageListModel::ColSize) listModel_->SortBy(SortColumn, !SortToggle, false);
    else listModel_->SortBy(column, descending, true);
    ListView1->show();
    mSHAREDListViewSortIcon::SetListViewSortIcon(ListView1, column);
}

// Resets the view to received ascending without touching SortToggle or SortColumn, so the next
// header click still takes its direction from SortToggle.
void frmMailer::ApplyListSortOrder() {
    ListView1->hide();
    ListView1->header()->setSortIndicator(MessageListModel::ColReceived, Qt::AscendingOrder);
    listModel_->SortBy(MessageListModel::ColReceived, false, true);
    mSHAREDListViewSortIcon::SetListViewSortIcon(ListView1, int(MessageListModel::ColReceived));
    ListView1->show();
}

// Selection comes before the preview because PreviewCurrentRow reads the current row.
void frmMailer::SelectRow(int row) {
    ErrorTrap trap("SelectAndPreviewLastMsg", kModule);
    SelectOnlyRow(row);
    FocusList();
    PreviewCurrentRow();
}

void frmMailer::FocusList() {
    // A listing the filter boxes started leaves the keyboard in the box: the user is still typing.
    const QWidget* typing = QApplication::focusWidget();
    // Focus moves to the list only when nothing has it or it is outside the search box, the tag
    // combo and the combo's children.
    if (!typing || (typing != txtSearchString && typing != cmbTags && !cmbTags->isAncestorOf(typing)))
        ListView1->setFocus();
}

void frmMailer::SelectAndPreviewLastMsg() {
    if (listModel_->Count() > 0) SelectRow(listModel_->Count() - 1);
}

// Index counts from 1: with 5 rows, Index 7 is clamped to 5 and selects row 4, and Index 0 selects
// row 0; no rows clears the pane.
void frmMailer::SelectAndPreviewSpecificMsg(int Index) {
    const int count = listModel_->Count();
    if (Index > count) Index = count;
    // The last row gone (deleted, moved): the pane shows no message the list no longer shows.
    if (count >= 1) SelectRow(std::max(Index, 1) - 1);
    else ClearPreview();
}

std::vector<int> frmMailer::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : ListView1->selectionModel()->selectedRows()) rows.push_back(i.row());
    // Ascending order lets callers walk rows from top to bottom; DragOutData walks them in
    // reverse.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void frmMailer::SetMessageIcon(int row, const clsMessage& Message) {
    listModel_->SetIcon(row, MessageListModel::IconFor(Message.HighPriority, Message.Read(), Message.Replied));
}

// ---------------------------------------------------------------------------------------------
// filters

void frmMailer::FillTagCombo() {
    // FillingTags stops ApplyTagFilter from acting on the change signals the refill raises.
    FillingTags = true;
    cmbTags->clear();
    // The empty first item stands for no tag filter.
    cmbTags->addItem(QString());
    if (cMailer)
        for (const std::string& tag : cMailer->TagsSeen) cmbTags->addItem(platform::FromSystemText(tag));
    // The combo's text is restored to the filter in force, so refilling never changes the filter.
    cmbTags->setEditText(platform::FromSystemText(TagFilter));
    FillingTags = false;
}

void frmMailer::RestartTagTimer() {
    // Each change restarts the timer, so the filter applies only once typing pauses for the
    // timer's interval.
    TimerTags->stop();
    TimerTags->start();
}

void frmMailer::RestartSearchTimer() {
    TimerSearchString->stop();
    TimerSearchString->start();
}

void frmMailer::ApplyTagFilter() {
    // Unchanged text leaves the listing alone; the new filter is stored even with no folder
    // selected and takes effect with the next listing.
    if (FillingTags) return;
    const std::string text = platform::ToSystemText(cmbTags->currentText());
    if (text == TagFilter) return;
    TagFilter = text;
    if (selectedNode_ <= 0) return;
    const FolderNode& n = nodes_[size_t(selectedNode_ - 1)];
    // Copies, so PopulateListView's reference arguments never point into nodes_ while the listing
    // yields to events.
    const std::string tag = n.tag, key = n.key;
    PopulateListView(tag, key);
}

void frmMailer::ApplySearchString() {
    const std::string text = platform::ToSystemText(txtSearchString->text());
    if (text == SearchString) return;
    SearchString = text;
    if (selectedNode_ <= 0) return;
    const FolderNode& n = nodes_[size_t(selectedNode_ - 1)];
    const std::string tag = n.tag, key = n.key;
    PopulateListView(tag, key);
}

// ---------------------------------------------------------------------------------------------
// marking the selected messages: the file first; the cache and the row only once it is saved

void frmMailer::MarkSelectedReadUnread(bool AsRead) {
    // The file is read afresh and saved first; the cache, row text and icon change only after
    // that, so a failed save leaves the list showing what is on disk.
    ErrorTrap trap("MarkSelectedReadUnread", kModule);
    const std::string folder = ShownFolderDiskPath();
    bool marked = false;
    for (int r : SelectedRows()) {
        const std::shared_ptr<clsMessage>& shown = listModel_->RowAt(r).msg;
        if (!shown) continue;
        const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadFullMessage(shown->Filename());
        // An empty filename on the record read back means the file could not be read; trap 53
        // reports it and the row is skipped.
        if (rec->Filename().empty()) {
            trap(53);   // file not found
            continue;
        }
        // A file already in the wanted state is not saved again, but its cache entry and row are
        // still brought in line with it.
        if (rec->Read() != AsRead) {
            rec->setRead(AsRead);
            if (!modLoadSaveMsg::SaveMessage(*rec)) continue;
        }
        MarkMessageInCacheReadUnread(folder, rec->Filename(), AsRead);
        shown->setRead(AsRead);
        listModel_->SetBold(r, !AsRead);
        SetMessageIcon(r, *rec);
        marked = true;
    }
    // Nothing saved, nothing to count again: the folder's files are as they were. The count the
    // listing gave no longer holds.
    if (marked) {
        // Any row changed makes the listing's count stale, so it is marked unknown and the folder
        // recounted from its files.
        listingUnread_ = -1;
        RecountUnread(folder);
    }
}

void frmMailer::MarkPriority(bool HighPriority) {
    ErrorTrap trap("MarkPriority", kModule);
    cSHAREDSubs subs;
    // The busy cursor covers one read and one save per selected row.
    subs.BusyMouse();
    const std::string folder = ShownFolderDiskPath();
    for (int r : SelectedRows()) {
        const std::shared_ptr<clsMessage>& shown = listModel_->RowAt(r).msg;
        // Rows whose shown priority already matches are skipped without reading the file.
        if (!shown || shown->HighPriority == HighPriority) continue;
        const std::shared_ptr<clsMessage> rec = modLoadSaveMsg::ReadFullMessage(shown->Filename());
        if (rec->Filename().empty()) {
            trap(53);
            continue;
        }
        rec->HighPriority = HighPriority;
        // A failed save leaves the cache and the row at their old priority.
        if (!modLoadSaveMsg::SaveMessage(*rec)) continue;
        MarkMessageInCachePriority(folder, rec->Filename(), HighPriority);
        shown->HighPriority = HighPriority;
        SetMessageIcon(r, *rec);
    }
    subs.NormalMouse();
}
