// The real program on a desktop with a window manager and a notification area, ended each way a user
// or the desktop ends it: a log-out's SIGTERM, Ctrl+C's SIGINT, Quit in the tray menu, the close box
// where no notification area is there, and the mailer window's own Quit and close. Every way ends
// with status 0, never by a signal (a crash and its core), and through the program's own end; a
// question answered No leaves the program running with the window the user was in still in view.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <string>

#include <QAction>
#include <QToolBar>

#include "mail/mailer/frmMailer.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "testing/PeerProcess.h"
#include "testing/RunUntil.h"
#include "testing/XDesktop.h"

using testing_support::RunUntil;
using testing_support::XDesktop;

namespace {

// The program with a data folder of its own holding one account, so it starts without the wizard.
struct Program {
    QTemporaryDir data, runtime;
    QProcessEnvironment env;
    QProcess process;

    // `settings`: more lines of the settings file.
    explicit Program(const XDesktop& desktop, const char* settings = "") : env(desktop.env) {
        QDir().mkpath(data.path() + "/corvex");
        QFile ini(data.path() + "/corvex/Corvex.ini");
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QByteArray("SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n") + settings);
        // A temporary file a stopped copy left in the store, old enough to be cleared: the sweep that
        // clears it starts from the main loop, so its going tells that the start-up is over.
        QDir().mkpath(data.path() + "/corvex/Messages/Inbox");
        QFile leftover(Leftover());
        if (leftover.open(QIODevice::WriteOnly)) {
            leftover.write("Subject: cut");
            leftover.flush();
            leftover.setFileTime(QDateTime::currentDateTime().addSecs(-180), QFileDevice::FileModificationTime);
        }
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }
    ~Program() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }

    // A message written and not sent yet.
    void PutMailInTheOutbox() const {
        QDir().mkpath(data.path() + "/corvex/Messages/Outbox");
        QFile mail(data.path() + "/corvex/Messages/Outbox/01_outbound_0.eml");
        if (mail.open(QIODevice::WriteOnly)) mail.write("To: bob@example.test\r\nSubject: waiting\r\n\r\nhello\r\n");
    }

    QString Leftover() const { return data.path() + "/corvex/Messages/Inbox/.cut.eml.corvex-new-Ab12Cd"; }
    // The start-up is over and the program runs its main loop: a signal then ends it through main.
    bool InMainLoop() const { return RunUntil([&] { return !QFile::exists(Leftover()); }, 60000); }

    bool Start(const QStringList& arguments = {}) {
        testing_peers::EndWithTestProgram(process);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(CORVEX_BIN_DIR "/Corvex"), arguments);
        return process.waitForStarted(5000);
    }
    // A second copy started with the command line given, which hands it to this one and ends.
    bool Relay(const QStringList& arguments) {
        QProcess copy;
        testing_peers::EndWithTestProgram(copy);
        copy.setProcessEnvironment(env);
        copy.start(QStringLiteral(CORVEX_BIN_DIR "/Corvex"), arguments);
        return copy.waitForFinished(30000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
    }
    bool Ended() {
        if (process.waitForFinished(30000)) return true;
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    std::string Log() const {
        QFile f(data.path() + "/corvex/log.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    std::string Output() { return process.readAllStandardError().toStdString(); }
};

// The program's windows shown on the desktop (its main window, its icon, menus, message windows).
QStringList ShownWindowIds(const XDesktop& desktop) {
    return desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--class"), QStringLiteral("Corvex")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int ShownWindows(const XDesktop& desktop) { return int(ShownWindowIds(desktop).size()); }

// The program's shown windows of one window-manager type ("NORMAL", "DIALOG").
QStringList ShownWindowsOfType(const XDesktop& desktop, const char* type) {
    QStringList found;
    for (const QString& id : ShownWindowIds(desktop))
        if (desktop.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                .contains(QStringLiteral("= _NET_WM_WINDOW_TYPE_") + QLatin1String(type)))
            found << id;
    return found;
}

// Waits until one more of the program's windows is shown than were before.
bool AnotherWindowShown(const XDesktop& desktop, int before) {
    return RunUntil([&] { return ShownWindows(desktop) > before; }, 30000);
}

// Starts the program and waits until its icon is docked in the tray and it runs its main loop.
void StartInTheTray(Program& program, const XDesktop& desktop, QString& icon) {
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(RunUntil([&] { return !(icon = desktop.DockedIcon(QStringLiteral("Corvex"))).isEmpty(); }, 60000))
        << "the icon is docked in the tray\n" << program.Output();
    ASSERT_TRUE(program.InMainLoop()) << program.Log();
}

// Right-clicks the icon in the tray and chooses Quit, from the end of the menu (Dismiss Menu, then Quit).
void QuitFromTheTray(const XDesktop& desktop, const QString& icon) {
    const int before = ShownWindows(desktop);
    desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                                            QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(AnotherWindowShown(desktop, before)) << "the tray menu opens";
    desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
}

bool Start(XDesktop& desktop, bool withTray) {
    if (desktop.Start(withTray)) return true;
    if (desktop.Missing().isEmpty()) ADD_FAILURE() << "the desktop did not come up: " << desktop.Failure().toStdString();
    return false;
}

// Why a test cannot run on this machine, empty when it can: the desktop comes up, and xdotool is there.
std::string Unavailable(XDesktop& desktop, bool withTray) {
    if (!Start(desktop, withTray)) return "needs " + desktop.Missing().toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) return "needs xdotool";
    return {};
}

// The program ended by itself, with status 0: never by a signal (a crash and its core).
void EndedWithStatusZero(Program& program) {
    ASSERT_TRUE(program.Ended()) << "still running 30 s later";
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << "ended by signal " << program.process.exitCode();
    EXPECT_EQ(program.process.exitCode(), 0);
}

}  // namespace

// At every log-out the desktop's SIGTERM crashed the program (status 139, a core) after it had saved:
// its tray icon, held in a static, was destroyed by the exit handlers after the application object.
// Each way out, with the icon in the tray, with and without a message window open, ends with 0.
TEST(DesktopEnd, EveryWayOutWithTheIconInTheTrayEndsWithStatusZero) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop, true); !why.empty()) GTEST_SKIP() << why;

    struct Way {
        const char* name;
        bool messageOpen;
        std::function<void(Program&, const QString& icon)> end;
        const char* logged;   // the program's own end, in its log
    };
    const auto signal = [](int number) {
        return [number](Program& program, const QString&) { ::kill(pid_t(program.process.processId()), number); };
    };
    const Way ways[] = {
        {"SIGTERM", false, signal(SIGTERM), "Saving on session end"},
        {"SIGTERM with a message window open", true, signal(SIGTERM), "Saving on session end"},
        {"SIGINT", false, signal(SIGINT), "Saving on session end"},
        {"Quit in the tray menu", false,
         [&desktop](Program&, const QString& icon) { QuitFromTheTray(desktop, icon); },
         "Finished Shutdown of Corvex"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Program program(desktop);
        QString icon;
        ASSERT_NO_FATAL_FAILURE(StartInTheTray(program, desktop, icon));
        if (way.messageOpen) {
            const int before = ShownWindows(desktop);
            ASSERT_TRUE(program.Relay({QStringLiteral("/mailto:you@example.test")}));
            ASSERT_TRUE(AnotherWindowShown(desktop, before)) << "a message window opens";
        }
        way.end(program, icon);
        ASSERT_NO_FATAL_FAILURE(EndedWithStatusZero(program));
        EXPECT_NE(program.Log().find(way.logged), std::string::npos) << program.Log();
    }
}

