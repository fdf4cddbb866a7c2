#pragma once
// The mailer window: the stored mail by folder, as a folder tree beside a message list and a
// preview pane, with a copy of the server-mail list and the reminder list. It never moves mail
// itself; every transfer is a request to the scanner window, raised as one of its signals.
//
// The window is built in several source files, one a concern:
//   frmMailer.cpp        controls, load, layout state, the pane arrangement, hiding and unloading
//   frmMailerTree.cpp    the folder tree from the populator's events, clicks, colours, counts, markers
//   frmMailerCache.cpp   the folder caches, new messages, reply marks
//   frmMailerList.cpp    the message list: rows, listing, sorting, selection, filters, read and priority
//   frmMailerServerStrip.cpp  the server strip's menu with its per-account entries
//   frmMailerPreview.cpp the preview pane
// Sizes are in twips, as the settings file stores them; controls are placed in pixels through the
// one conversion of cSharedGraphicsAPI.
#include <QIcon>
#include <QPersistentModelIndex>
#include <QWidget>
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mail/model/MessageRef.h"
#include "mail/model/StatusTextParent.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QAction;
class QStatusBar;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class PictureBox;
class clsCache;
class frmSearch;
class clsMailer;
class clsMessage;
class MessageListModel;

class frmMailer : public QWidget, public StatusTextParent {
    Q_OBJECT
public:
    explicit frmMailer(QWidget* parent = nullptr);
    ~frmMailer() override;

    // ---- the scanner window's side ----
    // The window has loaded and its folder list is in; the scanner window calls into it only then.
    bool Loaded = false;
    // Declared for the unread count of the folder shown; nothing keeps it.
    int32_t UnreadInCurrentFolder = 0;

    // Set by the start-up when the reminder component could not be created: no calendar button.
    static bool RemindersUnavailable;
    // Pops up a menu at the mouse and returns when it closed (tests answer it instead).
    std::function<void(QMenu*)> PopupMenu;

    // Loads the window on the first call (the load sequence shows it); shows it afterwards.
    void ShowMailer();
    // Showing the window makes its controls first.
    void setVisible(bool visible) override;
    bool FormLoaded() const { return formLoaded_; }
    // A message the scanner window has just stored: tag files, cache, list and folder colour.
    void AddNewMessage(const std::string& MessageFilename, const std::string& MessagePath,
                       const std::shared_ptr<clsMessage>& cMessage);
    // Recolours every folder node from its tag files.
    void SetNodeColours();
    void SetFontSizes();
    // Hides the window, writes the changed caches and unloads it (shut-down).
    void UnloadNowPlease();
    // Writes every filled cache that changed to its folder's cache.xml (also at the end of a
    // desktop session).
    void WriteCaches();

    // ---- status bar (also for the store's progress texts) ----
    bool ShowStatusText(const std::string& text) override;
    std::string StatusPanelText(int panel) const;   // 1 or 2

    // ---- layout state (twips) ----
    float TreeViewWidth = 2580;
    float TreeViewHeight = 0;
    float ListViewHeight = 0;
    float MessageViewHeight = 0;
    float ServerListHeight = 0;
    bool HorDragging = false;
    int HorDragIndex = 0;
    float HorDragOffset = 0;
    bool VertDragging = false;
    float VertDragOffset = 0;

    void ResizeControls();
    void FillListWidth();
    void FillEventsWidth();
    void SaveWindowSizes();
    void HideForm();
    // Leaving the program from this window, once no question stopped it: the layout and the column
    // widths are stored and the window goes from view.
    void LeaveForQuit();
    // Whether the window, closed by the user, may just hide: something brings it back (the tray
    // icon, or the scanner window in view). Without that, its close box and "Close Mailer" quit the
    // program, asking what Quit asks. Set by the opener; unset, closing hides.
    static std::function<bool()> MayHideOnClose;
    // What leaving the program stores, for a session end that never unloads the window: the layout
    // sizes, the window's size, place and state, and the message list's column widths.
    void SaveLayoutAtSessionEnd();

