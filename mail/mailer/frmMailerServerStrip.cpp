// The server strip's context menu: per-account entries to scan or fetch one account.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

#include "mail/mailer/EventHook.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/StoreSettings.h"
#include "platform/CodePage.h"
#include "shared/cSHAREDSettings.h"

namespace {
// Each row describes one submenu of the server menu: the submenu's object name and caption, the
// object name of its "Active accounts" action, the prefix for the per-account action names (the
// account number is appended), and the caption prefix for the per-account entries (the account
// title is appended).
struct AccountMenu {
    const char* name;
    const char* caption;
    const char* active;
    const char* specific;
    const char* entryCaption;
};
// Scan, clear junk, get mail, get mail and clear junk.
const AccountMenu kAccountMenus[4] = {
    {"mnuScan", "Scan ...", "mnuScanActive", "mnuScanSpecific", "Scan "},
    {"mnuScanAndClean", "Clear junk from ...", "mnuScanCleanActive", "mnuScanCleanSpecific", "Clean junk from "},
    {"mnuDownload", "Get mail from ...", "mnuDownloadActive", "mnuDownloadSpecific", "Get mail from "},
    {"mnuDownloadAndClean", "Get mail and clear junk from ...", "mnuDownloadAndCleanActive",
     "mnuDownloadAndCleanSpecific", "Get mail and clean junk from "},
};
}  // namespace

// Creates the four submenus and their entries only on the first call. Every call rewrites each
// entry's caption and visibility from the main store, so calling it again after the account
// settings change adds nothing new. Index m ties accountMenus_[m], accountEntries_[m] and
// kAccountMenus[m] together. The loop bound is accountMenus_.size(), so that container must hold
// no more than the table's four rows.
void frmMailer::SetupAccountMenus() {
    cSHAREDSettings& s = store_settings::MainStore();
    for (size_t m = 0; m < accountMenus_.size(); ++m) {
        const AccountMenu& spec = kAccountMenus[m];
        if (!accountMenus_[m]) {
            accountMenus_[m] = mnuServer->addMenu(QString::fromLatin1(spec.caption));
            accountMenus_[m]->setObjectName(QString::fromLatin1(spec.name));
            QAction* active = accountMenus_[m]->addAction(QStringLiteral("Active accounts"));
            active->setObjectName(QString::fromLatin1(spec.active));
            // The captured m chooses the action: 0 runs StartScan, 1 runs StartScanDel, 2 emits
            // DownloadMail and 3 emits UpDownWithClear. Only the two scans change a picture first.
            connect(active, &QAction::triggered, this, [this, m] {
                if (m == 0) StartScan();
                else if (m == 1) StartScanDel();
                else if (m == 2) emit DownloadMail();
                else emit UpDownWithClear();
            });
            accountMenus_[m]->addSeparator();
        }
        // Every configured account has its entry, account 0 as well.
        for (int n = 0; n <= kAccountSlots; ++n) {
            // This is a reference to the slot, so assigning entry below fills accountEntries_
            // itself. Slots run from 0 to kAccountSlots inclusive, so each row needs kAccountSlots
            // + 1 places.
            QAction*& entry = accountEntries_[m][size_t(n)];
            if (!entry) {
                entry = accountMenus_[m]->addAction(QStringLiteral("selected"));
                entry->setObjectName(QString::fromLatin1(spec.specific) + QString::number(n));
                connect(entry, &QAction::triggered, this, [this, m, n] {
                    // Only the two scan menus swap their scan picture for the stop picture. The
                    // download entries leave the pictures as they are.
                    if (m < 2) ShowStopPicture(m == 0 ? imgScan : imgScanDel);
                    if (m == 0) emit ScanSpecific(n);
                    else if (m == 1) emit ScanDelSpecific(n);
                    else if (m == 2) emit DLFrom(n);
                    else emit SendRcvDelSpecific(n);
                });
            }
            const std::string num = std::to_string(n);
            // For n = 2 the key is "TITLE2" with the fallback "Account 2". In the Scan menu the
            // entry then reads "Scan Account 2".
            const std::string title = s.sGet("TITLE" + num, "Account " + num).toString();
            entry->setText(platform::FromSystemText(spec.entryCaption + title));
            const std::string user = s.sGet("UNAME" + num, "").toString();
            // The entry is shown only when UNAME<n> holds a character other than a space. An empty
            // or all-space user name hides the account's entry in all four menus.
            entry->setVisible(user.find_first_not_of(' ') != std::string::npos);
        }
    }
}


