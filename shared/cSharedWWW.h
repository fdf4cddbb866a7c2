#pragma once
// Opens a web address or a document in the user's default program. Only web, FTP and mail addresses
// and files this program wrote itself are ever opened: an address taken from a message could
// otherwise start any program on the machine. Nothing passes through a shell.
#include <string>

class cSharedWWW {
public:
    // Opens Url ("www." addresses are taken as http); anything else is refused with a log line.
    // True when the address was handed to the desktop.
    bool WebSiteVisit(long hWnd, const std::string& Url);

    // A local file the program wrote (a report, a page it made) may be opened by WebSiteVisit.
    static void RegisterOwnFile(const std::string& path);
};