    // ---- folder tree ----
    struct FolderNode {
        QTreeWidgetItem* item = nullptr;
        int parent = 0;          // node index, 0 for the root
        std::string tag;         // the folder's own name, as reported
        std::string key;         // the folder's full path, case-folded, no trailing '/'
        std::string diskPath;    // the same path with the case it has on disk
        std::string caption;     // the text shown
        bool bold = false;
        int32_t colour = -1;     // 0x00BBGGRR, or one of the system colours below
        bool expanded = false;
    };
    static constexpr int32_t kWindowTextColour = -1;
    static constexpr int32_t kButtonTextColour = -2;
    static constexpr int32_t kGreen = 0x008000, kDarkGrey = 0x595959, kGrey = 0x808080, kLightGrey = 0xA7A7A7;

    int NodeCount() const { return int(nodes_.size()); }
    const FolderNode& Node(int index) const { return nodes_.at(size_t(index - 1)); }   // from 1
    int SelectedNode() const { return selectedNode_; }                                  // 0: none
    // The node of the folder's path (trailing separator ignored): the folder that lies on disk under
    // that path, else the first whose key equals it case-blind; 0 when none.
    int GetNodeIndexFromFolder(const std::string& Folder) const;
    // A folder path as nodes are keyed: '/' separators, no trailing one, case-folded.
    static std::string FolderKey(const std::string& Folder);
    // The folder as it lies on disk ('/' separators, no trailing one): two folders whose names
    // differ only in case are two folders, each with its own cache and rows.
    static std::string FolderOnDisk(const std::string& Folder);
    static bool SameFolder(const std::string& a, const std::string& b);
    // A left click on a node: lists that folder.
    void NodeClick(int index);
    // A right click on a node (the folder menu pops up; it is answered before the listing runs).
    void NodeRightClick(int index);
    bool SetNodeColour(int index);
    void DisplayCount(bool UnreadOnly);
    // Keeps the shown count true while rows come and go after a listing (new mail, move, delete).
    void WatchListCount();
    void DisplaySpecialCounts();
    void RecountUnread(const std::string& FolderPath);

    // Per-folder view markers: a file beside the folder named by its key.
    static void SetUnreadOnlyMarker(const std::string& FolderPath, bool HighOnly);
    static void ClearUnreadOnlyMarkers(const std::string& FolderPath);
    static bool IsUnreadOnlyFolder(const std::string& FolderPath);
    static bool IsUnreadHighOnlyFolder(const std::string& FolderPath);
    static bool HasUnreadOnlyMarker(const std::string& FolderPath);
    void UpdateUnreadOnlyIcon(bool UnreadOnly, bool HighOnly);
    std::string UnreadButtonImage() const { return unreadImage_; }

    // ---- folder caches ----
    // The cache of a folder by its path (the folder on disk); null when the folder was not listed yet.
    clsCache* CacheFor(const std::string& FolderPath) const;
    int CacheCount() const { return int(caches_.size()); }
    void AddMsgToCache(const std::shared_ptr<clsMessage>& cMessage);
    void RemoveMsgFromCache(const std::string& FolderPath, const std::string& MsgFilename);
    void RescanCache(const std::string& DiskPath, const std::string& MailFolderName);
    void MarkMessageInCacheReadUnread(const std::string& FolderPath, const std::string& Filename, bool AsRead);
    void MarkMessageInCachePriority(const std::string& FolderPath, const std::string& Filename, bool AsHigh);
    void ChangeMessageInCacheTags(const std::string& FolderPath, const std::string& Filename, const std::string& NewTags);
    void MarkMessageInCacheRepliedOrNot(const std::string& Filename, bool Replied);
    void RescanAllCaches();
    // Messages were moved by another window: the folders' caches, unread counts and, when one of
    // them is shown, the listing are made again.
    void FoldersChanged(const std::vector<std::string>& folders);
    // The mail-store tools of the settings menu and the folder menu. Archive and import rescan the
    // folder caches when they moved or copied anything.
    void ShowArchive();
    void ShowImportMail();
    void DoMailMerge();
    frmSearch* ShowSearch();
    // The message window that was opened last reports a sent reply.
    void fEmail_MarkReplied(const std::string& Filename);

