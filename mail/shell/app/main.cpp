// The mail program. Everything it does starts from its scanner window: the window hands the command
// line to a copy that already runs, or runs the start-up sequence and takes over.
#include <QApplication>
#include <string>

#include "mail/shell/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvex");
    // The program lives on in the tray when its windows are closed; only its own shut-down ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }

    auto* scanner = new frmMain;
    if (scanner->Form_Initialize(commandLine)) return 0;   // a running copy took the command line

    // Ending the desktop session saves what the shut-down would save, without asking anything.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, scanner, [scanner] { scanner->SaveOnSessionEnd(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, scanner, [scanner] { scanner->SaveOnSessionEnd(); });

    scanner->Form_Load();
    return app.exec();
}
