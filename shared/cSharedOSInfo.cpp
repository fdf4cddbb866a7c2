/*
 * Maps a Windows platform, major and minor version number to a short display name. The platform
 * query here always answers 0, so IsWindowsNT is false and fOSName, which passes version 0.0, gets
 * the empty name.
 */
#include "shared/cSharedOSInfo.h"

#include <QString>

long cSharedOSInfo::GetWinPlatform() { return 0; }

bool cSharedOSInfo::IsWindowsNT() { return (GetWinPlatform() & 2) != 0; }

std::string cSharedOSInfo::NameForWindows(long platform, long major, long minor) {
    // NT family example: major 5, minor 1 gives "WinXP"; major 6, minor 1 gives "WINNT6+"; any
    // major below 5 gives "WinNT".
    if (platform == 2) {
        if (major >= 7) return "WINNT7+";
        if (major == 6) return minor == 0 ? "Vista/Svr2008" : "WINNT6+";
        if (major == 5) {
            switch (minor) {
            case 0: return "Win2K";
            case 1: return "WinXP";
            case 2: return "XP64/Svr2003";
            default: return "WINNT5+";
            }
        }
        return "WinNT";
    }
    // The 95 family is told apart by minor alone (10 is Win98, 90 is WinME); major is not read.
    if (platform == 1) {
        switch (minor) {
        case 0: return "Win95";
        case 10: return "Win98";
        case 90: return "WinME";
        default: return "WIN32";
        }
    }
    return "";
}

std::string cSharedOSInfo::fOSName() {
    // Only the two Windows families have a short name; every other platform has none.
    return NameForWindows(GetWinPlatform(), 0, 0);
}