// Without a notification area nothing could bring a hidden window back, so the close box quits.
TEST(DesktopEnd, TheCloseBoxWithoutATrayEndsWithStatusZero) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop, false); !why.empty()) GTEST_SKIP() << why;
    Program program(desktop);
    ASSERT_TRUE(program.Start());
    // The main window, once shown (the splash screen before it bears the same title).
    QString window;
    ASSERT_TRUE(RunUntil([&] {
        const QStringList shown = desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                          QStringLiteral("--name"), QStringLiteral("^Corvex$")})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : shown)
            if (desktop.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QStringLiteral("= _NET_WM_WINDOW_TYPE_NORMAL")))
                window = id;
        return !window.isEmpty();
    }, 60000)) << program.Output();
    ASSERT_TRUE(program.InMainLoop()) << program.Log();
    // The window manager's close (Alt+F4) asks the window to close, as its close box does.
    desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                            QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_NO_FATAL_FAILURE(EndedWithStatusZero(program));
    EXPECT_NE(program.Log().find("Finished Shutdown of Corvex"), std::string::npos) << program.Log();
}

namespace {

// Real key strokes into a window, once the window manager has given it the focus.
void TypeInto(const XDesktop& desktop, const QString& window, const QStringList& xdotoolAction) {
    desktop.Run(QStringLiteral("xdotool"),
                QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), window} + xdotoolAction);
}

