// The server strip's context menu: per-account entries to scan or fetch one account.
#include <QAction>
#include <QMenu>

#include "mail/mailer/frmMailer.h"
#include "mail/model/StoreSettings.h"
#include "platform/CodePage.h"
#include "shared/cSHAREDSettings.h"

namespace {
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

void frmMailer::SetupAccountMenus() {
    cSHAREDSettings& s = store_settings::MainStore();
    for (size_t m = 0; m < accountMenus_.size(); ++m) {
        const AccountMenu& spec = kAccountMenus[m];
        if (!accountMenus_[m]) {
            accountMenus_[m] = mnuServer->addMenu(QString::fromLatin1(spec.caption));
            accountMenus_[m]->setObjectName(QString::fromLatin1(spec.name));
            QAction* active = accountMenus_[m]->addAction(QStringLiteral("Active accounts"));
            active->setObjectName(QString::fromLatin1(spec.active));
            connect(active, &QAction::triggered, this, [this, m] {
                if (m == 0) emit Scan();
                else if (m == 1) emit ScanDel();
                else if (m == 2) emit DownloadMail();
                else emit UpDownWithClear();
            });
            accountMenus_[m]->addSeparator();
        }
        // Every configured account has its entry, account 0 as well.
        for (int n = 0; n <= kAccountSlots; ++n) {
            QAction*& entry = accountEntries_[m][size_t(n)];
            if (!entry) {
                entry = accountMenus_[m]->addAction(QStringLiteral("selected"));
                entry->setObjectName(QString::fromLatin1(spec.specific) + QString::number(n));
                connect(entry, &QAction::triggered, this, [this, m, n] {
                    if (m == 0) emit ScanSpecific(n);
                    else if (m == 1) emit ScanDelSpecific(n);
                    else if (m == 2) emit DLFrom(n);
                    else emit SendRcvDelSpecific(n);
                });
            }
            const std::string num = std::to_string(n);
            const std::string title = s.sGet("TITLE" + num, "Account " + num).toString();
            entry->setText(platform::FromCp1252(spec.entryCaption + title));
            const std::string user = s.sGet("UNAME" + num, "").toString();
            entry->setVisible(user.find_first_not_of(' ') != std::string::npos);
        }
    }
}
