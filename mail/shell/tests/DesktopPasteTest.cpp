// Pastes under a real X server with a window manager, by real keys and clicks. Under X the clipboard
// and the selection (the middle click's) are another program's: with nothing copied they hold no
// format at all, and a program closed right after text was selected in it answers the question for
// its formats and is gone before the question for the text. Qt's multi-line boxes asked twice and
// read the first of no formats: the program ended, and the message being written with it. Now every
// paste road reads the text once and pastes it, or nothing: the text stays as typed, a selection
// stays selected, and what is copied still pastes. Only a real X clipboard shows this.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "mail/editor/frmEmail.h"
#include "mail/editor/frmSig.h"
#include "mail/editor/tests/EditorTestSupport.h"
#include "mail/mailer/EventHook.h"
#include "reminders/windows/frmEvent.h"
#include "shared/ui/PasteGuard.h"
#include "testing/PeerProcess.h"
#include "testing/QtApp.h"
#include "testing/RunUntil.h"
#include "testing/XDesktop.h"

using testing_support::RunUntil;
using testing_support::XDesktop;

namespace {

// What the clipboard holder copies, to the clipboard and to the selection (the middle click's).
const QString kCopied = QStringLiteral("[copied]");
const QString kSelected = QStringLiteral("[selected]");
// What the real selection owner holds, in both.
const QString kOwned = QStringLiteral("[owned]");

// A line for the test that started this child, on its output at once.
void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A process on the desktop: this test program running one of the disabled tests below, or the
// mail program itself. What it writes is read as it comes.
struct OnTheDesktop {
    QProcess process;
    QString out;

    OnTheDesktop(const QProcessEnvironment& env, const QString& program, const QStringList& arguments) {
        testing_peers::EndWithTestProgram(process);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
    }
    OnTheDesktop(const XDesktop& desktop, const char* test)
        : OnTheDesktop(desktop.env, QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=DesktopPasteChild.") + QLatin1String(test),
                        QStringLiteral("--gtest_also_run_disabled_tests")}) {}
    ~OnTheDesktop() { End(); }

    void End() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(5000);
    }
    // Waits until the process has written a line that `wanted` takes; false when it ends or never does.
    bool Wrote(const std::function<bool(const QString& line)>& wanted) {
        const auto found = [&] {
            out += QString::fromUtf8(process.readAllStandardOutput());
            const QStringList lines = out.split(QLatin1Char('\n'));
            return std::any_of(lines.begin(), lines.end() - 1, wanted);   // the last one is not whole yet
        };
        return RunUntil([&] { return found() || process.state() == QProcess::NotRunning; }, 30000) && found();
    }
    bool Said(const QString& line) {
        return Wrote([&](const QString& written) { return written == line; });
    }
    // Whether it still runs, once what it was sent has had a moment to reach it.
    bool Running() { return !process.waitForFinished(200) && process.state() == QProcess::Running; }
    // Forgets what it wrote so far: Said waits for lines written from now on.
    void Forget() { out = QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), -1); }
    // What went wrong, for a failed check: its state and all it wrote.
    std::string Story() {
        out += QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        const QString state = process.state() == QProcess::Running ? QStringLiteral("running")
                              : process.exitStatus() == QProcess::CrashExit
                                  ? QStringLiteral("ended by signal %1").arg(process.exitCode())
                                  : QStringLiteral("ended with status %1").arg(process.exitCode());
        return (state + QStringLiteral("\n") + out).toStdString();
    }
};

// Real input on the desktop. Coordinates are within the window given.
struct Hands {
    const XDesktop& desktop;
    QString window;

