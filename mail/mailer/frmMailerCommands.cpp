// The mailer window's toolbar buttons, button menus and keys. Transfers, the settings and reminder
// windows and quitting are requests to the scanner window; messages are written here.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "mail/editor/BodyBox.h"
#include "mail/editor/frmEmail.h"
#include "mail/editor/modContacts.h"
#include "mail/editor/modPrintEmail.h"
#include "mail/mailer/EventHook.h"
#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/mailer/frmMailerExtras.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modMailSubs.h"
#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/mSHAREDSpeech.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/AfterCommand.h"
#include "shared/ui/cSharedHelp.h"
#include "shared/ui/cSharedPrinter.h"
#include "shared/ui/fSHAREDAbout.h"

std::function<void(QWidget*)> frmMailer::ShowBayesWindow;
std::function<void(bool, QWidget*)> frmMailer::EditFilterSet;
std::function<bool()> frmMailer::MayHideOnClose;

namespace {
constexpr const char* kModule = "frmMailer";

}  // namespace

void frmMailer::CreateCommands() {
    for (QAction* a : Toolbar1->actions()) {
        const std::string key = a->objectName().toStdString();
        if (key.empty()) continue;
        a->setProperty("designImageKey", a->property("imageKey"));
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        if (QMenu* m = a->menu())
            for (QAction* entry : m->actions()) {
                const std::string entryKey = entry->objectName().toStdString();
                connect(entry, &QAction::triggered, this, [this, key, entryKey] { Toolbar1_ButtonMenuClick(key, entryKey); });
            }
    }
    struct Key {
        const char* sequence;
        const char* name;
        std::function<void()> run;
    };
    const Key keys[] = {
        {"Ctrl+Space", "keyScanner", [this] { Toolbar1_ButtonClick("scanner"); }},
        {"F2", "keyDownload",
         [this] {
             StartIconFlash();
             emit DownloadMailNoUpload();
             SetButtonPicture("upanddown", "stop");
         }},
        {"Ctrl+F2", "keyDownloadClear",
         [this] {
             StartIconFlash();
             emit DLWithClear();
             SetButtonPicture("upanddown", "stop");
         }},
        {"F3", "keyUpload", [this] { emit UploadMail(); }},
        {"F5", "keyScan", [this] { StartScan(); }},
        {"Ctrl+F5", "keyScanClear", [this] { StartScanDel(); }},
        {"Ctrl+W", "keyReply", [this] { if (!SelectedRows().empty()) Toolbar1_ButtonClick("reply"); }},
        {"Ctrl+U", "keyOpenSelection",
         [this] {
             // Marks the selected messages unread, and opens text selected in the preview as an
             // address (only a web or mail address ever opens).
             if (!SelectedRows().empty()) MarkSelectedReadUnread(false);
             const QTextCursor c = txtMessage->textCursor();
             if (c.hasSelection()) OpenLink(modMailSubs::RemoveWhitespace(body_box::SelectedText(c).toStdString()));
         }},
        {"Ctrl+R", "keyMarkRead", [this] { if (!SelectedRows().empty()) MarkSelectedReadUnread(true); }},
    };
    if (QAction* search = findChild<QAction*>(QStringLiteral("mnuSearch")))
        connect(search, &QAction::triggered, this, [this] { mnuSearch_Click(); });
    for (const Key& k : keys) {
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(k.sequence)), this);
        s->setObjectName(QString::fromLatin1(k.name));
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, k.run);
    }
    // Ctrl+A selects every message of the list while the list has the keyboard.
    auto* all = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), ListView1);
    all->setObjectName(QStringLiteral("keySelectAll"));
    all->setContext(Qt::WidgetShortcut);
    connect(all, &QShortcut::activated, ListView1, &QTreeView::selectAll);

    // The Ctrl flag: set by a key-down with Ctrl held while a message row is selected, cleared by
    // every key-up.
    // The application's filter sees the keys typed anywhere in this window before its controls do.
    qApp->installEventFilter(new EventHook(this, [this](QObject* watched, QEvent* ev) {
        if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::KeyRelease) return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || target->window() != this) return false;
        auto* e = static_cast<QKeyEvent*>(ev);
        if (ev->type() == QEvent::KeyRelease) {
            ctrlFlag_ = false;
        } else if (ListView1->selectionModel()->hasSelection()) {
            // The Ctrl key's own press may not carry its modifier yet.
            ctrlFlag_ = (e->modifiers() & Qt::ControlModifier) || e->key() == Qt::Key_Control;
        }
        return false;
    }));

    auto* help = new QMenu(this);
    help->setObjectName(QStringLiteral("mnuHelpP"));
    QAction* helpFile = help->addAction(QStringLiteral("Help File"));
    helpFile->setObjectName(QStringLiteral("mnuHelpFile"));
    connect(helpFile, &QAction::triggered, this, [this] { SharedHelp().ShowHelp(long(winId())); });
    cSharedHelp::AddHelpKey(this);
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, [this] {
        fSHAREDAbout window(this);
        window.exec();
    });
    // A click on the Help button opens the help; its arrow offers the menu, with the About window.
    if (QAction* button = Toolbar1->findChild<QAction*>(QStringLiteral("help"), Qt::FindDirectChildrenOnly)) {
        button->setMenu(help);
        if (auto* tb = qobject_cast<QToolButton*>(Toolbar1->widgetForAction(button)))
            tb->setPopupMode(QToolButton::MenuButtonPopup);
    }

    // Reading aloud starts at the caret; the engine's failures are of no concern to the reader.
    if (auto* speak = mnuPreview->findChild<QAction*>(QStringLiteral("mnuSpeak")))
        connect(speak, &QAction::triggered, this, [this] {
            QTextCursor from = txtMessage->textCursor();
            from.clearSelection();
            from.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            (void)mSHAREDSpeech::Speak(platform::ToSystemText(body_box::SelectedText(from).replace(QChar::ParagraphSeparator, QLatin1Char('\n'))));
        });
    if (auto* stop = mnuPreview->findChild<QAction*>(QStringLiteral("mnuStopSpeaking")))
        connect(stop, &QAction::triggered, this, [] { mSHAREDSpeech::StopSpeaking(); });

    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
    Timer2->setInterval(0);
    CreateServerStripCommands();
}

