// The mailer window's toolbar buttons, button menus and keys. Transfers, the settings and reminder
// windows and quitting are requests to the scanner window; messages are written here.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>

#include "mail/editor/frmEmail.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/clsMessage.h"
#include "shared/cSharedLogging.h"

void frmMailer::CreateCommands() {
    for (QAction* a : Toolbar1->actions()) {
        const std::string key = a->objectName().toStdString();
        if (key.empty()) continue;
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
        {"F2", "keyDownload", [this] { emit DownloadMailNoUpload(); }},
        {"Ctrl+F2", "keyDownloadClear", [this] { emit DLWithClear(); }},
        {"F3", "keyUpload", [this] { emit UploadMail(); }},
        {"F5", "keyScan", [this] { emit Scan(); }},
        {"Ctrl+F5", "keyScanClear", [this] { emit ScanDel(); }},
        {"Ctrl+W", "keyReply", [this] { Toolbar1_ButtonClick("reply"); }},
        {"Ctrl+U", "keyOpenSelection",
         [this] {
             // With text selected in the preview the key opens it as an address (only a web or mail
             // address ever opens); otherwise it marks the selected messages unread.
             const QTextCursor c = txtMessage->textCursor();
             if (c.hasSelection()) OpenLink(c.selectedText().toStdString());
             else if (!SelectedRows().empty()) MarkSelectedReadUnread(false);
         }},
        {"Ctrl+R", "keyMarkRead", [this] { if (!SelectedRows().empty()) MarkSelectedReadUnread(true); }},
    };
    if (QAction* search = findChild<QAction*>(QStringLiteral("mnuSearch")))
        connect(search, &QAction::triggered, this, [this] { ShowSearch(); });
    for (const Key& k : keys) {
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(k.sequence)), this);
        s->setObjectName(QString::fromLatin1(k.name));
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, k.run);
    }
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
    SharedLog().AddAction("Mailer toolbar: " + key);
    if (key == "scanner") {
        HideForm();
        emit ShowScanner();
    } else if (key == "zorbel") {
        emit ShowZorbel();
    } else if (key == "newemail") {
        OpenMessageWindow(modEmail::NewMessage());
    } else if (key == "settings") {
        emit ShowSettings();
    } else if (key == "upanddown") {
        emit DownloadMail();
    } else if (key == "sendrcvdel") {
        emit UpDownWithClear();
    } else if (key == "reply" || key == "forward") {
        // Replies and forwards work on a copy read afresh from the shown message's file.
        if (!cPreviewMessage || cPreviewMessage->Filename().empty()) return;
        OpenMessageWindow(key == "reply" ? modEmail::ReplyToFile(cPreviewMessage->Filename(), false, false)
                                         : modEmail::ForwardFile(cPreviewMessage->Filename(), true));
    } else if (key == "close") {
        HideForm();
    }
}

void frmMailer::Toolbar1_ButtonMenuClick(const std::string& parentKey, const std::string& entryKey) {
    if (parentKey == "close" && entryKey == "quit") {
        SaveWindowSizes();
        HideForm();
        emit QuitProg();
    } else if (parentKey == "settings" && entryKey == "rescanfolders") {
        RescanAllCaches();
    } else if (parentKey == "settings" && entryKey == "archive") {
        ShowArchive();
    } else if (parentKey == "settings" && entryKey == "importmail") {
        ShowImportMail();
    } else if (parentKey == "settings" && entryKey == "mailmerge") {
        DoMailMerge();
    }
}
