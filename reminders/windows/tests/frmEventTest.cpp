// The event editor driven by its controls through the component's own add and edit operations, with
// the stored event file read back afterwards.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include "reminders/engine/modShared.h"
#include "reminders/windows/frmEvent.h"
#include "WindowsFixture.h"

namespace {

using zorbel::frmEvent;

class EventEditor : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        zorbel::InstallWindows();
    }
    // The events of the local event file as a fresh store reads them.
    std::vector<EventPtr> OnDisk() {
        clsDbXml store;
        store.LoadDB(modZorbel::LocalEventsFile());
        return store.AllEvents;
    }
    static void ClickLabel(QWidget* label) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(label, &release);
    }
    // Adds one event through the editor; `fill` sets its controls before Save. Returns whether the
    // editor closed (a refusal leaves it open, and the test then aborts it).
    bool AddThrough(const std::function<void(frmEvent&)>& fill) {
        bool closed = false;
        WhenModal([&](QDialog* d) {
            auto* w = qobject_cast<frmEvent*>(d);
            ASSERT_NE(w, nullptr);
            Find<QPlainTextEdit>(w, "txtDesc")->setPlainText("Event");
            fill(*w);
            Click(w, "cmdSave");
            closed = !w->isVisible();
            if (!closed) Click(w, "cmdAbort");
        });
        EXPECT_TRUE(modShared::AddEvent().ok());
        return closed;
    }
    static void Tab(frmEvent& w, int i) { Find<QTabBar>(&w, "TabStrip1")->setCurrentIndex(i); }
    static void Tick(frmEvent& w, const char* name, bool on = true) { Find<QCheckBox>(&w, name)->setChecked(on); }
    static void Choose(frmEvent& w, const char* name, int i) { Find<QComboBox>(&w, name)->setCurrentIndex(i); }
};

}  // namespace

