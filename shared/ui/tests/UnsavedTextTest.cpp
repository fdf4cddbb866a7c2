// The question the program's Quit asks of windows holding typed text: only shown windows that hold
// some are asked, a minimised one is brought back to be asked, the first refusal ends the asking,
// and a second Quit while the questions are out asks nothing.
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <utility>

#include "UiTestApp.h"
#include "shared/ui/UnsavedText.h"

namespace {

struct Holder : QWidget, UnsavedTextWindow {
    bool holds = true;
    bool letGo = true;
    int asked = 0;
    bool minimisedWhenAsked = false;
    std::function<void()> onceWhileAsked;

    bool HoldsUnsavedText() const override { return holds; }
    bool MayLoseUnsavedText() override {
        ++asked;
        minimisedWhenAsked = isMinimized();
        if (auto then = std::exchange(onceWhileAsked, nullptr)) then();
        return letGo;
    }
};

}  // namespace

TEST(UnsavedText, OnlyShownWindowsHoldingTextAreAskedAndAMinimisedOneIsBroughtBack) {
    Holder shown, hidden, clean, minimised;
    shown.show();
    clean.holds = false;
    clean.show();
    minimised.showMinimized();
    EXPECT_TRUE(unsaved_text::EveryWindowLetsGo());
    EXPECT_EQ(shown.asked, 1);
    EXPECT_EQ(hidden.asked, 0);
    EXPECT_EQ(clean.asked, 0);
    EXPECT_EQ(minimised.asked, 1);
    EXPECT_FALSE(minimised.minimisedWhenAsked);
}

TEST(UnsavedText, TheFirstRefusalEndsTheAskingAndASecondQuitMeanwhileAsksNothing) {
    Holder a, b;
    a.show();
    b.show();
    a.letGo = b.letGo = false;
    EXPECT_FALSE(unsaved_text::EveryWindowLetsGo());
    EXPECT_EQ(a.asked + b.asked, 1);

    // A question's box lets window messages run, and the tray's Quit may be chosen again meanwhile.
    a.letGo = b.letGo = true;
    a.asked = b.asked = 0;
    bool secondQuit = true;
    a.onceWhileAsked = b.onceWhileAsked = [&] { secondQuit = unsaved_text::EveryWindowLetsGo(); };
    EXPECT_TRUE(unsaved_text::EveryWindowLetsGo());
    EXPECT_FALSE(secondQuit);
    EXPECT_EQ(a.asked, 1);
    EXPECT_EQ(b.asked, 1);
}
