// The daily engine against a set clock: the expiry pass, daily reminders and alarms, with recording
// windows in place of the real ones; and the windows' event operations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <map>

#include "EngineFixture.h"
#include "platform/Dialogs.h"
#include "reminders/engine/EventEditor.h"
#include "reminders/engine/clsReminder.h"
#include "reminders/engine/modShared.h"
#include "testing/FileFaults.h"
#include "testing/LocalZone.h"

namespace {

// Everything a RecordingWindow is told ends up here. It is held by shared_ptr so the test can
// still read it after the engine has dropped the window that wrote it.
struct Recorded {
    bool loaded = false, unloaded = false, topmost = false, noise = false;
    std::string heading, wav;
    std::vector<std::string> lines;
};

// Stands in for a reminder window and records each call made to it. Every setter, including
// ClearList and MakeTopmost, goes through Load, so loaded means the engine put something into the
// window. Unload only sets unloaded, which lets a test tell a window that was only closed from one
// that was filled.
class RecordingWindow : public zorbel::IReminderWindow {
public:
    // Adds its record to the fixture's list as soon as it is built. Records are therefore listed
    // in the order the engine asked the factory for windows, which is what lets the tests index
    // windows[2] as the alarm window.
    explicit RecordingWindow(std::vector<std::shared_ptr<Recorded>>& all) : r_(std::make_shared<Recorded>()) {
        all.push_back(r_);
    }
    void setMakeNoise(bool on) override { Load()->noise = on; }
    void setWavFileName(const std::string& f) override { Load()->wav = f; }
    void setHeading(const std::string& t) override { Load()->heading = t; }
    void AddToList(const std::string& v) override { Load()->lines.push_back(v); }
    void ClearList() override { Load()->lines.clear(); }
    void Unload() override { r_->unloaded = true; }
    void MakeTopmost() override { Load()->topmost = true; }

private:
    // Marks the window as used and hands back the record for the caller to change.
    Recorded* Load() {
        r_->loaded = true;
        return r_.get();
    }
    std::shared_ptr<Recorded> r_;
};

class DailyEngine : public EngineFixture {
protected:
    // The ini file goes into the same temp folder that StartWithPath is later given, and the owner
    // is user1, so events made by Add count as the user's own. The window factory and file runner
    // are replaced before start-up, so no real window opens and no file is really run. The file
    // runner only records each path it is asked to run.
    void SetUp() override {
        EngineFixture::SetUp();
        platform::dialogs::Reset();
        dir.write("Zorbel.ini", "OWNER,user1\r\nDATAPATH," + dir.path() + "\r\nNOAUTOBACKUPS,TRUE\r\n");
        zorbel::SetReminderWindowFactory([this] { return std::make_unique<RecordingWindow>(windows); });
        clsReminder::SetFileRunner([this](const std::string& f) {
            ran.push_back(f);
            return 42L;
        });
        modZorbel::SetSteps({});
        modZorbel::StartWithPath(dir.path());
    }
    // The injected factories and runner are cleared before the base TearDown resets the module, so
    // nothing built in one test reaches the next.
    void TearDown() override {
        zorbel::SetReminderWindowFactory(nullptr);
        zorbel::SetEventEditorFactory(nullptr);
        clsReminder::SetFileRunner(nullptr);
        EngineFixture::TearDown();
    }
    // Builds an own event (owner user1) with the given code, description and due date, and appends
    // it straight to the store's list. It goes into the local store unless another store is
    // passed. Nothing is saved to disk here.
    EventPtr Add(const std::string& id, const std::string& desc, zorbel::Date due, DbPtr store = nullptr) {
        auto e = std::make_shared<clsEvent>();
        e->IDCode = id;
        e->setDesc(desc);
        e->setDueDate(due);
        e->setOwner("user1");
        (store ? store : modZorbel::LocalDB())->AllEvents.push_back(e);
        return e;
    }
    // Returns the first recorded window with this exact heading, or null if there is none. Tests
    // use it where the window's position in the list does not matter.
    std::shared_ptr<Recorded> Window(const std::string& heading) {
        for (auto& w : windows)
            if (w->heading == heading) return w;
        return nullptr;
    }
    // Reads a file from the data folder as it stands on disk, so a test can check what was saved
    // rather than what is held in memory.
    std::string File(const std::string& name) { return testing_support::TempFolder::read(dir.file(name)); }