    // ---- message list ----
    MessageListModel* ListModel() const { return listModel_; }
    QTreeView* MessageList() const { return ListView1; }
    std::string TagFilter;
    std::string SearchString;
    bool FillingTags = false;
    static bool SortToggle;
    static int SortColumn;

    void PopulateListView(const std::string& FolderName, const std::string& FolderPath);
    void AddMessageToListView(const MessageRef& cMessage);
    void ClearMessageList();
    void ListView1_ColumnClick(int column);
    void ApplyListSortOrder();
    void SelectAndPreviewLastMsg();
    void SelectAndPreviewSpecificMsg(int Index);   // from 1
    void FillTagCombo();
    void RestartTagTimer();
    void RestartSearchTimer();
    void ApplyTagFilter();
    void ApplySearchString();
    std::vector<int> SelectedRows() const;   // list positions from 0, in list order
    // Marks every selected message read or unread: the file first, then the cache and the row.
    void MarkSelectedReadUnread(bool AsRead);
    void MarkPriority(bool HighPriority);
    void MarkSelectedHighPriority() { MarkPriority(true); }
    void MarkSelectedNormalPriority() { MarkPriority(false); }
    // Marks every selected message replied or not: the file first, then the cache and the icon.
    void MarkSelectedRepliedOrNot(bool Replied);
    // The Delete key: the selected messages move to the deleted-items folder; inside that folder
    // itself (its full path, case-blind) they are erased for good.
    void DeleteSelectedMessages();
    bool ShowingDeletedFolder() const;
    // Moving the selected messages to the folder of a tree node (the drop on the tree). A message
    // whose file cannot be moved keeps its row, caches and counts. Returns the number moved.
    bool CanDropOnNode(int target) const;
    int MoveSelectedToFolder(int target);
    // The drag type of the message list's own rows; a drop of anything else moves nothing.
    static const char* const kMessageDragType;

    // ---- folder commands (frmMailerFolderCmds.cpp) ----
    // The new-folder dialog with Parent ("/Inbox/", or empty) preselected; the folder is made under
    // the parent the user chose and the tree is listed again from the disk.
    void AddFolder(const std::string& Parent);
    // The folder menu's "New Folder": AddFolder with the selected node's path below the root.
    void mnuNewFolder_Click();
    // The selected node's path as the parent list shows it ("/Inbox/Sub/"; "Folders/" for the root).
    std::string NodeParentText(int index) const;
    void RescanSingleFolder();
    void mnuSearch_Click();
    void mnuEditSig_Click();

    // ---- message commands (frmMailerMessageCmds.cpp) ----
    void MarkSelectedAsJunkOrNot(bool AsJunk);
    void ReplyToMessage(const std::shared_ptr<clsMessage>& cMessage, bool ReplyToAll, bool UseSender);
    void ForwardMessage(const std::shared_ptr<clsMessage>& cMessage, bool AsAttachment);
    void NewMailMessage();
    void OpenSelectedMessage();   // the list's double click: marks read, opens a message window
    void ShowBayes();
    void mnuAddToContacts_Click(int Index);
    void mnuViewSource_Click();
    void mnuCopySender_Click(int Index);
    void mnuSaveAllAttach_Click();
    void mnuCreateFilter_Click(bool Local);
    void mnuShowSpamSplit_Click();
    void mnuBounce_Click();
    void mnuSubmitToSpamcop_Click();
    void mnuOpenInCMS_Click();
    // How the source of a message file is shown: in the desktop's plain-text editor, the file name
    // as one argument (never a shell line); tests replace it.
    std::function<bool(const std::string& file)> ShowInTextEditor;
    // Trains the classifier with the gathered records (a confirmation first); tests replace it.
    std::function<void(std::vector<std::shared_ptr<clsMessage>>& Messages, bool AsJunk)> JunkTrainer;