    void Do(const QStringList& action) const {
        desktop.Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), window} + action);
    }
    // Keys go where the focus is, an open menu included.
    void Keys(const QStringList& keys) const { desktop.Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys); }
    void Type(const QString& text) const { Do({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}); }
    void Click(QPoint at, int button) const {
        Do({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QString::number(button)});
    }
    qsizetype Shown() const {
        return desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--class"), QStringLiteral("Corvex|paste")})
            .count(QLatin1Char('\n'));
    }
    // Opens the menu of the box at `at` with a right click; false when it never shows. Keys sent before
    // it shows would go to the box.
    bool OpenMenu(QPoint at) const {
        const qsizetype before = Shown();
        Click(at, 3);
        return RunUntil([&] { return Shown() > before; }, 30000);
    }
    // Chooses an entry of the open menu by keys; a menu whose entry was not offered stays open and is
    // closed (an Escape sent after the menu closed would close the window).
    void Choose(const QStringList& keys) const {
        const qsizetype open = Shown();
        Keys(keys);
        if (!RunUntil([&] { return Shown() < open; }, 2000)) Keys({QStringLiteral("Escape")});
        RunUntil([&] { return Shown() < open; }, 30000);
    }
    // Every paste road of the keyboard and the mouse, into the box at `at` that has the focus.
    void PasteEveryWay(QPoint at) const {
        Keys({QStringLiteral("ctrl+v"), QStringLiteral("shift+Insert"), QStringLiteral("ctrl+shift+Insert")});
        Click(at, 2);
    }
};

// Why a test cannot run on this machine, empty when it can: the desktop comes up, and xdotool is there.
std::string Unavailable(XDesktop& desktop) {
    if (!desktop.Start()) {
        if (desktop.Missing().isEmpty()) ADD_FAILURE() << "the desktop did not come up: " << desktop.Failure().toStdString();
        return "needs " + desktop.Missing().toStdString();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) return "needs xdotool";
    return {};
}

// A process that copies kCopied and selects kSelected, once they are there; they go when it ends.
void Holding(OnTheDesktop& holder) { ASSERT_TRUE(holder.Said(QStringLiteral("HOLDING"))) << holder.Story(); }

// A real X program owning the selection and the clipboard with kOwned, once it owns them. `quitting`:
// it answers the first question for its formats and quits before the question for the text. `hung`:
// it answers nothing, as a program that has hung, and says "ASKED <target>" for each question.
// `hangsOnText`: it answers for its formats, then hangs on the question for its text, and counts too.
struct Owner : OnTheDesktop {
    enum Kind { Answering, Quitting, Hung, HangsOnText };
    Owner(const XDesktop& desktop, Kind kind)
        : OnTheDesktop(desktop.env, QStringLiteral(CORVEX_BIN_DIR "/SelectionOwner"),
                       kind == Quitting ? QStringList{QStringLiteral("--quit-after-formats"), kOwned}
                       : kind == Hung        ? QStringList{QStringLiteral("--never-answer"), kOwned}
                       : kind == HangsOnText ? QStringList{QStringLiteral("--hang-after-formats"), kOwned}
                                             : QStringList{kOwned}) {}
    Owner(const XDesktop& desktop, bool quitting) : Owner(desktop, quitting ? Quitting : Answering) {}
    // Started with more of SelectionOwner's options (a slow one, one that comes back, one that owns
    // the selection or the clipboard alone), holding `text`.
    Owner(const XDesktop& desktop, const QStringList& options, const QString& text)
        : OnTheDesktop(desktop.env, QStringLiteral(CORVEX_BIN_DIR "/SelectionOwner"), options + QStringList{text}) {}
    // How many questions it was put so far.
    qsizetype Asked() {
        out += QString::fromUtf8(process.readAllStandardOutput());
        return out.count(QStringLiteral("ASKED "));
    }
};
void Owning(Owner& owner) { ASSERT_TRUE(owner.Said(QStringLiteral("OWNING"))) << owner.Story(); }

// The paste roads tried while the owner quits at the wrong moment.
enum class Road { CtrlV, ShiftInsert, CtrlShiftInsert, MiddleClick, Menu };
const Road kRoads[] = {Road::CtrlV, Road::ShiftInsert, Road::CtrlShiftInsert, Road::MiddleClick, Road::Menu};
const char* Name(Road road) {
    switch (road) {
    case Road::CtrlV: return "Ctrl+V";
    case Road::ShiftInsert: return "Shift+Insert";
    case Road::CtrlShiftInsert: return "Ctrl+Shift+Insert";
    case Road::MiddleClick: return "the middle click";
    case Road::Menu: return "the menu";
    }
    return "";
}

