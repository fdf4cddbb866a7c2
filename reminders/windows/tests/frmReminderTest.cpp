// The reminder window on the offscreen platform: list order, showing itself, sleep and sound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include "reminders/engine/modZorbel.h"
#include "reminders/windows/frmReminder.h"
#include "shared/cSharedLogging.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

namespace {

using testing_support::App;

class ReminderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        modZorbel::Reset();
        modZorbel::SetComponentFolder(dir.path());
        SharedLog().OverrideLogFilename(dir.file("Log_Zorbel.txt"));
        frmReminder::SetSoundPlayer([this](const std::string& f) { played.push_back(f); });
    }
    void TearDown() override {
        frmReminder::SetSoundPlayer(nullptr);
        modZorbel::Reset();
    }
    static std::vector<std::string> Lines(frmReminder& w) {
        std::vector<std::string> out;
        auto* list = w.findChild<QListWidget*>("lstReminders");
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        return out;
    }
    testing_support::TempFolder dir{true};
    std::vector<std::string> played;
};

}  // namespace

TEST_F(ReminderWindow, LinesSortByDayCount) {
    frmReminder w;
    w.AddToList("In 3 days: A");
    w.AddToList("In 1 day: B");
    w.AddToList("In 3 days: C");
    w.AddToList("Lunch");
    w.AddToList("10 green bottles");
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"Lunch", "In 1 day: B", "In 3 days: C", "In 3 days: A", "10 green bottles"}));
    struct {
        const char* text;
        int count;
    } cases[] = {{"In 2 days: In Rome", 2}, {"In 12 days: x", 12}, {"Dentist", 0}, {"2.5 hours", 2}, {"3.5 x", 4},
                 // the run time's reading of a number: blanks inside it, an exponent, no 16-bit ceiling
                 {"1 0 green bottles", 10}, {"1e2 balloons", 100}, {"In 40000 days: far", 40000},
                 {"E5 road works", 0}, {"9e99 stars", 0}};
    for (const auto& c : cases) EXPECT_EQ(frmReminder::DayCount(c.text), c.count) << c.text;
}

TEST_F(ReminderWindow, LineWithAnOverlongNumberIsListedAsTodaysAndLogged) {
    frmReminder w;
    w.AddToList("In 2 days: B");
    w.AddToList("9e99 stars");
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"9e99 stars", "In 2 days: B"}));
    SharedLog().WriteActionsToLog();
    const std::string log = testing_support::TempFolder::read(SharedLog().CurrentLogFilename());
    EXPECT_NE(log.find("Overflow (6) in AddToList"), std::string::npos) << log;
}

TEST_F(ReminderWindow, ShowsAtItsFirstTickThenEvery30Seconds) {
    frmReminder w;
    w.setHeading("TODAY!");
    w.MakeNoise = true;
    w.WavFileName = dir.file("missing.wav");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "TODAY!");
    auto* timer = w.findChild<QTimer*>("Timer1");
    EXPECT_EQ(timer->interval(), 2000);
    w.Timer1_Timer();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(timer->interval(), 30000);
    // A missing sound gives way to the default one, and the field keeps it.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], dir.path() + "/alarm.wav");
    EXPECT_EQ(w.WavFileName, dir.path() + "/alarm.wav");

    modZorbel::Settings().sSet("NoSounds", Variant(true));
    w.Timer1_Timer();
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(ReminderWindow, SleepWakesAfterItsMinutesOnce) {
    frmReminder w;
    w.MakeNoise = true;
    w.Timer1_Timer();
    played.clear();
    w.findChild<QLineEdit*>("txtSleep")->setText("5");
    w.cmdRemindMe_Click();
    EXPECT_FALSE(w.isVisible());
    auto* timer = w.findChild<QTimer*>("Timer1");
    EXPECT_EQ(timer->interval(), 1000);
    for (int i = 0; i < 299; ++i) w.Timer1_Timer();
    EXPECT_FALSE(w.isVisible());
    w.Timer1_Timer();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(played.size(), 1u);
    EXPECT_FALSE(timer->isActive());

    // Nothing in the box: one minute.
    w.findChild<QLineEdit*>("txtSleep")->setText("soon");
    w.cmdRemindMe_Click();
    for (int i = 0; i < 59; ++i) w.Timer1_Timer();
    EXPECT_FALSE(w.isVisible());
    w.Timer1_Timer();
    EXPECT_TRUE(w.isVisible());
}

// A modal window open (the month view, a message box) neither holds a reminder back nor keeps it
// from being answered: it comes on time, modal above that window.
TEST_F(ReminderWindow, AModalDialogNeitherDelaysNorStretchesTheSleep) {
    frmReminder w;
    w.findChild<QLineEdit*>("txtSleep")->setText("1");
    w.cmdRemindMe_Click();
    for (int i = 0; i < 59; ++i) w.Timer1_Timer();

    QDialog modal;
    modal.setModal(true);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    w.Timer1_Timer();  // the minute is over: it wakes although the dialog is open
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), &w);
    w.hide();
    modal.hide();
}

TEST_F(ReminderWindow, ADueWindowComesAtOnceBehindAModalDialog) {
    frmReminder w;
    w.MakeNoise = true;
    auto* timer = w.findChild<QTimer*>("Timer1");
    w.Timer1_Timer();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowModality(), Qt::NonModal);
    played.clear();

    QDialog modal;
    modal.setModal(true);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    // Already on screen: it comes to the front with its sound and keeps its 30 seconds.
    w.Timer1_Timer();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(timer->interval(), 30000);
    EXPECT_EQ(played.size(), 1u);

    // Hidden and due to show: it shows now, modal, with its sound.
    QPointer<frmReminder> hidden = new frmReminder;
    hidden->MakeNoise = true;
    hidden->Timer1_Timer();
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_EQ(hidden->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(hidden->findChild<QListWidget*>("lstReminders")->toolTip().isEmpty());
    EXPECT_EQ(hidden->findChild<QTimer*>("Timer1")->interval(), 30000);
    EXPECT_EQ(played.size(), 2u);
    hidden->cmdContinue_Click();
    modal.hide();
}

TEST_F(ReminderWindow, SleepLengthReadsLikeTheListCounts) {
    frmReminder w;
    w.findChild<QLineEdit*>("txtSleep")->setText("1 0");
    w.cmdRemindMe_Click();
    for (int i = 0; i < 599; ++i) w.Timer1_Timer();
    EXPECT_FALSE(w.isVisible());
    w.Timer1_Timer();
    EXPECT_TRUE(w.isVisible());

    // A length no count can hold is passed over: the last sleep's length stays.
    w.findChild<QLineEdit*>("txtSleep")->setText("9e99");
    w.cmdRemindMe_Click();
    for (int i = 0; i < 599; ++i) w.Timer1_Timer();
    EXPECT_FALSE(w.isVisible());
    w.Timer1_Timer();
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ReminderWindow, OkUnloadsTheWindow) {
    QPointer<frmReminder> w = new frmReminder;
    w->Timer1_Timer();
    w->cmdContinue_Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}
