// The server-mail list of the scanner window.
#include <QTreeWidget>

#include "mail/shell/frmMain.h"
#include "shared/cSHAREDDelay.h"

void frmMain::SetupListView() {
    ListServerMail->clear();
    cSHAREDDelay().DoEventss();
}