// Pastes by `road` into the box at `at`; `menuKeys` choose Paste in the box's menu.
bool PasteBy(const Hands& hands, Road road, QPoint at, const QStringList& menuKeys) {
    switch (road) {
    case Road::CtrlV: hands.Keys({QStringLiteral("ctrl+v")}); break;
    case Road::ShiftInsert: hands.Keys({QStringLiteral("shift+Insert")}); break;
    case Road::CtrlShiftInsert: hands.Keys({QStringLiteral("ctrl+shift+Insert")}); break;
    case Road::MiddleClick: hands.Click(at, 2); break;
    case Road::Menu:
        if (!hands.OpenMenu(at)) return false;
        hands.Choose(menuKeys);
        break;
    }
    return true;
}

// The windows a child below shows, named in its environment.
const char kWindowVariable[] = "CORVEX_PASTE_WINDOW";

}  // namespace

// ---- children of this test program, shown on the test's desktop -----------------------------------

// Owns the clipboard and the selection until it is ended, as a program the user copied from.
TEST(DesktopPasteChild, DISABLED_HoldsTheClipboard) {
    testing_support::App();
    QGuiApplication::clipboard()->setText(kCopied, QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(kSelected, QClipboard::Selection);
    Say(QStringLiteral("HOLDING"));
    QCoreApplication::exec();
}

// One window of the program with the program's paste guard: a reply ("reply"), the signature window
// ("signature") or a reminder's editor ("reminder"). It says the window and a point in its text box
// below the text ("SHOWN id x y"), the box's text at each change ("TEXT ...", line ends as "|"),
// whether the box's own menu offers Paste as it opens ("MENU paste on|off"), and what the window's
// status bar, where it has one, says ("STATUS ...").
TEST(DesktopPasteChild, DISABLED_ShowsAWindow) {
    editor_testing::Program program;
    paste_guard::GuardEveryTextBox();
    const QByteArray which = qgetenv(kWindowVariable);
    QWidget* window = nullptr;
    QWidget* box = nullptr;
    std::function<QString()> text;
    const auto sayText = [&text] { Say(QStringLiteral("TEXT ") + text().replace(QLatin1Char('\n'), QLatin1Char('|'))); };
    if (which == "reply" || which == "subject") {
        program.ReplyAddress(0, "me@example.test");
        const std::string file = program.Store("Inbox/note.eml");
        QDir().mkpath(QString::fromStdString(program.Store("Inbox")));
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("From: Ann <ann@example.org>\r\nTo: me@example.test\r\nSubject: Boats\r\n"
                "Date: Tue, 9 Dec 2025 10:00:00 +0000\r\n\r\nThe boats leave at nine.\r\n");
        f.close();
        frmEmail* reply = modEmail::ReplyToFile(file, false, false);
        ASSERT_TRUE(reply);
        window = reply;
        if (which == "subject") {
            auto* subject = reply->findChild<QLineEdit*>(QStringLiteral("txtSubject"));
            box = subject;
            text = [subject] { return subject->text(); };
            QObject::connect(subject, &QLineEdit::textChanged, sayText);
        } else {
            auto* body = reply->findChild<QTextEdit*>(QStringLiteral("TB1"));
            box = body;
            text = [body] { return body->toPlainText(); };
            QObject::connect(body, &QTextEdit::textChanged, sayText);
        }
    } else {
        QPlainTextEdit* plain = nullptr;
        if (which == "signature") {
            auto* sig = new frmSig;
            plain = sig->Box();
            window = sig;
        } else {
            auto* event = new zorbel::frmEvent;
            plain = event->findChild<QPlainTextEdit*>(QStringLiteral("txtDesc"));
            window = event;
        }
        ASSERT_TRUE(plain);
        plain->setPlainText(QStringLiteral("Regards"));
        plain->moveCursor(QTextCursor::End);
        box = plain;
        text = [plain] { return plain->toPlainText(); };
        QObject::connect(plain, &QPlainTextEdit::textChanged, sayText);
    }
    qApp->installEventFilter(new EventHook(qApp, [](QObject* watched, QEvent* e) {
        if (e->type() == QEvent::Show && qobject_cast<QMenu*>(watched))
            if (auto* paste = watched->findChild<QAction*>(QStringLiteral("edit-paste")))
                Say(QStringLiteral("MENU paste ") + (paste->isEnabled() ? QStringLiteral("on") : QStringLiteral("off")));
        return false;
    }));
    for (QStatusBar* bar : window->findChildren<QStatusBar*>())
        QObject::connect(bar, &QStatusBar::messageChanged, [](const QString& message) {
            if (!message.isEmpty()) Say(QStringLiteral("STATUS ") + message);
        });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Below the text, or in a line box at its right end, so that a click there puts the caret at its end.
    auto* area = qobject_cast<QAbstractScrollArea*>(box);
    const QPoint below = area ? area->viewport()->mapTo(window, QPoint(area->viewport()->width() / 2, area->viewport()->height() - 4))
                              : box->mapTo(window, QPoint(box->width() - 4, box->height() / 2));
    Say(QStringLiteral("SHOWN %1 %2 %3").arg(window->winId()).arg(below.x()).arg(below.y()));
    QCoreApplication::exec();
}

// ---- the tests -------------------------------------------------------------------------------------

// The message being written, in the real program. With nothing copied the paste keys and the middle
// click in the text leave it as typed. Then a real owner of the selection answers for its formats and
// quits before handing over the text, once for each paste road of the text: the program goes on and
// the text stays. Then something copied pastes by the keys and the middle click. A selected subject
// and address line stay as they are when nothing is pasted. A log-out's SIGTERM keeps the whole
// message: the program ran on to the end.
TEST(DesktopPaste, AnOwnerQuittingBeforeItsTextLeavesTheNewMessageAsTyped) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop); !why.empty()) GTEST_SKIP() << why;
    QTemporaryDir data, runtime;
    QDir().mkpath(data.path() + "/corvex");
    QFile ini(data.path() + "/corvex/Corvex.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("SERVER0,pop.example.test\r\nREPLYADDRESS0,me@example.test\r\n");
    ini.close();
    QProcessEnvironment env = desktop.env;
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // A new message opens from the command line once the start-up is over.
    OnTheDesktop program(env, QStringLiteral(CORVEX_BIN_DIR "/Corvex"), {QStringLiteral("/mailto:you@example.test")});
    Hands hands{desktop, {}};
    ASSERT_TRUE(RunUntil([&] {
        hands.window = desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                               QStringLiteral("--name"), QStringLiteral("^New Message$")})
                           .section(QLatin1Char('\n'), 0, 0);
        return !hands.window.isEmpty() || program.process.state() == QProcess::NotRunning;
    }, 60000) && !hands.window.isEmpty()) << "the message window opens\n" << program.Story();
    // The text fills the lower part of the window.
    const QString size = desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), hands.window});
    const auto value = [&](const char* name) {
        return size.section(QLatin1String(name) + QLatin1Char('='), 1, 1).section(QLatin1Char('\n'), 0, 0).toInt();
    };
    const QPoint inText(value("WIDTH") / 2, value("HEIGHT") * 3 / 4);
    // The window's Edit menu, on a right click in the text: Cut, Copy, Paste.
    const QStringList menuPaste = {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")};
    const QStringList nothing = {QStringLiteral("ctrl+v"), QStringLiteral("shift+Insert"), QStringLiteral("ctrl+shift+Insert")};

    // The subject line has the focus as the window opens; the text is next.
    hands.Type(QStringLiteral("Plans"));
    hands.Keys({QStringLiteral("Tab")});
    hands.Type(QStringLiteral("Meet at nine"));
    hands.PasteEveryWay(inText);
    ASSERT_TRUE(program.Running()) << program.Story();
    hands.Type(QStringLiteral(" by the boats"));
    ASSERT_TRUE(program.Running()) << program.Story();

    for (Road road : kRoads) {
        SCOPED_TRACE(Name(road));
        Owner owner(desktop, true);
        ASSERT_NO_FATAL_FAILURE(Owning(owner));
        ASSERT_TRUE(PasteBy(hands, road, inText, menuPaste)) << program.Story();
        hands.Type(QStringLiteral(","));
        ASSERT_TRUE(program.Running()) << program.Story();
    }

    {
        OnTheDesktop holder(desktop, "DISABLED_HoldsTheClipboard");
        ASSERT_NO_FATAL_FAILURE(Holding(holder));
        hands.Keys({QStringLiteral("ctrl+v")});
        hands.Click(inText, 2);
        hands.Type(QStringLiteral("."));
    }

    // Back in the subject and then the address line, each selected whole (which makes it the
    // selection), with nothing on the clipboard, or with an owner that quits before its text: the
    // paste keys of the clipboard leave each as it was.
    const QStringList clipboardKeys = {QStringLiteral("ctrl+v"), QStringLiteral("shift+Insert")};
    for (int back : {1, 2}) {
        for (int i = 0; i < back; ++i) hands.Keys({QStringLiteral("shift+Tab")});
        hands.Keys(QStringList{QStringLiteral("ctrl+a")} + clipboardKeys);
        Owner owner(desktop, true);
        ASSERT_NO_FATAL_FAILURE(Owning(owner));
        hands.Keys({QStringLiteral("ctrl+v")});
    }

    ASSERT_TRUE(program.Running()) << program.Story();
    ::kill(pid_t(program.process.processId()), SIGTERM);
    ASSERT_TRUE(program.process.waitForFinished(30000)) << program.Story();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << program.Story();
    EXPECT_EQ(program.process.exitCode(), 0) << program.Story();
    std::string kept;
    const QDir inbox(data.path() + "/corvex/Messages/Inbox");
    for (const QString& name : inbox.entryList({QStringLiteral("*.eml")}, QDir::Files)) {
        QFile f(inbox.filePath(name));
        if (f.open(QIODevice::ReadOnly)) kept += f.readAll().toStdString();
    }
    EXPECT_NE(kept.find("Subject: Plans\r\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("To: you@example.test\r\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("Meet at nine by the boats,,,,," + (kCopied + kSelected).toStdString() + "."), std::string::npos) << kept;
}

// A reply's text, the signature box or a reminder's text, in its real window: an owner of the
// selection that answers for its formats and quits before the text, on every paste road, pastes
// nothing and leaves the text as typed. Then a real copy pastes by the keys and by the middle click.
// `menuPaste`: the keys that choose Paste in the box's own menu.
// One window of DISABLED_ShowsAWindow on the desktop, the hands that work in it, and what was typed.
struct ShownWindow {
    OnTheDesktop child;
    Hands hands;
    QPoint below;   // a point in its text box, below the text
    QString typed;

    static QProcessEnvironment Env(const XDesktop& desktop, const char* which) {
        QProcessEnvironment env = desktop.env;
        env.insert(QLatin1String(kWindowVariable), QLatin1String(which));
        return env;
    }
    ShownWindow(const XDesktop& desktop, const char* which)
        : child(Env(desktop, which), QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DesktopPasteChild.DISABLED_ShowsAWindow"),
                 QStringLiteral("--gtest_also_run_disabled_tests")}),
          hands{desktop, {}} {}
    // Waits until the window shows, then clicks in its box and types " A"; false when it never shows
    // or the text never comes.
    bool Ready() {
        QStringList shown;
        if (!child.Wrote([&](const QString& line) {
                shown = line.split(QLatin1Char(' '));
                return shown.size() == 4 && shown[0] == QStringLiteral("SHOWN");
            }))
            return false;
        hands.window = shown[1];
        below = QPoint(shown[2].toInt(), shown[3].toInt());
        hands.Click(below, 1);
        return Type(QStringLiteral(" A"));
    }
    // Types more and waits until the box holds all that was typed.
    bool Type(const QString& more) {
        typed += more;
        hands.Type(more);
        return child.Wrote([&](const QString& line) { return line.startsWith(QLatin1String("TEXT ")) && line.contains(typed); });
    }
};

