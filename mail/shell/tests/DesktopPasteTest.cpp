// Pastes under a real X server with a window manager, by real keys and clicks. With nothing copied
// (a fresh desktop, or once the program that copied has quit) the clipboard gives Qt data without a
// single format, and Qt's multi-line text boxes read the first of them unchecked: Ctrl+V,
// Shift+Insert or a middle click in the message being written ended the program, and the message
// with it. Now each paste road does nothing then, the text stays as typed, and what is copied still
// pastes as before. Only a real X clipboard shows this: the offscreen platform's gives no data at all
// then, which Qt does check.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "mail/editor/frmSig.h"
#include "mail/mailer/EventHook.h"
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
    // Opens the menu of the box at `at` with a right click; false when it never shows. Keys sent before
    // it shows would go to the box.
    bool OpenMenu(QPoint at) const {
        const auto shown = [&] {
            return desktop.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                           QStringLiteral("--class"), QStringLiteral("Corvex")})
                .count(QLatin1Char('\n'));
        };
        const qsizetype before = shown();
        Click(at, 3);
        return RunUntil([&] { return shown() > before; }, 30000);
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

// The signature window with the program's paste guard, saying its window and the middle of its
// text box ("SHOWN id x y"), its text at each change ("TEXT ..."), each change of the clipboard
// ("CLIPBOARD 0") and of the selection ("CLIPBOARD 1"), and whether the box's own menu offers Paste as
// it opens ("MENU paste on|off").
TEST(DesktopPasteChild, DISABLED_ShowsTheSignatureBox) {
    testing_support::App();
    paste_guard::GuardEveryTextBox();
    frmSig sig;
    QPlainTextEdit* box = sig.Box();
    box->setPlainText(QStringLiteral("Regards"));
    QObject::connect(box, &QPlainTextEdit::textChanged, [box] { Say(QStringLiteral("TEXT ") + box->toPlainText()); });
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
                     [](QClipboard::Mode mode) { Say(QStringLiteral("CLIPBOARD %1").arg(int(mode))); });
    qApp->installEventFilter(new EventHook(qApp, [](QObject* watched, QEvent* e) {
        if (e->type() == QEvent::Show && qobject_cast<QMenu*>(watched))
            if (auto* paste = watched->findChild<QAction*>(QStringLiteral("edit-paste")))
                Say(QStringLiteral("MENU paste ") + (paste->isEnabled() ? QStringLiteral("on") : QStringLiteral("off")));
        return false;
    }));
    sig.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sig));
    const QPoint middle = box->viewport()->mapTo(&sig, box->viewport()->rect().center());
    Say(QStringLiteral("SHOWN %1 %2 %3").arg(sig.winId()).arg(middle.x()).arg(middle.y()));
    QCoreApplication::exec();
}

// ---- the tests -------------------------------------------------------------------------------------

// The message being written, in the real program: with nothing copied every paste road in the text
// leaves it as typed, as they do in the subject line, and the message window's own Paste (its menu on
// a right click) does too. Then something copied pastes by the keys and the middle click, and a
// log-out's SIGTERM keeps the whole message: the program ran on to the end.
TEST(DesktopPaste, NothingToPasteInANewMessageKeepsTheProgramAndTheText) {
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

    // The subject line has the focus as the window opens; the text is next.
    hands.Type(QStringLiteral("Plans"));
    hands.Keys({QStringLiteral("ctrl+v"), QStringLiteral("shift+Insert"), QStringLiteral("ctrl+shift+Insert"), QStringLiteral("Tab")});
    hands.Type(QStringLiteral("Meet at nine"));
    hands.PasteEveryWay(inText);
    ASSERT_TRUE(program.Running()) << program.Story();
    hands.Type(QStringLiteral(" by the"));
    // The window's Edit menu, Cut, Copy, Paste.
    ASSERT_TRUE(hands.OpenMenu(inText)) << program.Story();
    hands.Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    hands.Type(QStringLiteral(" boats"));
    ASSERT_TRUE(program.Running()) << program.Story();

    {
        OnTheDesktop holder(desktop, "DISABLED_HoldsTheClipboard");
        ASSERT_NO_FATAL_FAILURE(Holding(holder));
        hands.Keys({QStringLiteral("ctrl+v")});
        hands.Click(inText, 2);
        hands.Type(QStringLiteral("."));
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
    EXPECT_NE(kept.find("Meet at nine by the boats" + (kCopied + kSelected).toStdString() + "."), std::string::npos) << kept;
}

// The signature window's box, a plain text box: with nothing copied every paste road and the
// Paste of its own menu leave the text as typed. Something copied pastes by the keys and the middle
// click; when the program that copied quits while the menu is open, its Paste is taken back instead
// of ending the program.
TEST(DesktopPaste, TheSignatureBoxPastesOnlyWhatThereIs) {
    XDesktop desktop;
    if (const std::string why = Unavailable(desktop); !why.empty()) GTEST_SKIP() << why;
    OnTheDesktop sig(desktop, "DISABLED_ShowsTheSignatureBox");
    QStringList shown;
    ASSERT_TRUE(sig.Wrote([&](const QString& line) {
        shown = line.split(QLatin1Char(' '));
        return shown.size() == 4 && shown[0] == QStringLiteral("SHOWN");
    })) << sig.Story();
    shown.removeFirst();
    const Hands hands{desktop, shown[0]};
    const QPoint inText(shown[1].toInt(), shown[2].toInt());
    const auto text = [&](const QString& expected) { return sig.Said(QStringLiteral("TEXT ") + expected); };

    hands.Click(inText, 1);
    hands.Keys({QStringLiteral("ctrl+End")});
    hands.Type(QStringLiteral(" A"));
    hands.PasteEveryWay(inText);
    hands.Type(QStringLiteral(" B"));
    ASSERT_TRUE(text(QStringLiteral("Regards A B"))) << sig.Story();

    ASSERT_TRUE(hands.OpenMenu(inText)) << sig.Story();
    ASSERT_TRUE(sig.Said(QStringLiteral("MENU paste off"))) << sig.Story();
    hands.Keys({QStringLiteral("p"), QStringLiteral("Escape")});
    hands.Type(QStringLiteral(" C"));
    ASSERT_TRUE(text(QStringLiteral("Regards A B C"))) << sig.Story();

    OnTheDesktop holder(desktop, "DISABLED_HoldsTheClipboard");
    ASSERT_NO_FATAL_FAILURE(Holding(holder));
    hands.Keys({QStringLiteral("ctrl+v")});
    ASSERT_TRUE(text(QStringLiteral("Regards A B C") + kCopied)) << sig.Story();
    hands.Click(inText, 2);
    ASSERT_TRUE(text(QStringLiteral("Regards A B C") + kCopied + kSelected)) << sig.Story();

    ASSERT_TRUE(hands.OpenMenu(inText)) << sig.Story();
    ASSERT_TRUE(sig.Said(QStringLiteral("MENU paste on"))) << sig.Story();
    sig.Forget();
    holder.End();
    ASSERT_TRUE(sig.Said(QStringLiteral("CLIPBOARD 0"))) << "the copy is gone\n" << sig.Story();
    hands.Keys({QStringLiteral("p"), QStringLiteral("Escape")});
    hands.Type(QStringLiteral(" D"));
    ASSERT_TRUE(text(QStringLiteral("Regards A B C") + kCopied + kSelected + QStringLiteral(" D"))) << sig.Story();
}
