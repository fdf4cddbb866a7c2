#include "shared/ui/cSharedHelp.h"

#include <QFile>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

#include "platform/CaseBlindPath.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedWWW.h"

cSharedHelp& SharedHelp() {
    static cSharedHelp instance;
    return instance;
}

// The pages ship with the program, beside the executable: the program folder of a usual set-up is the
// user's data folder, which holds mail and settings but nothing the build installs.
std::string cSharedHelp::HelpIndexFile() { return platform::ExecutableFolder() + "/Help/Index.htm"; }

void cSharedHelp::ShowHelp(long hWnd, const std::string& DisplayTopic) {
    (void)DisplayTopic;
    // A box about the help opens over the window that asked for it.
    QWidget* owner = hWnd ? QWidget::find(WId(hWnd)) : nullptr;
    const std::string page = HelpIndexFile();
    if (!SharedFiles().FileExists(page)) {
        platform::MsgBox("Cannot find help file " + page, platform::vbOKOnly, {}, owner);
        return;
    }
    // The browser opener takes local files only when the program vouches for them; the help pages
    // are the program's own.
    cSharedWWW::RegisterOwnFile(page);
    // The opener's answer comes later: the box still opens over the asking window while it stands.
    QPointer<QWidget> asking(owner);
    cSharedWWW().WebSiteVisitWatched(hWnd, page, [page, asking] { CannotOpen(page, asking); });
}

// Where the desktop has no program set up for web pages the opener fails (or none is there): the
// user learns of it and of the page to open by hand.
void cSharedHelp::CannotOpen(const std::string& file, QWidget* owner) {
    platform::MsgBox("Cannot open help file " + file + "\n\nNo program is set up to show it. Open the file in a web browser.",
                     platform::vbOKOnly, {}, owner);
}

void cSharedHelp::AddHelpKey(QWidget* window) {
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setObjectName(QStringLiteral("keyHelp"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, [window] { SharedHelp().ShowHelp(long(window->winId())); });
}

void cSharedHelp::ShowHelpFile(const std::string& Helpfile) {
    cSharedFileSubs& files = SharedFiles();
    if (!files.FileExists(Helpfile)) {
        platform::MsgBox("Cannot find help file " + Helpfile, platform::vbOKOnly);
        return;
    }
    const QUrl file = QUrl::fromLocalFile(QFile::decodeName(platform::ResolvePath(Helpfile).c_str()));
    cSharedWWW::OpenWatched(file, [Helpfile] { CannotOpen(Helpfile, nullptr); });
}
