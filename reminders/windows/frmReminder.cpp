#include "reminders/windows/frmReminder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <cmath>

#include "platform/CodePage.h"
#include "reminders/engine/clsSounds.h"
#include "reminders/engine/modZorbel.h"
#include "reminders/windows/ZorbelWindows.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedMath.h"
#include "shared/cSharedSound.h"

namespace {

constexpr const char* kModule = "frmReminder";

std::function<void(const std::string&)>& SoundPlayer() {
    static std::function<void(const std::string&)> player;
    return player;
}

void Pump() { SharedDelay().newDoEvents(); }

// The number a text starts with, as the run time reads it (blanks skipped, sign, decimals, exponent),
// rounded to a whole number with halves going to the even one. A number too big for a whole number
// is an overflow error; the caller decides what the count is then.
Result<int> LeadingWholeNumber(const std::string& s) {
    const double value = std::nearbyint(LeadingNumber(s));
    if (!std::isfinite(value) || value > INT_MAX || value < INT_MIN) return MakeError(errs::Overflow);
    return static_cast<int>(value);
}

// The engine's handle: it loads a window on first use only, and a loaded window outlives it.
class Handle : public zorbel::IReminderWindow {
public:
    void setMakeNoise(bool on) override { Window()->MakeNoise = on; }
    void setWavFileName(const std::string& file) override { Window()->WavFileName = file; }
    void setHeading(const std::string& text) override { Window()->setHeading(text); }
    void AddToList(const std::string& vData) override { Window()->AddToList(vData); }
    void ClearList() override { Window()->ClearList(); }
    void Unload() override {
        if (window_) delete window_.data();
    }
    void MakeTopmost() override {
        frmReminder* w = Window();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }

private:
    frmReminder* Window() {
        if (!window_) window_ = new frmReminder();
        return window_.data();
    }
    QPointer<frmReminder> window_;
};

}  // namespace

frmReminder::frmReminder(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmReminder");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle("Zorbel - Reminder");
    lblHeading_ = new QLabel("REMINDER", this);
    lblHeading_->setObjectName("lblHeading");
    QFont big = lblHeading_->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    lblHeading_->setFont(big);
    lstReminders_ = new QListWidget(this);
    lstReminders_->setObjectName("lstReminders");
    txtSleep_ = new QLineEdit("5", this);
    txtSleep_->setObjectName("txtSleep");
    txtSleep_->setMaximumWidth(50);
    auto* label1 = new QLabel("minutes", this);
    label1->setObjectName("Label1");
    cmdRemindMe_ = new QPushButton("&Sleep", this);
    cmdRemindMe_->setObjectName("cmdRemindMe");
    cmdContinue_ = new QPushButton("&OK", this);
    cmdContinue_->setObjectName("cmdContinue");
    cmdContinue_->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(txtSleep_);
    row->addWidget(label1);
    row->addWidget(cmdRemindMe_);
    row->addStretch();
    row->addWidget(cmdContinue_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeading_);
    layout->addWidget(lstReminders_);
    layout->addLayout(row);
    resize(360, 220);

    Timer1_ = new QTimer(this);
    Timer1_->setObjectName("Timer1");
    connect(Timer1_, &QTimer::timeout, this, &frmReminder::Timer1_Timer);
    connect(cmdRemindMe_, &QPushButton::clicked, this, &frmReminder::cmdRemindMe_Click);
    connect(cmdContinue_, &QPushButton::clicked, this, &frmReminder::cmdContinue_Click);
    Timer1_->setInterval(2000);
    Timer1_->start();
    zorbel::WindowLoaded(this);
}

frmReminder::~frmReminder() = default;

void frmReminder::Install() {
    zorbel::SetReminderWindowFactory([] { return std::make_unique<Handle>(); });
}

void frmReminder::SetSoundPlayer(std::function<void(const std::string& file)> player) {
    SoundPlayer() = std::move(player);
}

void frmReminder::setHeading(const std::string& text) {
    lblHeading_->setText(platform::FromSystemText(text));
    setWindowTitle(platform::FromSystemText(text));
}