    // Recording for every window made since SetUp or since the last clear. Tests clear it between
    // checks so that indexes 0 to 2 always refer to the current pass.
    std::vector<std::shared_ptr<Recorded>> windows;
    // Path of every file the engine asked to run, in order.
    std::vector<std::string> ran;
};

}  // namespace

// The clock is set to 2024-05-15. The two one-off events due on the 14th and the 13th are past, so
// they move to Expired.xml and drop out of Events.xml. The weekly event is past too, but it moves
// on to its next Tuesday instead. The event marked deleted is neither logged nor copied anywhere.
TEST_F(DailyEngine, ExpiryMovesPastEventsOnOrAway) {
    Add("000001", "Dinner", D(2024, 5, 14));             // past, once
    Add("000002", "Lunch", D(2024, 5, 13));              // past, once, right behind it
    auto weekly = Add("000003", "Gym", D(2024, 5, 14));  // past, weekly on Tuesdays
    weekly->setRecurring(true);
    weekly->setRecurrenceType(0);
    weekly->setWeekDays(1 << 2);  // Monday-first bits
    Add("000004", "Today", D(2024, 5, 15));
    auto gone = Add("000005", "Deleted", D(2024, 5, 1));
    gone->Deleted = true;

    clsReminder().UpdateAllEvents();

    const std::string log = Log();
    EXPECT_NE(log.find("Event expired and deleted: "), std::string::npos);
    EXPECT_NE(log.find(" Dinner"), std::string::npos);
    EXPECT_NE(log.find(" Lunch"), std::string::npos);
    EXPECT_NE(log.find("Event expired and updated: "), std::string::npos);
    // The deleted event's description never reaches the log, so it was skipped before any expiry
    // message was written.
    EXPECT_EQ(log.find("Deleted"), std::string::npos);
    EXPECT_EQ(weekly->DueDate(), D(2024, 5, 21));
    EXPECT_EQ(weekly->DaysLeft(), 6);

    const std::string events = File("Events.xml"), expired = File("Expired.xml");
    EXPECT_EQ(events.find("Dinner"), std::string::npos);
    EXPECT_EQ(events.find("Lunch"), std::string::npos);
    EXPECT_NE(events.find("<IDCode>000003</IDCode>"), std::string::npos);
    EXPECT_NE(events.find("<IDCode>000004</IDCode>"), std::string::npos);
    EXPECT_NE(expired.find("<IDCode>000001</IDCode>"), std::string::npos);
    EXPECT_NE(expired.find("<IDCode>000002</IDCode>"), std::string::npos);
    EXPECT_EQ(expired.find("000005"), std::string::npos);
    // The expired store's copy is not the local event marked deleted.
    EXPECT_FALSE(modZorbel::ExpiredDB()->ReadEvent("000001")->Deleted);
}

// A past event leaves the local store only once the expired store holds it on disk.
TEST_F(DailyEngine, ExpiryKeepsAnEventWhoseExpiredCopyCannotBeSaved) {
    // FileFaults fails both the write and the rename of Expired.xml only while it is in scope.
    // UpdateAllEvents has to report the failure and leave the local copy in place, not drop the
    // event.
    Add("000001", "Dinner", D(2024, 5, 14));
    {
        testing_support::FileFaults faults;
        faults.fail(platform::FileOp::Write, "Expired.xml", ENOSPC);
        faults.fail(platform::FileOp::Rename, "Expired.xml", ENOSPC);
        clsReminder().UpdateAllEvents();
    }
    // The event is neither marked deleted nor removed from Events.xml, and Expired.xml does not
    // hold it. The event is therefore kept in exactly one store.
    EXPECT_FALSE(modZorbel::LocalDB()->ReadEvent("000001")->Deleted);
    EXPECT_NE(File("Events.xml").find("<IDCode>000001</IDCode>"), std::string::npos);
    EXPECT_EQ(File("Expired.xml").find("000001"), std::string::npos);
    EXPECT_NE(Log().find("Expired events kept: the expired store could not be saved"), std::string::npos);

    // Once the expired store can be written again, the next pass moves it.
    clsReminder().UpdateAllEvents();
    // The faults ended with their scope, so this second pass moves the same event as a normal
    // expiry would.
    EXPECT_EQ(File("Events.xml").find("Dinner"), std::string::npos);
    EXPECT_NE(File("Expired.xml").find("<IDCode>000001</IDCode>"), std::string::npos);
}

