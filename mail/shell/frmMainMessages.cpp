// Opening message windows for the scanner window: a new message (a relayed "/mailto:") and a stored
// message file named on the command line.
//
// The message window is not part of the program yet: until it is, each request is written to the log
// so nothing handed over goes unnoticed. The message window replaces these two bodies.
#include "mail/model/clsMessage.h"
#include "mail/shell/frmMain.h"
#include "shared/cSharedLogging.h"

void frmMain::OpenNewMessage(const std::string& toEmail) {
    SharedLog().AddAction("New message to " + toEmail + " asked for; the message window is not available yet");
}

void frmMain::OpenStoredMessage(std::shared_ptr<clsMessage> message, const std::string& path) {
    SharedLog().AddAction("Message " + path + " asked for; the message window is not available yet");
}