void OwnerQuittingPastesNothingIn(const char* which, const QStringList& menuPaste) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop); !why.empty()) GTEST_SKIP() << why;
    ShownWindow window(desktop, which);
    ASSERT_TRUE(window.Ready()) << window.child.Story();
    for (Road road : kRoads) {
        SCOPED_TRACE(Name(road));
        Owner owner(desktop, true);
        ASSERT_NO_FATAL_FAILURE(Owning(owner));
        ASSERT_TRUE(PasteBy(window.hands, road, window.below, menuPaste)) << window.child.Story();
        ASSERT_TRUE(window.Type(QStringLiteral(" ") + QLatin1String(Name(road)).left(1))) << window.child.Story();
    }
    EXPECT_FALSE(window.child.out.contains(kOwned)) << window.child.Story();

    Owner owner(desktop, false);
    ASSERT_NO_FATAL_FAILURE(Owning(owner));
    window.hands.Keys({QStringLiteral("ctrl+v")});
    ASSERT_TRUE(window.child.Wrote([&](const QString& line) { return line.contains(window.typed + kOwned); })) << window.child.Story();
    window.hands.Click(window.below, 2);
    ASSERT_TRUE(window.child.Wrote([&](const QString& line) { return line.count(kOwned) == 2; })) << window.child.Story();
    ASSERT_TRUE(window.child.Running()) << window.child.Story();
}