// Opens a new message from a second copy's command line and types into it, as a user writes one.
void WriteAMessage(Program& program, const XDesktop& desktop, const QString& typed) {
    const QStringList before = ShownWindowsOfType(desktop, "NORMAL");
    ASSERT_TRUE(program.Relay({QStringLiteral("/mailto:you@example.test")}));
    QString message;
    ASSERT_TRUE(RunUntil([&] {
        for (const QString& id : ShownWindowsOfType(desktop, "NORMAL"))
            if (!before.contains(id)) message = id;
        return !message.isEmpty();
    }, 30000)) << "a message window opens";
    TypeInto(desktop, message, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed});
}

// Waits for the question box and answers it with a key ("y", "n").
void Answer(const XDesktop& desktop, const char* key, const char* question = "the message window's close question") {
    QStringList boxes;
    ASSERT_TRUE(RunUntil([&] { return !(boxes = ShownWindowsOfType(desktop, "DIALOG")).isEmpty(); }, 30000))
        << question << " is asked";
    TypeInto(desktop, boxes.front(), {QStringLiteral("key"), QString::fromLatin1(key)});
}

std::string KeptInInbox(const Program& program) {
    std::string all;
    const QDir inbox(program.data.path() + "/corvex/Messages/Inbox");
    for (const QString& name : inbox.entryList({QStringLiteral("*.eml")}, QDir::Files)) {
        QFile f(inbox.filePath(name));
        if (f.open(QIODevice::ReadOnly)) all += f.readAll().toStdString();
    }
    return all;
}

}  // namespace

// Quit in the tray menu ended the program at once, and the message being written was nowhere on
// disk. Now the message window's own question is asked: No keeps the program running with the
// message open and its text whole (a log-out's SIGTERM then keeps it, asking nothing); Yes ends the
// program with status 0.
TEST(DesktopEnd, QuitFromTheTrayAsksAboutAMessageBeingWritten) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop, true); !why.empty()) GTEST_SKIP() << why;
    const QString typed = QStringLiteral("Meet at nine by the boats");
    for (const std::string answer : {"y", "n"}) {
        SCOPED_TRACE(answer);
        Program program(desktop);
        QString icon;
        ASSERT_NO_FATAL_FAILURE(StartInTheTray(program, desktop, icon));
        WriteAMessage(program, desktop, typed);
        QuitFromTheTray(desktop, icon);
        Answer(desktop, answer.c_str());
        if (answer == "y") {
            ASSERT_NO_FATAL_FAILURE(EndedWithStatusZero(program));
            EXPECT_NE(program.Log().find("Finished Shutdown of Corvex"), std::string::npos) << program.Log();
            continue;
        }
        ASSERT_TRUE(RunUntil([&] { return ShownWindowsOfType(desktop, "DIALOG").isEmpty(); }, 30000));
        // Still running and still taking requests after the answer.
        EXPECT_TRUE(program.Relay({QStringLiteral("/mailto:another@example.test")}));
        ASSERT_EQ(program.process.state(), QProcess::Running) << program.Log();
        EXPECT_EQ(KeptInInbox(program).find(typed.toStdString()), std::string::npos);

        ::kill(pid_t(program.process.processId()), SIGTERM);
        ASSERT_NO_FATAL_FAILURE(EndedWithStatusZero(program));
        EXPECT_NE(KeptInInbox(program).find(typed.toStdString()), std::string::npos) << "the message was kept whole";
        EXPECT_EQ(program.Log().find("Finished Shutdown of Corvex"), std::string::npos) << program.Log();
    }
}

