// The scanner window's end: ExitProg, the close box, the unload and the end of a desktop session.
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>

#include "mail/editor/EditorServices.h"
#include "mail/editor/clsContacts.h"
#include "mail/editor/frmEmail.h"
#include "mail/filters/frmBayesFilter.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "mail/settings/SettingsAccess.h"
#include "mail/shell/frmMain.h"
#include "mail/shell/frmRunner.h"
#include "shared/ui/cSharedGraphicsAPI.h"
#include "mail/shell/modInstance.h"
#include "mail/transport/frmGetMail.h"
#include "mail/transport/frmSendMailNew.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "platform/Dialogs.h"
#include "platform/ZorbelComponent.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/UnsavedText.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/mSHAREDSysTray.h"

namespace {
constexpr const char* kModule = "frmMain";

void Action(const std::string& text) { SharedLog().AddAction(text); }
void Pump() { cSHAREDDelay().DoEventss(); }

int WindowStateNumber(const QWidget* w) {
    if (w->isMinimized()) return 1;
    if (w->isMaximized()) return 2;
    return 0;
}
}  // namespace

void frmMain::ExitProg(const std::function<void()>& onceNothingStops) {
    if (quitting_ || exiting_) return;
    // The user's own Quit: a window holding typed text is asked first, before anything of the
    // shut-down has run, so that its "No" leaves the program exactly as it was.
    if (!unsaved_text::EveryWindowLetsGo()) return;
    ExitProgSteps(true, onceNothingStops);
}

bool frmMain::WayBackAfterHiding(const QWidget* mainWindow) const {
    // On its way out the program only hides what is left.
    if (exiting_ || processEnded_ || sessionEnding_) return true;
    if (mSHAREDSysTray::InTray()) return true;
    const QWidget* other = mainWindow == this ? static_cast<const QWidget*>(fMailer) : this;
    return other && other->isVisible();
}

void frmMain::BackInViewAfterNo() {
    auto inView = [](const QWidget* w) { return w && w->isVisible() && !w->isMinimized(); };
    if (inView(this) || inView(fMailer)) return;
    QWidget* back = IsMailerVisible() ? static_cast<QWidget*>(fMailer) : this;
    if (back->isVisible()) BringToFront(back);
}

void frmMain::SaveWindowSize() {
    Action("Saving window size");
    // A maximised or minimised window stores the size and place it goes back to.
    const QRect outer = window_placement::NormalOuterGeometry(this);
    const double twips = cSharedGraphicsAPI::TwipsPerPixel();
    keys::Set(*mainSettings_, keys::MainWidth, float(outer.width() * twips));
    keys::Set(*mainSettings_, keys::MainHeight, float(outer.height() * twips));
    keys::Set(*mainSettings_, keys::MainLeft, float(outer.x() * twips));
    keys::Set(*mainSettings_, keys::MainTop, float(outer.y() * twips));
    Action("Saving window state");
    keys::Set(*mainSettings_, keys::MainWindowState, WindowStateNumber(this));
}

void frmMain::ExitProgSteps(bool askAboutOutbox, const std::function<void()>& onceNothingStops) {
    // The waits below let window messages run, in which a second Quit may come.
    if (quitting_ || exiting_) return;
    ErrorTrap trap("ExitProg", kModule);
    cSHAREDDelay delay;
    cSharedLogging& log = SharedLog();

    quitting_ = true;
    // Each step's line goes to the log as the step is reached: the log keeps how far a shut-down
    // came, whatever ends the program on the way.
    log.setWriteAtOnce(true);
    Action("Beginning shutdown");
    if (Sending) {
        Action("Still sending mail, stopping transfer.");
        if (fSendmail) fSendmail->CancelSend();
        Sending = false;
        delay.Delay(3);
        Pump();
        // A server still weighing a message it was given decides whether the message went: without
        // its answer the message would stay in the outbox and go a second time. The client's own
        // time-out bounds the wait.
        while (fSendmail && fSendmail->poSendMail().AwaitingVerdict()) {
            delay.Delay(0.5f);
            Pump();
        }
    }
    if (Checking) {
        Action("Still checking for mail. Stopping transfer.");
        if (fGetMail) fGetMail->CancelMail();
        Checking = false;
        delay.Delay(3);
        Pump();
    }
    if (askAboutOutbox && !modSubs::OutboxPath.empty() && cSharedFileSubs().FileExists(modSubs::OutboxPath + "/*.eml")) {
        if (platform::MsgBox("You still have mail in your outbox. Are you sure you want to quit?", platform::vbYesNo,
                             "Corvex", this) == platform::vbNo) {
            quitting_ = false;
            log.setWriteAtOnce(false);
            BackInViewAfterNo();
            return;
        }
    }
    // From here on nothing asks and nothing stops the sequence.
    exiting_ = true;
    quitting_ = false;
    if (onceNothingStops) onceNothingStops();

    // A window that never got its saved size would store a size the user never chose.
    if (placed_) SaveWindowSize();
    if (Runner) {
        delete Runner;
        Runner = nullptr;
    }
    Action("Removing Tray Icon");
    mSHAREDSysTray::RemoveTrayicon();
    Action("Saving settings");
    // Before the settings were read the store is empty: saving it would erase the user's file.
    if (settingsLoaded_ && !keys::SaveMainSettings(*mainSettings_)) trap(MakeError(errs::PathFileAccess));
    Action("Saving contacts");
    if (contacts_) contacts_->SaveContacts();
    if (Zorbel) {
        Action("Shutting down Zorbel");
        Zorbel->ShutDown();
    }
    Action("Unloading contacts");
    if (classifier_) classifier_->setAddressBook(nullptr);
    editor_services::SetAddressBook(nullptr);
    contacts_.reset();
    if (IsMailerLoaded()) {
        if (IsMailerVisible()) {
            Action("Hiding mailer");
            HideMailer();
            Pump();
        }
        UnloadMailer();
    }
    Action("Hiding main form");
    hide();
    Pump();
    if (fSendmail) {
        delete fSendmail;
        fSendmail = nullptr;
    }
    Action("Unloading forms");
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget* w = *it;
        if (w == this || !w->isVisible() || qobject_cast<QMenu*>(w) || w->isWindowType() == false) continue;
        Action("Unloading " + w->windowTitle().toStdString());
        w->close();
    }
    Action("Writing log");
    log.WriteActionsToLog();
    (void)log.LogEvent("Finished Shutdown of Corvex");
    (void)log.LogEvent("Unloading main form");
    Form_Unload();
    (void)log.LogEvent("Finished");
    emit ShutdownFinished();
    modInstance::ReleaseInstanceLock();
    EndProcess(0);
}