// The message window's Edit menu opens on a right click in the text: Cut, Copy, Paste.
TEST(DesktopPaste, AnOwnerQuittingBeforeItsTextPastesNothingInAReply) {
    OwnerQuittingPastesNothingIn("reply", {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
}

TEST(DesktopPaste, AnOwnerQuittingBeforeItsTextPastesNothingInTheSignatureBox) {
    OwnerQuittingPastesNothingIn("signature", {QStringLiteral("p")});
}

TEST(DesktopPaste, AnOwnerQuittingBeforeItsTextPastesNothingInAReminder) {
    OwnerQuittingPastesNothingIn("reminder", {QStringLiteral("p")});
}

// A program holding the clipboard and the selection that has hung, with a window of the program on
// the desktop: the first paste waits for it once and pastes nothing; every other road then (the keys,
// the middle click, the menu opening and its Paste) pastes nothing at once, without asking it again,
// and the typing goes on as typed. The window's status bar, where it has one, says why. Once another
// program takes the clipboard, its text pastes. `menuPaste`: the keys that choose Paste in the menu;
// `statusBar`: whether the window has one. A holder that hangs only on the question for its text is
// asked for its formats and then for its text, once.
void AHungHolderIsAskedOnce(const char* which, const QStringList& menuPaste, bool statusBar, Owner::Kind kind = Owner::Hung) {
    const qsizetype asks = kind == Owner::Hung ? 1 : 2;
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop); !why.empty()) GTEST_SKIP() << why;
    ShownWindow window(desktop, which);
    ASSERT_TRUE(window.Ready()) << window.child.Story();

    Owner hung(desktop, kind);
    ASSERT_NO_FATAL_FAILURE(Owning(hung));
    // The menu opens without asking; its Paste asks, once.
    ASSERT_TRUE(window.hands.OpenMenu(window.below)) << window.child.Story();
    EXPECT_EQ(hung.Asked(), 0) << hung.Story();
    window.hands.Choose(menuPaste);
    ASSERT_TRUE(window.Type(QStringLiteral(" m"))) << window.child.Story();
    EXPECT_EQ(hung.Asked(), asks) << hung.Story();
    for (Road road : {Road::CtrlV, Road::ShiftInsert, Road::CtrlShiftInsert, Road::MiddleClick}) {
        SCOPED_TRACE(Name(road));
        ASSERT_TRUE(PasteBy(window.hands, road, window.below, menuPaste)) << window.child.Story();
        ASSERT_TRUE(window.Type(QStringLiteral(" ") + QLatin1String(Name(road)).left(1))) << window.child.Story();
    }
    // The menu opens again without asking (its Paste is not offered now), and closes.
    ASSERT_TRUE(window.hands.OpenMenu(window.below)) << window.child.Story();
    window.hands.Choose({QStringLiteral("Escape")});
    ASSERT_TRUE(window.Type(QStringLiteral(" e"))) << window.child.Story();
    EXPECT_EQ(hung.Asked(), asks) << hung.Story();
    EXPECT_FALSE(window.child.out.contains(kOwned)) << window.child.Story();
    EXPECT_EQ(window.child.out.contains(QStringLiteral("STATUS The program holding the clipboard did not answer.")), statusBar)
        << window.child.Story();

    // Another program takes the clipboard: what it holds pastes.
    Owner owner(desktop, Owner::Answering);
    ASSERT_NO_FATAL_FAILURE(Owning(owner));
    window.hands.Keys({QStringLiteral("ctrl+v")});
    ASSERT_TRUE(window.child.Wrote([&](const QString& line) { return line.endsWith(window.typed + kOwned); })) << window.child.Story();
    ASSERT_TRUE(window.child.Running()) << window.child.Story();
}

