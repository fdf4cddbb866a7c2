/*
 * StoreFixture gives each test a store whose message folder comes from its own main and paths
 * stores. SetUp makes one QApplication for the whole process, installs both stores, reads the
 * folder and records it as root. At builds paths under that root. TearDown clears the scripted
 * dialog answers and any fixed clock, then uninstalls both stores, so no test sees another's
 * state.
 */
#pragma once
// What the store tools' tests share: an application, a store in a fresh program folder with its
// settings stores installed, scripted message-box answers and file writing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "mail/model/StoreSettings.h"
#include "mail/model/modSubs.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shared/cSHAREDSettings.h"
#include "testing/TempFolder.h"

namespace store_tool_testing {

inline platform::DialogAnswer Button(int button) {
    platform::DialogAnswer a;
    a.button = button;
    return a;
}

// The parent folders are made first. A failed open ends the helper through ASSERT_TRUE and marks
// the test failed.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
}

struct StoreFixture : ::testing::Test {
    testing_support::TempFolder program{true};
    cSHAREDSettings main, paths;
    std::string root;   // the message store

    void SetUp() override {
        // These are static because QApplication keeps a reference to argc and uses argv for its
        // whole life. The application is made once and reused by later tests.
        static int argc = 1;
        static char name[] = "StoreToolTest";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        // Both stores go in before ReadMessageFolder, which sets MessageStorePath from them.
        store_settings::SetPathsStore(&paths);
        store_settings::SetMainStore(&main);
        modSubs::ReadMessageFolder();
        root = modSubs::MessageStorePath;
        platform::dialogs::Reset();
    }
    void TearDown() override {
        platform::dialogs::Reset();
        platform::SetFixedNow(std::nullopt);
        store_settings::SetPathsStore(nullptr);
        store_settings::SetMainStore(nullptr);
    }
    std::string At(const std::string& rel) const { return root + "/" + rel; }
};

}  // namespace store_tool_testing