namespace {

// Settings of a user who works in the mailer window: it opens at the start in place of the scanner
// window, and its one-time hint was seen before.
constexpr const char* kMailerFirst = "ShowScannerFirst,False\r\nSKIPHINT_MailerWindow,True\r\n";

// The mailer window while it is shown, else empty.
QString ShownMailer(const XDesktop& desktop) {
    for (const QString& id : ShownWindowsOfType(desktop, "NORMAL"))
        if (desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed() ==
            QStringLiteral("Corvex by Vantrel Software"))
            return id;
    return {};
}

// Starts the program and waits until its mailer window is shown and it runs its main loop.
void StartInTheMailer(Program& program, const XDesktop& desktop, QString& mailer) {
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(RunUntil([&] { return !(mailer = ShownMailer(desktop)).isEmpty(); }, 60000))
        << "the mailer window is shown\n" << program.Output();
    ASSERT_TRUE(program.InMainLoop()) << program.Log();
}

// The mailer's close button in the window's own coordinates, and the arrow beside it that opens its
// menu with "Quit Corvex". Tool buttons take no keyboard focus: a user reaches them with the mouse.
// The places are read from the same window laid out here, off screen, in the same style, with the
// reminder component beside it as it lies beside the program.
struct CloseButton {
    QPoint button, arrow;
};
CloseButton LayOutTheMailersCloseButton() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    CloseButton at;
    {
        shell_test::ShellFolder f;
        f.Link("libZorbelLib.so");
        f.OneAccount();
        frmMain& main = f.Start();
        main.SwitchToMailer();
        frmMailer& mailer = *main.fMailer;
        QWidget* close = mailer.findChild<QToolBar*>("Toolbar1")->widgetForAction(mailer.findChild<QAction*>("close"));
        const int middle = close->height() / 2;
        at = {close->mapTo(&mailer, QPoint(middle, middle)), close->mapTo(&mailer, QPoint(close->width() - 5, middle))};
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    return at;
}
// Laid out once: a second start in this process goes without the reminder component, and its
// window without the calendar button.
const CloseButton& MailersCloseButton() {
    static const CloseButton at = LayOutTheMailersCloseButton();
    return at;
}

void ClickInWindow(const XDesktop& desktop, const QString& window, const QPoint& at) {
    TypeInto(desktop, window,
             {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
              QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Chooses "Quit Corvex" in the menu of the mailer's close button, by mouse and keys.
void QuitCorvexFromTheMailer(const XDesktop& desktop, const QString& mailer, const CloseButton& close) {
    const int before = ShownWindows(desktop);
    ClickInWindow(desktop, mailer, close.arrow);
    ASSERT_TRUE(AnotherWindowShown(desktop, before)) << "the close button's menu opens";
    desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
}

// Leaves the program from the mailer window, and answers the outbox question No: the question gone,
// the mailer window is in view with the program running. Then leaves again, answering Yes: the
// program ends through its shut-down, with status 0.
void OutboxQuestionNoThenYes(Program& program, const XDesktop& desktop, const std::function<void()>& leave,
                             const std::function<void()>& leaveAgain) {
    ASSERT_NO_FATAL_FAILURE(leave());
    ASSERT_NO_FATAL_FAILURE(Answer(desktop, "n", "the outbox question"));
    ASSERT_TRUE(RunUntil([&] { return ShownWindowsOfType(desktop, "DIALOG").isEmpty(); }, 30000));
    EXPECT_TRUE(RunUntil([&] { return !ShownMailer(desktop).isEmpty(); }, 10000)) << "the mailer window is in view";
    ASSERT_EQ(program.process.state(), QProcess::Running) << program.Log();

    ASSERT_NO_FATAL_FAILURE(leaveAgain());
    ASSERT_NO_FATAL_FAILURE(Answer(desktop, "y", "the outbox question"));
    ASSERT_NO_FATAL_FAILURE(EndedWithStatusZero(program));
    EXPECT_NE(program.Log().find("Finished Shutdown of Corvex"), std::string::npos) << program.Log();
}

}  // namespace

// The mailer's "Quit Corvex" with mail in the outbox hid the mailer before asking about the outbox,
// the scanner window being hidden already: a No left the program running with no window, with a tray
// only its icon, without one nothing at all. With a tray and without, No leaves the mailer in view;
// a second Quit answered Yes ends the program with status 0.
TEST(DesktopEnd, QuitCorvexFromTheMailerAnsweredNoLeavesTheMailerInView) {
    for (const bool withTray : {true, false}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        XDesktop desktop;
        if (const std::string why = Unavailable(desktop, withTray); !why.empty()) GTEST_SKIP() << why;
        const CloseButton& close = MailersCloseButton();
        Program program(desktop, kMailerFirst);
        program.PutMailInTheOutbox();
        QString mailer;
        ASSERT_NO_FATAL_FAILURE(StartInTheMailer(program, desktop, mailer));
        const auto quit = [&] { QuitCorvexFromTheMailer(desktop, mailer, close); };
        ASSERT_NO_FATAL_FAILURE(OutboxQuestionNoThenYes(program, desktop, quit, quit));
    }
}

// Without a tray, closing the mailer hid it with the scanner window hidden too: the program ran on
// with no window and no icon. Its close box and "Close Mailer" now quit, as the scanner window's close
// box does there, asking what Quit asks: No leaves the mailer in view, Yes ends with status 0.
TEST(DesktopEnd, ClosingTheMailerWithoutATrayQuitsAskingWhatQuitAsks) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop, false); !why.empty()) GTEST_SKIP() << why;
    const CloseButton& close = MailersCloseButton();
    Program program(desktop, kMailerFirst);
    program.PutMailInTheOutbox();
    QString mailer;
    ASSERT_NO_FATAL_FAILURE(StartInTheMailer(program, desktop, mailer));

