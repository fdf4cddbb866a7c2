#include "shared/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/Dialogs.h"

namespace window_placement {

namespace {

// The frame the window manager puts around the window; before the window is framed for the first
// time, the title bar and borders the style expects.
QMargins FrameOf(const QWidget* window) {
    const QRect inner = window->geometry(), outer = window->frameGeometry();
    if (outer != inner)
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    const int border = std::max(1, window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window));
    const int title = std::max(24, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    return QMargins(border, title, border, border);
}

// A dialog sized to its controls alone can be narrower than its title, which the window manager
// then cuts ("Enter pas... to cancel"): room for the title in a bold face, beside the title bar's
// icon and buttons.
void WidenForTitle(QWidget* window) {
    const int needed = platform::TitleBarWidth(window);
    if (window->width() < needed && window->maximumWidth() >= needed) window->resize(needed, window->height());
}

// The window a window opens over: its parent's, or the one the user works in.
const QWidget* OwnerOf(const QWidget* window) {
    const QWidget* owner = platform::DialogOwner(window->parentWidget());
    if (owner == window || !owner || !owner->isVisible() || owner->isMinimized()) return nullptr;
    return owner;
}

QScreen* ScreenFor(const QWidget* window) {
    if (const QWidget* owner = OwnerOf(window); owner && owner->screen()) return owner->screen();
    if (QScreen* s = QGuiApplication::screenAt(window->geometry().center())) return s;
    return QGuiApplication::primaryScreen();
}

// Maximised, full screen or minimised: the window manager, not the program, has its size.
bool Unplaced(const QWidget* window) {
    return window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
}

bool Fits(const QWidget* window) {
    if (!window->isWindow()) return false;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
    // A window past the window manager is placed by whoever shows it: the notification-area icon's
    // window, moved as if it had a title bar, landed outside its slot in the tray.
    if (window->windowFlags() & Qt::BypassWindowManagerHint) return false;
    return !Unplaced(window);
}

class Watcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!Fits(w)) return false;
        // A window the program has not placed (a dialog, a message box, a window opened from
        // another) opens over the window it belongs to; one it has placed only keeps on screen.
        if (w->testAttribute(Qt::WA_Moved)) {
            FitOnScreen(w);
        } else {
            CentreOnOwner(w);
            // A message box takes its size only as it shows (a long text wraps then): placed with
            // the size it had before, it would sit off to one side of its owner.
            if (w->inherits("QMessageBox")) QTimer::singleShot(0, w, [w] { CentreOnOwner(w); });
        }
        return false;
    }
};

// The frame the window manager gave the program's windows last: the best guess for a window it has
// not framed yet.
QMargins& LastFrame() {
    static QMargins frame;
    return frame;
}

// The window manager's frame around a shown window; none while the window is hidden or unframed.
QMargins LiveFrame(const QWidget* window) {
    if (!window->isVisible()) return {};
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Rides along with a window whose outer size the program sets: remembers its frame while it has one
// and, when the size was set before the window was framed, sets it again as soon as it is. A window
// opened maximised gets that size when it is first un-maximised.
class FrameKeeper : public QObject {
public:
    explicit FrameKeeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("FrameKeeper"));
        window->installEventFilter(this);
        WatchHandle();
    }

    static FrameKeeper* Of(const QWidget* window) {
        return window->findChild<FrameKeeper*>(QStringLiteral("FrameKeeper"), Qt::FindDirectChildrenOnly);
    }

    std::optional<QMargins> frame;      // the frame last seen, or the one guessed for the size set
    std::optional<QSize> minimumOuter;
    std::optional<QSize> pendingSize;   // set before the window was framed: set again once it is
    std::optional<QPoint> pendingCorner;

    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Hide:
            if (watched == window_) {
                hiddenState_ = window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
                hiddenNormal_ = window_->normalGeometry();
            }
            break;
        case QEvent::WinIdChange:
        case QEvent::Show:
            WatchHandle();
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            Observe();
            break;
        case QEvent::WindowStateChange:
            if (watched == window_ && KeepStateWhileHidden(e)) break;
            Observe();
            break;
        default: break;
        }
        return false;
    }