void frmMailer::OpenMessageWindow(QWidget* window) {
    if (!window) return;
    fEmail_ = window;
    if (auto* e = qobject_cast<frmEmail*>(window))
        connect(e, &frmEmail::MarkReplied, this, [this, e](const std::string& f) {
            if (fEmail_ == e) fEmail_MarkReplied(f);
        });
}

void frmMailer::Toolbar1_ButtonClick(const std::string& key) {
    ErrorTrap trap("Toolbar1_ButtonClick", kModule);
    SharedLog().AddAction("Mailer toolbar: " + key);
    if (key == "help") {
        SharedHelp().ShowHelp(long(winId()));
    } else if (key == "print") {
        PrintSelected();
    } else if (key == "unread") {
        ToggleUnreadView();
    } else if (key == "contacts") {
        modContacts::ViewContacts();
    } else if (key == "filters") {
        ShowBayes();
    } else if (key == "rescanfolder") {
        RescanSingleFolder();
    } else if (key == "scanner") {
        HideForm();
        emit ShowScanner();
    } else if (key == "zorbel") {
        emit ShowZorbel();
    } else if (key == "newemail") {
        NewMailMessage();
    } else if (key == "settings") {
        emit ShowSettings();
    } else if (key == "upanddown" || key == "sendrcvdel") {
        StartIconFlash();
        if (key == "upanddown") emit DownloadMail();
        else emit UpDownWithClear();
        SetButtonPicture(key.c_str(), "stop");
    } else if (key == "reply") {
        if (cPreviewMessage) ReplyToMessage(cPreviewMessage, false, false);
    } else if (key == "forward") {
        if (cPreviewMessage) ForwardMessage(cPreviewMessage, true);
    } else if (key == "close") {
        CloseMailer();
    }
}

