#pragma once
// The program's help: HTML pages in the "Help" folder beside the executable, opened in the user's
// browser. Every Help command of every window comes here and opens the entry page, Help/Index.htm.
#include <string>

class QWidget;

class cSharedHelp {
public:
    // Opens the help entry page; tells the user when it is missing, or when the desktop's opener
    // reports that it cannot show it (that answer comes later; nothing waits for it). DisplayTopic names the page the
    // caller would like ("settings.htm") and is not used: the entry page leads to every page.
    void ShowHelp(long hWnd, const std::string& DisplayTopic = {});
    // Opens the file with the program the desktop associates with it, or tells the user it is missing
    // or that the desktop cannot open it.
    void ShowHelpFile(const std::string& Helpfile);

    // The full path of the help entry page.
    static std::string HelpIndexFile();

    // Gives a window the F1 key (while it or any of its controls has the keyboard), which opens the
    // help as the window's Help command does.
    static void AddHelpKey(QWidget* window);

private:
    static void CannotOpen(const std::string& file, QWidget* owner);
};

// The program-wide instance.
cSharedHelp& SharedHelp();