private:
    // The window manager's frame shows first on the native window (its expose and resize), which
    // the widget does not always hear of.
    void WatchHandle() {
        QWindow* handle = window_->windowHandle();
        if (!handle || handle == handle_) return;
        handle_ = handle;
        handle->installEventFilter(this);
    }

    // A window manager forgets a window's maximised state when the window is hidden: the close box
    // that hides a maximised window would have it stored, and shown again, as a normal one.
    bool KeepStateWhileHidden(QEvent* e) {
        if (window_->isVisible() || !hiddenState_ || !e->spontaneous()) return false;
        if ((window_->windowState() & hiddenState_) == hiddenState_) return false;
        // Maximised again, it takes its present size as the one to go back to: give it that first.
        if (hiddenNormal_.isValid()) window_->setGeometry(hiddenNormal_);
        window_->setWindowState(window_->windowState() | hiddenState_);
        return true;
    }

    void Observe() {
        const QMargins live = LiveFrame(window_);
        if (live.isNull()) return;
        // A maximised window keeps the window manager's size, and often has no borders: its frame
        // is not the one it goes back to. The size set for it waits until it is un-maximised, and
        // so does its minimum: counted with the thinner frame, the minimum grows past the size the
        // window still has as the state changes, and the resize that follows un-maximises it.
        if (Unplaced(window_)) {
            maximisedFrame_ = live;
            if (confirm_) confirm_->stop();
            return;
        }
        // Un-maximised, it keeps the maximised frame a moment before the window manager gives it its
        // own, without telling: the size and the minimum wait for that frame, or a second at most.
        if (maximisedFrame_ == live && settleTicks_ < kSettleTicks) {
            Settle();
            return;
        }
        // Still the maximised frame after the wait: the window manager never said otherwise, and the
        // frame the window had before stands for its own.
        const QMargins own = maximisedFrame_ == live && frame ? *frame : live;
        // A window manager that maximises a window gives it the maximised frame before it says the
        // window is maximised, and a busy program hears of both at once, the frame first: taken as
        // the window's own, it would be stored and the window put back a border off and smaller.
        // A frame other than the one the window had is its own once it still stands a moment later.
        if (framed_ && frame && own != *frame && !confirming_) {
            Confirm();
            return;
        }
        if (confirm_) confirm_->stop();
        framed_ = true;
        if (minimumOuter) window_->setMinimumSize(minimumOuter->shrunkBy(own).expandedTo(QSize(1, 1)));
        maximisedFrame_.reset();
        settleTicks_ = 0;
        frame = own;
        LastFrame() = own;
        if (!pendingSize) return;
        const QSize size = *pendingSize;
        const std::optional<QPoint> corner = pendingCorner;
        pendingSize.reset();
        pendingCorner.reset();
        SetOuterGeometry(window_, size, corner);
        FitOnScreen(window_);
    }

    void Settle() {
        if (!settle_) {
            settle_ = new QTimer(this);
            settle_->setInterval(50);
            connect(settle_, &QTimer::timeout, this, [this] {
                if (++settleTicks_ >= kSettleTicks || !maximisedFrame_) settle_->stop();
                Observe();
            });
        }
        if (!settle_->isActive()) settle_->start();
    }

    void Confirm() {
        if (!confirm_) {
            confirm_ = new QTimer(this);
            confirm_->setSingleShot(true);
            confirm_->setInterval(kConfirmMs);
            connect(confirm_, &QTimer::timeout, this, [this] {
                confirming_ = true;
                Observe();
                confirming_ = false;
            });
        }
        if (!confirm_->isActive()) confirm_->start();
    }

    static constexpr int kSettleTicks = 20;
    static constexpr int kConfirmMs = 200;
    QWidget* window_;
    QWindow* handle_ = nullptr;
    Qt::WindowStates hiddenState_;
    QRect hiddenNormal_;
    std::optional<QMargins> maximisedFrame_;
    QTimer* settle_ = nullptr;
    int settleTicks_ = 0;
    bool framed_ = false;       // a frame the window manager gave has been taken as the window's own
    QTimer* confirm_ = nullptr;
    bool confirming_ = false;
};

