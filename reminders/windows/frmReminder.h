#pragma once
// The small window that puts reminders in front of the user: filled (and so loaded) by the daily
// engine without being shown, it shows itself two seconds later, comes back to the front with its
// sound every 30 seconds until dismissed, and can be put to sleep for some minutes.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"
#include "reminders/engine/ReminderWindow.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class frmReminder : public QWidget {
    Q_OBJECT
public:
    explicit frmReminder(QWidget* parent = nullptr);
    ~frmReminder() override;

    bool MakeNoise = false;
    std::string WavFileName;

    void setHeading(const std::string& text);
    void AddToList(const std::string& vData);
    void ClearList();

    // The day count a reminder line sorts by: the number it starts with once every "In " is taken out
    // (0 when it starts with none, or with one too big to be a count).
    static int DayCount(const std::string& vData);

    bool Sleeping() const { return sleeping_; }

    // Replaces the sound output (tests listen here instead of the speakers).
    static void SetSoundPlayer(std::function<void(const std::string& file)> player);
    // Makes the engine's reminder windows windows of this kind.
    static void Install();

public slots:
    void Timer1_Timer();
    void cmdRemindMe_Click();
    void cmdContinue_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static Result<int> ReadDayCount(const std::string& vData);
    void SoundStep();
    void ShowAndRaise();
    static bool ModalWindowOpen(const QWidget* self);

    QLabel* lblHeading_;
    QListWidget* lstReminders_;
    QLineEdit* txtSleep_;
    QPushButton* cmdRemindMe_;
    QPushButton* cmdContinue_;
    QTimer* Timer1_;

    bool sleeping_ = false;
    int sleepLength_ = 0;      // minutes
    int tickSeconds_ = 0;      // seconds slept within the current minute
    int minutesSlept_ = 0;
    bool wakeDue_ = false;     // the sleep is over but a modal window kept the window from showing
    bool unloading_ = false;
};
