// Commands handed over by a second start, and the first start's own command line.
#include <algorithm>

#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/shell/ShellText.h"
#include "mail/shell/frmMain.h"
#include "platform/CaseBlindPath.h"
#include "shared/ErrorTrap.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"

namespace {
constexpr const char* kModule = "frmMain";

}  // namespace

void frmMain::Runner_ShowMail(const std::string& CommandString) {
    ErrorTrap trap("Runner_ShowMail", kModule);
    cSharedLogging& log = SharedLog();
    // The switch is found in any case; the address goes on as it was typed, since its local part is
    // the receiving server's to read (lowering ASCII keeps every position).
    const std::string c = shell_text::LowerAscii(CommandString);
    if (const size_t at = c.find("/mailto:"); at != std::string::npos) {
        OpenNewMessage(shell_text::TrimBlanks(CommandString.substr(at + 8)));
        return;
    }
    if (c.find(".eml") == std::string::npos) return;   // only logged, by the relay

    // The path is used as it was given: the file system tells names apart by case, and the
    // case-blind lookup finds the file whatever case it was typed in.
    std::string f = shell_text::TrimBlanks(CommandString);
    f.erase(std::remove(f.begin(), f.end(), '"'), f.end());
    f = shell_text::TrimBlanks(f);
    log.AddAction("Opening " + f);
    const std::string path = platform::ResolvePath(f);
    cSharedFileSubs files;
    if (!files.FileExists(path)) return;
    log.AddAction("Loading message " + f);
    std::shared_ptr<clsMessage> message = modLoadSaveMsg::ReadFullMessage(path);
    log.AddAction("Displaying " + f);
    OpenStoredMessage(message, path);
}

void frmMain::Runner_ShowWindow() {
    ErrorTrap trap("Runner_ShowWindow", kModule);
    cSharedLogging& log = SharedLog();
    if (IsMailerLoaded()) {
        log.AddAction("Mailer loaded - showing it");
        ShowMailer();
        return;
    }
    log.AddAction("Mailer not loaded - showing main form instead");
    if (isVisible() && !isMinimized()) {
        activateWindow();
        raise();
        log.AddAction("Main window visible - doing nothing");
        return;
    }
    log.AddAction("Main window NOT visible - showing it");
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
    raise();
}
