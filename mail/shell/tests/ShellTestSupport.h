#pragma once
// A program folder for one start of the scanner window: a temporary folder with the libraries the
// start-up looks for beside the program, a private runtime folder for the relay, a notification area
// the test controls, and a recorder in place of ending the process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QShortcut>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/model/StoreSettings.h"
#include "mail/shell/frmMain.h"
#include "mail/shell/modInstance.h"
#include "platform/ProgramFolder.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/mSHAREDSysTray.h"
#include "testing/QtApp.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

namespace shell_test {

// A notification area that takes every request, or none (a desktop without a tray).
class Tray : public mSHAREDSysTray::TrayHost {
public:
    explicit Tray(bool present) : present_(present) {}
    bool Notify(int, const mSHAREDSysTray::IconRecord&) override { return present_; }

private:
    bool present_;
};

// The lines of a log file without their "<n> HH:mm:ss, " heads.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (size_t comma = line.find(", "); comma != std::string::npos && comma < 14) line = line.substr(comma + 2);
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Every expected line is there, in this order (other lines may come between).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t at = 0;
    for (const std::string& want : expected) {
        while (at < lines.size() && lines[at] != want) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing or out of order: \"" << want << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// Lets the event loop run until done() holds or ms have passed, then a few more turns so the last
// events land; gives done() at the end.
inline bool RunUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Runs a window's action or keyboard shortcut by its object name.
inline void Trigger(QWidget& window, const char* name) {
    if (auto* a = window.findChild<QAction*>(name)) a->trigger();
    else if (auto* s = window.findChild<QShortcut*>(name)) emit s->activated();
    else ADD_FAILURE() << "no control " << name;
}

class ShellFolder {
public:
    explicit ShellFolder(bool withTray = true, bool withLibraries = true) : dir(true) {
        testing_support::App();
        runtime_.emplace();
        setenv("XDG_RUNTIME_DIR", runtime_->path().toLocal8Bit().constData(), 1);
        modInstance::ReleaseInstanceLock();
        if (withLibraries)
            for (const char* lib : {"libGlint2.so", "libGlint.so", "libHash.so"}) Link(lib);
        SharedLog().OverrideLogFilename(dir.file("log.txt"));
        mSHAREDSysTray::SetTrayHost(std::make_unique<Tray>(withTray));
        frmMain::SetProcessEnd([this](int code) { ended = code; });
        frmMain::SetStepFault(nullptr);
    }
    ~ShellFolder() {
        main.reset();
        frmMain::SetProcessEnd(nullptr);
        frmMain::SetStepFault(nullptr);
        mSHAREDSysTray::RemoveTrayicon();
        mSHAREDSysTray::SetTrayHost(nullptr);
        modInstance::ReleaseInstanceLock();
        SharedLog().WriteActionsToLog();
        store_settings::SetMainStore(nullptr);
        store_settings::SetPathsStore(nullptr);
    }

    // A library built beside the real program, made to lie beside this one.
    void Link(const char* lib) const {
        const std::string from = std::string(CORVEX_BIN_DIR) + "/" + lib;
        ASSERT_EQ(::symlink(from.c_str(), dir.file(lib).c_str()), 0) << lib;
    }
    void Unlink(const char* lib) const { ::unlink(dir.file(lib).c_str()); }

    // A settings file of "KEY,value" lines.
    void Settings(const std::string& name, const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        dir.write(name, text);
    }
    // An account so the wizard is not needed.
    void OneAccount() const {
        Settings("Corvex.ini", {"SERVER0,pop.example.test", "UNAME0,me", "TITLE0,Home", "REPLYADDRESS0,me@example.test"});
    }

    frmMain& Start() {
        main = std::make_unique<frmMain>();
        main->Form_Load();
        return *main;
    }
    // The start as the program makes it: the copy takes the instance lock (no other copy runs), then
    // loads.
    frmMain& StartAsTheOnlyCopy() {
        main = std::make_unique<frmMain>();
        EXPECT_FALSE(main->Form_Initialize(""));
        EXPECT_TRUE(modInstance::HoldsInstanceLock());
        main->Form_Load();
        return *main;
    }
    // In a child of this test program: the program works in the parent test's program folder, with
    // the settings, store and libraries there; its log goes to "child-log.txt" in it.
    void WorkInParentsFolder(const std::string& folder) const {
        platform::SetProgramFolder(folder);
        platform::SetLibraryFolder(folder);
        SharedLog().OverrideLogFilename(folder + "/child-log.txt");
    }

    std::vector<std::string> Log() const {
        SharedLog().WriteActionsToLog();
        return LinesOf(testing_support::TempFolder::read(dir.file("log.txt")));
    }
    // The whole log so far, for texts that the log's lines carry among others.
    std::string LogText() const {
        SharedLog().WriteActionsToLog();
        return testing_support::TempFolder::read(dir.file("log.txt"));
    }
    std::string File(const std::string& name) const { return testing_support::TempFolder::read(dir.file(name)); }
    bool Exists(const std::string& name) const { return QFile::exists(QString::fromStdString(dir.file(name))); }

    testing_support::TempFolder dir;
    testing_support::ScriptedDialogs dialogs;
    std::unique_ptr<frmMain> main;
    std::optional<int> ended;

private:
    std::optional<QTemporaryDir> runtime_;
};

}  // namespace shell_test
