/*
 * Checks that a live ScriptedDialogs object hands queued answers to MsgBox and InputBox in the
 * order they were queued and records each call with its style and default text. It also checks
 * that a dialog with no queued answer returns at once with its style's cancel answer and is
 * counted as unanswered.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Dialogs.h"
#include "testing/ScriptedDialogs.h"

using namespace platform;

TEST(Dialogs, ScriptedAnswersAreGivenInOrderAndPromptsRecorded) {
    int argc = 0;
    QApplication app(argc, nullptr);
    testing_support::ScriptedDialogs dialogs;
    dialogs.answerMsgBox(vbNo);
    dialogs.answerMsgBox(vbYes);
    dialogs.answerInputBox("typed");
    EXPECT_EQ(MsgBox("Delete it?", vbYesNo + vbQuestion, "Corvex"), vbNo);
    EXPECT_EQ(MsgBox("Really?", vbYesNo), vbYes);
    EXPECT_EQ(InputBox("Folder name", "", "New"), "typed");
    ASSERT_EQ(dialogs.asked().size(), 3u);
    // prompts() lists only the two MsgBox prompts, while asked() holds all three calls.
    EXPECT_EQ(dialogs.prompts(), (std::vector<std::string>{"Delete it?", "Really?"}));
    EXPECT_EQ(dialogs.asked()[0].style, vbYesNo + vbQuestion);
    EXPECT_EQ(dialogs.asked()[2].defaultText, "New");
    EXPECT_EQ(dialogs.unanswered(), 0);
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST(Dialogs, AnUnansweredDialogNeverWaitsAndGivesItsCancelAnswer) {
    int argc = 0;
    QApplication app(argc, nullptr);  // offscreen under the test runner
    testing_support::ScriptedDialogs dialogs;
    struct Case {
        int style, expected;
    } cases[] = {{vbOKOnly, vbOK}, {vbOKCancel, vbCancel}, {vbYesNo, vbNo}, {vbYesNoCancel, vbCancel},
                 {vbRetryCancel, vbCancel}, {vbAbortRetryIgnore, vbAbort}};
    for (auto& c : cases) EXPECT_EQ(MsgBox("?", c.style), c.expected);
    EXPECT_EQ(InputBox("name?"), "");
    // Six MsgBox calls and one InputBox, none with a queued answer, make seven.
    EXPECT_EQ(dialogs.unanswered(), 7);
    dialogs.cancel(kInputBox);
    EXPECT_EQ(InputBox("name?", "", "dflt"), "");
}
