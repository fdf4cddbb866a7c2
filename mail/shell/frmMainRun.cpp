// Runs of the scanner window: scans, downloads and delete-all passes over the POP3 accounts, one
// connection at a time; the POP3 client's and the spooler's events; the tray picture while a run goes
// on, and the automatic check timer.
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QTreeWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "mail/editor/EditorText.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modAttachmentFiles.h"
#include "mail/filters/SpamSettings.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "mail/model/TextBits.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/shell/ShellPictures.h"
#include "mail/shell/frmMain.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/ui/OpenInTextEditor.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedSound.h"
#include "shared/ui/mSHAREDSysTray.h"

namespace {
constexpr const char* kModule = "frmMain";
constexpr int kLastAccount = frmGetMail::kAccounts - 1;

std::string LowerKey(std::string key) {
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

std::string WithoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

void SetButtonImage(frmMain& w, const char* picture) {
    if (QToolButton* b = w.ToolbarButton("upanddown")) b->setIcon(QIcon(ShellPictures::Picture(picture)));
}

// The outbox's count is what still waits in it. Each road that queues mail adds to it and each
// message sent takes one off, but not every road adds, so after an upload the count is taken from
// the files left rather than trusted.
void CountOutboxAfresh() {
    if (modSubs::OutboxPath.empty()) return;
    FileNameList left;
    SharedFiles().FillFiles(modSubs::OutboxPath, "EML", left);
    modMailSubs::DeleteUnreadTag(modSubs::OutboxPath);
    if (left.Count() > 0) modMailSubs::CreateUnreadTag(modSubs::OutboxPath, int32_t(left.Count()));
}

frmMain::TextViewer& Viewer() {
    static frmMain::TextViewer viewer;
    return viewer;
}
// The name a downloaded message is stored under in `folder`: its subject (a long one shortened),
// cleaned, with a time stamp and a counter.
std::string DownloadedName(const clsMessage& Message, const std::string& folder) {
    std::string base = Message.Subject();
    if (base.size() > 50) base = base.substr(0, 35);
    return modSubs::GetUnusedFilename(Message.Read(), folder, base, ".eml");
}

// One line for a status panel: the server's reply may span lines.
std::string UploadFailedText(const std::string& failure) { return "Upload Failed: " + editor_text::OneLine(failure); }

// The accounts or servers a login went to over a connection its server could not encrypt: what
// went in clear is the password.
std::string InClearText(const std::string& names) { return "password sent unencrypted: " + names; }

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

}  // namespace

void frmMain::SetTextViewer(TextViewer viewer) { Viewer() = std::move(viewer); }

// =================================================================================================
// Run indicators
// =================================================================================================

void frmMain::StartIconTimer() {
    TimerIconFlash->setInterval(500);
    TimerIconFlash->start();
    ShowSmallS();
}

void frmMain::StopIconTimer() {
    MailerFinishSend("Done");
    MailerFinishGet("Done");
    TimerIconFlash->stop();
    ShowLargeS();
}

void frmMain::StopMailCheck() {
    if (fGetMail) fGetMail->CancelMail();
    SetButtonImage(*this, "sendreceive");
}

void frmMain::ShowLargeS() {
    LargeIcon = true;
    // At rest the icon tells how much good mail the last run listed.
    QLabel* picture = picLargeS;
    if (NewMail) {
        if (GoodHeaderCount > 10)
            picture = picLotsOfMail;
        else if (GoodHeaderCount > 0)
            picture = picGotMail;
    }
    TrayIcon->setPixmap(picture->pixmap());
    if (mSHAREDSysTray::InTray()) LocalChangeTrayIcon();
}

void frmMain::ShowSmallS() {
    LargeIcon = false;
    TrayIcon->setPixmap(picSmallS->pixmap());
    if (mSHAREDSysTray::InTray()) LocalChangeTrayIcon();
}

void frmMain::SetPanelPicture(int panel, bool errorPicture) {
    if (panel < 1 || panel > 4) return;
    QLabel* text = SB1Panels[size_t(panel - 1)];
    QLabel*& picture = panelPictures_[size_t(panel - 1)];
    if (!picture) {
        // The picture sits at the panel's left edge, inside it; the text keeps clear of it.
        picture = new QLabel(text);
        picture->setObjectName(QStringLiteral("SB1Panel%1Picture").arg(panel));
        picture->setPixmap(ShellPictures::Picture("error", 16));
        picture->setGeometry(2, 1, 18, 18);
    }
    picture->setVisible(errorPicture);
    text->setIndent(errorPicture ? 22 : -1);
}

bool frmMain::PanelHasPicture(int panel) const {
    if (panel < 1 || panel > 4) return false;
    const QLabel* picture = panelPictures_[size_t(panel - 1)];
    return picture && !picture->isHidden();
}

void frmMain::SetMailTimerInterval() {
    TimerAutoScan->setInterval(1000);
    const ErrorTrap trap("SetMailTimerInterval", "frmMain");
    const Result<long> delay = keys::GetLong(MainSettings(), keys::DELAY, keys::Reader::Shell);
    if (!delay.ok() || delay.value() > 32767 || delay.value() < -32768) {
        // Not a 16-bit number: the countdown keeps what it had.
        trap(delay.ok() ? MakeError(errs::Overflow) : delay.error());
    } else {
        // Nothing at or below zero counts down: a negative interval would start a run every second.
        Countdown = delay.value() > 0 ? int(delay.value()) : 0;
    }
    DisplayTimeLeft();
}

void frmMain::StartMailTimer() {
    if (keys::Get(MainSettings(), keys::ScanOnStart, keys::Reader::Shell).toBool()) {
        ElapsedTicks = 0;
        SetMailTimerInterval();
        TimerAutoScan->start();
    }
    if (QToolButton* b = ToolbarButton("upanddown")) b->setIcon(QIcon(ShellPictures::Picture("sendreceive")));
}

void frmMain::StopMailTimer() {
    TimerAutoScan->stop();
    Countdown = 0;
    ElapsedTicks = 0;
    SetPanelText(4, "Timer stopped");
}

void frmMain::DisplayTimeLeft() {
    if (Countdown == 0)
        SetPanelText(4, "Auto scan Disabled");
    else if (ElapsedTicks != Countdown)
        SetPanelText(4, "Next scan: " + std::to_string(Countdown - ElapsedTicks));
    else
        SetPanelText(4, "Scanning");
    SharedDelay().newDoEvents();
}

void frmMain::TimerAutoScan_Timer() {
    ErrorTrap trap("TimerAutoScan_Timer", kModule);
    if (Countdown <= 0) return;
    DisplayTimeLeft();
    ++ElapsedTicks;
    if (ElapsedTicks > Countdown) {
        StopMailTimer();
        ProcessMail(AutoClean, false, 0, DownloadNext, false, true);
        DownloadNext = false;
    }
}

// =================================================================================================
// Run control
// =================================================================================================

namespace {
std::string MessageCount(long n) {
    return n == 0 ? std::string("No messages") : n == 1 ? std::string("1 message") : std::to_string(n) + " messages";
}
}  // namespace

void frmMain::NotifyFinishedGettingMail(const std::string& text) {
    // What the run did unasked, and an upload that failed meanwhile, would otherwise be told only in
    // texts that the run's end replaces.
    std::string end = text;
    if (runDeletedUnread_ > 0) {
        const std::string deleted = std::to_string(runDeletedUnread_) +
                                    (runDeletedUnread_ == 1 ? " message" : " messages") +
                                    " deleted unread on the server";
        SharedLog().AddAction(deleted);
        end += "; " + deleted;
    }
    const std::string uploadFailed = runUploadFailure_.empty() ? std::string() : "; " + UploadFailedText(runUploadFailure_);
    end += uploadFailed;
    runDeletedUnread_ = 0;
    runUploadFailure_.clear();
    LastRunEndText = end;
    MailerFinishGet(end);
    // Accounts whose password went in clear: the session's own texts that said so are gone by now.
    std::string inClear;
    if (!runInClear_.empty()) inClear = InClearText(runInClear_);
    runInClear_.clear();
    // A download says what it brought, in both windows' status bars.
    if (DownloadRun && !DeleteAllRun) {
        const std::string arrived =
            MessageCount(arrivedThisRun_) + " arrived" + uploadFailed + (inClear.empty() ? "" : "; " + inClear);
        SetPanelText(1, arrived);
        if (IsMailerLoaded()) fMailer->ShowProgressMsg(arrived);
    } else if (!inClear.empty()) {
        inClear[0] = 'P';
        SetPanelText(1, inClear);
    }
}

void frmMain::ProcessMail(bool DeleteSpam, bool Specific, int AccountNum, bool Download, bool DeleteAll,
                          bool Unattended) {
    if (Checking) return;
    // Clearing the lists lets window messages run: a second run must already find this one going.
    Checking = true;
    // A whole message file a stop kept from its name takes it before a download can store the
    // message again or give another message that name.
    if (sweepLeftoversNow_) sweepLeftoversNow_();
    SingleFetch = false;   // a fetch that ended without its Finished does not swallow this run's
    ErrorTrap trap("ProcessMail", kModule);
    try {
        DeleteAllRun = DeleteAll;
        DownloadRun = Download;
        JunkCleaning = DeleteSpam;
        runDeletedUnread_ = 0;
        runUploadFailure_.clear();
        runInClear_.clear();
        if (fGetMail) fGetMail->setUnattended(Unattended);
        SetButtonImage(*this, "stop");
        NewMail = false;
        StopMailTimer();
        StartIconTimer();
        ClearHeldHeaders();
        RunHeaderCount = 0;
        GoodHeaderCount = 0;
        arrivedThisRun_ = 0;
        SetupListView();
        if (AccountNum < 0 || AccountNum > kLastAccount) throw std::out_of_range("account");
        CurrentAccount = AccountNum;
        if (Specific) {
            LastAccount = AccountNum;
            CheckNextAccount(true);
        } else {
            LastAccount = kLastAccount;
            CheckNextAccount(false);
        }
    } catch (const std::exception& e) {
        Checking = false;
        SharedLog().AddAction(std::string("ProcessMail: ") + e.what(), "ProcessMail", kModule);
        trap(MakeError(errs::InvalidCall));
    }
}

void frmMain::CheckNextAccount(bool force) {
    ErrorTrap trap("CheckNextAccount", kModule);
    const std::string server = MainSettings().sGet("SERVER" + std::to_string(CurrentAccount)).toString();
    if (mail_text::TrimSpaces(server).empty() || !fGetMail) {
        DoNextAccount();
        return;
    }
    Checking = true;
    AccountHeaderCounts[size_t(CurrentAccount)] = 0;
    arrivedThisAccount_ = 0;
    const bool shown = isVisible();
    if (DownloadRun)
        fGetMail->GetMessages(CurrentAccount, JunkCleaning, shown, force);
    else if (DeleteAllRun)
        fGetMail->DeleteAllMail(CurrentAccount);
    else
        fGetMail->GetHeaders(CurrentAccount, JunkCleaning, shown, force);
}

void frmMain::DoNextAccount() {
    ErrorTrap trap("DoNextAccount", kModule);
    Checking = false;
    if (CurrentAccount == -1 || LastAccount < kLastAccount) {
        CurrentAccount = -1;
        StopIconTimer();
        StartMailTimer();
        NotifyFinishedGettingMail("Finished getting mail");
        return;
    }
    modSubs::SaveSpamCount(MainSettings(), spamCount_);
    ++CurrentAccount;
    if (CurrentAccount <= kLastAccount) {
        CheckNextAccount(false);
        return;
    }
    CurrentAccount = -1;
    StopIconTimer();
    if (modMailSubs::FirstAccountWithReplyAddress() == -1) {
        // Until an account is set up the countdown stays stopped: nothing can be checked anyway.
        SetButtonImage(*this, "sendreceive");
        if (platform::MsgBox("You need to set up your email account(s). Would you like to open the settings screen?",
                             platform::vbYesNo, {}, this) == platform::vbYes)
            ShowSettings();
        return;
    }
    if (NewMail && Audio) {
        cSharedSound sound;
        if (sound.HasSound()) sound.PlayWav(platform::ProgramFolder() + "/ClockChime.wav");
    }
    StartMailTimer();
    NotifyFinishedGettingMail("Process complete");
}

// =================================================================================================
// Held headers
// =================================================================================================

void frmMain::ClearHeldHeaders() {
    held_.clear();
    heldKeys_.clear();
}

bool frmMain::HeaderHeld(const std::string& key) const { return heldKeys_.count(LowerKey(key)) != 0; }

std::shared_ptr<clsMessage> frmMain::HeldHeader(const std::string& key) const {
    auto it = heldKeys_.find(LowerKey(key));
    return it == heldKeys_.end() ? nullptr : held_[it->second];
}

void frmMain::HoldHeader(const std::shared_ptr<clsMessage>& Message) {
    heldKeys_.emplace(LowerKey(Message->MessageID()), held_.size());
    held_.push_back(Message);
}

// =================================================================================================
// POP3 client events
// =================================================================================================

void frmMain::ConnectMailEvents() {
    if (fGetMail) {
        frmGetMail* g = fGetMail;
        connect(g, &frmGetMail::HeaderReceived, this, &frmMain::fGetMail_HeaderReceived);
        connect(g, &frmGetMail::MessageReceived, this, &frmMain::fGetMail_MessageReceived);
        connect(g, &frmGetMail::SpecificMessage, this, &frmMain::fGetMail_SpecificMessage);
        connect(g, &frmGetMail::Progress, this, &frmMain::fGetMail_Progress);
        connect(g, &frmGetMail::NumberMessagesFound, this, &frmMain::fGetMail_NumberMessagesFound);
        connect(g, &frmGetMail::POPError, this, &frmMain::fGetMail_POPError);
        connect(g, &frmGetMail::DoingServer, this, &frmMain::fGetMail_DoingServer);
        connect(g, &frmGetMail::TimedOut, this, &frmMain::fGetMail_TimedOut);
        connect(g, &frmGetMail::Finished, this, &frmMain::fGetMail_Finished);
        connect(g, &frmGetMail::Cancelled, this, &frmMain::fGetMail_Cancelled);
        connect(g, &frmGetMail::NoMailServer, this, &frmMain::fGetMail_NoMailServer);
        connect(g, &frmGetMail::DeletedSpam, this, &frmMain::fGetMail_DeletedSpam);
        connect(g, &frmGetMail::NoMail, this, &frmMain::fGetMail_NoMail);
        connect(g, &frmGetMail::NoConnection, this, &frmMain::fGetMail_NoConnection);
    }
    if (fSendmail) {
        frmSendMailWrapperNew* s = fSendmail;
        connect(s, &frmSendMailWrapperNew::Progress, this, &frmMain::fSendMail_Progress);
        connect(s, &frmSendMailWrapperNew::Failed, this, &frmMain::fSendMail_Failed);
        connect(s, &frmSendMailWrapperNew::NoMailToSend, this, &frmMain::fSendmail_NoMailToSend);
        connect(s, &frmSendMailWrapperNew::SendingFinished, this, &frmMain::fSendmail_SendingFinished);
    }
}

void frmMain::fGetMail_HeaderReceived(std::shared_ptr<clsMessage> Message) {
    ErrorTrap trap("fGetMail_HeaderReceived", kModule);
    if (!Message) return;
    // A message deleted by a cleaning scan is gone from the server: nothing is held for it.
    if (!(Message->Deleted() && JunkCleaning)) {
        if (Message->MessageID().empty()) {
            const double seconds = platform::Now().time().msecsSinceStartOfDay() / 1000.0;
            char text[32];
            std::snprintf(text, sizeof text, "%.7g", float(seconds));
            Message->setMessageID(Message->Sender() + "." + text + "." +
                                  std::to_string(ListServerMail->topLevelItemCount()));
        }
        while (HeaderHeld(Message->MessageID())) Message->setMessageID(Message->MessageID() + "1");
        HoldHeader(Message);
    }
    AddMessageToLists(Message);
}

void frmMain::fGetMail_MessageReceived(std::shared_ptr<clsMessage> Message, bool& Stored) {
    ErrorTrap trap("fGetMail_MessageReceived", kModule);
    Stored = false;
    if (!Message) return;
    cSharedFileSubs files;
    // The message stays on the server: the user is told why, and nothing counts or lists it.
    auto NotStored = [this](const std::string& why) {
        SharedLog().AddAction(why, "fGetMail_MessageReceived", kModule);
        SetPanelText(1, why);
        SetPanelPicture(1, true);
    };
    // A filter's folder is the one the mailer window and the tag files know, whatever separators
    // the filter wrote around it.
    std::string target = Message->DestFolder().empty() ? modSubs::InboxPath
                                                       : modSubs::FilterDestinationPath(Message->DestFolder());
    files.MkMissingDir(target);
    if (!files.FolderExists(target)) {
        const std::string fallback = platform::ProgramFolder() + "/Messages";
        platform::MsgBox("Cannot find mail folder: " + modSubs::MessageStorePath + ". Mail will be saved to " +
                             platform::ProgramFolder() + " instead.",
                         platform::vbOKOnly, {}, this);
        // The inbox moves with the root: every later message of the run goes straight there, instead
        // of asking again.
        modSubs::MessageStorePath = fallback;
        modSubs::InboxPath = fallback + "/Inbox";
        files.MkMissingDir(fallback);
        target = Message->DestFolder().empty() ? modSubs::InboxPath : modSubs::FilterDestinationPath(Message->DestFolder());
        files.MkMissingDir(target);
        if (!files.FolderExists(target)) {
            // Not even the program folder takes it: the message stays on the server.
            NotStored("Cannot create mail folder " + target + "; message left on the server");
            return;
        }
    }

    const std::string filename = DownloadedName(*Message, target);
    Message->setFilename(filename);
    if (!modLoadSaveMsg::SaveMessage(*Message)) {
        // The server keeps the message; counting or listing it would announce mail that is not there.
        NotStored("Could not save message \"" + Message->Subject() + "\" to " + filename);
        return;
    }
    Stored = true;
    ++arrivedThisRun_;
    ++arrivedThisAccount_;
    SharedLog().AddAction(filename + " saved");

    if (!Message->AttachmentsFolder.empty()) {
        if (files.FolderExists(Message->AttachmentsFolder))
            modAttachments::SaveAllAttachments(*Message, false, Message->AttachmentsFolder);
        else
            SharedLog().AddAction("Filter calls for save all attachments, but folder " + Message->AttachmentsFolder +
                                  " does not exist.");
    }
    if (!Message->RunThisFile.empty()) files.RunFile(Message->RunThisFile);

    AnnounceStoredMessage(filename, target, Message);
}

void frmMain::fGetMail_SpecificMessage(std::shared_ptr<clsMessage> Message) {
    ErrorTrap trap("fGetMail_SpecificMessage", kModule);
    if (!Message) return;
    cSharedFileSubs files;
    // The text as the server sent it. A message without a blank line after its headers has no
    // parsed text; its raw text is what arrived (written back unchanged, since there is no header
    // block to add the program's own lines to).
    auto receivedText = [&Message] {
        const std::string& parsed = Message->Messagetext();
        return parsed.empty() ? Message->RawMessage() : parsed;
    };
    if (FetchViewSource) {
        SetPanelText(1, "Viewing source");
        const std::string file =
            modSubs::GetUnusedFilename(Message->Read(), modSubs::MessageStorePath, "temp", ".eml");
        if (!files.WriteTextFile(file, receivedText())) {
            trap(MakeError(errs::PathFileAccess));
            return;
        }
        // The viewer reads the file some time after it starts: it is erased at shut-down.
        viewedSources_.push_back(file);
        const bool started = Viewer() ? Viewer()(file) : OpenInTextEditor(file);
        if (!started) SharedLog().AddAction("No plain-text viewer could be started for " + file);
    } else if (FetchRead) {
        SetPanelText(1, "Viewing email");
        modEmail::OpenMessage(Message);
    } else if (FetchSaveToInbox) {
        // Named, counted and remembered as a download stores it: it is the same mail, asked for by hand.
        const std::string refused = fGetMail ? fGetMail->SpecificMessageRefused() : std::string();
        if (!refused.empty()) {
            SharedLog().AddAction(refused, "fGetMail_SpecificMessage", kModule);
            SetPanelText(1, refused);
            SetPanelPicture(1, true);
            return;
        }
        files.MkMissingDir(modSubs::InboxPath);
        const std::string text = receivedText();
        Message->setFilename(DownloadedName(*Message, modSubs::InboxPath));
        // The client remembers the message as its file takes its name, as it does a download's: a
        // kill once the file is whole must not leave it to be stored a second time.
        if (!modLoadSaveMsg::SaveArrivedText(*Message, text)) {
            SetPanelText(1, "Could not save the selected message to " + Message->StoredFilename());
            SetPanelPicture(1, true);
            return;
        }
        const std::string file = Message->StoredFilename();
        const Result<void> remembered = fGetMail ? fGetMail->SpecificMessageStored(*Message) : Result<void>();
        SharedLog().AddAction(file + " saved");
        AnnounceStoredMessage(file, modSubs::InboxPath, Message);
        if (!remembered.ok()) {
            SetPanelText(1, remembered.error().description);
            SetPanelPicture(1, true);
            return;
        }
        SetPanelText(1, fGetMail && fGetMail->FetchedStoredBefore() ? "Saved a second copy to Inbox (already stored)"
                                                                    : "Selected message saved to Inbox");
    }
}

void frmMain::EraseViewedSources() {
    cSharedFileSubs files;
    for (const std::string& file : viewedSources_) files.EraseFile(file);
    viewedSources_.clear();
}

void frmMain::fGetMail_Progress(const std::string& ProgressString) {
    SetPanelText(1, ProgressString);
    ShowMailerStatus(ProgressString);
}

void frmMain::fGetMail_NumberMessagesFound(const std::string& Servername, long NumMessages) {
    ReplaceServerStatus(Servername, MessageCount(NumMessages));
    foundStatus_ = lastServerStatus_;
}

void frmMain::fGetMail_POPError(const std::string& Servername, const std::string& ProgressString) {
    const std::string text = WithoutLineBreaks(ProgressString);
    SetPanelText(1, text);
    SetPanelPicture(1, true);
    AddAccountProblem(Servername, text);
}

void frmMain::AddAccountProblem(const std::string& Servername, const std::string& text) {
    // Several messages may stay on the server in one session, and the session may then fail: the
    // row names every problem, not the last.
    if (Servername != problemAccount_) {
        problemAccount_ = Servername;
        accountProblems_.clear();
    }
    accountProblems_.push_back(text);
    if (accountProblems_.size() == 1) {
        ReplaceServerStatus(Servername, text);
        return;
    }
    std::string row = std::to_string(accountProblems_.size()) + " problems: ", tip;
    for (const std::string& p : accountProblems_) {
        row += (&p == &accountProblems_.front() ? "" : " | ") + p;
        tip += (tip.empty() ? "" : "\n") + p;
    }
    ReplaceServerStatus(Servername, row, tip);
}

void frmMain::fGetMail_DoingServer(const std::string& ServerString) {
    accountProblems_.clear();
    AddServerToLists(ServerString);
}

void frmMain::fGetMail_TimedOut(const std::string& Servername, int TimeoutSeconds) {
    AddAccountProblem(Servername, "Timed out after " + std::to_string(TimeoutSeconds) + " seconds.");
    DoNextAccount();
}

void frmMain::fGetMail_Finished(const std::string& Servername, long) {
    SetPanelPicture(1, false);
    if (SingleFetch) {
        // A single-message fetch is no run: the client's last word (a refusal) stays in view.
        SingleFetch = false;
        return;
    }
    if (fGetMail && fGetMail->LoggedInInClear()) runInClear_ += (runInClear_.empty() ? "" : ", ") + Servername;
    SetPanelText(1, "");
    // The account's row said how many messages the server held; they are fetched now.
    // A trouble the row reports (a message that could not be stored, an error) stays in view.
    if (DownloadRun && !DeleteAllRun && CurrentAccount >= 0 && lastServerStatus_ == foundStatus_)
        ReplaceServerStatus(AccountTitle(CurrentAccount), MessageCount(arrivedThisAccount_) + " downloaded");
    DoNextAccount();
}

void frmMain::fGetMail_Cancelled(const std::string& Servername) {
    ReplaceServerStatus(Servername, "Communications cancelled");
    CurrentAccount = -1;
    DoNextAccount();
}

void frmMain::fGetMail_NoMailServer() { DoNextAccount(); }

void frmMain::fGetMail_DeletedSpam(long SpamCount) {
    spamCount_ += double(SpamCount);
    runDeletedUnread_ += SpamCount;
}

void frmMain::fGetMail_NoMail(const std::string& Servername) { ReplaceServerStatus(Servername, "No messages"); }

void frmMain::fGetMail_NoConnection() {
    CurrentAccount = -1;
    StopIconTimer();
    StartMailTimer();
    AddNoticeToLists("No internet connection");
    SetPanelText(1, "No Internet Connection");
    SetPanelPicture(1, true);
    cSHAREDDelay().DoEventss();
}

// =================================================================================================
// Upload events
// =================================================================================================

void frmMain::fSendMail_Progress(const std::string& StatusMsg) {
    SetPanelText(2, StatusMsg);
    ShowMailerStatus(StatusMsg);
}


void frmMain::fSendMail_Failed(const std::string& FailString) {
    SharedLog().AddAction(FailString);
    SetPanelText(2, FailString);
    SetPanelPicture(2, true);
    if (!Sending) {
        // Spooling failed outside an upload.
        MailerFinishSend(UploadFailedText(FailString));
        return;
    }
    uploadFailure_ = FailString;
    // A refused message leaves the spooler sending and its end still to come; a connection or login
    // that failed ends the upload with this event alone.
    if (!fSendmail || !fSendmail->Sending()) EndUpload(false);
}

void frmMain::fSendmail_NoMailToSend() {
    SetPanelText(2, "No mail sent");
    Sending = false;
    uploadFailure_.clear();
    CountOutboxAfresh();
}

void frmMain::fSendmail_SendingFinished() { EndUpload(true); }

void frmMain::EndUpload(bool finished) {
    Sending = false;
    CountOutboxAfresh();
    std::string failure;
    failure.swap(uploadFailure_);
    // A refused message ends nothing by itself: the upload's end says whether all of it went.
    if (failure.empty()) {
        SetPanelPicture(2, false);
        std::string text = "Upload Complete";
        if (fSendmail) {
            const std::string logins = Joined(fSendmail->LoginsInClear());
            const std::string mail = Joined(fSendmail->ServersInClear());
            if (!logins.empty()) text += "; " + InClearText(logins);
            if (!mail.empty()) text += "; mail sent unencrypted: " + mail;
        }
        SetPanelText(2, text);
        MailerFinishSend("Upload Complete");
    } else {
        SetPanelText(2, failure);
        SetPanelPicture(2, true);
        MailerFinishSend(UploadFailedText(failure));
        if (Checking) runUploadFailure_ = failure;
        if (uploadByHand_) platform::MsgBox("Your mail could not be sent; it stays in the outbox.\r\n\r\n" + failure,
                                            platform::vbExclamation, {}, this);
    }
    if (finished) StartMailTimer();
}