// Dates are counted from 2024-05-15. Rent is due in 3 days with a warning of 5, so it is shown.
// Far is also due in 3 days but its warning is only 2, so it is not. Tomorrow run is due in 1 day
// with a warning of 1 and is shown in the singular form.
TEST_F(DailyEngine, DailyRemindersFillTodayAndUpcoming) {
    auto a = Add("1", "Rent", D(2024, 5, 18));
    a->setDaysWarning(5);
    auto b = Add("2", "Far", D(2024, 5, 18));
    b->setDaysWarning(2);
    auto c = Add("3", "Tomorrow run", D(2024, 5, 16));
    c->setDaysWarning(1);
    c->ExecFile = true;
    auto t1 = Add("4", "Dentist", D(2024, 5, 15));
    t1->PlayWav = true;
    t1->WavFile = "A.wav";
    auto t2 = Add("5", "Call", D(2024, 5, 15));
    t2->PlayWav = true;
    t2->WavFile = "B.wav";
    auto t3 = Add("6", "Script", D(2024, 5, 15));
    t3->ExecFile = true;

    modShared::ShowReminders();
    auto up = Window("COMING UP");
    auto today = Window("TODAY!");
    ASSERT_TRUE(up && today);
    // The lines follow the order the events were added, not the number of days left. The day count
    // appears as a prefix only in the COMING UP window.
    EXPECT_EQ(up->lines, (std::vector<std::string>{"In 3 days: Rent", "In 1 day: Tomorrow run"}));
    EXPECT_FALSE(up->noise);
    // Script has no WAV file and only ExecFile set, so it is not in the TODAY list. Both events
    // with a WAV file are listed.
    EXPECT_EQ(today->lines, (std::vector<std::string>{"Dentist", "Call"}));
    EXPECT_TRUE(today->noise);
    // Both of today's events ask for a sound, and the one added later sets the file name last.
    EXPECT_EQ(today->wav, "B.wav");
    EXPECT_NE(Log().find("Showing upcoming reminders"), std::string::npos);
}

// Rent is 3 days away with a warning of 2, so nothing is shown. DisplayReminders still builds all
// three windows and unloads the first two.
TEST_F(DailyEngine, NothingDueUnloadsBothWindows) {
    auto a = Add("1", "Rent", D(2024, 5, 18));
    a->setDaysWarning(2);
    clsReminder().DisplayReminders();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_TRUE(windows[0]->unloaded);
    EXPECT_TRUE(windows[1]->unloaded);
    EXPECT_FALSE(windows[2]->loaded);  // the alarm window is never touched
}

// Checks come every 30 seconds: the alarm fires at the first check of its minute and never again,
// so a dismissed alarm stays dismissed.
TEST_F(DailyEngine, AlarmsFireOnceInTheirMinute) {
    auto e = Add("1", "Standup", D(2024, 5, 15));
    e->setAlarmSet(true);
    // AlarmTimeFor takes 15 minutes off 09:30, which gives 09:15. The 09:14:50 check is too early
    // and 09:15:10 fires. 09:15:40 falls in the same minute but does not fire again. 09:16:05 is
    // past the minute.
    e->setAlarmTime(zorbel::AlarmTimeFor(zorbel::ParseIsoDateTime("1899-12-30 09:30").value(), 15));
    struct Case {
        int h, m, s;
        bool fires;
    } cases[] = {{9, 14, 50, false}, {9, 15, 10, true}, {9, 15, 40, false}, {9, 16, 5, false}};
    // Each check uses a new clsReminder. Not firing at 09:15:40 therefore comes from state kept
    // outside that object, after the 09:15:10 check has fired.
    for (const Case& c : cases) {
        windows.clear();
        platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(c.h, c.m, c.s)));
        clsReminder().DisplayAlarms(modZorbel::LocalDB());
        ASSERT_EQ(windows.size(), 3u);
        auto alarm = windows[2];
        EXPECT_EQ(alarm->heading == "ALARM!", c.fires) << c.h << ":" << c.m << ":" << c.s;
        EXPECT_EQ(alarm->unloaded, !c.fires);
        if (c.fires) {
            EXPECT_TRUE(alarm->noise);
            EXPECT_TRUE(alarm->topmost);
            EXPECT_EQ(alarm->lines, std::vector<std::string>{"Standup"});
        }
    }
}

