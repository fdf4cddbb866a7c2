#pragma once
// Opens a web address or a document in the user's default program. Only web, FTP and mail addresses
// and files this program wrote itself are ever opened: an address taken from a message could
// otherwise start any program on the machine. Nothing passes through a shell.
#include <functional>
#include <string>

class QUrl;

class cSharedWWW {
public:
    // Opens Url ("www." addresses are taken as http); anything else is refused with a log line.
    // True when the address was handed to the desktop.
    bool WebSiteVisit(long hWnd, const std::string& Url);

    // Opens Url as WebSiteVisit does, and learns what became of it: Failed runs when the address is
    // refused, the desktop's opener cannot be started, or it soon ends reporting a failure (xdg-open's
    // "no method available"). Nothing waits for the opener meanwhile.
    void WebSiteVisitWatched(long hWnd, const std::string& Url, std::function<void()> Failed);
    // Hands Url to the desktop's opener the same way; the file or address is not checked.
    static void OpenWatched(const QUrl& Url, std::function<void()> Failed);

    // A local file the program wrote (a report, a page it made) may be opened by WebSiteVisit.
    static void RegisterOwnFile(const std::string& path);
};
