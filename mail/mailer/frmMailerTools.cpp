// The mail-store tools the mailer opens: search, archive, import and mail merge.
#include <QAction>

#include "mail/editor/frmEmail.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "mail/settings/frmArchive.h"
#include "mail/settings/frmImportMail.h"
#include "mail/settings/frmMailMerge.h"
#include "mail/settings/frmSearch.h"
#include "mail/transport/frmSendMailWrapperNew.h"
#include "shared/EndRequest.h"
#include "shared/ErrorTrap.h"

// Opens the archive dialog modally. All caches are rescanned only when it moved at least one
// message.
void frmMailer::ShowArchive() {
    frmArchive dialog(this);
    dialog.exec();
    // A run stopped by the end of the program: the end is not kept waiting for a rescan.
    if (dialog.MovedAny && !end_request::Pending()) RescanAllCaches();
}

void frmMailer::ShowImportMail() {
    bool copied = false;
    {
        // The dialog lives in its own scope, so it is destroyed before the rescan. CopiedAny is
        // read before it goes.
        frmImportMail dialog(this);
        dialog.exec();
        copied = dialog.CopiedAny;
    }
    if (copied) RescanAllCaches();
}

void frmMailer::DoMailMerge() {
    // The spooler is a local captured by reference. It lives until DoMailMerge returns, and every
    // merged message is spooled through it into its outbox folder.
    frmSendMailWrapperNew spooler(store_settings::MainStore());
    mail_merge::DoMailMerge(
        this, [&spooler](clsMessage& message) { return spooler.SpoolMessage(message); }, spooler.OutboxFolder());
}

// Passes the disk path of every node (indices 1 to NodeCount) and that of the selected node, or an
// empty path when none is selected. The search window is parented to the mailer and returned open,
// not run modally.
frmSearch* frmMailer::ShowSearch() {
    std::vector<std::string> folders;
    for (int i = 1; i <= NodeCount(); ++i) folders.push_back(Node(i).diskPath);
    const std::string selected = SelectedNode() > 0 ? Node(SelectedNode()).diskPath : std::string();
    auto* search = new frmSearch(this);
    connect(search, &frmSearch::OpenMessage, this,
            [this](const std::string& path) { OpenMessageWindow(modEmail::OpenMessageFile(path)); });
    connect(search, &frmSearch::FoldersChanged, this, &frmMailer::FoldersChanged);
    search->DoSearch(folders, selected);
    return search;
}
