// The scanner window's filter commands: the "Edit Filters" button's menu entries open the server and
// the local filter editors (the button itself is a toolbar command).
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "mail/filters/frmBayesFilter.h"
#include "mail/filters/frmFilters.h"
#include "mail/filters/modMailSubsFilters.h"
#include "mail/shell/frmMain.h"

void frmMain::ConnectFilterCommands() {
    QToolButton* button = ToolbarButton("filters");
    if (!button) return;
    if (QMenu* menu = button->menu()) {
        for (QAction* entry : menu->actions()) {
            const QString key = entry->property("Key").toString();
            if (key == QLatin1String("serverfilters"))
                connect(entry, &QAction::triggered, this, [this] { ServerFilters(); });
            else if (key == QLatin1String("localfilters"))
                connect(entry, &QAction::triggered, this, [this] { LocalFilters(); });
        }
    }
}

void frmMain::EditFilterSet(bool local) {
    // A run uses the sets; their editor waits until it is over.
    if (Checking) return;
    frmFilters* set = local ? LocalFilterSet() : ServerFilterSet();
    if (!set) return;
    modMailSubs::SetFilterServices(ServerFilterSet(), LocalFilterSet(), Classifier());
    set->DisplayFilters(local);
    set->ShowModal();
    // The rules may have changed under the listed headers: the list is drawn again from them.
    RedisplayServerMail();
}

void frmMain::LocalFilters() { EditFilterSet(true); }
void frmMain::ServerFilters() { EditFilterSet(false); }

void frmMain::ShowBayes() {
    if (frmBayesFilter* classifier = Classifier()) classifier->ShowWindow();
    // The training window's hint comes with it, whichever window asked for it.
    ShowBayesHint();
}
