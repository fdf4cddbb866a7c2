// Opening message windows for the scanner and mailer windows.
#include <QApplication>
#include <QPointer>

#include "mail/editor/frmEmail.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"

namespace modEmail {

namespace {
// A record of its own for the window, read from the file now; null when there is no such message.
std::shared_ptr<clsMessage> Fresh(const std::string& path) {
    if (path.empty()) return nullptr;
    std::shared_ptr<clsMessage> m = modLoadSaveMsg::ReadFullMessage(path);
    if (!m || m->Filename().empty()) return nullptr;
    return m;
}
}  // namespace

frmEmail* OpenMessage(std::shared_ptr<clsMessage> message) {
    if (!message) return nullptr;
    auto* w = new frmEmail;
    w->ReadMessage(std::move(message));
    return w;
}

frmEmail* OpenMessageFile(const std::string& path) { return OpenMessage(Fresh(path)); }

frmEmail* NewMessage(const std::string& toEmail) {
    auto* w = new frmEmail;
    w->WriteNewMessage(toEmail);
    return w;
}

frmEmail* ReplyToFile(const std::string& path, bool replyToAll, bool useSender) {
    std::shared_ptr<clsMessage> m = Fresh(path);
    if (!m) return nullptr;
    m->ClearAttachments();
    auto* w = new frmEmail;
    w->ReplyToMessage(std::move(m), replyToAll, useSender);
    return w;
}

frmEmail* ForwardFile(const std::string& path, bool asAttachment) {
    std::shared_ptr<clsMessage> m = Fresh(path);
    if (!m) return nullptr;
    m->ClearAttachments();
    auto* w = new frmEmail;
    w->ForwardMessage(std::move(m), asAttachment);
    return w;
}

std::vector<std::string> KeepUnsentMessages(const std::string& folder) {
    // Keeping a message with files attached lets window messages run, in which a window may go.
    std::vector<QPointer<frmEmail>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<frmEmail*>(w)) windows.emplace_back(e);
    std::vector<std::string> created;
    for (const QPointer<frmEmail>& e : windows)
        if (e)
            if (std::string file = e->KeepUnsent(folder); !file.empty()) created.push_back(std::move(file));
    return created;
}

}  // namespace modEmail
