/*
 * Runs the reminder pop-up's snooze on one QTimer. From construction the timer ticks every 2 s but
 * does nothing until Sleep sets Snoozing. Sleep then switches it to 1 s ticks, and every 60 ticks
 * count one minute. When MinutesCount reaches SnoozeMinutes the timer stops and the pop-up shows
 * itself again. Sleep and Close each end a modal display with done() (ShowModal tracks this in
 * inModal_) or hide a modeless one; only Close deletes the dialog, and DoNotUnload tells the host
 * which of the two happened.
 */
#include "mail/shell/frmEventReminder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/CodePage.h"

frmEventReminder::frmEventReminder(QWidget* parent) : QDialog(parent) {
    setObjectName("frmEventReminder");
    setWindowTitle("Reminder");
    if (parent) setWindowIcon(parent->windowIcon());

    auto* label = new QLabel("Reminder", this);
    label->setObjectName("Label1");
    txtReminders = new QTextEdit(this);
    txtReminders->setObjectName("txtReminders");
    txtReminders->setAcceptRichText(false);
    txtReminders->setReadOnly(true);
    cmdRemindMe = new QPushButton("&Sleep", this);
    cmdRemindMe->setObjectName("cmdRemindMe");
    // With auto-default off, Enter goes to Close, the default button, rather than to Sleep.
    cmdRemindMe->setAutoDefault(false);
    txtSleep = new QLineEdit("5", this);
    txtSleep->setObjectName("txtSleep");
    txtSleep->setMaximumWidth(48);
    auto* minutes = new QLabel("minutes", this);
    minutes->setObjectName("Label2");
    cmdClose = new QPushButton("Close", this);
    cmdClose->setObjectName("cmdClose");
    cmdClose->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRemindMe);
    buttons->addWidget(txtSleep);
    buttons->addWidget(minutes);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(txtReminders, 1);
    layout->addLayout(buttons);
    resize(360, 240);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // These 2 s ticks before any Sleep are ignored, because Snoozing is still false.
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &frmEventReminder::Timer1_Timer);
    Timer1->start();
    connect(cmdRemindMe, &QPushButton::clicked, this, &frmEventReminder::cmdRemindMe_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmEventReminder::cmdClose_Click);
}

// Example traces: " 2.5 min" collects "2.5", which rounds to 2 in the default mode; "-3" gives -3
// and so 1; "abc" or "." has no digit and gives 1; "1e9" stops at 'e' and gives 1.
int frmEventReminder::SnoozeLength(const std::string& text) {
    // The leading number: blanks, a sign, digits with one decimal point; the rest is ignored.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
    bool point = false, digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 1;
    const double value = std::nearbyint(std::strtod(number.c_str(), nullptr));
    if (!(value >= 1)) return 1;
    // The cap of one million minutes keeps the conversion to int in range for a long string of
    // digits.
    return value > 1e6 ? 1000000 : int(value);
}

void frmEventReminder::ShowModal() {
    // The flag tells Sleep and Close to leave exec() through done() instead of only hiding.
    inModal_ = true;
    exec();
    inModal_ = false;
}

void frmEventReminder::cmdRemindMe_Click() {
    DoNotUnload = true;
    Snoozing = true;
    SnoozeMinutes = SnoozeLength(platform::ToSystemText(txtSleep->text()));
    // Both counters restart, so each Sleep counts its full length again.
    SecondsCount = 0;
    MinutesCount = 0;
    Timer1->setInterval(1000);
    // The interval is 1 s from here, so 60 ticks make one minute.
    Timer1->start();
    // Hiding ends a modal display: control goes back to whoever showed the pop-up, which leaves it
    // loaded because it is sleeping.
    if (inModal_)
        done(QDialog::Accepted);
    else
        hide();
    // Processing events lets the hide or the end of the modal loop take effect before the handler
    // returns.
    QApplication::processEvents();
}

void frmEventReminder::Timer1_Timer() {
    if (!Snoozing) return;
    // For SnoozeMinutes = 5, MinutesCount reaches 5 after 300 ticks, about five minutes after
    // Sleep.
    if (++SecondsCount >= 60) {
        SecondsCount = 0;
        ++MinutesCount;
    }
    if (MinutesCount < SnoozeMinutes) return;
    Timer1->stop();
    Snoozing = false;
    // Shown modelessly, the pop-up is raised and activated. If it is still not visible after show,
    // it is shown modally instead.
    if (!isVisible()) {
        show();
        QApplication::processEvents();
        raise();
        activateWindow();
    }
    if (!isVisible()) ShowModal();
}

void frmEventReminder::cmdClose_Click() {
    // Cleared, so the host reads the pop-up as closed rather than sleeping.
    DoNotUnload = false;
    Snoozing = false;
    Timer1->stop();
    if (inModal_)
        done(QDialog::Rejected);
    else
        hide();
    QApplication::processEvents();
    // The dialog deletes itself once control is back in the event loop, so the host must not use
    // it after Close.
    deleteLater();
}

// Routing through Close means Esc and the close box also stop the snooze and delete the dialog.
void frmEventReminder::reject() { cmdClose_Click(); }