TEST_F(EventEditor, EveryRecurrenceKindIsStoredAsEnteredAndDueOnItsNextDate) {
    // Day-first dates, and start dates up to the 12th: a date read back in the other order would
    // swap day and month.
    Start({"OWNER,Single", "DATAPATH," + dir.path(), "NOAUTOBACKUPS,TRUE", "DATESTYLE,1"});
    struct Case {
        const char* name;
        std::function<void(frmEvent&)> fill;
        std::function<void(const clsEvent&)> check;
        zorbel::Date due;
    };
    std::vector<Case> cases = {
        {"day of week",
         [](frmEvent& w) {
             Tab(w, 0);
             Tick(w, "chkDay1");
             Tick(w, "chkDay5");
         },
         [](const clsEvent& e) { EXPECT_EQ(e.WeekDays(), 34); },
         D(2024, 5, 17)},
        {"monthly",
         [](frmEvent& w) {
             Tab(w, 1);
             Type(&w, "txtDayOfMonth", "31");
             Choose(w, "lstMonthNames", 12);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.DayOfMonth(), 31);
             EXPECT_EQ(e.MonthNumber(), 13);
         },
         D(2024, 5, 31)},
        {"every x months",
         [this](frmEvent& w) {
             Tab(w, 2);
             zorbel::SetDateAsker([](const std::string&, const QDate&) { return QDate(2024, 2, 10); });
             ClickLabel(Find<QLabel>(&w, "lblMonthlyStartDate"));
             EXPECT_EQ(Find<QLabel>(&w, "lblMonthlyStartDate")->text(), "10/02/2024");
             Type(&w, "txtMonthlyPeriod", "3");
         },
         [](const clsEvent& e) { EXPECT_EQ(e.Period(), 3); },
         D(2024, 8, 10)},
        {"weekly",
         [this](frmEvent& w) {
             Tab(w, 3);
             zorbel::SetDateAsker([](const std::string&, const QDate&) { return QDate(2024, 5, 1); });
             ClickLabel(Find<QLabel>(&w, "lblWeeklyStartDate"));
             Type(&w, "txtWeeklyPeriod", "2");
         },
         [](const clsEvent& e) { EXPECT_EQ(e.Period(), 2); },
         D(2024, 5, 15)},
        {"day x of month",
         [](frmEvent& w) {
             Tab(w, 4);
             Choose(w, "lstDayNumber", 4);
             Choose(w, "lstDayName", 5);
             Choose(w, "lstMonths", 0);
         },
         [](const clsEvent& e) {
             EXPECT_EQ(e.Daynumber(), 5);
             EXPECT_EQ(e.DayOfWeek(), 6);
             EXPECT_EQ(e.MonthNumber(), 0);
         },
         D(2024, 5, 31)},
        {"every x days",
         [this](frmEvent& w) {
             Tab(w, 5);
             zorbel::SetDateAsker([](const std::string&, const QDate&) { return QDate(2024, 5, 3); });
             ClickLabel(Find<QLabel>(&w, "lblDailyStartDate"));
             Type(&w, "txtDailyPeriod", "10");
         },
         [](const clsEvent& e) { EXPECT_EQ(e.Period(), 10); },
         D(2024, 5, 23)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(AddThrough(cases[i].fill));
        const auto stored = OnDisk();
        ASSERT_EQ(stored.size(), i + 1);
        const clsEvent& e = *stored.back();
        EXPECT_EQ(e.RecurrenceType(), static_cast<long>(i));
        cases[i].check(e);
        EXPECT_EQ(e.DueDate(), cases[i].due);
        EXPECT_TRUE(e.Recurring());
        EXPECT_EQ(e.Owner(), "Single");
        EXPECT_EQ(e.Layer(), 1);
        EXPECT_EQ(e.DaysWarning(), 3);
        EXPECT_FALSE(e.AlarmSet());
    }
    EXPECT_TRUE(script.prompts().empty());

    // Editing a stored event shows its own rule and dates again.
    const std::string daily = OnDisk().back()->IDCode;
    WhenModal([&](QDialog* d) {
        auto* w = qobject_cast<frmEvent*>(d);
        EXPECT_EQ(w->SelectedRecurrence(), 5);
        for (const char* label : {"lblMonthlyStartDate", "lblWeeklyStartDate", "lblDailyStartDate"})
            EXPECT_EQ(Find<QLabel>(w, label)->text(), "23/05/2024") << label;
        EXPECT_EQ(Find<QLineEdit>(w, "txtWeeklyPeriod")->text(), "10");
        Type(w, "txtDailyPeriod", "7");
        Click(w, "cmdSave");
    });
    ASSERT_TRUE(modShared::EditEvent(daily, false, false).ok());
    EXPECT_EQ(OnDisk().back()->Period(), 7);
    EXPECT_EQ(OnDisk().back()->DueDate(), D(2024, 5, 23));
}

