#pragma once
// The scanner window: the program's first window and the owner of everything the running program
// holds. Its start-up sequence creates the settings stores, folders, language, address book,
// classifier and both filter sets, and the objects it listens to (the relay, the reminder component,
// the POP3 client, the mailer window and the outbox spooler); its shut-down releases them in a fixed
// order. The server-mail list, the toolbar, the tray and the timers are its controls.
//
// The implementation is split by concern, one file each, so the parts can grow independently:
//   frmMain.cpp             construction, initialise/load and the start-up sequence
//   frmMainShutdown.cpp     ExitProg, the close box, the unload and the end of a desktop session
//   frmMainLayout.cpp       the controls, the resize rules and the window placement
//   frmMainRelay.cpp        commands handed over by a second start (Runner events)
//   frmMainRun.cpp          run control, POP3 events, automatic check timer, upload events
//   frmMainServerList.cpp   the server-mail list
//   frmMainRowCommands.cpp  the server-mail list's row menu, its double-click and the bounce report
//   frmMainCommands.cpp     toolbar, keys, tray menu and settings re-application
//   frmMainMailer.cpp       the mailer window: creation, loaded test, switching and its events
//   frmMainMessages.cpp     opening message windows
//   frmMainReminders.cpp    the reminder component's host side
//   frmMainUpdate.cpp       update check scheduling
#include <QDate>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Collection.h"
#include "platform/Result.h"

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QStatusBar;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class cSHAREDSettings;
class clsContacts;
class clsMessage;
class frmBayesFilter;
class frmEventReminder;
class frmFilters;
class frmGetMail;
class frmMailer;   // the mailer window (mail/mailer); created in frmMainMailer.cpp
class frmRunner;
class frmSendMailWrapperNew;
class frmSplash;
class fSHAREDUpdater;
class PictureBox;

