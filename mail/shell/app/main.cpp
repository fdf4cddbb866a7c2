// The mail program. Everything it does starts from its scanner window: the window hands the command
// line to a copy that already runs, or runs the start-up sequence and takes over.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared/ui/PasteGuard.h"
#include "shared/ui/WindowPlacement.h"
#include "mail/shell/EndSignals.h"
#include "mail/shell/frmMain.h"
#include "shared/cSharedLogging.h"

namespace {
bool gEnding = false;   // the session ended: saved once, and the program is on its way out
bool gInMainLoop = false;

void EndOnSignals(frmMain* scanner) {
    end_signals::EndOnSignals(scanner, [scanner] {
        if (gEnding) return;
        gEnding = true;
        scanner->SaveOnSessionEnd();
        if (gInMainLoop) {
            // exit, not quit: a quit asks every window first, and the windows that only hide on
            // their close box would refuse it. A job that lets window messages run (an archive
            // run) stops at its next safe point and the stack unwinds to the main loop.
            QCoreApplication::exit(0);
            return;
        }
        // The start-up may sit in a dialog of its own (the first-run wizard): no quit reaches a loop
        // before the main one, and going on would run the rest of the start-up. What the session
        // end saves is saved.
        (void)SharedLog().LogEvent("Finished");
        std::fflush(nullptr);
        std::_Exit(0);
    });
}
}  // namespace

int main(int argc, char** argv) {
    // A crash still leaves the log's last lines in the log file.
    cSharedLogging::WriteOutOnFatalSignals();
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
    const int code = app.exec();
    // The session's end came back here through the main loop; what the way out logged goes to the
    // log before the program's objects go.
    if (gEnding) (void)SharedLog().LogEvent("Finished");
    SharedLog().WriteActionsToLog();
    return code;
}
