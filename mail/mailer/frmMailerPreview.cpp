// The preview pane.
#include <QTreeView>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"

// Remembers the focused row's record; showing it in the pane is the preview's own work.
void frmMailer::MessagePreview() {
    const QModelIndex cur = ListView1->currentIndex();
    PreviewedMessage = cur.isValid() && cur.row() < listModel_->Count() ? listModel_->RowAt(cur.row()).msg : nullptr;
}
