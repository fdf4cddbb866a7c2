// The date entry dialog: field order from the locale, typing rules, Enter, OK and cancelling.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include "platform/Clock.h"
#include "shared/cSharedDateSubs.h"
#include "shared/ui/cSharedGetDate.h"
#include "shared/ui/fSHAREDGetDate.h"
#include "testing/ScriptedDialogs.h"
#include "testing/TempFolder.h"
#include "UiTestApp.h"

namespace {
// Keys as the user types them (press and release), straight to the widget.
void KeyClick(QWidget* w, int key, const QString& text = {}) {
    // Press and release go through sendEvent, so the widget has handled both before this returns.
    // The text argument is the character that a key-press handler sees as typed.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}
void KeyClicks(QWidget* w, const char* text) {
    for (const char* c = text; *c; ++c) {
        QChar ch = QLatin1Char(*c);
        // Digits map to Key_0..Key_9 by offset, '/' to Key_Slash, and any other character to Key_X
        // while still carrying its own text. So "5x/" delivers a digit, a letter and a separator.
        int key = ch.isDigit() ? Qt::Key_0 + (*c - '0') : ch == QLatin1Char('/') ? Qt::Key_Slash : Qt::Key_X;
        KeyClick(w, key, QString(ch));
    }
}

class DateEntry : public ::testing::Test {
protected:
    // Every test starts under en_GB with the clock fixed at noon on 7 March 2026, so default dates
    // and field order are known. TearDown clears both, so later tests see the real locale and
    // clock.
    void SetUp() override {
        SetSharedDatesLocale(QLocale(QStringLiteral("en_GB")));
        platform::SetFixedNow(QDateTime(QDate(2026, 3, 7), QTime(12, 0)));
    }
    void TearDown() override {
        SetSharedDatesLocale(std::nullopt);
        platform::SetFixedNow(std::nullopt);
    }
    // Lookup is by object name; findChild gives null for an unknown name, and the caller would
    // then dereference it.
    QLineEdit* Field(fSHAREDGetDate& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }
    // Runs steps once the dialog shows in its modal loop (the dialog pumps messages while it prepares).
    static void WhenShown(QWidget* w, std::function<void()> steps) {
        // The timer has no parent, so it outlives WhenShown. It polls every 5 ms and acts only
        // once the widget is visible. It stops and schedules its own deletion before running the
        // steps, so the steps run once even if they spin the event loop.
        auto* t = new QTimer;
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, [t, w, steps] {
            if (!w->isVisible()) return;
            t->stop();
            t->deleteLater();
            steps();
        });
        t->start();
    }
    testing_support::TempFolder dir{true};
    testing_support::ScriptedDialogs script;
};
}  // namespace

TEST_F(DateEntry, FieldOrderFollowsTheLocale) {
    struct Case {
        const char* locale;
        const char* order;
        const char* first;
        const char* second;
    } cases[] = {{"en_GB", "DD/MM/YYYY", "07", "03"}, {"en_US", "MM/DD/YYYY", "03", "07"}, {"sv_SE", "MM-DD-YYYY", "03", "07"}};
    for (auto& c : cases) {
        SetSharedDatesLocale(QLocale(QString::fromLatin1(c.locale)));
        fSHAREDGetDate d;
        // With ZeroDate as the default, the fields are expected to show the fixed clock's date
        // rather than an empty value.
        d.setDefaultDate(fSHAREDGetDate::ZeroDate());
        d.SetupForm();
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lblFormatString"))->text().toStdString(), c.order) << c.locale;
        EXPECT_EQ(Field(d, "txtfield0")->text().toStdString(), c.first) << c.locale;
        EXPECT_EQ(Field(d, "txtfield1")->text().toStdString(), c.second) << c.locale;
        EXPECT_EQ(Field(d, "txtYear")->text().toStdString(), "2026");
    }
}