FrameKeeper* KeeperFor(QWidget* window) {
    FrameKeeper* keeper = FrameKeeper::Of(window);
    return keeper ? keeper : new FrameKeeper(window);
}

// The frame a window had when last shown neither maximised nor full screen, or was given a size
// with, else the one the program's windows were given last.
QMargins KeptFrame(const QWidget* window) {
    const FrameKeeper* keeper = FrameKeeper::Of(window);
    return keeper && keeper->frame ? *keeper->frame : LastFrame();
}

// The frame a window counts with: the one it has, else the one it kept.
QMargins FrameFor(const QWidget* window) {
    if (const QMargins live = LiveFrame(window); !live.isNull()) return live;
    return KeptFrame(window);
}

}  // namespace

QRect OuterGeometry(const QWidget* window) {
    if (!window) return {};
    return window->geometry().marginsAdded(FrameFor(window));
}

QRect NormalOuterGeometry(const QWidget* window) {
    if (!window) return {};
    if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return OuterGeometry(window);
    const QRect normal = window->normalGeometry();
    return (normal.isValid() ? normal : window->geometry()).marginsAdded(KeptFrame(window));
}

QPoint CentredOnScreen(const QWidget* window, QSize outer) {
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QRect area = screen->availableGeometry();
    QRect placed(QPoint(), outer);
    placed.moveCenter(area.center());
    return QPoint(std::max(area.left(), placed.left()), std::max(area.top(), placed.top()));
}

void SetOuterMinimumSize(QWidget* window, QSize outer) {
    if (!window || !window->isWindow()) return;
    KeeperFor(window)->minimumOuter = outer;
    window->setMinimumSize(outer.shrunkBy(FrameFor(window)).expandedTo(QSize(1, 1)));
}

void SetOuterGeometry(QWidget* window, QSize outer, std::optional<QPoint> topLeft) {
    if (!window || !window->isWindow()) return;
    FrameKeeper* keeper = KeeperFor(window);
    QMargins frame = LiveFrame(window);
    if (frame.isNull()) {
        frame = keeper->frame.value_or(LastFrame());
        keeper->frame = frame;
        keeper->pendingSize = outer;
        if (topLeft) keeper->pendingCorner = topLeft;
    }
    const QSize inner = outer.shrunkBy(frame).expandedTo(QSize(1, 1));
    if (topLeft) window->setGeometry(QRect(*topLeft + QPoint(frame.left(), frame.top()), inner));
    else window->resize(inner);
}

void FitOnScreen(QWidget* window) {
    if (!window || !Fits(window)) return;
    QScreen* screen = ScreenFor(window);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    QRect inner = window->geometry();
    const int roomW = area.width() - frame.left() - frame.right();
    const int roomH = area.height() - frame.top() - frame.bottom();
    if (inner.width() > roomW || inner.height() > roomH)
        inner.setSize(QSize(std::min(inner.width(), roomW), std::min(inner.height(), roomH))
                          .expandedTo(window->minimumSize().boundedTo(QSize(roomW, roomH))));
    const int x = std::clamp(inner.left(), area.left() + frame.left(), area.right() + 1 - frame.right() - inner.width());
    const int y = std::clamp(inner.top(), area.top() + frame.top(), area.bottom() + 1 - frame.bottom() - inner.height());
    inner.moveTopLeft(QPoint(x, y));
    if (inner != window->geometry()) window->setGeometry(inner);
}

void CentreOnOwner(QWidget* window) {
    if (!window || !Fits(window)) return;
    const QWidget* owner = OwnerOf(window);
    QScreen* screen = ScreenFor(window);
    if (!screen) return;
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    if (window->windowType() == Qt::Dialog) WidenForTitle(window);
    const QMargins frame = FrameOf(window);
    QRect outer = QRect(QPoint(), window->size()).marginsAdded(frame);
    outer.moveCenter(owner ? owner->frameGeometry().center() : screen->availableGeometry().center());
    window->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), window->size()));
    FitOnScreen(window);
}

void KeepWindowsOnScreen() {
    static Watcher* watcher = nullptr;
    if (watcher || !qApp) return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

}  // namespace window_placement
