// The password prompt: OK with and without the remember box, Cancel, Esc and the close box, and
// the one call that asks, answered by a test script or by nobody.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "shared/ui/fSHAREDPassword.h"
#include "shared/ui/mSHAREDPassword.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

namespace {
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The application object comes from the shared window-test environment.
void App() { ASSERT_NE(QCoreApplication::instance(), nullptr); }
}  // namespace

TEST(PasswordPrompt, DesignedWindow) {
    App();
    testing_support::TempFolder dir(true);
    fSHAREDPassword w;
    EXPECT_EQ(w.windowTitle(), "Enter password or ESC to cancel");
    EXPECT_TRUE(w.isModal());
    auto* pw = w.findChild<QLineEdit*>("txtPW");
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pw->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pw), int('*'));
    auto* remember = w.findChild<QCheckBox*>("chkRemember");
    ASSERT_NE(remember, nullptr);
    EXPECT_EQ(remember->text(), "Remember Password");
    EXPECT_FALSE(remember->isChecked());
    EXPECT_EQ(w.findChild<QLabel*>("Label1")->text(), "Password:");
    EXPECT_TRUE(w.findChild<QPushButton*>("cmdOK")->isDefault());
    EXPECT_EQ(w.findChild<QPushButton*>("cmdCancel")->text(), "Cancel");
    w.setPrompt("Enter password for 'bob' on account 'Home'");
    EXPECT_EQ(w.findChild<QLabel*>("lblPrompt")->text(), "Enter password for 'bob' on account 'Home'");
}

TEST(PasswordPrompt, EveryWayOfLeavingTheWindow) {
    App();
    testing_support::TempFolder dir(true);
    enum class How { OkTicked, OkPlain, OkEmpty, CancelButton, Escape, CloseBox };
    struct Case {
        How how;
        bool cancelled, remember;
        std::string password;
    } cases[] = {
        {How::OkTicked, false, true, "p\xC3\xA4ss"},   // a letter beyond ASCII survives the round trip
        {How::OkPlain, false, false, "p\xC3\xA4ss"},
        {How::OkEmpty, false, false, ""},
        {How::CancelButton, true, false, ""},
        {How::Escape, true, false, ""},
        {How::CloseBox, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.how));
        fSHAREDPassword w;
        w.show();
        if (c.how != How::OkEmpty) w.setPassword("p\xC3\xA4ss");
        if (c.how == How::OkTicked) w.chkRemember->setChecked(true);
        if (c.how == How::CancelButton || c.how == How::Escape || c.how == How::CloseBox)
            w.chkRemember->setChecked(true);
        switch (c.how) {
            case How::OkTicked:
            case How::OkPlain:
            case How::OkEmpty: w.cmdOK->click(); break;
            case How::CancelButton: w.cmdCancel->click(); break;
            case How::Escape: Key(&w, Qt::Key_Escape); break;
            case How::CloseBox: w.close(); break;
        }
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.Cancelled, c.cancelled);
        EXPECT_EQ(w.Remember, c.remember);
        EXPECT_EQ(w.Password(), c.password);
    }
}

// The program ending while the prompt waits (a log-out, SIGTERM) ends every event loop, the
// prompt's too: nobody answered, and a caller must not go on to log in with an empty password.
TEST(PasswordPrompt, EndedUnderneathWithoutAnAnswerIsCancelled) {
    App();
    testing_support::TempFolder dir(true);
    fSHAREDPassword w;
    w.setPassword("half-typ");
    int shown = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        shown = w.exec();
    });
    QCoreApplication::exec();
    EXPECT_EQ(shown, QDialog::Rejected);
    EXPECT_TRUE(w.Cancelled);
    EXPECT_FALSE(w.Remember);
}

TEST(PasswordPrompt, EnterPressesOk) {
    App();
    testing_support::TempFolder dir(true);
    fSHAREDPassword w;
    w.show();
    w.setPassword("secret");
    Key(&w, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Cancelled);
}

TEST(PasswordPrompt, GetPasswordAnsweredOrNot) {
    App();
    testing_support::TempFolder dir(true);
    testing_support::ScriptedDialogs dialogs;

    platform::DialogAnswer ticked;
    ticked.text = "typed";
    ticked.fields["remember"] = "1";
    dialogs.answer(mSHAREDPassword::kDialogKind, ticked);
    bool remember = false, cancelled = true;
    EXPECT_EQ(mSHAREDPassword::getpassword("", "Prompt one", remember, cancelled), "typed");
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(remember);

    platform::DialogAnswer plain;
    plain.text = "other";
    dialogs.answer(mSHAREDPassword::kDialogKind, plain);
    EXPECT_EQ(mSHAREDPassword::getpassword("", "Prompt two", remember, cancelled), "other");
    EXPECT_FALSE(remember);

    // Cancelled: the caller's remember flag is left as it was.
    dialogs.cancel(mSHAREDPassword::kDialogKind);
    remember = true;
    EXPECT_EQ(mSHAREDPassword::getpassword("", "Prompt three", remember, cancelled), "");
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(remember);

    // Nobody to ask on the offscreen platform: the same as Cancel, and it never waits.
    cancelled = false;
    EXPECT_EQ(mSHAREDPassword::getpassword("", "Prompt four", remember, cancelled), "");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(dialogs.prompts(mSHAREDPassword::kDialogKind),
              (std::vector<std::string>{"Prompt one", "Prompt two", "Prompt three", "Prompt four"}));
    EXPECT_EQ(dialogs.unanswered(), 1);
}
