#pragma once
// The name of the operating system for the log header and the error report.
#include <string>

class cSharedOSInfo {
public:
    long GetWinPlatform();   // 1: Windows 95 family, 2: NT family, 0: anything else (so 0 here)
    bool IsWindowsNT();
    // The short name the log header and the error report show: a Windows version's traditional
    // short name (see NameForWindows), "" on any other platform.
    std::string fOSName();

    // The short name of a Windows version from its platform, major and minor numbers.
    static std::string NameForWindows(long platform, long major, long minor);
};