TEST_F(DateEntry, SeparatorsMoveOnAndLeavingAddsTheLeadingZero) {
    fSHAREDGetDate d;
    d.setDefaultDate(QDate(2026, 6, 15));
    d.SetupForm();
    // The dialog is shown and made active so that setFocus and the later hasFocus check work.
    // processEvents lets the activation settle before any key is sent.
    d.show();
    d.activateWindow();
    QApplication::setActiveWindow(&d);
    QCoreApplication::processEvents();
    QLineEdit* f0 = Field(d, "txtfield0");
    QLineEdit* f1 = Field(d, "txtfield1");
    f0->setFocus();
    f0->clear();
    f1->clear();
    // Under en_GB field0 is the day. "5" is typed, "x" is dropped (the field ends as "05"), and
    // "/" pads the day to two digits and moves on. "3/" does the same for the month and leaves
    // focus on the year.
    KeyClicks(f0, "5x/");
    KeyClicks(f1, "3/");
    QCoreApplication::processEvents();
    EXPECT_EQ(f0->text().toStdString(), "05");
    EXPECT_EQ(f1->text().toStdString(), "03");
    EXPECT_TRUE(Field(d, "txtYear")->hasFocus());
}

TEST_F(DateEntry, EnterCompletesTwoDigitYearsThenAccepts) {
    fSHAREDGetDate d;
    QDate result;
    // GetDate runs the dialog modally and does not return until it closes, so the steps must be
    // queued before the call; they run inside its loop.
    WhenShown(&d, [&] {
        QLineEdit* y = Field(d, "txtYear");
        y->setText(QStringLiteral("26"));
        // The first Return only expands the two-digit year 26 to 2026 and keeps the dialog open;
        // the second Return accepts.
        KeyClick(y, Qt::Key_Return);
        EXPECT_EQ(y->text().toStdString(), "2026");
        EXPECT_TRUE(d.isVisible());
        KeyClick(y, Qt::Key_Return);
    });
    result = d.GetDate("Enter start date for this event", QDate(2026, 6, 15));
    EXPECT_EQ(result, QDate(2026, 6, 15));
    EXPECT_TRUE(d.DateOk);
    EXPECT_FALSE(d.Cancelled);

    struct Case {
        const char* typed;
        const char* after;
    } cases[] = {{"90", "1990"}, {"05", "2005"}, {"89", "2089"}, {"123", "123"}};
    for (auto& c : cases) {
        fSHAREDGetDate e;
        e.setDefaultDate(QDate(2026, 6, 15));
        e.SetupForm();
        e.show();
        QLineEdit* y = Field(e, "txtYear");
        y->setText(QString::fromLatin1(c.typed));
        KeyClick(y, Qt::Key_Return);
        EXPECT_EQ(y->text().toStdString(), c.after);
        EXPECT_TRUE(e.isVisible());
    }
    // back() is the prompt from the last case, so this checks that "123" brings the
    // two-or-four-digits message.
    EXPECT_EQ(script.prompts().back(),
              "Year must be 2 or 4 digits. If you enter 2 digits I will guess at the century.");
}

TEST_F(DateEntry, InvalidDateStaysOpenWithMessage) {
    fSHAREDGetDate d;
    d.setDefaultDate(QDate(2026, 6, 15));
    d.SetupForm();
    d.show();
    // 31/02/2026 does not exist, so OK shows "Invalid Date" and the dialog stays open. Changing
    // the day to 28 lets the same button close it with 28 February.
    Field(d, "txtfield0")->setText(QStringLiteral("31"));
    Field(d, "txtfield1")->setText(QStringLiteral("02"));
    d.findChild<QPushButton*>(QStringLiteral("cmdAccept"))->click();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(script.prompts().size(), 1u);
    EXPECT_EQ(script.prompts()[0], "Invalid Date");
    Field(d, "txtfield0")->setText(QStringLiteral("28"));
    d.findChild<QPushButton*>(QStringLiteral("cmdAccept"))->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.ChosenDate(), QDate(2026, 2, 28));
}