TEST(DesktopPaste, AHungHolderIsAskedOnceInAReply) {
    AHungHolderIsAskedOnce("reply", {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}, true);
}

TEST(DesktopPaste, AHolderHungOnItsTextIsAskedOnceInAReply) {
    AHungHolderIsAskedOnce("reply", {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}, true,
                           Owner::HangsOnText);
}

// The subject line's own menu: Paste is its P.
TEST(DesktopPaste, AHungHolderIsAskedOnceInASubject) { AHungHolderIsAskedOnce("subject", {QStringLiteral("p")}, true); }

TEST(DesktopPaste, AHungHolderIsAskedOnceInAReminder) {
    AHungHolderIsAskedOnce("reminder", {QStringLiteral("p")}, false);
}

// A holder that answers each question after 3 s, well within the wait for it, is not taken for one
// that hung: what it holds pastes, each time, and nothing is said.
TEST(DesktopPaste, ASlowHolderIsWaitedForAndPastesEachTime) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop); !why.empty()) GTEST_SKIP() << why;
    ShownWindow window(desktop, "subject");
    ASSERT_TRUE(window.Ready()) << window.child.Story();
    Owner slow(desktop, {QStringLiteral("--answer-after"), QStringLiteral("3000")}, kOwned);
    ASSERT_NO_FATAL_FAILURE(Owning(slow));
    for (int times = 1; times <= 2; ++times) {
        window.hands.Keys({QStringLiteral("ctrl+v")});
        ASSERT_TRUE(window.child.Wrote([&](const QString& line) { return line.count(kOwned) == times; })) << window.child.Story();
    }
    EXPECT_FALSE(window.child.out.contains(QStringLiteral("STATUS"))) << window.child.Story();
}