    // ---- tags (frmMailerTags.cpp) ----
    void ChangeSelectedMsgTags();
    void AddTagsToSelectedMsgs();
    void AddMessageTags(const std::string& Folder, const std::string& File, const std::string& AddedTags);
    void SetMessageTags(const std::string& Folder, const std::string& File, const std::string& NewTags);

    // ---- local filters over stored mail (frmMailerLocalFilters.cpp) ----
    void ApplyLocalFilters();

    // ---- the list's keys, mouse, context menu and drag (frmMailerListInput.cpp) ----
    QMenu* ListMenu() const { return mnuRightClickList; }
    // Pops up the list's menu for the row at a list position (a right click there).
    void ListView1_RightClick(int row);
    // The paths of the selected rows, last row first, as a drag out of the list offers them.
    QMimeData* DragOutData() const;
    // The preview's "Move selected text to duplicate of email".
    void mnuDupeEmail_Click();
    QTextEdit* PreviewText() const { return txtMessage; }

    // ---- preview pane (its behaviour lives in frmMailerPreview.cpp) ----
    // Shows the message of the current row when it is selected; empties the pane otherwise.
    void MessagePreview();
    // MessagePreview, unless the pane shows the current row's message already.
    void PreviewCurrentRow();
    // Empties the pane (no row to show).
    void ClearPreview();
    // The message shown last, kept for the commands that act on it even after the list changed.
    std::shared_ptr<clsMessage> cPreviewMessage;
    std::string PreviewSender;   // its Sender, or its From when it has no Sender
    std::string PreviewFrom;
    // The texts printed on the header (two lines) and footer (one line), as shown.
    const std::vector<std::string>& PreviewHeaderLines() const { return headerLines_; }
    const std::string& PreviewFooterLine() const { return footerLine_; }
    // Opens a link of the preview text: web and FTP addresses through the safe opener, mail
    // addresses in a message window of our own; anything else is refused and logged. Returns what
    // was done: "web", "mail" or "refused".
    std::string OpenLink(const std::string& Link);
    // Opens the link under a text position of the preview (a click); false when none is there.
    bool OpenLinkAt(int position);
    // A mouse button released over the preview text: a plain left click on a marked link follows it,
    // one at a time; a Shift-click selects text instead.
    void txtMessage_MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);
    // How web addresses are handed on (the safe opener unless replaced, tests); how a mail address
    // opens its message window (a new message window unless replaced, tests).
    std::function<bool(const std::string&)> WebOpener;
    std::function<void(const std::string&)> MailOpener;
    void mnuAttach_Click(int Index);
    void mnuSaveAttach_Click();
    QMenu* AttachmentsMenu() const { return mnuAttachments; }

    // ---- commands of the toolbars and keys (frmMailerCommands.cpp) ----
    void Toolbar1_ButtonClick(const std::string& key);
    void Toolbar1_ButtonMenuClick(const std::string& parentKey, const std::string& entryKey);
    // The message window opened last from this window; its replied marks reach this window.
    QWidget* LastMessageWindow() const { return fEmail_; }

    // ---- server strip and reminder list ----
    QTreeWidget* ServerMailList() const { return ListServerMail; }   // filled by the scanner window
    QTreeWidget* EventsList() const { return ListEvents; }
    void SetupAccountMenus();
    static constexpr int kAccountSlots = 19;
    // The scan pictures beside the server list: the stop picture goes on, then the request is raised.
    void StartScan();
    void StartScanDel();
    // Asks the scanner window for the selected server-list row's message (nothing without a key).
    void ReadSelectedServerMessage();
    // The server-list menu's mark and block entries: the selected rows' keys go to the scanner window.
    void MarkServerSelectedAsJunkOrNot(bool AsJunk);
    void BlockOrUnblockSelectedRecips(bool Unblock);
    // The keys of the selected server-list rows, in list order (rows without one are passed over).
    std::vector<std::string> SelectedServerKeys() const;
    // The reminder list from the component's text of all events (one "days,date,description" line each).
    void ShowEvents(const std::string& AllEvents);

    // ---- transfers (frmMailerTransfer.cpp) ----
    // The scanner window's notifications: a scan or download ended, an upload ended, a progress text.
    void NotifyFinishedGettingMail(const std::string& msg);
    void NotifyFinishedSendingMail(const std::string& msg);
    void ShowProgressMsg(const std::string& ProgressMsg);
    void UploadComplete();
    // The scanner window's icon, which the window shows whenever no transfer flashes it.
    QIcon ScannerIcon;
    bool IconFlashing() const;
    int FlashPhase() const { return flashPhase_; }
    // The picture a main-toolbar button shows now, by its picture key ("stop", "sendreceive", ...).
    std::string ButtonPicture(const std::string& key) const;
    // True while the scan picture (or the scan-and-delete picture) shows the stop picture.
    bool ScanPictureStopped(bool del) const;

    // ---- other commands (frmMailerCommands.cpp) ----
    // Shows unread mail only, high-priority unread only (Ctrl) or everything, and lists the folder again.
    void ToggleUnreadView();
    // Prints every selected message, each as a job of its own, after the printer was chosen.
    void PrintSelected();
    // Ctrl was held at the last key-down while a message row was selected.
    bool CtrlFlag() const { return ctrlFlag_; }
    // The spam-training window, the filter editors and the archive window belong to the program:
    // the opener sets these (a missing one leaves its entry inert).
    static std::function<void(QWidget*)> ShowBayesWindow;
    static std::function<void(bool Local, QWidget*)> EditFilterSet;