// After the alarm has fired on the 15th, moving the due date on a day lets it fire again. On the
// second day it fires at 08:00:35, later in the minute than the first firing.
TEST_F(DailyEngine, AnAlarmFiredOnceFiresAgainOnItsNextDay) {
    auto e = Add("7", "Pills", D(2024, 5, 15));
    e->setAlarmSet(true);
    e->setAlarmTime(zorbel::ParseIsoDateTime("1899-12-30 08:00").value());
    platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(8, 0, 5)));
    clsReminder().DisplayAlarms(modZorbel::LocalDB());
    EXPECT_EQ(windows[2]->lines, std::vector<std::string>{"Pills"});
    e->setDueDate(D(2024, 5, 16));
    windows.clear();
    platform::SetFixedNow(QDateTime(QDate(2024, 5, 16), QTime(8, 0, 35)));
    clsReminder().DisplayAlarms(modZorbel::LocalDB());
    EXPECT_EQ(windows[2]->lines, std::vector<std::string>{"Pills"});
}

// A due time of 00:10 less 30 minutes falls on the day before the zero date, at 23:40. The alarm
// therefore belongs to the evening before the due date.
TEST_F(DailyEngine, AlarmBeforeMidnightFiresTheEveningBefore) {
    auto e = Add("1", "Night train", D(2024, 5, 16));
    e->setAlarmSet(true);
    e->setDueTime(zorbel::ParseIsoDateTime("1899-12-30 00:10").value());
    e->setAlarmTime(zorbel::AlarmTimeFor(e->DueTime(), 30));
    EXPECT_EQ(zorbel::FormatIsoDateTime(e->AlarmTime()), "1899-12-29 23:40");

    platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(23, 40, 5)));
    clsReminder().DisplayAlarms(modZorbel::LocalDB());
    EXPECT_EQ(windows[2]->lines, std::vector<std::string>{"Night train"});

    // Not at 23:40 on the due day itself, after the train has gone.
    windows.clear();
    // Same time of day, but on the due date itself. The alarm is a day past by then, so the window
    // is only unloaded.
    platform::SetFixedNow(QDateTime(QDate(2024, 5, 16), QTime(23, 40, 5)));
    clsReminder().DisplayAlarms(modZorbel::LocalDB());
    EXPECT_TRUE(windows[2]->unloaded);
}

// The Berlin zone skips 02:00 to 03:00 on this date, so 02:30 never occurs. The alarm set for the
// gap fires at the first check after the change, together with the 03:00 alarm, and neither fires
// again later in that hour.
TEST_F(DailyEngine, AlarmInTheSkippedHourFiresOnceRightAfterTheChange) {
    testing_support::LocalZone zone("Europe/Berlin");  // 31 March 2024: 02:00 becomes 03:00
    auto skipped = Add("1", "In the gap", D(2024, 3, 31));
    skipped->setAlarmSet(true);
    skipped->setAlarmTime(zorbel::ParseIsoDateTime("1899-12-30 02:30").value());
    auto after = Add("2", "At three", D(2024, 3, 31));
    after->setAlarmSet(true);
    after->setAlarmTime(zorbel::ParseIsoDateTime("1899-12-30 03:00").value());
    const struct {
        QTime at;
        std::vector<std::string> fired;
    } cases[] = {
        {QTime(1, 58, 30), {}},
        {QTime(1, 59, 30), {}},
        {QTime(3, 0, 10), {"In the gap", "At three"}},
        {QTime(3, 0, 50), {}},
        {QTime(3, 1, 10), {}},
        {QTime(3, 30, 0), {}},
    };
    for (const auto& c : cases) {
        windows.clear();
        platform::SetFixedNow(QDateTime(QDate(2024, 3, 31), c.at));
        clsReminder().DisplayAlarms(modZorbel::LocalDB());
        ASSERT_EQ(windows.size(), 3u);
        EXPECT_EQ(windows[2]->lines, c.fired) << c.at.toString().toStdString();
    }
}

TEST_F(DailyEngine, AlarmBeforeMidnightSurvivesSaveAndReload) {
    auto e = Add("1", "Night train", D(2024, 5, 16));
    e->setAlarmSet(true);
    e->setDueTime(zorbel::ParseIsoDateTime("1899-12-30 00:10").value());
    // As an editor computes it: the due time less the warning, a plain difference below zero.
    e->setAlarmTime(e->DueTime() - 30.0 / 1440.0);
    ASSERT_TRUE(modZorbel::LocalDB()->SaveDB());
    modZorbel::LocalDB()->LoadDB(modZorbel::LocalDB()->DBFilename());
    ASSERT_EQ(modZorbel::LocalDB()->AllEvents.size(), 1u);
    EXPECT_EQ(zorbel::FormatIsoDateTime(modZorbel::LocalDB()->AllEvents[0]->AlarmTime()), "1899-12-29 23:40");

    platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(23, 40, 5)));
    clsReminder().DisplayAlarms(modZorbel::LocalDB());
    EXPECT_EQ(windows[2]->lines, std::vector<std::string>{"Night train"});
}