void frmMailer::CloseMailer() {
    if (!MayHideOnClose || MayHideOnClose()) {
        HideForm();
        return;
    }
    // Hidden, the window could not be brought back, and the program would run on out of sight.
    AskToQuit();
}

void frmMailer::AskToQuit() {
    // The shut-down asks its questions (windows holding typed text, mail left in the outbox) with
    // this window still in view, and hands it LeaveForQuit only once none stopped it: a No leaves
    // the window as it was. It unloads this window, whose toolbar menu or close request may still
    // be handling what asked for it.
    after_command::Run(this, [this] { emit QuitProg(); });
}

void frmMailer::LeaveForQuit() {
    SaveWindowSizes();
    HideForm();
}

void frmMailer::Toolbar1_ButtonMenuClick(const std::string& parentKey, const std::string& entryKey) {
    ErrorTrap trap("Toolbar1_ButtonMenuClick", kModule);
    if (parentKey == "filters" && (entryKey == "editlocal" || entryKey == "editserver")) {
        if (EditFilterSet) EditFilterSet(entryKey == "editlocal", this);
    } else if (parentKey == "close" && entryKey == "quit") {
        AskToQuit();
    } else if (parentKey == "filters" && entryKey == "applylocal") {
        ApplyLocalFilters();
    } else if (parentKey == "settings" && entryKey == "newfolder") {
        AddFolder({});
    } else if (parentKey == "settings" && entryKey == "rescanfolders") {
        RescanAllCaches();
    } else if (parentKey == "settings" && entryKey == "archive") {
        ShowArchive();
    } else if (parentKey == "settings" && entryKey == "importmail") {
        ShowImportMail();
    } else if (parentKey == "settings" && entryKey == "mailmerge") {
        DoMailMerge();
    } else if (parentKey == "settings" && entryKey == "seldupes") {
        frmMailerExtras::SelectDuplicateSenders(*this);
    } else if (parentKey == "settings" && entryKey == "selfromclipboard") {
        frmMailerExtras::SelectFromClipboard(*this);
    }
}

void frmMailer::ToggleUnreadView() {
    if (selectedNode_ <= 0) return;
    const FolderNode& node = Node(selectedNode_);
    if (ctrlFlag_) {
        ClearUnreadOnlyMarkers(node.key);
        SetUnreadOnlyMarker(node.key, true);
    } else if (HasUnreadOnlyMarker(node.key)) {
        ClearUnreadOnlyMarkers(node.key);
    } else {
        SetUnreadOnlyMarker(node.key, false);
    }
    const std::string tag = node.tag, key = node.key;
    PopulateListView(tag, key);
}

void frmMailer::PrintSelected() {
    ErrorTrap trap("PrintSelected", kModule);
    if (!ListView1->currentIndex().isValid()) return;
    cSharedPrinter printer;
    if (const Result<void> chosen = printer.SelectPrinter(long(winId()), "Select Printer", ""); !chosen.ok()) {
        trap(chosen.error());
        return;
    }
    cSHAREDSubs mouse;
    mouse.BusyMouse();
    for (int r : SelectedRows()) {
        const MessageListModel::Row& row = listModel_->RowAt(r);
        const std::string file = row.msg && !row.msg->Filename().empty() ? row.msg->Filename() : row.key;
        if (file.empty()) continue;
        // A file gone since the list was filled reads as an empty record: no page is printed for it.
        const std::shared_ptr<clsMessage> full = modLoadSaveMsg::ReadFullMessage(file);
        if (full && !full->Filename().empty()) modPrintEmail::PrintEmail(*full);
        else trap(MakeError(errs::PathFileAccess));
    }
    mouse.NormalMouse();
}