// A program that has hung holds the selection (the middle click's) while another holds the clipboard,
// and then the other way round: a paste from the hung one waits once and pastes nothing, and one from
// the other pastes what it holds at once, before and after.
TEST(DesktopPaste, AHolderHungOnTheSelectionOrTheClipboardLeavesTheOtherToPaste) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop); !why.empty()) GTEST_SKIP() << why;
    ShownWindow window(desktop, "reply");
    ASSERT_TRUE(window.Ready()) << window.child.Story();
    const QString primary = QStringLiteral("primary"), clipboard = QStringLiteral("clipboard");
    for (bool hungSelection : {true, false}) {
        SCOPED_TRACE(hungSelection ? "hung on the selection" : "hung on the clipboard");
        const QString answered = hungSelection ? QStringLiteral("[clipboard's]") : QStringLiteral("[selection's]");
        Owner hung(desktop, {QStringLiteral("--never-answer"), QStringLiteral("--only"), hungSelection ? primary : clipboard},
                   QStringLiteral("[hung]"));
        ASSERT_NO_FATAL_FAILURE(Owning(hung));
        Owner fine(desktop, {QStringLiteral("--only"), hungSelection ? clipboard : primary}, answered);
        ASSERT_NO_FATAL_FAILURE(Owning(fine));
        const auto pasteFromHung = [&] {
            if (hungSelection) window.hands.Click(window.below, 2);
            else window.hands.Keys({QStringLiteral("ctrl+v")});
        };
        const auto pasteFromFine = [&] {
            if (hungSelection) window.hands.Keys({QStringLiteral("ctrl+v")});
            else window.hands.Click(window.below, 2);
            window.typed += answered;
            return window.child.Wrote([&](const QString& line) { return line.contains(window.typed); });
        };
        ASSERT_TRUE(pasteFromFine()) << window.child.Story();
        pasteFromHung();
        ASSERT_TRUE(window.Type(QStringLiteral(" h"))) << window.child.Story();
        ASSERT_TRUE(pasteFromFine()) << window.child.Story();
        pasteFromHung();
        ASSERT_TRUE(window.Type(QStringLiteral(" h"))) << window.child.Story();
        EXPECT_EQ(hung.Asked(), 1) << hung.Story();
    }
    EXPECT_FALSE(window.child.out.contains(QStringLiteral("[hung]"))) << window.child.Story();
}
