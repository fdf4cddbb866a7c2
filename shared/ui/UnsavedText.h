#pragma once
// Windows where the user types text that is not stored yet, and that ask before closing would lose
// it. The program's own Quit asks every such window its own close question before any of the
// shut-down runs: quitting never drops typed text unasked, and one "No" leaves the program running
// with every window as it was. The end of a desktop session asks nothing (it keeps what it can
// instead), so it does not come here.
class UnsavedTextWindow {
public:
    virtual ~UnsavedTextWindow() = default;
    // True while closing the window now would lose typed text.
    virtual bool HoldsUnsavedText() const = 0;
    // The window's own close question: true when the user lets the text go. The window stays open
    // either way; the caller decides what follows.
    virtual bool MayLoseUnsavedText() = 0;
};

namespace unsaved_text {

// Asks each shown top-level window holding unsaved text, brought to the front first so the user
// sees what the question is about, and stops at the first refusal. True when every such window lets
// its text go, or none holds any. While the questions are out (their boxes let window messages
// run), a second Quit gets false and asks nothing.
bool EveryWindowLetsGo();

}  // namespace unsaved_text
