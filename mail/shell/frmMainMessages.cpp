// Opening message windows for the scanner window: a new message (a relayed "/mailto:") and a stored
// message file named on the command line. Each opens a message window of its own.
#include "mail/editor/frmEmail.h"
#include "mail/model/clsMessage.h"
#include "mail/shell/frmMain.h"
#include "shared/cSharedLogging.h"

void frmMain::OpenNewMessage(const std::string& toEmail) {
    SharedLog().AddAction("New message to " + toEmail);
    modEmail::NewMessage(toEmail);
}

void frmMain::OpenStoredMessage(std::shared_ptr<clsMessage> message, const std::string& path) {
    // The record was read for this window alone, so the window may keep and change it.
    if (!message || message->Filename().empty()) {
        SharedLog().AddAction("Message " + path + " could not be read");
        return;
    }
    modEmail::OpenMessage(std::move(message));
}
