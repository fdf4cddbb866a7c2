#pragma once
// The reminder pop-up: today's reminders, a Close button and a snooze. Put to sleep it hides, stays
// loaded and shows itself again when the snooze has run out, with the same reminders.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;

class frmEventReminder : public QDialog {
    Q_OBJECT
public:
    explicit frmEventReminder(QWidget* parent = nullptr);

    // True while the pop-up stays loaded for a snooze; the host reads it after showing the pop-up.
    bool DoNotUnload = false;
    int SnoozeMinutes = 0;   // snooze length, from txtSleep when Sleep is pressed
    int SecondsCount = 0;    // ticks of Timer1 within the current minute
    int MinutesCount = 0;    // whole minutes of the snooze gone by
    bool Snoozing = false;   // from Sleep until the pop-up shows itself again

    // Shows the pop-up modally; returns when it is closed or put to sleep.
    void ShowModal();
    void cmdRemindMe_Click();
    void cmdClose_Click();
    void Timer1_Timer();

    // Minutes of a snooze typed as text: the leading number, to the nearest whole number (halves to
    // the even one); nothing usable (no number, 0 or less) counts as one minute, so a snooze always ends.
    static int SnoozeLength(const std::string& text);

    QTextEdit* txtReminders = nullptr;
    QPushButton* cmdRemindMe = nullptr;
    QLineEdit* txtSleep = nullptr;
    QPushButton* cmdClose = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void reject() override;   // Esc and the close box close it like the Close button

private:
    bool inModal_ = false;
};