namespace platform {
class ZorbelComponent;
}

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The one scanner window of the process (nullptr before it is made and after it is gone).
    static frmMain* Instance();

    // =============================================================================================
    // Start-up and shut-down
    // =============================================================================================
    // Hands the command line to a running copy. True: it took it, or a running copy could not be
    // reached (the user is told), and this process must end now.
    bool Form_Initialize(const std::string& commandLine);
    // Runs the start-up sequence on the first call only.
    void Form_Load();
    // The shut-down sequence. Returns only when the user kept the program running: at a window's
    // question about its unsaved text, asked before anything else, or at the outbox question (never
    // after a fatal start-up error); otherwise the process ends inside it. `onceNothingStops` runs
    // when the last question has let the shut-down go on, before anything is saved or hidden: the
    // window the user quit from stays in view until then.
    void ExitProg(const std::function<void()>& onceNothingStops = {});
    // Whether one of the two main windows, closed by the user, may just go from view: the tray icon
    // brings it back, or the other main window is in view to bring it back. Without either the
    // program would run on with nothing on screen to reach it by, so closing then quits.
    bool WayBackAfterHiding(const QWidget* mainWindow) const;
    // After a No to Quit: where every main window is minimised, the one in front comes back, so the
    // program the user chose to keep is in view. A window hidden in the tray stays there.
    void BackInViewAfterNo();
    // A main window in view: restored if it was minimised, shown (by `show`) if it was hidden, raised
    // and given the keyboard. A switch to a minimised window would otherwise leave nothing in view.
    static void BringToFront(QWidget* window, const std::function<void()>& show = {});
    // The end of the desktop session: the saves of the shut-down, without any question.
    void SaveOnSessionEnd();
    // Where the end of a session noted the unsent messages it kept, for the next start to tell.
    static std::string KeptMessagesFile();
    // True once the start-up sequence has run to its end.
    bool StartupComplete() const { return startupComplete_; }
    // What a stopped copy left in the store has been cleared (a while after the start).
    bool LeftoversSwept() const { return leftoversSwept_; }
    static constexpr int kLeftoverSweepDelayMs = 1000;

    // How the process ends (std::_Exit after the log is written); tests put a recorder here.
    using ProcessEnd = std::function<void(int exitCode)>;
    static void SetProcessEnd(ProcessEnd end);
    // Tests: makes the named start-up step fail with the given error (nullptr: no faults).
    using StepFault = std::function<std::optional<RunError>(std::string_view step)>;
    static void SetStepFault(StepFault fault);

    // =============================================================================================
    // Program-wide state (made by the start-up sequence, released by the shut-down)
    // =============================================================================================
    cSHAREDSettings& MainSettings() { return *mainSettings_; }    // Corvex.ini
    // Account n's name in menus and the server list: its title, or "Account n+1" without one.
    std::string AccountTitle(int n);
    cSHAREDSettings& PathsSettings() { return *pathsSettings_; }  // Paths.ini
    clsContacts* AddressBook() const { return contacts_.get(); }
    frmBayesFilter* Classifier() const { return classifier_.get(); }
    frmFilters* ServerFilterSet() const { return serverFilters_.get(); }
    frmFilters* LocalFilterSet() const { return localFilters_.get(); }
    // The no-cache flag lives with the store settings (store_settings::NoCache).
    bool RemindersUnavailable() const { return remindersUnavailable_; }
    double SpamCount() const { return spamCount_; }

    // =============================================================================================
    // Event sources
    // =============================================================================================
    frmRunner* Runner = nullptr;                          // the relay
    std::unique_ptr<platform::ZorbelComponent> Zorbel;    // the reminder component (may stay empty)
    fSHAREDUpdater* Updater = nullptr;                    // the update window (owned by this window)
    frmGetMail* fGetMail = nullptr;                       // the POP3 client
    frmMailer* fMailer = nullptr;                         // the mailer window (created, not loaded)
    frmSendMailWrapperNew* fSendmail = nullptr;           // the outbox spooler

    // =============================================================================================
    // Run state (run control, upload and tray share it)
    // =============================================================================================
    bool Checking = false;      // a scan or download runs
    bool Sending = false;       // an upload runs
    bool DownloadNext = false;  // the next automatic run downloads instead of scanning
    bool AutoClean = false;     // automatic runs clean junk (AUTODELETE)
    bool Audio = false;         // chime on new mail (AUDIO)
    bool LargeIcon = false;     // the tray shows its large picture
    int Countdown = 0;          // automatic check: ticks to count, 0 = off
    int ElapsedTicks = 0;

    // =============================================================================================
    // Controls (objectName = the name used here)
    // =============================================================================================
    QToolBar* Toolbar1 = nullptr;
    QTreeWidget* ListServerMail = nullptr;
    QFrame* FrameStatus = nullptr;
    QLabel* lblHeaders = nullptr;
    QTextEdit* txtHeaders = nullptr;
    QLabel* lblMessageNumber = nullptr;
    QStatusBar* SB1 = nullptr;
    std::array<QLabel*, 4> SB1Panels{};   // panels 1 to 4 at 0 to 3
    // Tray pictures and the picture box the tray icon takes its picture from.
    QLabel* TrayIcon = nullptr;
    QLabel* picLargeS = nullptr;
    QLabel* picSmallS = nullptr;
    QLabel* picGotMail = nullptr;
    QLabel* picLotsOfMail = nullptr;
    QLabel* picError = nullptr;
    // Timers
    QTimer* TimerAutoScan = nullptr;
    QTimer* TimerIconFlash = nullptr;
    QTimer* TimerMidnight = nullptr;
    QTimer* TimerUpdateCheck = nullptr;
    QTimer* TimerDelayedStart = nullptr;
    // Menus: the tray menu with its per-account submenu, the help pop-up, the list's context menu.
    QMenu* mnuTray = nullptr;
    QMenu* mnuScanAccount = nullptr;
    std::vector<QAction*> mnuScanAcc;   // element n is account n's entry
    QAction* mnuExit = nullptr;
    QMenu* mnuHelpP = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    QMenu* mnuServerList = nullptr;

    // A toolbar button by its key ("scan", "zorbel", ...); nullptr for an unknown key.
    QToolButton* ToolbarButton(const std::string& key) const;
    QAction* ToolbarAction(const std::string& key) const;   // shows and hides the button
    // Writes a status-bar panel (1 to 4).
    void SetPanelText(int panel, const std::string& text);
    std::string PanelText(int panel) const;

    // =============================================================================================
    // Layout (frmMainLayout.cpp)
    // =============================================================================================
    void Form_Resize();
    // The window's outer size in twips.
    double OuterWidthTwips() const;
    double OuterHeightTwips() const;
    void SetOuterSizeTwips(double widthTwips, double heightTwips);
    void PlaceWindow();   // start-up's window placement from the saved size and state

    // =============================================================================================
    // Relay (frmMainRelay.cpp)
    // =============================================================================================
    void Runner_ShowMail(const std::string& CommandString);
    void Runner_ShowWindow();

    // =============================================================================================
    // Message windows (frmMainMessages.cpp)
    // =============================================================================================
    void OpenNewMessage(const std::string& toEmail);
    void OpenStoredMessage(std::shared_ptr<clsMessage> message, const std::string& path);

    // =============================================================================================
    // Mailer window (frmMainMailer.cpp)
    // =============================================================================================
    void CreateMailerWindow();        // start-up: the object only, not loaded
    bool IsMailerLoaded() const;
    bool IsMailerVisible() const;
    void ShowMailer();
    void HideMailer();
    void UnloadMailer();              // writes its folder caches and unloads it
    void WriteMailerCaches();         // end of a desktop session
    void ReleaseMailer();
    void SwitchToMailer();
    // The mailer window's requests reach the run control, the settings and the shut-down.
    void ConnectMailerEvents();
    // Guarded calls: a progress text while the mailer is visible; a run's or an upload's end
    // while it is loaded.
    void ShowMailerStatus(const std::string& text);
    void MailerFinishGet(const std::string& text);
    void MailerFinishSend(const std::string& text);
    // The component's last list of all events into the mailer's reminder list, while it is loaded.
    void MailerShowEvents();
    // Brings a loaded mailer's reminder list and server list up to what this window holds.
    void MailerCatchUp();
    // A message the download has just stored; the mailer lists and counts it while it is loaded.
    void MailerAddNewMessage(const std::string& MessageFilename, const std::string& MessagePath,
                             const std::shared_ptr<clsMessage>& cMessage);
    // A message file just written into a folder of the store: listed by the mailer while it is
    // loaded, else counted in the folder's tag files.
    void AnnounceStoredMessage(const std::string& MessageFilename, const std::string& MessagePath,
                               const std::shared_ptr<clsMessage>& cMessage);

    // =============================================================================================
    // Run control and indicators (frmMainRun.cpp)
    // =============================================================================================
    void StartIconTimer();
    void StopIconTimer();
    void StopMailCheck();
    // The automatic check's countdown: armed again after every run (only while ScanOnStart is on),
    // stopped at the start of one; panel 4 tells the time left.
    void SetMailTimerInterval();
    void StartMailTimer();
    void StopMailTimer();
    void DisplayTimeLeft();
    void ShowLargeS();
    void ShowSmallS();
    void TimerAutoScan_Timer();

    // A run over one account (Specific) or over accounts 0 to 19; it goes on through the POP3
    // client's events. Unattended: an automatic run, with nobody there to answer.
    void ProcessMail(bool DeleteSpam, bool Specific, int AccountNum, bool Download, bool DeleteAll,
                     bool Unattended = false);
    void CheckNextAccount(bool force);
    void DoNextAccount();
    // The POP3 client's and the spooler's events reach the handlers below (start-up).
    void ConnectMailEvents();

    // POP3 client events
    void fGetMail_HeaderReceived(std::shared_ptr<clsMessage> Message);
    void fGetMail_MessageReceived(std::shared_ptr<clsMessage> Message, bool& Stored);
    void fGetMail_SpecificMessage(std::shared_ptr<clsMessage> Message);
    void fGetMail_Progress(const std::string& ProgressString);
    void fGetMail_NumberMessagesFound(const std::string& Servername, long NumMessages);
    void fGetMail_POPError(const std::string& Servername, const std::string& ProgressString);
    void fGetMail_DoingServer(const std::string& ServerString);
    void fGetMail_TimedOut(const std::string& Servername, int TimeoutSeconds);
    void fGetMail_Finished(const std::string& Servername, long NumMsg);
    void fGetMail_Cancelled(const std::string& Servername);
    void fGetMail_NoMailServer();
    void fGetMail_DeletedSpam(long SpamCount);
    void fGetMail_NoMail(const std::string& Servername);
    void fGetMail_NoConnection();

    // Spooler events (status panel 2)
    void fSendMail_Progress(const std::string& StatusMsg);
    void fSendMail_Failed(const std::string& FailString);
    void fSendmail_NoMailToSend();
    void fSendmail_SendingFinished();

    // Panel picture: the error picture on (true) or none.
    void SetPanelPicture(int panel, bool errorPicture);
    bool PanelHasPicture(int panel) const;
    // The end of getting mail, passed to the mailer window while it is loaded.
    void NotifyFinishedGettingMail(const std::string& text);
    // Temporary files of "view source", erased at shut-down once the viewer has had them.
    void EraseViewedSources();

    // Run state
    int CurrentAccount = 0;     // -1 once a run has ended or was cut short
    int LastAccount = 0;
    bool JunkCleaning = false;
    bool DownloadRun = false;
    bool DeleteAllRun = false;
    bool NewMail = false;       // a "PASS" or "SPAM?" row was listed in this run
    std::array<long, 20> AccountHeaderCounts{};
    long RunHeaderCount = 0;
    long GoodHeaderCount = 0;
    std::string LastRunEndText;   // the last end text of a run ("Process complete" ...)
    // Fetch mode of a single-message fetch: the row command sets one of them.
    bool FetchViewSource = false;
    bool FetchRead = false;
    bool FetchSaveToInbox = false;
    // Where "view source" puts its text; the viewer is started with the file as its argument.
    using TextViewer = std::function<bool(const std::string& file)>;
    static void SetTextViewer(TextViewer viewer);

    // Held headers of the last run, in arrival order, keyed by Message-ID (compared ignoring case).
    const std::vector<std::shared_ptr<clsMessage>>& HeldHeaders() const { return held_; }
    std::shared_ptr<clsMessage> HeldHeader(const std::string& key) const;
    bool HeaderHeld(const std::string& key) const;

    // =============================================================================================
    // Server-mail list (frmMainServerList.cpp)
    // =============================================================================================
    void SetupListView();
    void AddServerToLists(const std::string& title);
    void AddServerToList(QTreeWidget* list, const std::string& title);
    // The tooltip shows the whole status, or `tip` where one is given.
    void ReplaceServerStatus(const std::string& title, const std::string& status, const std::string& tip = {});
    void DisplayServerStatus(QTreeWidget* list, const std::string& title, const std::string& status,
                             const std::string& tip = {});
    void AddNoticeToLists(const std::string& notice);
    void AddNoticeToList(QTreeWidget* list, const std::string& notice);
    void AddMessageToLists(const std::shared_ptr<clsMessage>& Message);
    void AddMessageToList(QTreeWidget* list, const clsMessage& Message);
    void SetForeColor(int32_t colour, QTreeWidgetItem* row);
    void RescanCachedMail();
    void RedisplayServerMail();
    void ListServerMail_ColumnClick(int column);
    void ListServerMail_MouseUp(Qt::MouseButton button);
    void ConnectServerList();   // header clicks, mouse-up and the row menu's captions
    // The key of the message row clicked last; empty when the last click was not on one.
    std::string SelectedRowKey;
    int SortColumn = 0;
    bool SortDescending = false;
    QMenu* mnuRightClick = nullptr;   // the row menu
    QAction* mnuReadMessage = nullptr;
    QAction* mnuViewMsgSource = nullptr;
    QAction* mnuEditThisFilter = nullptr;
    // Columns of a server-list row.
    enum ServerColumn { colStatus, colSize, colFrom, colSubject, colFilteredBy, colTo, colAccnt, colMsg, colMsgNum };
    // An account's heading row holds its title here; only message rows carry a key (Qt::UserRole).
    static constexpr int kAccountTitleRole = Qt::UserRole + 1;

    // =============================================================================================
    // Server-list row commands and the bounce report (frmMainRowCommands.cpp)
    // =============================================================================================
    void ConnectRowCommands();   // builds the row menu's entries and hooks them and the double-click up
    // Rows are found by their key among the held headers (never by a position, which drifts once a
    // cleaning scan has deleted headers); rows without a key are passed over.
    void MarkSelectedAsJunkOrNot(bool AsJunk);
    void fMailer_MarkServerMail(bool AsJunk, const std::vector<std::string>& keys);
    void fMailer_BlockOrUnblockRecip(bool Unblock, const std::vector<std::string>& keys);
    // Selects exactly the rows with these keys (case-blind); keys of no row select nothing.
    void SelectServerRowsByKey(const std::vector<std::string>& keys);
    void ReinforceUsingVisible();
    void BlockOrUnblockSender(bool Unblock);
    void BlockOrUnblockDomain(bool Unblock);
    void BlockOrUnblockRecipDomain(bool Unblock);
    void BlockOrUnblockRecip(bool Unblock);
    void IgnoreOrNot(bool Undo);
    // Single-message fetches of the selected row: refused while a run, an upload or another fetch
    // holds the POP3 client.
    void ReadMessageFromServer();
    void mnuViewMsgSource_Click();
    void mnuDownloadSelectedMessage_Click();
    void ListServerMail_DblClick();
    // Reading a held message from the server, from this window's list or the mailer's copy of it:
    // refused while reading from the server is switched off, and asks for the account's reply
    // address first when it has none. A key of no message row (an account heading) does nothing.
    void ReadServerRow(const std::string& key);
    bool SingleFetch = false;   // the POP3 client's session is a single-message fetch
    void mnuBounce_Click();
    void mnuCreateFilter_Click();
    void mnuEditThisFilter_Click();
    void mnuShowSpamSplit_Click();
    // A delivery-failure report to the sender of the message, queued in the outbox.
    void SpoolBounceReport(const clsMessage& Message);
    struct BounceReport {
        std::string refused;     // the address the report says does not exist
        std::string domain;      // its domain
        std::string sender;      // the report's sender (prefix + domain)
        std::string recipient;   // the bounced message's sender; empty: nobody to send it to
        std::string subject;
        std::string body;
    };
    static BounceReport ComposeBounceReport(const clsMessage& Message, cSHAREDSettings& main);
    // Two-entry controls: index 0 blocks (marks, ignores), index 1 undoes.
    std::array<QAction*, 2> mnuMarkJunk{};
    std::array<QAction*, 2> mnublockSender{};
    std::array<QAction*, 2> mnublockSenderDomain{};
    std::array<QAction*, 2> mnuBlockRecip{};
    std::array<QAction*, 2> mnuBlockRecipDomain{};
    std::array<QAction*, 2> mnuIgnoreRecipient{};
    QAction* mnuDownloadSelectedMessage = nullptr;
    QAction* mnuBounce = nullptr;
    QAction* mnuShowSpamSplit = nullptr;
    QAction* mnuCreateFilter = nullptr;
    QAction* mnuEditFilters = nullptr;

    // =============================================================================================
    // Commands and settings (frmMainCommands.cpp)
    // =============================================================================================
    void ReadSettings();
    // The settings window, then what it changed applied to the running program.
    void ShowSettings();
    void toolbar1_buttonclick(const std::string& key);
    // A click on an entry of a button's drop-down menu.
    void Toolbar1_ButtonMenuClick(const std::string& parentKey, QAction* entry);
    // Fixed slots per account (0 to 19) in the toolbar's drop-down menus and the tray's submenu;
    // slots are hidden, never removed, so position and tag keep naming the account.
    void SetupAccountMenus(QToolBar* tb);
    void DownloadMail(bool DeleteSpam);
    void DownloadFromAccount(bool DeleteSpam, int AccountNum);
    // byHand: the user asked for it, so a failure is also told in a message box.
    void UploadMail(bool byHand = true);
    void ConnectTray();   // the tray icon's mouse actions and its menu
    void ConnectCommands();   // the drop-down menus of the toolbar and the help menu
    // The spam classifier and both filter sets follow the folders the settings window set.
    void ReloadSpamSettingsAndFilters();
    // A mail run (delete junk, one account, which, download, delete everything); the run control
    // takes it. Tests watch the requests through SetRunObserver.
    void StartRun(bool DeleteSpam, bool Specific, int AccountNum, bool Download, bool DeleteAll);
    using RunObserver = std::function<void(bool DeleteSpam, bool Specific, int AccountNum, bool Download, bool DeleteAll)>;
    static void SetRunObserver(RunObserver observer);

    // =============================================================================================
    // Tray icon and its menu (frmMainTray.cpp)
    // =============================================================================================
    void LocalChangeTrayIcon();   // the tip from the first account with a reply address
    std::string TrayTipText() const;
    void SwapTrayIcon();          // one flash tick: only while the window is visible
    void ShowTrayError();
    void RestoreFromTray();       // brings back the mailer window when loaded, else this one
    // A mouse message on the icon, as the notification area numbers them.
    void TrayMouseMessage(int message);
    void BuildTrayMenu();
    QAction* mnuShow = nullptr;
    QAction* mnuScan = nullptr;
    QAction* mnuSilent = nullptr;
    QAction* mnuDismiss = nullptr;

    // =============================================================================================
    // One-time hints (frmMainHints.cpp)
    // =============================================================================================
    void ShowMailerHint();
    void ShowScannerHint();
    void ShowBayesHint();
    void ShowTrayNotice();

    // =============================================================================================
    // Filter editors and spam settings (frmMainFilters.cpp)
    // =============================================================================================
    void ConnectFilterCommands();   // the "Edit Filters" button and its menu entries
    void LocalFilters();
    void ServerFilters();
    void ShowBayes();   // the training window, modeless, then its one-time hint

    // =============================================================================================
    // Reminder component (frmMainReminders.cpp)
    // =============================================================================================
    // Creates the component as Zorbel; the error (429 or 430) when it cannot be created.
    Result<void> CreateReminders();
    void ConnectReminderEvents();
    void TimerDelayedStart_Timer();
    void TimerMidnight_Timer();
    // Shows the component's window (toolbar key and the mailer's request).
    void StartZorbel();
    // The component's events.
    void Zorbel_TodaysEvents(const platform::Collection<std::string>& Todays);
    void Zorbel_UpcomingEvents(const platform::Collection<std::string>& Upcoming);
    void Zorbel_MailEvent(const std::string& ToAddr, const std::string& Subject, const std::string& MessageText);
    void Zorbel_AllEvents(const std::string& strAllEvents);
    void Zorbel_ShutDownZorbel();
    void Zorbel_Closed();
    std::string LastEventsText;        // the component's last list of all events
    QDate CurrentDay;                  // the date at the last day check
    bool FirstReminderDone = false;    // the first list of today's events of this run has come

    // =============================================================================================
    // Update checks (frmMainUpdate.cpp)
    // =============================================================================================
    void CreateUpdater();
    void ShowAutoUpdateStatus();
    void TimerUpdateCheck_Timer();
    // Starts a check: True is the automatic one (nothing shown unless an update exists and the user
    // wants to see it), False the user's own (the update window opens at once).
    void CheckForUpdate(bool SuppressForm);
    void Updater_Status(const std::string& Message);
    void Updater_Finished();
    void Updater_InstallFile();