TEST_F(DailyEngine, OnlyOwnEventsRunFiles) {
    // The clock is set to the exact alarm minute, so both alarms are due on this single call.
    platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(8, 0, 0)));
    const std::string script = dir.write("job.sh", "echo\n");
    auto own = Add("1", "Backup job", D(2024, 5, 15));
    own->setAlarmSet(true);
    own->setAlarmTime(zorbel::ParseIsoDateTime("1899-12-30 08:00").value());
    own->ExecFile = true;
    // Spaces are added around the path. The runner is expected to receive the bare path, so the
    // name is trimmed before it is run.
    own->Filename = "  " + script + " ";
    auto missing = Add("2", "Lost job", D(2024, 5, 15));
    *missing = *own;
    missing->Filename = dir.file("nothere.sh");

    clsReminder().DisplayAlarms(modZorbel::LocalDB());
    EXPECT_EQ(ran, std::vector<std::string>{script});
    EXPECT_TRUE(windows[2]->unloaded);  // files ran, nothing to show
    EXPECT_NE(Log().find("Can't run " + dir.file("nothere.sh") + " - file not found"), std::string::npos);

    // Another user's shared event names a file: it is shown, never run.
    auto shared = std::make_shared<clsDbXml>();
    // The shared store is passed to Add, so this event does not go into the local store.
    auto theirs = Add("3", "Their job", D(2024, 5, 15), shared);
    *theirs = *own;
    theirs->setOwner("user2");
    ran.clear();
    windows.clear();
    clsReminder().DisplayAlarms(shared);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(windows[2]->lines, std::vector<std::string>{"Backup job"});
}

namespace {
// Stands in for the event editor. ShowModal runs the scripted action instead of a dialog, so a
// test can fill the base's EventData and set SaveData the way a user would. pickShare records
// whether ConvertToPickShareMode was called.
class ScriptedEditor : public zorbel::IEventEditor {
public:
    explicit ScriptedEditor(std::function<void(ScriptedEditor&)> act) : act_(std::move(act)) {}
    void ConvertToPickShareMode() override { pickShare = true; }
    void ShowModal() override { act_(*this); }
    bool pickShare = false;
    std::function<void(ScriptedEditor&)> act_;
};
}  // namespace

TEST_F(DailyEngine, OwnerRuleGuardsDeleteAndEditButNotPush) {
    // Networked mode is switched on, which is the setting these tests need for the owner checks to
    // apply.
    modZorbel::Settings().sSet("Networked", Variant(true));
    auto theirs = Add("000010", "Their event", D(2024, 5, 15));
    theirs->setOwner("user2");
    theirs->setRecurring(true);
    theirs->setRecurrenceType(0);
    // Bit 3 counted from Monday is Wednesday. The due date, 2024-05-15, is a Wednesday, so pushing
    // it gives 2024-05-22.
    theirs->setWeekDays(1 << 3);  // Wednesdays
    bool shown = false;
    zorbel::SetEventEditorFactory([&] { return std::make_unique<ScriptedEditor>([&](ScriptedEditor&) { shown = true; }); });

    modShared::DeleteEvent("000010");
    ASSERT_EQ(platform::dialogs::Asked().size(), 1u);
    EXPECT_EQ(platform::dialogs::Asked()[0].prompt, "You're not the owner of this event.  Only user2 can delete it.");
    EXPECT_FALSE(theirs->Deleted);

    // Editing someone else's event returns ok with the value false. The editor is never built, so
    // shown stays false.
    auto edited = modShared::EditEvent("000010", false, false);
    ASSERT_TRUE(edited.ok());
    EXPECT_FALSE(edited.value());
    EXPECT_FALSE(shown);
    EXPECT_EQ(platform::dialogs::Asked()[1].prompt, "You're not the owner of this event.  Only user2 can edit it");

    // Letter case counts: User1 is not user1.
    auto mine = Add("000011", "Mine", D(2024, 5, 20));
    mine->setOwner("User1");
    modShared::DeleteEvent("000011");
    EXPECT_FALSE(mine->Deleted);

    // Pushing has no owner check. The other user's event moves one week on and is written to
    // Events.xml.
    ASSERT_TRUE(modShared::PushEvent("000010", false).ok());
    EXPECT_EQ(theirs->DueDate(), D(2024, 5, 22));
    EXPECT_NE(File("Events.xml").find("2024-05-22"), std::string::npos);

    // An unknown code does not make PushEvent fail. It only logs that the event was not found.
    ASSERT_TRUE(modShared::PushEvent("999999", false).ok());
    EXPECT_NE(Log().find("Unable to push event with ID 999999. Not found in database."), std::string::npos);
}