// Connects the existing read action, appends four junk and block actions and a separator to
// mnuServer, sets the scan labels' starting picture keys, and installs one shared event filter.
// Each call appends the actions and filters again, so it belongs to one-time setup.
void frmMailer::CreateServerStripCommands() {
    auto named = [](QAction* a, const char* name) {
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // mnuServer must already hold an action named mnuReadServer. This line only connects it; it
    // does not create it.
    connect(mnuServer->findChild<QAction*>(QStringLiteral("mnuReadServer")), &QAction::triggered, this,
            [this] { ReadSelectedServerMessage(); });
    connect(named(mnuServer->addAction(QStringLiteral("Mark as Junk")), "mnuMarkServerJunk"), &QAction::triggered, this,
            [this] { MarkServerSelectedAsJunkOrNot(true); });
    connect(named(mnuServer->addAction(QStringLiteral("Mark as NOT Junk")), "mnuMarkServerGood"), &QAction::triggered,
            this, [this] { MarkServerSelectedAsJunkOrNot(false); });
    // BlockOrUnblockSelectedRecips takes Unblock, so Block passes false and Unblock passes true.
    connect(named(mnuServer->addAction(QStringLiteral("Block Recipient Email")), "mnuBlockRecip"), &QAction::triggered,
            this, [this] { BlockOrUnblockSelectedRecips(false); });
    connect(named(mnuServer->addAction(QStringLiteral("Unblock Recipient Email")), "mnuUnblockRecip"),
            &QAction::triggered, this, [this] { BlockOrUnblockSelectedRecips(true); });
    mnuServer->addSeparator();
    // imageKey records which picture a scan label shows. ScanPictureStopped compares it with
    // "stop", so the key must change whenever the pixmap does.
    imgScan->setProperty("imageKey", QStringLiteral("scan"));
    imgScanDel->setProperty("imageKey", QStringLiteral("del"));

    // Mouse actions on the scan pictures and the server list.
    // The viewport is kept here, not read through the list: the hook may still be asked about
    // an event while the window's controls are being freed.
    QWidget* const serverViewport = ListServerMail->viewport();
    // One filter serves three watched objects and tells them apart by the watched pointer. It
    // returns false in every case, so each event still reaches its widget after these actions run.
    auto* hook = new EventHook(this, [this, serverViewport](QObject* watched, QEvent* e) {
        // A left-button release on either scan picture starts that scan. The release, not the
        // press, triggers it.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            if (watched == imgScan) StartScan();
            if (watched == imgScanDel) StartScanDel();
        }
        if (watched == serverViewport) {
            if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
                PopupMenu(mnuServer);
            if (e->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                // The press selected the row under the mouse before the double click arrives.
                QMetaObject::invokeMethod(this, [this] { ReadSelectedServerMessage(); }, Qt::QueuedConnection);
            }
        }
        return false;
    });
    imgScan->installEventFilter(hook);
    imgScanDel->installEventFilter(hook);
    // Mouse events over the rows of a tree widget arrive at its viewport, so the filter sits there
    // rather than on the list.
    ListServerMail->viewport()->installEventFilter(hook);
}

// Copies imgStop's pixmap and sets the "stop" key that ScanPictureStopped checks. A finished
// transfer restores both the picture and the key.
void frmMailer::ShowStopPicture(QLabel* picture) {
    picture->setPixmap(imgStop->pixmap());
    picture->setProperty("imageKey", QStringLiteral("stop"));
}

// The stop picture is set before the Scan signal is emitted.
void frmMailer::StartScan() {
    ShowStopPicture(imgScan);
    emit Scan();
}

void frmMailer::StartScanDel() {
    ShowStopPicture(imgScanDel);
    emit ScanDel();
}

// Prefers the current row when it is also selected; otherwise it takes the first selected row.
// With no row, or a row whose column-0 user data is empty, nothing is emitted.
void frmMailer::ReadSelectedServerMessage() {
    QTreeWidgetItem* row = ListServerMail->currentItem();
    if (!row || !row->isSelected()) {
        const QList<QTreeWidgetItem*> selected = ListServerMail->selectedItems();
        row = selected.isEmpty() ? nullptr : selected.front();
    }
    if (!row) return;
    const std::string key = platform::ToSystemText(row->data(0, Qt::UserRole).toString());
    if (!key.empty()) emit ReadServerMessage(key);
}

// Collects the keys of the selected top-level rows in list order and skips rows without a key.
// When nothing is selected the result is empty.
std::vector<std::string> frmMailer::SelectedServerKeys() const {
    std::vector<std::string> keys;
    for (int i = 0; i < ListServerMail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ListServerMail->topLevelItem(i);
        if (!row->isSelected()) continue;
        const std::string key = platform::ToSystemText(row->data(0, Qt::UserRole).toString());
        if (!key.empty()) keys.push_back(key);
    }
    return keys;
}

// Emits even when SelectedServerKeys is empty, so receivers get an empty list in that case. The
// same holds for the block signal below.
void frmMailer::MarkServerSelectedAsJunkOrNot(bool AsJunk) { emit MarkServerMail(AsJunk, SelectedServerKeys()); }

void frmMailer::BlockOrUnblockSelectedRecips(bool Unblock) { emit BlockOrUnblockRecip(Unblock, SelectedServerKeys()); }
