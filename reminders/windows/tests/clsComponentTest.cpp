// The public class against a set clock: what a scan tells the host, and the component window's
// handling, with a plain widget standing in for the component window.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Clock.h"
#include "reminders/engine/clsReminder.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/clsComponent.h"
#include "shared/cSharedLogging.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

namespace {

using testing_support::App;

// Each test gets a new component, started on a temporary folder with a single-owner settings file,
// while the clock is fixed at 10:00.
class PublicClass : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        platform::SetFixedNow(QDateTime(QDate(2024, 5, 15), QTime(10, 0)));
        modZorbel::Reset();
        modZorbel::SetComponentFolder(dir.path());
        // With no NETWORKED line the component starts not networked, as the first scan below
        // relies on.
        dir.write("Zorbel.ini", "OWNER,user1\r\nDATAPATH," + dir.path() + "\r\nNOAUTOBACKUPS,TRUE\r\n");
        component = std::make_unique<clsComponent>();
        // The scan alone: the component window's first fill would run a scan of its own.
        clsComponent::SetMainWindowFactory(nullptr);
        component->Startup(dir.path());
        // Each signal the component sends becomes one line of heard, in arrival order, so a test
        // can compare the whole sequence at once.
        QObject::connect(component.get(), &clsComponent::MailEvent,
                         [this](const std::string& to, const std::string& subject, const std::string& text) {
                             heard.push_back("mail " + to + "|" + subject + "|" + text);
                         });
        QObject::connect(component.get(), &clsComponent::TodaysEvents,
                         [this](const platform::TextList& l) { heard.push_back("today" + Joined(l)); });
        QObject::connect(component.get(), &clsComponent::UpcomingEvents,
                         [this](const platform::TextList& l) { heard.push_back("upcoming" + Joined(l)); });
        QObject::connect(component.get(), &clsComponent::AllEvents,
                         [this](const std::string& all) { heard.push_back("all " + all); });
    }
    void TearDown() override {
        // TearDown undoes SetUp in reverse: first the component, then the factory, then the module
        // state, and last the clock.
        component.reset();
        clsComponent::SetMainWindowFactory(nullptr);
        modZorbel::Reset();
        platform::SetFixedNow(std::nullopt);
    }
    // Each text is wrapped in brackets, so the boundaries and empty entries stay visible. For
    // example, {"a", ""} gives "[a][]".
    static std::string Joined(const platform::TextList& l) {
        std::string s;
        for (const std::string& t : l) s += "[" + t + "]";
        return s;
    }
    static zorbel::Date D(int y, int m, int d) { return zorbel::DateSerial(y, m, d).value(); }
    // The event is pushed straight onto AllEvents with a five-day warning, and no recurrence is
    // set.
    EventPtr Add(DbPtr store, const std::string& desc, zorbel::Date due, const std::string& owner = "user1") {
        auto e = std::make_shared<clsEvent>();
        e->setDesc(desc);
        e->setDueDate(due);
        e->setOwner(owner);
        e->setDaysWarning(5);
        store->AllEvents.push_back(e);
        return e;
    }

    testing_support::TempFolder dir{true};
    std::unique_ptr<clsComponent> component;
    std::vector<std::string> heard;
};

}  // namespace

TEST_F(PublicClass, ScanTellsTodayUpcomingAndEveryEventInStoreOrder) {
    DbPtr local = modZorbel::LocalDB(), shared = modZorbel::SharedDB();
    ASSERT_TRUE(local && shared);
    auto meeting = Add(local, "Meeting", D(2024, 5, 15));
    meeting->setAlarmSet(true);
    // The due time is a fraction of a day: (9*60+5)/1440 = 545/1440, which reads back as 09:05.
    meeting->setDueTime(zorbel::Combine(0, (9 * 60 + 5) / 1440.0));
    meeting->Email = "  ";  // blanks only: no mail
    // An event with ExecFile set appears in none of the three reports below.
    Add(local, "Run", D(2024, 5, 16))->ExecFile = true;
    Add(local, "Gone", D(2024, 5, 15))->Deleted = true;
    // The upcoming list keeps the CR LF inside this text, while the all-events line shows it as
    // "Two lines".
    Add(local, "Two\r\nlines", D(2024, 5, 16));
    // This event is two days away with a one-day warning, so it is missing from upcoming but
    // listed in the all-events text as 0002.
    Add(local, "Later", D(2024, 5, 17))->setDaysWarning(1);
    Add(local, "Past", D(2024, 5, 13));
    auto theirs = Add(shared, "Party", D(2024, 5, 15), "user2");
    theirs->setDaysWarning(5);
    // Once networked, a shared event owned by "USER1 ", the owner written with other case and a
    // trailing blank, is reported nowhere.
    Add(shared, "Mine", D(2024, 5, 15), "USER1 ");
    Add(shared, "Soon", D(2024, 5, 16), "user2");

    component->ScanEvents();  // not networked: the shared store is not looked at
    ASSERT_EQ(heard.size(), 3u);
    // An all-events line holds the days left as four digits with a leading minus when past, then
    // the short date, the text and CR LF.
    const auto line = [](const char* count, zorbel::Date d, const std::string& text) {
        return std::string(count) + "," + zorbel::ShortDate(d) + "," + text + "\r\n";
    };
    // The lines follow store order, not date order: Past comes last because it was added last.
    const std::string localLines = line("0000", D(2024, 5, 15), "Meeting") + line("0001", D(2024, 5, 16), "Two lines") +
                                   line("0002", D(2024, 5, 17), "Later") + line("-0002", D(2024, 5, 13), "Past");
    EXPECT_EQ(heard[0], "today[Meeting at 09:05]");
    EXPECT_EQ(heard[1], "upcoming[In 1 day: Two\r\nlines]");
    EXPECT_EQ(heard[2], "all " + localLines);

    heard.clear();
    modZorbel::Settings().sSet("Networked", Variant(true));
    component->ScanEvents();
    ASSERT_EQ(heard.size(), 3u);
    // When networked, a shared event due today joins today's list, but Soon, due tomorrow, shows
    // only in the all-events text tagged " [Shared]".
    EXPECT_EQ(heard[0], "today[Meeting at 09:05][Party]");
    EXPECT_EQ(heard[1], "upcoming[In 1 day: Two\r\nlines]");
    EXPECT_EQ(heard[2], "all " + localLines + line("0000", D(2024, 5, 15), "Party [Shared]") +
                            line("0001", D(2024, 5, 16), "Soon [Shared]"));
}

TEST_F(PublicClass, NothingComingUpGivesNone) {
    component->ScanEvents();
    // With empty stores, today sends an empty list, upcoming sends the single entry None, and the
    // all-events text is empty.
    EXPECT_EQ(heard, (std::vector<std::string>{"today", "upcoming[None]", "all "}));
}

TEST_F(PublicClass, ShowMainBringsAMaximisedWindowBackToNormal) {
    clsComponent::SetMainWindowFactory([] { return new QWidget; });
    component->ShowMain();
    QWidget* w = component->MainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    w->showMaximized();
    // ShowMain returns a maximised or minimised window to its normal state and keeps it visible.
    component->ShowMain();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    w->showMinimized();
    component->ShowMain();
    EXPECT_FALSE(w->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    component->HideMain();
    EXPECT_FALSE(w->isVisible());
}
