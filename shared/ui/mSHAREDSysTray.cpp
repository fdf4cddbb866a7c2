#include "shared/ui/mSHAREDSysTray.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <exception>

#include "platform/CodePage.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedLogging.h"

namespace mSHAREDSysTray {
namespace {

constexpr const char* kModule = "mSHAREDSysTray";

void ReleaseDesktopIcon();

// The desktop's notification area through QSystemTrayIcon.
class SystemTrayHost : public TrayHost {
public:
    // The icon is one of the application's windows. Destroyed after the application object, by the
    // exit handlers that end the static holding it, it crashed every end through main (a log-out's
    // SIGTERM): the application's own clean-up releases it first, and one still here then is let go.
    ~SystemTrayHost() override {
        if (!QCoreApplication::instance()) (void)icon_.release();
    }

    bool Notify(int message, const IconRecord& record) override {
        switch (message) {
        case NIM_ADD:
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
                !QSystemTrayIcon::isSystemTrayAvailable())
                return false;
            if (!icon_) {
                icon_ = std::make_unique<QSystemTrayIcon>();
                // Run while the application object still stands, whichever way main ends.
                qAddPostRoutine(ReleaseDesktopIcon);
                QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                                 [this](QSystemTrayIcon::ActivationReason reason) {
                                     emit Events().MouseAction(window_.data(), reason);
                                 });
            }
            window_ = record.window;
            Apply(record);
            icon_->show();
            return icon_->isVisible();
        case NIM_MODIFY:
            if (!icon_ || !icon_->isVisible()) return false;
            Apply(record);
            return true;
        case NIM_DELETE:
            if (!icon_ || !icon_->isVisible()) return false;
            icon_->hide();
            return true;
        default:
            return false;
        }
    }

private:
    void Apply(const IconRecord& record) {
        icon_->setIcon(record.icon);
        icon_->setToolTip(platform::FromSystemText(record.TipText()));
    }

    std::unique_ptr<QSystemTrayIcon> icon_;
    QPointer<QWidget> window_;
};

struct State {
    bool inTray = false;
    IconRecord record;
    std::unique_ptr<TrayHost> host;
};

State& S() {
    static State state;
    return state;
}

// The application object is going: the icon leaves the notification area with it.
void ReleaseDesktopIcon() {
    State& s = S();
    if (!dynamic_cast<SystemTrayHost*>(s.host.get())) return;
    s.host.reset();
    s.inTray = false;
}

TrayHost& Host() {
    State& s = S();
    if (!s.host) s.host = std::make_unique<SystemTrayHost>();
    return *s.host;
}

void FitTip(IconRecord& r, const std::string& tip) {
    r.tip.fill(' ');
    size_t n = std::min(tip.size(), r.tip.size() - 1);
    std::copy_n(tip.begin(), n, r.tip.begin());
    r.tip[n] = '\0';
}

// The picture the holder shows: a label's picture, otherwise the holder's window icon.
QIcon PictureOf(QWidget* holder) {
    if (!holder) return {};
    if (auto* label = qobject_cast<QLabel*>(holder)) {
        QPixmap p = label->pixmap();
        if (!p.isNull()) return QIcon(p);
    }
    return holder->windowIcon();
}

}  // namespace

std::string IconRecord::TipText() const {
    auto end = std::find(tip.begin(), tip.end(), '\0');
    return std::string(tip.begin(), end);
}

TrayEvents& Events() {
    // Never destroyed: a QObject must not outlive the application into the exit handlers.
    static auto* events = new TrayEvents;
    return *events;
}

bool InTray() { return S().inTray; }
const IconRecord& Record() { return S().record; }

void SetTrayHost(std::unique_ptr<TrayHost> host) {
    State& s = S();
    s.host = std::move(host);
    s.inTray = false;
    s.record = IconRecord{};
}

void showprogramintray(QWidget* PictureBox, const std::string& tip) {
    ErrorTrap trap("showprogramintray", kModule);
    try {
        State& s = S();
        IconRecord r;
        r.window = PictureBox;
        r.icon = PictureOf(PictureBox);
        FitTip(r, tip);
        s.record = r;
        if (Host().Notify(NIM_ADD, s.record)) s.inTray = true;
    } catch (const std::exception& e) {
        trap(RunError{errs::InvalidCall, e.what()});
    }
}

void changetrayicon(QWidget* PictureBox, const std::string& tip) {
    ErrorTrap trap("changetrayicon", kModule);
    try {
        State& s = S();
        if (!s.inTray) {
            showprogramintray(PictureBox, tip);
            return;
        }
        FitTip(s.record, tip);
        s.record.icon = PictureOf(PictureBox);
        if (Host().Notify(NIM_MODIFY, s.record)) s.inTray = true;
        SharedDelay().DoEventss();
    } catch (const std::exception& e) {
        trap(RunError{errs::InvalidCall, e.what()});
    }
}

void RemoveTrayicon() {
    ErrorTrap trap("RemoveTrayicon", kModule);
    try {
        State& s = S();
        if (!s.inTray) return;
        if (!Host().Notify(NIM_DELETE, s.record))
            SharedLog().LogEvent("Error removing tray icon");
        else
            s.inTray = false;
    } catch (const std::exception& e) {
        trap(RunError{errs::InvalidCall, e.what()});
    }
}

}  // namespace mSHAREDSysTray