TEST_F(EventEditor, RefusesWhatCannotBeSavedAndLeavesTheStoreAlone) {
    StartSingle();
    struct Case {
        const char* message;
        std::function<void(frmEvent&)> fill;
    };
    const Case cases[] = {
        {"Please tick at least one day of the week", [](frmEvent&) {}},
        {"Please enter a valid day of the month", [](frmEvent& w) { Tab(w, 1), Type(&w, "txtDayOfMonth", "x"); }},
        {"Please enter a day of the month from 1 to 31", [](frmEvent& w) { Tab(w, 1), Type(&w, "txtDayOfMonth", "0"); }},
        {"Please enter a day of the month from 1 to 31", [](frmEvent& w) { Tab(w, 1), Type(&w, "txtDayOfMonth", "32"); }},
        {"Please enter a valid starting date", [](frmEvent& w) { Tab(w, 3); }},
        {"Please enter a number in the repeat box",
         [](frmEvent& w) {
             Tab(w, 3);
             ClickLabel(Find<QLabel>(&w, "lblWeeklyStartDate"));
             Type(&w, "txtWeeklyPeriod", "abc");
         }},
        {"Please enter a number from 1 to 1000 in the repeat box (weeks)",
         [](frmEvent& w) {
             Tab(w, 3);
             ClickLabel(Find<QLabel>(&w, "lblWeeklyStartDate"));
             Type(&w, "txtWeeklyPeriod", "0");
         }},
        {"Please enter a number from 1 to 9999 in the repeat box (days)",
         [](frmEvent& w) {
             Tab(w, 5);
             ClickLabel(Find<QLabel>(&w, "lblDailyStartDate"));
             Type(&w, "txtDailyPeriod", "-3");
         }},
        {"An error occurred.  Please check the data fields.",
         [](frmEvent& w) {
             Tab(w, 3);
             ClickLabel(Find<QLabel>(&w, "lblWeeklyStartDate"));
             Type(&w, "txtWeeklyPeriod", "40000");
         }},
        {"Please specify a time in the range of 00:00 to 23:59", [](frmEvent& w) { Type(&w, "txtTime", "9:30"); }},
        {"Please specify a time in the range of 00:00 to 23:59", [](frmEvent& w) { Type(&w, "txtTime", "24:00"); }},
        {"Please specify a time in the range of 00:00 to 23:59", [](frmEvent& w) { Type(&w, "txtTime", "12:60"); }},
        {"Maximum warning is 60 minutes", [](frmEvent& w) { Type(&w, "txtMinutesWarning", "61"); }},
        {"Time field 1a:3b is not valid, please correct",
         [](frmEvent& w) {
             Tick(w, "chkTimed");
             Type(&w, "txtTime", "1a:3b");
         }},
        {"Type mismatch", [](frmEvent& w) { Tick(w, "chkDay3"), Type(&w, "txtDaysWarning", "z"); }},
    };
    zorbel::SetDateAsker([](const std::string&, const QDate&) { return QDate(2024, 5, 1); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing_support::ScriptedDialogs boxes;
        EXPECT_FALSE(AddThrough(c.fill));
        EXPECT_EQ(boxes.prompts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(modZorbel::LocalDB()->AllEvents.empty());
    }
    EXPECT_TRUE(OnDisk().empty());
}

TEST_F(EventEditor, AbortAndRefusedSaveLeaveTheStoredEventUntouched) {
    StartSingle();
    auto e = Add(modZorbel::LocalDB(), "Dentist", D(2024, 6, 3), "Single", 0);
    e->setRecurrenceType(1);
    e->setDayOfMonth(3);
    e->setMonthNumber(6);
    modZorbel::LocalDB()->SaveDB();
    const std::string before = clsDbXml::TransferObjectToXML(*e);

    // Changed and abandoned, then changed and refused: the store keeps the object as it was,
    // category 0 included (the editor shows such an event as shared, category 1).
    WhenModal([&](QDialog* d) {
        auto* w = qobject_cast<frmEvent*>(d);
        EXPECT_TRUE(Find<QCheckBox>(w, "chkShared")->isChecked());
        EXPECT_EQ(Find<QComboBox>(w, "cmbLayers")->currentIndex(), 1);
        Find<QPlainTextEdit>(w, "txtDesc")->setPlainText("Changed");
        Click(w, "cmdAbort");
    });
    WhenModal([&](QDialog* d) {
        Find<QPlainTextEdit>(d, "txtDesc")->setPlainText("Changed");
        Type(d, "txtDayOfMonth", "x");
        Click(d, "cmdSave");
        EXPECT_TRUE(d->isVisible());
        d->close();
    });
    for (int i = 0; i < 2; ++i) {
        auto saved = modShared::EditEvent(e->IDCode, false, false);
        ASSERT_TRUE(saved.ok());
        EXPECT_FALSE(saved.value());
    }
    EXPECT_EQ(modZorbel::LocalDB()->ReadEvent(e->IDCode).get(), e.get());
    EXPECT_EQ(clsDbXml::TransferObjectToXML(*e), before);

    // Saved, the edited copy takes the stored event's place.
    WhenModal([&](QDialog* d) {
        Find<QPlainTextEdit>(d, "txtDesc")->setPlainText("Dentist at 9");
        Click(d, "cmdSave");
    });
    ASSERT_TRUE(modShared::EditEvent(e->IDCode, false, false).value());
    const EventPtr now = modZorbel::LocalDB()->ReadEvent(e->IDCode);
    EXPECT_EQ(now->Desc(), "Dentist at 9");
    EXPECT_TRUE(now->SharedEvent);
    EXPECT_EQ(now->Layer(), 1);
    EXPECT_EQ(e->Desc(), "Dentist");
    EXPECT_EQ(OnDisk().size(), 1u);
}

TEST_F(EventEditor, AlarmAdviceAndAlarmTime) {
    StartSingle();
    frmEvent w;
    w.EnsureLoaded();
    auto* advice = Find<QLabel>(&w, "lblAlarmAdvice");
    Tick(w, "chkTimed");
    EXPECT_EQ(advice->text(), "");  // still "HH:MM"
    struct {
        const char* time;
        const char* warning;
        const char* advice;
    } cases[] = {{"14:30", "30", "(Alarm will sound at 2:00pm)"},
                 {"00:05", "0", "(Alarm will sound at 12:05am)"},
                 {"12:00", "", "(Alarm will sound at 12:00pm)"},
                 {"00:10", "30", "(Alarm will sound at 11:40pm)"}};
    for (const auto& c : cases) {
        Type(&w, "txtTime", c.time);
        Type(&w, "txtMinutesWarning", c.warning);
        EXPECT_EQ(advice->text().toStdString(), c.advice) << c.time;
    }
    Tick(w, "chkTimed", false);
    EXPECT_EQ(advice->text(), "");
    EXPECT_FALSE(Find<QLineEdit>(&w, "txtTime")->isVisibleTo(&w));

    Tick(w, "chkTimed");
    Type(&w, "txtTime", "14;30");
    Type(&w, "txtMinutesWarning", "30");
    Tick(w, "chkDay2");
    ASSERT_TRUE(w.CopyFormToData());
    EXPECT_EQ(Find<QLineEdit>(&w, "txtTime")->text(), "14:30");
    EXPECT_TRUE(w.EventData->AlarmSet());
    EXPECT_EQ(zorbel::HourOf(w.EventData->DueTime()), 14);
    EXPECT_EQ(zorbel::HourOf(w.EventData->AlarmTime()), 14);
    EXPECT_EQ(zorbel::MinuteOf(w.EventData->AlarmTime()), 0);
    EXPECT_EQ(w.EventData->MinutesWarning(), 30);
}

// A click into the time field selects "HH:MM", so what the user types replaces it (the field holds
// five characters and would take nothing more).
TEST_F(EventEditor, AClickIntoTheTimeFieldLetsTypingReplaceItsText) {
    StartSingle();
    frmEvent w;
    w.EnsureLoaded();
    Tick(w, "chkTimed");
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* time = Find<QLineEdit>(&w, "txtTime");
    ASSERT_EQ(time->text(), "HH:MM");
    QTest::mouseClick(time, Qt::LeftButton, Qt::NoModifier, QPoint(time->width() / 2, time->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(time->hasFocus());
    QTest::keyClicks(time, "07:45");
    EXPECT_EQ(time->text(), "07:45");
    EXPECT_EQ(Find<QLabel>(&w, "lblAlarmAdvice")->text(), "(Alarm will sound at 7:15am)");
    w.hide();
}

// The time field takes hours and minutes as its tooltip asks: digits typed on past the hours get
// their colon, so "1145" is 11:45 and saves as that, and a letter typed by mistake stays out.
TEST_F(EventEditor, TheTimeFieldTakesHoursAndMinutesAsTyped) {
    StartSingle();
    frmEvent w;
    w.EnsureLoaded();
    Tick(w, "chkTimed");
    auto* time = Find<QLineEdit>(&w, "txtTime");
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"1145", "11:45"}, {"0930", "09:30"}, {"12:3a4", "12:34"}, {"7;05", "7;05"}};
    for (const auto& c : cases) {
        time->selectAll();
        QTest::keyClicks(time, c.typed);
        EXPECT_EQ(time->text().toStdString(), c.shown) << c.typed;
    }
    time->selectAll();
    QTest::keyClicks(time, "1145");
    Type(&w, "txtMinutesWarning", "15");
    EXPECT_EQ(Find<QLabel>(&w, "lblAlarmAdvice")->text(), "(Alarm will sound at 11:30am)");
    Tick(w, "chkDay2");
    ASSERT_TRUE(w.CopyFormToData());
    EXPECT_EQ(zorbel::HourOf(w.EventData->DueTime()), 11);
    EXPECT_EQ(zorbel::MinuteOf(w.EventData->DueTime()), 45);
}

TEST_F(EventEditor, SharingWithChosenUsersAndPickShareMode) {
    Start({"OWNER,Dad", "NETWORKED,TRUE", "SHAREDDATAPATH," + dir.path() + "/shared/", "DATAPATH," + dir.path(),
           "NOAUTOBACKUPS,TRUE"});
    dir.write("shared/ZorbelShared.ini", "Anne\r\nDad\r\nBob\r\n");
    auto e = Add(modZorbel::LocalDB(), "Party", D(2024, 6, 1), "Dad");
    e->setWeekDays(2);

    frmEvent w;
    w.EventData = e;
    w.Editing = true;
    w.ConvertToPickShareMode();
    auto* users = Find<QListWidget>(&w, "lstUsers");
    ASSERT_EQ(users->count(), 2);  // the user himself is not offered
    EXPECT_FALSE(Find<QPlainTextEdit>(&w, "txtDesc")->isVisibleTo(&w));
    EXPECT_FALSE(Find<QTabBar>(&w, "TabStrip1")->isVisibleTo(&w));
    EXPECT_TRUE(Find<QWidget>(&w, "FrameShared")->isVisibleTo(&w));
    EXPECT_EQ(Find<QWidget>(&w, "FrameShared")->y(), zorbel::Px(50));
    EXPECT_EQ(Find<QWidget>(&w, "cmdSave")->y(), Find<QWidget>(&w, "FrameShared")->geometry().bottom() + 1 + zorbel::Px(50));
    EXPECT_LT(w.height(), zorbel::Px(2400));

    Tick(w, "chkShared");
    EXPECT_TRUE(Find<QCheckBox>(&w, "chkSpecificShare")->isVisibleTo(&w));
    Tick(w, "chkSpecificShare");
    EXPECT_TRUE(users->isVisibleTo(&w));
    users->item(0)->setSelected(true);
    users->item(1)->setSelected(true);
    ASSERT_TRUE(w.CopyFormToData());
    EXPECT_TRUE(w.EventData->SharedEvent);
    EXPECT_TRUE(w.EventData->ShareWithSpecific);
    EXPECT_EQ(w.EventData->ShareNames, "Anne\r\nBob\r\n");
    EXPECT_EQ(w.EventData->Desc(), "Party");
    EXPECT_FALSE(e->SharedEvent);  // the stored object waits for the caller

    users->clearSelection();
    ASSERT_TRUE(w.CopyFormToData());
    EXPECT_EQ(w.EventData->ShareNames, "");
    EXPECT_TRUE(w.EventData->ShareWithSpecific);
}

TEST_F(EventEditor, SoundRunFileAndMailChoices) {
    Start({"OWNER,Single", "DATAPATH," + dir.path(), "NOAUTOBACKUPS,TRUE", "DEFAULTEMAIL,me@example.org"});
    frmEvent w;
    w.EnsureLoaded();
    EXPECT_FALSE(Find<QWidget>(&w, "FrameShared")->isVisibleTo(&w));
    Click(&w, "chkEmailTo");
    EXPECT_EQ(Find<QLineEdit>(&w, "txtEmailAlert")->text(), "me@example.org");
    Click(&w, "chkMakeNoise");
    const std::string wav = Find<QLabel>(&w, "lblWavFile")->text().toStdString();
    EXPECT_NE(wav.find("alarm.wav"), std::string::npos);
    Tick(w, "chkDay7");
    Type(&w, "txtEmailAlert", "you@example.org");
    ASSERT_TRUE(w.CopyFormToData());
    EXPECT_EQ(w.EventData->Email, "you@example.org");
    EXPECT_EQ(modZorbel::Settings().sGet("DefaultEmail").toString(), "you@example.org");
    EXPECT_TRUE(w.EventData->PlayWav);
    EXPECT_EQ(w.EventData->WavFile, wav);
    EXPECT_EQ(w.EventData->WeekDays(), 128);

    // Cancelling the run-file choice empties the path; cancelling the sound choice puts the default.
    script.cancel("FileOpen");
    script.cancel("FileOpen");
    Tick(w, "chkRunFile");
    Find<QLabel>(&w, "lblExecFile")->setText("/bin/true");
    Click(&w, "cmdPickFile");
    EXPECT_EQ(Find<QLabel>(&w, "lblExecFile")->text(), "");
    Click(&w, "chkMakeNoise");
    EXPECT_EQ(Find<QLabel>(&w, "lblWavFile")->text(), "");
    Click(&w, "cmdPickWav");
    EXPECT_TRUE(Find<QCheckBox>(&w, "chkMakeNoise")->isChecked());
    EXPECT_EQ(Find<QLabel>(&w, "lblWavFile")->text().toStdString(), wav);
}

// The event's text holds at most 200 characters, as a box with a maximum length holds them: at the
// limit a typed character (a line break too) is not inserted and the caret stays where it was, wherever
// it is; a paste puts in what fits at the caret, in place of a selection; the next character typed
// after room is made goes where the caret is. The window says so, and what is saved is what is shown.
TEST_F(EventEditor, TheTextHoldsAtMost200CharactersTypedOrPasted) {
    StartSingle();
    const QString start = QString(190, QLatin1Char('a'));
    QString shown;
    WhenModal([&](QDialog* d) {
        auto* box = Find<QPlainTextEdit>(d, "txtDesc");
        box->setFocus();
        auto* length = Find<QLabel>(d, "lblDescLength");
        EXPECT_TRUE(box->toolTip().contains(QStringLiteral("at most 200 characters")));
        EXPECT_EQ(length->text(), QStringLiteral("0/200"));
        QTest::keyClicks(box, start);
        EXPECT_EQ(length->text(), QStringLiteral("190/200"));
        QTest::keyClicks(box, QStringLiteral("THE-END-OF-TEXT"));
        EXPECT_EQ(box->toPlainText(), start + QStringLiteral("THE-END-OF"));
        EXPECT_EQ(length->text(), QStringLiteral("200/200"));
        EXPECT_EQ(box->textCursor().position(), 200);
        const auto caretAt = [&](int at, int selecting = 0) {
            QTextCursor c = box->textCursor();
            c.setPosition(at);
            if (selecting) c.setPosition(at + selecting, QTextCursor::KeepAnchor);
            box->setTextCursor(c);
        };
        for (int at : {0, 5, 200}) {
            SCOPED_TRACE(at);
            caretAt(at);
            QTest::keyClicks(box, QStringLiteral("xy"));
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClick(box, Qt::Key_Tab);
            EXPECT_EQ(box->toPlainText().size(), 200);
            EXPECT_FALSE(box->toPlainText().contains(QLatin1Char('x')));
            EXPECT_EQ(box->textCursor().position(), at);
        }
        // A paste over three selected characters puts in the first three of what was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
        caretAt(10, 3);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->toPlainText(), start.left(10) + QStringLiteral("PAS") + start.mid(13) + QStringLiteral("THE-END-OF"));
        EXPECT_EQ(box->textCursor().position(), 13);
        // At the limit a paste puts in nothing; room made, it puts in what fits, and typing goes on.
        caretAt(0);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(box->toPlainText().left(3), QStringLiteral("aaa"));
        box->moveCursor(QTextCursor::End);
        for (int i = 0; i < 4; ++i) QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(box->toPlainText().endsWith(QStringLiteral("THE-ENPAST"))) << box->toPlainText().toStdString();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("!?"));
        EXPECT_TRUE(box->toPlainText().endsWith(QStringLiteral("THE-ENPAS!"))) << box->toPlainText().toStdString();
        EXPECT_EQ(box->toPlainText().size(), 200);
        shown = box->toPlainText();
        Tab(*qobject_cast<frmEvent*>(d), 0);
        Tick(*qobject_cast<frmEvent*>(d), "chkDay1");
        Click(d, "cmdSave");
    });
    ASSERT_TRUE(modShared::AddEvent().ok());
    ASSERT_EQ(OnDisk().size(), 1u);
    EXPECT_EQ(QString::fromStdString(OnDisk()[0]->Desc()), shown);

    // A stored text longer than the limit (written by another program) shows whole and is kept whole
    // when the event is saved; it takes nothing more, and what is deleted from it is gone.
    const std::string longer = std::string(150, 'b') + std::string(150, 'c');
    auto e = Add(modZorbel::LocalDB(), longer, D(2024, 6, 3), "Single", 0);
    modZorbel::LocalDB()->SaveDB();
    const auto stored = [&] {
        for (const EventPtr& kept : OnDisk())
            if (kept->IDCode == e->IDCode) return kept->Desc();
        return std::string("(gone)");
    };
    WhenModal([&](QDialog* d) {
        auto* box = Find<QPlainTextEdit>(d, "txtDesc");
        EXPECT_EQ(box->toPlainText().toStdString(), longer);
        EXPECT_EQ(Find<QLabel>(d, "lblDescLength")->text(), QStringLiteral("300/200"));
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QStringLiteral("xy"));
        EXPECT_EQ(box->toPlainText().toStdString(), longer);
        Click(d, "cmdSave");
    });
    ASSERT_TRUE(modShared::EditEvent(e->IDCode, false, false).ok());
    EXPECT_EQ(stored(), longer);
    WhenModal([&](QDialog* d) {
        auto* box = Find<QPlainTextEdit>(d, "txtDesc");
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClick(box, Qt::Key_Backspace);
        Click(d, "cmdSave");
    });
    ASSERT_TRUE(modShared::EditEvent(e->IDCode, false, false).ok());
    EXPECT_EQ(stored(), longer.substr(0, 299));
}

