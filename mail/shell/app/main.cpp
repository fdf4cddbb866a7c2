// The mail program. Everything it does starts from its scanner window: the window hands the command
// line to a copy that already runs, or runs the start-up sequence and takes over.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <QSocketNotifier>
#include <string>

#include "shared/ui/PasteGuard.h"
#include "shared/ui/WindowPlacement.h"
#include "mail/shell/frmMain.h"

namespace {
int gSignalPipe[2] = {-1, -1};
bool gEnding = false;   // the session ended: saved once, and the program is on its way out
bool gInMainLoop = false;

void OnTerminate(int) {
    const char byte = 1;
    (void)!::write(gSignalPipe[1], &byte, 1);
}

// A session that ends by SIGTERM (or SIGHUP when the terminal goes, SIGINT for a Ctrl+C in it) ends
// the program as the desktop's own session end does: the saves without a question, and status 0. The
// start-up may still be running then (it lets window messages run), so the main loop is not entered
// afterwards.
void EndOnSignals(frmMain* scanner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, scanner);
    QObject::connect(notifier, &QSocketNotifier::activated, scanner, [scanner, notifier] {
        char byte;
        (void)!::read(gSignalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        if (gEnding) return;
        gEnding = true;
        scanner->SaveOnSessionEnd();
        if (gInMainLoop) {
            // exit, not quit: a quit asks every window first, and the windows that only hide on
            // their close box would refuse it.
            QCoreApplication::exit(0);
            return;
        }
        // The start-up may sit in a dialog of its own (the first-run wizard): no quit reaches a loop
        // before the main one, and going on would run the rest of the start-up. What the session
        // end saves is saved.
        std::fflush(nullptr);
        std::_Exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvex");
    // The program lives on in the tray when its windows are closed; only its own shut-down ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window opens wholly on the screen of its owner.
    window_placement::KeepWindowsOnScreen();
    // A paste with nothing copied does nothing in any text box, instead of ending the program.
    paste_guard::GuardEveryTextBox();

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }

    auto* scanner = new frmMain;
    if (scanner->Form_Initialize(commandLine)) return 0;   // a running copy took the command line

    // Ending the desktop session saves what the shut-down would save, without asking anything.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, scanner, [scanner] { scanner->SaveOnSessionEnd(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, scanner, [scanner] {
        if (!gEnding) scanner->SaveOnSessionEnd();
        gEnding = true;
    });

    EndOnSignals(scanner);
    scanner->Form_Load();
    if (gEnding) return 0;
    gInMainLoop = true;
    return app.exec();
}