// OK and F10 skip the Enter steps, so a short or zero-padded year reaches the check as typed; it
// must still land in a century, never in the first century of the calendar.
TEST_F(DateEntry, YearBelowAHundredAcceptedByOkTakesACentury) {
    struct Case {
        const char* typed;
        int year;
    } cases[] = {{"0026", 2026}, {"026", 2026}, {"5", 2005}, {"0095", 1995}, {"26", 2026}, {"1999", 1999}};
    for (auto& c : cases) {
        fSHAREDGetDate d;
        d.setDefaultDate(QDate(2026, 6, 15));
        d.SetupForm();
        d.show();
        Field(d, "txtYear")->setText(QString::fromLatin1(c.typed));
        d.findChild<QPushButton*>(QStringLiteral("cmdAccept"))->click();
        EXPECT_FALSE(d.isVisible()) << c.typed;
        EXPECT_EQ(d.ChosenDate(), QDate(c.year, 6, 15)) << c.typed;
    }
    EXPECT_TRUE(script.prompts().empty());
}

TEST_F(DateEntry, EscCancelAndF9GiveTheZeroDate) {
    // how picks Escape on the day field, the Abort button or F9. Each must end the modal loop with
    // ZeroDate, DateOk false and Cancelled true.
    for (int how = 0; how < 3; ++how) {
        fSHAREDGetDate d;
        WhenShown(&d, [&] {
            QLineEdit* f = Field(d, "txtfield0");
            if (how == 0) KeyClick(f, Qt::Key_Escape);
            else if (how == 1) d.findChild<QPushButton*>(QStringLiteral("cmdAbort"))->click();
            else KeyClick(f, Qt::Key_F9);
        });
        QDate r = d.GetDate("t", QDate(2026, 6, 15));
        EXPECT_EQ(r, fSHAREDGetDate::ZeroDate()) << how;
        EXPECT_FALSE(d.DateOk);
        EXPECT_TRUE(d.Cancelled);
    }
}

TEST_F(DateEntry, CurrentMonthVariantAsksAgainUntilTheDateFits) {
    fSHAREDGetDate d;
    int round = 0;
    // Round 0 enters 16/06/2026 and round 1 enters 10/06/2026. round is advanced before the click
    // because the click hides the dialog, and that is what the re-arm timer watches for.
    std::function<void()> answer = [&] {
        QLineEdit* f0 = Field(d, "txtfield0");
        QLineEdit* f1 = Field(d, "txtfield1");
        QLineEdit* y = Field(d, "txtYear");
        const char* days[] = {"16", "10"};
        f0->setText(QString::fromLatin1(days[round]));
        f1->setText(QStringLiteral("06"));
        y->setText(QStringLiteral("2026"));
        ++round;
        d.findChild<QPushButton*>(QStringLiteral("cmdAccept"))->click();
    };
    WhenShown(&d, answer);
    // The second question is answered once the dialog shows again after the message.
    QTimer again;
    again.setInterval(5);
    // Re-arms only after the first answer (round 1), and only once the dialog has hidden for the
    // message. It stops itself, so it re-arms once; WhenShown then waits for the dialog to show
    // again.
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (round == 1 && !d.isVisible()) {
            again.stop();
            WhenShown(&d, answer);
        }
    });
    again.start();
    // With a default of 15 June 2026, 16 June lies past the limit named in the message and is
    // refused. 10 June fits and is returned.
    QDate r = d.GetDateInCurrentMonth("t", QDate(2026, 6, 15));
    EXPECT_EQ(r, QDate(2026, 6, 10));
    ASSERT_EQ(script.prompts().size(), 1u);
    EXPECT_EQ(script.prompts()[0], "The date must be in the current month (up to 15-Jun-2026)");
}

TEST_F(DateEntry, WrapperReturnsZeroDateOnCancel) {
    QTimer poll;
    poll.setInterval(5);
    // The wrapper creates its own dialog, which the test cannot reach directly. So the poll scans
    // the top-level widgets for a visible fSHAREDGetDate and clicks its Abort button.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<fSHAREDGetDate*>(w); d && d->isVisible()) {
                poll.stop();
                d->findChild<QPushButton*>(QStringLiteral("cmdAbort"))->click();
            }
    });
    poll.start();
    EXPECT_EQ(cSharedGetDate().GetDate("Enter start date for this event", QDate(2026, 1, 2)), fSHAREDGetDate::ZeroDate());
}