// Every character a key can put in stops at the limit, not only the printable ones of the first
// plane: a character beyond it (an emoji, written as two units), a joiner or mark of direction, a
// character of private use. Undo and redo by their keys work at the limit and bring back exactly
// what was there; what the input method commits and what is dropped put in what fits.
TEST_F(EventEditor, TheTextLimitHoldsForEveryKeyUndoInputMethodAndDrop) {
    StartSingle();
    WhenModal([&](QDialog* d) {
        auto* box = Find<QPlainTextEdit>(d, "txtDesc");
        box->setFocus();
        const QString start = QString(197, QLatin1Char('a'));
        QTest::keyClicks(box, start);
        // A paste cut to what fits is undone as one step and redone as it was.
        QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(box->toPlainText(), start + QStringLiteral("PAS"));
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(box->toPlainText(), start);
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(box->toPlainText(), start + QStringLiteral("PAS"));
        // Keys whose text the box would put in.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        for (const QString& typed : {emoji, QString(QChar(0x200D)), QString(QChar(0x200F)), QString(QChar(0xE000))}) {
            SCOPED_TRACE(typed.toStdString());
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QCoreApplication::sendEvent(box, &press);
            EXPECT_EQ(box->toPlainText(), start + QStringLiteral("PAS"));
        }
        // One unit of room: a character of two units does not fit, a joiner does.
        QTest::keyClick(box, Qt::Key_Backspace);
        QKeyEvent twoUnits(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, emoji);
        QCoreApplication::sendEvent(box, &twoUnits);
        EXPECT_EQ(box->toPlainText(), start + QStringLiteral("PA"));
        // The input method's commit: what fits.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("XYZ"));
        QCoreApplication::sendEvent(box, &commit);
        EXPECT_EQ(box->toPlainText(), start + QStringLiteral("PAX"));
        // A drop at the caret: what fits.
        for (int i = 0; i < 3; ++i) QTest::keyClick(box, Qt::Key_Backspace);
        QMimeData dropped;
        dropped.setText(QStringLiteral("DROPPED"));
        const QPoint at = box->viewport()->rect().bottomRight() - QPoint(4, 4);
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &drop);
        EXPECT_EQ(box->toPlainText().size(), 200) << box->toPlainText().toStdString();
        EXPECT_TRUE(box->toPlainText().endsWith(QStringLiteral("DRO"))) << box->toPlainText().toStdString();
        Click(d, "cmdAbort");
    });
    ASSERT_TRUE(modShared::AddEvent().ok());
}