void frmMain::Form_Unload() {
    EraseViewedSources();
    delete fGetMail;
    fGetMail = nullptr;
    delete fSendmail;
    fSendmail = nullptr;
    ReleaseMailer();
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The program's own unload, and the end of the desktop session, close the window for good.
    if (exiting_ || processEnded_ || sessionEnding_) {
        event->accept();
        return;
    }
    // The close box: the program goes on in the tray, or in the mailer window when that is in view.
    // With neither there would be no way back to a hidden window, so closing then quits.
    if (!WayBackAfterHiding(this)) {
        event->ignore();
        ExitProg();
        return;
    }
    keys::Set(*mainSettings_, keys::MainWindowState, WindowStateNumber(this));
    hide();
    Pump();
    event->ignore();
}

void frmMain::SaveOnSessionEnd() {
    if (processEnded_ || exiting_) return;
    sessionEnding_ = true;
    ErrorTrap trap("SaveOnSessionEnd", kModule);
    // The session's grace may run out before the saves are done: each step is in the log as it
    // is reached.
    SharedLog().setWriteAtOnce(true);
    Action("Saving on session end");
    // Nobody answers a box now, and one would keep the log-out waiting: what fails (a full disk) is
    // logged, and the program ends all the same.
    platform::dialogs::NobodyAnswers nobody([](const platform::DialogRequest& box) {
        Action("Not asked at the end of the session: " + box.prompt);
    });
    KeepUnsentMessages();
    if (fGetMail) fGetMail->SaveOnSessionEnd();
    if (placed_) SaveWindowSize();
    // The mailer stores its place and layout as it unloads, which a session end never reaches.
    if (IsMailerLoaded()) fMailer->SaveLayoutAtSessionEnd();
    Action("Saving settings");
    if (settingsLoaded_ && !keys::SaveMainSettings(*mainSettings_)) trap(MakeError(errs::PathFileAccess));
    Action("Saving contacts");
    if (contacts_) contacts_->SaveContacts();
    Action("Writing folder caches");
    WriteMailerCaches();
    Action("Saved on session end");
}

std::string frmMain::KeptMessagesFile() { return modSubs::DataFolderPath + "/KeptMessages.txt"; }

// A message being written when the session ends would go with the program. It is kept in the Inbox:
// the Outbox would send it, and the Inbox is the one folder every store has that the user looks
// into first; unread, it is counted there, and the next start says where it is.
void frmMain::KeepUnsentMessages() {
    ErrorTrap trap("KeepUnsentMessages", kModule);
    if (modSubs::InboxPath.empty()) return;
    const std::vector<std::string> created = modEmail::KeepUnsentMessages(modSubs::InboxPath);
    if (created.empty()) return;
    for (const std::string& file : created) {
        AnnounceStoredMessage(file, modSubs::InboxPath, modLoadSaveMsg::ReadMessageHeaders(file));
        keptUnsent_.push_back(file);
    }
    std::string note;
    for (const std::string& file : keptUnsent_) note += file + "\n";
    if (!SharedFiles().WriteTextFile(KeptMessagesFile(), note)) trap(MakeError(errs::PathFileAccess));
}

void frmMain::TellKeptMessages() {
    ErrorTrap trap("TellKeptMessages", kModule);
    cSharedFileSubs& files = SharedFiles();
    const std::string noteFile = KeptMessagesFile();
    if (!files.FileExists(noteFile)) return;
    std::string note;
    // A note grown far past any list of kept messages is damaged: it is left for the user to look
    // at (the file toolkit logs it), and nothing is told from it.
    if (!files.LoadTextFile(noteFile, note, file_bounds::kList)) return;
    files.EraseFile(noteFile);
    std::string list;
    int count = 0;
    for (size_t start = 0; start < note.size();) {
        size_t end = note.find('\n', start);
        if (end == std::string::npos) end = note.size();
        if (end > start) {
            list += "\r\n" + note.substr(start, end - start);
            ++count;
        }
        start = end + 1;
    }
    if (count == 0) return;
    Action("Telling where the last session kept unsent messages");
    platform::MsgBox(std::string(count == 1 ? "A message you were writing when Corvex last ended was not sent. It was kept "
                                              "in your Inbox as:"
                                            : "Messages you were writing when Corvex last ended were not sent. They were "
                                              "kept in your Inbox as:") +
                         "\r\n" + list,
                     platform::vbOKOnly | platform::vbInformation, "Corvex", this);
}