    // The window manager's close (Alt+F4) asks the window to close, as its close box does.
    const auto closeBox = [&] { TypeInto(desktop, mailer, {QStringLiteral("key"), QStringLiteral("alt+F4")}); };
    const auto closeMailer = [&] { ClickInWindow(desktop, mailer, close.button); };
    ASSERT_NO_FATAL_FAILURE(OutboxQuestionNoThenYes(program, desktop, closeBox, closeMailer));
}

// With a tray the mailer's close box hides it, asking nothing, and the tray icon brings it back.
TEST(DesktopEnd, ClosingTheMailerWithATrayHidesItAndTheIconBringsItBack) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop, true); !why.empty()) GTEST_SKIP() << why;
    Program program(desktop, kMailerFirst);
    program.PutMailInTheOutbox();
    QString icon;
    ASSERT_NO_FATAL_FAILURE(StartInTheTray(program, desktop, icon));
    QString mailer;
    ASSERT_TRUE(RunUntil([&] { return !(mailer = ShownMailer(desktop)).isEmpty(); }, 30000));

    TypeInto(desktop, mailer, {QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(RunUntil([&] { return ShownMailer(desktop).isEmpty(); }, 30000)) << "the mailer window hides";
    EXPECT_TRUE(ShownWindowsOfType(desktop, "DIALOG").isEmpty()) << "nothing is asked";
    EXPECT_EQ(program.process.state(), QProcess::Running);

    desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("8"),
                                            QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(RunUntil([&] { return !ShownMailer(desktop).isEmpty(); }, 30000)) << "the tray icon brings it back";

    QuitFromTheTray(desktop, icon);
    ASSERT_NO_FATAL_FAILURE(Answer(desktop, "y", "the outbox question"));
    ASSERT_NO_FATAL_FAILURE(EndedWithStatusZero(program));
}
