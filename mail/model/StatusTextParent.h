#pragma once
// A window that shows the progress texts of long store operations (a folder cache being filled) in
// the first panel of its status bar. The mailer and search windows implement it and pass themselves.
#include <string>

class StatusTextParent {
public:
    virtual ~StatusTextParent() = default;
    // False when the window has no status bar to show the text in.
    virtual bool ShowStatusText(const std::string& text) = 0;
};