TEST_F(DailyEngine, ExpiredEventComesBackWhenEditedOrPushed) {
    modZorbel::Settings().sSet("Networked", Variant(true));
    // The event is put into the expired store and saved, so Expired.xml holds it before the edit.
    auto old = Add("000020", "Old", D(2024, 5, 1), modZorbel::ExpiredDB());
    old->setOwner("user2");
    modZorbel::ExpiredDB()->SaveDB();
    zorbel::SetEventEditorFactory([] {
        return std::make_unique<ScriptedEditor>([](ScriptedEditor& ed) {
            ed.EventData->setDesc("Old, again");
            ed.EventData->setDueDate(zorbel::DateSerial(2024, 6, 1).value());
            ed.SaveData = true;
        });
    });
    // After a save in the editor, the event is in Events.xml, gone from Expired.xml, and not
    // marked deleted in the local store, even though another user owns it.
    auto saved = modShared::EditEvent("000020", true, true);
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(saved.value());
    EXPECT_NE(File("Events.xml").find("<IDCode>000020</IDCode>"), std::string::npos);
    EXPECT_EQ(File("Expired.xml").find("000020"), std::string::npos);
    EXPECT_FALSE(modZorbel::LocalDB()->ReadEvent("000020")->Deleted);

    auto again = Add("000021", "Pushed", D(2024, 5, 2), modZorbel::ExpiredDB());
    again->setRecurring(true);
    again->setRecurrenceType(0);
    // Bit 4 counted from Monday is Thursday. The push moves 2024-05-02 on by one week to
    // 2024-05-09, even though that date is still before the set clock. The event also leaves
    // Expired.xml.
    again->setWeekDays(1 << 4);  // Thursdays
    ASSERT_TRUE(modShared::PushEvent("000021", true).ok());
    EXPECT_EQ(modZorbel::LocalDB()->ReadEvent("000021")->DueDate(), D(2024, 5, 9));
    EXPECT_EQ(File("Expired.xml").find("000021"), std::string::npos);
}

// The same scripted editor is used twice. The only difference is whether SaveData is set, and
// nothing is stored unless it is.
TEST_F(DailyEngine, AddEventStoresOnlyWhenSaved) {
    bool save = false;
    zorbel::SetEventEditorFactory([&] {
        return std::make_unique<ScriptedEditor>([&](ScriptedEditor& ed) {
            ed.EventData->setDesc("New");
            ed.EventData->setDueDate(zorbel::DateSerial(2024, 5, 20).value());
            ed.SaveData = save;
        });
    });
    ASSERT_TRUE(modShared::AddEvent().ok());
    EXPECT_TRUE(modZorbel::LocalDB()->AllEvents.empty());
    save = true;
    ASSERT_TRUE(modShared::AddEvent().ok());
    ASSERT_EQ(modZorbel::LocalDB()->AllEvents.size(), 1u);
    // The new event is given a six-character code when it is stored.
    EXPECT_EQ(modZorbel::LocalDB()->AllEvents[0]->IDCode.size(), 6u);
}

TEST_F(DailyEngine, FillUserListLeavesOutTheOwnerOnRequest) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0};
    // QListWidget needs a QApplication to exist, so one is made locally, with a single program
    // name as its argument.
    QApplication app(argc, argv);
    QListWidget list;
    list.addItem("stale");
    // The stale entry is gone, so the list is cleared first. The blank line between the names adds
    // no entry. Passing false leaves out user1, the owner set in SetUp.
    modShared::FillUserList("user1\r\n\r\nuser2\r\n", list, false);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), "user2");
    modShared::FillUserList("user1\r\n\r\nuser2\r\n", list, true);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "user1");
}
