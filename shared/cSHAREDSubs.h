#pragma once
// The program's version text, the mouse pointer shown while work runs, and the development test.
#include <string>

#include "shared/cSHAREDDelay.h"

class cSHAREDSubs {
public:
    // Pointer values the windows use.
    enum Pointer { vbDefault = 0, vbHourglass = 11, vbArrowHourglass = 13 };

    std::string AppVersion();   // major.minor.revision
    void BusyMouse();
    void BusyBGmouse();
    void NormalMouse();
    bool InIDE() { return false; }  // a delivered build never runs inside the development environment

    // The pointer the screen shows now (one of Pointer).
    static int MousePointer();
    // "a.b.c" from a version text such as "2.0.15" or "2.0.15-beta"; missing parts are 0.
    static std::string VersionText(const std::string& version);

private:
    void SetPointer(int pointer);
    cSHAREDDelay delay_;
};