signals:
    // The shut-down has finished its work and the process is about to end.
    void ShutdownFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void EditFilterSet(bool local);   // shows one filter set's editor modally
    // ---- start-up (frmMain.cpp) ----
    void Startup();
    enum class StepOutcome { Done, PassedOver, Retry, Fatal };
    // Runs one step under the start-up's error rules; false when the start-up must stop.
    bool Step(std::string_view name, const std::function<Result<void>()>& body);
    StepOutcome HandleStartupError(std::string_view name, const RunError& err);
    void Splash(const std::string& text);
    bool CheckRequiredLibraries();
    Result<void> CheckMainSettingsFile();
    void RestartLogs();
    void MoveOldFolderKeys();
    void MoveOldSignature();
    void LoadLanguage();
    void ApplyCommandLine();
    void EndProcess(int code);
    // Asks nothing and saves nothing when the start-up failed before the settings were read.
    void ExitProgAfterFatal();

    // ---- shut-down (frmMainShutdown.cpp) ----
    // `onceNothingStops`: run as soon as no question can stop the shut-down any more, before the
    // first of its saves (the window the user quit from goes from view only then).
    void ExitProgSteps(bool askAboutOutbox, const std::function<void()>& onceNothingStops = {});
    void SaveWindowSize();
    void Form_Unload();

    // ---- layout (frmMainLayout.cpp) ----
    void BuildControls();
    void BuildToolbar();
    void BuildMenus();
    void BuildTimers();
    void BuildPictures();
    void LayOutStatusFrame();

    // Program-wide state.
    std::unique_ptr<cSHAREDSettings> mainSettings_;
    std::unique_ptr<cSHAREDSettings> pathsSettings_;
    std::unique_ptr<clsContacts> contacts_;
    std::unique_ptr<frmBayesFilter> classifier_;
    std::unique_ptr<frmFilters> serverFilters_;
    std::unique_ptr<frmFilters> localFilters_;
    bool remindersUnavailable_ = false;
    bool registrationTried_ = false;
    double spamCount_ = 0;
    // Messages a download run has stored, in all and for the account being fetched.
    long arrivedThisRun_ = 0;
    long arrivedThisAccount_ = 0;
    std::string lastServerStatus_;   // the account row's status text shown last
    std::string foundStatus_;        // the count of messages the server said it holds
    // What went wrong on the account being fetched, each told once, in order.
    std::string problemAccount_;
    std::vector<std::string> accountProblems_;
    // Adds one to the account's row: its text alone, or "N problems: A | B" with one a line in the
    // row's tooltip.
    void AddAccountProblem(const std::string& Servername, const std::string& text);

    std::string commandLine_;
    frmSplash* splash_ = nullptr;
    bool loaded_ = false;
    bool startupComplete_ = false;
    bool leftoversSwept_ = false;
    std::function<void()> sweepLeftoversNow_;   // the rest of the sweep at once, before a run
    int resizeDepth_ = 0;
    bool exiting_ = false;        // ExitProg is past its question: the close request passes
    bool quitting_ = false;       // ExitProg runs up to its question: a second Quit meanwhile is not run
    bool processEnded_ = false;
    bool sessionEnding_ = false;   // the desktop session ends: closing passes
    bool settingsLoaded_ = false;  // the stores hold the files: saving them cannot lose settings
    bool placed_ = false;          // the window has its saved size: storing it back is right
    // ---- run control (frmMainRun.cpp) ----
    void ClearHeldHeaders();
    void HoldHeader(const std::shared_ptr<clsMessage>& Message);
    std::vector<std::shared_ptr<clsMessage>> held_;
    std::unordered_map<std::string, size_t> heldKeys_;   // lower-case Message-ID -> position in held_
    std::vector<std::string> viewedSources_;
    // ---- the end of the session (frmMainShutdown.cpp) ----
    void KeepUnsentMessages();
    void TellKeptMessages();
    std::vector<std::string> keptUnsent_;   // kept by this session's end, in the order written
    std::string uploadFailure_;   // the last message the spooler could not send in this upload
    bool uploadByHand_ = false;   // the running upload was asked for by the user
    // The failure of an upload that ended during the mail run, for the run's end text.
    std::string runUploadFailure_;
    std::string runInClear_;         // titles of the run's accounts whose login went unencrypted
    long runDeletedUnread_ = 0;   // messages this run deleted on a server without downloading them
    void EndUpload(bool finished);
    std::array<QLabel*, 4> panelPictures_{};
    std::map<std::string, QToolButton*> buttons_;
    std::map<std::string, QAction*> buttonActions_;
    // ---- commands (frmMainCommands.cpp) ----
    long TrayMessageCount() const;   // good headers of the last run, as the tray tip counts them
    void ShowHelpMenuEntry();
    void ShowAboutWindow();
    void ConfirmDeleteAll(int account);
    void Reinforce();
    void CheckForUpdateNow();
    std::string filterSetFolder_;   // the folder the two filter sets were made for
    // ---- row commands (frmMainRowCommands.cpp) ----
    // The held record of each selected row that has a key, in list order.
    std::vector<std::pair<std::string, std::shared_ptr<clsMessage>>> SelectedHeldRecords() const;
    bool FetchRefused() const;   // the POP3 client or the spooler is busy
    void FetchSelected();        // the selected row's message in the fetch mode set
    // ---- reminders (frmMainReminders.cpp) ----
    void ClearSentAlerts();      // the daily purge of alert settings
};