signals:
    // Requests to the scanner window, in their declared order.
    void ShowZorbel();
    void DownloadMail();
    void DownloadMailNoUpload();
    void DLWithClear();
    void DLFrom(int ButtonMenuTag);
    void UploadMail();
    void ShowScanner();
    void ShowSettings();
    void UpDownWithClear();
    void UpDownWithClearFrom(int ButtonMenuTag);
    void ReadServerMessage(const std::string& MsgID);
    void SubmitToSpamcop(const std::shared_ptr<clsMessage>& cMessage);
    void QuitProg();
    void BounceMessage(const std::shared_ptr<clsMessage>& cMessage);
    void SendRcvDel();
    void SendRcvDelSpecific(int AccountNum);
    void Scan();
    void ScanSpecific(int AccountNum);
    void ScanDel();
    void ScanDelSpecific(int AccountNum);
    // The rows are named by their keys (Message-IDs), which stay true after rows go.
    void MarkServerMail(bool AsJunk, const std::vector<std::string>& cMessageKeys);
    void BlockOrUnblockRecip(bool Unblock, const std::vector<std::string>& cMessageKeys);
    // The window has just loaded (its folder list is in, Loaded is set), by whatever road it was
    // first shown: what the scanner window keeps for it can be handed over now.
    void FinishedLoading();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The close box and "Close Mailer": hide, or quit where nothing could bring the window back.
    void CloseMailer();
    // Asks the scanner window to run the shut-down.
    void AskToQuit();

    // ---- controls (objectName = member name) ----
    void CreateControls();
    void CreateMenus();
    QToolBar* Toolbar1 = nullptr;
    QToolBar* Toolbar2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 2> statusPanels_{};
    QTreeWidget* TreeView1 = nullptr;
    QTreeView* ListView1 = nullptr;
    MessageListModel* listModel_ = nullptr;
    QTreeWidget* ListViewBackup = nullptr;
    QTreeWidget* ListServerMail = nullptr;
    QTreeWidget* ListEvents = nullptr;
    QFrame* picMsg = nullptr;
    PictureBox* picMailHeader = nullptr;
    PictureBox* picMailFooter = nullptr;
    QTextEdit* txtMessage = nullptr;
    QTextEdit* txtHider = nullptr;
    QComboBox* cmbTags = nullptr;
    QLineEdit* txtSearchString = nullptr;
    QLabel* lblMessageListStatus = nullptr;
    QLabel* imgScan = nullptr;
    QLabel* imgScanDel = nullptr;
    QLabel* imgScanPic = nullptr;
    QLabel* imgDelPic = nullptr;
    QLabel* imgStop = nullptr;
    QFrame* imgVertDivide = nullptr;
    std::array<QFrame*, 3> imgHorDivide{};
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* TimerSearchString = nullptr;
    QTimer* TimerTags = nullptr;
    QMenu* mnuRightClickTree = nullptr;
    QMenu* mnuRightClickList = nullptr;
    QMenu* mnuPreview = nullptr;
    QMenu* mnuServer = nullptr;
    QMenu* mnuSuggestion = nullptr;
    QMenu* mnuAttachments = nullptr;
    std::vector<QAction*> mnuAttach;
    std::vector<std::string> headerLines_;
    std::string footerLine_;
    QPersistentModelIndex previewedRow_;   // the row whose message the pane shows
    void CreatePreviewMenus();
    void CreateCommands();
    void OpenMessageWindow(QWidget* window);
    QWidget* fEmail_ = nullptr;
    // Gives the list the keyboard unless the user is typing in a filter box.
    void FocusList();
    bool linkClickRunning_ = false;   // a link click is being followed
    void DrawPreviewHeader(const clsMessage& cMessage);
    void DrawPreviewFooter(const clsMessage& cMessage);
    void PlaceAttachmentsButton();
    void WritePreviewBody(const clsMessage& cMessage);
    // ---- transfers and server strip ----
    void StartIconFlash();
    void StopIconFlash();
    void Timer2_Timer();
    void SetButtonPicture(const char* key, const char* picture);
    void CreateServerStripCommands();
    void ShowStopPicture(QLabel* picture);   // a scan runs: its picture turns into the stop picture
    int flashPhase_ = 0;
    bool ctrlFlag_ = false;
    std::array<QMenu*, 4> accountMenus_{};   // scan, clear junk, get mail, get mail and clear junk
    std::array<std::array<QAction*, kAccountSlots + 1>, 4> accountEntries_{};   // [menu][account 0..19]

    // ---- load, layout ----
    void Form_Load();
    void EnsureControls();
    void Form_Unload();
    void DisplayHorDragResult();
    void DisplayVertDragResult();
    bool DividerMouse(QObject* watched, QEvent* e);
    // Twips <-> pixels of this window.
    double Tpp() const;
    float TwipsTop(const QWidget* w) const;
    float TwipsLeft(const QWidget* w) const;
    float TwipsWidth(const QWidget* w) const;
    float TwipsHeight(const QWidget* w) const;
    void Place(QWidget* w, double left, double top, double width, double height) const;
    void SetOuterSize(double widthTwips, double heightTwips);
    void MoveOuter(int x, int y);   // the frame's top-left corner, in pixels
    double OuterWidth() const;
    double OuterHeight() const;
    int WindowStateNumber() const;   // 0 normal, 1 minimised, 2 maximised
    void PlaceFixedBars();
    bool formLoaded_ = false;
    bool controlsBuilt_ = false;
    bool loading_ = false;
    bool sizing_ = false;
    bool unloading_ = false;
    // The subject column's own width (the design's, the stored one, or where the user dragged it),
    // in pixels; the room the other columns leave widens it only while the list has that room.
    int subjectWidth_ = 0;
    // The reminder list's columns, and the event's own width where the user dragged it (0 until then:
    // its caption's width).
    static constexpr int kEventsDays = 0, kEventsText = 1, kEventsDate = 2;
    int eventWidth_ = 0;
    bool fillingList_ = false;
    void FillColumn(QTreeView* list, int column, int ownWidth);
    void SaveColumnWidths();

    // ---- folder tree ----
    void cMailer_ClearFolders();
    void cMailer_AddFolder(const std::string& NodeText, const std::string& NodeParentText,
                           const std::string& DiskPathNotWorking);
    void cMailer_FinishedAddingFolders();
    void cMailer_ClearMessages();
    void cMailer_AddMessage(const MessageRef& cMessage, qint32 CurrentCount, qint32 TotalCount);
    void cMailer_SomeUnreadMessages();
    void cMailer_NoUnreadMessages();
    void cMailer_FinishedAddingMessages(qint32 UnreadCount, qint32 MostRecentUnread);
    void cMailer_FolderMessageCount(qint32 MessageCount);
    void ShowNodeAsRead();
    void ShowNodeAsUnread();
    void SelectNode(int index);
    void ApplyNode(int index);   // the node's caption, bold state and colour to its tree item
    void ListNodeAfterClick(int index, bool leftClick);
    void DisplayThisCount(const std::string& FolderPath);
    int32_t CountUnreadInFolder(const std::string& FolderPath);
    int NodeIndexOfItem(const QTreeWidgetItem* item) const;
    std::unique_ptr<clsMailer> cMailer;
    std::vector<FolderNode> nodes_;
    std::unordered_map<std::string, int> nodeByKey_;
    std::unordered_map<std::string, int> nodeByPath_;   // by FolderOnDisk of the node's path
    int selectedNode_ = 0;
    bool SettingColours = false;
    int inboxAttempts_ = 0;
    int folderListingDepth_ = 0;
    std::string unreadImage_ = "readandunread";
    std::vector<std::string> outboxFiles_;   // folded names seen at the last outbox count
    bool outboxSeen_ = false;
    unsigned long listingSerial_ = 0;        // counts folder listings; a pumped one sees a newer start
    int32_t listingUnread_ = -1;
    bool countShown_ = false;                // the status bar counts the rows of a finished listing
    bool countUnreadOnly_ = false;
    bool listingHighOnly_ = false;           // the last listing showed high-priority unread mail only             // the populator's unread count of the last listing

    // ---- folder caches ----
    struct CacheEntry {
        std::string key;   // the folder on disk
        std::unique_ptr<clsCache> cache;
    };
    clsCache* FindCache(const std::string& FolderPath, const char* member) const;
    clsCache* AddCache(const std::string& FolderPath);
    std::vector<CacheEntry> caches_;
    std::unordered_map<std::string, size_t> cacheIndex_;
    // What a row's folder was found to be, for the folder and paths it was found with: the rows of
    // a listing all lie in one folder, and its tests fold whole paths.
    struct RowFolder {
        std::string folder, shown, sentItems, outbox;
        bool shownFolder = false, outgoing = false;
    };
    RowFolder rowFolder_;

    // ---- message list ----
    void ListHeaderClicked(int section);
    void SelectRow(int row);
    void SetMessageIcon(int row, const clsMessage& Message);
    bool IsOutgoingFolder(const std::string& folderKey) const;
    std::string ShownFolderKey() const;
    std::string ShownFolderDiskPath() const;
    bool TreeDragEvent(QEvent* e);   // drag over and drop on the folder tree
    void CreateMessageCommands();   // the list menu and the handlers of the commands above
    bool ListInputEvent(QObject* watched, QEvent* e);
    void SelectOnlyRow(int row);
};