Result<int> frmReminder::ReadDayCount(const std::string& vData) {
    std::string rest;
    rest.reserve(vData.size());
    for (size_t i = 0; i < vData.size();) {
        if (vData.compare(i, 3, "In ") == 0) {
            i += 3;
        } else {
            rest += vData[i++];
        }
    }
    return LeadingWholeNumber(rest);
}

int frmReminder::DayCount(const std::string& vData) {
    const Result<int> count = ReadDayCount(vData);
    return count ? count.value() : 0;
}

void frmReminder::AddToList(const std::string& vData) {
    ErrorTrap trap("AddToList", kModule);
    // A line whose number cannot be a count is still listed, among the lines of today.
    const int count = trap.value_or(ReadDayCount(vData), 0);
    int at = lstReminders_->count();
    for (int i = 0; i < lstReminders_->count(); ++i) {
        if (lstReminders_->item(i)->data(Qt::UserRole).toInt() >= count) {
            at = i;
            break;
        }
    }
    auto* item = new QListWidgetItem(platform::FromSystemText(vData));
    item->setData(Qt::UserRole, count);
    lstReminders_->insertItem(at, item);
}

void frmReminder::ClearList() { lstReminders_->clear(); }

bool frmReminder::ModalWindowOpen(const QWidget* self) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal != self;
}

void frmReminder::ShowAndRaise() {
    if (!isVisible()) {
        // Behind a modal window (the month view, a message box) the reminder would wait, and then
        // come late; it comes now, modal itself above that window, so it can be read and answered.
        const bool modal = ModalWindowOpen(this);
        setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        lstReminders_->setToolTip(modal ? QStringLiteral("You must close this form before any more reminders can be shown")
                                        : QString());
        show();
        Pump();
    }
    raise();
}

void frmReminder::Timer1_Timer() {
    ErrorTrap trap("Timer1_Timer", kModule);
    if (unloading_) return;
    if (!sleeping_) {
        ShowAndRaise();
        Timer1_->setInterval(30000);
        Timer1_->start();
        if (MakeNoise) SoundStep();
        return;
    }

    if (!wakeDue_) {
        // Ticks count the seconds they stand for, so a tick stretched by a modal window still
        // counts in full and the wake-up comes on time.
        tickSeconds_ += std::max(1, Timer1_->interval() / 1000);
        bool minutePassed = false;
        while (tickSeconds_ >= 60) {
            tickSeconds_ -= 60;
            ++minutesSlept_;
            minutePassed = true;
        }
        if (!minutePassed || minutesSlept_ < sleepLength_) return;
        minutesSlept_ = 0;
        wakeDue_ = true;
    }
    wakeDue_ = false;
    Timer1_->stop();
    ShowAndRaise();
    if (MakeNoise) SoundStep();
}

void frmReminder::SoundStep() {
    if (modZorbel::Settings().sGet("NoSounds", Variant(false)).toBool()) return;
    if (!SoundPlayer()) {
        static cSharedSound probe;
        if (!probe.HasSound()) return;
    }
    if (!SharedFiles().FileExists(WavFileName)) WavFileName = modFunctions::DefaultWavFile();
    if (SoundPlayer()) {
        SoundPlayer()(WavFileName);
    } else {
        static cSharedSound sound;
        sound.PlayWav(WavFileName);
    }
}

void frmReminder::cmdRemindMe_Click() {
    sleeping_ = true;
    wakeDue_ = false;
    // A length that cannot be read is passed over, like every error of this button: the last one stays.
    const Result<int> length = LeadingWholeNumber(platform::ToSystemText(txtSleep_->text()));
    if (length) sleepLength_ = length.value();
    tickSeconds_ = 0;
    minutesSlept_ = 0;
    Timer1_->setInterval(1000);
    Timer1_->start();
    hide();
    Pump();
}

void frmReminder::cmdContinue_Click() {
    if (unloading_) return;
    unloading_ = true;
    Timer1_->stop();
    hide();
    Pump();
    deleteLater();
}

void frmReminder::closeEvent(QCloseEvent* event) {
    if (event->spontaneous()) {
        event->accept();
        cmdContinue_Click();
        return;
    }
    QWidget::closeEvent(event);
}
