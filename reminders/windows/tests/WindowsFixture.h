#pragma once
// A started component for window tests: its own folders and settings, the clock set, the event stores
// loaded from a small fixture, modal windows worked by the test instead of waiting for a user.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "reminders/engine/clsDbXml.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/ZorbelWindows.h"
#include "shared/cSharedLogging.h"
#include "testing/QtApp.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"

class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::App();
        platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
        modZorbel::Reset();
        modZorbel::SetComponentFolder(dir.path());
        SharedLog().OverrideLogFilename(dir.file("Log_Zorbel.txt"));
        zorbel::SetDocumentOpener([this](const std::string& path) {
            opened.push_back(path);
            return 42L;
        });
        zorbel::SetModalDriver([this](QDialog* w) {
            shownModal.push_back(w->objectName().toStdString());
            if (!drivers.empty()) {
                auto d = drivers.front();
                drivers.erase(drivers.begin());
                d(w);
            }
        });
    }
    void TearDown() override {
        zorbel::SetModalDriver(nullptr);
        zorbel::SetDocumentOpener(nullptr);
        zorbel::SetDateAsker(nullptr);
        modZorbel::Reset();
        platform::SetFixedNow(std::nullopt);
    }
    // Starts the component on the runtime folder with these settings lines (CR LF added).
    void Start(const std::vector<std::string>& settings) {
        std::string ini;
        for (const auto& l : settings) ini += l + "\r\n";
        dir.write("Zorbel.ini", ini);
        modZorbel::StartWithPath(dir.path());
    }
    void StartSingle() { Start({"OWNER,Single", "DATAPATH," + dir.path(), "NOAUTOBACKUPS,TRUE"}); }

    static zorbel::Date D(int y, int m, int d) { return zorbel::DateSerial(y, m, d).value(); }
    // One event in a store.
    EventPtr Add(const DbPtr& store, const std::string& desc, zorbel::Date due, const std::string& owner = "Single",
                 int layer = 1) {
        auto e = std::make_shared<clsEvent>();
        e->setDesc(desc);
        e->setDueDate(due);
        e->setOwner(owner);
        e->setLayer(layer);
        e->setDaysWarning(3);
        // A weekly rule from the due date, so saving the event through the editor keeps its date.
        e->setRecurrenceType(5);
        e->setPeriod(7);
        e->setStartDate(due);
        e->CalcDaysLeft();
        store->StoreRecord(e);
        return e;
    }
    std::string Log() {
        SharedLog().WriteActionsToLog();
        return testing_support::TempFolder::read(SharedLog().CurrentLogFilename());
    }
    // The next modal window is worked by this function.
    void WhenModal(std::function<void(QDialog*)> f) { drivers.push_back(std::move(f)); }

    template <class T>
    static T* Find(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void Click(QWidget* w, const char* name) {
        if (auto* b = Find<QAbstractButton>(w, name)) b->click();
    }
    static void Type(QWidget* w, const char* name, const QString& text) {
        if (auto* e = Find<QLineEdit>(w, name)) e->setText(text);
    }

    testing_support::TempFolder dir{true};
    testing_support::ScriptedDialogs script;
    std::vector<std::string> opened, shownModal;
    std::vector<std::function<void(QDialog*)>> drivers;
};
